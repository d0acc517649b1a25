#pragma once
// The spatial normal regression: y_i = x_i . beta + phi_i + e_i with normal
// errors of variance s2 and the spatial effects phi in the CAR or the SAR
// form, fitted block by block on the engine's precision path (Q = D - rho W
// for CAR, (D - rho W)^2 for SAR). Priors: beta_k N(0, 1000), s2 itself
// Gamma(0.01, 0.01), tauphi Gamma(0.01, 0.01), rho uniform on (0, 1). s2 is
// drawn by its slice step in the dispersion's place (slot 0) and starts at 1
// in every block; 50 tuning iterations.
//
// The dependent is used as read; the exposure option names a variable that
// takes no part (it is not read, and not checked). After the last block:
// PREDICTED = x . beta-bar (no spatial effect), R square, the log-likelihood
// at the posterior means of the coefficients and of s2, AIC and BIC with
// ncoef + 2 parameters; the report has no deviance, Pearson, dispersion-test
// or condition-number lines.
#include "routines/spatialregression/CalcSpatialRegression.h"

class CSpatialLinearModel : public CSpatialModel {
public:
    std::unique_ptr<CSpatialChain> MakeChain(CRandomGenerator& rates, CSliceUniformStream& uniform) const override;
    std::string ModelName(const CRegressionSettings& settings) const override;
    bool PrecisionForm() const override { return true; }
    void AdjustDataRequest(CRegressionDataRequest& request) const override;
    MLE::DependentNeed DependentNeed() const override { return MLE::DependentNeed::Variation; }
    double StartingDispersion(const CRegressionSettings&) const override { return 1.0; }
    double Prediction(
        const CRegressionSettings& settings, const CSpatialRegressionResult& result, size_t record) const override;
    void FitStatistics(const CRegressionSettings& settings, CSpatialRegressionResult& result) const override;
    void CompleteReport(CSpatialReportInput& input, const CSpatialRegressionResult& result) const override;
};

// The routine class "CCalcSpatialRegressionLinear".
extern const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionLinearRoutine;
