#include "routines/spatialregression/CalcSpatialRegressionLinear.h"

#include <cmath>

#include "routines/regression/NormalModel.h"
#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CCalcSpatialRegressionLinear::MakeChain()
{
    return std::make_unique<CSpatialNormalChain>(m_rates, m_uniform);
}

std::string CCalcSpatialRegressionLinear::ModelName() const
{
    return m_settings.spatialModel == SpatialTerm::Sar ? "OLS - normal dispersion-SAR" : "OLS - normal dispersion-CAR";
}

void CCalcSpatialRegressionLinear::AdjustDataRequest(CRegressionDataRequest& request) const
{
    request.wholeDependent = false;
    request.refuseNegative = false;
    request.exposure = false;
    request.checkExposure = false;
}

void CCalcSpatialRegressionLinear::PredictRecords()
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
        m_result.predicted[r] = eta;
        m_result.residuals[r] = m_data.y[r] - eta;
    }
}

void CCalcSpatialRegressionLinear::FitStatistics()
{
    const int N = m_data.ValidCount();
    // s2 stands in the dispersion's place.
    const double variance = m_result.slots[SLOT_TAUPSI][SUM_MEAN];
    double mean = 0.0;
    for (double y : m_data.y)
        mean += y;
    mean = N > 0 ? mean / N : 0.0;
    double ssr = 0.0, sst = 0.0, sumAbs = 0.0;
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        const double e = m_result.residuals[r];
        ssr += e * e;
        sumAbs += std::fabs(e);
        sst += (m_data.y[r] - mean) * (m_data.y[r] - mean);
    }
    m_result.rSquare = sst > 0.0 ? 1.0 - ssr / sst : 0.0;
    CCountFit fit;
    fit.n = N;
    fit.k = m_ncoef + 1;
    fit.df = N - m_ncoef - 2;
    fit.logLikelihood =
        variance > 0.0 ? -(N / 2.0) * std::log(CNormalModel::kTwoPi * variance) - ssr / (2.0 * variance) : 0.0;
    fit.meanAbsolute = N > 0 ? sumAbs / N : 0.0;
    fit.meanSquared = N > 0 ? ssr / N : 0.0;
    QuartileErrors(m_data.y, m_result.predicted, fit.quartileAbsolute, fit.quartileSquared);
    const double parameters = m_ncoef + 2.0;
    fit.aic = 2.0 * parameters - 2.0 * fit.logLikelihood;
    fit.bic = N > 0 ? std::log(static_cast<double>(N)) * parameters - 2.0 * fit.logLikelihood : 0.0;
    m_result.fit = fit;
}

void CCalcSpatialRegressionLinear::CompleteReport(CSpatialReportInput& input) const
{
    input.normal = true;
    input.rSquare = m_result.rSquare;
}
