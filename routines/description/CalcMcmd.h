#pragma once
// Two centres of the primary points besides the mean centre: the centre of
// minimum distance (the point with the smallest weighted sum of distances,
// found by iterated reweighting from the mean centre; layer "Mcmd") and the
// median centre (the medians of X and Y; layer "MdnCntr").
#include <optional>

#include "app/calc/Routine.h"
#include "routines/description/Centrography.h"
#include "routines/description/SpatialDistributionRoutines.h"

// The centre of minimum distance: its sample size and, with points, the
// iteration's result (CMcmdResult, Centrography.h; not defined when the
// weights sum to 0).
struct CMcmdRoutineResult {
    int sampleSize = 0;
    std::optional<CMcmdResult> centre;
};

CMcmdRoutineResult Mcmd(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, CExecutor& executor, CProgress& progress);

// The routine class "CCalcMcmd" (app/calc/Routine.h).
extern const CRoutineDefinition<CCentrographySettings, CMcmdRoutineResult> kMcmdRoutine;
using CMcmdRoutine = CRoutineAdapter<CCentrographySettings, CMcmdRoutineResult>;

// The median centre: its sample size and, with points, the medians of X and
// Y (ComputeMedianCentre, Centrography.h).
struct CMedianCenterResult {
    struct Medians {
        double x = 0.0;
        double y = 0.0;
    };
    int sampleSize = 0;
    // None without points: the report says the data are insufficient.
    std::optional<Medians> medians;
};

CMedianCenterResult MedianCenter(
    const CRoutineInputs& inputs, const CCentrographySettings& settings, CExecutor& executor, CProgress& progress);

// The routine class "CCalcMedianCenter" (app/calc/Routine.h).
extern const CRoutineDefinition<CCentrographySettings, CMedianCenterResult> kMedianCenterRoutine;
using CMedianCenterRoutine = CRoutineAdapter<CCentrographySettings, CMedianCenterResult>;
