/*
 * Supplies the densities for a Poisson regression with Gamma-distributed rates and draws those
 * rates. A coefficient's density needs the sum of rate times e^-eta over the block, and much of
 * the code saves passes for it: SetCoefficient hands a trial's sum on to the new state, a series
 * with an error bound settles many comparisons, and PrepareDispersion may reuse the state's sum.
 * These cached sums hold only for the linear predictors and rates they were summed with, so other
 * changes to either must end in ForgetSums. PrepareDispersion has to run before
 * LogDispersionDensity, which reads its totals.
 */
#include "routines/regression/PoissonGammaModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/statistics/Distributions.h"
#include "routines/regression/McmcExp.h"

namespace {
// A chunk's slot: the moments and max |eta_i|.
constexpr size_t kSlot = CExponentialSeries::kMoments + 1;
} // namespace

CPoissonGammaModel::CPoissonGammaModel(CRandomGenerator& rates, CDensityPool& pool) : m_rateStream(rates), m_pool(pool)
{
}

void CPoissonGammaModel::SetBlock(const CMcmcBlock& block)
{
    m_block = block;
    const int n = m_block.n;
    const size_t k = m_block.columns.size();
    m_sums.assign(k, 0.0);
    for (size_t j = 0; j < k; ++j)
        for (int i = 0; i < n; ++i)
            m_sums[j] += m_block.columns[j][static_cast<size_t>(i)];
    m_b.assign(k, 0.0);
    m_base.assign(k, 0.0);
    m_eta.assign(static_cast<size_t>(n), 0.0);
    m_rates.assign(static_cast<size_t>(n), 1.0);
    m_likelihood.SetCounts(m_block.y);
    m_pool.Reserve(n);
    m_series.assign(k, CExponentialSeries());
    for (size_t j = 0; j < k; ++j)
        m_series[j].SetColumn(m_block.columns[j]);
    // Rounds up, so one record more than a full chunk gets a second slot; an empty block still
    // gets one.
    const int chunks = (std::max(n, 1) + CDensityPool::kChunkRecords - 1) / CDensityPool::kChunkRecords;
    m_chunkMoments.assign(static_cast<size_t>(chunks) * (kSlot), 0.0);
    m_phi = 1.0;
    ForgetSums();
}

// Phi is not part of the cached sums, since DensityAt multiplies by it afterwards, so
// SetDispersion needs no call here.
void CPoissonGammaModel::ForgetSums()
{
    m_lastColumn = -1;
    m_stateSumKnown = false;
    m_prepared = -1;
}

// The rates keep their values; only the coefficients and phi restart.
void CPoissonGammaModel::ResetParameters()
{
    std::fill(m_b.begin(), m_b.end(), 0.0);
    m_phi = 1.0;
    ComputeLinearPredictors();
}

void CPoissonGammaModel::SetCoefficients(const std::vector<double>& b)
{
    m_b = b;
    ComputeLinearPredictors();
}

void CPoissonGammaModel::ComputeLinearPredictors()
{
    LinearPredictors(m_block, m_b, m_eta);
    // Passes measure their shift from m_base, so it must match the coefficients just used for
    // m_eta.
    m_base = m_b;
    ForgetSums();
}

