#pragma once
// "Diagnostics" of the Regression I page: the frame's diagnostics
// (DiagnosticsRoutine.h) over the primary, the secondary or another table,
// reported with the page's skewness advice, Moran's I and alpha table (where
// the table has locations), pseudo-tolerances and multicollinearity verdict.
// Registered as the routine class "CCalcRegressionSkewness".
#include "routines/regression/DiagnosticsRoutine.h"
#include "routines/regression/RegressionSettings.h"

// The page's record: its table, variables, data file and entry of "Other".
CVariableDiagnosticsRequest RegressionDiagnosticsRequest(const CRegressionSettings& settings);

extern const CRowRoutineDefinition<CRegressionSettings, CVariableDiagnosticsState, CVariableDiagnosticsResult>
    kRegressionDiagnosticsRoutine;
using CRegressionDiagnosticsRoutine
    = CRowRoutineAdapter<CRegressionSettings, CVariableDiagnosticsState, CVariableDiagnosticsResult>;
