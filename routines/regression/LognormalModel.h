#pragma once
// The Poisson-lognormal count model of the regression: for block record i
// the count y_i is Poisson with mean E_i exp(theta_i), the log-rate theta_i
// Normal(eta_i, 1/tau), eta_i = x_i . b. The coefficients have a flat prior,
// tau a Gamma(0.01, 0.01) prior. The log-rates are the record effects
// (widths doubled after tuning); the counts reach the coefficients only
// through them.
#include <vector>

#include "routines/regression/DensityPool.h"
#include "routines/regression/NegBinLikelihood.h"
#include "routines/regression/RecordEffectModel.h"

class CLognormalModel : public CRecordEffectModel {
public:
    // gammas: the routine's stream of the tau draws.
    CLognormalModel(CRandomGenerator& gammas, CDensityPool& pool);

    void SetBlock(const CMcmcBlock& block) override;
    // -tau/2 sum_i (theta_i - eta_i)^2 with b_j = v. The sum is a quadratic
    // in v whose three coefficients are summed once per coefficient draw,
    // so an evaluation costs no pass over the records.
    double LogCondDensity(int j, double v) override;
    void SetCoefficient(int j, double v) override;
    // y_i v - E_i e^v - tau/2 (v - eta_i)^2; the plain exponential: an
    // overflow gives minus infinity, outside every slice. e^v of the value
    // last evaluated is kept per record: the next sweep's first evaluation
    // (at the kept value) reuses it.
    double LogCondDensityEffect(int i, double v) override;
    void SetEffect(int i, double v) override;
    // sum_i (theta_i - eta_i)^2.
    double EffectSquares() const override;
    // The negative binomial log-likelihood of the block with tau as its
    // shape and the means E_i SafeExp(eta_i), as the Poisson-Gamma model's.
    double LogLikelihood() override;

protected:
    void PrepareEffectSweep() override;
    // The log-rate's slice step with its comparisons decided from bounds on
    // the rounded E_i e^v (ScaledExpBounds) and on the level (CSliceLevel):
    // the density falls as that product grows (E_i >= 0) in every rounding of
    // its terms, so its values at the bounds bracket the one at std::exp's
    // value; std::exp and the level's logarithm are taken as before only
    // where the brackets overlap, and every draw is the one the exact
    // densities give.
    double DrawEffect(int i, double width, CSliceUniformStream& uniform) override;

public:
    // The log-rate's density at v for e = e^v, y v - E e - halfTau (v -
    // eta)^2: one expression for the exact value (e = std::exp(v)) and its
    // bounds (LognormalModel.cpp is compiled without contractions: one
    // rounding of each operation, the same in both).
    static double EffectDensity(double y, double exposure, double halfTau, double eta, double v, double e);
    // low <= EffectDensity(..., std::exp(v)) <= high without std::exp; false
    // where no bounds are known (|v| > 700, an exposure below 0 or not a
    // number).
    static bool EffectDensityBounds(
        double y, double exposure, double halfTau, double eta, double v, double& low, double& high);

private:
    void PrepareCoefficient(int j);

    CDensityPool& m_pool;
    // sum_i x_ij^2 of each column.
    std::vector<double> m_squares;
    // The coefficient whose sums below hold for the current state (-1: none).
    int m_prepared = -1;
    double m_residualSquares = 0.0;
    double m_crossSum = 0.0;
    // The negative binomial likelihood of the counts (dispersion tau).
    CNegBinLikelihood m_likelihood;
    // Per record, the value last evaluated and its exponential.
    std::vector<double> m_expAt;
    std::vector<double> m_expOf;
};
