// The record effects' slice steps decide their comparisons from bounds that
// take neither std::exp nor std::log (ExpBounds, LogBounds, CSliceLevel and
// the Poisson-lognormal density's bounds): the bounds must hold the library's
// values everywhere, a decided comparison must be the one the exact density
// and level give, and the chains must draw what the steps with the exact
// densities and level draw, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "data/statistics/Random.h"
#include "platform/Executor.h"
#include "routines/regression/DensityPool.h"
#include "routines/regression/LognormalModel.h"
#include "routines/regression/McmcSampler.h"
#include "routines/regression/OverdispersedLogitModel.h"
#include "tests/routines/regression/McmcTestSupport.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 64-bit stream of its own for the sweeps (uniform in [0, 1)).
class Sweep {
public:
    explicit Sweep(std::uint64_t seed) : m_state(seed) { }
    double Next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(m_state >> 11) * 0x1p-53;
    }
    double Between(double low, double high) { return low + (high - low) * Next(); }

private:
    std::uint64_t m_state;
};

// The effect steps as they were: the level g(x0) - Exponential() with the
// library's logarithm, every trial value's density with the library's
// exponential.
template <class Model> class ExactEffectSteps : public Model {
public:
    using Model::Model;

protected:
    double DrawEffect(int i, double width, CSliceUniformStream& uniform) override
    {
        const double x0 = this->GetEffect(i);
        const double level = this->LogCondDensityEffect(i, x0) - uniform.Exponential();
        const auto g = [this, i](double v) { return this->LogCondDensityEffect(i, v); };
        const double x1 = SliceSample(g, x0, level, width, this->GetEffectStepLimit(), uniform);
        this->SetEffect(i, x1);
        return x1;
    }
};

void ExpectSameChains(CRecordEffectModel& bounded, CRecordEffectModel& exact, const CMcmcBlock& block)
{
    CBlockDraws drawsBounded, drawsExact;
    CSliceUniformStream uniformBounded, uniformExact;
    bounded.SetBlock(block);
    exact.SetBlock(block);
    CSliceChain chainBounded(bounded, uniformBounded), chainExact(exact, uniformExact);
    ASSERT_TRUE(RunBlockChain(bounded, chainBounded, 1500, 500, drawsBounded, {}));
    ASSERT_TRUE(RunBlockChain(exact, chainExact, 1500, 500, drawsExact, {}));
    ASSERT_EQ(drawsBounded.rows, drawsExact.rows);
    EXPECT_EQ(drawsBounded.logLikelihoodSum, drawsExact.logLikelihoodSum);
    EXPECT_EQ(bounded.GetEffects(), exact.GetEffects());
    EXPECT_EQ(bounded.GetEffectWidths(), exact.GetEffectWidths());
    // The streams stand at the same draw.
    EXPECT_EQ(uniformBounded.Uniform(), uniformExact.Uniform());
}

// Counts of the support's block with exposures of a given scale (every
// seventh record's 0 where zero is set).
CMcmcBlock ExposedCounts(int n, double exposureScale, bool zero)
{
    CMcmcBlock block = mcmctest::CountBlock(n);
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<size_t>(i);
        block.exposure[s] = zero && i % 7 == 3 ? 0.0 : exposureScale * (0.5 + 0.25 * std::cos(0.7 * i));
    }
    return block;
}

} // namespace

TEST(SliceBounds, TheExponentialsBoundsHoldTheLibrarysValue)
{
    Sweep sweep(20261214);
    int checked = 0;
    const auto expect = [&checked](double v) {
        double low = 0.0, high = 0.0;
        ASSERT_TRUE(ExpBounds(v, low, high)) << v;
        const double e = std::exp(v);
        ASSERT_LE(low, e) << v;
        ASSERT_GE(high, e) << v;
        // About 2^-29 of the value wide: decided except within it.
        ASSERT_LE(high - low, 2.0e-9 * e) << v;
        ++checked;
    };
    for (int i = 0; i < 2000000; ++i)
        expect(sweep.Between(-700.0, 700.0));
    // Small values of either sign down to 1e-300, the ends of the range, the
    // middles between the table's steps.
    for (int i = 0; i < 200000; ++i)
        expect((i % 2 ? 1.0 : -1.0) * std::pow(10.0, sweep.Between(-300.0, 1.0)));
    for (const double v : {0.0, -0.0, 700.0, -700.0, std::nextafter(700.0, 0.0), 1e-320})
        expect(v);
    const double step = std::log(2.0) / 64.0;
    for (int k = -64620; k <= 64620; k += 7) {
        expect(k * step);
        expect((k + 0.5) * step);
        expect(std::nextafter((k + 0.5) * step, kInf));
    }
    EXPECT_GT(checked, 2200000);
    // Times a factor, as the product rounds: factors from 0 to 1e6 and the
    // products' ends, where the library decides.
    for (int i = 0; i < 1000000; ++i) {
        const double factor = i % 10 == 0 ? 0.0 : std::pow(10.0, sweep.Between(-8.0, 6.0));
        const double v = sweep.Between(-700.0, 700.0);
        double low = 0.0, high = 0.0;
        if (!ScaledExpBounds(factor, v, low, high)) {
            ASSERT_TRUE(v > 690.0 || factor * std::exp(v) < 1e-300) << factor << " " << v;
            continue;
        }
        const double product = factor * std::exp(v);
        ASSERT_LE(low, product) << factor << " " << v;
        ASSERT_GE(high, product) << factor << " " << v;
    }
    // Outside the range the library's exponential decides.
    double low = 0.0, high = 0.0;
    for (const double v : {std::nextafter(700.0, kInf), -700.5, 710.0, -745.2, kInf, -kInf, kNaN})
        EXPECT_FALSE(ExpBounds(v, low, high)) << v;
    for (const double factor : {-1.0, kInf, kNaN, 1e300})
        EXPECT_FALSE(ScaledExpBounds(factor, 690.0, low, high)) << factor;
    EXPECT_FALSE(ScaledExpBounds(1e-10, -699.0, low, high));
    EXPECT_TRUE(ScaledExpBounds(1e-320, 690.0, low, high));
}

