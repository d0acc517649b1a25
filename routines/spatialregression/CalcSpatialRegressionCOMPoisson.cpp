/*
 * Supplies the hooks that turn the shared spatial regression engine into a Conway-Maxwell Poisson
 * fit. ModelRefusal admits one combination of settings, and MakeChain hands the engine the sampler
 * that works on its random streams. The posterior sums that the sampling leaves in the result then
 * feed PredictRecords, which rebuilds each mean through the distribution's normaliser.
 * FitStatistics fills in counts only, so no likelihood measure is computed here.
 */
#include "routines/spatialregression/CalcSpatialRegressionCOMPoisson.h"

#include "routines/regression/ComPoissonModel.h"
#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CSpatialComPoissonModel::MakeChain(
    CRandomGenerator& rates, CSliceUniformStream& uniform) const
{
    return std::make_unique<CSpatialComPoissonChain>(rates, uniform);
}

// Any spatial term other than Sar gets the CAR name.
std::string CSpatialComPoissonModel::ModelName(const CRegressionSettings& settings) const
{
    return settings.spatialModel == SpatialTerm::Sar ? "Poisson-Conway Maxwell-SAR" : "Poisson-Conway Maxwell-CAR";
}

void CSpatialComPoissonModel::AdjustDataRequest(CRegressionDataRequest& request) const
{
    request.checkExposure = false;
}

// An empty string accepts the settings; both the dependent type and the dispersion entry must
// match.
std::string CSpatialComPoissonModel::ModelRefusal(const CRegressionSettings& settings) const
{
    const bool selected = settings.dependentType == DependentType::Poisson && settings.dispersion == Dispersion::Last;
    return selected ? std::string() : " No such regression model.";
}

void CSpatialComPoissonModel::PredictRecords(
    const CRegressionSettings& settings, CSpatialRegressionResult& result) const
{
    const CRegressionData& data = result.data;
    const int N = data.ValidCount();
    result.predicted.assign(static_cast<size_t>(N), 0.0);
    result.residuals.assign(static_cast<size_t>(N), 0.0);
    CComPoissonNormaliser normaliser;
    // Slot 0 holds nu for this model, and its posterior mean serves all records.
    const double nu = result.slots[SLOT_TAUPSI][SUM_MEAN];
    // Written as a negated test so that a NaN mean is caught as well as zero or a negative one.
    // Predictions and residuals then keep the zeros assigned above.
    if (!(nu > 0.0))
        return;
    // Moments depends on nu, so nu is set once before the loop and only eta changes from record to
    // record.
    normaliser.SetNu(nu);
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        const double eta = SpatialLinearPredictor(settings, result, r, true);
        // The mean has to come from the normaliser because exp(eta) is the distribution's rate,
        // which equals its mean only when nu is 1.
        double mean = normaliser.Moments(eta).mean;
        if (settings.exposure)
            mean *= data.rawExposure[r];
        result.predicted[r] = mean;
        result.residuals[r] = data.y[r] - mean;
    }
}

void CSpatialComPoissonModel::FitStatistics(const CRegressionSettings&, CSpatialRegressionResult& result) const
{
    const int N = result.data.ValidCount();
    result.fit = CCountFit();
    result.fit.n = N;
    result.fit.k = result.ncoef + 1;
    // With 100 records and 3 coefficients, k is 4 and df is 100 - 3 - 2 = 95.
    result.fit.df = N - result.ncoef - 2;
}

void CSpatialComPoissonModel::CompleteReport(CSpatialReportInput& input, const CSpatialRegressionResult&) const
{
    input.comPoisson = true;
}

const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionComPoissonRoutine
    = SpatialRegressionRoutineOf<CSpatialComPoissonModel>();
