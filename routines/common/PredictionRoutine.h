#pragma once
// The "Make prediction" routines of the regression tab and of trip
// generation: at set-up the coefficient table a calibration saved (and, for
// a model with one Phi per record, the Phi table) is read and a refusal kept;
// the run shows the refusal, or makes the routine's pass over its data table
// (PredictedRecords.h) and opens the row window of the predicted values on a
// row page. A failed pass shows its lines, the error banner first.
//
// No Qt here.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/common/CoefficientTable.h"
#include "routines/common/RowWindowRoutine.h"

// The window's title of every prediction ("    Make prediction:") and the
// styles of its time lines.
inline constexpr const char* kPredictionWindowTitle = "    Make prediction:";
CReportStyle PredictionStartStyle();
CReportStyle PredictionEndStyle();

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

template <class Settings, class Records>
void ReportPredictionRun(
    CReportWriter& report, const CRoutineInputs&, const Settings&, const CPredictionRun<Records>& run)
{
    ReportPrediction(report, run.refusal, run.failure);
}

// The window's rows: the records predicted (none: the run failed).
template <class Records> std::optional<int> PredictionRows(const CPredictionRun<Records>& run)
{
    return run.done ? std::optional<int>(run.records.n) : std::nullopt;
}

class CCalcPredictionRoutine : public CCalcRowWindowRoutine {
public:
    // Reads the model's tables; a refusal is kept and shown when the run
    // starts.
    void OnInit() override;
    void Cleanup() override;
    // "Make prediction".
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;

    const std::string& GetMessage() const { return m_message; }
    // The model's tables were refused.
    bool RoutineFailed() const override { return !m_message.empty(); }
    const CPredictionModel& GetModel() const { return m_model; }

protected:
    // "    Make prediction:" over the window.
    CWindowHead WindowHead() const override;
    // The tables the model is read from.
    virtual CPredictionModelRequest ModelRequest() const = 0;
    // The result emptied (at set-up and clean-up).
    virtual void ClearResult() = 0;
    // The pass over the data table: false with the failure's lines.
    virtual bool Predict(const CPredictionModel& model, std::vector<std::string>& failure,
                         const std::function<void(int)>& progress) = 0;
    // The records predicted: the window's rows.
    virtual int PredictedCount() const = 0;

private:
    std::string m_message;
    CPredictionModel m_model;
};

// The routine with its result (a CPredictedRecords) that tests read.
template <class Result>
class CCalcPredictionOf : public CCalcPredictionRoutine {
public:
    const Result& GetResult() const { return m_result; }

protected:
    void ClearResult() override { m_result = Result(); }
    int PredictedCount() const override { return m_result.n; }

    Result m_result;
};
