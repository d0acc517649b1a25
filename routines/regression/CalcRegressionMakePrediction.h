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

#include "routines/common/CoefficientTable.h"
#include "routines/common/PredictionRoutine.h"
#include "routines/regression/Regression2Settings.h"
#include "routines/regression/RegressionPrediction.h"

// The model's tables (the Phi table for a model with one Phi per record)
// are read at set-up (PredictionRoutine.h).
class CCalcRegressionMakePrediction : public CCalcPredictionOf<CPredictionResult> {
public:
    explicit CCalcRegressionMakePrediction(const CRegression2Settings& settings);

    // The report of the window from the first row (1-based).
    std::vector<std::string> WindowLines(int firstRow) const override;

protected:
    CPredictionModelRequest ModelRequest() const override;
    bool Predict(const CPredictionModel& model, std::vector<std::string>& failure,
                 const std::function<void(int)>& progress) override;

private:
    CRegression2Settings m_settings;
};
