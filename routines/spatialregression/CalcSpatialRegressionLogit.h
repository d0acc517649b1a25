#pragma once
// The spatial binomial logit regression: y_i is 1 with probability
// 1 / (1 + e^-(x_i . beta + phi_i + eps_i)), eps_i ~ N(0, 1/tau), the spatial
// effects phi in the CAR or the SAR form, fitted block by block on the
// engine's precision path. beta flat, rho uniform on (0, 1); tau and tauphi
// are 0.01 plus their Gibbs draws (Gamma(n/2 + 0.01, S/2 + 0.01)), so
// neither falls below 0.01. The record effects are those of the regression's
// overdispersed logit model (widths doubled after tuning). No log-likelihood
// is evaluated in the chain and no DIC is formed. Dependent values are cut to
// whole numbers; values other than 0 and 1 enter the densities as they are.
//
// After the last block: the predicted probability mu / (1 + mu), mu =
// SafeExp(x . beta-bar + phi-bar) times the exposure (the exposure scales
// the odds only); the log-likelihood, deviance, AIC and BIC from the last
// draw's coefficients without phi (h = x . beta); Pearson's chi-square
// sum (y - p)^2 / (p (1 - p)) over 0 < p < 1. The report has no DIC and no
// dispersion multiplier lines, and an "Odds Ratio" column on every row.
#include "routines/spatialregression/CalcSpatialRegression.h"

class CSpatialLogitModel : public CSpatialModel {
public:
    std::unique_ptr<CSpatialChain> MakeChain(CRandomGenerator& rates, CSliceUniformStream& uniform) const override;
    std::string ModelName(const CRegressionSettings& settings) const override;
    bool PrecisionForm() const override { return true; }
    void AdjustDataRequest(CRegressionDataRequest& request) const override;
    MLE::DependentNeed DependentNeed() const override { return MLE::DependentNeed::BothOutcomes; }
    double Prediction(
        const CRegressionSettings& settings, const CSpatialRegressionResult& result, size_t record) const override;
    void FitStatistics(const CRegressionSettings& settings, CSpatialRegressionResult& result) const override;
    void CompleteReport(CSpatialReportInput& input, const CSpatialRegressionResult& result) const override;
};

// The routine class "CCalcSpatialRegressionLogit".
extern const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionLogitRoutine;
