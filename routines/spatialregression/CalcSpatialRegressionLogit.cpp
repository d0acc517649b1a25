#include "routines/spatialregression/CalcSpatialRegressionLogit.h"

#include <cmath>

#include "data/statistics/Distributions.h"
#include "routines/regression/LogitModel.h"
#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CSpatialLogitModel::MakeChain(
    CRandomGenerator& rates, CSliceUniformStream& uniform, CExecutor& executor) const
{
    return std::make_unique<CSpatialLogitChain>(rates, uniform, executor);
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
    return odds / (1.0 + odds);
}

void CSpatialLogitModel::FitStatistics(const CRegressionSettings& settings, CSpatialRegressionResult& result) const
{
    const CRegressionData& data = result.data;
    const int N = data.ValidCount();
    // h_i = x_i . beta with the coefficients of the last draw.
    std::vector<double> h(static_cast<size_t>(N), 0.0);
    const int offset = settings.intercept ? 1 : 0;
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        double value = settings.intercept ? result.beta[0] : 0.0;
        for (size_t j = 0; j < data.x.size(); ++j)
            value += data.x[j][r] * result.beta[static_cast<size_t>(offset) + j];
        h[r] = value;
    }
    CCountFit fit;
    fit.n = N;
    fit.k = result.ncoef + 1;
    fit.df = N - result.ncoef - 2;
    fit.logLikelihood = LogitLogLikelihood(data.y, h);
    fit.deviance = LogitDeviance(data.y, h);
    fit.pearson = LogitPearson(data.y, result.predicted);
    double sumAbs = 0.0, sumSq = 0.0;
    for (double e : result.residuals) {
        sumAbs += std::fabs(e);
        sumSq += e * e;
    }
    fit.meanAbsolute = N > 0 ? sumAbs / N : 0.0;
    fit.meanSquared = N > 0 ? sumSq / N : 0.0;
    QuartileErrors(data.y, result.predicted, fit.quartileAbsolute, fit.quartileSquared);
    const double parameters = result.ncoef + 2.0;
    fit.aic = 2.0 * parameters - 2.0 * fit.logLikelihood;
    fit.bic = N > 0 ? std::log(static_cast<double>(N)) * parameters - 2.0 * fit.logLikelihood : 0.0;
    result.fit = fit;
}

void CSpatialLogitModel::CompleteReport(CSpatialReportInput& input, const CSpatialRegressionResult&) const
{
    input.logit = true;
}

const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionLogitRoutine
    = SpatialRegressionRoutineOf<CSpatialLogitModel>();
