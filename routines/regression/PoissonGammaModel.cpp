#include "routines/regression/PoissonGammaModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "data/statistics/Distributions.h"
#include "routines/regression/McmcExp.h"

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
    m_logFactorial.resize(static_cast<size_t>(n));
    m_distinctIndex.resize(static_cast<size_t>(n));
    std::map<double, int> distinct;
    for (int i = 0; i < n; ++i)
        distinct.emplace(m_block.y[static_cast<size_t>(i)], 0);
    m_distinctY.clear();
    for (auto& [value, index] : distinct) {
        index = static_cast<int>(m_distinctY.size());
        m_distinctY.push_back(value);
    }
    m_distinctLogGamma.assign(m_distinctY.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        const double y = m_block.y[static_cast<size_t>(i)];
        m_logFactorial[static_cast<size_t>(i)] = LogGamma(y + 1.0);
        m_distinctIndex[static_cast<size_t>(i)] = distinct[y];
    }
    m_pool.Reserve(n);
    m_columnMiddle.assign(k, 0.0);
    m_columnHalfRange.assign(k, 0.0);
    m_columnMax.assign(k, 0.0);
    for (size_t j = 0; j < k && n > 0; ++j) {
        const auto [low, high] = std::minmax_element(m_block.columns[j].begin(), m_block.columns[j].end());
        m_columnMiddle[j] = 0.5 * (*low + *high);
        m_columnHalfRange[j] = 0.5 * (*high - *low);
        m_columnMax[j] = std::max(std::fabs(*low), std::fabs(*high));
    }
    const int chunks = (std::max(n, 1) + CDensityPool::kChunkRecords - 1) / CDensityPool::kChunkRecords;
    m_chunkMoments.assign(static_cast<size_t>(chunks) * (kMoments + 1), 0.0);
    m_phi = 1.0;
    ForgetSums();
}

void CPoissonGammaModel::ForgetSums()
{
    m_lastColumn = -1;
    m_stateSumKnown = false;
    m_prepared = -1;
}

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
    double moments[kMoments] = {};
    double etaMax = 0.0;
    const double middle = self.m_columnMiddle[static_cast<size_t>(self.m_passColumn)];
    for (int start = begin; start < end; start += kPiece) {
        const int count = std::min(kPiece, end - start);
        for (int k = 0; k < count; ++k)
            terms[k] = -(eta[start + k] + x[start + k] * shift);
        SafeExpArray(terms, terms, count);
        for (int k = 0; k < count; ++k)
            sum += rates[start + k] * terms[k];
        if (!self.m_passMoments)
            continue;
        for (int k = 0; k < count; ++k) {
            const double d = x[start + k] - middle;
            double power = rates[start + k] * terms[k];
            moments[0] += power;
            for (int q = 1; q < kMoments; ++q) {
                power *= d;
                moments[q] += power;
            }
            etaMax = std::max(etaMax, std::fabs(eta[start + k]));
        }
    }
    if (self.m_passMoments) {
        double* slot
            = self.m_chunkMoments.data() + static_cast<size_t>(begin / CDensityPool::kChunkRecords) * (kMoments + 1);
        std::copy(moments, moments + kMoments, slot);
        slot[kMoments] = etaMax;
    }
    return sum;
}

void CPoissonGammaModel::PrepareCoefficient(int j)
{
    ++m_evaluations;
    m_passColumn = j;
    m_passShift = 0.0;
    m_passMoments = true;
    m_stateSum = m_pool.Sum(m_block.n, &CoefficientChunk, this);
    m_passMoments = false;
    m_stateSumKnown = true;
    std::fill(m_moments, m_moments + kMoments, 0.0);
    m_etaMax = 0.0;
    for (int begin = 0; begin < m_block.n; begin += CDensityPool::kChunkRecords) {
        const double* slot
            = m_chunkMoments.data() + static_cast<size_t>(begin / CDensityPool::kChunkRecords) * (kMoments + 1);
        for (int q = 0; q < kMoments; ++q)
            m_moments[q] += slot[q];
        m_etaMax = std::max(m_etaMax, slot[kMoments]);
    }
    m_prepared = j;
}

double CPoissonGammaModel::DensityAt(int j, double v, double sum) const
{
    return -m_phi * (m_sums[static_cast<size_t>(j)] * v + sum);
}

