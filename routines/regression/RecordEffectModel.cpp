/*
 * Moves one random effect per record by slice steps whose widths are learned while tuning, and
 * draws the effects' precision directly. A derived model supplies the effect density and the sum
 * of squares. A chain calls ResetEffects, then the tuning sweeps, EndEffectTuning and the main
 * sweeps, in that order.
 */
#include "routines/regression/RecordEffectModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/statistics/Samples.h"

CRecordEffectModel::CRecordEffectModel(CRandomGenerator& gammas, bool doubleWidths)
    : m_gammas(gammas), m_doubleWidths(doubleWidths)
{
}

void CRecordEffectModel::SetBlock(const CMcmcBlock& block)
{
    TakeBlock(block, m_block, m_b, m_base, m_eta);
    SizeEffects(m_block.n);
}

void CRecordEffectModel::ComputeLinearPredictors()
{
    LinearPredictors(m_block, m_b, m_eta);
    m_base = m_b;
}

void CRecordEffectModel::SetOffsets(const std::vector<double>& offset)
{
    m_block.offset = offset;
    // Goes through the virtual hook, so whatever a derived model prepares for a sweep sees the new
    // offsets too.
    PrepareEffectSweep();
}

void CRecordEffectModel::SetCoefficient(int j, double v)
{
    MoveCoefficient(m_block, j, v, m_b, m_base, m_eta);
}

void CRecordEffectModel::SetCoefficients(const std::vector<double>& b)
{
    m_b = b;
    // Cuts a vector that is too long as well as filling a short one.
    m_b.resize(m_block.columns.size(), 0.0);
    ComputeLinearPredictors();
}

void CRecordEffectModel::ResetParameters()
{
    std::fill(m_b.begin(), m_b.end(), 0.0);
    m_tau = 1.0;
    ComputeLinearPredictors();
}

void CRecordEffectModel::SizeEffects(int n)
{
    const auto count = static_cast<size_t>(n > 0 ? n : 0);
    m_effects.assign(count, 0.0);
    m_widths.assign(count, 0.0);
    m_widthSds.assign(count, 0.0);
}

void CRecordEffectModel::SetEffect(int i, double v)
{
    m_effects[static_cast<size_t>(i)] = v;
}

void CRecordEffectModel::SetEffects(const std::vector<double>& effects)
{
    for (size_t i = 0; i < m_effects.size(); ++i)
        SetEffect(static_cast<int>(i), i < effects.size() ? effects[i] : 0.0);
}

double CRecordEffectModel::LogDispersionDensity(double) const
{
    // NaN lies outside any slice.
    return std::numeric_limits<double>::quiet_NaN();
}

void CRecordEffectModel::DrawPrecision()
{
    const double n = static_cast<double>(m_effects.size());
    // Ten effects with a sum of squares of 4 give Gamma(5.01, 2.01), of mean about 2.49.
    m_tau = m_gammas.Gamma(0.5 * n + 0.01, 0.5 * EffectSquares() + 0.01);
}

void CRecordEffectModel::ResetEffects()
{
    // Keeps the count but zeroes the widths, so tuning has to run again before a main sweep.
    SizeEffects(static_cast<int>(m_effects.size()));
    m_tau = 1.0;
    m_stepLimit = CSliceChain::kTuningStepLimit;
}

double CRecordEffectModel::DrawEffect(int i, double width, CSliceUniformStream& uniform)
{
    const double x0 = m_effects[static_cast<size_t>(i)];
    const auto g = [this, i](double v) { return LogCondDensityEffect(i, v); };
    const double x1 = SliceSampleFrom(g, x0, width, m_stepLimit, uniform);
    // Evaluating the density leaves its last trial in the effect, so the kept value must be
    // written back.
    SetEffect(i, x1);
    return x1;
}

void CRecordEffectModel::TuneEffectSweep(int t, CSliceUniformStream& uniform)
{
    PrepareEffectSweep();
    for (int i = 0; i < static_cast<int>(m_effects.size()); ++i) {
        const auto s = static_cast<size_t>(i);
        // Read before the draw overwrites it; the move is measured from here.
        const double x0 = m_effects[s];
        const double x1 = DrawEffect(i, CSliceChain::kTuningWidth, uniform);
        // The count t - 1 makes the move of iteration 2 the first one: moves of 0.4 and then 0.2
        // give a width of 0.3.
        if (t > 1)
            UpdateMeanSd(m_widths[s], m_widthSds[s], m_widths[s], m_widthSds[s], std::fabs(x1 - x0), t - 1);
    }
}

void CRecordEffectModel::EndEffectTuning()
{
    if (m_doubleWidths)
        for (double& width : m_widths)
            width *= 2.0;
    // Taken from the constant, so a repeated call does not halve the limit again, though it would
    // double the widths again where doubling is on.
    m_stepLimit = CSliceChain::kTuningStepLimit / 2;
}

void CRecordEffectModel::UpdateEffectSweep(CSliceUniformStream& uniform)
{
    PrepareEffectSweep();
    for (int i = 0; i < static_cast<int>(m_effects.size()); ++i)
        DrawEffect(i, m_widths[static_cast<size_t>(i)], uniform);
}
