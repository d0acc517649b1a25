// Distributions, special functions and random generators.
// Reference values: tools/verify/mle_data_reference.py (scipy.special, scipy.stats);
// samples for scipy.stats.kstest: tools/verify/mle_random_kstest.py.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "TestSupport.h"
#include "mle/Distrib.h"
#include "mle/Random.h"

using namespace MLE;
using namespace MLETest;

namespace {

// Relative comparison, needed where values are tiny: for 2.15e-17 and a factor of 1e-12 the
// allowance is about 2e-29, which no practical absolute tolerance gives. An expected 0 would leave
// no allowance at all, so it is compared exactly.
void Rel(double got, double expected, double rel, const std::string& what)
{
    if (expected == 0.0)
        EXPECT_EQ(got, 0.0) << what;
    else
        EXPECT_NEAR(got, expected, rel * std::fabs(expected)) << what;
}

TEST(MleDistrib, SpecialFunctionsAgainstScipy)
{
    const std::vector<double> xs = {0.0, 1e-8, 0.3, 1.0, 2.5, 3.9, 4.0, 4.5, 6.0};
    const std::vector<double> erf = {0.0, 1.1283791670955125e-08, 0.3286267594591274, 0.8427007929497148,
                                     0.999593047982555, 0.9999999652077514, 0.9999999845827421, 0.9999999998033839,
                                     1.0};
    const std::vector<double> erfc = {1.0, 0.9999999887162083, 0.6713732405408726, 0.15729920705028516,
                                      0.00040695201744495886, 3.479224859723178e-08, 1.541725790028002e-08,
                                      1.9661604415428878e-10, 2.1519736712498913e-17};
    for (size_t i = 0; i < xs.size(); ++i) {
        // The first point is 0, where Rel demands an exact 0; at 1e-8 the relative test shows that
        // small results keep their digits.
        Rel(ErrFunc(xs[i]), erf[i], 1e-12, "erf " + std::to_string(xs[i]));
        // Below 2, erfc is 1 - erf: the absolute error of the difference.
        if (xs[i] < 2.0)
            EXPECT_NEAR(ErrFuncC(xs[i]), erfc[i], 1e-15) << xs[i];
        else
            Rel(ErrFuncC(xs[i]), erfc[i], 1e-12, "erfc " + std::to_string(xs[i]));
    }
    EXPECT_EQ(ErrFunc(0.0), 0.0);
    // The points cover both tails, since each function has one tail where its value is tiny and
    // one where it rounds to 1.
    const std::vector<double> zs = {-12.5, -8.0, -3.0, -1.2, 0.0, 0.7, 2.0, 5.0, 11.0};
    const std::vector<double> cdf = {3.732564298877714e-36, 6.22096057427174e-16, 0.0013498980316300933,
                                     0.11506967022170822, 0.5, 0.758036347776927, 0.9772498680518208,
                                     0.9999997133484281, 1.0};
    const std::vector<double> sf = {1.0, 0.9999999999999993, 0.9986501019683699, 0.8849303297782918, 0.5,
                                    0.24196365222307303, 0.022750131948179195, 2.866515718791933e-07,
                                    1.910659574498663e-28};
    for (size_t i = 0; i < zs.size(); ++i) {
        // The table holds the true values at -12.5, but the functions stop changing at -12, so
        // this point is compared with the value there and the table entries are passed over.
        if (zs[i] <= -12.0) {
            // Flat beyond -12: the value at -12.
            EXPECT_EQ(CdfNor(zs[i]), CdfNor(-12.0));
            EXPECT_EQ(CdfNorU(zs[i]), CdfNorU(-12.0));
            continue;
        }
        // In the lower tail the error is measured relative to the value: at -8 the probability is
        // 6.2e-16, and an absolute allowance of 2.3e-16 would let a third of it be wrong. From 0
        // upwards the value is at least 0.5 and the absolute allowance, about one double epsilon,
        // is the strict one.
        if (zs[i] < 0)
            Rel(CdfNor(zs[i]), cdf[i], 1e-12, "cdf " + std::to_string(zs[i]));
        else
            EXPECT_NEAR(CdfNor(zs[i]), cdf[i], 2.3e-16) << zs[i];
        // The mirror image of the test above. At 11 the upper tail is 1.9e-28, which 1 - CdfNor
        // would turn into 0, so CdfNorU has to compute this tail directly.
        if (zs[i] > 0)
            Rel(CdfNorU(zs[i]), sf[i], 1e-12, "sf " + std::to_string(zs[i]));
        else
            EXPECT_NEAR(CdfNorU(zs[i]), sf[i], 2.3e-16) << zs[i];
        EXPECT_NEAR(CdfNor(zs[i]) + CdfNorU(zs[i]), 1.0, 1e-15);
    }
    EXPECT_EQ(CdfNor(0.0), 0.5);
    EXPECT_EQ(CdfNor(-13.0), CdfNor(-12.0));
    // The density at 0 is 1 / sqrt(2 pi), required to the last bit.
    EXPECT_EQ(PdfNor(0.0), 0.3989422804014328);
    // The argument 1 has the exact logarithm 0, which is why the tolerance below has a floor of 1
    // in its scale; at 1000 the same rule allows about 1.2e-6 on 5905.
    const std::vector<double> gs = {0.1, 0.5, 1.0, 1.5, 3.7, 10.0, 55.5, 171.0, 1000.0};
    const std::vector<double> lg = {2.252712651734206, 0.5723649429247, 0.0, -0.12078223763524526, 1.428072326665388,
                                    12.801827480081469, 166.32150615984037, 706.5730622457875, 5905.220423209181};
    for (size_t i = 0; i < gs.size(); ++i) {
        // The six-term series is good to about 2e-10 absolute.
        EXPECT_NEAR(LnGamma(gs[i]), lg[i], 2e-10 * std::max(1.0, std::fabs(lg[i]))) << gs[i];
    }
    // 100 and 101 are neighbours on purpose here: both must agree with the reference to 1e-12 of
    // its size, so no step may show between them.
    const std::vector<int> ns = {0, 1, 2, 5, 20, 100, 101, 150};
    const std::vector<double> lf = {0.0, 0.0, 0.6931471805599453, 4.787491742782046, 42.335616460753485,
                                    363.73937555556347, 368.3544960724047, 605.0201058494238};
    for (size_t i = 0; i < ns.size(); ++i)
        EXPECT_NEAR(LnFact(ns[i]), lf[i], 1e-12 * std::max(1.0, lf[i])) << ns[i];
    // A repeated call must return the same bits, so the answer may not depend on what was called
    // before.
    EXPECT_EQ(LnFact(5), LnFact(5));
    // n! is Gamma(n + 1). Exact equality ties LnFact to LnGamma at these two counts, so a change
    // to the series in LnGamma shows in LnFact too.
    EXPECT_EQ(LnFact(150), LnGamma(151.0));
    EXPECT_EQ(LnFact(100), LnGamma(101.0));
}

TEST(MleDistrib, PoissonAgainstScipy)
{
    // 170! is the largest factorial a double can hold, so 171 and 200 test the counts where the
    // direct formula would overflow.
    const std::vector<int> k = {0, 1, 3, 7, 20, 171, 200};
    const std::vector<double> p35 = {0.0301973834223185,     0.10569084197811475, 0.215785469038651,
                                     0.038549174937634004,   9.445078754068755e-10, 2.64135510580617e-218,
                                     2.4928120960374225e-268};
    const std::vector<double> p150 = {7.175095973164411e-66, 1.076264395974667e-63, 4.03599148490493e-60,
                                      2.4324055824204294e-54, 9.80682168601334e-41, 0.007475752380728653,
                                      1.5038027878284683e-05};
    for (size_t i = 0; i < k.size(); ++i) {
        // Beyond 170 through logarithms (the series of LnGamma limits it to 1e-10).
        const double rel = k[i] > 170 ? 1e-9 : 1e-12;
        // A mean of 3.5 drives the probability down to 2.5e-268 at a count of 200, still a normal
        // double, so the relative test remains meaningful.
        Rel(Poisson(k[i], 3.5), p35[i], rel, "pmf 3.5 k=" + std::to_string(k[i]));
        Rel(Poisson(k[i], 150.0), p150[i], rel, "pmf 150 k=" + std::to_string(k[i]));
        // 150 to the power 200 and 200! are both beyond the range of double; dividing one infinity
        // by the other would give NaN.
        EXPECT_FALSE(std::isnan(Poisson(k[i], 150.0)));
    }
    // Five values only: they pair with the first five counts in k, that is 0, 1, 3, 7 and 20. The
    // loop must run over this shorter table.
    const std::vector<double> c35 = {0.0301973834223185, 0.13588822540043327, 0.536632667900785, 0.9732610779086803,
                                     0.9999999998130816};
    for (size_t i = 0; i < c35.size(); ++i)
        Rel(CdfPoisson(k[i], 3.5), c35[i], 1e-12, "cdf k=" + std::to_string(k[i]));
    // At a count of 0 only exp(-mean) is left, so the result is required to be exact.
    EXPECT_EQ(Poisson(0, 2.0), std::exp(-2.0));
}

TEST(MleDistrib, BivariateWeibullLogistic)
{
    struct Case {
        double h, k, r, expected;
    };
    // The expected value is the probability that both variables exceed their limits, X > h and Y >
    // k, at correlation r. For (0, 0, 0.5) it is 1/4 + asin(0.5) / (2 pi) = 1/4 + 1/12 = 1/3.
    const std::vector<Case> cases = {
        {0.0, 0.0, 0.5, 0.3333333333333333},   {0.3, -0.2, 0.4, 0.2816581941675228},
        {-1.0, 0.5, -0.6, 0.19951575600467167}, {1.5, 2.0, 0.9, 0.02028458672967743},
        {-0.5, -0.5, 0.0, 0.4781203353511159},  {0.0, 1.2, 0.3, 0.08060421022929808},
        {2.0, -1.0, -0.95, 8.59903567180994e-06}, {0.7, 0.7, 0.99, 0.22433912003687992},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CdfBiNorU(c.h, c.k, c.r), c.expected, 1e-7) << c.h << "," << c.k << "," << c.r;
        // By symmetry the lower tail at (-h, -k) is the upper tail at (h, k) with the same
        // correlation. Exact equality holds the two functions to the same calculation.
        EXPECT_EQ(CdfBiNor(-c.h, -c.k, c.r), CdfBiNorU(c.h, c.k, c.r));
    }
    EXPECT_EQ(CdfBiNorU(0, 0, 0), 0.25);
    EXPECT_NEAR(CdfBiNorU(0, 0, 0.5), 1.0 / 3.0, 1e-15);
    // With correlation 1 both variables are the same, so only the larger limit counts: P(X > 0.4)
    // = CdfNor(-0.4).
    EXPECT_NEAR(CdfBiNorU(0.4, -0.3, 1.0), CdfNor(-0.4), 1e-15);
    // With correlation -1, Y is -X: X > -0.4 and -X > 0.3 leave the strip from -0.4 to -0.3, a
    // probability of about 0.0375.
    EXPECT_NEAR(CdfBiNorU(-0.4, 0.3, -1.0), CdfNor(-0.3) - CdfNor(-0.4), 1e-15);
    // Here X > 0.4 and X < 0.3 cannot both hold, so the result must be exactly 0 and not a
    // negative difference.
    EXPECT_EQ(CdfBiNorU(0.4, -0.3, -1.0), 0.0);
    EXPECT_EQ(ReportOf<DistribError>([] { CdfBiNorU(0, 0, 1.5); }),
              "\nDistribError: CdfBiNorU: variance passed is > 1\n");
    // The density written out by hand: 0.09 and 0.04 are the squares of h and k, 0.048 is -2 r h k
    // = -2 * 0.4 * 0.3 * -0.2, and 0.84 is 1 - r squared.
    EXPECT_NEAR(PdfBiNor(0.3, -0.2, 0.4), std::exp(-(0.09 + 0.04 + 0.048) / (2 * 0.84)) / (2 * M_PI * std::sqrt(0.84)),
                1e-15);
    // The survival function is exp(-(lambda x)^p). In the first row below lambda x is 1, so sf is
    // exp(-1) = 0.3679 whatever p is.
    struct W {
        double x, lambda, p, pdf, cdf, sf;
    };
    // Two rows rule out taking one tail from the other. At x = 1e-6 the cdf is about 1e-6, and 1 -
    // exp(-x) would lose too many digits for the 1e-12 test; in the last row the cdf rounds to 1
    // while sf is still 1.4e-20.
    const std::vector<W> ws = {
        {0.5, 2.0, 1.5, 1.1036383235143272, 0.6321205588285577, 0.3678794411714424},
        {1e-6, 1.0, 1.0, 0.9999990000005, 9.999995000001665e-07, 0.9999990000005},
        {3.0, 0.5, 0.7, 0.08211267439802766, 0.7350465794469168, 0.26495342055308324},
        {2.0, 1.3, 4.0, 1.3022904965928678e-18, 1.0, 1.4249003192649808e-20},
    };
    for (const W& w : ws) {
        Rel(PdfWeib(w.x, w.lambda, w.p), w.pdf, 1e-12, "pdf");
        Rel(CdfWeib(w.x, w.lambda, w.p), w.cdf, 1e-12, "cdf");
        Rel(SurvWeib(w.x, w.lambda, w.p), w.sf, 1e-12, "sf");
    }
    // Where a call has two bad arguments, the expected text fixes which one is reported: scale
    // before shape, and the Poisson mean before the count. SurvWeib reports under the name CdfWeib
    // and CdfPoisson under Poisson, so code that matches on these texts must not expect the
    // caller's own name.
    CheckErrorTable({
        {"pdf scale", [] { return ReportOf<DistribError>([] { PdfWeib(1, 0, 0); }); }, "\nDistribError: PdfWeib: Scale <= 0\n"},
        {"pdf shape", [] { return ReportOf<DistribError>([] { PdfWeib(1, 1, 0); }); }, "\nDistribError: PdfWeib: Shape <= 0\n"},
        {"cdf scale", [] { return ReportOf<DistribError>([] { CdfWeib(1, -1, 0); }); }, "\nDistribError: CdfWeib: Scale <= 0\n"},
        {"cdf shape", [] { return ReportOf<DistribError>([] { CdfWeib(1, 1, -2); }); }, "\nDistribError: CdfWeib: Shape <= 0\n"},
        {"sf scale", [] { return ReportOf<DistribError>([] { SurvWeib(1, 0, 1); }); }, "\nDistribError: CdfWeib: Scale <= 0\n"},
        {"sf shape", [] { return ReportOf<DistribError>([] { SurvWeib(1, 1, 0); }); }, "\nDistribError: CdfWeib: Shape <= 0\n"},
        {"poisson mean first", [] { return ReportOf<DistribError>([] { Poisson(-1, 0); }); },
         "\nDistribError: Poisson: The mean must be > 0.\n"},
        {"poisson mean", [] { return ReportOf<DistribError>([] { Poisson(3, 0); }); },
         "\nDistribError: Poisson: The mean must be > 0.\n"},
        {"poisson count", [] { return ReportOf<DistribError>([] { Poisson(-1, 1); }); },
         "\nDistribError: Poisson: Counts cannot be negative.\n"},
        {"cdfpoisson mean first", [] { return ReportOf<DistribError>([] { CdfPoisson(-1, 0); }); },
         "\nDistribError: Poisson: The mean must be > 0.\n"},
        {"cdfpoisson count", [] { return ReportOf<DistribError>([] { CdfPoisson(-1, 2); }); },
         "\nDistribError: Poisson: Counts cannot be negative.\n"},
        {"lngamma", [] { return ReportOf<DistribError>([] { LnGamma(0); }); },
         "\nDistribError: LnGamma: argument must be positive\n"},
        {"lnfact", [] { return ReportOf<DistribError>([] { LnFact(-1); }); },
         "\nDistribError: LnFact: argument must not be negative\n"},
    });
    // With scale and shape 1 this is the exponential distribution. At 1e-12 a plain 1 - exp(-x)
    // keeps only about four digits, hence the comparison with expm1 at 1e-15.
    for (double x : {1e-12, 1e-5, 0.3, 2.0, 30.0})
        Rel(CdfWeib(x, 1, 1), -std::expm1(-x), 1e-15, "CdfWeib(x,1,1)");
    // The ends of the range separate the two tails: at 40 the cdf has rounded to 1, but the upper
    // tail must still give 4.2e-18.
    const std::vector<double> ls = {-30.0, -2.0, 0.0, 0.5, 3.0, 40.0};
    const std::vector<double> lp = {9.357622968838413e-14, 0.10499358540350652, 0.25, 0.2350037122015945,
                                    0.04517665973091214, 4.248354255291589e-18};
    const std::vector<double> lc = {9.357622968839299e-14, 0.11920292202211755, 0.5, 0.6224593312018546,
                                    0.9525741268224334, 1.0};
    const std::vector<double> lu = {0.9999999999999065, 0.8807970779778823, 0.5, 0.3775406687981454,
                                    0.04742587317756678, 4.248354255291589e-18};
    for (size_t i = 0; i < ls.size(); ++i) {
        Rel(PdfLogist(ls[i]), lp[i], 1e-12, "logistic pdf");
        Rel(CdfLogist(ls[i]), lc[i], 1e-12, "logistic cdf");
        Rel(CdfLogistU(ls[i]), lu[i], 1e-12, "logistic sf");
    }
    // exp(800) overflows to infinity, so a formula that divides two such terms would return NaN
    // here instead of the limits 0 and 1.
    EXPECT_EQ(PdfLogist(-800.0), 0.0);
    EXPECT_EQ(CdfLogistU(-800.0), 1.0);
}

