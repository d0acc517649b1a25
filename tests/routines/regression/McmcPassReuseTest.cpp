// The density passes' shortcuts, which must leave every value as it was:
// the exponentials of whole arrays against SafeExp bit for bit, and the sum
// of a kept pass reused as the next state's (the Poisson-Gamma and normal
// models) against the same state reached without it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "data/statistics/Distributions.h"
#include "data/statistics/Random.h"
#include "platform/Executor.h"
#include "routines/regression/DensityPool.h"
#include "routines/regression/McmcExp.h"
#include "routines/regression/NormalModel.h"
#include "routines/regression/PoissonGammaModel.h"
#include "tests/routines/regression/McmcTestSupport.h"

namespace {

std::uint64_t BitsOf(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Every value of in through SafeExpArray, in place and into another array,
// against SafeExp of each.
void ExpectSafeExpOfEach(const std::vector<double>& in)
{
    std::vector<double> out(in.size()), inPlace = in;
    SafeExpArray(in.data(), out.data(), static_cast<int>(in.size()));
    SafeExpArray(inPlace.data(), inPlace.data(), static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(BitsOf(out[i]), BitsOf(SafeExp(in[i]))) << "exp(" << in[i] << ") at " << i;
        ASSERT_EQ(BitsOf(inPlace[i]), BitsOf(out[i])) << i;
    }
}

TEST(SafeExpArray, GivesSafeExpBitForBitOnTheEdgesOfEveryRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The four-wide form covers 2^-54 <= |x| < 512; the values around its
    // ends, SafeExp's clamps at +-700, and what is not a number.
    std::vector<double> edges = {0.0, -0.0, 0x1p-60, -0x1p-60, 0x1p-54, -0x1p-54, 0x1.fffffffffffffp-55, 1e-10,
        -1e-10, 0.5, -0.5, 1.0, -1.0, std::log(2.0), 100.0, -100.0, 511.9999999, -511.9999999, 512.0, -512.0,
        700.0, -700.0, 700.5, -700.5, 709.7, -745.2, 1e300, -1e300, inf, -inf,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
    ExpectSafeExpOfEach(edges);
    // Every length up to 9 from every start (the four-wide steps and the rest).
    for (size_t start = 0; start < 4; ++start)
        for (size_t n = 0; start + n <= 13 && n <= 9; ++n)
            ExpectSafeExpOfEach(std::vector<double>(edges.begin() + start + 8, edges.begin() + start + 8 + n));
}

TEST(SafeExpArray, GivesSafeExpBitForBitOnAMillionValues)
{
    // Uniform over (-750, 750), over (-10, 10), and numbers of every binary
    // exponent from 2^-63 to 2^16 of either sign: a million in all.
    std::vector<double> values(1 << 20);
    std::uint64_t state = 20261214;
    for (size_t i = 0; i < values.size(); ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double u = static_cast<double>(state >> 11) * 0x1p-53;
        if (i % 3 == 0)
            values[i] = 1500.0 * (u - 0.5);
        else if (i % 3 == 1)
            values[i] = 20.0 * (u - 0.5);
        else
            values[i] = std::ldexp(1.0 + u, static_cast<int>(state % 80) - 64) * ((state >> 7) % 2 ? -1.0 : 1.0);
    }
    ExpectSafeExpOfEach(values);
}

// N records of two covariates with Poisson-like counts.
CMcmcBlock SmallBlock(int n)
{
    return mcmctest::ThreeColumnBlock(
        n, [](int i) { return std::sin(0.37 * i); }, [](int i) { return std::cos(0.11 * i) * 2.0; },
        [](int i, double, double) { return static_cast<double>((i * 7) % 5); });
}

// Whether coefficient 0 keeps the value of its last pass (reuse) or another
// value: the next coefficient's density at its kept value, the dispersion's
// sums and the pass counts against a model that made no pass before keeping
// the same value. Blocks of one chunk and of several.
struct ReuseCase {
    int n;
    bool keptValueWasEvaluated;
};

class PassReuse : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(PassReuse, PoissonGammaNextDensityAndDispersionSumsAsWithoutThePass)
{
    const ReuseCase c = GetParam();
    CExecutor poolWorkers(2);
    CDensityPool pool(poolWorkers);
    CRandomGenerator ratesA(7), ratesB(7);
    CPoissonGammaModel a(ratesA, pool), b(ratesB, pool);
    for (CPoissonGammaModel* m : {&a, &b}) {
        m->SetBlock(SmallBlock(c.n));
        m->ResetParameters();
        m->DrawLatent();
        m->SetCoefficient(1, 0.2);
    }
    const double kept = 0.35;
    a.LogCondDensity(0, c.keptValueWasEvaluated ? kept : 0.6);
    a.SetCoefficient(0, kept);
    b.SetCoefficient(0, kept);
    const long long passesA = a.DensityEvaluations(), passesB = b.DensityEvaluations();
    EXPECT_EQ(BitsOf(a.LogCondDensity(1, 0.2)), BitsOf(b.LogCondDensity(1, 0.2)));
    // The reused sum takes the place of a pass.
    EXPECT_EQ(a.DensityEvaluations() - passesA, c.keptValueWasEvaluated ? 0 : 1);
    EXPECT_EQ(b.DensityEvaluations() - passesB, 1);
    a.PrepareDispersion();
    b.PrepareDispersion();
    EXPECT_EQ(BitsOf(a.GetSumD()), BitsOf(b.GetSumD()));
    EXPECT_EQ(BitsOf(a.GetSumC()), BitsOf(b.GetSumC()));
    // New rates: nothing is reused.
    a.DrawLatent();
    b.DrawLatent();
    const long long before = a.DensityEvaluations();
    EXPECT_EQ(BitsOf(a.LogCondDensity(1, 0.2)), BitsOf(b.LogCondDensity(1, 0.2)));
    EXPECT_EQ(a.DensityEvaluations() - before, 1);
}

TEST_P(PassReuse, NormalNextDensityDispersionAndLikelihoodAsWithoutThePass)
{
    const ReuseCase c = GetParam();
    CNormalModel a, b;
    for (CNormalModel* m : {&a, &b}) {
        m->SetBlock(SmallBlock(c.n));
        m->ResetParameters();
        m->SetCoefficient(1, -0.4);
        m->SetDispersion(1.7);
    }
    const double kept = 1.25;
    a.LogCondDensity(0, c.keptValueWasEvaluated ? kept : 0.9);
    a.SetCoefficient(0, kept);
    b.SetCoefficient(0, kept);
    const long long passesA = a.DensityEvaluations();
    EXPECT_EQ(BitsOf(a.LogCondDensity(2, 0.0)), BitsOf(b.LogCondDensity(2, 0.0)));
    // The pass that kept the value summed the new state's SSR: the next
    // density at its kept value takes none, whatever was evaluated before.
    EXPECT_EQ(a.DensityEvaluations() - passesA, 0);
    // The same state set at once (no sum known) sums it afresh: the same bits.
    CNormalModel fresh;
    fresh.SetBlock(SmallBlock(c.n));
    fresh.SetCoefficients({kept, -0.4, 0.0});
    fresh.SetDispersion(1.7);
    EXPECT_EQ(BitsOf(fresh.LogCondDensity(2, 0.0)), BitsOf(a.LogCondDensity(2, 0.0)));
    a.PrepareDispersion();
    b.PrepareDispersion();
    fresh.PrepareDispersion();
    EXPECT_EQ(BitsOf(a.LogDispersionDensity(1.3)), BitsOf(b.LogDispersionDensity(1.3)));
    EXPECT_EQ(BitsOf(fresh.LogDispersionDensity(1.3)), BitsOf(a.LogDispersionDensity(1.3)));
    EXPECT_EQ(BitsOf(a.LogLikelihood()), BitsOf(b.LogLikelihood()));
    EXPECT_EQ(BitsOf(a.LogLikelihood()), BitsOf(-(c.n / 2.0) * std::log(CNormalModel::kTwoPi * 1.7) -
                                                 a.SumOfSquares() / (2.0 * 1.7)));
}

INSTANTIATE_TEST_SUITE_P(Blocks, PassReuse,
    ::testing::Values(ReuseCase {300, true}, ReuseCase {300, false}, ReuseCase {CDensityPool::kChunkRecords, true},
        ReuseCase {9000, true}, ReuseCase {9000, false}));

}  // namespace
