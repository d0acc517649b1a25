/*
 * Draws the coefficients, the dispersion, the effects phi, tauphi and rho of one block in turn.
 * Run calls Prepare, repeats the steps through a tuning phase that measures typical moves, turns
 * these into slice widths in EndTuning, then makes the main iterations and stores what comes after
 * the burn-in. The steps share cached state: m_eta goes with m_beta, and m_wphi and m_bphi go with
 * m_phi and m_rho. Order therefore matters: PhiSweep ends by renewing W phi, which DrawTauphi and
 * RhoStep then read through QuadraticForm. The kernels at the top carry the O(n^2) products, with
 * AVX2 where the processor has it.
 */
#include "routines/spatialregression/SpatialChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "data/statistics/Distributions.h"
#include "routines/regression/PoissonGammaModel.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A level no point of (0, 1) reaches (a density that is not a number at
// the current rho) would shrink for ever: the draw then keeps rho.
constexpr int kMaxShrinkSteps = 1000;

// The steps below give the plain loops' values bit for bit: each value is
// summed in the same order, products and sums rounded apart (no fused
// multiply-add), only several values side by side.

// sums[i] = sum over j in order of w[j n + i] v[j]: W v for a symmetric W,
// read row after row.
void SymmetricProductPlain(const double* w, const double* v, double* sums, size_t n, size_t from)
{
    for (size_t i = from; i < n; ++i) {
        double sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += w[j * n + i] * v[j];
        sums[i] = sum;
    }
}

// a[k] -= c b[k]
void SubtractScaledPlain(double* a, const double* b, double c, size_t from, size_t n)
{
    for (size_t k = from; k < n; ++k)
        a[k] -= c * b[k];
}

#if defined(__x86_64__)
// AVX2 has no fused multiply-add of its own: the compiler keeps the two
// roundings of the plain loops.
__attribute__((target("avx2"))) void SymmetricProductAvx2(const double* w, const double* v, double* sums, size_t n)
{
    // Sums are finished in blocks of 32, then of 4, and the rest go to the plain loop. With n = 39
    // these are 0..31, 32..35 and 36..38.
    size_t i = 0;
    // Eight registers of four sums (named: an array of them would live in memory).
    for (; i + 32 <= n; i += 32) {
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
        // One pass over all rows for 32 sums at once: each register lane adds its products in the
        // order j = 0, 1, ..., exactly as the plain loop does, so the rounding is the same.
        for (size_t j = 0; j < n; ++j) {
            const double* row = w + j * n + i;
            const __m256d f = _mm256_set1_pd(v[j]);
            a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_loadu_pd(row), f));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_loadu_pd(row + 4), f));
            a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_loadu_pd(row + 8), f));
            a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_loadu_pd(row + 12), f));
            a4 = _mm256_add_pd(a4, _mm256_mul_pd(_mm256_loadu_pd(row + 16), f));
            a5 = _mm256_add_pd(a5, _mm256_mul_pd(_mm256_loadu_pd(row + 20), f));
            a6 = _mm256_add_pd(a6, _mm256_mul_pd(_mm256_loadu_pd(row + 24), f));
            a7 = _mm256_add_pd(a7, _mm256_mul_pd(_mm256_loadu_pd(row + 28), f));
        }
        _mm256_storeu_pd(sums + i, a0);
        _mm256_storeu_pd(sums + i + 4, a1);
        _mm256_storeu_pd(sums + i + 8, a2);
        _mm256_storeu_pd(sums + i + 12, a3);
        _mm256_storeu_pd(sums + i + 16, a4);
        _mm256_storeu_pd(sums + i + 20, a5);
        _mm256_storeu_pd(sums + i + 24, a6);
        _mm256_storeu_pd(sums + i + 28, a7);
    }
    for (; i + 4 <= n; i += 4) {
        __m256d acc = _mm256_setzero_pd();
        for (size_t j = 0; j < n; ++j)
            acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_loadu_pd(w + j * n + i), _mm256_set1_pd(v[j])));
        _mm256_storeu_pd(sums + i, acc);
    }
    // i now points at the first sum not yet written; nothing is left to do when n is a multiple of
    // 4.
    SymmetricProductPlain(w, v, sums, n, i);
}

