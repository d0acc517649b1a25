#pragma once
// The overdispersed logit regression of a 0/1 dependent variable fitted by
// Markov chain Monte Carlo: the routine "Regression" with the model of
// OverdispersedLogitModel.h, a normal effect per record on the logit scale.
// It is a registered routine class that no setting of the Regression I page
// starts. The dependent values are cut toward zero and used as read; the
// exposure values are read without a check and enter only the predictions
// (the probability at the posterior means times the exposure, which can
// exceed 1). The chain evaluates no log-likelihood and the report has no
// DIC, deviance, Pearson chi-square, error estimates or dispersion tests:
// its " Log Likelihood" is that of every valid record at the last
// iteration's coefficients and effects (0, the effects' prior mean, for the
// records outside the last block), with AIC and BIC counting k + 1
// parameters. The report begins with " Df:" (N - k - 1); the reader prints
// none.
#include "routines/regression/CalcRegression.h"

class CMcmcOverdispersedLogitVariant : public CMcmcVariant {
public:
    std::unique_ptr<CMcmcBlockModel> MakeModel(CRandomGenerator& rates, CDensityPool& pool) const override;
    void Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const override;
    const char* ModelName() const override { return "Logit - Overdispersed - no spatial autocorrelation"; }
    bool RefusesNegativeDependent() const override { return false; }
    MLE::DependentNeed DependentNeed() const override { return MLE::DependentNeed::BothOutcomes; }
    bool ChecksExposure() const override { return false; }
    bool ReaderPrintsDf() const override { return false; }
    bool BannerFailures() const override { return true; }
    // Keeps the last iteration's coefficients, record effects and tau
    // (result.lastCoefficients, lastEffects, lastTau).
    void BlockCompleted(
        CMcmcBlockModel& model, const std::vector<int>& records, CMcmcRegressionResult& result) const override;
    std::vector<std::string> ReportLines(const CMcmcReportInput& input) const override;
};

// The routine class "CCalcRegressionOverdispersedLogit".
extern const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionOverdispersedLogitRoutine;
using CCalcRegressionOverdispersedLogit = CDefinedRoutine<kMcmcRegressionOverdispersedLogitRoutine>;
