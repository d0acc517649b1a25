#pragma once
// The "Make prediction" routines of the regression tab and of trip
// generation: at set-up the coefficient table a calibration saved (and, for
// a model with one Phi per record, the Phi table) is read and a refusal kept;
// the run shows the refusal, or makes the routine's pass over its data table
// (PredictedRecords.h) and opens the window of the predicted values on a
// matrix page. A failed pass shows its lines, the error banner first.
//
// No Qt here.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/common/CoefficientTable.h"
#include "routines/common/RowWindowRoutine.h"

// The window's head of every prediction: "    Make prediction:" and the
// styles of its time lines.
CRowWindowHead PredictionWindowHead();

// A prediction on the routine framework (app/calc/Routine.h): its statistic
// reads the model's tables and makes the routine's pass over its data table;
// the result holds the records predicted, or why there are none.
template <class Records> struct CPredictionRun {
    // The model's tables were refused: the report is "    Error! " and this.
    std::string refusal;
    // The pass failed: the report is these lines (the error banner first).
    std::vector<std::string> failure;
    // The pass ended: the records are the window's rows.
    bool done = false;
    Records records;
};

// The pass of a routine over its data table under the model: false with the
// failure's lines; progress(percent) now and then.
template <class Records>
using PredictionPass = std::function<bool(const CPredictionModel& model, Records& records,
    std::vector<std::string>& failure, const std::function<void(int)>& progress)>;

// Reads the model's tables (request), then, unless they are refused, makes
// the pass (its percent steps the progress).
bool RunPredictionPass(const CPredictionModelRequest& request, CProgress& progress, std::string& refusal,
    std::vector<std::string>& failure,
    const std::function<bool(const CPredictionModel&, std::vector<std::string>&, const std::function<void(int)>&)>&
        pass);

template <class Records>
CPredictionRun<Records> RunPrediction(
    const CPredictionModelRequest& request, CProgress& progress, const PredictionPass<Records>& pass)
{
    CPredictionRun<Records> run;
    run.done = RunPredictionPass(request, progress, run.refusal, run.failure,
        [&](const CPredictionModel& model, std::vector<std::string>& failure, const std::function<void(int)>& percent) {
            return pass(model, run.records, failure, percent);
        });
    return run;
}

// The report of a prediction: the refusal ("", "    Error! " and the
// refusal) or the failure's lines; nothing once the pass is done (the row
// window shows the records).
void ReportPrediction(CReportWriter& report, const std::string& refusal, const std::vector<std::string>& failure);

// The view of a prediction: the report (the refusal or the failure; nothing
// once the pass is done); a run without records predicted has failed; the
// window's rows are the records predicted, the prediction's head over the
// lines Lines makes from row firstRow (from 1).
template <class Settings, class Records,
    std::vector<std::string> (*Lines)(const Settings&, const CPredictionRun<Records>&, int firstRow)>
CRoutineView PredictionView(const CRoutineInputs& inputs, const Settings& settings, const CPredictionRun<Records>& run)
{
    CRoutineView view;
    CReportWriter report(view.report);
    ReportPrediction(report, run.refusal, run.failure);
    view.failed = !run.done;
    view.rows = run.done ? run.records.n : -1;
    view.window = [&inputs, &settings, &run](CReportWriter& report, int firstRow, int, std::time_t endTime,
                      const std::vector<std::string>&) {
        WriteRowWindow(report, PredictionWindowHead(), inputs.startTime, endTime, Lines(settings, run, firstRow));
    };
    return view;
}
