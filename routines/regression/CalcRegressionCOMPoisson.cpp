#include "routines/regression/CalcRegressionCOMPoisson.h"

#include <cmath>

#include "routines/regression/ComPoissonModel.h"

std::unique_ptr<CMcmcBlockModel> CMcmcComPoissonVariant::MakeModel(CRandomGenerator&, CDensityPool& pool) const
{
    // nu starts at 1 once per run and is carried from block to block.
    return std::make_unique<CComPoissonModel>(pool);
}

void CMcmcComPoissonVariant::Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const
{
    // nu stands in the dispersion's place.
    TakePosteriorMeans(result);
    const double nu = result.phi;
    const CRegressionData& data = result.data;
    const int k = result.k;
    const int n = data.ValidCount();
    const auto count = static_cast<size_t>(n);
    std::vector<double> eta(count, 0.0);
    const size_t offset = settings.intercept ? 1 : 0;
    for (size_t i = 0; i < count; ++i) {
        double value = settings.intercept ? result.means[0] : 0.0;
        for (size_t j = 0; j < data.x.size(); ++j)
            value += data.x[j][i] * result.means[j + offset];
        eta[i] = value;
    }
    const CComPoissonFit model = ComPoissonFit(data.y, eta, nu);
    result.predicted.assign(count, 0.0);
    result.residuals.assign(count, 0.0);
    double sumAbs = 0.0, sumSq = 0.0;
    for (size_t i = 0; i < count; ++i) {
        // e^eta is the rate parameter; the prediction is the mean.
        double mu = model.mean[i];
        if (settings.exposure)
            mu *= data.rawExposure[i];
        result.predicted[i] = mu;
        result.residuals[i] = data.y[i] - mu;
        sumAbs += std::fabs(result.residuals[i]);
        sumSq += result.residuals[i] * result.residuals[i];
    }
    CCountFit fit;
    fit.n = n;
    fit.k = k;
    fit.df = n - k - 1;
    fit.logLikelihood = model.logLikelihood;
    fit.deviance = model.deviance;
    fit.pearson = model.pearson;
    fit.meanAbsolute = n > 0 ? sumAbs / n : 0.0;
    fit.meanSquared = n > 0 ? sumSq / n : 0.0;
    QuartileErrors(data.y, result.predicted, fit.quartileAbsolute, fit.quartileSquared);
    fit.aic = 2.0 * (k + 1.0) - 2.0 * fit.logLikelihood;
    fit.bic = n > 0 ? std::log(static_cast<double>(n)) * (k + 1.0) - 2.0 * fit.logLikelihood : 0.0;
    result.fit = fit;
}

void CMcmcComPoissonVariant::CompleteReport(CMcmcReportInput& input, const CMcmcRegressionResult& result) const
{
    input.comPoisson = true;
    input.nu = result.phi;
}

const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionComPoissonRoutine
    = McmcRegressionRoutineOf<CMcmcComPoissonVariant>();
