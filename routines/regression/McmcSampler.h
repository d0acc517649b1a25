#pragma once
// The Markov chain Monte Carlo engine of the regression routines: the model
// interface (log conditional densities, the Gibbs draw of the latent values,
// the log-likelihood), the univariate slice sampler with stepping out and
// shrinkage, ordered overrelaxation, the tuning of the step widths, and the
// chain of one block. Each regression model (Poisson-Gamma, normal, logit,
// Conway-Maxwell Poisson, the spatial ones) implements CMcmcModel; the
// schedule, the summaries, the report frame and the tables are shared.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "data/statistics/QuickLog.h"
#include "data/statistics/Random.h"

class CRecordEffectModel;

// The sampler's own uniform stream: the minimal standard generator with a
// shuffle table of its own, restarted for every run from seed 1, so that it
// gives what UniformDeviate gives from a state of -1 on a process where
// nothing else draws from the shared stream, without any other routine
// running at the same time changing the chain.
//
// The stream keeps the next draw at hand (drawn when the one before it is
// taken): the same values in the same order, and a slice step that needs its
// next uniform after a comparison finds it drawn, not waiting for the
// generator.
class CSliceUniformStream {
public:
    CSliceUniformStream() { Restart(); }
    void Restart()
    {
        m_generator.Seed(1);
        m_next = m_generator.Uniform();
    }
    // In (0, 1 - 1.2e-7].
    double Uniform()
    {
        const double u = m_next;
        m_next = m_generator.Uniform();
        return u;
    }
    // The first non-zero uniform draw.
    double NonZeroUniform()
    {
        double u;
        do
            u = Uniform();
        while (u == 0.0);
        return u;
    }
    // The exponential deviate of a non-zero uniform draw u.
    static double ExponentialOf(double u) { return -std::log(u); }
    // Minus the natural log of a non-zero uniform draw.
    double Exponential() { return ExponentialOf(NonZeroUniform()); }

private:
    CRandomGenerator m_generator;
    double m_next = 0.0;
};

// A regression model as the sampler sees it: k coefficients and, for models
// that have one, a dispersion parameter, on the records of the current block.
class CMcmcModel {
public:
    virtual ~CMcmcModel() = default;
    virtual int CoefficientCount() const = 0;
    virtual double GetCoefficient(int j) const = 0;
    // Sets coefficient j to v (a trial value) and returns its log conditional
    // density up to a constant; NaN lies outside every slice.
    virtual double LogCondDensity(int j, double v) = 0;
    // What the slice sampler compares with its level: a value on the same
    // side of level as LogCondDensity(j, v) (above, equal or below; each
    // comparison with level gives what the density's own value gives).
    // Models that can bound the density without a pass over the records
    // decide most trial values without one.
    virtual double LogCondDensityAgainst(int j, double v, double level)
    {
        static_cast<void>(level);
        return LogCondDensity(j, v);
    }
    // Keeps v as coefficient j.
    virtual void SetCoefficient(int j, double v) = 0;
    virtual bool HasDispersion() const { return true; }
    virtual double GetDispersion() const = 0;
    virtual void SetDispersion(double value) = 0;
    // Computes what the dispersion density needs from the current
    // coefficients and latent values (once per update).
    virtual void PrepareDispersion() = 0;
    virtual double LogDispersionDensity(double value) const = 0;
    // The Gibbs draw of the latent values (rates) at the current parameters.
    virtual void DrawLatent() = 0;
    // The log-likelihood of the block at the current parameters.
    virtual double LogLikelihood() = 0;
    // The starting values of a block's chain.
    virtual void ResetParameters() = 0;
    // How many density passes over the block have run (for the benchmark).
    virtual long long DensityEvaluations() const { return 0; }
    // Models with one random effect per block record (RecordEffectModel.h):
    // the chain sweeps the effects in place of the latent draw and draws
    // their precision by a Gibbs step in place of the dispersion's slice step.
    virtual CRecordEffectModel* RecordEffects() { return nullptr; }
    // Whether the chain evaluates the log-likelihood of every kept draw
    // (for the DIC).
    virtual bool LogLikelihoodInChain() const { return true; }
};