TEST(SliceBounds, TheLogarithmsBoundsHoldTheLibrarysValue)
{
    Sweep sweep(7);
    const auto expect = [](double u) {
        double low = 0.0, high = 0.0;
        ASSERT_TRUE(LogBounds(u, low, high)) << u;
        const double l = std::log(u);
        ASSERT_LE(low, l) << u;
        ASSERT_GE(high, l) << u;
        ASSERT_LE(high - low, 2.0e-9) << u;
    };
    // The sampler's uniforms themselves, and values of every exponent.
    CRandomGenerator generator(1);
    for (int i = 0; i < 1000000; ++i)
        expect(generator.Uniform());
    for (int i = 0; i < 1000000; ++i)
        expect(std::ldexp(1.0 + sweep.Next(), static_cast<int>(sweep.Between(-1022.0, 1023.99))));
    for (const double u : {1.0, 0.5, 2.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 1.0 - 1.2e-7,
             std::numeric_limits<double>::min(), std::numeric_limits<double>::max()})
        expect(u);
    // Where the table's intervals meet.
    for (int j = 0; j <= 64; ++j) {
        expect(1.0 + j / 64.0);
        expect(std::nextafter(1.0 + j / 64.0, 0.0));
        expect(0.5 * (1.0 + (j + 0.5) / 64.0));
    }
    double low = 0.0, high = 0.0;
    for (const double u : {0.0, -1.0, std::numeric_limits<double>::denorm_min(), 1e-310, kInf, kNaN})
        EXPECT_FALSE(LogBounds(u, low, high)) << u;
}

