#include "routines/regression/CalcRegressionLognormal.h"

#include "routines/regression/LognormalModel.h"

std::unique_ptr<CMcmcBlockModel> CCalcRegressionLognormal::MakeModel(CDensityPool& pool)
{
    // tau is drawn from the routine's rate stream.
    return std::make_unique<CLognormalModel>(m_rates, pool);
}
