#pragma once
// The routine "Regression" of the Regression I page when the estimation
// method is maximum likelihood: reads the dependent and independent
// variables of a dBase table, fits one of six models (NB2, Poisson, Poisson
// with linear correction, least squares, probit, logit), optionally removes
// insignificant variables one at a time, writes the report, the RegOut table
// (every record with its prediction and residual) and the RegCoeff table
// (the coefficients in the variables' own units). Its page has a button for
// the residual graph. The frame is CCalcMleRoutine (MleRoutine.h).
#include <string>
#include <vector>

#include "routines/regression/MleRoutine.h"
#include "routines/regression/RegressionSettings.h"

class CCalcRegressionTripGeneration : public CCalcMleRoutine {
public:
    explicit CCalcRegressionTripGeneration(const CRegressionSettings& settings);
    ~CCalcRegressionTripGeneration() override;

    void GetName(std::string& shortName, std::string& longName) override;

protected:
    const CRegressionModelSettings& Model() const override { return m_settings; }
    std::vector<std::string> ReportLines() const override;
    int FitProgress(int percent, bool cached) const override;
    CTableNames TableNames() const override;

private:
    CRegressionSettings m_settings;
};
