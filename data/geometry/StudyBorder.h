#pragma once
// Borders of the study area, a circle or a rectangle built from a point set
// and its study area, and the edge-correction weights of Ripley's K built on
// them. Distances to a border are positive inside, 0 on it and negative
// outside, measured with the point's own distance function (metres for
// longitude/latitude data).
//
// A border computes its geometry once, under the point set's lock, on first
// use; several threads may then share it (the row workers of one routine do).
#include <atomic>
#include <memory>

#include "data/PointSet.h"

class CStudyBorder {
public:
    virtual ~CStudyBorder() = default;
    // DistanceToBorder >= 0.
    virtual bool IsInside(const CDataPoint& point) const = 0;
    // The two distances the border's shape defines (see each kind).
    virtual void GetDistances(const CDataPoint& point, double& first, double& second) const = 0;
    virtual double DistanceToBorder(const CDataPoint& point) const = 0;
};

// A circle of the study area's size about the weighted mean centre; without a
// study area, of the size of the bounds' area.
class CCircularBorder : public CStudyBorder {
public:
    explicit CCircularBorder(const CPointSet& set);

    bool IsInside(const CDataPoint& point) const override;
    // Both are the distance to the border.
    void GetDistances(const CDataPoint& point, double& first, double& second) const override;
    // Radius minus the point's distance from the centre.
    double DistanceToBorder(const CDataPoint& point) const override;

    double GetRadius() const;
    void GetCentre(double& centreX, double& centreY) const;
    // Computes the geometry when not done yet.
    void Compute() const;

private:
    const CPointSet& m_set;
    mutable double m_centreX = 0.0;
    mutable double m_centreY = 0.0;
    mutable double m_radius = 0.0;
    mutable std::atomic<bool> m_computed{false};
};

// The bounds, widened (or narrowed) about their centre in proportion so that
// the rectangle has the study area's size; without a study area, the bounds.
class CRectangularBorder : public CStudyBorder {
public:
    explicit CRectangularBorder(const CPointSet& set);

    bool IsInside(const CDataPoint& point) const override;
    // The signed distances to the nearer vertical side (horizontal) and to the
    // nearer horizontal side (vertical).
    void GetDistances(const CDataPoint& point, double& horizontal, double& vertical) const override;
    // The smaller of the two.
    double DistanceToBorder(const CDataPoint& point) const override;

    void GetBorder(double& minX, double& minY, double& maxX, double& maxY) const;
    void Compute() const;

private:
    const CPointSet& m_set;
    mutable double m_minX = 0.0;
    mutable double m_minY = 0.0;
    mutable double m_maxX = 0.0;
    mutable double m_maxY = 0.0;
    mutable std::atomic<bool> m_computed{false};
};

// The box minX..maxY (the bounds of the set's records, in its coordinates)
// scaled about its centre so that its area is `area` (in the square of the
// set's data unit; square metres at the set's mean latitude weighted by
// weight for longitude/latitude data): each side grows by sqrt(area / box
// area), so four times the area doubles both sides, and an area smaller than
// the box's shrinks it. A box without area (one spot, or records on one
// line) has its flat side(s) opened about the centre until it has the area (a
// square about a spot). An area of 0 or less, or not finite, leaves the box as
// it is. Longitude/latitude boxes stop at the poles. Returns whether the box
// had an area of its own.
bool ScaleBoxToArea(const CPointSet& set, double area, double& minX, double& minY, double& maxX, double& maxY);
// The area of the box as ScaleBoxToArea measures it.
double BoundsAreaAtWeightedLatitude(const CPointSet& set, double minX, double minY, double maxX, double maxY);

// The edge-correction weight of a point for a distance t: 1 means no correction.
class CRipleyWeights {
public:
    virtual ~CRipleyWeights() = default;
    virtual double Weight(const CDataPoint& point, double t) const = 0;
};

class CRipleyCircleWeights : public CRipleyWeights {
public:
    explicit CRipleyCircleWeights(const CPointSet& set);
    // Outside the circle 2.3834; t within the distance b to the border 1;
    // beyond it pi / acos((d^2 + t^2 - R^2) / (2 d t)) with d = R - b. When the
    // circle of radius t about the point encloses the whole study circle
    // (t >= R + d, or a point at the centre with t > R) no part of it lies
    // inside and the weight is 2.3834, as for a point outside.
    double Weight(const CDataPoint& point, double t) const override;
    const CCircularBorder& GetBorder() const { return *m_border; }

private:
    std::unique_ptr<CCircularBorder> m_border;
};

class CRipleyRectangleWeights : public CRipleyWeights {
public:
    explicit CRipleyRectangleWeights(const CPointSet& set);
    // Outside the rectangle 2.0; otherwise the inverse of the share of the
    // circle of radius t about the point that lies inside, from the side
    // distances h and v: 1 when t reaches neither side, pi / (pi - acos(m / t))
    // when it passes exactly one (m the smaller); when it passes both,
    // pi / (pi - acos(h / t) - acos(v / t)) short of the corner and
    // 2 pi / (3 pi / 2 - acos(h / t) - acos(v / t)) beyond it.
    double Weight(const CDataPoint& point, double t) const override;
    const CRectangularBorder& GetBorder() const { return *m_border; }

private:
    std::unique_ptr<CRectangularBorder> m_border;
};

// From a record of 20 consecutive values: entry k for the largest k in 1..19
// with p >= k x 0.05, entry 0 when p is below 0.05.
double PercentileClassValue(const double* record, double p);
