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
#include <string>
#include <vector>

#include "routines/common/CoefficientTable.h"
#include "routines/common/RowWindowRoutine.h"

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
