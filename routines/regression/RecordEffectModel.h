#pragma once
// The record-effect layer of the Markov chain Monte Carlo regressions: one
// random effect per block record (a log-rate, an effect on the logit scale),
// each sampled by its own slice step, and the precision tau of their normal
// distribution drawn by a Gibbs step from Gamma(n/2 + 0.01, S/2 + 0.01)
// (S the sum of squared deviations of the effects from their means). tau
// takes the dispersion's place: the chain stores it in slot 0 and the
// statistics at the posterior means read it as the dispersion.
//
// The chain (RunBlockChain) sweeps the effects where other models draw their
// latent values and draws tau where other models slice-sample their
// dispersion. While tuning every effect is sampled with the common width 0.1
// and the step limit 60, and the running mean of its absolute move (from
// iteration 2) becomes its own width; when tuning ends the widths are doubled
// or kept as they are, as the model asks. The main phase uses the per-record
// widths with the halved step limit.
//
// The layer also keeps what its models share: the block, the coefficients
// and the linear predictors eta_i = x_i . b computed with them (afresh
// before every sweep over the effects, so the running updates of the
// coefficient passes never drift).
#include <vector>

#include "data/statistics/Random.h"
#include "routines/regression/McmcSampler.h"

class CRecordEffectModel : public CMcmcBlockModel {
public:
    // gammas: the routine's stream of the tau draws; doubleWidths: whether
    // the tuned widths of the effects are doubled for the main phase.
    CRecordEffectModel(CRandomGenerator& gammas, bool doubleWidths);

    CRecordEffectModel* RecordEffects() override { return this; }

    // Takes the block (copied), sizes the coefficients and the effects.
    void SetBlock(const CMcmcBlock& block) override;
    const CMcmcBlock& GetBlock() const { return m_block; }
    int CoefficientCount() const override { return static_cast<int>(m_b.size()); }
    double GetCoefficient(int j) const override { return m_b[static_cast<size_t>(j)]; }
    void SetCoefficient(int j, double v) override;
    // Every coefficient at once (missing ones 0), and the linear predictors.
    void SetCoefficients(const std::vector<double>& b) override;
    const std::vector<double>& GetLinearPredictors() const { return m_eta; }
    // Offsets enter every linear predictor (the effects' means).
    void SetOffsets(const std::vector<double>& offset) override;
    // The coefficients 0 and tau 1.
    void ResetParameters() override;
    // Not used by the chain (the effect sweeps take its place): fresh
    // linear predictors.
    void DrawLatent() override { ComputeLinearPredictors(); }
    long long DensityEvaluations() const override { return m_evaluations; }

    // The effects of the block records, their widths and the running
    // standard deviations of their moves.
    int EffectCount() const { return static_cast<int>(m_effects.size()); }
    double GetEffect(int i) const { return m_effects[static_cast<size_t>(i)]; }
    const std::vector<double>& GetEffects() const { return m_effects; }
    const std::vector<double>& GetEffectWidths() const { return m_widths; }
    const std::vector<double>& GetEffectWidthSds() const { return m_widthSds; }
    // Sets effect i to v (a trial value) and returns its log conditional
    // density up to a constant; minus infinity or NaN lie outside the slice.
    virtual double LogCondDensityEffect(int i, double v) = 0;
    // Keeps v as effect i.
    virtual void SetEffect(int i, double v);
    // Sets every effect (tests; missing ones 0).
    void SetEffects(const std::vector<double>& effects);

    // tau, the precision of the effects (the dispersion's place).
    double GetDispersion() const override { return m_tau; }
    void SetDispersion(double value) override { m_tau = value; }
    // The layer has no dispersion density: tau is drawn by Gibbs.
    void PrepareDispersion() override {}
    double LogDispersionDensity(double) const override;
    // The sum of squared deviations S of the effects from their means at
    // the current coefficients.
    virtual double EffectSquares() const = 0;
    // One Gibbs draw: tau ~ Gamma(n/2 + 0.01, S/2 + 0.01), one deviate of
    // the routine's stream.
    void DrawPrecision();

    // The start of a block's chain: effects, widths and their statistics 0,
    // tau 1 (the coefficients are the model's).
    void ResetEffects();
    // Tuning iteration t (1-based): every effect in block order with the
    // common width and step limit; moves counted from t = 2.
    void TuneEffectSweep(int t, CSliceUniformStream& uniform);
    // The widths of the main phase (doubled or kept) and the halved step limit.
    void EndEffectTuning();
    // One main-phase pass over the effects with their own widths.
    void UpdateEffectSweep(CSliceUniformStream& uniform);
    int GetEffectStepLimit() const { return m_stepLimit; }

protected:
    // Sizes the layer's arrays for a block of n records (on a new block).
    void SizeEffects(int n);
    // One slice step of effect i with the given width and the current step
    // limit from the sampler's stream; keeps and returns the draw. Here the
    // level's logarithm is taken only where a density falls within its
    // bounds (SliceSampleFrom); a model may decide its densities' comparisons
    // from bounds as well, as long as every draw stays the same.
    virtual double DrawEffect(int i, double width, CSliceUniformStream& uniform);
    // Called before every sweep over the effects: fresh linear predictors.
    virtual void PrepareEffectSweep() { ComputeLinearPredictors(); }
    void ComputeLinearPredictors();

    CMcmcBlock m_block;
    std::vector<double> m_b;
    // The coefficient values the linear predictors were computed with.
    std::vector<double> m_base;
    std::vector<double> m_eta;
    std::vector<double> m_effects;
    double m_tau = 1.0;
    long long m_evaluations = 0;

private:
    CRandomGenerator& m_gammas;
    bool m_doubleWidths;
    std::vector<double> m_widths;
    std::vector<double> m_widthSds;
    int m_stepLimit = CSliceChain::kTuningStepLimit;
};
