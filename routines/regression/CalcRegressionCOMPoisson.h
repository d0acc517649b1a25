#pragma once
// The Conway-Maxwell Poisson regression of a count fitted by Markov chain
// Monte Carlo: the routine "Regression" with the model of ComPoissonModel.h.
// It is a registered routine class that no setting of the Regression I page
// starts. nu takes the dispersion's row of the summaries. The exposure values
// are read (and not checked) and enter only the predictions. After the
// chains: each record's mean at the posterior means of the coefficients and
// of nu (times the exposure) as the prediction, the log-likelihood, the
// deviance against the saturated model, Pearson's chi-square with the
// model's variance, DIC, AIC and BIC.
#include "routines/regression/CalcRegression.h"

class CMcmcComPoissonVariant : public CMcmcVariant {
public:
    std::unique_ptr<CMcmcBlockModel> MakeModel(CRandomGenerator& rates, CDensityPool& pool) const override;
    void Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const override;
    const char* ModelName() const override { return "Poisson - Conway-Maxwell - no spatial autocorrelation"; }
    void CompleteReport(CMcmcReportInput& input, const CMcmcRegressionResult& result) const override;
    bool ChecksExposure() const override { return false; }
    bool ReaderPrintsDf() const override { return false; }
    bool BannerFailures() const override { return true; }
};

// The routine class "CCalcRegressionCOMPoisson".
extern const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionComPoissonRoutine;
using CCalcRegressionCOMPoisson = CDefinedRoutine<kMcmcRegressionComPoissonRoutine>;
