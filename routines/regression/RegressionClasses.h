#pragma once
// Which routine class a page's choices start, and how the regression and
// trip-generation pages register their rows and classes.
#include <memory>
#include <string>
#include <type_traits>

#include "app/calc/RunSettings.h"
#include "routines/common/RegressionModelSettings.h"
#include "routines/common/RoutineOf.h"

// The class of Regression I (row 23): with the Markov chain Monte Carlo
// method (EstimationMethod) by distribution (DependentType), dispersion
// (Dispersion) and spatial term (SpatialTerm), given as their numbers; with
// any other method the maximum-likelihood class. Empty: none (a Markov chain Monte
// Carlo combination without a model of its own).
std::string SelectRegressionClass(int method, int distribution, int dispersion, int spatialTerm);

// A routine row whose condition chooses the class (or none) from the record.
template <class Settings>
CRoutineRow SettingsRow(int number, const char* className, std::string (*choose)(const Settings&))
{
    return CRoutineRow {number, className, [choose](const CRoutineSettings& settings, const CRunContext&) {
                            const auto* record = dynamic_cast<const Settings*>(&settings);
                            return record ? choose(*record) : std::string();
                        }};
}
