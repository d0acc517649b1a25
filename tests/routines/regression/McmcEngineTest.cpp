// The Markov chain Monte Carlo engine: the sampler's uniform stream, the
// slice sampler and its edges, overrelaxation, tuning, the Poisson-Gamma
// densities, the density pool, the summaries, fit statistics and the report
// texts. Reference values: tools/verify/mcmc_reference.py and .R.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "data/statistics/Distributions.h"
#include "data/statistics/Random.h"
#include "platform/Executor.h"
#include "routines/regression/DensityPool.h"
#include "routines/regression/McmcSampler.h"
#include "routines/regression/McmcSummary.h"
#include "routines/regression/PoissonGammaModel.h"

namespace {

// The Kolmogorov-Smirnov statistic of a sample against a distribution function.
template <class Cdf>
double KsStatistic(std::vector<double> sample, Cdf cdf)
{
    // Sorted order lets the index stand for the sample's own distribution function: i of the n
    // values lie before position i.
    std::sort(sample.begin(), sample.end());
    const double n = static_cast<double>(sample.size());
    double d = 0.0;
    for (size_t i = 0; i < sample.size(); ++i) {
        const double f = cdf(sample[i]);
        // The empirical function jumps from i/n to (i + 1)/n at this value, so the gap is measured
        // on both sides of the jump. With n = 4, i = 1 and f = 0.4 the gaps are 0.5 - 0.4 = 0.1
        // and 0.4 - 0.25 = 0.15; one side alone would understate the distance.
        d = std::max({d, (i + 1) / n - f, f - i / n});
    }
    return d;
}

// Every 20th of 40,000 slice draws (width 1, step limit 30) from x0.
std::vector<double> SliceDraws(const std::function<double(double)>& g, double x0, CSliceUniformStream& uniform)
{
    std::vector<double> kept;
    double x = x0;
    for (int i = 1; i <= 40000; ++i) {
        // The level is the log density at x less an exponential draw, the log of a uniform height
        // under the density. That draw is an argument, so it leaves the stream before the sampler
        // takes its own uniforms; another order would change the whole sequence.
        x = SliceSample(g, x, g(x) - uniform.Exponential(), 1.0, 30, uniform);
        // Neighbouring draws are correlated, while the Kolmogorov-Smirnov critical value assumes
        // independent ones. Thinning by 20 leaves 40,000 / 20 = 2,000 values.
        if (i % 20 == 0)
            kept.push_back(x);
    }
    return kept;
}

// The distribution function of the gamma with shape 3 and scale 1, whose log density is 2 ln v - v
// up to a constant. The closed form holds for positive x, so x at or below 0 gives 0.
double GammaCdf3(double x)
{
    // P(3, x) = 1 - e^-x (1 + x + x^2 / 2).
    return x <= 0.0 ? 0.0 : 1.0 - std::exp(-x) * (1.0 + x + x * x / 2.0);
}

// Six records with an intercept column and one covariate, whose sums are 6 and 2.5. Two exposures
// differ from 1 so that a density or rate that drops the exposure gives a different number.
CMcmcBlock SmallBlock()
{
    CMcmcBlock block;
    block.n = 6;
    block.columns = {{1, 1, 1, 1, 1, 1}, {0.5, -1.0, 2.0, 0.0, 1.5, -0.5}};
    block.y = {1, 0, 7, 2, 4, 0};
    block.exposure = {1, 1, 2, 1, 0.5, 1};
    return block;
}

} // namespace

TEST(SliceUniformStream, GivesWhatTheSharedStreamGivesFromMinusOneOnAQuietProcess)
{
    // The shared generator keeps state between calls, so it is reset first; otherwise draws made
    // earlier in the process would shift its sequence against the sampler's own.
    ResetDeviateState();
    long state = -1;
    CSliceUniformStream own;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(own.Uniform(), UniformDeviate(&state)) << i;
    // A restart begins the same stream again, whatever the shared stream did.
    own.Restart();
    CSliceUniformStream fresh;
    // One exponential uses up exactly one uniform, as -ln U. Comparing it with the first uniform
    // of a fresh stream checks the formula and the restart together.
    EXPECT_EQ(own.Exponential(), -std::log(fresh.Uniform()));
}