// ---- random generators ----------------------------------------------------

TEST(MleRandom, RawGeneratorAndUniform)
{
    Random r(1, 100);
    // The raw generator is the minimal standard generator.
    std::minstd_rand0 reference(1);
    Random s(1, 1);
    // After construction the state has advanced by 10 + 1 + 1 raw values.
    for (int i = 0; i < 12; ++i)
        reference();
    // ASSERT stops at the first mismatch; after one wrong state the remaining comparisons would
    // fail as well and say nothing new.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(static_cast<unsigned long>(s.Raw()), reference());
    Random first(1, 1);
    // Fresh: the sequence of state 1 is 16807, 282475249, 1622650073...
    struct Probe : Random {
        using Random::Random;
    };
    // The step is state * 16807 mod 2147483647. The second value is simply 16807 squared, still
    // below the modulus; the third is the first one that needs the reduction.
    std::minstd_rand0 m(1);
    EXPECT_EQ(m(), 16807u);
    EXPECT_EQ(m(), 282475249u);
    EXPECT_EQ(m(), 1622650073u);
    // Uniform: the shuffle of the first table.
    Random u(1, 1);
    // table = raw 11, last = raw 12; Uniform returns the table entry (raw 11).
    std::minstd_rand0 q(1);
    // Skips the ten warm-up values, so that the next call gives the eleventh.
    for (int i = 0; i < 10; ++i)
        q();
    const double raw11 = q();
    // The state runs from 1 to 2147483646, so dividing by the modulus gives a value strictly
    // between 0 and 1.
    EXPECT_EQ(u.Uniform(), raw11 / 2147483647.0);
    // Start at the opposite ends so that the first draw replaces both.
    double lo = 1, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        const double x = r.Uniform();
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        ASSERT_GT(x, 0.0);
        ASSERT_LT(x, 1.0);
    }
    // About 20 of the 200000 draws should fall below 1e-4, and as many in the top 1e-4, so an
    // empty end points to a generator that does not fill the interval.
    EXPECT_LT(lo, 1e-4);
    EXPECT_GT(hi, 1 - 1e-4);
    // Same seed, same sequence.
    Random a(77, 32), b(77, 32);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Uniform(), b.Uniform());
    // Seed 0 takes the clock, or the fixed-seed setting; the state is never 0.
    Random c(0, 10);
    // The clock makes the state unpredictable; only its being positive can be tested.
    EXPECT_GT(c.State(), 0);
    ::setenv("ZENTRAFEL_SEED", "4242", 1);
    // A seed of 0 with the setting at 4242 must act just like an explicit seed of 4242: f1 is
    // compared with f3 by state and with f2 by its first draw.
    Random f1(0, 10), f2(0, 10), f3(4242, 10);
    EXPECT_EQ(f1.State(), f3.State());
    EXPECT_EQ(f1.Uniform(), f2.Uniform());
    ::setenv("ZENTRAFEL_SEED", "0", 1);
    // A setting of 0 must not be taken over as a state either.
    EXPECT_GT(Random(0, 10).State(), 0);
    ::unsetenv("ZENTRAFEL_SEED");
    // This seed equals the modulus, so it reduces to 0, and a state of 0 would stay 0 at each
    // multiplication.
    Random d(2147483647, 10);
    EXPECT_GT(d.State(), 0);
    // The second argument is the length of the shuffle table; a length of 0 is refused by the
    // Vector that holds it, hence the wording of the message.
    EXPECT_EQ(ReportOf<RangeError>([] { Random z(1, 0); }),
              "\nRangeError: Value 0, Bound 1 : Vector(size_t aDim), (aDim < 1)\n");
    Random bern(5, 32);
    int ones = 0;
    for (int i = 0; i < 10000; ++i)
        ones += bern.Bernoulli(0.3);
    // The standard deviation of the share is sqrt(0.3 * 0.7 / 10000) = 0.0046, so the allowance is
    // over four of them.
    EXPECT_NEAR(ones / 10000.0, 0.3, 0.02);
}

