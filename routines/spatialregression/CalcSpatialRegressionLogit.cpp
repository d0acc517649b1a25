/*
 * Adapts the shared spatial regression engine to a binary dependent with a logit link. MakeChain
 * provides the sampler; afterwards Prediction converts the engine's multiplicative mean into a
 * probability. FitStatistics mixes two sources: likelihood and deviance use the last draw's
 * coefficients, while the Pearson and error measures use the stored predictions, which must
 * therefore exist before it runs.
 */
#include "routines/spatialregression/CalcSpatialRegressionLogit.h"

#include <cmath>

#include "data/statistics/Distributions.h"
#include "routines/regression/LogitModel.h"
#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CSpatialLogitModel::MakeChain(
    CRandomGenerator& rates, CSliceUniformStream& uniform) const
{
    return std::make_unique<CSpatialLogitChain>(rates, uniform);
}

std::string CSpatialLogitModel::ModelName(const CRegressionSettings& settings) const
{
    return settings.spatialModel == SpatialTerm::Sar ? "Binomial logit-SAR" : "Binomial logit-CAR";
}

void CSpatialLogitModel::AdjustDataRequest(CRegressionDataRequest& request) const
{
    // Cut to whole numbers, none refused.
    request.refuseNegative = false;
}

double CSpatialLogitModel::Prediction(
    const CRegressionSettings& settings, const CSpatialRegressionResult& result, size_t record) const
{
    // The exposure scales the odds.
    const double odds = CSpatialModel::Prediction(settings, result, record);
    // Maps odds to a probability: odds of 3 give 3 / 4 = 0.75, and odds of 0 give 0.
    return odds / (1.0 + odds);
}

void CSpatialLogitModel::FitStatistics(const CRegressionSettings& settings, CSpatialRegressionResult& result) const
{
    const CRegressionData& data = result.data;
    const int N = data.ValidCount();
    // h_i = x_i . beta with the coefficients of the last draw.
    std::vector<double> h(static_cast<size_t>(N), 0.0);
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        // RecordPredictor is given only the coefficients and the data, so phi does not enter h,
        // although the base prediction behind result.predicted includes it.
        h[r] = RecordPredictor(data, result.beta, settings.intercept, r);
    }
    CCountFit fit;
    fit.n = N;
    fit.k = result.ncoef + 1;
    fit.df = N - result.ncoef - 2;
    fit.logLikelihood = LogitLogLikelihood(data.y, h);
    fit.deviance = LogitDeviance(data.y, h);
    fit.pearson = LogitPearson(data.y, result.predicted);
    SetErrorEstimates(fit, data.y, result.predicted, result.residuals);
    // The criteria count one parameter more than k: with 3 coefficients k is 4 and the penalty
    // uses 5.
    SetInformationCriteria(fit, result.ncoef + 2.0);
    result.fit = fit;
}

void CSpatialLogitModel::CompleteReport(CSpatialReportInput& input, const CSpatialRegressionResult&) const
{
    input.logit = true;
}

const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionLogitRoutine
    = SpatialRegressionRoutineOf<CSpatialLogitModel>();
