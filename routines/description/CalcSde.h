#pragma once
// The standard deviational ellipse of the primary points: the rotation of the
// axes of largest and smallest spread, the standard deviations along them,
// the axis lengths and areas of the one- and two-standard-deviation ellipses,
// as a report and as the layers "SDE" and "2SDE".
//
// A routine of the framework (app/calc/Routine.h): the statistic Sde, with
// its report and layers, run by kSdeRoutine as the routine class "CCalcSde".
#include <optional>

#include "app/calc/Routine.h"
#include "data/geometry/ResultShape.h"
#include "routines/description/SpatialDistributionRoutines.h"

// One ellipse: the standard deviations along its axes and its area.
struct CSdeAxes {
    double sdX = 0.0, sdY = 0.0;
    // The axes' lengths, twice the standard deviations.
    double xLength = 0.0, yLength = 0.0;
    double area = 0.0;
};

struct CSdeResult {
    int sampleSize = 0;
    // The weighted mean centre and the sum of weights (0 without points).
    double meanX = 0.0, meanY = 0.0;
    double sumWeights = 0.0;
    // False without points or with weights summing to less than 2 (two
    // degrees of freedom are taken): the ellipses are then not computed.
    bool computed = false;
    // The clockwise rotation of the Y axis, in degrees.
    double angleDegrees = 0.0;
    // Long over short axis; none when an axis is 0.
    std::optional<double> axisRatio;
    CSdeAxes one; // one standard deviation
    CSdeAxes two; // two standard deviations
    // The outlines of the two ellipses (the layers' polygons), made when the
    // settings ask for layers; none when not asked or when they cannot be
    // made (outlineFailed: the report says "Unable to compute ellipses!" and
    // no layer is written).
    std::optional<CEllipseShape> oneOutline, twoOutline;
    bool outlineFailed = false;
};

CSdeResult Sde(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CCentrographySettings, CSdeResult> kSdeRoutine;
using CSdeRoutine = CRoutineAdapter<CCentrographySettings, CSdeResult>;
