/*
 * Supplies only the model of the chains; the statistics after them are the base variant's, which
 * find tau in the dispersion's slot.
 */
#include "routines/regression/CalcRegressionLognormal.h"

#include "routines/regression/LognormalModel.h"

std::unique_ptr<CMcmcBlockModel> CMcmcLognormalVariant::MakeModel(CRandomGenerator& rates, CDensityPool& pool) const
{
    // tau is drawn from the routine's rate stream.
    return std::make_unique<CLognormalModel>(rates, pool);
}

const CRoutineDefinition<CRegressionSettings, CMcmcRegressionResult> kMcmcRegressionLognormalRoutine
    = McmcRegressionRoutineOf<CMcmcLognormalVariant>();
