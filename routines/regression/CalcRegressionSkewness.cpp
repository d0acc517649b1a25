/*
 * Binds the shared diagnostics steps to the regression page's record: the request function picks
 * the table through dataFileIndex and otherIndex, and the steps take it as a template argument.
 */
#include "routines/regression/CalcRegressionSkewness.h"

CVariableDiagnosticsRequest RegressionDiagnosticsRequest(const CRegressionSettings& settings)
{
    return DiagnosticsRequest(settings, settings.dataFileIndex, settings.otherIndex);
}

const CRowRoutineDefinition<CRegressionSettings, CVariableDiagnosticsState, CVariableDiagnosticsResult>
    kRegressionDiagnosticsRoutine = CVariableDiagnosticsSteps<CRegressionSettings, &RegressionDiagnosticsRequest,
        &RegressionDiagnosticsReport>::Definition();