TEST(MleRandom, SpareNormalIsSharedOnAThread)
{
    // All four have the same seed and would give the same sequence if each were used alone; any
    // difference below comes from the spare.
    Random a(11, 32), b(11, 32);
    Random c(11, 32), d(11, 32);
    // Drawn alternately from a and b the values differ from drawing both
    // sequences separately, because the spare belongs to the thread.
    std::vector<double> alternating, separate;
    // Normal deviates are made in pairs: one is returned and the other kept for the next call on
    // the thread. Each of the three loops makes an even number of draws and so uses up its last
    // spare; an odd number would leave one behind for the next loop and upset the comparisons.
    for (int i = 0; i < 4; ++i) {
        alternating.push_back(a.Normal(0, 1));
        alternating.push_back(b.Normal(0, 1));
    }
    std::vector<double> cs, ds;
    for (int i = 0; i < 4; ++i)
        cs.push_back(c.Normal(0, 1));
    for (int i = 0; i < 4; ++i)
        ds.push_back(d.Normal(0, 1));
    // On its own, b would have started with cs[0], since its seed is the same.
    EXPECT_NE(alternating[1], cs[0]);
    EXPECT_EQ(alternating[0], cs[0]);
    EXPECT_EQ(alternating[1], cs[1]); // b took a's spare
}