__attribute__((target("avx2"))) void SubtractScaledAvx2(double* a, const double* b, double c, size_t n)
{
    const __m256d f = _mm256_set1_pd(c);
    size_t k = 0;
    // Every element is independent here, so only the two roundings per element matter, not the
    // order. With n = 21 the loop handles 16 elements and the plain loop the last 5.
    for (; k + 8 <= n; k += 8) {
        _mm256_storeu_pd(a + k, _mm256_sub_pd(_mm256_loadu_pd(a + k), _mm256_mul_pd(f, _mm256_loadu_pd(b + k))));
        _mm256_storeu_pd(a + k + 4,
                         _mm256_sub_pd(_mm256_loadu_pd(a + k + 4), _mm256_mul_pd(f, _mm256_loadu_pd(b + k + 4))));
    }
    SubtractScaledPlain(a, b, c, k, n);
}

bool HasAvx2()
{
    // A local static is initialised once, also when several threads arrive together; later calls
    // only read it.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void SymmetricProduct(const double* w, const double* v, double* sums, size_t n)
{
#if defined(__x86_64__)
    if (HasAvx2())
        return SymmetricProductAvx2(w, v, sums, n);
#endif
    SymmetricProductPlain(w, v, sums, n, 0);
}

void SubtractScaled(double* a, const double* b, double c, size_t n)
{
#if defined(__x86_64__)
    if (HasAvx2())
        return SubtractScaledAvx2(a, b, c, n);
#endif
    SubtractScaledPlain(a, b, c, 0, n);
}

// Whether w[i n + j] and w[j n + i] are the same value for every pair.
bool IsSymmetric(const double* w, size_t n)
{
    // The bytes are compared, not the numbers: 0.0 and -0.0 count as different. Only a full match
    // lets RefreshBPhi read columns in place of rows without changing a bit of the result.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (std::memcmp(w + i * n + j, w + j * n + i, sizeof(double)) != 0)
                return false;
    return true;
}

}  // namespace

CSpatialChain::CSpatialChain(CRandomGenerator& gamma, CSliceUniformStream& uniform) : m_gamma(gamma), m_uniform(uniform)
{
}

void CSpatialChain::Prepare(const CSpatialBlock& block, const CSpatialChainSettings& settings,
                            const std::vector<double>& beta)
{
    // Only the address is kept, so the block must outlive every later call that uses the chain's
    // state.
    m_block = &block;
    m_settings = settings;
    m_n = block.n;
    m_k = static_cast<int>(block.columns.size());
    m_beta = beta;
    // A beta that is too short is filled up with zeros, one that is too long is cut to the number
    // of columns.
    m_beta.resize(static_cast<size_t>(m_k), 0.0);
    const auto n = static_cast<size_t>(m_n);
    m_columnSums.assign(static_cast<size_t>(m_k), 0.0);
    m_series.assign(static_cast<size_t>(m_k), CExponentialSeries());
    for (int k = 0; k < m_k; ++k) {
        for (double x : block.columns[static_cast<size_t>(k)])
            m_columnSums[static_cast<size_t>(k)] += x;
        m_series[static_cast<size_t>(k)].SetColumn(block.columns[static_cast<size_t>(k)]);
    }
    m_seriesColumn = -1;
    m_columnSquares.assign(n, 0.0);
    // The diagonal of B'B needs the squares of column i; row i is summed instead, which is the
    // same for a symmetric W. The CAR form never reads these values.
    if (m_settings.form == CSpatialChainSettings::SAR) {
        const double* w = block.w;
        for (size_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (size_t j = 0; j < n; ++j)
                sum += w[i * n + j] * w[i * n + j];
            m_columnSquares[i] = sum;
        }
    }
    m_eta.assign(n, 0.0);
    m_work.assign(n, 0.0);
    // With phi all zero, W phi and B phi are zero as well, so the zeros set below are already
    // consistent and no product is needed.
    m_phi.assign(n, 0.0);
    m_lambda.assign(n, 0.0);
    m_bphi.assign(n, 0.0);
    m_wphi.assign(n, 0.0);
    m_symmetric = IsSymmetric(block.w, n);
    m_taupsi = settings.taupsi;
    m_tauphi = settings.tauphi;
    m_rho = settings.rho;
    m_width = kTuningWidth;
    m_stepLimit = kTuningStepLimit;
    m_betaWidth.assign(static_cast<size_t>(m_k), 0.0);
    m_betaMove.assign(static_cast<size_t>(m_k), 0.0);
    m_betaCount.assign(static_cast<size_t>(m_k), 0);
    m_taupsiWidth = m_taupsiMove = 0.0;
    m_taupsiCount = 0;
    m_phiWidth.assign(n, 0.0);
    m_phiMove.assign(n, 0.0);
    m_phiCount.assign(n, 0);
    // Needs m_beta and the block in place. PrepareModel comes last so that a variant finds the
    // whole engine state set.
    ComputeEta();
    PrepareModel();
}

