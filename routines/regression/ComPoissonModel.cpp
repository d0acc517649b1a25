/*
 * Evaluates the count model's normalising sum and builds the chain's densities and the final fit
 * on it. CComPoissonNormaliser walks the series outward from its largest term, reusing a power
 * table that holds for one nu at a time. CComPoissonModel keeps the block's fixed sums and linear
 * predictors, and for each trial value sets the pass fields and has the density pool add up the
 * log normalisers chunk by chunk. A block must be set before any density is asked for, and
 * PrepareDispersion must precede the trials of nu. ComPoissonFit works apart from the chain, with
 * a normaliser of its own.
 */
#include "routines/regression/ComPoissonModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kLogTwoPi = 1.8378770664093453;
// ν·η and ν·ln m beyond this are summed term by term (exp of each ratio)
// instead of through the tables' powers, which would overflow.
constexpr double kPowerLimit = 600.0;

struct CLogTables {
    std::vector<double> logFactorial;
    std::vector<double> log;
    CLogTables()
        : logFactorial(CComPoissonNormaliser::kCapacity + 1), log(CComPoissonNormaliser::kCapacity + 1)
    {
        log[0] = -std::numeric_limits<double>::infinity();
        for (size_t m = 0; m < logFactorial.size(); ++m) {
            logFactorial[m] = std::lgamma(static_cast<double>(m) + 1.0);
            if (m > 0)
                log[m] = std::log(static_cast<double>(m));
        }
    }
};

// Built once on first use, which the language makes thread-safe for a local static, and constant
// afterwards, so all normalisers can read it from several threads without a lock.
const CLogTables& Tables()
{
    static const CLogTables tables;
    return tables;
}

double LogFactorialOf(double y)
{
    return y >= 0.0 && y <= CComPoissonNormaliser::kCapacity ? Tables().logFactorial[static_cast<size_t>(y)]
                                                              : std::lgamma(y + 1.0);
}

}  // namespace

CComPoissonNormaliser::CComPoissonNormaliser()
    : m_logFactorial(&Tables().logFactorial), m_log(&Tables().log)
{
    Reserve(255);
}

void CComPoissonNormaliser::Reserve(int m)
{
    const auto size = static_cast<size_t>(std::min(m, static_cast<int>(kCapacity)) + 1);
    // Growth at least doubles up to the capacity, to keep reallocations rare: from 256 entries, a
    // request for count 300 gives 512.
    if (m_power.size() < size)
        m_power.resize(std::max(size, std::min(2 * m_power.size(), static_cast<size_t>(kCapacity) + 1)));
}

void CComPoissonNormaliser::SetNu(double nu)
{
    // An unchanged nu keeps the powers already filled, which is what makes repeated coefficient
    // trials cheap.
    if (nu == m_nu)
        return;
    m_nu = nu;
    m_powerValid = 0;
    // The largest logarithm is ln 65536, about 11.09, so the powers are used for nu below about
    // 54.
    m_usePowers = nu * (*m_log)[kCapacity] < kPowerLimit;
}

void CComPoissonNormaliser::ExtendPowers(int m)
{
    if (static_cast<size_t>(m) >= m_power.size())
        Reserve(m);
    // Continues after the last valid entry, so the entries from 1 to m_powerValid have no gaps.
    // Entry 0 is never read, since ratios start at m = 1.
    for (int q = m_powerValid + 1; q <= m; ++q)
        m_power[static_cast<size_t>(q)] = std::exp(-m_nu * (*m_log)[static_cast<size_t>(q)]);
    m_powerValid = m;
}

