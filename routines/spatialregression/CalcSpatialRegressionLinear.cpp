/*
 * Adapts the shared spatial regression engine to a normally distributed dependent. The data
 * request is relaxed first, MakeChain then provides the sampler, and Prediction and FitStatistics
 * turn the posterior means into fitted values and fit measures. The error variance travels in the
 * slot that count models use for their dispersion. CompleteReport passes R square on from the
 * result, so it belongs after the fit.
 */
#include "routines/spatialregression/CalcSpatialRegressionLinear.h"

#include <cmath>

#include "routines/regression/NormalModel.h"
#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CSpatialLinearModel::MakeChain(
    CRandomGenerator& rates, CSliceUniformStream& uniform) const
{
    return std::make_unique<CSpatialNormalChain>(rates, uniform);
}

std::string CSpatialLinearModel::ModelName(const CRegressionSettings& settings) const
{
    return settings.spatialModel == SpatialTerm::Sar ? "OLS - normal dispersion-SAR" : "OLS - normal dispersion-CAR";
}

void CSpatialLinearModel::AdjustDataRequest(CRegressionDataRequest& request) const
{
    // A normal dependent may be fractional or negative, so neither restriction of the count models
    // applies.
    request.wholeDependent = false;
    request.refuseNegative = false;
    request.exposure = false;
    request.checkExposure = false;
}

double CSpatialLinearModel::Prediction(
    const CRegressionSettings& settings, const CSpatialRegressionResult& result, size_t record) const
{
    // The link is the identity, so the linear predictor is the prediction itself, with no
    // exponential. Passing false leaves phi out, and the spatial part therefore stays in the gap
    // between y and the prediction.
    return SpatialLinearPredictor(settings, result, record, false);
}

void CSpatialLinearModel::FitStatistics(const CRegressionSettings&, CSpatialRegressionResult& result) const
{
    const CRegressionData& data = result.data;
    const int N = data.ValidCount();
    // s2 stands in the dispersion's place.
    const double variance = result.slots[SLOT_TAUPSI][SUM_MEAN];
    CCountFit fit = NormalFit(data.y, N, result.predicted, result.residuals, variance, result.rSquare);
    // Set after NormalFit so that these are the values kept. With 50 records and 2 coefficients, k
    // is 3, df is 46 and the information criteria count 4 parameters.
    fit.k = result.ncoef + 1;
    fit.df = N - result.ncoef - 2;
    SetInformationCriteria(fit, result.ncoef + 2.0);
    result.fit = fit;
}

void CSpatialLinearModel::CompleteReport(CSpatialReportInput& input, const CSpatialRegressionResult& result) const
{
    input.normal = true;
    input.rSquare = result.rSquare;
}

const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionLinearRoutine
    = SpatialRegressionRoutineOf<CSpatialLinearModel>();
