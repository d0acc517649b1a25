/*
 * Derives a circle or a rectangle from a point set and its study area, then measures signed
 * distances from points to that border. The Ripley weights own such a border and turn its
 * distances into a correction factor for a search circle of radius t. Each border holds a
 * reference to the set, which must outlive it, and fixes its geometry on first use, so later
 * changes to the set don't move it. For sets that are not projected, areas in square degrees are
 * converted to square metres at the weighted mean latitude.
 */
#include "data/geometry/StudyBorder.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double SQUARE_METRES_PER_SQUARE_DEGREE = 1.23476544e10; // 111120 metres per degree, squared
constexpr double METRES_PER_DEGREE = 111120.0;

double WeightedMeanLatitude(const CPointSet& set)
{
    double meanX = 0.0, meanY = 0.0, sumWeights = 0.0;
    set.GetMean(meanX, meanY, sumWeights, true, false);
    return meanY;
}
} // namespace

// ---------------------------------------------------------------------------
// CCircularBorder

CCircularBorder::CCircularBorder(const CPointSet& set) : m_set(set) {}

void CCircularBorder::Compute() const
{
    if (m_computed.load(std::memory_order_acquire))
        return;
    CSingleLock lock(&m_set.GetMutex(), true);
    // Checked again because another thread may have computed the border while this one waited; the
    // lock already gives the ordering, so a relaxed load is enough.
    if (m_computed.load(std::memory_order_relaxed))
        return;
    double meanX = 0.0, meanY = 0.0, sumWeights = 0.0;
    m_set.GetMean(meanX, meanY, sumWeights, true, false);
    double area = m_set.GetStudyArea();
    // Written as a negation so that a NaN area also falls back to the bounds, as 0 and negative
    // ones do.
    if (!(area > 0.0)) {
        double minX, minY, maxX, maxY;
        m_set.GetBounds(minX, minY, maxX, maxY);
        area = (maxX - minX) * (maxY - minY);
        if (m_set.GetCoordinateCode() != COORD_PROJECTED)
            area *= std::cos(meanY * DEGREES_TO_RADIANS) * SQUARE_METRES_PER_SQUARE_DEGREE;
    }
    m_centreX = meanX;
    m_centreY = meanY;
    // The radius of a circle with this area, sqrt(area / pi): an area of 314.16 gives about 10.
    m_radius = std::sqrt(area * 0.31830988148145367);
    m_computed.store(true, std::memory_order_release);
}

double CCircularBorder::GetRadius() const
{
    Compute();
    return m_radius;
}

void CCircularBorder::GetCentre(double& centreX, double& centreY) const
{
    Compute();
    centreX = m_centreX;
    centreY = m_centreY;
}

double CCircularBorder::DistanceToBorder(const CDataPoint& point) const
{
    Compute();
    return m_radius - point.Distance(m_centreX, m_centreY);
}

void CCircularBorder::GetDistances(const CDataPoint& point, double& first, double& second) const
{
    first = second = DistanceToBorder(point);
}

bool CCircularBorder::IsInside(const CDataPoint& point) const
{
    return DistanceToBorder(point) >= 0.0;
}

// ---------------------------------------------------------------------------
// CRectangularBorder

CRectangularBorder::CRectangularBorder(const CPointSet& set) : m_set(set) {}

void CRectangularBorder::Compute() const
{
    if (m_computed.load(std::memory_order_acquire))
        return;
    CSingleLock lock(&m_set.GetMutex(), true);
    if (m_computed.load(std::memory_order_relaxed))
        return;
    double minX, minY, maxX, maxY;
    m_set.GetBounds(minX, minY, maxX, maxY);
    const double studyArea = m_set.GetStudyArea();
    // Without a study area the target is the box's own area, so the scaling below leaves the
    // bounds unchanged apart from rounding.
    const double area = studyArea > 0.0 ? studyArea : BoundsAreaAtWeightedLatitude(m_set, minX, minY, maxX, maxY);
    ScaleBoxToArea(m_set, area, minX, minY, maxX, maxY);
    m_minX = minX;
    m_minY = minY;
    m_maxX = maxX;
    m_maxY = maxY;
    m_computed.store(true, std::memory_order_release);
}

