/*
 * Sums the weighted squares of a set's points about their weighted mean and turns them into an
 * angle and two standard deviations, once per object. The getters trigger that computation
 * themselves. The optional minimum acts only on the values handed out, so the stored axes stay as
 * computed.
 */
#include "data/geometry/StdDevEllipse.h"

#include <algorithm>
#include <cmath>

#include "data/DataPoint.h"
#include "platform/ProgressCtrl.h"
#include "platform/SyncObjects.h"


CStdDevEllipse::CStdDevEllipse(const CPointSet& set, bool owned) : CPointSetBuilder(set, owned)
{
}

CStdDevEllipse::~CStdDevEllipse() = default;

void CStdDevEllipse::Compute(CProgressCtrl* progress)
{
    if (IsComputed())
        return;
    const CPointSet* set = GetSet();
    if (!set)
        return;
    CSingleLock lock(&set->GetMutex(), true);
    // A second thread may have finished while this one waited for the lock.
    if (IsComputed())
        return;
    if (progress)
        progress->SetPos(0);

    const int n = set->GetCount();
    double meanX = 0.0, meanY = 0.0, sumWeights = 0.0;
    if (n > 0)
        set->GetMean(meanX, meanY, sumWeights, true, true);
    const int code = set->GetCoordinateCode();
    const int chunk = (n + 99) / 100;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int k = 1; k <= 100; ++k) {
        // With 250 points chunk is 3: step 84 takes only point 249, and later steps are empty but
        // still move the bar.
        const int begin = std::min(n, (k - 1) * chunk), end = std::min(n, k * chunk);
        if (code == COORD_PROJECTED || code == COORD_SPHERICAL) {
            for (int i = begin; i < end; ++i)
                StdDevEllipseMath::AddSquares(code, *set->GetPoint(i), meanX, meanY, sxx, syy, sxy);
        }
        if (progress)
            progress->SetPos(k);
    }

    StdDevEllipseMath::Axes(sxx, syy, sxy, sumWeights, m_angle, m_axis1, m_axis2);
    m_sumSquares = sxx + syy;
    m_meanSquares = n > 0 ? m_sumSquares / n : 0.0;
    // Stored last, with release order, so a thread that sees the flag also sees the results.
    m_computed.store(true, std::memory_order_release);
}

void CStdDevEllipse::GetAxes(double& angle, double& axis1, double& axis2, double& area)
{
    Compute(nullptr);
    angle = m_angle;
    axis1 = m_axis1;
    axis2 = m_axis2;
    if (m_minimum) {
        const CPointSet* set = GetSet();
        const double f = set ? set->GetUnitFactor(OUT_MILES) : 1.0;
        if (axis1 < f * m_threshold)
            axis1 = f * m_replacement;
        if (axis2 < f * m_threshold)
            axis2 = f * m_replacement;
    }
    area = axis1 * axis2 * StdDevEllipseMath::kPi;
}

void CStdDevEllipse::GetAxes2X(double& angle, double& axis1, double& axis2, double& area)
{
    // The minimum is applied before the doubling, so a replaced axis comes out as twice the
    // replacement.
    GetAxes(angle, axis1, axis2, area);
    axis1 *= 2;
    axis2 *= 2;
    area *= 4;
}

void CStdDevEllipse::GetSumSquares(double& total, double& mean)
{
    Compute(nullptr);
    total = m_sumSquares;
    mean = m_meanSquares;
}

void CStdDevEllipse::SetMinimum(double threshold, double replacement)
{
    m_minimum = true;
    m_threshold = threshold;
    m_replacement = replacement;
}