double CPoissonGammaModel::CoefficientChunk(const void* context, int begin, int end)
{
    const auto& self = *static_cast<const CPoissonGammaModel*>(context);
    const double* x = self.m_block.columns[static_cast<size_t>(self.m_passColumn)].data();
    const double* eta = self.m_eta.data();
    const double* rates = self.m_rates.data();
    const double shift = self.m_passShift;
    // The exponentials a piece at a time on the stack (nothing allocated, any
    // thread), then added in record order.
    constexpr int kPiece = 256;
    double terms[kPiece];
    double sum = 0.0;
    double moments[CExponentialSeries::kMoments] = {};
    double etaMax = 0.0;
    const CExponentialSeries& series = self.m_series[static_cast<size_t>(self.m_passColumn)];
    // A range of 600 records is worked as pieces of 256, 256 and 88.
    for (int start = begin; start < end; start += kPiece) {
        const int count = std::min(kPiece, end - start);
        for (int k = 0; k < count; ++k)
            terms[k] = -(eta[start + k] + x[start + k] * shift);
        // Input and output are the same array, so the exponents are replaced by their
        // exponentials.
        SafeExpArray(terms, terms, count);
        for (int k = 0; k < count; ++k)
            sum += rates[start + k] * terms[k];
        if (!self.m_passMoments)
            continue;
        for (int k = 0; k < count; ++k) {
            series.AddRecord(rates[start + k] * terms[k], x[start + k], moments);
            etaMax = std::max(etaMax, std::fabs(eta[start + k]));
        }
    }
    if (self.m_passMoments) {
        // The slot follows from the chunk's first record, so chunks must begin at multiples of
        // kChunkRecords; each then writes its own slot and needs no lock.
        double* slot = self.m_chunkMoments.data() + static_cast<size_t>(begin / CDensityPool::kChunkRecords) * kSlot;
        std::copy(moments, moments + CExponentialSeries::kMoments, slot);
        slot[CExponentialSeries::kMoments] = etaMax;
    }
    return sum;
}

void CPoissonGammaModel::PrepareCoefficient(int j)
{
    ++m_evaluations;
    m_passColumn = j;
    // With no shift the pass sums the state itself, so its total serves as m_stateSum and its
    // moments describe the current predictors.
    m_passShift = 0.0;
    m_passMoments = true;
    m_stateSum = m_pool.Sum(m_block.n, &CoefficientChunk, this);
    // Cleared at once so that later trial passes skip the moments and leave the slots alone.
    m_passMoments = false;
    m_stateSumKnown = true;
    double* moments = m_series[static_cast<size_t>(j)].Moments();
    std::fill(moments, moments + CExponentialSeries::kMoments, 0.0);
    m_etaMax = 0.0;
    // Slots are added in record order, so the moments do not depend on which chunk finished first.
    for (int begin = 0; begin < m_block.n; begin += CDensityPool::kChunkRecords) {
        const double* slot = m_chunkMoments.data() + static_cast<size_t>(begin / CDensityPool::kChunkRecords) * kSlot;
        for (int q = 0; q < CExponentialSeries::kMoments; ++q)
            moments[q] += slot[q];
        m_etaMax = std::max(m_etaMax, slot[CExponentialSeries::kMoments]);
    }
    m_prepared = j;
}

double CPoissonGammaModel::DensityAt(int j, double v, double sum) const
{
    // With phi = 2, a column sum of 3, v = 0.5 and sum = 4 this gives -2 (1.5 + 4) = -11.
    return -m_phi * (m_sums[static_cast<size_t>(j)] * v + sum);
}

double CPoissonGammaModel::LogCondDensity(int j, double v)
{
    const auto s = static_cast<size_t>(j);
    // Only m_b takes the trial value; m_eta and m_base stay at the kept value until
    // SetCoefficient.
    m_b[s] = v;
    m_passColumn = j;
    m_passShift = v - m_base[s];
    double sum;
    if (m_passShift == 0.0 && m_stateSumKnown) {
        sum = m_stateSum;
    } else if (m_passShift == 0.0) {
        // The kept value: the state's sum, and with it the moments.
        PrepareCoefficient(j);
        sum = m_stateSum;
    } else {
        ++m_evaluations;
        sum = m_pool.Sum(m_block.n, &CoefficientChunk, this);
        // Remembered so that SetCoefficient can adopt this sum if the trial is the value kept.
        m_lastColumn = j;
        m_lastValue = v;
        m_lastSum = sum;
    }
    return DensityAt(j, v, sum);
}

double CPoissonGammaModel::LogCondDensityAgainst(int j, double v, double level)
{
    const auto s = static_cast<size_t>(j);
    const double shift = v - m_base[s];
    // The kept value has no shift to expand, and the bound argument needs a density that falls as
    // the sum grows, which holds only for positive phi. The negated test also sends NaN to the
    // direct evaluation.
    if (shift == 0.0 || !(m_phi > 0.0))
        return LogCondDensity(j, v);
    if (m_prepared != j)
        PrepareCoefficient(j);
    m_b[s] = v;
    double bound = 0.0;
    const double sum = m_series[s].Sum(shift, m_block.n, m_etaMax, bound);
    const auto density = [this, j, v](double terms) { return DensityAt(j, v, terms); };
    if (const std::optional<double> decided = DensityBeyondLevel(density, sum, bound, level))
        return *decided;
    // Too close to the level for the series to decide. This pass is also recorded as the last one,
    // whereas a decision from the series records nothing.
    return LogCondDensity(j, v);
}

