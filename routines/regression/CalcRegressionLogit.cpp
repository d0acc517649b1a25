/*
 * Runs the shared regression with the logit model. Evaluate keeps two values per valid record: the
 * linear predictor, which feeds the log-likelihood and deviance, and the probability with the
 * exposure applied, which feeds the residuals, error estimates and Pearson's chi-square.
 * CompleteReport then marks the report's input as a logit.
 */
#include "routines/regression/CalcRegressionLogit.h"

#include <cmath>

#include "data/statistics/Distributions.h"
#include "routines/regression/LogitModel.h"

std::unique_ptr<CMcmcBlockModel> CMcmcLogitVariant::MakeModel(CRandomGenerator&, CDensityPool& pool) const
{
    return std::make_unique<CLogitModel>(pool);
}

void CMcmcLogitVariant::Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const
{
    TakePosteriorMeans(result);
    // Row 0 (the dispersion's) stays 0: the logit has none.
    result.phi = 0.0;
    const CRegressionData& data = result.data;
    const int k = result.k;
    const int n = data.ValidCount();
    const auto count = static_cast<size_t>(n);
    std::vector<double> eta(count, 0.0);
    result.predicted.assign(count, 0.0);
    result.residuals.assign(count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        const double value = RecordPredictor(data, result.means, settings.intercept, i);
        eta[i] = value;
        // The exposure scales the odds of the prediction only.
        double odds = SafeExp(value);
        // Scaling the odds rather than the probability keeps p below 1 for ordinary positive
        // exposures: a predictor of 0 gives odds 1 and p 0.5, and an exposure of 2 makes that odds
        // 2 and p 2/3.
        if (settings.exposure)
            odds *= data.rawExposure[i];
        const double p = odds / (odds + 1.0);
        result.predicted[i] = p;
        result.residuals[i] = data.y[i] - p;
    }
    CCountFit fit;
    fit.n = n;
    fit.k = k;
    fit.df = n - k - 1;
    SetErrorEstimates(fit, data.y, result.predicted, result.residuals);
    fit.logLikelihood = LogitLogLikelihood(data.y, eta);
    fit.deviance = LogitDeviance(data.y, eta);
    fit.pearson = LogitPearson(data.y, result.predicted);
    // k + 1 parameters, as the count models count them.
    SetInformationCriteria(fit, k + 1.0);
    result.fit = fit;
    // This discards the blocks' average DIC that result.dic held on entry.
    result.dic = 0.0;
}

void CMcmcLogitVariant::CompleteReport(CMcmcReportInput& input, const CMcmcRegressionResult&) const
{
    input.logit = true;
}

const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionLogitRoutine
    = McmcRegressionRoutineOf<CMcmcLogitVariant>();
