#pragma once
// The routine "Regression" of the Regression I page when the estimation
// method is maximum likelihood: reads the dependent and independent
// variables of a dBase table, fits one of six models (NB2, Poisson, Poisson
// with linear correction, least squares, probit, logit), optionally removes
// insignificant variables one at a time, writes the report, the RegOut table
// (every record with its prediction and residual) and the RegCoeff table
// (the coefficients in the variables' own units). Its page has a button for
// the residual graph.
//
// A routine of the framework (app/calc/Routine.h): MleRegression is the
// statistic (the set-up, reading and fit of MleRoutine.h);
// kMleRegressionRoutine runs it with its report, its tables and its graph as
// the routine class "CCalcRegressionTripGeneration".
#include "app/calc/Routine.h"
#include "routines/regression/DefinedRoutine.h"
#include "routines/regression/MleRoutine.h"
#include "routines/regression/RegressionSettings.h"

CMleRun MleRegression(
    const CRoutineInputs& inputs, const CRegressionSettings& settings, CExecutor& executor, CProgress& progress);

extern const CRoutineDefinition<CRegressionSettings, CMleRun> kMleRegressionRoutine;

// The routine made from the page's record (tools, tests).
using CCalcRegressionTripGeneration = CDefinedRoutine<kMleRegressionRoutine>;
