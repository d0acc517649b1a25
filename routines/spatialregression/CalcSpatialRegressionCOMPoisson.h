#pragma once
// The spatial Conway-Maxwell Poisson regression: the count y_i has the
// Conway-Maxwell Poisson distribution of the regression's model
// (ComPoissonModel.h) with the rate exp(x_i . beta + phi_i) and the
// dispersion nu, the spatial effects phi in the CAR or the SAR form, fitted
// block by block on the engine's precision path. beta flat, nu Gamma(0.01,
// 0.01) (by its slice step in slot 0, from 1 in every block), tauphi
// Gamma(0.01, 0.01), rho uniform on (0, 1). phi_i's conditional is its
// Gaussian part plus its record's log-likelihood.
//
// A registered class that no page setting starts; it samples for the
// dependent type "Skewed (Poisson)" with the dispersion entry 4 and refuses
// other settings (" No such regression model."). The exposure values are read
// unchecked and enter only the predictions: each record's mean at the
// posterior means of the coefficients, of its spatial effect (or the mean
// effect) and of nu, times the exposure. The report is short: " Df:", the
// run's and the model's lines, then the coefficient table (no likelihood,
// error or dispersion sections, no condition numbers, no line for nu).
#include "routines/spatialregression/CalcSpatialRegression.h"

class CSpatialComPoissonModel : public CSpatialModel {
public:
    std::unique_ptr<CSpatialChain> MakeChain(CRandomGenerator& rates, CSliceUniformStream& uniform) const override;
    std::string ModelName(const CRegressionSettings& settings) const override;
    bool PrecisionForm() const override { return true; }
    void AdjustDataRequest(CRegressionDataRequest& request) const override;
    double StartingDispersion(const CRegressionSettings&) const override { return 1.0; }
    std::string ModelRefusal(const CRegressionSettings& settings) const override;
    bool ReaderPrintsDf() const override { return false; }
    void PredictRecords(const CRegressionSettings& settings, CSpatialRegressionResult& result) const override;
    void FitStatistics(const CRegressionSettings& settings, CSpatialRegressionResult& result) const override;
    void CompleteReport(CSpatialReportInput& input, const CSpatialRegressionResult& result) const override;
};

// The routine class "CCalcSpatialRegressionCOMPoisson".
extern const CRoutineDefinition<CRegressionSettings, CSpatialRegressionResult> kSpatialRegressionComPoissonRoutine;