// For a density that falls as a sum of positive terms grows, given the sum
// within bound of the pass's own: the density at the end of that range
// which alone decides the comparison with level (above it at the largest
// sum, below it at the smallest), or nothing where only the pass can decide.
template <class Density>
std::optional<double> DensityBeyondLevel(const Density& density, double sum, double bound, double level)
{
    if (!std::isfinite(sum) || !std::isfinite(bound))
        return std::nullopt;
    const double lowest = density(sum + bound);
    if (lowest > level)
        return lowest;
    const double highest = density(std::max(sum - bound, 0.0));
    if (highest < level)
        return highest;
    return std::nullopt;
}

// The sum S(d) = sum_i w_i e^(-x_i d) over a block's records as a function of
// the shift d of a coefficient whose column holds the x_i: e^(-c d) times the
// Taylor series of sum_i w_i e^(-(x_i - c) d) from its first kMoments
// moments about the middle c of the column's range (summed in a pass that
// has the w_i), and a bound on its distance from the sum a pass takes: the
// terms in record order, each the w_i's factor times SafeExp of the exponent
// the pass computes, within u (a + 2 |x_i d|) of the exact one (a at most
// largestExponent: the Poisson-Gamma model's pass takes lambda_i
// SafeExp(-(eta_i + x_i d)) for w_i = lambda_i SafeExp(-eta_i), a = max
// |eta_i|; u = 2^-53):
// - the pass: the exponentials within an ulp and u |exponent| of theirs,
//   the products within u, n - 1 additions of positive terms;
// - the series: the w_i within 3u of theirs, the moments within (n + q + 1)
//   u of their terms' sum, its evaluation within (2 kMoments + 2) u, e^(-c
//   d) within an ulp, and the remainder, at most U (|d| h)^kMoments /
//   kMoments! with h the half range and U = e^(-c d) e^(|d| h) sum w_i (every
//   term at most its share of U).
// The bound is twice and more of each part. A column of one value (the
// intercept) has no remainder.
class CExponentialSeries {
public:
    static constexpr int kMoments = 6;

    // The column's range (once per block).
    void SetColumn(const std::vector<double>& x);
    // Adds record (w, x)'s terms to moments (kMoments values; any order).
    void AddRecord(double w, double x, double* moments) const
    {
        const double d = x - m_middle;
        double power = w;
        moments[0] += power;
        for (int q = 1; q < kMoments; ++q) {
            power *= d;
            moments[q] += power;
        }
    }
    // The moments of the current pass.
    double* Moments() { return m_moments; }
    // S(d) and its bound for n records whose w_i carry exponents up to
    // largestExponent in magnitude; NaN where the series cannot stand for the
    // pass (an exponent near SafeExp's clamps, a sum out of range).
    double Sum(double d, int n, double largestExponent, double& bound) const;

private:
    double m_middle = 0.0;
    double m_halfRange = 0.0;
    double m_largest = 0.0;
    double m_moments[kMoments] = {};
};

// The records of one block: k design columns of n values (column 0 all 1.0
// with the intercept), the dependent values and the exposure factors.
struct CMcmcBlock {
    int n = 0;
    std::vector<std::vector<double>> columns;
    std::vector<double> y;
    std::vector<double> exposure;
    // A fixed term of each record added to its linear predictor (the spatial
    // effects of the spatial regressions); empty: none.
    std::vector<double> offset;
};

// The linear predictors eta_i = sum_j x_ij b_j (+ offset_i) of a block's
// records, summed column by column (the order every model's densities rely on).
void LinearPredictors(const CMcmcBlock& block, const std::vector<double>& b, std::vector<double>& eta);
// A model's copy of the block, with its coefficients, their base values and
// its linear predictors at 0.
void TakeBlock(const CMcmcBlock& block, CMcmcBlock& copy, std::vector<double>& b, std::vector<double>& base,
    std::vector<double>& eta);
// X'y of a block: for each column the sum of x_ij y_i, in record order.
std::vector<double> ColumnResponseSums(const CMcmcBlock& block);
// Coefficient j of b set to v: the linear predictors moved by column j times
// v less base_j (not at all when that is 0), and base_j set to v.
void MoveCoefficient(const CMcmcBlock& block, int j, double v, std::vector<double>& b, std::vector<double>& base,
    std::vector<double>& eta);

// A model fitted block by block: the routine hands it each block's records
// and, for the block's DIC, the posterior means.
class CMcmcBlockModel : public CMcmcModel {
public:
    virtual void SetBlock(const CMcmcBlock& block) = 0;
    // Sets every coefficient at once.
    virtual void SetCoefficients(const std::vector<double>& b) = 0;
    // Replaces the block's offsets (n values) and recomputes what depends on
    // them. Models without this hook refuse it (std::logic_error).
    virtual void SetOffsets(const std::vector<double>& offset);
};

