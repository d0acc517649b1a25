#include "routines/spatialregression/CalcSpatialRegressionCOMPoisson.h"

#include "routines/regression/ComPoissonModel.h"
#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CCalcSpatialRegressionCOMPoisson::MakeChain()
{
    return std::make_unique<CSpatialComPoissonChain>(m_rates, m_uniform);
}

std::string CCalcSpatialRegressionCOMPoisson::ModelName() const
{
    return m_settings.spatialModel == SpatialTerm::Sar ? "Poisson-Conway Maxwell-SAR" : "Poisson-Conway Maxwell-CAR";
}

void CCalcSpatialRegressionCOMPoisson::AdjustDataRequest(CRegressionDataRequest& request) const
{
    request.checkExposure = false;
}

std::string CCalcSpatialRegressionCOMPoisson::ModelRefusal() const
{
    const bool selected = m_settings.dependentType == DependentType::Poisson && m_settings.dispersion == Dispersion::Last;
    return selected ? std::string() : " No such regression model.";
}

void CCalcSpatialRegressionCOMPoisson::PredictRecords()
{
    const int N = m_data.ValidCount();
    m_result.predicted.assign(static_cast<size_t>(N), 0.0);
    m_result.residuals.assign(static_cast<size_t>(N), 0.0);
    CComPoissonNormaliser normaliser;
    const double nu = m_result.slots[SLOT_TAUPSI][SUM_MEAN];
    if (!(nu > 0.0))
        return;
    normaliser.SetNu(nu);
    const int offset = m_settings.intercept ? 1 : 0;
    for (int i = 0; i < N; ++i) {
        const auto r = static_cast<size_t>(i);
        double eta = m_settings.intercept ? m_result.slots[SLOT_BETA][SUM_MEAN] : 0.0;
        for (size_t j = 0; j < m_data.x.size(); ++j)
            eta += m_data.x[j][r] * m_result.slots[SLOT_BETA + offset + j][SUM_MEAN];
        eta += m_phiOutput ? m_result.phi[r] : m_result.slots[SLOT_MEANPHI][SUM_MEAN];
        double mean = normaliser.Moments(eta).mean;
        if (m_settings.exposure)
            mean *= m_data.rawExposure[r];
        m_result.predicted[r] = mean;
        m_result.residuals[r] = m_data.y[r] - mean;
    }
}

void CCalcSpatialRegressionCOMPoisson::FitStatistics()
{
    const int N = m_data.ValidCount();
    m_result.fit = CCountFit();
    m_result.fit.n = N;
    m_result.fit.k = m_ncoef + 1;
    m_result.fit.df = N - m_ncoef - 2;
}

void CCalcSpatialRegressionCOMPoisson::CompleteReport(CSpatialReportInput& input) const
{
    input.comPoisson = true;
}