TEST(MleRandom, Errors)
{
    Random r(3, 32);
    // one is the 1x1 case that belongs to Normal(), and x3 has one element too many for the 2x2
    // matrix vc.
    SMatrix one(1), vc(2), L(2);
    Vector x2(2), x3(3);
    vc.SetIdentity(1.0);
    // The matrix (1 2; 2 1) has determinant 1 - 4 = -3, so it has no Cholesky factor and must be
    // refused. With both parameters at 0, Weibull reports the shape first.
    CheckErrorTable({
        {"MVNormal 1x1", [&] { return ReportOf<RandomError>([&] { r.MVNormal(one, L, x2); }); },
         "\nRandomError: MVNormal: use univariate Normal()\n"},
        {"MVNormal conform", [&] { return ReportOf<RandomError>([&] { r.MVNormal(vc, L, x3); }); },
         "\nRandomError: MVNormal: Random vector X does not conform with VC matrix.\n"},
        {"MVNormal not PD", [&] { return ReportOf<RandomError>([&] { r.MVNormal(Sym(2, {1, 2, 2, 1}), L, x2); }); },
         "\nRandomError: MVNormal: Desired CV matrix not Pos Definite\n"},
        {"Gamma 0", [&] { return ReportOf<RandomError>([&] { r.Gamma(0); }); },
         "\nRandomError: Gamma: order must be >= 1\n"},
        {"Weibull shape first", [&] { return ReportOf<RandomError>([&] { r.Weibull(0, 0); }); },
         "\nRandomError: Weibull: the shape parameter, must be > 0\n"},
        {"Weibull scale", [&] { return ReportOf<RandomError>([&] { r.WeibullFrom(0, 1, 1); }); },
         "\nRandomError: Weibull: the scale parameter, must be > 0\n"},
        {"WeibullHet theta 0", [&] { return ReportOf<RandomError>([&] { r.WeibullHet(1, 1, 0); }); },
         "\nRandomError: Weibull: the heterogeneity parameter, must be >= 0\n"},
        {"WeibullHetFrom theta", [&] { return ReportOf<RandomError>([&] { r.WeibullHetFrom(1, 1, -1, 2); }); },
         "\nRandomError: Weibull: the heterogeneity parameter, must be >= 0\n"},
        {"Burr", [&] { return ReportOf<RandomError>([&] { r.Burr(0); }); },
         "\nRandomError: Burr: the parameter Theta must be > 0\n"},
    });
    // Gamma(3) is -ln of the product of three uniforms.
    Random g(9, 16), h(9, 16);
    // C++ leaves open in which order the three calls are evaluated. That can only change the
    // rounding of the product, so the results are compared with a small tolerance rather than for
    // equality.
    const double expected = -std::log(h.Uniform() * h.Uniform() * h.Uniform());
    EXPECT_NEAR(g.Gamma(3), expected, 1e-15);
}

