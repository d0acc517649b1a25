#pragma once
// What the routines that fit one model by maximum likelihood to the records
// of a dBase table share: the Regression I page's "Regression"
// (CalcRegressionTripGeneration.h) and trip generation's "Calibrate model"
// (routines/tripgeneration/CalcCaliTripGeneration.h), both routines of the
// framework (app/calc/Routine.h; ResidualGraphRoutine). The run
// checks the set-up, reads the dependent and independent variables (records
// with a missing or non-finite value are left out and counted) and fits
// under the "Regression" lock (removing insignificant variables one at a time
// when asked); the report is written between its time lines, then the table
// of predictions and residuals and the table of coefficients; the residual
// graph is drawn from the run. The routines differ in the hooks: which models
// the page offers, what the reading judges, the report's lines and the
// tables' names.
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/regression/MleRegression.h"
#include "routines/regression/RegressionData.h"
#include "routines/regression/RegressionReport.h"

class CMutex;
struct CRegressionModelSettings;

// What a maximum-likelihood routine's set-up, reading and fit give: the
// routines' result.
struct CMleRun {
    // The set-up was refused: the report is "    Error! " and this (its
    // leading blank kept).
    std::string refusal;
    MleModel model = MleModel::Poisson;
    double pToRemove = 0.0;
    // The table was read far enough for the report's head (start time,
    // " Model result:", the data file, the model's lines and " DepVar:").
    bool head = false;
    // No record was valid: the lines on the records left out, after the head.
    std::vector<std::string> skipped;
    // The reading failed: the lines under the error banner.
    std::vector<std::string> failure;
    // The run was stopped after the reading: nothing was fitted.
    bool stopped = false;
    CRegressionData data;
    // Records of the table left out for a missing value (a value beyond the
    // range of a number counts as missing).
    int missing = 0;
    CMleRegressionResult fit;
    // Fitted with a variable left (the report's " Df:" and its tables).
    bool computed = false;
};

// What the maximum-likelihood routines differ in while they read and fit.
struct CMleRunHooks {
    // Whether the page offers this type of dependent variable (none: all).
    std::function<bool(int type)> offersDependentType;
    // What the reading judges beyond the variables themselves (none: nothing).
    std::function<void(CRegressionDataRequest&)> completeRequest;
    // Progress: percent of the run once the table is read (20, or 45 when
    // the predictions are cached for RegOut) and percent of the fit.
    std::function<void(int percent)> readProgress;
    std::function<void(int percent)> fitProgress;
    // True once the run was asked to stop.
    std::function<bool()> stopped;
};

// The set-up: the model and the P-to-remove of the record, or the refusal
// (empty when set-up succeeded).
std::string CheckMleSetUp(const CRegressionModelSettings& model, const std::function<bool(int type)>& offers,
    MleModel& chosen, double& pToRemove);

// Checks the set-up, reads the table and fits under the estimation lock.
CMleRun RunMleRoutine(
    const CRegressionModelSettings& model, const CMleRunHooks& hooks, CMutex& lock, CExecutor& executor);

// The RegOut table (prediction and residual) is asked for: the reading
// caches the predictions' rows.
bool MleCachesPredictions(const CRegressionModelSettings& model);

// The report of a run: the refusal, or the head (with the model's lines
// written by modelLines between " Data file:" and " DepVar:"), then the
// failure, " No variables are signficant." or " Df:" and the lines of
// reportLines. startTime: the time the computation began.
void ReportMleRun(CReportWriter& report, const CRegressionModelSettings& model, const CMleRun& run,
    std::time_t startTime, const std::function<void()>& modelLines,
    const std::function<std::vector<std::string>()>& reportLines);

// The two tables of a routine: their names' prefixes and the names of the
// fields holding the prediction and the residual.
struct CMleTableNames {
    const char* resultPrefix;
    const char* coefficientPrefix;
    const char* predictedField;
    const char* residualField;
};

// Writes the tables the record asks for; false with the failure's lines.
// beforeResult: called before the RegOut table is written.
bool WriteMleTables(const CRegressionModelSettings& model, const CMleRun& run, const CMleTableNames& names,
    std::vector<std::string>& failure, const std::function<void()>& beforeResult = {});

// The residual graph of a run (no points before a fit).
void FillMleResidualGraph(CGraphData& graph, const CMleRun& run);

// The run of a routine's statistic: under the "Regression" lock (shared with
// every routine that estimates), the hooks' progress and stop through the
// routine's progress (the reading steps to its percent, the fit to
// fitPercent(percent of the fit)).
CMleRun RunMleRoutine(const CRegressionModelSettings& model, CMleRunHooks hooks, CExecutor& executor,
    CProgress& progress, const std::function<int(int percent)>& fitPercent);

// The two tables the run asks for, then the report's closing lines: the
// failure of a table under the error banner, or the end time (nothing
// before a fit).
void WriteMleTablesAndClose(
    CReportWriter& report, const CRegressionModelSettings& model, const CMleRun& run, const CMleTableNames& names);