double BoundsAreaAtWeightedLatitude(const CPointSet& set, double minX, double minY, double maxX, double maxY)
{
    const double area = (maxX - minX) * (maxY - minY);
    if (set.GetCoordinateCode() == COORD_PROJECTED)
        return area;
    return area * std::cos(WeightedMeanLatitude(set) * DEGREES_TO_RADIANS) * SQUARE_METRES_PER_SQUARE_DEGREE;
}

bool ScaleBoxToArea(const CPointSet& set, double area, double& minX, double& minY, double& maxX, double& maxY)
{
    const double width = maxX - minX;
    const double height = maxY - minY;
    const bool projected = set.GetCoordinateCode() == COORD_PROJECTED;
    // Square data units (or square metres) in one square coordinate unit.
    const double cosine = projected ? 1.0 : std::cos(WeightedMeanLatitude(set) * DEGREES_TO_RADIANS);
    const double areaScale = projected ? 1.0 : cosine * SQUARE_METRES_PER_SQUARE_DEGREE;
    const double boxArea = height * width * areaScale;
    const bool hasArea = boxArea > 0.0 && std::isfinite(boxArea);
    if (hasArea) {
        if (area > 0.0 && std::isfinite(area)) {
            // Each side grows by the factor sqrt(A / a) about the centre, so
            // the box keeps its shape and has the area A.
            const double k = (std::sqrt(area / boxArea) - 1.0) * 0.5;
            // A 10 by 4 box asked for an area of 160 has k = 0.5: the x limits move by 5 and the y
            // limits by 2, giving 20 by 8. A smaller target makes k negative and pulls the sides
            // in.
            minX -= k * width;
            maxX += k * width;
            minY -= k * height;
            maxY += k * height;
        }
    } else if (area > 0.0 && std::isfinite(area) && areaScale > 0.0) {
        // The records lie on one line or one spot, so the box cannot be
        // scaled: the flat side(s) are widened about the centre until the
        // box has the area.
        double newWidth = width;
        double newHeight = height;
        if (width > 0.0) {
            newHeight = area / (areaScale * width);
        } else if (height > 0.0) {
            newWidth = area / (areaScale * height);
        } else {
            // A square (in metres for longitude/latitude data).
            const double unit = projected ? 1.0 : METRES_PER_DEGREE;
            newHeight = std::sqrt(area) / unit;
            // A degree of longitude shrinks with the cosine of the latitude, so at latitude 60 the
            // square needs twice as many degrees across as up.
            newWidth = newHeight / cosine;
        }
        // Both centres must be taken before the limits they come from are overwritten.
        const double centreX = (minX + maxX) * 0.5;
        const double centreY = (minY + maxY) * 0.5;
        minX = centreX - newWidth * 0.5;
        maxX = centreX + newWidth * 0.5;
        minY = centreY - newHeight * 0.5;
        maxY = centreY + newHeight * 0.5;
    }
    if (!projected) {
        // A widened box cannot pass the poles.
        minY = std::max(minY, -90.0);
        // A box cut off here ends up with less than the requested area.
        maxY = std::min(maxY, 90.0);
    }
    return hasArea;
}

void CRectangularBorder::GetBorder(double& minX, double& minY, double& maxX, double& maxY) const
{
    Compute();
    minX = m_minX;
    minY = m_minY;
    maxX = m_maxX;
    maxY = m_maxY;
}

void CRectangularBorder::GetDistances(const CDataPoint& point, double& horizontal, double& vertical) const
{
    Compute();
    const double x = point.x;
    const double y = point.y;
    // Each side is measured straight across from the point, at its own y or x. These distances
    // carry no sign, so the tests below negate the one for a side the point lies beyond.
    double left = point.Distance(m_minX, y);
    double right = point.Distance(m_maxX, y);
    double bottom = point.Distance(x, m_minY);
    double top = point.Distance(x, m_maxY);
    if (x < m_minX)
        left = -left;
    if (x > m_maxX)
        right = -right;
    if (y < m_minY)
        bottom = -bottom;
    if (y > m_maxY)
        top = -top;
    // The minimum picks the nearer side inside and the crossed side outside: for limits 0 and 10,
    // x = 4 gives 4 and x = -3 gives min(-3, 13) = -3.
    horizontal = std::min(left, right);
    vertical = std::min(bottom, top);
}