TEST(MleRandom, MVNormalFactorsEachNewCovariance)
{
    // L is an output: it receives the lower Cholesky factor of the covariance in use. For A that
    // is (2 0; 1 1.414), for B (1 0; -0.5 1.323).
    Random r(21, 32);
    const SMatrix A = Sym(2, {4, 2, 2, 3});
    const SMatrix B = Sym(2, {1, -0.5, -0.5, 2});
    SMatrix L(2);
    Vector x(2);
    r.MVNormal(A, L, x);
    SMatrix LA(2);
    ASSERT_TRUE(A.CholDecompPD(LA));
    const Matrix la = LA.LowerToMatrix();
    ExpectNear(L.LowerToMatrix(), std::vector<double>(la.Data(), la.Data() + 4), 0, "factor of A");
    // The same L goes in again, still holding the factor of A. Reusing it would give draws with
    // the wrong covariance, so the factor is compared with a fresh one of B, with zero tolerance.
    r.MVNormal(B, L, x);
    SMatrix LB(2);
    ASSERT_TRUE(B.CholDecompPD(LB));
    const Matrix lb = LB.LowerToMatrix();
    ExpectNear(L.LowerToMatrix(), std::vector<double>(lb.Data(), lb.Data() + 4), 0, "factor of B");
    // Sample covariance of many draws.
    double s11 = 0, s12 = 0, s22 = 0;
    const int n = 100000;
    // The deviates have mean 0, so the averages of the products are the covariances without
    // subtracting a mean. The standard error of the last one is sqrt(2 * 4 / 100000) = 0.009,
    // against an allowance of 0.05.
    for (int i = 0; i < n; ++i) {
        r.MVNormal(B, L, x);
        s11 += x.at(1) * x.at(1);
        s12 += x.at(1) * x.at(2);
        s22 += x.at(2) * x.at(2);
    }
    EXPECT_NEAR(s11 / n, 1.0, 0.03);
    EXPECT_NEAR(s12 / n, -0.5, 0.03);
    EXPECT_NEAR(s22 / n, 2.0, 0.05);
}

