/*
 * Plugs the lognormal sampler and its report name into the shared spatial regression engine; data
 * handling, predictions and fit statistics are inherited from the base class.
 */
#include "routines/spatialregression/CalcSpatialRegressionLognormal.h"

#include "routines/spatialregression/SpatialModelChain.h"

std::unique_ptr<CSpatialChain> CSpatialLognormalModel::MakeChain(
    CRandomGenerator& rates, CSliceUniformStream& uniform) const
{
    return std::make_unique<CSpatialLognormalChain>(rates, uniform);
}

// Every spatial term except Sar is labelled CAR.
std::string CSpatialLognormalModel::ModelName(const CRegressionSettings& settings) const
{
    return settings.spatialModel == SpatialTerm::Sar ? "Poisson-Lognormal-SAR" : "Poisson-Lognormal-CAR";
}

const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionLognormalRoutine
    = SpatialRegressionRoutineOf<CSpatialLognormalModel>();
