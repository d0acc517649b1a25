#pragma once
// "Calibrate model" of trip generation by maximum likelihood: the zone table
// the page names is read (a record whose X or Y fails the Primary File page's
// rule, or whose dependent or independent value fails the page's missing
// values, is left out and counted), one of four models is fitted on the
// shared core of MleRegression.h (negative binomial, Poisson, Poisson with
// linear correction, least squares), insignificant variables are removed one
// at a time when asked, and the routine writes its report, TripGenOut (every
// zone with its prediction and residual of origins or destinations) and
// TripGenCoeff (the coefficients in the variables' own units, which the
// prediction applies to other zones). Its page has a button for the residual
// graph. A routine of the framework (app/calc/Routine.h) on the set-up,
// reading, fit, report and tables of MleRoutine.h.
#include <string>
#include <vector>

#include "routines/regression/DefinedRoutine.h"
#include "routines/regression/MleRoutine.h"
#include "routines/tripgeneration/TripGenerationSettings.h"

// The report after the " Df:" line: the model section, then the coefficient
// table with its closing lines and the multicollinearity verdict.
// `names`: the page's variable names; `missing`: records left out.
std::vector<std::string> TripGenReportLines(const CMleRegressionResult& result, const std::vector<std::string>& names,
                                            int missing);

// " Type of model:" and "Origin" or "Destination", the line every
// calibration writes before the reader's " DepVar:".
std::string TripGenModelTypeLine(TripModelType type);

// The names of the two fields TripGenOut adds for the model type.
const char* TripGenPredictedField(TripModelType type);
const char* TripGenResidualField(TripModelType type);

// The statistic: the set-up (skewed counts take the three count models, a
// normal variable least squares; the page offers no other type), the
// reading (the Primary File page's X and Y rules and the page's missing
// values) and the fit under the "Regression" lock.
CMleRun CaliTripGeneration(
    const CRoutineInputs& inputs, const CTripGenSettings& settings, CExecutor& executor, CProgress& progress);

// The routine class "CCalcCaliTripGeneration": the report with the page's
// " Type of model:" line, TripGenOut and TripGenCoeff, the residual graph.
extern const CRoutineDefinition<CTripGenSettings, CMleRun> kCaliTripGenerationRoutine;

// The routine made from the page's record and the run context (tools, tests).
using CCalcCaliTripGeneration = CDefinedRoutine<kCaliTripGenerationRoutine>;
