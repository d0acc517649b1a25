#pragma once
// The normal (least-squares) regression fitted by Markov chain Monte Carlo:
// the routine "Regression" with the normal model (NormalModel.h). It runs
// for "Normal (OLS)" with the "Normal" dispersion and no spatial term. The
// dependent values are used as read; the exposure option names a variable
// that enters neither the model nor the predictions. After the chains: the
// predictions x . b-bar, R square, the log-likelihood at the posterior means
// of the coefficients and of s2, DIC, AIC and BIC; no deviance, Pearson
// chi-square or dispersion tests.
#include "routines/regression/CalcRegression.h"

class CCalcRegressionLinear : public CCalcRegression {
public:
    using CCalcRegression::CCalcRegression;

    double GetRSquare() const { return m_result.rSquare; }
    double GetVariance() const { return m_result.phi; }

protected:
    std::unique_ptr<CMcmcBlockModel> MakeModel(CDensityPool& pool) override;
    void Evaluate() override;
    const char* ModelName() const override { return "OLS - normal dispersion - no spatial autocorrelation"; }
    void CompleteReport(CMcmcReportInput& input) const override;
    bool WholeDependent() const override { return false; }
    MLE::DependentNeed DependentNeed() const override { return MLE::DependentNeed::Variation; }
    bool UsesExposure() const override { return false; }
};
