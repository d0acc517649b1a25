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

class CMcmcLinearVariant : public CMcmcVariant {
public:
    std::unique_ptr<CMcmcBlockModel> MakeModel(CRandomGenerator& rates, CDensityPool& pool) const override;
    void Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const override;
    const char* ModelName() const override { return "OLS - normal dispersion - no spatial autocorrelation"; }
    void CompleteReport(CMcmcReportInput& input, const CMcmcRegressionResult& result) const override;
    bool WholeDependent() const override { return false; }
    MLE::DependentNeed DependentNeed() const override { return MLE::DependentNeed::Variation; }
    bool UsesExposure() const override { return false; }
};

// The routine class "CCalcRegressionLinear".
extern const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionLinearRoutine;
using CCalcRegressionLinear = CDefinedRoutine<kMcmcRegressionLinearRoutine>;
