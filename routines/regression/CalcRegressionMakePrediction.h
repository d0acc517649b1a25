#pragma once
// "Make prediction" of the Regression II page: applies a coefficient table
// saved by a regression (RegCoeff) to a data table. Every record's predicted
// value comes from its values of the matched fields, the saved coefficients
// and the model's Phi (the single one, or the record's own from the spatial
// regression's Phi table), through the inverse link of the saved model. The
// predicted values are shown 45 to a window on a row page and can be written
// as the table "RegMakePred". The routine reads its tables without the
// estimation lock.
#include <string>

#include "routines/common/RowWindowRoutine.h"
#include "routines/common/CoefficientTable.h"
#include "routines/regression/Regression2Settings.h"
#include "routines/regression/RegressionPrediction.h"

class CCalcRegressionMakePrediction : public CCalcRowWindowRoutine {
public:
    static constexpr int kWindowRows = 45;

    explicit CCalcRegressionMakePrediction(const CRegression2Settings& settings);

    // Reads the coefficient table and, for a model with one Phi per record,
    // the Phi table; a refusal is kept and shown when the run starts.
    void OnInit() override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void Calculate() override;

    const std::string& GetMessage() const { return m_message; }
    const CPredictionModel& GetModel() const { return m_model; }
    const CPredictionResult& GetResult() const { return m_result; }
    // The report of the window from the first row (1-based).
    std::vector<std::string> WindowLines(int firstRow) const override;

protected:
    CWindowHead WindowHead() const override;

private:

    CRegression2Settings m_settings;
    std::string m_message;
    CPredictionModel m_model;
    CPredictionResult m_result;
};
