/*
 * Turns sums gathered elsewhere into Moran's I, Geary's C and the Getis-Ord general G, with their
 * expectations, variances, Z values and p-values. The three Compute functions keep no state and
 * share NormalPValues for the last step. The remaining helpers format a statistic for a report and
 * fetch one point's row of distances. The sums differ in convention, Moran's running over pairs i
 * < j and Geary's over ordered pairs, so they can't be exchanged between the functions.
 */
#include "routines/description/Autocorrelation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/calc/ReportWriter.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/RowSource.h"
#include "data/statistics/Distributions.h"

CNormalPValues NormalPValues(double z)
{
    CNormalPValues p;
    // The absolute value makes the tail the same for both signs: Z = 1.96 or -1.96 gives about
    // 0.025, and 0.05 for two tails.
    p.oneTail = 0.5 * std::erfc(std::fabs(z) / std::sqrt(2.0));
    p.twoTail = 2.0 * p.oneTail;
    p.oneTailClass = PValueClass(z, true);
    p.twoTailClass = PValueClass(z, false);
    return p;
}

CMoranResult ComputeMoran(const CMoranSums& s, int count)
{
    CMoranResult r;
    const double n = count;
    // The pair sum and W are both half sums, so the factor of 2 cancels.
    r.i = n * s.n / (s.w * s.a2);
    r.expected = -1.0 / (n - 1.0);
    const double w2 = s.w * s.w;
    // With symmetric weights the textbook's S1, S2 and squared W are 4 SW, 4 D and 4 W^2 in these
    // half sums; the 4 cancels, which is why it appears nowhere.
    r.varianceNormal = (n * n * s.sw + 3.0 * w2 - n * s.d) / ((n * n - 1.0) * w2);
    r.seNormal = std::sqrt(r.varianceNormal);
    r.zNormal = (r.i - r.expected) / r.seNormal;
    const double root = std::sqrt(s.a2 / n);
    // The kurtosis n * a4 / a2^2. Two deviations of -1 and 1 give 2 * 2 / 4 = 1.
    const double b2 = s.a4 / (root * root * root * root * n);
    // The divisor is 0 for one, two or three points, so a finite variance needs at least four.
    r.varianceRandom = (n * ((n * n - 3.0 * n + 3.0) * s.sw + 3.0 * w2 - n * s.d) -
                        b2 * ((n * n - n) * s.sw + 6.0 * w2 - 2.0 * n * s.d)) /
                       ((n - 1.0) * (n - 2.0) * (n - 3.0) * w2);
    r.zRandom = (r.i - r.expected) / std::sqrt(r.varianceRandom);
    r.pNormal = NormalPValues(r.zNormal);
    r.pRandom = NormalPValues(r.zRandom);
    return r;
}

CGearyResult ComputeGeary(const CGearySums& s, int count)
{
    CGearyResult r;
    const double n = count;
    r.c = (n - 1.0) * s.cn / (2.0 * s.s0 * s.a2);
    r.adjusted = 1.0 - r.c;
    const double s02 = s.s0 * s.s0;
    r.variance = (4.0 * (n - 1.0) * (s.d + s.s2) - 4.0 * s02) / (2.0 * (n + 1.0) * s02);
    // The root is taken of the size, but r.variance keeps its sign for the report.
    r.se = std::sqrt(std::fabs(r.variance));
    r.z = (r.c - 1.0) / r.se;
    r.p = NormalPValues(r.z);
    return r;
}

CGetisOrdResult ComputeGetisOrd(const CGetisOrdSums& s, int count)
{
    CGetisOrdResult r;
    const double n = count;
    std::int64_t w = 0;
    double s2 = 0.0;
    for (std::size_t i = 0; i < s.rowCounts.size(); ++i) {
        w += s.rowCounts[i];
        const double both = static_cast<double>(s.rowCounts[i]) +
                            static_cast<double>(i < s.columnCounts.size() ? s.columnCounts[i] : 0);
        s2 += both * both;
    }
    r.w = static_cast<double>(w);
    const double nn = n * (n - 1.0);
    // Counts ordered choices of up to four different points, leaving out factors that would be 0:
    // 3 points give 3 * 2 * 1 = 6, and 5 points give 5 * 4 * 3 * 2 = 120.
    double p4 = nn;
    if (count == 3)
        p4 = nn * (n - 2.0);
    else if (count > 3)
        p4 = nn * (n - 2.0) * (n - 3.0);
    r.g = s.swz / s.sz;
    r.expected = r.w / nn;
    r.s1 = 2.0 * r.w;
    r.s2 = s2;
    const double W2 = r.w * r.w;
    const double S1 = r.s1, S2 = r.s2;
    const double b0 = (n * n - 3.0 * n + 3.0) * S1 - n * S2 + 3.0 * W2;
    const double b1 = -((n * n - n) * S1 - 2.0 * n * S2 + 3.0 * W2);
    const double b2 = -(2.0 * n * S1 - (n + 3.0) * S2 + 6.0 * W2);
    const double b3 = 4.0 * (n - 1.0) * S1 - 2.0 * (n + 1.0) * S2 + 8.0 * W2;
    const double b4 = S1 - S2 + W2;
    const double m1 = s.m1, m2 = s.m2, m3 = s.m3, m4 = s.m4;
    const double spread = m1 * m1 - m2;
    r.e2 = (b0 * m2 * m2 + b1 * m4 + b2 * m1 * m1 * m2 + b3 * m1 * m3 + b4 * m1 * m1 * m1 * m1) /
           (spread * spread * p4);
    double v = r.e2 - r.expected * r.expected;
    // A negative variance (rounding below 0) keeps the size of its whole part.
    if (v < 0.0)
        v = std::fabs(std::trunc(v));
    r.variance = v;
    r.se = std::sqrt(v);
    r.z = (r.g - r.expected) / r.se;
    // A variance of -0.3 was cut to 0 above, so the division by a zero error ends here as Z = 0,
    // with a one-tail p-value of 0.5.
    if (!std::isfinite(r.z))
        r.z = 0.0;
    r.difference = r.g - r.expected;
    r.p = NormalPValues(r.z);
    return r;
}

std::string FormatStatistic(const char* format, double value)
{
    if (std::isnan(value))
        value = std::numeric_limits<double>::quiet_NaN();
    return Format(format, value);
}

void StatisticRow(CReportWriter& report, const char* label, const char* format, double value)
{
    report.Row(label, "%s", FormatStatistic(format, value).c_str());
}

std::unique_ptr<CDistanceRow> PointRow(CRowIterator& rows, int i, int n, int& count)
{
    std::unique_ptr<CDistanceRow> row = rows.MakeRow(i);
    if (!row)
        throw CSpatialException("The row is not a point of the data set");
    // A row may hold more values than there are points: 120 values over 100 points count as 100.
    count = std::min(row->GetCount(), n);
    return row;
}