// If the two streams shared state, a would receive the 1st, 3rd and 5th uniforms and the lists
// would part at the second entry.
TEST(SliceUniformStream, TwoSamplersDoNotDisturbEachOther)
{
    CSliceUniformStream a, b, alone;
    std::vector<double> interleaved, single;
    for (int i = 0; i < 50; ++i) {
        interleaved.push_back(a.Uniform());
        b.Uniform();
    }
    for (int i = 0; i < 50; ++i)
        single.push_back(alone.Uniform());
    EXPECT_EQ(interleaved, single);
}

TEST(SliceSampler, DrawsPassTheKolmogorovSmirnovTest)
{
    CSliceUniformStream uniform;
    // The log density -(v - 1)^2 / 8 is that of a normal with mean 1 and standard deviation 2. The
    // gamma draws below continue the same stream, so swapping the two calls would change both
    // reference statistics.
    const auto normal = SliceDraws([](double v) { return -(v - 1.0) * (v - 1.0) / 8.0; }, 0.0, uniform);
    // The NaN below 0 marks values outside the support. It also keeps the logarithm away from them
    // while the sampler steps out past 0.
    const auto gamma = SliceDraws(
        [](double v) { return v > 0.0 ? 2.0 * std::log(v) - v : std::numeric_limits<double>::quiet_NaN(); }, 1.0,
        uniform);
    ASSERT_EQ(normal.size(), 2000u);
    if (const char* dump = std::getenv("ZENTRAFEL_MCMC_DUMP")) {
        std::ofstream out(std::string(dump) + "/slice_draws.txt");
        // Seventeen significant digits bring a double back unchanged, so a statistic computed from
        // the file uses the same draws as the test.
        out.precision(17);
        for (double v : normal)
            out << v << "\n";
        for (double v : gamma)
            out << v << "\n";
    }
    const double dNormal = KsStatistic(normal, [](double x) { return NormalCdf((x - 1.0) / 2.0); });
    const double dGamma = KsStatistic(gamma, GammaCdf3);
    // scipy.stats.kstest on the same draws (mcmc_reference.py kstest):
    // normal D 0.019478, p 0.43; gamma D 0.020363, p 0.37. NormalCdf
    // carries an error below 1e-7.
    EXPECT_NEAR(dNormal, 0.019477526450963345, 2e-7);
    // The gamma function is exact up to rounding, which allows 1e-12 here; the normal statistic
    // above can be no closer than the error of NormalCdf.
    EXPECT_NEAR(dGamma, 0.020363096063233721, 1e-12);
    // The 1% critical value of D for n = 2,000 (scipy.stats.kstwo.ppf(0.99, 2000)).
    EXPECT_LT(dNormal, 0.036308);
    EXPECT_LT(dGamma, 0.036308);
}

// Tuning sets a width to twice the mean move, so a parameter that did not move can end with width
// 0. The sampler must then return before it evaluates the density, which the call counter shows.
TEST(SliceSampler, WidthZeroReturnsTheCurrentValue)
{
    CSliceUniformStream uniform;
    int calls = 0;
    const double x = SliceSample([&](double) { ++calls; return 0.0; }, 2.5, -1.0, 0.0, 30, uniform);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(calls, 0);
}

TEST(SliceSampler, ADensityEqualToTheLevelIsAccepted)
{
    CSliceUniformStream uniform;
    // Flat density exactly at the level: stepping out stops at once (not
    // strictly above) and the first trial point is accepted.
    CSliceUniformStream copy = uniform;
    const double u1 = copy.Uniform();
    // The second uniform divides the step limit between the two sides. It is taken even though no
    // step follows, so skipping it here would read the wrong value for the trial point.
    copy.Uniform();
    const double u3 = copy.Uniform();
    const double x = SliceSample([](double) { return -3.0; }, 1.0, -3.0, 2.0, 10, uniform);
    // The first uniform places the interval around the current value. With U1 = 0.25 and U3 = 0.5
    // the interval runs from 0.5 to 2.5 and the trial point is 1.5.
    const double left = 1.0 - u1 * 2.0;
    EXPECT_DOUBLE_EQ(x, left + u3 * 2.0);
}

