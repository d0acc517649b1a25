#pragma once
// The convex hull of the primary points: its vertices in order as a report
// and the polygon as the layer "CHull".
//
// A routine of the framework (app/calc/Routine.h): ConvexHullOf is the
// statistic; kConvexHullRoutine runs it with its report and its layer
// (CalcConvexHull.cpp) as the routine class "CCalcConvexHull".
#include <memory>

#include "app/calc/Routine.h"
#include "routines/description/SpatialDistributionRoutines.h"

class CPointSet;

struct CConvexHullResult {
    // No points: the report says the data are insufficient.
    int sampleSize = 0;
    // The hull's vertices in order (ConvexHull, data/geometry/ConvexHull.h);
    // none when no hull was found.
    std::shared_ptr<const CPointSet> hull;
};

CConvexHullResult ConvexHullOf(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CCentrographySettings, CConvexHullResult> kConvexHullRoutine;
using CConvexHullRoutine = CRoutineAdapter<CCentrographySettings, CConvexHullResult>;