void CSpatialChain::SetState(const std::vector<double>& phi, const std::vector<double>& lambda, double taupsi,
                             double tauphi, double rho)
{
    // Both vectors must hold one value per record, since later loops index them up to m_n. The
    // effects and rho have to be stored before RefreshBPhi, which reads them; beta and eta stay as
    // they were.
    m_phi = phi;
    m_lambda = lambda;
    m_taupsi = taupsi;
    m_tauphi = tauphi;
    m_rho = rho;
    RefreshBPhi();
    StateChanged();
}

double CSpatialChain::LogCondCoefficient(int k, double x)
{
    const double old = m_beta[static_cast<size_t>(k)];
    PrepareCoefficient(k);
    const double value = CoefficientDensity(k, x);
    // Puts beta_k back to its old value. Here the shift is zero, so eta stays untouched and only
    // the series moments are marked as no longer valid.
    SetCoefficient(k, old);
    return value;
}

double CSpatialChain::LogCondDispersion(double x)
{
    PrepareDispersion();
    return DispersionDensity(x);
}

void CSpatialChain::ComputeEta()
{
    // Sums eta from scratch; after this SetCoefficient shifts it by one column at a time.
    std::fill(m_eta.begin(), m_eta.end(), 0.0);
    for (int k = 0; k < m_k; ++k) {
        const double b = m_beta[static_cast<size_t>(k)];
        const std::vector<double>& x = m_block->columns[static_cast<size_t>(k)];
        for (int i = 0; i < m_n; ++i)
            m_eta[static_cast<size_t>(i)] += x[static_cast<size_t>(i)] * b;
    }
}

void CSpatialChain::TrackMove(double move, double& mean, int& count)
{
    ++count;
    // Running mean of |move| without storing the moves: 0.2 and then -0.4 give 0.2 and then 0.2 +
    // (0.4 - 0.2) / 2 = 0.3.
    mean += (std::fabs(move) - mean) / count;
}

double CSpatialChain::SliceDraw(const std::function<double(double)>& g, double x0, double width)
{
    return SliceSampleFrom(g, x0, width, m_stepLimit, m_uniform);
}

// --- the Poisson-Gamma model ---------------------------------------------------

void CSpatialChain::DrawLatent(bool, int)
{
    // Conjugate update: the Poisson count adds y_i to the shape and the exposure adds E_i to the
    // prior's taupsi / m_i. The coefficient, dispersion and effect steps that follow all condition
    // on these rates.
    for (int i = 0; i < m_n; ++i) {
        const auto s = static_cast<size_t>(i);
        m_lambda[s] = m_gamma.Gamma(m_block->y[s] + m_taupsi,
                                    m_taupsi * SafeExp(-m_eta[s] - m_phi[s]) + m_block->exposure[s]);
    }
}