TEST(SliceSampler, StepsOutAtMostTheStepLimitAndNotIntoNaN)
{
    // A density above every level: stepping out makes J steps left and
    // m - 1 - J steps right, m - 1 in all.
    for (int m : {1, 2, 10, 60}) {
        CSliceUniformStream uniform;
        CSliceUniformStream copy = uniform;
        copy.Uniform();
        const double u2 = copy.Uniform();
        // With m = 10 and U2 = 0.37 this gives J = 3: at most 3 steps to the left and 10 - 1 - 3 =
        // 6 to the right.
        const int j = static_cast<int>(std::floor(u2 * m));
        int left = 0, right = 0;
        SliceSample(
            [&](double v) {
                if (v < 0.0)
                    ++left;
                else if (v > 1.0)
                    ++right;
                return 0.0;
            },
            0.5, -1.0, 1.0, m, uniform);
        // Each step evaluates the current end once; the shrink draw lands inside.
        EXPECT_LE(left + right, m);
        // The bounds lie one above the step counts because the trial point also calls the density
        // and can fall on either side. For m = 10 and J = 3 that is at most 4 calls below 0 and 10
        // in all.
        EXPECT_LE(left, j + 1);
        if (m == 1) {
            // U2 x m below 1: no step to the left, none to the right either.
            EXPECT_EQ(j, 0);
            EXPECT_LE(left + right, 1);
        }
    }
    // NaN outside [0, 1]: the draw stays inside.
    CSliceUniformStream uniform;
    for (int i = 0; i < 100; ++i) {
        // The left end starts between -0.2 and 0.5, so the interval often sticks out of [0, 1]. A
        // comparison with NaN is false, so such an end stops the stepping and such a trial point
        // is rejected.
        const double x = SliceSample(
            [](double v) { return v >= 0.0 && v <= 1.0 ? 0.0 : std::numeric_limits<double>::quiet_NaN(); }, 0.5,
            -1.0, 0.7, 30, uniform);
        EXPECT_GE(x, 0.0);
        EXPECT_LE(x, 1.0);
    }
}

// Overrelaxation ranks the current value among its candidates and returns the one at the mirrored
// rank. With six candidates and the current value, the lowest of the seven maps to the highest and
// the reverse; the test covers both ends.
TEST(SliceSampler, OverrelaxationFromTheSmallestPointGivesTheLargest)
{
    CSliceUniformStream uniform;
    CSliceUniformStream copy = uniform;
    const auto g = [](double v) { return v >= 2.0 && v <= 5.0 ? 0.0 : std::numeric_limits<double>::quiet_NaN(); };
    std::vector<double> draws;
    // All six candidates start from the current value 2.0 and not from one another. The copied
    // stream gives the same uniforms that the overrelaxed call will use, so the comparison can be
    // exact.
    for (int i = 0; i < 6; ++i)
        draws.push_back(SliceSample(g, 2.0, -1.0, 1.0, 30, copy));
    const double x = OverrelaxedSample(g, 2.0, -1.0, 1.0, 30, uniform);
    EXPECT_EQ(x, *std::max_element(draws.begin(), draws.end()));
    // From the largest point the result is the smallest.
    CSliceUniformStream second;
    CSliceUniformStream secondCopy = second;
    const auto h = [](double v) { return v >= 0.0 && v <= 3.0 ? 0.0 : std::numeric_limits<double>::quiet_NaN(); };
    draws.clear();
    for (int i = 0; i < 6; ++i)
        draws.push_back(SliceSample(h, 3.0, -1.0, 1.0, 30, secondCopy));
    EXPECT_EQ(OverrelaxedSample(h, 3.0, -1.0, 1.0, 30, second), *std::min_element(draws.begin(), draws.end()));
}

