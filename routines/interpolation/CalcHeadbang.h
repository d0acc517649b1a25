#pragma once
// Head-bang smoothing of zone rates, counts and created rates, and the
// interpolation of the smoothed values to the reference grid.
//
// The smoothing finds every zone's neighbour list once, then repeats passes
// over the lists on every core until no value changes (at most ten); the
// rows shown are the zones with their smoothed values, and the table
// "RateHB", "VolHB" or "CRateHB" is written aside and renamed into place.
// It is a row routine of the framework (app/calc/RowRoutine.h).
//
// The interpolation is the single kernel density estimate with the
// head-bang values as the intensities of the primary points.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/interpolation/CalcKernelDensity.h"
#include "routines/interpolation/HeadBang.h"
#include "routines/interpolation/Interpolation2Settings.h"

class CDbfFile;

// The smoothing's result: every zone's smoothed value with what the row
// lines and the table show beside it.
struct CHeadBangResult {
    HeadBangType type = HeadBangType::Rate;
    // The rate's baseline ("per 100"); 1 for counts.
    long long baseline = 1;
    std::vector<std::string> ids;
    std::vector<double> xs, ys;
    // Each zone's weight (1 unless the rate is weighted; 1 for counts).
    std::vector<double> weights;
    std::vector<double> smoothed;
    // The passes made (at most kHeadBangPasses; fewer once nothing changed).
    int passes = 0;
    CHeadBangNeighbours lists;
    // What the smoothing met ("Negative value" once a pass, a distance that
    // could not be measured), printed under the report's header.
    std::vector<std::string> warnings;
};

// The passes the smoothing makes at most.
inline constexpr int kHeadBangPasses = 10;

// What one smoothing works on: the zones read from the chosen set and the
// page's lists, and the result as the passes fill it.
struct CHeadBangState {
    const CPointSet* set = nullptr;
    CHeadBangData data;
    CHeadBangResult result;
    // The workers of the smoothing (0 or less: the program's worker count).
    int workers = 0;
    int Workers() const { return workers; }
};

// The smoothing as a row routine without rows: prepare reads the zones and
// refuses lists that do not belong to the set; the main step finds the
// neighbour lists once and makes the passes on every core; the table
// "RateHB", "VolHB" or "CRateHB" is written aside and renamed into place.
extern const CRowRoutineDefinition<CInterpolation2Settings, CHeadBangState, CHeadBangResult> kHeadBangRoutine;

// The smoothing of the inputs' zones with the settings.
CHeadBangResult HeadBangSmoothing(
    const CRowRoutineInputs& inputs, const CInterpolation2Settings& settings, CExecutor& executor, CProgress& progress);

// The interpolation of the head-bang values (the calculated table's
// "Z_MEDIAN", one per primary point) to the reference grid: the single
// kernel density estimate with the values as the primary points'
// intensities; the grid is written with "IHB" in front of its name.
extern const CRowRoutineDefinition<CInterpolation2Settings, CKernelState, CKernelDensityResult>
    kInterpolatedHeadBangRoutine;

CKernelDensityResult InterpolatedHeadBang(
    const CRowRoutineInputs& inputs, const CInterpolation2Settings& settings, CExecutor& executor, CProgress& progress);
