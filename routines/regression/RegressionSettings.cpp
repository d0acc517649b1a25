#include "routines/regression/RegressionSettings.h"

#include "routines/regression/RegressionClasses.h"

std::string RegressionRowClass(const CRegressionSettings& settings)
{
    if (!settings.calibrateModel)
        return std::string();
    return SelectRegressionClass(settings.estimationMethod, settings.dependentType, settings.dispersion,
                                 settings.spatialModel);
}

std::string DiagnosticsRowClass(const CRegressionSettings& settings)
{
    if (!settings.calibrateModel || !settings.diagnostics)
        return std::string();
    return "CCalcRegressionSkewness";
}