// A slice whose density is nowhere at or above its level (a density that is
// not a number at x0) would shrink for ever: after this many rejections the
// draw keeps x0.
inline constexpr int kMaxSliceShrinkSteps = 1000;

// Bounds on the C library's exponential and logarithm that take neither:
// the slice steps compare densities with their level, and where the
// densities and the level are bounded on one side of each other the
// comparison is decided without the library's value (which is computed as
// before only where the bounds overlap, so every decision is the one the
// library's values give).
//
// The exponential's table: 2^(j/64) for j < 64 (std::exp2, within an ulp).
struct CSliceBoundTables {
    double exp2[64];
};
extern const CSliceBoundTables kSliceBoundTables;

// The relative half-width of ExpBounds.
inline constexpr double kSliceBoundMargin = 0x1p-30;

// low <= factor * std::exp(v) <= high as the product rounds, for a factor
// >= 0 and |v| <= 700 (false elsewhere and where the product is not a normal
// number or 0, where the caller takes std::exp). v = k ln2/64 + r with k the
// integer nearest t = v 64/ln2 (as rounded) and e^v = 2^(k/64) e^r, e^r by
// its Taylor polynomial of degree 3 in r = (ln2/64) (t - k):
// - t - k is exact (the two within a factor of 2, or k = 0) and at most 1/2
//   in magnitude; t is within 2^-52 of v 64/ln2 (the constant's rounding and
//   the product's; |t| < 64,630), so r is within 1.6e-13 of the exact v - k
//   ln2/64 and |r| < 0.00542;
// - the polynomial's remainder r^4/24 e^|r| is below 3.7e-11 of e^r, its
//   roundings and its coefficients' below 1e-15, the table's entry within
//   2^-52; 2^(k/64) is exact as a power of 2 times the entry (a normal
//   number for |v| <= 700): scale times polynomial is within 3.8e-11 of e^v;
// - std::exp is within an ulp of e^v (2^-52 of it for a normal result).
// So std::exp(v) lies within 3.9e-11 of scale times polynomial; the factor
// times the scale times 1 -+ 2^-30 (9.3e-10), times the polynomial (three
// roundings, 3 2^-53 more), brackets the factor times std::exp(v) by more
// than the 2^-53 of its own rounding (the checks below keep every product a
// normal number). Computed with or without fused multiply-adds, the errors
// stay as bounded.
inline bool ScaledExpBounds(double factor, double v, double& low, double& high)
{
    if (!(std::fabs(v) <= 700.0) || !(factor >= 0.0))
        return false;
    constexpr double kScale = 0x1.71547652b82fep6; // 64/ln2
    constexpr double kShift = 0x1.8p52;
    // ln2/64 and its square and cube over 2 and 6.
    constexpr double kC1 = 0x1.62e42fefa39efp-7;
    constexpr double kC2 = kC1 * kC1 / 2.0;
    constexpr double kC3 = kC1 * kC1 * kC1 / 6.0;
    const double t = v * kScale;
    const double shifted = t + kShift;
    // The low 32 bits of the shifted value hold k (|k| < 2^17).
    const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted)));
    const double d = t - (shifted - kShift);
    const double polynomial = (1.0 + kC1 * d) + (d * d) * (kC2 + kC3 * d);
    const std::uint64_t scaleBits = std::bit_cast<std::uint64_t>(kSliceBoundTables.exp2[index & 63])
        + (static_cast<std::uint64_t>(static_cast<std::int64_t>(index >> 6)) << 52);
    const double scale = std::bit_cast<double>(scaleBits);
    // The factor and the margin on the scale, beside the polynomial.
    low = (factor * (scale * (1.0 - kSliceBoundMargin))) * polynomial;
    high = (factor * (scale * (1.0 + kSliceBoundMargin))) * polynomial;
    return high <= std::numeric_limits<double>::max() && (low >= 0x1p-1021 || factor == 0.0);
}

// low <= std::exp(v) <= high for |v| <= 700 (false elsewhere).
inline bool ExpBounds(double v, double& low, double& high)
{
    return ScaledExpBounds(1.0, v, low, high);
}

