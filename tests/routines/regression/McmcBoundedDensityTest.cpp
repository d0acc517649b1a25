// The densities the slice sampler compares with its level without a pass
// over the records (LogCondDensityAgainst): every comparison with the level
// must come out as the pass's own density gives it, for trial values near and
// far, levels at, next to and well away from the density, and data of any
// scale; only a level within the rounding bound of the density takes a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "data/statistics/Distributions.h"
#include "data/statistics/Random.h"
#include "platform/Executor.h"
#include "routines/regression/DensityPool.h"
#include "routines/regression/NormalModel.h"
#include "routines/regression/PoissonGammaModel.h"
#include "tests/routines/regression/McmcTestSupport.h"

namespace {

// y = scale (offset + 0.3 x1 - 0.2 x2 + noise of sd about 0.1).
CMcmcBlock NormalBlock(int n, double scale, double offset)
{
    return mcmctest::ThreeColumnBlock(
        n, [](int i) { return std::sin(0.37 * i); }, [](int i) { return std::cos(0.11 * i) * 2.0; },
        [scale, offset](int i, double x1, double x2) {
            return scale * (offset + 0.3 * x1 - 0.2 * x2 + 0.1 * std::sin(12.9898 * i + 78.233 * x2));
        });
}

// A model whose every density the sampler compares is a pass.
template <class Model> class PassOnly : public Model {
public:
    using Model::Model;
    double LogCondDensityAgainst(int j, double v, double) override { return this->LogCondDensity(j, v); }
};

// The chain of a model with the bounded densities against the same chain
// with a pass for every density: the same draws bit for bit, and most trial
// values decided without a pass.
template <class Model>
void ExpectDrawsAsWithAPassForEveryDensity(
    Model& bounded, PassOnly<Model>& passes, const CMcmcBlock& block, int iterations, int burnIn)
{
    CBlockDraws drawsBounded, drawsPasses;
    CSliceUniformStream uniformBounded, uniformPasses;
    bounded.SetBlock(block);
    passes.SetBlock(block);
    CSliceChain chainBounded(bounded, uniformBounded), chainPasses(passes, uniformPasses);
    ASSERT_TRUE(RunBlockChain(bounded, chainBounded, iterations, burnIn, drawsBounded, {}));
    ASSERT_TRUE(RunBlockChain(passes, chainPasses, iterations, burnIn, drawsPasses, {}));
    ASSERT_EQ(drawsBounded.rows, drawsPasses.rows);
    EXPECT_EQ(drawsBounded.logLikelihoodSum, drawsPasses.logLikelihoodSum);
    EXPECT_LT(bounded.DensityEvaluations() * 3, passes.DensityEvaluations());
}

// Coefficient j's comparisons at v with levels at, next to and away from
// the pass's density (passes: a model in the same state whose densities are
// all passes); farFromPass: the levels away are decided without a pass.
template <class Model>
void ExpectEveryLevelAsThePass(Model& bounded, Model& passes, int j, double v, bool farWithoutPass)
{
    const double exact = passes.LogCondDensity(j, v);
    ASSERT_TRUE(std::isfinite(exact));
    const double inf = std::numeric_limits<double>::infinity();
    const double near[] = {exact, std::nextafter(exact, inf), std::nextafter(exact, -inf),
        exact + 1e-9 * std::fabs(exact), exact - 1e-9 * std::fabs(exact)};
    // Away by 1 or, for a density far from its mode, by 1e-8 of it.
    const double away = std::max(1.0, 1e-8 * std::fabs(exact));
    const double far[] = {exact + away, exact - away, exact - 1e3 * away, -inf};
    for (const double level : near) {
        const long long before = bounded.DensityEvaluations();
        const double got = bounded.LogCondDensityAgainst(j, v, level);
        EXPECT_EQ(got > level, exact > level) << j << " " << v << " " << level;
        EXPECT_EQ(got >= level, exact >= level) << j << " " << v << " " << level;
        // The sums of the draw (one pass) and at most one pass for the
        // value itself.
        EXPECT_LE(bounded.DensityEvaluations() - before, 2) << j << " " << v;
    }
    for (const double level : far) {
        const long long before = bounded.DensityEvaluations();
        const double got = bounded.LogCondDensityAgainst(j, v, level);
        EXPECT_EQ(got > level, exact > level) << j << " " << v << " " << level;
        EXPECT_EQ(got >= level, exact >= level) << j << " " << v << " " << level;
        if (farWithoutPass) {
            EXPECT_EQ(bounded.DensityEvaluations() - before, 0) << j << " " << v << " " << level;
        }
    }
    // The level itself takes the pass: the very value.
    EXPECT_EQ(bounded.LogCondDensityAgainst(j, v, exact), exact);
}

struct BoundCase {
    const char* name;
    int n;
    double scale;
    double offset;
};

class BoundedNormalDensity : public ::testing::TestWithParam<BoundCase> { };

TEST_P(BoundedNormalDensity, EveryComparisonWithTheLevelAsThePassGivesIt)
{
    const BoundCase c = GetParam();
    const CMcmcBlock block = NormalBlock(c.n, c.scale, c.offset);
    // A state near the fit and one far from it (the coefficients at 0 as a
    // chain starts).
    const std::vector<std::vector<double>> states
        = {{c.scale * c.offset, 0.3 * c.scale, -0.2 * c.scale}, {0.0, 0.0, 0.0}};
    const double s2 = 0.01 * c.scale * c.scale;
    for (const std::vector<double>& b : states) {
        for (int j = 0; j < 3; ++j) {
            CNormalModel bounded, passes;
            for (CNormalModel* m : {&bounded, &passes}) {
                m->SetBlock(block);
                m->SetCoefficients(b);
                m->SetDispersion(s2);
            }
            for (const double d : {1e-13, -1e-13, 1e-7, -1e-7, 0.003, -0.003, 0.2, -0.2, 5.0, -5.0, 1e4})
                // But for the jump of 10^4 to the fit from far off, where the
                // quadratic's terms cancel down to a sum of the order of its
                // own rounding, the levels away take no pass.
                ExpectEveryLevelAsThePass(bounded, passes, j, b[static_cast<size_t>(j)] + d * c.scale, d < 1e3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BoundedNormalDensity,
    ::testing::Values(BoundCase {"unit", 500, 1.0, 2.0}, BoundCase {"large", 9000, 1e6, 5.0},
        BoundCase {"small", 300, 1e-150, 1.0}, BoundCase {"offset", 2000, 1.0, 1e4}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

TEST(BoundedNormalDensity, ChainDrawsAsWithAPassForEveryDensity)
{
    for (const double scale : {1.0, 250.0}) {
        CNormalModel bounded;
        PassOnly<CNormalModel> passes;
        ExpectDrawsAsWithAPassForEveryDensity(bounded, passes, NormalBlock(700, scale, 3.0), 1500, 500);
    }
}

class BoundedPoissonGammaDensity : public ::testing::TestWithParam<int> { };

TEST_P(BoundedPoissonGammaDensity, EveryComparisonWithTheLevelAsThePassGivesIt)
{
    const int n = GetParam();
    const CMcmcBlock block = mcmctest::CountBlock(n);
    const double halfRange[] = {0.0, 1.0, 40.0};
    CExecutor poolWorkers(2);
    CDensityPool pool(poolWorkers);
    for (const std::vector<double>& b : {std::vector<double> {0.3, 0.2, 0.01}, std::vector<double> {0.0, 0.0, 0.0}}) {
        for (int j = 0; j < 3; ++j) {
            CRandomGenerator ratesBounded(11), ratesPasses(11);
            CPoissonGammaModel bounded(ratesBounded, pool), passes(ratesPasses, pool);
            for (CPoissonGammaModel* m : {&bounded, &passes}) {
                m->SetBlock(block);
                m->SetCoefficients(b);
                m->SetDispersion(2.5);
                m->DrawLatent();
            }
            for (const double d : {1e-13, -1e-7, 1e-7, 0.003, -0.003, 0.05, -0.05, 0.3, 2.0}) {
                const double v = b[static_cast<size_t>(j)] + d;
                // Where the series reaches no further than 0.1 the levels
                // away take no pass.
                ExpectEveryLevelAsThePass(bounded, passes, j, v, halfRange[j] * std::fabs(d) <= 0.1);
                // A trial value leaves the state as it was.
                bounded.SetCoefficient(j, b[static_cast<size_t>(j)]);
                passes.SetCoefficient(j, b[static_cast<size_t>(j)]);
            }
        }
    }
}

// One chunk, and several chunks summed on two threads.
INSTANTIATE_TEST_SUITE_P(Blocks, BoundedPoissonGammaDensity, ::testing::Values(700, 9000));

TEST(BoundedPoissonGammaDensity, ChainDrawsAsWithAPassForEveryDensity)
{
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CRandomGenerator ratesBounded(5), ratesPasses(5);
    CPoissonGammaModel bounded(ratesBounded, pool);
    PassOnly<CPoissonGammaModel> passes(ratesPasses, pool);
    ExpectDrawsAsWithAPassForEveryDensity(bounded, passes, mcmctest::CountBlock(600), 1000, 200);
}

// The series of sum w_i e^(-x_i d) against that sum taken as the passes take
// it (SafeExp of each exponent, in record order): within its bound, and the
// bound small where the series reaches little (|d| h <= 0.1, h the half
// range of the column).
TEST(ExponentialSeries, WithinItsBoundOfThePassSum)
{
    const int n = 3000;
    struct Column {
        const char* name;
        double (*x)(int);
    };
    const Column columns[] = {{"intercept", [](int) { return 1.0; }}, {"constant", [](int) { return 3.0; }},
        {"unit", [](int i) { return 1.0 + std::sin(0.37 * i); }},
        {"wide", [](int i) { return 10.0 + 40.0 * std::cos(0.11 * i); }},
        {"negative", [](int i) { return -1e3 - 5.0 * std::sin(0.05 * i); }}};
    for (const Column& c : columns) {
        std::vector<double> x(n), w(n);
        for (int i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = c.x(i);
            w[static_cast<size_t>(i)] = 0.2 + std::exp(std::sin(1.7 * i));
        }
        CExponentialSeries series;
        series.SetColumn(x);
        double* moments = series.Moments();
        std::fill(moments, moments + CExponentialSeries::kMoments, 0.0);
        for (int i = 0; i < n; ++i)
            series.AddRecord(w[static_cast<size_t>(i)], x[static_cast<size_t>(i)], moments);
        double low = x[0], high = x[0];
        for (const double v : x) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        for (const double d : {0.0, 1e-9, -1e-6, 0.001, -0.02, 0.1, -0.3, 0.5}) {
            double pass = 0.0;
            for (int i = 0; i < n; ++i)
                pass += w[static_cast<size_t>(i)] * SafeExp(-x[static_cast<size_t>(i)] * d);
            double bound = 0.0;
            const double sum = series.Sum(d, n, 0.0, bound);
            if (std::isnan(sum))
                continue; // beyond SafeExp's range: the pass decides
            EXPECT_LE(std::fabs(sum - pass), bound) << c.name << " " << d;
            // The remainder at |d| h = 0.1: 0.1^6 / 6!, about 1.4e-9 of
            // the sum, twice and e^0.2 in the bound.
            if (0.5 * (high - low) * std::fabs(d) <= 0.1) {
                EXPECT_LE(bound, 1e-8 * pass) << c.name << " " << d;
            }
        }
    }
}

} // namespace
