#pragma once
// Moran's I and Geary's C of the primary points' intensities, weighting each
// pair by 1 / d or, adjusted for small distances, by a / (a + d) with a one
// mile in the data unit (the rows of SapdIterator and SapdAdjIterator).
//
// Routines of the framework (app/calc/Routine.h): MoranI and GearyC are the
// statistics, run by kMoranIRoutine and kGearyCRoutine with their reports as
// the routine classes "CCalcSapd" and "CCalcGearyC". Both read the page's
// whole record (each its own adjustment).
//
// The rows are made through the executor; each row's terms are kept by row
// index and summed in index order, so the statistic does not depend on how
// many workers made the rows or in which order they ended.
#include "app/calc/Routine.h"
#include "routines/description/Autocorrelation.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"

// What both statistics say of their rows.
struct CSapdRows {
    int sampleSize = 0;
    // False without an intensity variable: the statistic is skipped.
    bool hasIntensity = false;
    bool adjusted = false;
    // The rows summed (one per point).
    int rows = 0;
};

struct CMoranIResult : CSapdRows {
    CMoranSums sums;
    CMoranResult moran;
};

struct CGearyCResult : CSapdRows {
    CGearySums sums;
    CGearyResult geary;
};

CMoranIResult MoranI(const CRoutineInputs& inputs, const CSpatialAutocorrelationSettings& settings, CExecutor& executor,
    CProgress& progress);
CGearyCResult GearyC(const CRoutineInputs& inputs, const CSpatialAutocorrelationSettings& settings, CExecutor& executor,
    CProgress& progress);

// The p-value rows of a Z value: the class of each tail, or "n.s." rows in
// the style given (Moran's run longer than Geary's).
void PValueRows(CReportWriter& report, const CNormalPValues& p, const CReportStyle& notSignificant);

extern const CRoutineDefinition<CSpatialAutocorrelationSettings, CMoranIResult> kMoranIRoutine;
extern const CRoutineDefinition<CSpatialAutocorrelationSettings, CGearyCResult> kGearyCRoutine;
using CMoranIRoutine = CRoutineAdapter<CSpatialAutocorrelationSettings, CMoranIResult>;
using CGearyCRoutine = CRoutineAdapter<CSpatialAutocorrelationSettings, CGearyCResult>;