// Kolmogorov-Smirnov statistic of a sample against a distribution function.
template <class Cdf>
double KS(std::vector<double> x, Cdf cdf)
{
    // Sorts the function's own copy, so the caller's sample keeps its order of drawing.
    std::sort(x.begin(), x.end());
    const double n = static_cast<double>(x.size());
    double d = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double f = cdf(x[i]);
        // The empirical distribution jumps at x[i] from i/n to (i + 1)/n, so the gap is measured
        // on both sides of the step. For a single point with f = 0.3 the sides are 0.3 and 0.7,
        // and the statistic is 0.7.
        d = std::max({d, f - i / n, (i + 1) / n - f});
    }
    return d;
}

// The regularised lower incomplete gamma function P(a, x).
double GammaP(double a, double x)
{
    if (x <= 0)
        return 0;
    // Below a + 1 the power series converges fast, because each factor x / (a + n) is less than 1.
    // For a = 1 and x = 1 the sum is 1 + 1/2 + 1/6 + ... = e - 1, and times exp(-1) that gives
    // 0.632.
    if (x < a + 1) {
        double sum = 1.0 / a, term = sum;
        for (int n = 1; n < 10000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (term < sum * 1e-16)
                break;
        }
        return sum * std::exp(-x + a * std::log(x) - LnGamma(a));
    }
    // From a + 1 upwards a continued fraction gives the upper tail. c starts at a huge number in
    // place of infinity, so that an / c vanishes in the first step.
    double b = x + 1 - a, c = 1e300, d = 1 / b, h = d;
    for (int i = 1; i < 10000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        c = b + an / c;
        d = 1 / d;
        // The ratio of two successive approximations; once it is 1 the fraction has converged.
        // With a = 1 the first an is 0, so the loop ends at once with h = 1 / x.
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < 1e-16)
            break;
    }
    // The fraction yields the upper tail, so it is subtracted from 1. For a = 1 this comes to 1 -
    // exp(-x).
    return 1 - std::exp(-x + a * std::log(x) - LnGamma(a)) * h;
}