// low <= std::log(u) <= high for a positive normal u (false elsewhere, where
// the caller takes std::log): the quick logarithm (data/statistics/
// QuickLog.h, within CQuickLog::Bound of ln u) widened by that bound and
// by an ulp of the library's own (std::log is within an ulp of ln u).
inline bool LogBounds(double u, double& low, double& high)
{
    const double value = g_quickLog(u);
    if (std::isnan(value))
        return false;
    const double margin = CQuickLog::Bound(value) + 0x1p-52 * std::fabs(value);
    low = value - margin;
    high = value + margin;
    return true;
}

// The level of a slice step, g(x0) - ExponentialOf(u) for the step's
// non-zero uniform u, held as bounds that take no logarithm (LogBounds; the
// level is fl(g(x0) + ln u) as the library computes ln u, which rises with
// both): the comparisons of densities with the level are decided from them,
// and the level itself is computed, as before, only for a density within
// them.
class CSliceLevel {
public:
    // g(x0) lies within [densityLow, densityHigh] (one value where known).
    CSliceLevel(double densityLow, double densityHigh, double u) : m_u(u)
    {
        double low, high;
        if (LogBounds(u, low, high)) {
            m_low = densityLow + low;
            m_high = densityHigh + high;
        }
    }
    // For a density within [low, high]: 1 where it compares above the level
    // (strict: >, otherwise >=) wherever it lies there, 0 where it compares
    // below, -1 where the bounds cannot tell (NaN among them included).
    template <bool Strict> int Decide(double low, double high, std::bool_constant<Strict>) const
    {
        if constexpr (Strict) {
            if (low > m_high)
                return 1;
            if (high <= m_low)
                return 0;
        } else {
            if (low >= m_high)
                return 1;
            if (high < m_low)
                return 0;
        }
        return -1;
    }
    // density > level (strict) or density >= level.
    template <bool Strict> static bool Compare(double density, double level, std::bool_constant<Strict>)
    {
        if constexpr (Strict)
            return density > level;
        else
            return density >= level;
    }
    // Whether density compares above the level (strict: >, otherwise >=):
    // from the bounds where they tell, else against the level's value
    // (densityAtX0 as for Value).
    template <bool Strict, class Exact>
    bool Above(double density, const Exact& densityAtX0, std::bool_constant<Strict> strict)
    {
        const int decided = Decide(density, density, strict);
        if (decided >= 0)
            return decided == 1;
        return Compare(density, Value(densityAtX0), strict);
    }
    // The level: densityAtX0() gives g(x0) exactly (called once at most).
    template <class Exact> double Value(const Exact& densityAtX0)
    {
        if (!m_known) {
            m_value = densityAtX0() - CSliceUniformStream::ExponentialOf(m_u);
            m_known = true;
        }
        return m_value;
    }

private:
    double m_u;
    double m_low = std::numeric_limits<double>::quiet_NaN();
    double m_high = std::numeric_limits<double>::quiet_NaN();
    double m_value = 0.0;
    bool m_known = false;
};

// Whether a comparison with a slice's level is strict (>) or not (>=).
using CStrictAbove = std::true_type;
using CAtOrAbove = std::false_type;

// One slice draw (stepping out and shrinkage) from the current value x0,
// where above(v, CStrictAbove()) tells whether the log density at v lies
// above the slice's level and above(v, CAtOrAbove()) whether at or above it
// (a density that is not a number lies below). A width of 0 returns x0.
template <class Above>
double SliceSampleBy(const Above& above, double x0, double width, int stepLimit, CSliceUniformStream& uniform)
{
    const double u1 = uniform.Uniform();
    const double u2 = uniform.Uniform();
    if (!(width > 0.0))
        return x0;
    double left = x0 - u1 * width;
    double right = left + width;
    int stepsLeft = static_cast<int>(std::floor(u2 * stepLimit));
    int stepsRight = stepLimit - 1 - stepsLeft;
    // A density that is not a number compares false: it ends the stepping.
    while (stepsLeft > 0 && above(left, CStrictAbove())) {
        left -= width;
        --stepsLeft;
    }
    while (stepsRight > 0 && above(right, CStrictAbove())) {
        right += width;
        --stepsRight;
    }
    for (int step = 0; step < kMaxSliceShrinkSteps; ++step) {
        const double x1 = left + uniform.Uniform() * (right - left);
        if (above(x1, CAtOrAbove()))
            return x1;
        // The side is chosen without a branch (it falls either way).
        const bool upper = x1 >= x0;
        right = upper ? x1 : right;
        left = upper ? left : x1;
    }
    return x0;
}

