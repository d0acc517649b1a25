#include "routines/regression/CalcRegressionCOMPoisson.h"

#include <cmath>

#include "routines/regression/ComPoissonModel.h"

std::unique_ptr<CMcmcBlockModel> CCalcRegressionCOMPoisson::MakeModel(CDensityPool& pool)
{
    // nu starts at 1 once per run and is carried from block to block.
    return std::make_unique<CComPoissonModel>(pool);
}

void CCalcRegressionCOMPoisson::Evaluate()
{
    // nu stands in the dispersion's place.
    const double nu = m_summary.Row(0)[SUM_MEAN];
    m_result.phi = nu;
    m_result.means.assign(static_cast<size_t>(m_k), 0.0);
    for (int j = 0; j < m_k; ++j)
        m_result.means[static_cast<size_t>(j)] = m_summary.Row(j + 1)[SUM_MEAN];
    const int n = m_data.ValidCount();
    const auto count = static_cast<size_t>(n);
    std::vector<double> eta(count, 0.0);
    const size_t offset = m_settings.intercept ? 1 : 0;
    for (size_t i = 0; i < count; ++i) {
        double value = m_settings.intercept ? m_result.means[0] : 0.0;
        for (size_t j = 0; j < m_data.x.size(); ++j)
            value += m_data.x[j][i] * m_result.means[j + offset];
        eta[i] = value;
    }
    const CComPoissonFit model = ComPoissonFit(m_data.y, eta, nu);
    m_result.predicted.assign(count, 0.0);
    m_result.residuals.assign(count, 0.0);
    double sumAbs = 0.0, sumSq = 0.0;
    for (size_t i = 0; i < count; ++i) {
        // e^eta is the rate parameter; the prediction is the mean.
        double mu = model.mean[i];
        if (m_settings.exposure)
            mu *= m_data.rawExposure[i];
        m_result.predicted[i] = mu;
        m_result.residuals[i] = m_data.y[i] - mu;
        sumAbs += std::fabs(m_result.residuals[i]);
        sumSq += m_result.residuals[i] * m_result.residuals[i];
    }
    CCountFit fit;
    fit.n = n;
    fit.k = m_k;
    fit.df = n - m_k - 1;
    fit.logLikelihood = model.logLikelihood;
    fit.deviance = model.deviance;
    fit.pearson = model.pearson;
    fit.meanAbsolute = n > 0 ? sumAbs / n : 0.0;
    fit.meanSquared = n > 0 ? sumSq / n : 0.0;
    QuartileErrors(m_data.y, m_result.predicted, fit.quartileAbsolute, fit.quartileSquared);
    fit.aic = 2.0 * (m_k + 1.0) - 2.0 * fit.logLikelihood;
    fit.bic = n > 0 ? std::log(static_cast<double>(n)) * (m_k + 1.0) - 2.0 * fit.logLikelihood : 0.0;
    m_result.fit = fit;
    m_result.dic = m_dicSum / m_nBlocks;
}

void CCalcRegressionCOMPoisson::CompleteReport(CMcmcReportInput& input) const
{
    input.comPoisson = true;
    input.nu = m_result.phi;
}
