#pragma once
// Mean centre and standard distance deviation of the primary points: the
// weighted mean centre, the standard deviations of X and Y, their geometric
// and harmonic means, the standard distance and the area of its circle, as a
// report and as up to five layers ("MC", "XYD", "SDD", "GM", "HM").
//
// A routine of the framework (app/calc/Routine.h): Mcsd is the statistic;
// kMcsdRoutine runs it with its report and its layers (CalcMcsd.cpp)
// as the routine class "CCalcMcsd".
#include <optional>

#include "app/calc/Routine.h"
#include "routines/description/Centrography.h"
#include "routines/description/SpatialDistributionRoutines.h"

struct CMcsdResult {
    int sampleSize = 0;
    // None without points: the report says the data are insufficient.
    std::optional<CMcsdStatistics> statistics;
    // Sum of weights per square data unit; none when the study area is 0
    // (or not finite).
    std::optional<double> density;
    // The area of the standard distance's circle; none without a standard
    // distance.
    std::optional<double> circleArea;
};

CMcsdResult Mcsd(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CCentrographySettings, CMcsdResult> kMcsdRoutine;
using CMcsdRoutine = CRoutineAdapter<CCentrographySettings, CMcsdResult>;
