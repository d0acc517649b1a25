/*
 * Holds what the regression models share: the arithmetic of the linear predictors, a series that
 * replaces a density pass within a known error, and the chain of one block. RunBlockChain resets
 * model and chain, tunes the step widths, fixes them and then runs the main iterations. Each
 * iteration updates the latent values or record effects, then the coefficients, then the
 * dispersion or precision, and each step conditions on what the earlier ones left in the model.
 * CSliceChain takes its uniforms from one stream, so the order of its draws determines the chain.
 */
#include "routines/regression/McmcSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "data/statistics/Samples.h"
#include "data/statistics/Sorting.h"
#include "routines/regression/RecordEffectModel.h"

namespace {

CSliceBoundTables MakeSliceBoundTables()
{
    CSliceBoundTables tables {};
    for (int j = 0; j < 64; ++j)
        tables.exp2[j] = std::exp2(j / 64.0);
    return tables;
}

} // namespace

// Filled during static initialisation, so no slice step may run from another file's static
// initialisers, where the entries may still be 0.
const CSliceBoundTables kSliceBoundTables = MakeSliceBoundTables();

void LinearPredictors(const CMcmcBlock& block, const std::vector<double>& b, std::vector<double>& eta)
{
    // The size of eta sets the number of records and is not changed here.
    std::fill(eta.begin(), eta.end(), 0.0);
    for (size_t j = 0; j < b.size(); ++j) {
        const double bj = b[j];
        const double* x = block.columns[j].data();
        for (size_t i = 0; i < eta.size(); ++i)
            eta[i] += x[i] * bj;
    }
    // An empty offset fails this test and adds nothing, as does one of another length.
    if (block.offset.size() == eta.size())
        for (size_t i = 0; i < eta.size(); ++i)
            eta[i] += block.offset[i];
}

void TakeBlock(const CMcmcBlock& block, CMcmcBlock& copy, std::vector<double>& b, std::vector<double>& base,
    std::vector<double>& eta)
{
    copy = block;
    const size_t k = copy.columns.size();
    b.assign(k, 0.0);
    base.assign(k, 0.0);
    eta.assign(static_cast<size_t>(copy.n), 0.0);
}

std::vector<double> ColumnResponseSums(const CMcmcBlock& block)
{
    const size_t k = block.columns.size();
    const auto n = static_cast<size_t>(block.n);
    std::vector<double> xy(k, 0.0);
    for (size_t j = 0; j < k; ++j)
        for (size_t i = 0; i < n; ++i)
            xy[j] += block.columns[j][i] * block.y[i];
    return xy;
}

void MoveCoefficient(const CMcmcBlock& block, int j, double v, std::vector<double>& b, std::vector<double>& base,
    std::vector<double>& eta)
{
    const auto s = static_cast<size_t>(j);
    b[s] = v;
    // b[s] may have held a trial value, so the shift is taken from base[s], the value eta was
    // computed with.
    const double shift = v - base[s];
    if (shift != 0.0) {
        const double* x = block.columns[s].data();
        for (size_t i = 0; i < eta.size(); ++i)
            eta[i] += x[i] * shift;
    }
    base[s] = v;
}

void CExponentialSeries::SetColumn(const std::vector<double>& x)
{
    m_middle = m_halfRange = m_largest = 0.0;
    if (x.empty())
        return;
    // A column of 1, 2 and 5 has middle 3, half range 2 and largest magnitude 5.
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    m_middle = 0.5 * (*low + *high);
    m_halfRange = 0.5 * (*high - *low);
    m_largest = std::max(std::fabs(*low), std::fabs(*high));
}

