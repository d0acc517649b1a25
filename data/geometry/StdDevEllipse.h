#pragma once
// The standard deviational ellipse of a point set: the weighted second moments
// about the weighted mean centre (each point weighs weight x intensity), the
// orientation of the ellipse and the standard deviations along its two axes.
// It is a builder handle (CPointSetBuilder) on the set it describes.
//
// Compute runs once under the set's lock, so threads that share one object
// see one result.
#include <atomic>

#include "data/PointSet.h"

class CProgressCtrl;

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