TEST(PoissonGammaModel, DensitiesFollowTheirFormulas)
{
    CRandomGenerator rates(3949293);
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CPoissonGammaModel model(rates, pool);
    model.SetBlock(SmallBlock());
    EXPECT_EQ(model.GetColumnSums(), (std::vector<double>{6.0, 2.5}));
    model.SetCoefficients({0.2, -0.3});
    model.SetDispersion(1.7);
    model.SetRates({0.5, 1.5, 3.0, 0.2, 1.0, 2.0});
    const CMcmcBlock block = SmallBlock();
    // g_1(v) = -phi (S_1 v + sum lambda_i exp(-(b0 + x_i v))).
    const double v = 0.45;
    double sum = 0.0;
    for (int i = 0; i < 6; ++i)
        sum += model.GetRates()[i] * std::exp(-(0.2 + block.columns[1][i] * v));
    EXPECT_NEAR(model.LogCondDensity(1, v), -1.7 * (2.5 * v + sum), 1e-12);
    // Evaluating the conditional density leaves the trial value in the model. A caller must
    // therefore set the value it wants to keep, as the next line does before the dispersion sums
    // are formed.
    EXPECT_EQ(model.GetCoefficient(1), v);
    model.SetCoefficient(1, -0.3);
    // This gathers the sums over the records that do not depend on the dispersion. They hold for
    // the coefficients and rates set at this moment, so it has to run after these and before
    // LogDispersionDensity.
    model.PrepareDispersion();
    double a = 0, c = 0, d = 0;
    for (int i = 0; i < 6; ++i) {
        const double eta = 0.2 - 0.3 * block.columns[1][i];
        a += eta;
        c += std::log(model.GetRates()[i]);
        d += model.GetRates()[i] * std::exp(-eta);
    }
    EXPECT_NEAR(model.GetSumA(), a, 1e-12);
    EXPECT_NEAR(model.GetSumC(), c, 1e-12);
    EXPECT_NEAR(model.GetSumD(), d, 1e-12);
    const double phi = 2.3;
    // The last two terms are the log of a gamma prior with shape 0.01 and rate 0.01, as 0.01 - 1 =
    // -0.99. The rest is the sum of six gamma log densities of the rates, without the terms free
    // of phi.
    EXPECT_NEAR(model.LogDispersionDensity(phi),
                -6 * LogGamma(phi) + phi * (6 * std::log(phi) - a + c - d) - 0.99 * std::log(phi) - 0.01 * phi, 1e-9);
    // NaN tells the slice sampler that the value lies outside the parameter space, so a dispersion
    // of 0 or below is not accepted.
    EXPECT_TRUE(std::isnan(model.LogDispersionDensity(0.0)));
    EXPECT_TRUE(std::isnan(model.LogDispersionDensity(-1.0)));
    // The log-likelihood at the current values, record by record.
    double ll = 0.0;
    for (int i = 0; i < 6; ++i) {
        const double mu = block.exposure[i] * std::exp(0.2 - 0.3 * block.columns[1][i]);
        ll += CPoissonGammaModel::LogLikelihoodTerm(block.y[i], mu, 1.7);
    }
    EXPECT_NEAR(model.LogLikelihood(), ll, 1e-9);
    // A mean or a dispersion of 0 has no finite logarithm. The term then counts as 0, which keeps
    // the sum over the records finite.
    EXPECT_EQ(CPoissonGammaModel::LogLikelihoodTerm(3, 0.0, 1.0), 0.0);
    EXPECT_EQ(CPoissonGammaModel::LogLikelihoodTerm(3, 1.0, 0.0), 0.0);
}

TEST(PoissonGammaModel, RatesComeFromTheRateStream)
{
    CRandomGenerator rates(3949293);
    CRandomGenerator expected(3949293);
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CPoissonGammaModel model(rates, pool);
    model.SetBlock(SmallBlock());
    model.ResetParameters();
    model.SetCoefficients({0.1, 0.2});
    model.SetDispersion(1.5);
    model.DrawLatent();
    const CMcmcBlock block = SmallBlock();
    for (int i = 0; i < 6; ++i) {
        const double eta = 0.1 + 0.2 * block.columns[1][i];
        // The rates are drawn in record order from one generator, so a second one with the same
        // seed repeats them exactly. Record 0 has y = 1 and eta = 0.1 + 0.2 x 0.5 = 0.2, which
        // gives shape 1 + 1.5 = 2.5 and rate 1.5 e^-0.2 + 1, about 2.228.
        EXPECT_EQ(model.GetRates()[i], expected.Gamma(block.y[i] + 1.5, 1.5 * std::exp(-eta) + block.exposure[i]));
    }
}