template <bool kMoments> CComPoissonMoments CComPoissonNormaliser::Walk(double eta)
{
    CComPoissonMoments result;
    const double nu = m_nu;
    // Written as a negation so that a NaN nu is caught as well.
    if (!(nu > 0.0) || std::isnan(eta)) {
        result.logS = result.mean = result.variance = std::numeric_limits<double>::quiet_NaN();
        return result;
    }
    // Lambda is 0 here and only the term for count 0 remains, which is 1; the zero defaults are
    // its log, mean and variance.
    if (eta == -std::numeric_limits<double>::infinity())
        return result;
    if (eta > std::log(kCapacity / 2.0)) {
        // The most likely count lies beyond the tables: the asymptotic form.
        const double lambda = std::exp(eta);
        result.logS = nu * lambda - (nu - 1.0) / 2.0 * (eta + kLogTwoPi) - 0.5 * std::log(nu);
        result.mean = lambda + 1.0 / (2.0 * nu) - 0.5;
        result.variance = lambda / nu;
        return result;
    }
    const double lambda = std::exp(eta);
    const int mode = lambda >= 1.0 ? static_cast<int>(std::floor(lambda)) : 0;
    // A value of 0 tells Ratio to take an exponential for each term instead of using the power
    // table.
    const double lambdaNu = m_usePowers && std::fabs(nu * eta) < kPowerLimit ? std::exp(nu * eta) : 0.0;
    // Terms relative to the largest, exp(nu (mode eta - ln mode!)).
    double sum = 1.0, first = 0.0, second = 0.0;
    double w = 1.0;
    // Above the mode each ratio is below 1, so the terms only shrink and the first negligible one
    // can end the walk. With nu = 1 and eta = 0 the mode is 1 and the terms 1/2, 1/6, 1/24 and so
    // on bring the sum to e - 1.
    for (int m = mode + 1; m <= kCapacity; ++m) {
        w *= Ratio(m, lambdaNu, eta);
        sum += w;
        if (kMoments) {
            const double d = m - mode;
            first += d * w;
            second += d * d * w;
        }
        if (w < kRelativeTail * sum)
            break;
    }
    w = 1.0;
    for (int m = mode; m >= 1; --m) {
        // Dividing by the ratio of m steps down to term m - 1, hence the offset m - 1 - mode
        // below. In the same example this adds 1 for count 0, the sum becomes e and logS is 1.
        w /= Ratio(m, lambdaNu, eta);
        sum += w;
        if (kMoments) {
            const double d = m - 1 - mode;
            first += d * w;
            second += d * d * w;
        }
        if (w < kRelativeTail * sum)
            break;
    }
    // Puts back the largest term, which was factored out so that the sum itself cannot overflow.
    result.logS = nu * (mode * eta - (*m_logFactorial)[static_cast<size_t>(mode)]) + std::log(sum);
    if (kMoments) {
        const double shift = first / sum;
        result.mean = mode + shift;
        // Offsets from the mode leave the variance unchanged and keep the numbers small; the floor
        // at 0 absorbs rounding when nearly all weight is on one count.
        result.variance = std::max(0.0, second / sum - shift * shift);
    }
    return result;
}

double CComPoissonNormaliser::LogS(double eta)
{
    return Walk<false>(eta).logS;
}

CComPoissonMoments CComPoissonNormaliser::Moments(double eta)
{
    return Walk<true>(eta);
}

double ComPoissonLogProbability(CComPoissonNormaliser& normaliser, double y, double eta)
{
    // The nu used is the one last set on the normaliser, so SetNu has to come first.
    return normaliser.GetNu() * (y * eta - LogFactorialOf(y)) - normaliser.LogS(eta);
}

double ComPoissonSaturatedEta(CComPoissonNormaliser& normaliser, double y)
{
    // The mean rises with eta (its derivative is nu times the variance):
    // bracket the root, then Newton steps kept inside the bracket.
    auto mean = [&](double eta) { return normaliser.Moments(eta).mean; };
    // Needs y > 0, since the logarithm of 0 would give no finite bracket.
    double low = std::log(y) - 1.0, high = std::log(y) + 1.0;
    for (double step = 1.0; mean(low) > y && step < 1e4; step *= 2.0)
        low -= step;
    for (double step = 1.0; mean(high) < y && step < 1e4; step *= 2.0)
        high += step;
    double eta = std::log(y);
    if (eta < low || eta > high)
        eta = 0.5 * (low + high);
    for (int iteration = 0; iteration < 200; ++iteration) {
        const CComPoissonMoments m = normaliser.Moments(eta);
        const double gap = m.mean - y;
        if (std::fabs(gap) <= 1e-13 * y)
            break;
        if (gap > 0.0)
            high = eta;
        else
            low = eta;
        const double slope = normaliser.GetNu() * m.variance;
        double next = slope > 0.0 ? eta - gap / slope : 0.5 * (low + high);
        // Falls back to the midpoint when the Newton step leaves the bracket or is NaN, so the
        // bracket keeps shrinking around the root.
        if (!(next > low && next < high))
            next = 0.5 * (low + high);
        if (next == eta || high - low < 1e-15 * std::max(1.0, std::fabs(eta)))
            break;
        eta = next;
    }
    return eta;
}

CComPoissonFit ComPoissonFit(const std::vector<double>& y, const std::vector<double>& eta, double nu)
{
    CComPoissonFit fit;
    CComPoissonNormaliser normaliser;
    normaliser.SetNu(nu);
    fit.mean.resize(y.size());
    fit.variance.resize(y.size());
    for (size_t i = 0; i < y.size(); ++i) {
        const CComPoissonMoments m = normaliser.Moments(eta[i]);
        fit.mean[i] = m.mean;
        fit.variance[i] = m.variance;
        // Reuses logS from the moments just taken, which saves a second walk for the record.
        const double logP = nu * (y[i] * eta[i] - LogFactorialOf(y[i])) - m.logS;
        fit.logLikelihood += logP;
        // A record with zero variance adds nothing to the chi-square, which avoids a division by
        // zero.
        if (m.variance > 0.0)
            fit.pearson += (y[i] - m.mean) * (y[i] - m.mean) / m.variance;
        // The saturated model gives y = 0 the probability 1.
        const double saturated =
            y[i] > 0.0 ? ComPoissonLogProbability(normaliser, y[i], ComPoissonSaturatedEta(normaliser, y[i])) : 0.0;
        fit.deviance += 2.0 * (saturated - logP);
    }
    return fit;
}

