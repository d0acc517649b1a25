/*
 * Draws the coefficients and the log-rates of a Poisson-lognormal block by slice steps.
 * Coefficient densities come from sums held for the one coefficient named by m_prepared;
 * SetCoefficient, SetEffect and the rebuilds of the linear predictors here set it back to -1.
 * Effect draws compare bounds with the level first and take std::exp only when these cannot
 * decide, keeping the last exponential of each record for reuse.
 */
#include "routines/regression/LognormalModel.h"

#include <cmath>
#include <limits>

#include "data/statistics/Distributions.h"

CLognormalModel::CLognormalModel(CRandomGenerator& gammas, CDensityPool& pool)
    : CRecordEffectModel(gammas, true), m_pool(pool)
{
}

void CLognormalModel::SetBlock(const CMcmcBlock& block)
{
    CRecordEffectModel::SetBlock(block);
    const auto n = static_cast<size_t>(m_block.n);
    m_squares.assign(m_block.columns.size(), 0.0);
    for (size_t j = 0; j < m_squares.size(); ++j)
        for (size_t i = 0; i < n; ++i)
            m_squares[j] += m_block.columns[j][i] * m_block.columns[j][i];
    m_likelihood.SetCounts(m_block.y);
    m_pool.Reserve(m_block.n);
    m_prepared = -1;
    // NaN equals nothing, so no record can reuse an exponential before its first exact evaluation.
    m_expAt.assign(n, std::numeric_limits<double>::quiet_NaN());
    m_expOf.assign(n, 0.0);
}

void CLognormalModel::PrepareCoefficient(int j)
{
    // r_i = theta_i - eta_i at the coefficients' kept values; with b_j moved
    // by d the sum of squares is R - 2 d C + d^2 Q.
    const double* x = m_block.columns[static_cast<size_t>(j)].data();
    double residualSquares = 0.0, crossSum = 0.0;
    for (size_t i = 0; i < m_eta.size(); ++i) {
        const double r = m_effects[i] - m_eta[i];
        residualSquares += r * r;
        crossSum += x[i] * r;
    }
    m_residualSquares = residualSquares;
    m_crossSum = crossSum;
    m_prepared = j;
}

double CLognormalModel::LogCondDensity(int j, double v)
{
    const auto s = static_cast<size_t>(j);
    m_b[s] = v;
    // The trials of one coefficient draw share the sums, so only the first of them passes over the
    // records.
    if (m_prepared != j)
        PrepareCoefficient(j);
    ++m_evaluations;
    const double d = v - m_base[s];
    // With R = 10, C = 2, Q = 4 and d = 0.5 the sum of squares is 10 - 2 + 1 = 9. As m_tau is
    // applied here, a new value of it needs no new sums.
    return -0.5 * m_tau * (m_residualSquares - 2.0 * d * m_crossSum + d * d * m_squares[s]);
}

void CLognormalModel::SetCoefficient(int j, double v)
{
    CRecordEffectModel::SetCoefficient(j, v);
    // The move changes the residuals, so the sums are stale even for the same j.
    m_prepared = -1;
}

namespace {

// y v - product - halfTau (v - eta)^2, the product E e^v as rounded: the one
// expression of the density and of its bounds.
double DensityOfProduct(double y, double halfTau, double eta, double v, double product)
{
    const double deviation = v - eta;
    return y * v - product - halfTau * deviation * deviation;
}

// CLognormalModel::EffectDensityBounds, inline in the slice steps.
[[gnu::always_inline]] inline bool DensityBounds(
    double y, double exposure, double halfTau, double eta, double v, double& low, double& high)
{
    // The density falls as the rounded E e grows, in each of its roundings:
    // its values at the product's bounds bracket the one at std::exp's value.
    double productLow, productHigh;
    if (!ScaledExpBounds(exposure, v, productLow, productHigh))
        return false;
    low = DensityOfProduct(y, halfTau, eta, v, productHigh);
    high = DensityOfProduct(y, halfTau, eta, v, productLow);
    return true;
}

} // namespace

double CLognormalModel::EffectDensity(double y, double exposure, double halfTau, double eta, double v, double e)
{
    return DensityOfProduct(y, halfTau, eta, v, exposure * e);
}

bool CLognormalModel::EffectDensityBounds(
    double y, double exposure, double halfTau, double eta, double v, double& low, double& high)
{
    return DensityBounds(y, exposure, halfTau, eta, v, low, high);
}

double CLognormalModel::LogCondDensityEffect(int i, double v)
{
    const auto s = static_cast<size_t>(i);
    m_effects[s] = v;
    // The negated test also recomputes when either side is NaN.
    if (!(m_expAt[s] == v)) {
        m_expAt[s] = v;
        m_expOf[s] = std::exp(v);
    }
    return EffectDensity(m_block.y[s], m_block.exposure[s], 0.5 * m_tau, m_eta[s], v, m_expOf[s]);
}

double CLognormalModel::DrawEffect(int i, double width, CSliceUniformStream& uniform)
{
    const auto s = static_cast<size_t>(i);
    const double x0 = m_effects[s];
    const double y = m_block.y[s], exposure = m_block.exposure[s], halfTau = 0.5 * m_tau, eta = m_eta[s];
    const auto bounds
        = [=](double v, double& low, double& high) { return DensityBounds(y, exposure, halfTau, eta, v, low, high); };
    double low0, high0;
    // The last sweep's exponential of the kept value, or its bounds.
    if (m_expAt[s] == x0 || !bounds(x0, low0, high0))
        low0 = high0 = LogCondDensityEffect(i, x0);
    // This uniform is taken before those of SliceSampleBy, the same order as in SliceSampleFrom;
    // another order would change the chain.
    CSliceLevel level(low0, high0, uniform.NonZeroUniform());
    const auto above = [&](double v, auto strict) __attribute__((always_inline))
    {
        double low, high;
        if (bounds(v, low, high)) {
            const int decided = level.Decide(low, high, strict);
            if (decided >= 0)
                return decided == 1;
        }
        // The bounds overlap, so the density at v is computed exactly. The one at x0 follows only
        // if the level's own value is needed as well.
        return level.Above(LogCondDensityEffect(i, v), [&] { return LogCondDensityEffect(i, x0); }, strict);
    };
    const double x1 = SliceSampleBy(above, x0, width, GetEffectStepLimit(), uniform);
    // Exact evaluations overwrite m_effects with trial values, and a point accepted from bounds
    // was never stored, so the result has to be written here.
    SetEffect(i, x1);
    return x1;
}

void CLognormalModel::SetEffect(int i, double v)
{
    m_effects[static_cast<size_t>(i)] = v;
    m_prepared = -1;
}

void CLognormalModel::PrepareEffectSweep()
{
    ComputeLinearPredictors();
    m_prepared = -1;
}

double CLognormalModel::EffectSquares() const
{
    double sum = 0.0;
    for (size_t i = 0; i < m_eta.size(); ++i) {
        const double r = m_effects[i] - m_eta[i];
        sum += r * r;
    }
    return sum;
}

double CLognormalModel::LogLikelihood()
{
    // Written negated so that a NaN precision leaves here too.
    if (!(m_tau > 0.0))
        return 0.0;
    ComputeLinearPredictors();
    // The rebuilt predictors can differ by rounding from the running ones, so sums taken from the
    // old values no longer belong to them.
    m_prepared = -1;
    return m_likelihood.Sum(m_pool, m_block, m_eta, m_tau);
}
