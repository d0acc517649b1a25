#include "routines/tripgeneration/TripGenerationSettings.h"

#include "routines/tripgeneration/TripGenerationClasses.h"

std::string TripGenerationRowClass(const CTripGenSettings& settings)
{
    if (!settings.calibrateModel)
        return std::string();
    return SelectTripGenerationClass(settings.estimationMethod, settings.dependentType, settings.dispersion,
                                     settings.spatialModel);
}

std::string TripGenerationDiagnosticsRowClass(const CTripGenSettings& settings)
{
    if (!settings.calibrateModel || !settings.diagnostics)
        return std::string();
    return "CCalcSkewness";
}