double CExponentialSeries::Sum(double d, int n, double largestExponent, double& bound) const
{
    const double stretch = m_largest * std::fabs(d);
    // SafeExp clamps at 700.
    if (!(largestExponent + stretch < 690.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double reach = m_halfRange * std::fabs(d);
    double term = 1.0, series = m_moments[0], remainder = 1.0;
    // term runs through (-d)^q / q! and remainder through reach^q / q!. The line after the loop
    // brings remainder to the first omitted order: reach = 0.5 gives 0.5^6 / 720, about 2.2e-5.
    for (int q = 1; q < kMoments; ++q) {
        term *= -d / q;
        series += term * m_moments[q];
        remainder *= reach / q;
    }
    remainder *= reach / kMoments;
    const double scale = std::exp(-m_middle * d);
    const double envelope = scale * m_moments[0] * std::exp(reach);
    const double records = n;
    // The epsilon part covers rounding and the remainder part the cut-off series, both relative to
    // the envelope. The last part is absolute, for values so small that relative error bounds
    // fail.
    bound = envelope
            * (std::numeric_limits<double>::epsilon()
                    * (4.0 * records + 8.0 * kMoments + 64.0 + 2.0 * largestExponent + 4.0 * stretch)
                + 2.0 * remainder)
        + (16.0 * records + 1024.0) * std::numeric_limits<double>::min();
    return scale * series;
}

void CMcmcBlockModel::SetOffsets(const std::vector<double>&)
{
    throw std::logic_error("this regression model takes no offsets");
}

double OverrelaxedPoint(double (&points)[8])
{
    int index[8] = {};
    int rank[8] = {};
    IndexSort(7, points, index);
    RankFromIndex(7, index, rank);
    // Positions count from 1. If x0 is third smallest, the fifth smallest is returned; if it is
    // the median, rank 4, x0 itself comes back.
    return points[index[8 - rank[1]]];
}

CSliceChain::CSliceChain(CMcmcModel& model, CSliceUniformStream& uniform) : m_model(model), m_uniform(uniform)
{
    ResetBlock();
}

void CSliceChain::ResetBlock()
{
    // The sizes follow the model's current block, so the block must be set before this runs.
    const auto k = static_cast<size_t>(m_model.CoefficientCount());
    m_widths.assign(k, 0.0);
    m_moveMean.assign(k, 0.0);
    m_moveSd.assign(k, 0.0);
    m_dispersionWidth = 0.0;
    m_dispersionMoveMean = 0.0;
    m_dispersionMoveSd = 0.0;
    m_tuningWidth = kTuningWidth;
    // EndTuning halves the limit, so without this the next block would tune with 30 steps.
    m_stepLimit = kTuningStepLimit;
}

double CSliceChain::DrawCoefficient(int j, double width, bool overrelax)
{
    const double x0 = m_model.GetCoefficient(j);
    // This is g(x0) + ln u, a uniform height under the density on the log scale: u = 0.5 puts the
    // level 0.693 below g(x0).
    const double level = m_model.LogCondDensity(j, x0) - m_uniform.Exponential();
    const auto g = [this, j, level](double v) { return m_model.LogCondDensityAgainst(j, v, level); };
    const double x1 = overrelax ? OverrelaxedSample(g, x0, level, width, m_stepLimit, m_uniform)
                                : SliceSample(g, x0, level, width, m_stepLimit, m_uniform);
    // The trials can leave another value in the model, above all with overrelaxation, where the
    // chosen point need not be the last one evaluated.
    m_model.SetCoefficient(j, x1);
    return x1;
}

double CSliceChain::DrawDispersion(double width, bool overrelax)
{
    const double x0 = m_model.GetDispersion();
    m_model.PrepareDispersion();
    const double level = m_model.LogDispersionDensity(x0) - m_uniform.Exponential();
    const auto g = [this](double v) { return m_model.LogDispersionDensity(v); };
    const double x1 = overrelax ? OverrelaxedSample(g, x0, level, width, m_stepLimit, m_uniform)
                                : SliceSample(g, x0, level, width, m_stepLimit, m_uniform);
    m_model.SetDispersion(x1);
    return x1;
}

void CSliceChain::TuneSweep(int t)
{
    for (int j = 0; j < m_model.CoefficientCount(); ++j) {
        const double x0 = m_model.GetCoefficient(j);
        const double x1 = DrawCoefficient(j, m_tuningWidth, false);
        if (t > 1) {
            const auto s = static_cast<size_t>(j);
            // t = 2 enters with count 1, so the mean covers 499 moves after 500 iterations.
            UpdateMeanSd(m_moveMean[s], m_moveSd[s], m_moveMean[s], m_moveSd[s], std::fabs(x1 - x0), t - 1);
        }
    }
}

void CSliceChain::DispersionTuneSweep(int t)
{
    if (!m_model.HasDispersion())
        return;
    const double x0 = m_model.GetDispersion();
    const double x1 = DrawDispersion(m_tuningWidth, false);
    if (t > 1)
        UpdateMeanSd(m_dispersionMoveMean, m_dispersionMoveSd, m_dispersionMoveMean, m_dispersionMoveSd,
                     std::fabs(x1 - x0), t - 1);
}

void CSliceChain::EndTuning()
{
    for (size_t j = 0; j < m_widths.size(); ++j)
        m_widths[j] = 2.0 * m_moveMean[j];
    m_stepLimit /= 2;
    m_dispersionWidth = 2.0 * m_dispersionMoveMean;
}

void CSliceChain::UpdateSweep(bool overrelax)
{
    for (int j = 0; j < m_model.CoefficientCount(); ++j)
        DrawCoefficient(j, m_widths[static_cast<size_t>(j)], overrelax);
}

void CSliceChain::DispersionSweep(bool overrelax)
{
    if (m_model.HasDispersion())
        DrawDispersion(m_dispersionWidth, overrelax);
}

bool RunBlockChain(CMcmcModel& model, CSliceChain& chain, int iterations, int burnIn, CBlockDraws& draws,
                   const std::function<bool(int)>& progress)
{
    const int k = model.CoefficientCount();
    // A burn-in as long as the run keeps nothing and must not give a negative size to reserve.
    const int kept = iterations > burnIn ? iterations - burnIn : 0;
    // Room for every kept draw, filled as the chain goes: the pages of a long
    // chain are touched only as its draws come (a chain of many millions of
    // iterations stopped early never fills them).
    draws.rows.resize(static_cast<size_t>(k) + 1);
    for (auto& row : draws.rows) {
        row.clear();
        row.reserve(static_cast<size_t>(kept));
    }
    draws.logLikelihoodSum = 0.0;
    draws.lastLogLikelihood = 0.0;
    draws.kept = 0;

    model.ResetParameters();
    chain.ResetBlock();
    CRecordEffectModel* effects = model.RecordEffects();
    if (effects)
        effects->ResetEffects();
    for (int t = 1; t <= CSliceChain::kTuningIterations; ++t) {
        if (effects)
            effects->TuneEffectSweep(t, chain.GetUniform());
        else
            model.DrawLatent();
        chain.TuneSweep(t);
        if (effects)
            effects->DrawPrecision();
        else
            chain.DispersionTuneSweep(t);
    }
    // Widths stay fixed from here on: steps that kept adapting to the chain's own past could
    // disturb the distribution it settles to.
    chain.EndTuning();
    if (effects)
        effects->EndEffectTuning();
    const bool logLikelihood = model.LogLikelihoodInChain();
    for (int t = 1; t <= iterations; ++t) {
        if (effects)
            effects->UpdateEffectSweep(chain.GetUniform());
        else
            model.DrawLatent();
        chain.UpdateSweep(false);
        // With 1000 iterations and a burn-in of 200, t = 201 to 1000 are kept, 800 draws.
        const bool keep = t > burnIn;
        if (keep)
            for (int j = 0; j < k; ++j)
                draws.rows[static_cast<size_t>(j) + 1].push_back(model.GetCoefficient(j));
        if (effects)
            effects->DrawPrecision();
        else
            chain.DispersionSweep(false);
        if (keep) {
            // Models without a dispersion store 0, so row 0 stays as long as the coefficient rows.
            draws.rows[0].push_back(model.HasDispersion() ? model.GetDispersion() : 0.0);
            if (logLikelihood) {
                // Taken after the last update of the iteration, so the likelihood belongs to the
                // same parameter values as the stored draw.
                draws.lastLogLikelihood = model.LogLikelihood();
                draws.logLikelihoodSum += draws.lastLogLikelihood;
            }
            ++draws.kept;
        }
        // A stop takes effect only between iterations, so the rows all hold draws.kept values.
        if (progress && !progress(t))
            return false;
    }
    return true;
}
