#pragma once
// The spatial Poisson-lognormal regression: y_i ~ Poisson(E_i exp(theta_i)),
// theta_i ~ N(x_i . beta + phi_i, 1/tau), the spatial effects phi in the CAR
// or the SAR form, fitted block by block on the engine's precision path.
// beta flat; tau and tauphi Gamma(0.01, 0.01); rho uniform on (0, 1). The
// log-rates are the record effects of the regression's lognormal model
// (per-record slice steps, widths doubled after tuning), tau their Gibbs
// draw in the dispersion's place (slot 0, starting at the page's Taupsi);
// 49 tuning iterations.
//
// The statistics after the last block are the engine's: predictions
// SafeExp(x . beta-bar + phi-bar) times the exposure (no theta), and the
// negative binomial fit with the posterior mean of tau as its dispersion.
#include "routines/spatialregression/CalcSpatialRegression.h"

class CSpatialLognormalModel : public CSpatialModel {
public:
    std::unique_ptr<CSpatialChain> MakeChain(CRandomGenerator& rates, CSliceUniformStream& uniform) const override;
    std::string ModelName(const CRegressionSettings& settings) const override;
    bool PrecisionForm() const override { return true; }
};

// The routine class "CCalcSpatialRegressionLognormal".
extern const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionLognormalRoutine;