TEST(SliceChain, TheFirstTuningIterationMovesButIsNotCounted)
{
    CRandomGenerator rates(3949293);
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CPoissonGammaModel model(rates, pool);
    model.SetBlock(SmallBlock());
    CSliceUniformStream uniform;
    CSliceChain chain(model, uniform);
    model.ResetParameters();
    model.DrawLatent();
    chain.TuneSweep(1);
    chain.DispersionTuneSweep(1);
    EXPECT_NE(model.GetCoefficient(0), 0.0);
    EXPECT_NE(model.GetDispersion(), 1.0);
    // The first sweep leaves the arbitrary start values 0 and 1, and such a jump would inflate the
    // widths. The mean moves therefore stay at 0 until the second sweep.
    EXPECT_EQ(chain.GetMoveMean(0), 0.0);
    EXPECT_EQ(chain.GetMoveMean(1), 0.0);
    const double before = model.GetCoefficient(0);
    model.DrawLatent();
    chain.TuneSweep(2);
    // One move has been counted by now, so the mean equals that move. Dividing by the number of
    // sweeps would give half of it.
    EXPECT_DOUBLE_EQ(chain.GetMoveMean(0), std::fabs(model.GetCoefficient(0) - before));
    chain.EndTuning();
    EXPECT_DOUBLE_EQ(chain.GetWidth(0), 2.0 * chain.GetMoveMean(0));
    EXPECT_EQ(chain.GetStepLimit(), 30);
}

TEST(DensityPool, SumsAreTheSameOnAnyNumberOfThreads)
{
    std::vector<double> values(50003);
    // Values up to 1,000 in size mixed with small fractions make the rounded sum depend on the
    // order of addition. Exact equality thus needs the same chunk bounds and the same order of
    // adding the chunks on any number of threads.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin(static_cast<double>(i)) * 1e3 + 1.0 / (1.0 + i);
    const auto chunk = [](const void* context, int begin, int end) {
        const auto& v = *static_cast<const std::vector<double>*>(context);
        double s = 0.0;
        for (int i = begin; i < end; ++i)
            s += v[static_cast<size_t>(i)];
        return s;
    };
    CExecutor oneWorker(1), fourWorkers(4), sevenWorkers(7);
    CDensityPool one(oneWorker), four(fourWorkers), seven(sevenWorkers);
    const double a = one.Sum(50003, chunk, &values);
    // Repeating the sum gives the workers a chance to finish in different orders, which must not
    // show in the result.
    for (int repeat = 0; repeat < 20; ++repeat) {
        EXPECT_EQ(four.Sum(50003, chunk, &values), a);
        EXPECT_EQ(seven.Sum(50003, chunk, &values), a);
    }
    EXPECT_EQ(four.Sum(0, chunk, &values), 0.0);
    EXPECT_EQ(four.Sum(10, chunk, &values), one.Sum(10, chunk, &values));
}

TEST(ChiSquare, UpperTailsMatchScipy)
{
    // tools/verify/mcmc_reference.py chi2 (scipy.stats.chi2.sf).
    const struct {
        double df, x, p;
    } cases[] = {
        {1, 2.7, 0.10034824646229054},      {1, 3.9, 0.048286107676681664},
        {5, 11.0, 0.051379983483069547},    {16, 40.0, 0.00077859008250736196},
        {30, 40.0, 0.10486428110798468},    {1995, 2000.0, 0.46428581604567576},
        {1995, 2110.0, 0.036148725450974521}, {1995, 2200.0, 0.00081378529230033631},
        {1995, 2300.0, 1.9870955588348642e-06}, {1995, 2400.0, 8.0352999349318484e-10},
    };
    // The tolerance is relative, so a tail of 8e-10 is checked as closely as one of 0.46.
    for (const auto& c : cases)
        EXPECT_NEAR(ChiSquareUpperTail(c.df, c.x), c.p, c.p * 1e-9) << c.df << " " << c.x;
    // The result is the limit of a band and not the tail itself: the tail 0.0361 is reported as
    // 0.05 and 0.00081 as 0.001, while 0.1003, just above 0.1, becomes 1.
    EXPECT_EQ(ChiSquareSignificance(1995, 2000.0), 1.0);
    EXPECT_EQ(ChiSquareSignificance(1995, 2110.0), 0.05);
    EXPECT_EQ(ChiSquareSignificance(1995, 2200.0), 0.001);
    EXPECT_EQ(ChiSquareSignificance(1995, 2400.0), 0.0001);
    EXPECT_EQ(ChiSquareSignificance(1, 2.7), 1.0);
    EXPECT_EQ(ChiSquareSignificance(1, 3.9), 0.05);
    EXPECT_EQ(ChiSquareSignificance(30, 40.0), 1.0);
    // The capped table would call a deviance near its df significant.
    EXPECT_EQ(DfTableSignificance(1995, 2000.0), 0.0001);
    EXPECT_EQ(ChiSquareUpperTail(3, 0.0), 1.0);
    EXPECT_TRUE(std::isnan(ChiSquareUpperTail(0, 1.0)));
}

