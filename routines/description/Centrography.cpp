/*
 * Computes centres, spreads and directional means of a point set and hands them back as plain
 * values. The passes over the points go through ForBlocks, which lets a caller's step function
 * follow the progress; the median centre copies the coordinates instead. Triangulate works on the
 * x and y that ComputeDirectionalMean fills in only when it has a bearing source, so that call
 * comes first for both origins. Results without a value are empty optionals, a flag or a code, and
 * FormatColumn turns an empty one into text.
 */
#include "routines/description/Centrography.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "data/DataPoint.h"
#include "data/formats/FileOutput.h"
#include "data/PointSet.h"
#include "data/statistics/Statistics.h"
#include "data/StringUtil.h"

namespace {
constexpr double kDegreesPerRadian = 57.29581234117545;

// Calls body(i) for every point, in 100 blocks of ceil(n / 100) points, with
// step after each block.
template <class Body>
void ForBlocks(int n, const StepFunction& step, Body body)
{
    // Rounding up makes 100 blocks enough for every point: 250 points give blocks of 3, so blocks
    // 0 to 82 are full, block 83 holds the last point and the others are empty.
    const int chunk = (n + 99) / 100;
    for (int k = 0; k < 100; ++k) {
        const int begin = std::min(n, k * chunk), end = std::min(n, (k + 1) * chunk);
        for (int i = begin; i < end; ++i)
            body(i);
        // Empty blocks call step too, so a pass makes 100 calls whatever n is.
        if (step)
            step();
    }
}

// Sums w ln|v| for one coordinate and remembers which signs occurred, because the logarithm needs
// the magnitude and the sign is put back afterwards. Zeros are skipped since ln 0 is minus
// infinity.
struct GeometricSums {
    double logSum = 0.0;
    bool positive = false;
    bool negative = false;
    void Add(double w, double v)
    {
        if (v > 0.0) {
            logSum += w * std::log(v);
            positive = true;
        } else if (v < 0.0) {
            logSum += w * std::log(-v);
            negative = true;
        }
    }
};
} // namespace

std::optional<double> GeometricMean(double logSum, double sumWeights, bool anyPositive, bool anyNegative,
                                    GeometricMeanState& state)
{
    // Tested before the weights, so mixed signs are the reported reason even when the weights also
    // sum to 0.
    if (anyPositive && anyNegative) {
        state = GeometricMeanState::MixedSigns;
        return std::nullopt;
    }
    // Written as a negation so that a NaN sum is refused as well.
    if (!(sumWeights > 0.0)) {
        state = GeometricMeanState::NoWeight;
        return std::nullopt;
    }
    state = GeometricMeanState::Defined;
    if (!anyPositive && !anyNegative)
        return 0.0; // every coordinate is 0
    // With weights of 1, the values 2 and 8 give exp(ln 16 / 2) = 4, and -2 and -8 give -4.
    const double magnitude = std::exp(logSum / sumWeights);
    return anyNegative ? -magnitude : magnitude;
}

CMcsdStatistics ComputeMcsd(const CPointSet& set, double scale, const StepFunction& step)
{
    CMcsdStatistics s;
    s.count = set.GetCount();
    set.GetBounds(s.minX, s.minY, s.maxX, s.maxY);
    if (s.count == 0)
        return s;
    // Has to precede the pass, whose deviations are taken from this mean.
    set.GetMean(s.meanX, s.meanY, s.sumWeights, true, true);
    double sxx = 0.0, syy = 0.0, sdd = 0.0, sw = 0.0, hx = 0.0, hy = 0.0;
    bool anyHx = false, anyHy = false;
    GeometricSums gx, gy;
    ForBlocks(s.count, step, [&](int i) {
        const CDataPoint& p = *set.GetPoint(i);
        const double w = p.weight * p.intensity;
        sxx += w * (p.x - s.meanX) * (p.x - s.meanX);
        syy += w * (p.y - s.meanY) * (p.y - s.meanY);
        const double d = p.Distance(s.meanX, s.meanY);
        sdd += w * d * d;
        sw += w;
        gx.Add(w, p.x);
        gy.Add(w, p.y);
        // Guards the division: a coordinate of 0 has no reciprocal, and a weight of 0 would add
        // nothing.
        if (w * p.x != 0.0) {
            hx += w / p.x;
            anyHx = true;
        }
        if (w * p.y != 0.0) {
            hy += w / p.y;
            anyHy = true;
        }
    });
    s.passWeights = sw;
    // One degree of freedom goes to the mean: x values 1, 2, 3 with weights of 1 give sxx = 2 and
    // a deviation of sqrt(2 / 2) = 1.
    const double freedom1 = s.sumWeights - 1.0;
    if (freedom1 > 0.0) {
        s.sdX = std::sqrt(sxx / freedom1);
        s.sdY = std::sqrt(syy / freedom1);
    }
    s.geometricX = GeometricMean(gx.logSum, sw, gx.positive, gx.negative, s.geometricStateX);
    s.geometricY = GeometricMean(gy.logSum, sw, gy.positive, gy.negative, s.geometricStateY);
    // Reciprocals of opposite sign can cancel, as for 2 and -2 with equal weights, so the sum is
    // tested as well as the flag.
    if (anyHx && hx != 0.0)
        s.harmonicX = sw / hx;
    if (anyHy && hy != 0.0)
        s.harmonicY = sw / hy;
    // Two degrees are taken here, as the distance depends on both mean coordinates.
    const double freedom2 = s.sumWeights - 2.0;
    if (freedom2 > 0.0)
        s.standardDistance = std::sqrt(sdd / freedom2) * scale;
    return s;
}

