#pragma once
// The spatial-temporal moving average: the incidents in time order (equal
// times keep their input order), each replaced by the mean location of the
// window of s / 2 incidents before and after it; written as the table of
// window means and as the "STMA" path layer, and shown as rows on a row page.
//
// A routine of the framework (app/calc/Routine.h) over the page's whole
// record: SpatialTemporalAverage is the statistic; kSpatialTemporalAverageRoutine
// runs it, writes its outputs and shows its rows as the routine class
// "CCalcSpatialTemporalAverage".
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/spacetime/SpaceTimeSettings.h"

struct CMovingAverageResult {
    // Why there is no average ("Span can't be zero or negative."); empty
    // when there is one.
    std::string error;
    int span = 5;
    // The window means, in time order.
    std::vector<double> meanX, meanY;
};

CMovingAverageResult SpatialTemporalAverage(
    const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CSpaceTimeSettings, CMovingAverageResult> kSpatialTemporalAverageRoutine;