double CSpatialChain::CoefficientDensity(int k, double x)
{
    // m_work holds lambda_i exp(-eta_i - phi_i) at the current beta_k.
    const double shift = x - m_beta[static_cast<size_t>(k)];
    const std::vector<double>& column = m_block->columns[static_cast<size_t>(k)];
    double sum = 0.0;
    for (int i = 0; i < m_n; ++i)
        sum += m_work[static_cast<size_t>(i)] * SafeExp(-column[static_cast<size_t>(i)] * shift);
    // The log density of the rates as a function of beta_k, terms without it dropped: ln m_i
    // contributes column_i x, and lambda_i / m_i contributes the stored product times
    // exp(-column_i shift). Eta itself is not touched while candidates are tried.
    return -m_taupsi * (m_columnSums[static_cast<size_t>(k)] * x + sum);
}

void CSpatialChain::PrepareCoefficient(int k)
{
    CExponentialSeries& series = m_series[static_cast<size_t>(k)];
    double* moments = series.Moments();
    // AddRecord accumulates into the moments, so those of the previous state must be cleared
    // first.
    std::fill(moments, moments + CExponentialSeries::kMoments, 0.0);
    const std::vector<double>& column = m_block->columns[static_cast<size_t>(k)];
    for (int i = 0; i < m_n; ++i) {
        const auto s = static_cast<size_t>(i);
        m_work[s] = m_lambda[s] * SafeExp(-m_eta[s] - m_phi[s]);
        series.AddRecord(m_work[s], column[s], moments);
    }
    // From here until the next SetCoefficient the moments belong to beta_k, and
    // CoefficientDensityAgainst may use them.
    m_seriesColumn = k;
}

double CSpatialChain::CoefficientDensityAgainst(int k, double x, double level)
{
    const auto K = static_cast<size_t>(k);
    const double shift = x - m_beta[K];
    // The full sum is taken when there is no shift, when the moments belong to another coefficient
    // or to none, and when taupsi is not positive; the negated test also catches a NaN.
    if (shift == 0.0 || m_seriesColumn != k || !(m_taupsi > 0.0))
        return CoefficientDensity(k, x);
    // The w_i are m_work's values themselves: no exponent of theirs.
    double bound = 0.0;
    // The series gives the sum from the moments, without a pass over the records, along with a
    // bound on its error. If that settles on which side of level the density lies, the value is
    // good enough for the slice step; otherwise the exact sum below decides.
    const double sum = m_series[K].Sum(shift, m_n, 0.0, bound);
    const auto density = [this, K, x](double terms) { return -m_taupsi * (m_columnSums[K] * x + terms); };
    if (const std::optional<double> decided = DensityBeyondLevel(density, sum, bound, level))
        return *decided;
    return CoefficientDensity(k, x);
}

void CSpatialChain::SetCoefficient(int k, double x)
{
    const auto K = static_cast<size_t>(k);
    const double shift = x - m_beta[K];
    // Moments and m_work were formed at the old beta_k, so PrepareCoefficient must run again
    // before the next density. Beta is overwritten last because the shift is measured from its old
    // value.
    m_seriesColumn = -1;
    if (shift != 0.0) {
        const std::vector<double>& column = m_block->columns[K];
        for (int i = 0; i < m_n; ++i)
            m_eta[static_cast<size_t>(i)] += column[static_cast<size_t>(i)] * shift;
    }
    m_beta[K] = x;
}

void CSpatialChain::CoefficientSweep(bool tuning, int t)
{
    for (int k = 0; k < m_k; ++k) {
        const auto K = static_cast<size_t>(k);
        PrepareCoefficient(k);
        const double old = m_beta[K];
        // Subtracting a standard exponential deviate from the log density is the same as
        // multiplying the density by a uniform one. The level is drawn here, not inside the
        // sampler, because CoefficientDensityAgainst needs it.
        const double level = CoefficientDensity(k, old) - m_uniform.Exponential();
        const double draw = SliceSample([&](double x) { return CoefficientDensityAgainst(k, x, level); }, old, level,
            tuning ? m_width : m_betaWidth[K], m_stepLimit, m_uniform);
        SetCoefficient(k, draw);
        // The first sweep still moves away from the starting values and is left out of the mean
        // that sets the width.
        if (tuning && t > 1)
            TrackMove(draw - old, m_betaMove[K], m_betaCount[K]);
    }
}

