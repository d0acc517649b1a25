/*
 * Supplies the densities that slice sampling compares in a logit regression with one random effect
 * per record, and the block's log-likelihood. Sums over records run through the pool, whose static
 * chunk functions reach the model by the context pointer, so the column and shift of a pass must
 * be stored in the model before the sum starts.
 */
#include "routines/regression/OverdispersedLogitModel.h"

#include "routines/regression/LogitModel.h"

COverdispersedLogitModel::COverdispersedLogitModel(CRandomGenerator& gammas, CDensityPool& pool, bool doubleWidths)
    : CRecordEffectModel(gammas, doubleWidths), m_pool(pool)
{
}

void COverdispersedLogitModel::SetBlock(const CMcmcBlock& block)
{
    CRecordEffectModel::SetBlock(block);
    // Reads m_block, so the base class must have taken the block first.
    m_xy = ColumnResponseSums(m_block);
    m_pool.Reserve(m_block.n);
}

double COverdispersedLogitModel::CoefficientChunk(const void* context, int begin, int end)
{
    const auto& self = *static_cast<const COverdispersedLogitModel*>(context);
    const double* x = self.m_block.columns[static_cast<size_t>(self.m_passColumn)].data();
    const double* eta = self.m_eta.data();
    const double* effects = self.m_effects.data();
    const double shift = self.m_passShift;
    double sum = 0.0;
    for (int i = begin; i < end; ++i)
        sum += LogOnePlusExp(eta[i] + x[i] * shift + effects[i]);
    return sum;
}

double COverdispersedLogitModel::LogCondDensity(int j, double v)
{
    const auto s = static_cast<size_t>(j);
    m_b[s] = v;
    m_passColumn = j;
    // The linear predictors still stand at m_base, so a pass adds only the difference: base 0.5
    // and trial 0.8 give a shift of 0.3, which moves a record with x = 2 by 0.6.
    m_passShift = v - m_base[s];
    ++m_evaluations;
    return v * m_xy[s] - m_pool.Sum(m_block.n, &CoefficientChunk, this);
}

double COverdispersedLogitModel::LogCondDensityEffect(int i, double v)
{
    const auto s = static_cast<size_t>(i);
    // The trial stays stored as the effect, so the caller has to set the kept value afterwards, as
    // DrawEffect does.
    m_effects[s] = v;
    return m_block.y[s] * v - LogOnePlusExp(m_eta[s] + v) - 0.5 * m_tau * v * v;
}

double COverdispersedLogitModel::EffectSquares() const
{
    double sum = 0.0;
    for (double e : m_effects)
        sum += e * e;
    return sum;
}

double COverdispersedLogitModel::LikelihoodChunk(const void* context, int begin, int end)
{
    const auto& self = *static_cast<const COverdispersedLogitModel*>(context);
    double sum = 0.0;
    for (int i = begin; i < end; ++i) {
        const auto s = static_cast<size_t>(i);
        const double h = self.m_eta[s] + self.m_effects[s];
        sum += self.m_block.y[s] * h - LogOnePlusExp(h);
    }
    return sum;
}

double COverdispersedLogitModel::LogLikelihood()
{
    ComputeLinearPredictors();
    return m_pool.Sum(m_block.n, &LikelihoodChunk, this);
}