// The records are ranked by the observed value, highest first. Integer division gives 7 / 4 = 1
// record to each of the first three groups, and the last takes the remaining 4.
TEST(QuartileErrors, SevenRecordsGiveOneOneOneAndFour)
{
    const std::vector<double> y = {1, 7, 3, 5, 2, 6, 4};
    const std::vector<double> mu = {2, 5, 3, 1, 2, 7, 1};
    double absolute[4], squared[4];
    QuartileErrors(y, mu, absolute, squared);
    // Highest first: y 7 (|e| 2), 6 (1), 5 (4), then 4, 3, 2, 1 (3, 0, 0, 1).
    EXPECT_DOUBLE_EQ(absolute[0], 2.0);
    EXPECT_DOUBLE_EQ(absolute[1], 1.0);
    EXPECT_DOUBLE_EQ(absolute[2], 4.0);
    EXPECT_DOUBLE_EQ(absolute[3], 1.0);
    EXPECT_DOUBLE_EQ(squared[3], (9.0 + 0 + 0 + 1) / 4);
}

// Here 3 / 4 = 0, so the first three groups are empty and must give 0 instead of a division by 0.
// The last holds all records: (1 + 0 + 2) / 3 = 1, and squared (1 + 0 + 4) / 3.
TEST(QuartileErrors, ThreeRecordsLeaveTheFirstQuartilesAtZero)
{
    double absolute[4], squared[4];
    QuartileErrors({1, 2, 3}, {2, 2, 5}, absolute, squared);
    for (int q = 0; q < 3; ++q) {
        EXPECT_EQ(absolute[q], 0.0);
        EXPECT_EQ(squared[q], 0.0);
    }
    EXPECT_DOUBLE_EQ(absolute[3], 1.0);
    EXPECT_DOUBLE_EQ(squared[3], 5.0 / 3);
}

TEST(ReportTexts, BandsOfExactlyPointOneArePrintedAsNumbers)
{
    EXPECT_EQ(PValueText(0.1), "0.1000");
    EXPECT_EQ(PValueText(0.05), "0.0500");
    EXPECT_EQ(PValueText(0.2), "n.s.");
    EXPECT_EQ(PValueText(1.0), "n.s.");
}

TEST(ReportTexts, CoefficientRowsFollowTheirColumnFormats)
{
    // With a standard deviation of 1 the t-value equals the mean, so the row sits exactly on the
    // limit 1.96.
    CCoefficientRow row{"X1", 1.96, 1.0, 0.000001, 1.0005};
    // |t| exactly 1.96: the band, also in the adjusted columns (a = 1).
    const double band = TSignificance(95, 1.96);
    char expected[512];
    std::snprintf(expected, sizeof expected, "   %10s:  %12.6f %12.6f %12.6f %12.3f %12.4e %12.4e %12.6f ", "X1", 1.96,
                  1.0, 1.96, band, 0.000001, 0.000001, 1.0005);
    EXPECT_EQ(CoefficientRowLine(row, 1, 1.0, 95), expected);
    // With more than one block the row gains three columns after the p-value: the adjusted
    // deviation and the t-value and p-value that follow from it.
    std::snprintf(expected, sizeof expected,
                  "   %10s:  %12.6f %12.6f %12.6f %12.3f %12.6f %12.6f %12.3f %12.4e %12.4e %12.6f ", "X1", 1.96, 1.0,
                  1.96, band, 1.0, 1.96, band, 0.000001, 0.000001, 1.0005);
    EXPECT_EQ(CoefficientRowLine(row, 3, 1.0, 95), expected);
    // Adjusted by 1.5: the adjusted t falls below 1.96 and reads "n.s.".
    const std::string adjusted = CoefficientRowLine(row, 3, 1.5, 95);
    EXPECT_NE(adjusted.find("        n.s. "), std::string::npos);
    row.mean = 1.9599;
    EXPECT_NE(CoefficientRowLine(row, 1, 1.0, 95).find("        n.s. "), std::string::npos);
}