double CSpatialChain::DispersionDensity(double x) const
{
    // The logarithm and the Gamma density need x > 0. A NaN fails every comparison with a level,
    // so such a point never counts as inside the slice.
    if (!(x > 0.0))
        return kNaN;
    const double n = m_n;
    // The n Gamma log densities with shape x and rate x / m_i, less the terms free of x, plus the
    // Gamma(0.01, 0.01) prior: its exponent 0.01 - 1 gives the -0.99 ln x.
    return -n * LogGamma(x) + x * (n * std::log(x) - m_sumEta - m_sumPhi + m_sumLogLambda - m_sumRate) -
           0.99 * std::log(x) - 0.01 * x;
}

void CSpatialChain::PrepareDispersion()
{
    // Rates, eta and phi stand still during the dispersion step, so one pass here makes each later
    // density evaluation independent of n.
    m_sumEta = m_sumLogLambda = m_sumRate = m_sumPhi = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const auto s = static_cast<size_t>(i);
        m_sumEta += m_eta[s];
        m_sumPhi += m_phi[s];
        m_sumLogLambda += std::log(m_lambda[s]);
        m_sumRate += m_lambda[s] * SafeExp(-m_eta[s] - m_phi[s]);
    }
}

void CSpatialChain::SliceDispersionStep(bool tuning, int t)
{
    PrepareDispersion();
    const double old = m_taupsi;
    const double draw = SliceDraw([&](double x) { return DispersionDensity(x); }, old, tuning ? m_width : m_taupsiWidth);
    KeepDispersion(draw);
    if (tuning && t > 1)
        TrackMove(draw - old, m_taupsiMove, m_taupsiCount);
}

void CSpatialChain::DispersionStep(bool tuning, int t)
{
    SliceDispersionStep(tuning, t);
}

double CSpatialChain::PhiDataTerm(int i, double x) const
{
    const auto s = static_cast<size_t>(i);
    // One record's share of the rate density with x in place of phi_i; m_eta holds the regression
    // part only, so nothing has to be taken out first.
    return -SafeExp(-m_eta[s] - x) * m_lambda[s] * m_taupsi - m_taupsi * x;
}

double CSpatialChain::LogLikelihoodTerm(double y, double mean, double taupsi) const
{
    return CPoissonGammaModel::LogLikelihoodTerm(y, mean, taupsi);
}

double CSpatialChain::LogLikelihoodAt(const std::vector<double>& beta, double taupsi, const std::vector<double>& phi)
{
    // Eta is built from the arguments, not from m_eta, so any parameter values can be evaluated
    // without disturbing the chain.
    double sum = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const auto s = static_cast<size_t>(i);
        double eta = phi[s];
        for (int k = 0; k < m_k; ++k)
            eta += m_block->columns[static_cast<size_t>(k)][s] * beta[static_cast<size_t>(k)];
        sum += LogLikelihoodTerm(m_block->y[s], m_block->exposure[s] * SafeExp(eta), taupsi);
    }
    return sum;
}

// --- the spatial effects -----------------------------------------------------------

double CSpatialChain::NeighbourMean(int i) const
{
    const auto n = static_cast<size_t>(m_n);
    const auto s = static_cast<size_t>(i);
    // A record without neighbours would give 0 / 0. Its prior weight s_i is zero too, so in the
    // CAR path its effect is drawn from the data term alone.
    if (m_block->s[s] == 0.0)
        return 0.0;
    const double* row = m_block->w + s * n;
    double sum = 0.0;
    for (size_t j = 0; j < n; ++j)
        if (j != s)
            sum += row[j] * m_phi[j];
    // With rho = 0.5, two neighbours of weight 1 and effects 1 and 3, the mean is 0.5 * 4 / 2 = 1.
    return m_rho * sum / m_block->s[s];
}