CMcmdResult ComputeMcmd(const CPointSet& set, const std::function<void(int)>& iteration, const StepFunction& step)
{
    CMcmdResult r;
    const int n = set.GetCount();
    double sumWeights = 0.0;
    set.GetMean(r.startX, r.startY, sumWeights, true, false);
    if (n == 0 || !(sumWeights > 0.0)) {
        r.defined = false;
        return r;
    }
    r.centreX = r.startX;
    r.centreY = r.startY;
    // Starting at the tolerance rather than at 0 lets the loop condition hold for the first round.
    r.deltaX = r.deltaY = kMcmdTolerance;
    // Goes on until both coordinates move by less than the tolerance. Stopping at the iteration
    // limit leaves defined true, and only the deltas then show that the centre was still moving.
    while ((r.deltaX >= kMcmdTolerance || r.deltaY >= kMcmdTolerance) && r.iterations < kMcmdMaxIterations) {
        ++r.iterations;
        if (iteration)
            iteration(r.iterations);
        double s = 0.0, sx = 0.0, sy = 0.0;
        ForBlocks(n, step, [&](int i) {
            const CDataPoint& p = *set.GetPoint(i);
            double d = p.Distance(r.centreX, r.centreY);
            // The centre may fall on a point, where 1 / d would be infinite; the floor limits the
            // factor to 1000 times the weight.
            if (d < 0.001)
                d = 0.001;
            const double f = p.weight / d;
            s += f;
            sx += f * p.x;
            sy += f * p.y;
        });
        // Factors can cancel only if some weights are negative. The centre then stays where the
        // previous round left it, and defined tells the caller not to use it.
        if (s == 0.0) {
            r.defined = false;
            return r;
        }
        const double nx = sx / s, ny = sy / s;
        r.deltaX = std::fabs(nx - r.centreX);
        r.deltaY = std::fabs(ny - r.centreY);
        r.centreX = nx;
        r.centreY = ny;
    }
    return r;
}

void ComputeMedianCentre(const CPointSet& set, double& medianX, double& medianY)
{
    const int n = set.GetCount();
    std::vector<double> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        xs[static_cast<std::size_t>(i)] = set.GetPoint(i)->x;
        ys[static_cast<std::size_t>(i)] = set.GetPoint(i)->y;
    }
    // The two medians are independent, so the centre need not be one of the points: (0, 0), (1, 5)
    // and (2, 1) give (1, 1).
    medianX = Median(xs.data(), n, true, false);
    medianY = Median(ys.data(), n, true, false);
}

double NormaliseMeanAngle(double angle)
{
    // Angles from atan2 run from -180 to 180, so -90 becomes 270.
    while (angle < 0.0)
        angle += 360.0;
    angle = std::ceil(angle * 1000.0) * 0.001;
    // Comes after the rounding, which can itself reach the full circle: 359.9995 is rounded up to
    // 360 and must become 0.
    while (angle >= 360.0)
        angle -= 360.0;
    return angle;
}