// Keeps the sample in the build folder for the outside check; the next run overwrites it.
// Seventeen digits bring each double back unchanged.
void SaveSample(const std::string& name, const std::vector<double>& x)
{
    const std::filesystem::path dir = std::filesystem::path(ZENTRAFEL_BUILD_DIR) / "mle_samples";
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / (name + ".txt"));
    out.precision(17);
    for (double v : x)
        out << v << "\n";
}

TEST(MleRandom, DeviatesFollowTheirDistributions)
{
    const int n = 20000;
    // The 0.1% critical value of the KS statistic.
    const double crit = 1.95 / std::sqrt(static_cast<double>(n));
    struct Case {
        const char* name;
        std::function<double(Random&)> draw;
        std::function<double(double)> cdf;
    };
    const double lambda = 1.7, p = 1.3;
    // Each entry pairs a generator with the distribution function it must follow. gamma_rate has
    // rate 2 and order 3, so x is scaled by 2 before GammaP. weibull_from draws only values beyond
    // 0.4, so its survival function is divided by the one at 0.4. weibull_het mixes over
    // heterogeneity theta = 0.5, giving 1 - (1 + theta (lambda x)^p)^(-1/theta).
    const std::vector<Case> cases = {
        {"normal_polar", [](Random& r) { return r.Normal(2.0, 3.0); }, [](double x) { return CdfNor((x - 2.0) / 3.0); }},
        {"normal_ratio", [](Random& r) { return r.NormalRatio(); }, [](double x) { return CdfNor(x); }},
        {"gamma_0.5", [](Random& r) { return r.GammaReal(0.5); }, [](double x) { return GammaP(0.5, x); }},
        {"gamma_3.7", [](Random& r) { return r.GammaReal(3.7); }, [](double x) { return GammaP(3.7, x); }},
        {"gamma_20", [](Random& r) { return r.GammaReal(20.0); }, [](double x) { return GammaP(20.0, x); }},
        {"gamma_fishman_2.5", [](Random& r) { return r.GammaFishman(2.5); }, [](double x) { return GammaP(2.5, x); }},
        {"gamma_int_7", [](Random& r) { return r.Gamma(7); }, [](double x) { return GammaP(7, x); }},
        {"gamma_rate", [](Random& r) { return r.GammaRate(2.0, 3.0); }, [](double x) { return GammaP(3.0, 2 * x); }},
        {"weibull", [&](Random& r) { return r.Weibull(lambda, p); }, [&](double x) { return CdfWeib(x, lambda, p); }},
        {"weibull_from", [&](Random& r) { return r.WeibullFrom(lambda, p, 0.4); },
         [&](double x) { return 1 - SurvWeib(x, lambda, p) / SurvWeib(0.4, lambda, p); }},
        {"weibull_het", [&](Random& r) { return r.WeibullHet(lambda, p, 0.5); },
         [&](double x) { return 1 - std::pow(1 + 0.5 * std::pow(lambda * x, p), -1 / 0.5); }},
        {"logistic", [](Random& r) { return r.Logistic(); }, [](double x) { return CdfLogist(x); }},
    };
    for (const Case& c : cases) {
        // The fixed seed makes the outcome repeatable; changing the seed or the number of draws
        // means a new sample that can miss the limit by chance.
        Random r(12345, 97);
        std::vector<double> x(n);
        for (double& v : x)
            v = c.draw(r);
        EXPECT_LT(KS(x, c.cdf), crit) << c.name;
        SaveSample(c.name, x);
    }
    // Poisson generators: chi-square over the cells 0..K-1 and K+.
    for (double mean : {4.0, 30.0}) {
        for (int which = 0; which < 2; ++which) {
            Random r(777, 97);
            std::map<int, int> counts;
            std::vector<double> x(n);
            for (double& v : x) {
                v = which == 0 ? r.PoissonMult(mean) : r.PoissonDev(mean);
                counts[static_cast<int>(v)]++;
            }
            SaveSample(std::string(which == 0 ? "poisson_mult_" : "poisson_dev_") + std::to_string(int(mean)), x);
            // Cells cover three standard deviations on either side of the mean: 0 to 10 for a mean
            // of 4, and 13 to 46 for 30. Counts outside go into one cell for each tail.
            const int lo = std::max(0, static_cast<int>(mean - 3 * std::sqrt(mean)));
            const int hi = static_cast<int>(mean + 3 * std::sqrt(mean));
            double chi = 0;
            int cells = 0;
            double below = 0, above = 0;
            int cb = 0, ca = 0;
            for (auto [k, c] : counts) {
                if (k < lo)
                    cb += c;
                if (k > hi)
                    ca += c;
            }
            // The lower tail ends at lo - 1, because lo has its own cell; with lo = 0 there is no
            // lower tail.
            below = lo > 0 ? CdfPoisson(lo - 1, mean) : 0;
            above = 1 - CdfPoisson(hi, mean);
            for (int k = lo; k <= hi; ++k) {
                const double e = n * Poisson(k, mean);
                // A count that never occurred is missing from the map, and counts[k] then supplies
                // 0. The cell still adds its full expected number to the statistic.
                chi += (counts[k] - e) * (counts[k] - e) / e;
                ++cells;
            }
            // Chi-square is a poor approximation for cells with few expected observations, so a
            // tail takes part only if more than 5 are expected. Leaving it out also leaves out its
            // degree of freedom, since cells is not increased.
            if (below * n > 5) {
                chi += (cb - n * below) * (cb - n * below) / (n * below);
                ++cells;
            }
            if (above * n > 5) {
                chi += (ca - n * above) * (ca - n * above) / (n * above);
                ++cells;
            }
            // The 0.1% point of chi-square with df = cells - 1 is below df + 4.5 sqrt(2 df).
            const double df = cells - 1;
            // For a mean of 4 there are 11 single cells and the upper tail, so df is 11 and the
            // limit is 11 + 4.5 * sqrt(22) = 32.1.
            EXPECT_LT(chi, df + 4.5 * std::sqrt(2 * df)) << (which ? "PoissonDev " : "PoissonMult ") << mean;
        }
    }
    // A huge mean does not overflow the multiplication generator.
    Random big(5, 32);
    // exp(-1000) underflows to 0 in a double, so comparing a running product of uniforms directly
    // with it would fail. The limits lie 150 from the mean, nearly five standard deviations of
    // 31.6.
    const int k = big.PoissonMult(1000.0);
    EXPECT_GT(k, 850);
    EXPECT_LT(k, 1150);
    // Burr: the log of a Lomax deviate; its median is ln((2^theta - 1)/theta).
    Random br(8, 32);
    std::vector<double> bs(n);
    for (double& v : bs)
        v = br.Burr(0.5);
    // Only the middle element has to be in place, which is cheaper than sorting the whole sample.
    // For theta = 0.5 the expected median is ln(0.4142 / 0.5) = -0.188.
    std::nth_element(bs.begin(), bs.begin() + n / 2, bs.end());
    EXPECT_NEAR(bs[n / 2], std::log((std::pow(2.0, 0.5) - 1) / 0.5), 0.03);
}

