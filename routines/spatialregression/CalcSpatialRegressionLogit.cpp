#include "routines/spatialregression/CalcSpatialRegressionLogit.h"

#include <cmath>

#include "data/statistics/Distributions.h"
#include "routines/regression/LogitModel.h"
#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CCalcSpatialRegressionLogit::MakeChain()
{
    return std::make_unique<CSpatialLogitChain>(m_rates, m_uniform);
}

std::string CCalcSpatialRegressionLogit::ModelName() const
{
    return m_settings.spatialModel == SpatialTerm::Sar ? "Binomial logit-SAR" : "Binomial logit-CAR";
}

void CCalcSpatialRegressionLogit::AdjustDataRequest(CRegressionDataRequest& request) const
{
    // Cut to whole numbers, none refused.
    request.refuseNegative = false;
}

void CCalcSpatialRegressionLogit::PredictRecords()
{
    const int N = m_data.ValidCount();
    m_result.predicted.assign(static_cast<size_t>(N), 0.0);
    m_result.residuals.assign(static_cast<size_t>(N), 0.0);
    const int offset = m_settings.intercept ? 1 : 0;
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        double eta = m_settings.intercept ? m_result.slots[SLOT_BETA][SUM_MEAN] : 0.0;
        for (size_t j = 0; j < m_data.x.size(); ++j)
            eta += m_data.x[j][r] * m_result.slots[SLOT_BETA + offset + j][SUM_MEAN];
        eta += m_phiOutput ? m_result.phi[r] : m_result.slots[SLOT_MEANPHI][SUM_MEAN];
        double odds = SafeExp(eta);
        if (m_settings.exposure)
            odds *= m_data.rawExposure[r];
        const double p = odds / (1.0 + odds);
        m_result.predicted[r] = p;
        m_result.residuals[r] = m_data.y[r] - p;
    }
}

void CCalcSpatialRegressionLogit::FitStatistics()
{
    const int N = m_data.ValidCount();
    // h_i = x_i . beta with the coefficients of the last draw.
    std::vector<double> h(static_cast<size_t>(N), 0.0);
    const int offset = m_settings.intercept ? 1 : 0;
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        double value = m_settings.intercept ? m_beta[0] : 0.0;
        for (size_t j = 0; j < m_data.x.size(); ++j)
            value += m_data.x[j][r] * m_beta[static_cast<size_t>(offset) + j];
        h[r] = value;
    }
    CCountFit fit;
    fit.n = N;
    fit.k = m_ncoef + 1;
    fit.df = N - m_ncoef - 2;
    fit.logLikelihood = LogitLogLikelihood(m_data.y, h);
    fit.deviance = LogitDeviance(m_data.y, h);
    fit.pearson = LogitPearson(m_data.y, m_result.predicted);
    double sumAbs = 0.0, sumSq = 0.0;
    for (double e : m_result.residuals) {
        sumAbs += std::fabs(e);
        sumSq += e * e;
    }
    fit.meanAbsolute = N > 0 ? sumAbs / N : 0.0;
    fit.meanSquared = N > 0 ? sumSq / N : 0.0;
    QuartileErrors(m_data.y, m_result.predicted, fit.quartileAbsolute, fit.quartileSquared);
    const double parameters = m_ncoef + 2.0;
    fit.aic = 2.0 * parameters - 2.0 * fit.logLikelihood;
    fit.bic = N > 0 ? std::log(static_cast<double>(N)) * parameters - 2.0 * fit.logLikelihood : 0.0;
    m_result.fit = fit;
}

void CCalcSpatialRegressionLogit::CompleteReport(CSpatialReportInput& input) const
{
    input.logit = true;
}
