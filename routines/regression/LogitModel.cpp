/*
 * Evaluates the logit log density and log-likelihood as sums over record ranges, which the pool
 * requests through static chunk functions. A trial value reaches the chunks through m_passColumn
 * and m_passShift, so a model can run only one density pass at a time. m_eta stays at the base
 * coefficients during the trials, until SetCoefficient moves it.
 */
#include "routines/regression/LogitModel.h"

#include <algorithm>
#include <cmath>

double LogOnePlusExp(double eta)
{
    // Either branch exponentiates a number at or below 0: eta = 800 gives 800 + log1p(e^-800) =
    // 800, where e^800 would overflow.
    return eta > 0.0 ? eta + std::log1p(std::exp(-eta)) : std::log1p(std::exp(eta));
}

CLogitModel::CLogitModel(CDensityPool& pool) : m_pool(pool) {}

void CLogitModel::SetBlock(const CMcmcBlock& block)
{
    TakeBlock(block, m_block, m_b, m_base, m_eta);
    m_xy = ColumnResponseSums(m_block);
    m_pool.Reserve(m_block.n);
}

double CLogitModel::CoefficientChunk(const void* context, int begin, int end)
{
    const auto& self = *static_cast<const CLogitModel*>(context);
    const double* x = self.m_block.columns[static_cast<size_t>(self.m_passColumn)].data();
    const double* eta = self.m_eta.data();
    const double shift = self.m_passShift;
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += LogOnePlusExp(eta[i] + x[i] * shift);
    return sum;
}

double CLogitModel::LogCondDensity(int j, double v)
{
    const auto s = static_cast<size_t>(j);
    m_b[s] = v;
    m_passColumn = j;
    // With m_base[j] = 0.5 and v = 0.7 the chunks see eta_i + 0.2 x_i.
    m_passShift = v - m_base[s];
    ++m_evaluations;
    // The y_i terms of the other coefficients do not depend on v and are left out.
    return v * m_xy[s] - m_pool.Sum(m_block.n, &CoefficientChunk, this);
}

void CLogitModel::SetCoefficient(int j, double v)
{
    MoveCoefficient(m_block, j, v, m_b, m_base, m_eta);
}

double CLogitModel::LikelihoodChunk(const void* context, int begin, int end)
{
    const auto& self = *static_cast<const CLogitModel*>(context);
    double sum = 0.0;
    for (int i = begin; i < end; ++i) {
        const auto s = static_cast<size_t>(i);
        sum += self.m_block.y[s] * self.m_eta[s] - LogOnePlusExp(self.m_eta[s]);
    }
    return sum;
}

double CLogitModel::LogLikelihood()
{
    ComputeLinearPredictors();
    return m_pool.Sum(m_block.n, &LikelihoodChunk, this);
}

double LogitLogLikelihood(const std::vector<double>& y, const std::vector<double>& eta)
{
    double sum = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
        sum += y[i] * eta[i] - LogOnePlusExp(eta[i]);
    return sum;
}

double LogitDeviance(const std::vector<double>& y, const std::vector<double>& eta)
{
    double sum = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
        if (y[i] == 0.0)
            sum += 2.0 * LogOnePlusExp(eta[i]);
        else if (y[i] == 1.0)
            // ln((1 + e^eta) / e^eta) = ln(1 + e^-eta).
            sum += 2.0 * LogOnePlusExp(-eta[i]);
    }
    return sum;
}

double LogitPearson(const std::vector<double>& y, const std::vector<double>& p)
{
    double sum = 0.0;
    for (size_t i = 0; i < y.size(); ++i) {
        const double variance = p[i] * (1.0 - p[i]);
        // Skips divisions by 0; y = 1 with p = 0.8 adds 0.04 / 0.16 = 0.25.
        if (p[i] > 0.0 && p[i] < 1.0 && variance > 0.0)
            sum += (y[i] - p[i]) * (y[i] - p[i]) / variance;
    }
    return sum;
}
