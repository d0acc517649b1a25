#include "data/geometry/StdDevEllipse.h"

#include <algorithm>
#include <cmath>

#include "data/DataPoint.h"
#include "platform/ProgressCtrl.h"
#include "platform/SyncObjects.h"

namespace {
constexpr double kMetresPerDegree = 111132.9;
constexpr double kQuarterTurn = 1.5707954267946; // added to a negative angle
constexpr double kSqrt2 = 1.4142136;
constexpr double kPi = 3.1415927;

// An axis that is not a number, not finite or not above 0 is 0.
double AxisOrZero(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}
} // namespace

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
        const int begin = std::min(n, (k - 1) * chunk), end = std::min(n, k * chunk);
        if (code == COORD_PROJECTED || code == COORD_SPHERICAL) {
            for (int i = begin; i < end; ++i) {
                const CDataPoint& p = *set->GetPoint(i);
                const double w = p.weight * p.intensity;
                double dx = p.x - meanX, dy = p.y - meanY;
                if (code == COORD_SPHERICAL) {
                    dx = std::cos((p.y + meanY) / 2 * DEGREES_TO_RADIANS) * dx * kMetresPerDegree;
                    dy = dy * kMetresPerDegree;
                }
                sxx += dx * dx * w;
                syy += dy * dy * w;
                sxy += dx * dy * w;
            }
        }
        if (progress)
            progress->SetPos(k);
    }

    double theta = 0.0;
    if (sxy != 0.0) {
        theta = std::atan((sxx - syy + std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy)) / (2 * sxy));
        if (theta < 0.0)
            theta += kQuarterTurn;
    }
    // Two points of weight 1 would leave no degrees of freedom: they count as 4.
    const double freedom = (sumWeights == 2.0 ? 4.0 : sumWeights) - 2.0;
    const double c = std::cos(theta), s = std::sin(theta);
    m_axis1 = AxisOrZero(std::sqrt((c * c * sxx - 2 * s * c * sxy + s * s * syy) / freedom) * kSqrt2);
    m_axis2 = AxisOrZero(std::sqrt((s * s * sxx + 2 * s * c * sxy + c * c * syy) / freedom) * kSqrt2);
    m_angle = theta;
    m_sumSquares = sxx + syy;
    m_meanSquares = n > 0 ? m_sumSquares / n : 0.0;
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
    area = axis1 * axis2 * kPi;
}

void CStdDevEllipse::GetAxes2X(double& angle, double& axis1, double& axis2, double& area)
{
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
