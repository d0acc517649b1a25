/*
 * Plugs the Conway-Maxwell model into the shared regression run: MakeModel supplies the model of
 * the chains, Evaluate turns the posterior means into predictions and fit statistics after the
 * last block, and CompleteReport hands nu to the report. Between these steps nu travels in
 * result.phi, and Evaluate leaves result.dic as the blocks' average.
 */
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
    for (size_t i = 0; i < count; ++i)
        eta[i] = RecordPredictor(data, result.means, settings.intercept, i);
    // The fit is made from eta without the exposure, so the log-likelihood, deviance and Pearson's
    // chi-square do not depend on it; the predictions, residuals and error estimates below do.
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
    // k already counts the intercept and the extra 1 is nu: 100 records with 3 coefficients leave
    // 96 degrees of freedom, and the information criteria below count 4 parameters.
    fit.df = n - k - 1;
    fit.logLikelihood = model.logLikelihood;
    fit.deviance = model.deviance;
    fit.pearson = model.pearson;
    SetErrorEstimates(fit, sumAbs, sumSq, data.y, result.predicted);
    SetInformationCriteria(fit, k + 1.0);
    result.fit = fit;
}

void CMcmcComPoissonVariant::CompleteReport(CMcmcReportInput& input, const CMcmcRegressionResult& result) const
{
    input.comPoisson = true;
    input.nu = result.phi;
}

const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionComPoissonRoutine
    = McmcRegressionRoutineOf<CMcmcComPoissonVariant>();
