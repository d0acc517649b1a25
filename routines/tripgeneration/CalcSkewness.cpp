/*
 * Binds the shared variable diagnostics to the trip-generation page: the page's record becomes a
 * request, and the frame's steps are instantiated with it.
 */
#include "routines/tripgeneration/CalcSkewness.h"

CVariableDiagnosticsRequest TripGenerationDiagnosticsRequest(const CTripGenSettings& settings)
{
    return DiagnosticsRequest(settings, settings.dataFileIndex, 0);
}

const CRowRoutineDefinition<CTripGenSettings, CVariableDiagnosticsState, CVariableDiagnosticsResult>
    kTripGenerationDiagnosticsRoutine
    = CVariableDiagnosticsSteps<CTripGenSettings, &TripGenerationDiagnosticsRequest, &DiagnosticsReport>::Definition();