void ComputeDirectionalMean(const CPointSet& set, const CBearingIterator* source, int mapCoordinateCode,
                            int originalDataUnit, CDirectionalResult& a, CDirectionalResult& b,
                            const StepFunction& step)
{
    const int n = set.GetCount();
    const bool withDistance = set.HasDistance();
    double sinSum = 0.0, cosSum = 0.0, distSum = 0.0, sinDist = 0.0, cosDist = 0.0;
    ForBlocks(n, step, [&](int i) {
        const CDataPoint& p = *set.GetPoint(i);
        const double t = p.x * DEGREES_TO_RADIANS;
        const double d = withDistance ? p.y : 1.0;
        // Summing unit vectors instead of angles handles the wrap at north: 350 and 10 degrees
        // average to about 0, not 180.
        sinSum += std::sin(t);
        cosSum += std::cos(t);
        distSum += d;
        sinDist += d * std::sin(t);
        cosDist += d * std::cos(t);
    });
    // Resetting before the empty-set return keeps values of an earlier call from remaining in the
    // caller's records.
    a = CDirectionalResult{};
    b = CDirectionalResult{};
    if (n == 0)
        return;
    a.angle = NormaliseMeanAngle(std::atan2(sinSum, cosSum) * kDegreesPerRadian);
    // The resultant length over n is 1 when all bearings agree, giving variance 0, and 0 when they
    // cancel, giving 1.
    a.variance = 1.0 - std::sqrt(cosSum * cosSum + sinSum * sinSum) / n;
    a.meanDistance = distSum / n;
    b.angle = NormaliseMeanAngle(std::atan2(sinDist, cosDist) * kDegreesPerRadian);
    // The weights are the distances, so their sum replaces n as divisor; a sum of 0 leaves the
    // variance empty.
    if (distSum != 0.0)
        b.variance = 1.0 - std::sqrt(cosDist * cosDist + sinDist * sinDist) / distSum;
    b.meanDistance = distSum / n;
    if (!source)
        return;
    double cx = 0.0, cy = 0.0;
    source->GetCentre(cx, cy);
    for (CDirectionalResult* r : {&a, &b}) {
        // Turns a clockwise bearing from north into a counter-clockwise angle from east: bearing
        // 90 becomes 0, which moves the point due east.
        const double p = (90.0 - r->angle) * DEGREES_TO_RADIANS;
        // The bearing source gives distances in metres.
        const double offX = std::cos(p) * a.meanDistance, offY = std::sin(p) * a.meanDistance;
        if (mapCoordinateCode == COORD_SPHERICAL) {
            // Degrees cannot take an offset in metres, so the centre is projected, shifted and
            // converted back relative to itself.
            double east = 0.0, north = 0.0;
            LonLatToMetres(cx, cy, east, north);
            MetresToLonLat(cx, cy, east, north, east + offX, north + offY, r->x, r->y);
        } else {
            const double unitsPerMetre = DistanceUnitFactor(originalDataUnit, OUT_METRES);
            r->x = cx + offX * unitsPerMetre;
            r->y = cy + offY * unitsPerMetre;
        }
    }
}

int Triangulate(double x1, double y1, const CDirectionalResult& lower, double x2, double y2,
                const CDirectionalResult& upper, double& tx, double& ty)
{
    // Handled before the slopes, as a shared mean point is already the answer.
    if (lower.x == upper.x && lower.y == upper.y) {
        tx = lower.x;
        ty = lower.y;
        return 2;
    }
    // A vertical line has no finite slope. Code 1 leaves tx and ty unchanged, so the caller must
    // not read them as a result.
    if (x1 == lower.x || upper.x == x2)
        return 1;
    const double m1 = (lower.y - y1) / (lower.x - x1);
    const double m2 = (y2 - upper.y) / (x2 - upper.x);
    const double b1 = y1 - m1 * x1;
    const double b2 = y2 - m2 * x2;
    // Equal slopes would make the divisor below 0.
    if (m1 == m2) {
        tx = (lower.x + upper.x) / 2.0;
        ty = (lower.y + upper.y) / 2.0;
        return b1 == b2 ? 3 : 4;
    }
    // Solves m1 x + b1 = m2 x + b2. Origins (0, 0) and (4, 0) with means (1, 1) and (3, 1) give
    // slopes 1 and -1, intercepts 0 and 4, and the point (2, 2).
    tx = (b2 - b1) / (m1 - m2);
    ty = tx * m1 + b1;
    return 0;
}

std::string FormatColumn(const std::optional<double>& value, const char* missing)
{
    // An infinity or NaN is printed as the missing text too.
    if (value && std::isfinite(*value))
        return Format("%12.6f", *value);
    return Format("%12s", missing);
}
