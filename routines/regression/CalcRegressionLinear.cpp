#include "routines/regression/CalcRegressionLinear.h"

#include <cmath>

#include "routines/regression/NormalModel.h"

std::unique_ptr<CMcmcBlockModel> CCalcRegressionLinear::MakeModel(CDensityPool&)
{
    // s2 starts at 1 once per run and is carried from block to block.
    return std::make_unique<CNormalModel>();
}

void CCalcRegressionLinear::Evaluate()
{
    // s2 stands in the dispersion's place.
    const double variance = m_summary.Row(0)[SUM_MEAN];
    m_result.phi = variance;
    m_result.means.assign(static_cast<size_t>(m_k), 0.0);
    for (int j = 0; j < m_k; ++j)
        m_result.means[static_cast<size_t>(j)] = m_summary.Row(j + 1)[SUM_MEAN];
    const int n = m_data.ValidCount();
    m_result.predicted.assign(static_cast<size_t>(n), 0.0);
    m_result.residuals.assign(static_cast<size_t>(n), 0.0);
    const int offset = m_settings.intercept ? 1 : 0;
    double mean = 0.0;
    for (double y : m_data.y)
        mean += y;
    mean = n > 0 ? mean / n : 0.0;
    double ssr = 0.0, sst = 0.0, sumAbs = 0.0;
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<size_t>(i);
        double mu = m_settings.intercept ? m_result.means[0] : 0.0;
        for (size_t j = 0; j < m_data.x.size(); ++j)
            mu += m_data.x[j][s] * m_result.means[j + static_cast<size_t>(offset)];
        m_result.predicted[s] = mu;
        const double e = m_data.y[s] - mu;
        m_result.residuals[s] = e;
        ssr += e * e;
        sumAbs += std::fabs(e);
        sst += (m_data.y[s] - mean) * (m_data.y[s] - mean);
    }
    m_result.rSquare = sst > 0.0 ? 1.0 - ssr / sst : 0.0;
    CCountFit fit;
    fit.n = n;
    fit.k = m_k;
    fit.df = n - m_k - 1;
    // At the posterior means of the coefficients and of s2.
    fit.logLikelihood = variance > 0.0 ? -(n / 2.0) * std::log(CNormalModel::kTwoPi * variance) -
                                             ssr / (2.0 * variance)
                                         : 0.0;
    fit.meanAbsolute = n > 0 ? sumAbs / n : 0.0;
    fit.meanSquared = n > 0 ? ssr / n : 0.0;
    QuartileErrors(m_data.y, m_result.predicted, fit.quartileAbsolute, fit.quartileSquared);
    fit.aic = 2.0 * m_k + 2.0 - 2.0 * fit.logLikelihood;
    fit.bic = n > 0 ? (m_k + 1.0) * std::log(static_cast<double>(n)) - 2.0 * fit.logLikelihood : 0.0;
    m_result.fit = fit;
    m_result.dic = m_dicSum / m_nBlocks;
}

void CCalcRegressionLinear::CompleteReport(CMcmcReportInput& input) const
{
    input.normal = true;
    input.rSquare = m_result.rSquare;
}
