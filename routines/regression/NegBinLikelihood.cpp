/*
 * Sums a negative binomial log-likelihood over a block's records, keeping apart what depends on
 * the counts alone and what changes with phi. SetCounts prepares the former once per block; Sum
 * refreshes the latter and lets the pool add up Chunk over ranges of records. The counts given to
 * SetCounts must be those of the block passed to Sum, since the stored values are looked up by
 * record position.
 */
#include "routines/regression/NegBinLikelihood.h"

#include <cmath>
#include <map>

#include "data/statistics/Distributions.h"

void CNegBinLikelihood::SetCounts(const std::vector<double>& y)
{
    const size_t n = y.size();
    m_logFactorial.assign(n, 0.0);
    m_distinctIndex.assign(n, 0);
    std::map<double, int> distinct;
    // The zeros are placeholders: positions are given below, once duplicates have merged. Counts
    // {3, 0, 3} give m_distinctY {0, 3} and m_distinctIndex {1, 0, 1}.
    for (size_t i = 0; i < n; ++i)
        distinct.emplace(y[i], 0);
    m_distinctY.clear();
    for (auto& [value, index] : distinct) {
        index = static_cast<int>(m_distinctY.size());
        m_distinctY.push_back(value);
    }
    m_distinctLogGamma.assign(m_distinctY.size(), 0.0);
    for (size_t i = 0; i < n; ++i) {
        m_logFactorial[i] = LogGamma(y[i] + 1.0);
        m_distinctIndex[i] = distinct[y[i]];
    }
}

double CNegBinLikelihood::Chunk(const void* context, int begin, int end)
{
    const auto& pass = *static_cast<const Pass*>(context);
    const auto& self = *pass.self;
    const auto& block = *pass.block;
    const double phi = pass.phi;
    // Terms in phi alone are the same for each record, so they are computed once per range.
    const double logGammaPhi = LogGamma(phi);
    const double phiLogPhi = phi * std::log(phi);
    double sum = 0.0;
    for (int i = begin; i < end; ++i) {
        const auto s = static_cast<size_t>(i);
        const double mu = block.exposure[s] * SafeExp(pass.eta[s]);
        // Written as negated comparisons so that a NaN is skipped too.
        if (!(mu > 0.0) || !(phi + mu > 0.0))
            continue;
        const double y = block.y[s];
        // With phi = 1, y = 0 and mu = 1 only the last term is left: -ln 2, about -0.693.
        sum += self.m_distinctLogGamma[static_cast<size_t>(self.m_distinctIndex[s])] - self.m_logFactorial[s] -
               logGammaPhi + y * std::log(mu) + phiLogPhi - (phi + y) * std::log(phi + mu);
    }
    return sum;
}

double CNegBinLikelihood::Sum(CDensityPool& pool, const CMcmcBlock& block, const std::vector<double>& eta, double phi)
{
    // Must be complete before the pool starts, because Chunk reads these values. They belong to
    // one phi, so two sums on the same object must not overlap.
    for (size_t u = 0; u < m_distinctY.size(); ++u)
        m_distinctLogGamma[u] = LogGamma(phi + m_distinctY[u]);
    const Pass pass{this, &block, eta.data(), phi};
    return pool.Sum(block.n, &Chunk, &pass);
}
