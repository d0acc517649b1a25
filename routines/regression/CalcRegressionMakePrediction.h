#pragma once
// "Make prediction" of the Regression II page: applies a coefficient table
// saved by a regression (RegCoeff) to a data table. Every record's predicted
// value comes from its values of the matched fields, the saved coefficients
// and the model's Phi (the single one, or the record's own from the spatial
// regression's Phi table), through the inverse link of the saved model. The
// predicted values are shown 45 to a window on a row page and can be written
// as the table "RegMakePred". The routine reads its tables without the
// estimation lock.
//
// A routine of the framework (app/calc/Routine.h): RegressionMakePrediction
// is the statistic; kRegressionMakePredictionRoutine runs it with its report
// and its row window as the routine class "CCalcRegressionMakePrediction".
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/common/CoefficientTable.h"
#include "routines/common/PredictionRoutine.h"
#include "routines/regression/DefinedRoutine.h"
#include "routines/regression/Regression2Settings.h"
#include "routines/regression/RegressionPrediction.h"

// The model's refusal, or the pass's failure, or the records predicted (the
// coefficient table's name with them).
using CRegressionPredictionRun = CPredictionRun<CPredictionResult>;

// Reads the model's tables (the Phi table for a model with one Phi per
// record), then predicts every record of the data table and writes
// "RegMakePred" when the page asks for it.
CRegressionPredictionRun RegressionMakePrediction(
    const CRoutineInputs& inputs, const CRegression2Settings& settings, CExecutor& executor, CProgress& progress);

// The window's lines from the first row (1-based): the data and coefficient
// files, the model, the counts and 45 predicted values at most.
std::vector<std::string> RegressionPredictionWindow(
    const CRegression2Settings& settings, const CRegressionPredictionRun& run, int firstRow);

extern const CRoutineDefinition<CRegression2Settings, CRegressionPredictionRun> kRegressionMakePredictionRoutine;

// The routine made from the page's record (tools, tests).
using CCalcRegressionMakePrediction = CDefinedRoutine<kRegressionMakePredictionRoutine>;
