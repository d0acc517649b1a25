#pragma once
// The spatial chain of a regression model of the record-effect layer or of
// the normal model (routines/regression): the engine's sweeps of the spatial
// effects, tauphi and rho on the precision path (Q = D - rho W for CAR,
// (D - rho W)^2 for SAR), the model's densities for the coefficients and its
// dispersion, and the model's record effects where it has them. The spatial
// effects enter the model as offsets of its linear predictors, refreshed at
// the start of every iteration, so each model density sees
// eta_i = x_i . beta + phi_i.
//
// The variants:
// - CSpatialNormalChain: y_i ~ N(x_i . beta + phi_i, s2); s2 by its slice step
//   in the dispersion's place (slot 0); 50 tuning iterations.
// - CSpatialLognormalChain: y_i ~ Poisson(E_i exp(theta_i)), theta_i ~
//   N(x_i . beta + phi_i, 1/tau); the log-rates are the record effects (widths
//   doubled after tuning), tau their Gibbs-drawn precision (slot 0); 49
//   tuning iterations.
// - CSpatialLogitChain: y_i is 1 with probability 1 / (1 + e^-(x_i . beta +
//   phi_i + eps_i)), eps_i ~ N(0, 1/tau); the eps_i are the record effects
//   (widths doubled), tau = 0.01 + its Gibbs draw (slot 0), tauphi = 0.01 +
//   its draw; no log-likelihood in the chain; 49 tuning iterations.
// - CSpatialComPoissonChain: the Conway-Maxwell Poisson model with the rate
//   exp(x_i . beta + phi_i); nu by its slice step (slot 0, from 1); phi_i's
//   conditional is its Gaussian part plus its record's log-likelihood; no
//   log-likelihood in the chain; 49 tuning iterations.
#include <memory>
#include <vector>

#include "routines/regression/ComPoissonModel.h"
#include "routines/regression/DensityPool.h"
#include "routines/regression/McmcSampler.h"
#include "routines/regression/RecordEffectModel.h"
#include "routines/spatialregression/SpatialChain.h"

class CSpatialModelChain : public CSpatialChain {
public:
    CSpatialModelChain(CRandomGenerator& gamma, CSliceUniformStream& uniform, int tuningIterations);

    CMcmcBlockModel& Model() { return *m_model; }
    // The record effects of the model (null for a model without them).
    CRecordEffectModel* Effects() { return m_model->RecordEffects(); }

    int TuningIterations() const override { return m_tuningIterations; }

protected:
    // The model, made by the variant's constructor.
    void SetModel(std::unique_ptr<CMcmcBlockModel> model) { m_model = std::move(model); }

    void PrepareModel() override;
    void StateChanged() override;
    void DrawLatent(bool tuning, int t) override;
    void PrepareCoefficient(int) override {}
    double CoefficientDensity(int k, double x) override;
    double CoefficientDensityAgainst(int k, double x, double level) override;
    void SetCoefficient(int k, double x) override;
    void DispersionStep(bool tuning, int t) override;
    void PrepareDispersion() override;
    double DispersionDensity(double x) const override;
    void KeepDispersion(double x) override;
    void EndModelTuning() override;

    std::unique_ptr<CMcmcBlockModel> m_model;
    CMcmcBlock m_modelBlock;
    int m_tuningIterations;
};

class CSpatialNormalChain : public CSpatialModelChain {
public:
    static constexpr int kTuningIterations = 50;

    CSpatialNormalChain(CRandomGenerator& gamma, CSliceUniformStream& uniform);

    // -(n/2) ln(2 pi s2) - sum_i (y_i - x_i . beta - phi_i)^2 / (2 s2), with
    // 2 pi written as the normal model writes it; s2 in taupsi's place.
    double LogLikelihoodAt(const std::vector<double>& beta, double taupsi, const std::vector<double>& phi) override;

protected:
    // -(y_i - eta_i - x)^2 / (2 s2).
    double PhiDataTerm(int i, double x) const override;
};

class CSpatialLognormalChain : public CSpatialModelChain {
public:
    static constexpr int kTuningIterations = 49;

    CSpatialLognormalChain(CRandomGenerator& gamma, CSliceUniformStream& uniform);

protected:
    // -tau/2 (theta_i - eta_i - x)^2.
    double PhiDataTerm(int i, double x) const override;

private:
    // The model's sums, on the calling thread.
    CDensityPool m_pool;
};

class CSpatialLogitChain : public CSpatialModelChain {
public:
    static constexpr int kTuningIterations = 49;

    CSpatialLogitChain(CRandomGenerator& gamma, CSliceUniformStream& uniform);

    bool LogLikelihoodInChain() const override { return false; }

protected:
    // tau = 0.01 + the record effects' Gibbs draw.
    void DispersionStep(bool tuning, int t) override;
    double TauphiShift() const override { return 0.01; }
    // y_i x - ln(1 + e^(eta_i + eps_i + x)).
    double PhiDataTerm(int i, double x) const override;

private:
    // The model's sums, on the calling thread.
    CDensityPool m_pool;
};

class CSpatialComPoissonChain : public CSpatialModelChain {
public:
    static constexpr int kTuningIterations = 49;

    CSpatialComPoissonChain(CRandomGenerator& gamma, CSliceUniformStream& uniform);

    bool LogLikelihoodInChain() const override { return false; }

protected:
    // nu y_i x - ln S(eta_i + x, nu).
    double PhiDataTerm(int i, double x) const override;

private:
    // The model's sums, on the calling thread.
    CDensityPool m_pool;
    mutable CComPoissonNormaliser m_normaliser;
};
