/*
 * Runs the shared regression with the normal model and replaces the step after the chains:
 * Evaluate predicts each valid record by its linear predictor at the posterior means, takes the
 * residuals and has NormalFit make the statistics. The exposure is not applied, and result.dic
 * stays the blocks' average.
 */
#include "routines/regression/CalcRegressionLinear.h"

#include <cmath>

#include "routines/regression/NormalModel.h"

std::unique_ptr<CMcmcBlockModel> CMcmcLinearVariant::MakeModel(CRandomGenerator&, CDensityPool&) const
{
    // s2 starts at 1 once per run and is carried from block to block.
    return std::make_unique<CNormalModel>();
}

void CMcmcLinearVariant::Evaluate(const CRegressionSettings& settings, CMcmcRegressionResult& result) const
{
    // s2 stands in the dispersion's place.
    TakePosteriorMeans(result);
    const double variance = result.phi;
    const CRegressionData& data = result.data;
    const int k = result.k;
    const int n = data.ValidCount();
    result.predicted.assign(static_cast<size_t>(n), 0.0);
    result.residuals.assign(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<size_t>(i);
        const double mu = RecordPredictor(data, result.means, settings.intercept, s);
        result.predicted[s] = mu;
        result.residuals[s] = data.y[s] - mu;
    }
    // NormalFit takes the predictions and residuals of all the valid records, so it must follow
    // the loop. k and df are set on the fit it returns, and the criteria count s2 as one parameter
    // beyond k.
    CCountFit fit = NormalFit(data.y, n, result.predicted, result.residuals, variance, result.rSquare);
    fit.k = k;
    fit.df = n - k - 1;
    SetInformationCriteria(fit, k + 1.0);
    result.fit = fit;
}

void CMcmcLinearVariant::CompleteReport(CMcmcReportInput& input, const CMcmcRegressionResult& result) const
{
    input.normal = true;
    input.rSquare = result.rSquare;
}

const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionLinearRoutine
    = McmcRegressionRoutineOf<CMcmcLinearVariant>();
