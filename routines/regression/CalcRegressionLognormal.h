#pragma once
// The Poisson-lognormal regression of a count fitted by Markov chain Monte
// Carlo: the routine "Regression" with the model of LognormalModel.h. It runs
// for "Skewed (Poisson)" with "Lognormal" and no spatial term. Each record
// of a block has a log-rate theta_i ~ Normal(x_i . b, 1/tau); the precision
// tau is drawn by a Gibbs step and takes the dispersion's slot, so the
// statistics at the posterior means are the negative binomial ones with tau
// as the dispersion (the dispersion multiplier is 1 / tau). The predictions
// are exp(x_i . b) E_i at the posterior means, without the log-rates. The
// exposure option without a variable and the reading failures show under the
// error banner.
#include "routines/regression/CalcRegression.h"

class CMcmcLognormalVariant : public CMcmcVariant {
public:
    std::unique_ptr<CMcmcBlockModel> MakeModel(CRandomGenerator& rates, CDensityPool& pool) const override;
    const char* ModelName() const override { return "Poisson - Lognormal - no spatial autocorrelation"; }
    bool BannerFailures() const override { return true; }
};

// The routine class "CCalcRegressionLognormal".
extern const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionLognormalRoutine;
using CCalcRegressionLognormal = CDefinedRoutine<kMcmcRegressionLognormalRoutine>;