TEST(NegativeBinomialFit, MatchesMassAtTheGlmNbEstimates)
{
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/nb2_2000.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line);
    std::vector<double> y, mu;
    // MASS::glm.nb estimates (tools/verify/mcmc_reference.R).
    const double b[4] = {0.4567646778, 0.2832213299, -0.3822446574, 0.2470518540};
    const double theta = 2.0721816355;
    while (std::getline(in, line)) {
        double v[5];
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4]), 5);
        y.push_back(v[0]);
        // The last field is the exposure. It multiplies the mean, as an offset of its logarithm
        // would, and has no coefficient of its own.
        mu.push_back(v[4] * std::exp(b[0] + b[1] * v[1] + b[2] * v[2] + b[3] * v[3]));
    }
    ASSERT_EQ(y.size(), 2000u);
    const CCountFit fit = NegativeBinomialFit(y, mu, theta, 4);
    // sum(dnbinom(y, size=phi, mu=mu, log=TRUE)), MASS deviance residuals, Pearson.
    EXPECT_NEAR(fit.logLikelihood, -4040.7745865328, 4040.77 * 1e-5);
    EXPECT_NEAR(fit.deviance, 2217.3456022005, 1e-6);
    EXPECT_NEAR(fit.pearson, 2003.1330034013, 1e-6);
    // The dispersion counts as a parameter beside the four coefficients: 2000 - 4 - 1 = 1995. AIC
    // and BIC below use the same five.
    EXPECT_EQ(fit.df, 1995);
    // pchisq(..., 1995, lower.tail = FALSE): 0.000327709 and 0.444673.
    EXPECT_NEAR(ChiSquareUpperTail(fit.df, fit.deviance), 0.000327709, 1e-9);
    EXPECT_NEAR(ChiSquareUpperTail(fit.df, fit.pearson), 0.444673, 1e-6);
    EXPECT_EQ(ChiSquareSignificance(fit.df, fit.deviance), 0.001);
    EXPECT_DOUBLE_EQ(fit.aic, 2 * 4 + 2 - 2 * fit.logLikelihood);
    EXPECT_DOUBLE_EQ(fit.bic, 5 * std::log(2000.0) - 2 * fit.logLikelihood);
    double num = 0, den = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        // Under a Poisson model (mu - y)^2 - y has mean 0, so a large positive sum points to
        // overdispersion.
        num += (mu[i] - y[i]) * (mu[i] - y[i]) - y[i];
        den += mu[i] * mu[i];
    }
    EXPECT_DOUBLE_EQ(fit.dispersionZ, num / std::sqrt(2 * den));
}

TEST(PoissonGammaModel, ChainsDoNotDependOnTheNumberOfThreads)
{
    // A block of several chunks: the chain's draws are the same bit for bit.
    CMcmcBlock block;
    // Three full chunks and a part of 123 records give several workers something to do and also
    // cover a last chunk that is not full.
    block.n = 3 * CDensityPool::kChunkRecords + 123;
    block.columns.assign(2, std::vector<double>(static_cast<size_t>(block.n), 1.0));
    for (int i = 0; i < block.n; ++i) {
        block.columns[1][static_cast<size_t>(i)] = std::sin(0.37 * i);
        block.y.push_back(i % 5);
        block.exposure.push_back(1.0);
    }
    std::vector<std::vector<double>> results;
    // Generator, streams and model are built anew for each thread count, so the three runs start
    // alike and differ in the number of workers alone.
    for (int threads : {1, 3, 8}) {
        CRandomGenerator rates(3949293);
        CExecutor poolWorkers(threads);
        CDensityPool pool(poolWorkers);
        CPoissonGammaModel model(rates, pool);
        model.SetBlock(block);
        CSliceUniformStream uniform;
        CSliceChain chain(model, uniform);
        CBlockDraws draws;
        ASSERT_TRUE(RunBlockChain(model, chain, 30, 10, draws, nullptr));
        std::vector<double> all;
        for (const auto& row : draws.rows)
            all.insert(all.end(), row.begin(), row.end());
        all.push_back(draws.logLikelihoodSum);
        results.push_back(all);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST(SliceSampler, ASliceWithNothingInsideKeepsTheCurrentValue)
{
    // A density that is not a number anywhere: stepping out stops at once
    // and the shrinkage gives up, keeping x0, instead of looping for ever.
    CSliceUniformStream uniform;
    const double x = SliceSample([](double) { return std::numeric_limits<double>::quiet_NaN(); }, 0.25, -1.0, 1.0,
                                 30, uniform);
    EXPECT_EQ(x, 0.25);
}