double CPoissonGammaModel::LogCondDensity(int j, double v)
{
    const auto s = static_cast<size_t>(j);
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
    if (shift == 0.0 || !(m_phi > 0.0))
        return LogCondDensity(j, v);
    if (m_prepared != j)
        PrepareCoefficient(j);
    m_b[s] = v;
    // The polynomial: sum over q of (-d)^q / q! times moment q, times e^(-c d).
    const double reach = m_columnHalfRange[s] * std::fabs(shift);
    double term = 1.0, polynomial = m_moments[0], remainder = 1.0;
    for (int q = 1; q < kMoments; ++q) {
        term *= -shift / q;
        polynomial += term * m_moments[q];
        remainder *= reach / q;
    }
    remainder *= reach / kMoments;
    const double scale = std::exp(-m_columnMiddle[s] * shift);
    const double sum = scale * polynomial;
    // Both sums next to the exact sum at the stored values, with u = 2^-53,
    // U = e^(-c d) e^(|d| h) sum w_i (h the half range; every term is at
    // most its share of U):
    // - the pass: each exponent within u (|eta_i| + 2 |x_ij d|), the
    //   exponential within an ulp and the product within u, n - 1 additions
    //   of positive terms: (n + 4 + max |eta_i| + 2 max |x_ij d|) u U;
    // - the polynomial: each w_i within 3u, the moments within (n + q + 1) u
    //   of their terms' sum, its evaluation within (2 kMoments + 2) u, e^(-c
    //   d) within an ulp, and the remainder of the series, at most U (|d|
    //   h)^kMoments / kMoments!.
    // The bound is twice and more of each term. The exponents stay within
    // SafeExp's range (690 against its clamp at 700).
    const double n = static_cast<double>(m_block.n);
    const double stretch = m_columnMax[s] * std::fabs(shift);
    const double envelope = scale * m_moments[0] * std::exp(reach);
    const double bound = envelope
            * (std::numeric_limits<double>::epsilon()
                    * (4.0 * n + 8.0 * kMoments + 64.0 + 2.0 * m_etaMax + 4.0 * stretch)
                + 2.0 * remainder)
        + (16.0 * n + 1024.0) * std::numeric_limits<double>::min();
    if (m_etaMax + stretch < 690.0) {
        const auto density = [this, j, v](double terms) { return DensityAt(j, v, terms); };
        if (const std::optional<double> decided = DensityBeyondLevel(density, sum, bound, level))
            return *decided;
    }
    return LogCondDensity(j, v);
}

void CPoissonGammaModel::SetCoefficient(int j, double v)
{
    const auto s = static_cast<size_t>(j);
    m_b[s] = v;
    const double shift = v - m_base[s];
    if (shift != 0.0) {
        m_prepared = -1;
        const double* x = m_block.columns[s].data();
        for (int i = 0; i < m_block.n; ++i)
            m_eta[static_cast<size_t>(i)] += x[i] * shift;
        // The last pass at this value summed exactly the new state's terms.
        m_stateSumKnown = m_lastColumn == j && m_lastValue == v;
        m_stateSum = m_lastSum;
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
    if (!(phi > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double n = m_block.n;
    const double logPhi = std::log(phi);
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
        m_rates[s] = m_rateStream.Gamma(m_block.y[s] + m_phi, m_phi * SafeExp(-m_eta[s]) + m_block.exposure[s]);
    }
}

double CPoissonGammaModel::LogLikelihoodTerm(double y, double mu, double phi)
{
    if (!(mu > 0.0) || !(phi > 0.0) || !(phi + mu > 0.0))
        return 0.0;
    return LogGamma(phi + y) - LogGamma(y + 1.0) - LogGamma(phi) + y * std::log(mu) + phi * std::log(phi) -
           (phi + y) * std::log(phi + mu);
}

double CPoissonGammaModel::LikelihoodChunk(const void* context, int begin, int end)
{
    const auto& self = *static_cast<const CPoissonGammaModel*>(context);
    const double phi = self.m_phi;
    const double logGammaPhi = LogGamma(phi);
    const double phiLogPhi = phi * std::log(phi);
    double sum = 0.0;
    for (int i = begin; i < end; ++i) {
        const auto s = static_cast<size_t>(i);
        const double mu = self.m_block.exposure[s] * SafeExp(self.m_eta[s]);
        if (!(mu > 0.0) || !(phi + mu > 0.0))
            continue;
        const double y = self.m_block.y[s];
        sum += self.m_distinctLogGamma[static_cast<size_t>(self.m_distinctIndex[s])] - self.m_logFactorial[s] -
               logGammaPhi + y * std::log(mu) + phiLogPhi - (phi + y) * std::log(phi + mu);
    }
    return sum;
}

double CPoissonGammaModel::LogLikelihood()
{
    if (!(m_phi > 0.0))
        return 0.0;
    ComputeLinearPredictors();
    for (size_t u = 0; u < m_distinctY.size(); ++u)
        m_distinctLogGamma[u] = LogGamma(m_phi + m_distinctY[u]);
    return m_pool.Sum(m_block.n, &LikelihoodChunk, this);
}
