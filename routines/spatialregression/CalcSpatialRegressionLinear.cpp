#include "routines/spatialregression/CalcSpatialRegressionLinear.h"

#include <cmath>

#include "routines/regression/NormalModel.h"
#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CSpatialLinearModel::MakeChain(
    CRandomGenerator& rates, CSliceUniformStream& uniform, CExecutor&) const
{
    return std::make_unique<CSpatialNormalChain>(rates, uniform);
}

std::string CSpatialLinearModel::ModelName(const CRegressionSettings& settings) const
{
    return settings.spatialModel == SpatialTerm::Sar ? "OLS - normal dispersion-SAR" : "OLS - normal dispersion-CAR";
}

void CSpatialLinearModel::AdjustDataRequest(CRegressionDataRequest& request) const
{
    request.wholeDependent = false;
    request.refuseNegative = false;
    request.exposure = false;
    request.checkExposure = false;
}

double CSpatialLinearModel::Prediction(
    const CRegressionSettings& settings, const CSpatialRegressionResult& result, size_t record) const
{
    return SpatialLinearPredictor(settings, result, record, false);
}

void CSpatialLinearModel::FitStatistics(const CRegressionSettings&, CSpatialRegressionResult& result) const
{
    const CRegressionData& data = result.data;
    const int N = data.ValidCount();
    // s2 stands in the dispersion's place.
    const double variance = result.slots[SLOT_TAUPSI][SUM_MEAN];
    double mean = 0.0;
    for (double y : data.y)
        mean += y;
    mean = N > 0 ? mean / N : 0.0;
    double ssr = 0.0, sst = 0.0, sumAbs = 0.0;
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        const double e = result.residuals[r];
        ssr += e * e;
        sumAbs += std::fabs(e);
        sst += (data.y[r] - mean) * (data.y[r] - mean);
    }
    result.rSquare = sst > 0.0 ? 1.0 - ssr / sst : 0.0;
    CCountFit fit;
    fit.n = N;
    fit.k = result.ncoef + 1;
    fit.df = N - result.ncoef - 2;
    fit.logLikelihood =
        variance > 0.0 ? -(N / 2.0) * std::log(CNormalModel::kTwoPi * variance) - ssr / (2.0 * variance) : 0.0;
    fit.meanAbsolute = N > 0 ? sumAbs / N : 0.0;
    fit.meanSquared = N > 0 ? ssr / N : 0.0;
    QuartileErrors(data.y, result.predicted, fit.quartileAbsolute, fit.quartileSquared);
    const double parameters = result.ncoef + 2.0;
    fit.aic = 2.0 * parameters - 2.0 * fit.logLikelihood;
    fit.bic = N > 0 ? std::log(static_cast<double>(N)) * parameters - 2.0 * fit.logLikelihood : 0.0;
    result.fit = fit;
}

void CSpatialLinearModel::CompleteReport(CSpatialReportInput& input, const CSpatialRegressionResult& result) const
{
    input.normal = true;
    input.rSquare = result.rSquare;
}

const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionLinearRoutine
    = SpatialRegressionRoutineOf<CSpatialLinearModel>();