// One slice draw for a log density g at the current value x0 and the slice
// level. The density is any callable (a template, so that a model's density
// is called directly, not through a function object); the last density
// evaluated is that of the value returned, unless that value is x0.
template <class Density>
double SliceSample(const Density& g, double x0, double level, double width, int stepLimit, CSliceUniformStream& uniform)
{
    return SliceSampleBy(
        [&g, level](double v, auto strict) { return CSliceLevel::Compare(g(v), level, strict); },
        x0, width, stepLimit, uniform);
}

// The same draw with the level g(x0) - uniform.Exponential() drawn here
// (the same uniforms in the same order) and its logarithm taken only where
// a density falls within the level's bounds (CSliceLevel).
template <class Density>
double SliceSampleFrom(const Density& g, double x0, double width, int stepLimit, CSliceUniformStream& uniform)
{
    const double g0 = g(x0);
    CSliceLevel level(g0, g0, uniform.NonZeroUniform());
    return SliceSampleBy(
        [&g, &level, g0](double v, auto strict) { return level.Above(g(v), [g0] { return g0; }, strict); },
        x0, width, stepLimit, uniform);
}

// The point of rank 8 minus the rank of points[1] among the seven points
// points[1..7] (1-based).
double OverrelaxedPoint(double (&points)[8]);

// Ordered overrelaxation with seven points: x0 and six slice draws from the
// same level; the result is the point whose rank is 8 minus the rank of x0.
template <class Density>
double OverrelaxedSample(const Density& g, double x0, double level, double width, int stepLimit,
                         CSliceUniformStream& uniform)
{
    double points[8] = {};
    points[1] = x0;
    for (int i = 2; i <= 7; ++i)
        points[i] = SliceSample(g, x0, level, width, stepLimit, uniform);
    return OverrelaxedPoint(points);
}

// The schedule of the slice sampler on one model: a tuning phase with a
// common width and step limit 60, whose mean absolute moves set the widths
// of the main phase (twice the mean; the step limit halves to 30).
class CSliceChain {
public:
    static constexpr double kTuningWidth = 0.1;
    static constexpr int kTuningStepLimit = 60;
    static constexpr int kTuningIterations = 500;

    CSliceChain(CMcmcModel& model, CSliceUniformStream& uniform);

    // The start of a block: statistics and widths 0, the tuning width, the
    // step limit 60.
    void ResetBlock();
    // Tuning iteration t (1-based): the moves of t = 1 are not counted.
    void TuneSweep(int t);
    void DispersionTuneSweep(int t);
    void EndTuning();
    // One main-phase pass over the coefficients and one update of the dispersion.
    void UpdateSweep(bool overrelax);
    void DispersionSweep(bool overrelax);

    double GetWidth(int j) const { return m_widths[static_cast<size_t>(j)]; }
    double GetDispersionWidth() const { return m_dispersionWidth; }
    double GetMoveMean(int j) const { return m_moveMean[static_cast<size_t>(j)]; }
    int GetStepLimit() const { return m_stepLimit; }
    CSliceUniformStream& GetUniform() { return m_uniform; }

private:
    double DrawCoefficient(int j, double width, bool overrelax);
    double DrawDispersion(double width, bool overrelax);

    CMcmcModel& m_model;
    CSliceUniformStream& m_uniform;
    std::vector<double> m_widths;
    std::vector<double> m_moveMean;
    std::vector<double> m_moveSd;
    double m_dispersionWidth = 0.0;
    double m_dispersionMoveMean = 0.0;
    double m_dispersionMoveSd = 0.0;
    double m_tuningWidth = kTuningWidth;
    int m_stepLimit = kTuningStepLimit;
};

// The kept draws of one block: row 0 the dispersion, row j + 1 coefficient j,
// each of K = iterations - burn-in values; the per-draw log-likelihoods.
struct CBlockDraws {
    std::vector<std::vector<double>> rows;
    double logLikelihoodSum = 0.0;
    double lastLogLikelihood = 0.0;
    int kept = 0;
};

// Runs one block: reset, tuning (500 iterations), the main phase. After each
// main-phase iteration progress(t) is called; when it returns false (a stop
// request) the chain ends there and the result is false.
bool RunBlockChain(CMcmcModel& model, CSliceChain& chain, int iterations, int burnIn, CBlockDraws& draws,
                   const std::function<bool(int)>& progress);