double CSpatialChain::QDiagonal(int i) const
{
    const auto s = static_cast<size_t>(i);
    // Squares of column i of D - rho W, for a W with a zero diagonal: s_i = 2 from two unit
    // weights and rho = 0.5 give 4 + 0.25 * 2 = 4.5.
    if (m_settings.form == CSpatialChainSettings::SAR)
        return m_block->s[s] * m_block->s[s] + m_rho * m_rho * m_columnSquares[s];
    return m_block->s[s];
}

double CSpatialChain::QPhiRow(int i) const
{
    const auto s = static_cast<size_t>(i);
    // For the CAR form Q is B itself, so the kept product is already the answer. The SAR form
    // applies B' once more, reading row i of W as its column i.
    if (m_settings.form != CSpatialChainSettings::SAR)
        return m_bphi[s];
    const auto n = static_cast<size_t>(m_n);
    const double* row = m_block->w + s * n;
    double sum = 0.0;
    for (size_t k = 0; k < n; ++k)
        sum += row[k] * m_bphi[k];
    return m_block->s[s] * m_bphi[s] - m_rho * sum;
}

void CSpatialChain::RefreshBPhi()
{
    const auto n = static_cast<size_t>(m_n);
    const double* w = m_block->w;
    if (m_symmetric) {
        // Row i of W is its column i: the rows are read whole, many sums at once.
        SymmetricProduct(w, m_phi.data(), m_wphi.data(), n);
    } else {
        for (size_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (size_t j = 0; j < n; ++j)
                sum += w[i * n + j] * m_phi[j];
            m_wphi[i] = sum;
        }
    }
    for (size_t i = 0; i < n; ++i)
        m_bphi[i] = m_block->s[i] * m_phi[i] - m_rho * m_wphi[i];
}

void CSpatialChain::MoveBPhi(int i, double delta)
{
    const auto n = static_cast<size_t>(m_n);
    const auto s = static_cast<size_t>(i);
    // A change of phi_i adds delta times column i of B, which costs O(n) instead of a whole
    // product. With delta = 0.2, rho = 0.5 and weight 1, a neighbour's entry falls by 0.1. W phi
    // is not moved along and stays out of date until RefreshBPhi.
    SubtractScaled(m_bphi.data(), m_block->w + s * n, delta * m_rho, n);
    m_bphi[s] += delta * m_block->s[s];
}

double CSpatialChain::LogCondPhi(int i, double x)
{
    const auto s = static_cast<size_t>(i);
    double prior;
    if (UsesPrecision()) {
        const double q = QDiagonal(i);
        // Row i of Q phi without phi_i's own share, so r depends on the other effects only.
        const double r = QPhiRow(i) - q * m_phi[s];
        prior = -x * (x * q + 2.0 * r) * m_tauphi * 0.5;
    } else {
        const double mean = NeighbourMean(i);
        // Differs from the precision form only by a term free of x, which does not matter to a
        // slice step.
        prior = -(x - mean) * (x - mean) * m_block->s[s] * m_tauphi * 0.5;
    }
    return prior + PhiDataTerm(i, x);
}

