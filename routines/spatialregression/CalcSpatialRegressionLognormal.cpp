#include "routines/spatialregression/CalcSpatialRegressionLognormal.h"

#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CCalcSpatialRegressionLognormal::MakeChain()
{
    return std::make_unique<CSpatialLognormalChain>(m_rates, m_uniform);
}

std::string CCalcSpatialRegressionLognormal::ModelName() const
{
    return m_settings.spatialModel == SpatialTerm::Sar ? "Poisson-Lognormal-SAR" : "Poisson-Lognormal-CAR";
}