CComPoissonModel::CComPoissonModel(CDensityPool& pool) : m_pool(pool) {}

void CComPoissonModel::SetBlock(const CMcmcBlock& block)
{
    TakeBlock(block, m_block, m_b, m_base, m_eta);
    const auto n = static_cast<size_t>(m_block.n);
    // These sums depend only on the block's data, so they are taken once here and not at every
    // trial value.
    m_xy = ColumnResponseSums(m_block);
    m_sumLogFactorial = 0.0;
    for (size_t i = 0; i < n; ++i)
        m_sumLogFactorial += LogFactorialOf(m_block.y[i]);
    m_pool.Reserve(m_block.n);
    // Rounded up, with one chunk even for an empty block. The normalisers must exist before a
    // pass, because the chunk function only indexes them.
    const size_t chunks = (std::max<size_t>(n, 1) + CDensityPool::kChunkRecords - 1) / CDensityPool::kChunkRecords;
    if (m_normalisers.size() < chunks)
        m_normalisers.resize(chunks);
}

double CComPoissonModel::NormaliserChunk(const void* context, int begin, int end)
{
    const auto& self = *static_cast<const CComPoissonModel*>(context);
    // Each chunk has its own normaliser because a walk may extend the power table, which threads
    // could not share.
    CComPoissonNormaliser& normaliser = self.m_normalisers[static_cast<size_t>(begin / CDensityPool::kChunkRecords)];
    normaliser.SetNu(self.m_passNu);
    const double* eta = self.m_eta.data();
    double sum = 0.0;
    if (self.m_passColumn >= 0) {
        const double* x = self.m_block.columns[static_cast<size_t>(self.m_passColumn)].data();
        const double shift = self.m_passShift;
        for (int i = begin; i < end; ++i)
            sum += normaliser.LogS(eta[i] + x[i] * shift);
    } else {
        for (int i = begin; i < end; ++i)
            sum += normaliser.LogS(eta[i]);
    }
    return sum;
}

double CComPoissonModel::LogNormalisers() const
{
    // The pass fields are mutable so that const methods can set them; two passes on the same model
    // must therefore not overlap.
    m_passColumn = -1;
    m_passNu = m_nu;
    return m_pool.Sum(m_block.n, &NormaliserChunk, this);
}

double CComPoissonModel::LogCondDensity(int j, double v)
{
    const auto s = static_cast<size_t>(j);
    m_b[s] = v;
    m_passColumn = j;
    // m_eta stays at the coefficients in m_base and the chunks add the difference on the fly: with
    // a base of 0.5 and a trial of 0.8, each record's predictor moves by 0.3 times its x.
    m_passShift = v - m_base[s];
    m_passNu = m_nu;
    ++m_evaluations;
    // Terms of the other coefficients are constant in v and left out, so values compare only
    // between trials of the same coefficient.
    return m_nu * (v * m_xy[s] - m_sumLogFactorial) - m_pool.Sum(m_block.n, &NormaliserChunk, this);
}

void CComPoissonModel::SetCoefficient(int j, double v)
{
    MoveCoefficient(m_block, j, v, m_b, m_base, m_eta);
}

void CComPoissonModel::PrepareDispersion()
{
    ComputeLinearPredictors();
    double sum = 0.0;
    for (size_t i = 0; i < m_eta.size(); ++i)
        sum += m_block.y[i] * m_eta[i];
    // Kept for all trials of nu that follow; it goes stale as soon as a coefficient changes.
    m_sumYEta = sum;
}

double CComPoissonModel::LogDispersionDensity(double t) const
{
    if (!(t > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    m_passColumn = -1;
    // The trial value travels in the pass field only; m_nu changes through SetDispersion.
    m_passNu = t;
    ++m_evaluations;
    const double normalisers = m_pool.Sum(m_block.n, &NormaliserChunk, this);
    // The last two terms are the log of the Gamma(0.01, 0.01) prior without its constant: (0.01 -
    // 1) ln t - 0.01 t.
    return t * (m_sumYEta - m_sumLogFactorial) - normalisers - 0.99 * std::log(t) - 0.01 * t;
}

double CComPoissonModel::LogLikelihood()
{
    // Refreshes the predictors and m_sumYEta first, so that both parts of the result belong to the
    // current coefficients.
    PrepareDispersion();
    return m_nu * (m_sumYEta - m_sumLogFactorial) - LogNormalisers();
}