void CSpatialChain::PhiSweep(bool tuning, int t)
{
    const bool precision = UsesPrecision();
    for (int i = 0; i < m_n; ++i) {
        const auto s = static_cast<size_t>(i);
        double a, c; // the prior as -tauphi/2 (a x^2 + 2 c x)
        if (precision) {
            a = QDiagonal(i);
            c = QPhiRow(i) - a * m_phi[s];
        } else {
            const double mean = NeighbourMean(i);
            a = m_block->s[s];
            // a (x - mean)^2 equals a x^2 - 2 a mean x plus a constant, hence c = -a mean.
            c = -a * mean;
        }
        // The density's terms by one reference, so that its function object
        // stays within std::function's own storage (no allocation a draw).
        struct {
            double tau, a, c;
            int i;
        } const term{m_tauphi * 0.5, a, c, i};
        const double old = m_phi[s];
        const double draw = SliceDraw(
            [this, &term](double x) { return -term.tau * x * (term.a * x + 2.0 * term.c) + PhiDataTerm(term.i, x); },
            old, tuning ? m_width : m_phiWidth[s]);
        m_phi[s] = draw;
        // The next record's row of Q phi must already see this draw. The CAR path reads m_phi
        // directly and needs no such update.
        if (precision && draw != old)
            MoveBPhi(i, draw - old);
        if (tuning && t > 2)
            TrackMove(draw - old, m_phiMove[s], m_phiCount[s]);
    }
    // W phi for tauphi and rho (and a fresh B phi, free of rounding drift).
    RefreshBPhi();
}

double CSpatialChain::QuadraticForm(double rho) const
{
    // The form is a polynomial in rho whose coefficients come from W phi, so any rho costs O(n),
    // provided m_wphi matches m_phi. For one SAR record with d = 2 and W phi = 1, rho = 0.5 gives
    // 4 - 0.5 * 4 + 0.25 * 1 = 2.25 = (2 - 0.5)^2.
    double a = 0.0, b = 0.0, c = 0.0;
    for (int i = 0; i < m_n; ++i) {
        const auto s = static_cast<size_t>(i);
        const double d = m_block->s[s] * m_phi[s];
        if (m_settings.form == CSpatialChainSettings::SAR) {
            a += d * d;
            b += 2.0 * d * m_wphi[s];
            c += m_wphi[s] * m_wphi[s];
        } else {
            a += d * m_phi[s];
            b += m_phi[s] * m_wphi[s];
        }
    }
    return a - rho * b + rho * rho * c;
}

void CSpatialChain::DrawTauphi()
{
    // Conjugate draw: n normal effects add n / 2 to the prior's shape and half the quadratic form
    // to its rate.
    m_tauphi = TauphiShift() + m_gamma.Gamma(m_n / 2.0 + 0.01, QuadraticForm(m_rho) / 2.0 + 0.01);
}

double CSpatialChain::LogCondRho(double x)
{
    double logDet = 0.0;
    // The determinant of D - x W is that of D, a constant here, times the product of 1 - x mu. The
    // floor keeps the logarithm finite if a factor reaches zero or below.
    for (double mu : m_block->mu)
        logDet += std::log(std::max(1.0 - x * mu, 1e-300));
    // The density holds the square root of det Q: half of ln det B for CAR, but all of it for SAR,
    // where det Q is det B squared.
    const double c = m_settings.form == CSpatialChainSettings::SAR ? 1.0 : 0.5;
    return c * logDet - QuadraticForm(x) * m_tauphi * 0.5;
}

void CSpatialChain::RhoStep()
{
    const double x0 = m_rho;
    const double level = LogCondRho(x0) - m_uniform.Exponential();
    // The interval starts as the whole support of the uniform prior, so rho needs neither a width
    // nor tuning.
    double left = 0.0, right = 1.0;
    double draw = x0;
    for (int step = 0; step < kMaxShrinkSteps; ++step) {
        const double x1 = left + m_uniform.Uniform() * (right - left);
        if (LogCondRho(x1) >= level) {
            draw = x1;
            break;
        }
        // A rejected point becomes the end on its own side, so x0 always stays inside. With x0 =
        // 0.5, a rejected 0.8 leaves (0, 0.8) for the next try.
        if (x1 >= x0)
            right = x1;
        else
            left = x1;
    }
    m_rho = draw;
    // B phi depends on rho, W phi does not: the new values follow in O(n) and the next effect
    // sweep starts from a matching B phi.
    for (int i = 0; i < m_n; ++i) {
        const auto s = static_cast<size_t>(i);
        m_bphi[s] = m_block->s[s] * m_phi[s] - m_rho * m_wphi[s];
    }
}