void CPoissonGammaModel::SetCoefficient(int j, double v)
{
    const auto s = static_cast<size_t>(j);
    m_b[s] = v;
    const double shift = v - m_base[s];
    // An unchanged value leaves m_eta as it was, so the state's sum and moments remain valid.
    if (shift != 0.0) {
        m_prepared = -1;
        const double* x = m_block.columns[s].data();
        for (int i = 0; i < m_block.n; ++i)
            m_eta[static_cast<size_t>(i)] += x[i] * shift;
        // The last pass at this value summed exactly the new state's terms.
        m_stateSumKnown = m_lastColumn == j && m_lastValue == v;
        // Copied even if the last pass was for another value; m_stateSumKnown tells whether it may
        // be used.
        m_stateSum = m_lastSum;
        // The recorded pass started from the old predictors, so it must not be matched again.
        m_lastColumn = -1;
    }
    m_base[s] = v;
}

void CPoissonGammaModel::PrepareDispersion()
{
    // A block of one chunk sums D in the order of the passes: the state's
    // sum is D when known.
    const bool known = m_stateSumKnown && m_block.n <= CDensityPool::kChunkRecords;
    double a = 0.0, c = 0.0, d = 0.0;
    for (int i = 0; i < m_block.n; ++i) {
        const auto s = static_cast<size_t>(i);
        a += m_eta[s];
        c += std::log(m_rates[s]);
        if (!known)
            d += m_rates[s] * SafeExp(-m_eta[s]);
    }
    m_sumA = a;
    m_sumC = c;
    m_sumD = known ? m_stateSum : d;
}

double CPoissonGammaModel::LogDispersionDensity(double phi) const
{
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(phi > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double n = m_block.n;
    const double logPhi = std::log(phi);
    // The last two terms are the Gamma(0.01, 0.01) prior, with 0.01 - 1 = -0.99 as the factor of
    // ln phi. At phi = 1 the logarithms vanish and C - A - D - 0.01 remains.
    return -n * LogGamma(phi) + phi * (n * logPhi - m_sumA + m_sumC - m_sumD) - 0.99 * logPhi - 0.01 * phi;
}

void CPoissonGammaModel::DrawLatent()
{
    // Fresh linear predictors every iteration: the running updates of the
    // coefficient passes do not drift.
    ComputeLinearPredictors();
    ForgetSums();
    for (int i = 0; i < m_block.n; ++i) {
        const auto s = static_cast<size_t>(i);
        // Records share one stream, so their order fixes which deviates each gets. With y = 3, phi
        // = 2, eta = 0 and exposure 1 the draw is Gamma(5, 3), of mean 5/3.
        m_rates[s] = m_rateStream.Gamma(m_block.y[s] + m_phi, m_phi * SafeExp(-m_eta[s]) + m_block.exposure[s]);
    }
}

double CPoissonGammaModel::LogLikelihoodTerm(double y, double mu, double phi)
{
    if (!(mu > 0.0) || !(phi > 0.0) || !(phi + mu > 0.0))
        return 0.0;
    // For y = 0, mu = 1 and phi = 1 only -(phi + y) ln(phi + mu) = -ln 2 is left, about -0.693.
    return LogGamma(phi + y) - LogGamma(y + 1.0) - LogGamma(phi) + y * std::log(mu) + phi * std::log(phi) -
           (phi + y) * std::log(phi + mu);
}

double CPoissonGammaModel::LogLikelihood()
{
    if (!(m_phi > 0.0))
        return 0.0;
    // The rates are not used here: the likelihood takes only the predictors and phi. Refreshing
    // the predictors also drops the cached sums.
    ComputeLinearPredictors();
    return m_likelihood.Sum(m_pool, m_block, m_eta, m_phi);
}
