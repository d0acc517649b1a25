#pragma once
// The logit regression of a 0/1 dependent variable fitted by Markov chain
// Monte Carlo: the routine "Regression" with the logit model (LogitModel.h).
// It runs for "Binomial Logit (logistic)" with the empty dispersion entry and
// no spatial term. The dependent values are cut toward zero and otherwise
// used as read (1 an event, 0 none); the exposure values are read and
// checked as for the counts but enter only the predicted probabilities.
// After the chains: the predicted probabilities at the posterior means, the
// log-likelihood, deviance and Pearson chi-square, AIC and BIC; no DIC and no
// dispersion multiplier; the coefficient table has an odds-ratio column.
#include "routines/regression/CalcRegression.h"

class CMcmcLogitVariant : public CMcmcVariant {
public:
    std::unique_ptr<CMcmcBlockModel> MakeModel(CRandomGenerator& rates, CDensityPool& pool) const override;
    void Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const override;
    const char* ModelName() const override { return "Logit - no spatial autocorrelation"; }
    void CompleteReport(CMcmcReportInput& input, const CMcmcRegressionResult& result) const override;
    bool RefusesNegativeDependent() const override { return false; }
    MLE::DependentNeed DependentNeed() const override { return MLE::DependentNeed::BothOutcomes; }
    bool BannerFailures() const override { return true; }
};

// The routine class "CCalcRegressionLogit".
extern const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionLogitRoutine;
using CCalcRegressionLogit = CDefinedRoutine<kMcmcRegressionLogitRoutine>;