void CSpatialChain::EndTuning()
{
    // Twice the mean move, so 0.15 gives a width of 0.3; a parameter with no recorded move keeps
    // the starting width, since a zero width could not leave the old value.
    auto width = [](double meanMove) { return meanMove > 0.0 ? 2.0 * meanMove : kTuningWidth; };
    for (int k = 0; k < m_k; ++k)
        m_betaWidth[static_cast<size_t>(k)] = width(m_betaMove[static_cast<size_t>(k)]);
    m_taupsiWidth = width(m_taupsiMove);
    for (int i = 0; i < m_n; ++i)
        m_phiWidth[static_cast<size_t>(i)] = width(m_phiMove[static_cast<size_t>(i)]);
    m_stepLimit /= 2;
    EndModelTuning();
}

bool CSpatialChain::Run(const CSpatialBlock& block, const CSpatialChainSettings& settings, std::vector<double>& beta,
                        CSpatialDraws& draws, const std::function<bool(int)>& progress)
{
    // The slice draws of a block thus do not depend on the blocks run before it, while the Gamma
    // stream goes on.
    m_uniform.Restart();
    Prepare(block, settings, beta);
    // A burn-in as long as the run or longer leaves empty chains instead of a negative size.
    const int K = std::max(0, settings.iterations - settings.burnIn);
    // Prepare must come first, as it sets m_k and m_n.
    draws.chains.assign(static_cast<size_t>(m_k + SLOT_BETA), std::vector<double>(static_cast<size_t>(K), 0.0));
    draws.phiSums.assign(static_cast<size_t>(m_n), 0.0);
    draws.logLikelihoodSum = 0.0;
    draws.lastLogLikelihood = 0.0;
    draws.kept = 0;
    for (int t = 1; t <= TuningIterations(); ++t) {
        DrawLatent(true, t);
        CoefficientSweep(true, t);
        DispersionStep(true, t);
        PhiSweep(true, t);
        DrawTauphi();
        RhoStep();
    }
    EndTuning();
    for (int t = 1; t <= settings.iterations; ++t) {
        const bool keep = t > settings.burnIn;
        // Meaningful only when keep is true: with a burn-in of 100, t = 101 gives place 0. Before
        // that the value wraps round and is not used.
        const auto place = static_cast<size_t>(t - settings.burnIn - 1);
        DrawLatent(false, t);
        CoefficientSweep(false, t);
        DispersionStep(false, t);
        PhiSweep(false, t);
        // Stored before tauphi and rho are drawn, because the likelihood does not depend on them;
        // their new values go to the same place below, and only then is the draw counted.
        if (keep) {
            for (int k = 0; k < m_k; ++k)
                draws.chains[static_cast<size_t>(SLOT_BETA + k)][place] = m_beta[static_cast<size_t>(k)];
            draws.chains[SLOT_TAUPSI][place] = m_taupsi;
            double sum = 0.0;
            for (int i = 0; i < m_n; ++i) {
                draws.phiSums[static_cast<size_t>(i)] += m_phi[static_cast<size_t>(i)];
                sum += m_phi[static_cast<size_t>(i)];
            }
            draws.chains[SLOT_MEANPHI][place] = m_n > 0 ? sum / m_n : 0.0;
            if (LogLikelihoodInChain()) {
                const double ll = LogLikelihoodAt(m_beta, m_taupsi, m_phi);
                draws.logLikelihoodSum += ll;
                draws.lastLogLikelihood = ll;
            }
        }
        DrawTauphi();
        RhoStep();
        if (keep) {
            draws.chains[SLOT_TAUPHI][place] = m_tauphi;
            draws.chains[SLOT_RHO][place] = m_rho;
            ++draws.kept;
        }
        // Asked after the iteration is complete, so beta is a finished draw also when the chain
        // stops early; the chains' places from draws.kept on still hold zeros.
        if (!progress(t)) {
            beta = m_beta;
            return false;
        }
    }
    beta = m_beta;
    return true;
}
