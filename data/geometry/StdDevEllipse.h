#pragma once
// The standard deviational ellipse of a point set: the weighted second moments
// about the weighted mean centre (each point weighs weight x intensity), the
// orientation of the ellipse and the standard deviations along its two axes.
// It is a builder handle (CPointSetBuilder) on the set it describes.
//
// Compute runs once under the set's lock, so threads that share one object
// see one result.
#include <atomic>
#include <cmath>

#include "data/PointSet.h"

class CProgressCtrl;

// The ellipse's arithmetic, shared by every caller that must give the same
// bits as CStdDevEllipse (the clustering routines make their clusters'
// ellipses from member lists without a point set).
namespace StdDevEllipseMath {
constexpr double kMetresPerDegree = 111132.9;
constexpr double kQuarterTurn = 1.5707954267946; // added to a negative angle
constexpr double kSqrt2 = 1.4142136;
constexpr double kPi = 3.1415927;

// Adds one point's weighted squares about the mean (w = weight x intensity;
// spherical sets in metres). Projected and spherical sets only.
inline void AddSquares(int code, const CDataPoint& p, double meanX, double meanY, double& sxx, double& syy, double& sxy)
{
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

// An axis that is not a number, not finite or not above 0 is 0.
inline double AxisOrZero(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

// The angle and the two standard deviations from the sums of squares and
// the sum of the weights.
inline void Axes(double sxx, double syy, double sxy, double sumWeights, double& angle, double& axis1, double& axis2)
{
    double theta = 0.0;
    if (sxy != 0.0) {
        theta = std::atan((sxx - syy + std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy)) / (2 * sxy));
        if (theta < 0.0)
            theta += kQuarterTurn;
    }
    // Two points of weight 1 would leave no degrees of freedom: they count as 4.
    const double freedom = (sumWeights == 2.0 ? 4.0 : sumWeights) - 2.0;
    const double c = std::cos(theta), s = std::sin(theta);
    axis1 = AxisOrZero(std::sqrt((c * c * sxx - 2 * s * c * sxy + s * s * syy) / freedom) * kSqrt2);
    axis2 = AxisOrZero(std::sqrt((s * s * sxx + 2 * s * c * sxy + c * c * syy) / freedom) * kSqrt2);
    angle = theta;
}
} // namespace StdDevEllipseMath

class CStdDevEllipse : public CPointSetBuilder {
public:
    // The handle of CPointSetBuilder: owned makes a new collector (filled
    // through AddPoint) whose ellipse it computes, otherwise it describes the
    // set itself. Not computed; no minimum.
    CStdDevEllipse(const CPointSet& set, bool owned);
    ~CStdDevEllipse() override;

    // Computes once; the bar, when given, goes from 0 to 100.
    virtual void Compute(CProgressCtrl* progress = nullptr);
    // Computes when needed. The angle (radians) turns axis 1 from the x axis
    // and axis 2 from the y axis, clockwise; the axes are standard deviations
    // in data units (metres for spherical sets); area = axis 1 x axis 2 x
    // 3.1415927. With the minimum set, an axis below the threshold becomes
    // the replacement.
    virtual void GetAxes(double& angle, double& axis1, double& axis2, double& area);
    // GetAxes with both axes doubled and the area times 4.
    virtual void GetAxes2X(double& angle, double& axis1, double& axis2, double& area);
    // Computes when needed: Sxx + Syy and that total divided by the number of points.
    virtual void GetSumSquares(double& total, double& mean);
    // Axes shorter than the threshold are reported as the replacement; both
    // are in miles.
    virtual void SetMinimum(double threshold, double replacement);

    bool IsComputed() const { return m_computed.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_computed{false};
    double m_angle = 0.0;
    double m_axis1 = 0.0;
    double m_axis2 = 0.0;
    double m_sumSquares = 0.0;
    double m_meanSquares = 0.0;
    bool m_minimum = false;
    double m_threshold = 0.0;
    double m_replacement = 0.1;
};