// A simulated data set: observation i holds i and 2i; stops after 7 when asked.
class Counter : public SimData {
public:
    Counter(const std::string& base, long n, size_t rows, long stopAt)
        : SimData(4, base, "I,J", n, rows, 16), StopAt(stopAt)
    {
    }
    void Generate(Vector& obs) override
    {
        // Counted before it is stored, so the first observation holds 1 and Made is the number
        // generated so far.
        ++Made;
        obs.at(1) = Made;
        // The draw uses the generator of the base class but adds nothing: the column stays exactly
        // twice the first.
        obs.at(2) = 2 * Made + Gen.Uniform() * 0;
    }
    // True once observation StopAt has been made. A StopAt of -1 never matches, because Made
    // starts at 0 and only grows.
    bool Stop() override { return Made == StopAt; }
    long Made = 0;
    long StopAt;
};

TEST(MleRandom, SimulatedDataSets)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zmle_simdata";
    std::filesystem::create_directories(dir);
    const std::string base = (dir / "s").string();
    struct Case {
        long n;
        size_t rows;
        long stopAt;
        long expectedObs;
    };
    // The runs cover a last block that is only partly filled (10 in blocks of 4), a stop inside a
    // block (7 and 9), an exact multiple (8) and fewer observations than one block holds (3 of 5).
    // The observation at which the run stops is kept: stopping at 7 leaves 7. All runs write to
    // the same base, so a shorter one must also replace the longer one before it.
    for (const Case& c : std::vector<Case>{{10, 4, -1, 10}, {10, 4, 7, 7}, {10, 4, 9, 9}, {8, 4, -1, 8}, {3, 5, -1, 3}}) {
        {
            // The inner braces end the life of sim before the data set is opened for reading.
            Counter sim(base, c.n, c.rows, c.stopAt);
            testing::internal::CaptureStdout();
            sim.Simulate((dir / "s.txt").string(), -1, 4, 4);
            testing::internal::GetCapturedStdout();
        }
        RegFile r(base, 100);
        EXPECT_EQ(r.GetObs(), c.expectedObs) << c.n << "/" << c.stopAt;
        // A single read must bring in the whole set: at most 10 observations against a buffer of
        // 100.
        r.ReadBlock();
        for (long i = 1; i <= c.expectedObs; ++i) {
            // Small whole numbers are exact in float, so equality is the right test.
            EXPECT_EQ(r.GetBuffer().val(static_cast<size_t>(i), 1), static_cast<float>(i));
            EXPECT_EQ(r.GetBuffer().val(static_cast<size_t>(i), 2), static_cast<float>(2 * i));
        }
        std::ifstream txt(dir / "s.txt");
        std::string line;
        std::getline(txt, line);
        // Each value takes four places and is followed by a blank, the last one included.
        EXPECT_EQ(line, "   1    2 ");
    }
    std::filesystem::remove_all(dir);
}

} // namespace
