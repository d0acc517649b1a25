#pragma once
// "Diagnostics" of the trip-generation page "Calibrate model": the frame's
// diagnostics (routines/regression/DiagnosticsRoutine.h) over the zone table
// the page names, whose records are the points of the chosen data set.
// Registered as the routine class "CCalcSkewness".
#include "routines/regression/DiagnosticsRoutine.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

// The page's record: its table, variables and data file (the page offers
// the primary and the secondary file alone: no "Other").
CVariableDiagnosticsRequest TripGenerationDiagnosticsRequest(const CTripGenSettings& settings);

extern const CRowRoutineDefinition<CTripGenSettings, CVariableDiagnosticsState, CVariableDiagnosticsResult>
    kTripGenerationDiagnosticsRoutine;
using CTripGenerationDiagnosticsRoutine
    = CRowRoutineAdapter<CTripGenSettings, CVariableDiagnosticsState, CVariableDiagnosticsResult>;
