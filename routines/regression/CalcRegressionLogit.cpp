#include "routines/regression/CalcRegressionLogit.h"

#include <cmath>

#include "data/statistics/Distributions.h"
#include "routines/regression/LogitModel.h"

std::unique_ptr<CMcmcBlockModel> CCalcRegressionLogit::MakeModel(CDensityPool& pool)
{
    return std::make_unique<CLogitModel>(pool);
}

void CCalcRegressionLogit::Evaluate()
{
    // Row 0 (the dispersion's) stays 0: the logit has none.
    m_result.phi = 0.0;
    m_result.means.assign(static_cast<size_t>(m_k), 0.0);
    for (int j = 0; j < m_k; ++j)
        m_result.means[static_cast<size_t>(j)] = m_summary.Row(j + 1)[SUM_MEAN];
    const int n = m_data.ValidCount();
    const auto count = static_cast<size_t>(n);
    std::vector<double> eta(count, 0.0);
    m_result.predicted.assign(count, 0.0);
    m_result.residuals.assign(count, 0.0);
    const size_t offset = m_settings.intercept ? 1 : 0;
    for (size_t i = 0; i < count; ++i) {
        double value = m_settings.intercept ? m_result.means[0] : 0.0;
        for (size_t j = 0; j < m_data.x.size(); ++j)
            value += m_data.x[j][i] * m_result.means[j + offset];
        eta[i] = value;
        // The exposure scales the odds of the prediction only.
        double odds = SafeExp(value);
        if (m_settings.exposure)
            odds *= m_data.rawExposure[i];
        const double p = odds / (odds + 1.0);
        m_result.predicted[i] = p;
        m_result.residuals[i] = m_data.y[i] - p;
    }
    CCountFit fit;
    fit.n = n;
    fit.k = m_k;
    fit.df = n - m_k - 1;
    double sumAbs = 0.0, sumSq = 0.0;
    for (double r : m_result.residuals) {
        sumAbs += std::fabs(r);
        sumSq += r * r;
    }
    fit.meanAbsolute = n > 0 ? sumAbs / n : 0.0;
    fit.meanSquared = n > 0 ? sumSq / n : 0.0;
    QuartileErrors(m_data.y, m_result.predicted, fit.quartileAbsolute, fit.quartileSquared);
    fit.logLikelihood = LogitLogLikelihood(m_data.y, eta);
    fit.deviance = LogitDeviance(m_data.y, eta);
    fit.pearson = LogitPearson(m_data.y, m_result.predicted);
    // k + 1 parameters, as the count models count them.
    fit.aic = 2.0 * (m_k + 1.0) - 2.0 * fit.logLikelihood;
    fit.bic = n > 0 ? std::log(static_cast<double>(n)) * (m_k + 1.0) - 2.0 * fit.logLikelihood : 0.0;
    m_result.fit = fit;
    m_result.dic = 0.0;
}

void CCalcRegressionLogit::CompleteReport(CMcmcReportInput& input) const
{
    input.logit = true;
}