// Millions of log-rate densities against levels near and far: wherever the
// bounds decide a comparison (strict and not), it is the one the exact
// density and level give; away from the level nearly every one is decided.
TEST(SliceBounds, EveryDecidedComparisonIsTheExactOne)
{
    Sweep sweep(42);
    long long decidedFar = 0, far = 0, undecidedNear = 0, nearCount = 0;
    for (int c = 0; c < 3000000; ++c) {
        const double y = c % 5 == 0 ? 0.0 : std::floor(std::pow(10.0, sweep.Between(0.0, 4.0)));
        const double exposure = c % 11 == 0 ? 0.0 : std::pow(10.0, sweep.Between(-4.0, 4.0));
        const double halfTau = 0.5 * std::pow(10.0, sweep.Between(-3.0, 3.0));
        const double eta = sweep.Between(-10.0, 10.0);
        // Trial values near the mode and anywhere in the range.
        const double spread = c % 3 == 0 ? 700.0 : 3.0;
        const double v = std::max(-700.0, std::min(700.0, eta + sweep.Between(-spread, spread)));
        const double x0 = std::max(-700.0, std::min(700.0, v + sweep.Between(-1.0, 1.0)));
        const double u = std::max(sweep.Next(), 1e-12);
        const double exact = CLognormalModel::EffectDensity(y, exposure, halfTau, eta, v, std::exp(v));
        // The level's density at x0: exact, or with its own bounds; near: the
        // level placed within a few ulps of the trial value's density.
        double g0 = CLognormalModel::EffectDensity(y, exposure, halfTau, eta, x0, std::exp(x0));
        const bool near = c % 4 == 1;
        if (near) {
            g0 = exact + CSliceUniformStream::ExponentialOf(u);
            for (int k = static_cast<int>(sweep.Between(-4.0, 5.0)); k != 0; k += k > 0 ? -1 : 1)
                g0 = std::nextafter(g0, k > 0 ? kInf : -kInf);
        }
        // Products E e^v out of the normal range take the exact values.
        const auto inRange = [exposure](double value) {
            const double product = exposure * std::exp(value);
            return product == 0.0 || (product > 1e-307 && product < 1e307);
        };
        double low0 = g0, high0 = g0;
        if (c % 2 == 0 && !near && inRange(x0)) {
            ASSERT_TRUE(CLognormalModel::EffectDensityBounds(y, exposure, halfTau, eta, x0, low0, high0));
        }
        CSliceLevel level(low0, high0, u);
        const double levelValue = g0 - CSliceUniformStream::ExponentialOf(u);
        double low = 0.0, high = 0.0;
        if (!CLognormalModel::EffectDensityBounds(y, exposure, halfTau, eta, v, low, high)) {
            ASSERT_FALSE(inRange(v)) << c;
            continue;
        }
        ASSERT_LE(low, exact);
        ASSERT_GE(high, exact);
        const int strict = level.Decide(low, high, CStrictAbove());
        const int atOrAbove = level.Decide(low, high, CAtOrAbove());
        if (strict >= 0) {
            ASSERT_EQ(strict == 1, exact > levelValue) << c;
        }
        if (atOrAbove >= 0) {
            ASSERT_EQ(atOrAbove == 1, exact >= levelValue) << c;
        }
        // The exact density against the level's bounds.
        const int exactStrict = level.Decide(exact, exact, CStrictAbove());
        if (exactStrict >= 0) {
            ASSERT_EQ(exactStrict == 1, exact > levelValue) << c;
        }
        // Away from the level and near the mode (where the chains' values
        // lie; out at |v| = 700 the bounds are as wide as 1e-9 of densities
        // near 1e300).
        if (!near && spread < 700.0) {
            ++far;
            decidedFar += strict >= 0 && atOrAbove >= 0;
        }
        if (near) {
            ++nearCount;
            undecidedNear += strict < 0 || atOrAbove < 0;
        }
    }
    EXPECT_GT(decidedFar, far - far / 100000);
    // Most levels within a few ulps take the exact values.
    EXPECT_GT(undecidedNear, nearCount / 2);
    // The level's value is the exact one, taken once.
    CSliceLevel level(1.0, 1.0, 0.25);
    int calls = 0;
    const auto g0 = [&calls] {
        ++calls;
        return 1.0;
    };
    EXPECT_EQ(level.Value(g0), 1.0 - CSliceUniformStream::ExponentialOf(0.25));
    EXPECT_EQ(level.Value(g0), 1.0 - CSliceUniformStream::ExponentialOf(0.25));
    EXPECT_EQ(calls, 1);
    // Not a number anywhere decides nothing.
    CSliceLevel unknown(kNaN, kNaN, 0.5);
    EXPECT_EQ(unknown.Decide(0.0, 0.0, CStrictAbove()), -1);
    EXPECT_EQ(CSliceLevel(0.0, 0.0, 0.5).Decide(kNaN, kNaN, CAtOrAbove()), -1);
}

// The level drawn inside the step: the same uniforms, the same draws as the
// level computed before it, for densities with flat parts, ends at minus
// infinity and values that are not a number.
TEST(SliceBounds, TheLevelDrawnInsideTheStepGivesTheSameDraws)
{
    const auto density = [](double v) {
        if (v > 4.0)
            return kNaN;
        if (v < -5.0)
            return -kInf;
        return v < -1.0 ? -0.5 : -0.5 * v * v;
    };
    for (const double start : {0.3, -2.0, 3.9, 4.5, -6.0}) {
        CSliceUniformStream inside, before;
        double x = start, y = start;
        for (int t = 0; t < 20000; ++t) {
            const double width = 0.05 + (t % 13) * 0.3;
            x = SliceSampleFrom(density, x, width, 30, inside);
            const double level = density(y) - before.Exponential();
            y = SliceSample(density, y, level, width, 30, before);
            ASSERT_EQ(x, y) << start << " " << t;
        }
        EXPECT_EQ(inside.Uniform(), before.Uniform());
    }
}

TEST(SliceBounds, TheLognormalChainDrawsAsWithTheExactSteps)
{
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    struct Case {
        int n;
        double exposureScale;
        bool zero;
    };
    for (const Case c : {Case {300, 1.0, false}, Case {200, 1e-3, true}, Case {200, 250.0, true}}) {
        CRandomGenerator gammasBounded(3949293), gammasExact(3949293);
        CLognormalModel bounded(gammasBounded, pool);
        ExactEffectSteps<CLognormalModel> exact(gammasExact, pool);
        ExpectSameChains(bounded, exact, ExposedCounts(c.n, c.exposureScale, c.zero));
    }
}

TEST(SliceBounds, TheOverdispersedLogitChainDrawsAsWithTheExactLevel)
{
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CMcmcBlock block = mcmctest::CountBlock(250);
    for (double& y : block.y)
        y = y > 1.0 ? 1.0 : 0.0;
    CRandomGenerator gammasBounded(77), gammasExact(77);
    COverdispersedLogitModel bounded(gammasBounded, pool);
    ExactEffectSteps<COverdispersedLogitModel> exact(gammasExact, pool);
    ExpectSameChains(bounded, exact, block);
}
