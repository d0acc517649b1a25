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
    const int offset = settings.intercept ? 1 : 0;
    double mean = 0.0;
    for (double y : data.y)
        mean += y;
    mean = n > 0 ? mean / n : 0.0;
    double ssr = 0.0, sst = 0.0, sumAbs = 0.0;
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<size_t>(i);
        double mu = settings.intercept ? result.means[0] : 0.0;
        for (size_t j = 0; j < data.x.size(); ++j)
            mu += data.x[j][s] * result.means[j + static_cast<size_t>(offset)];
        result.predicted[s] = mu;
        const double e = data.y[s] - mu;
        result.residuals[s] = e;
        ssr += e * e;
        sumAbs += std::fabs(e);
        sst += (data.y[s] - mean) * (data.y[s] - mean);
    }
    result.rSquare = sst > 0.0 ? 1.0 - ssr / sst : 0.0;
    CCountFit fit;
    fit.n = n;
    fit.k = k;
    fit.df = n - k - 1;
    // At the posterior means of the coefficients and of s2.
    fit.logLikelihood
        = variance > 0.0 ? -(n / 2.0) * std::log(CNormalModel::kTwoPi * variance) - ssr / (2.0 * variance) : 0.0;
    fit.meanAbsolute = n > 0 ? sumAbs / n : 0.0;
    fit.meanSquared = n > 0 ? ssr / n : 0.0;
    QuartileErrors(data.y, result.predicted, fit.quartileAbsolute, fit.quartileSquared);
    fit.aic = 2.0 * k + 2.0 - 2.0 * fit.logLikelihood;
    fit.bic = n > 0 ? (k + 1.0) * std::log(static_cast<double>(n)) - 2.0 * fit.logLikelihood : 0.0;
    result.fit = fit;
}

void CMcmcLinearVariant::CompleteReport(CMcmcReportInput& input, const CMcmcRegressionResult& result) const
{
    input.normal = true;
    input.rSquare = result.rSquare;
}

const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionLinearRoutine
    = McmcRegressionRoutineOf<CMcmcLinearVariant>();