double CRectangularBorder::DistanceToBorder(const CDataPoint& point) const
{
    double horizontal, vertical;
    GetDistances(point, horizontal, vertical);
    // Outside a corner this is the larger overshoot, not the straight-line distance: 3 past one
    // side and 4 past the other gives -4.
    return std::min(horizontal, vertical);
}

bool CRectangularBorder::IsInside(const CDataPoint& point) const
{
    return DistanceToBorder(point) >= 0.0;
}

// ---------------------------------------------------------------------------
// Ripley weights

CRipleyCircleWeights::CRipleyCircleWeights(const CPointSet& set) : m_border(std::make_unique<CCircularBorder>(set)) {}

double CRipleyCircleWeights::Weight(const CDataPoint& point, double t) const
{
    constexpr double OUTSIDE = 2.3834;
    const double b = m_border->DistanceToBorder(point);
    // The negated test sends a NaN distance here as well.
    if (!(b >= 0.0))
        return OUTSIDE;
    if (t <= b)
        return 1.0;
    const double radius = m_border->GetRadius();
    const double d = radius - b; // the point's distance from the centre
    if (d > 0.0) {
        // The law of cosines gives half the angle of the arc that lies inside the study circle.
        // With R = 10, d = 6 and t = 8 the cosine is 0, the half angle pi / 2 and the weight 2.
        // Neither divisor can be 0, since d > 0 was tested and t exceeds b, which is at least 0.
        double cosine = (d * d + t * t - radius * radius) / (2.0 * d * t);
        if (cosine < -1.0)
            cosine = -1.0; // rounding just inside the border
        if (cosine < 1.0)
            return 3.14159265 / std::acos(cosine);
    }
    // The circle of radius t about the point encloses the study circle: no
    // part of it lies inside.
    return OUTSIDE;
}

CRipleyRectangleWeights::CRipleyRectangleWeights(const CPointSet& set)
    : m_border(std::make_unique<CRectangularBorder>(set))
{
}

double CRipleyRectangleWeights::Weight(const CDataPoint& point, double t) const
{
    double h, v;
    m_border->GetDistances(point, h, v);
    if (!(h >= 0.0) || !(v >= 0.0))
        return 2.0;
    const bool beyondH = t > h;
    const bool beyondV = t > v;
    if (!beyondH && !beyondV)
        return 1.0;
    if (beyondH && beyondV) {
        // Half the angle of the arc lying past that side. The ratio is below 1 because t exceeds
        // the distance. With h = 3, v = 4 and t = 5 the two angles add up to pi / 2, and both
        // formulas below give 2.
        const double a = std::acos(h / t);
        const double b = std::acos(v / t);
        // Short of the corner the circle leaves the rectangle over two
        // separate arcs, one at each side; past the corner over one arc that
        // spans the corner's quarter too. Both give 2 at the corner itself.
        if (t * t <= h * h + v * v)
            return 3.14159265 / (3.14159265 - a - b);
        // As t grows both angles approach a quarter turn, so the weight rises towards 4.
        return 6.2831853 / (4.712388975 - a - b);
    }
    // Only one side is passed here, and it must be the nearer one. With m = 4 and t = 8 the angle
    // is pi / 3 and the weight 1.5.
    const double m = std::min(h, v);
    return 3.14159265 / (3.14159265 - std::acos(m / t));
}

// ---------------------------------------------------------------------------

double PercentileClassValue(const double* record, double p)
{
    // Written out rather than computed as k x 0.05, because 3 x 0.05 rounds to just above 0.15 and
    // p = 0.15 would then miss entry 3.
    static constexpr double thresholds[19] = {0.05, 0.1,  0.15, 0.2,  0.25, 0.3,  0.35, 0.4,  0.45, 0.5,
                                              0.55, 0.6,  0.65, 0.7,  0.75, 0.8,  0.85, 0.9,  0.95};
    // Going down from the top makes the first match the largest: p = 0.07 fails at 0.1 and takes
    // entry 1, while p = 1 takes entry 19. A NaN matches nothing and gets entry 0.
    for (int k = 19; k >= 1; --k) {
        if (p >= thresholds[k - 1])
            return record[k];
    }
    return record[0];
}
