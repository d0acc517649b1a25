// Sample statistics, least squares and their reports.
// Reference values: tools/verify/mle_data_reference.py (numpy, statsmodels).
#include <thread>

#include "DataSupport.h"
#include "TestSupport.h"
#include "mle/Stats.h"

using namespace MLE;
using namespace MLETest;

namespace {

// The data of the reference script: exact rational formulas, float-rounded.
std::vector<std::vector<double>> ReferenceRows()
{
    // Remainders make each column repeatable without a random generator. For i = 1, x1 = 37/7 =
    // 5.2857, x2 = 1/3 - 5 = -4.6667, e = 62/97 - 0.5 = 0.1392 and so y = 13.1153; K is 1 and W is
    // 2.
    std::vector<std::vector<double>> rows;
    for (int i = 1; i <= 60; ++i) {
        const double x1 = ((i * 37) % 101) / 7.0;
        const double x2 = ((i * i) % 53) / 3.0 - 5.0;
        const double e = ((i * 7919) % 97) / 97.0 - 0.5;
        // y is built from the unrounded x1 and x2 and rounded only when it is stored. Rounding the
        // inputs first would shift y slightly away from the reference values.
        const double y = 1.0 + 0.5 * x1 - 2.0 * x2 + e;
        rows.push_back({static_cast<float>(x1), static_cast<float>(x2), static_cast<float>(y),
                        static_cast<double>(i % 4), 1.0 + (i % 3)});
    }
    return rows;
}

// Runs f with its standard output swallowed. googletest allows one stdout capture at a time, so
// calls must not be nested or made inside another capture.
template <class F>
void Quiet(F f)
{
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        // The capture has to end before the exception goes on, or the next CaptureStdout in the
        // program would abort. The tests that expect a ModelError out of Quiet rely on this.
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
}

class MleStats : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDataSet(dir("d"), "X1,X2,Y,K,W", ReferenceRows());
        // The 60 rows make eight full blocks of 7 and a last one of 4, so sums have to carry over
        // from block to block.
        SetBufferRows(7); // several blocks, the last one partial
    }
    void TearDown() override { SetBufferRows(500); }
    // dir("m"): the same data set with missing checks (nothing missing).
    void MakeCheckedCopy()
    {
        MakeDataSet(dir("m"), "X1,X2,Y,K,W", ReferenceRows());
        RegFile r(dir("m"), 7);
        // MissCheck returns 0 for complete data, yet the copy now counts as checked, and that
        // state is what sends later statistics down the path with missing checks.
        Quiet([&] { EXPECT_EQ(r.MissCheck("X1,X2,Y,K,W"), 0); });
    }
    TestFolder dir;
};

// Vector counts from 1, so the loop runs to GetDim() inclusive. The result is a plain std::vector,
// which EXPECT_EQ can compare and print.
std::vector<double> ValuesOf(const Vector& v)
{
    std::vector<double> out;
    for (size_t i = 1; i <= v.GetDim(); ++i)
        out.push_back(v.at(i));
    return out;
}

// Two least-squares statistics of one regression: the same numbers, bit for bit.
void ExpectSameOls(const OlsStat& a, const OlsStat& b, const std::string& which)
{
    // EXPECT_EQ on doubles has no tolerance, so even a changed order of summation can show up
    // here. A NaN on both sides fails too, as it is unequal to itself.
    EXPECT_EQ(ValuesOf(a.GetXy()), ValuesOf(b.GetXy())) << which;
    EXPECT_EQ(ValuesOf(a.GetCoeffs()), ValuesOf(b.GetCoeffs())) << which;
    EXPECT_EQ(a.GetRSquared(), b.GetRSquared()) << which;
    EXPECT_EQ(a.GetAdjRSquared(), b.GetAdjRSquared()) << which;
    EXPECT_EQ(a.GetSigma2(), b.GetSigma2()) << which;
    EXPECT_EQ(a.GetObsUsed(), b.GetObsUsed()) << which;
    EXPECT_EQ(a.GetSumWeights(), b.GetSumWeights()) << which;
}

TEST_F(MleStats, OlsAgainstStatsmodels)
{
    OlsStat ols(dir("d"), "Y", "X1,X2");
    Quiet([&] { ols.CalcOlsStats(); });
    // The constant comes first, then the variables in the order they were listed: X1, X2.
    ExpectNear(ols.GetCoeffs(), {1.0921656480735473, 0.48599448487219515, -1.9985281654403282}, 1e-10, "params");
    const SMatrix cov = ols.GetCovariance();
    const std::vector<double> bse = {0.07597683794861168, 0.008936557257324442, 0.006828528747682034};
    // Standard errors are the roots of the covariance diagonal. The matrix counts from 1 and bse
    // from 0, hence bse[i - 1]; the tolerance is relative with a small absolute floor.
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_NEAR(std::sqrt(cov.at(i, i)), bse[i - 1], 1e-9 * bse[i - 1] + 1e-12) << i;
    EXPECT_NEAR(ols.GetRSquared(), 0.9993370397116986, 1e-12);
    // With 60 rows and 3 coefficients the adjustment is 1 - (1 - 0.99933704) * 59/57 = 0.99931378.
    // Sigma2 below likewise divides the squared residuals by 57, not 60.
    EXPECT_NEAR(ols.GetAdjRSquared(), 0.9993137779471968, 1e-12);
    EXPECT_NEAR(ols.GetSigma2(), 0.08139802383089025, 1e-10);
    EXPECT_NEAR(ols.GetSigma(), std::sqrt(0.08139802383089025), 1e-10);
    EXPECT_NEAR(ols.GetCoeff("X2"), -1.9985281654403282, 1e-10);
    EXPECT_NEAR(ols.GetConstant(), 1.0921656480735473, 1e-10);
    EXPECT_EQ(ols.GetObsUsed(), 60);
    EXPECT_EQ(ols.GetXy().GetDim(), 3u);
    // Weighted: the weighted normal equations (statsmodels WLS).
    OlsStat w(dir("d"), "Y", "X1,X2", "W");
    Quiet([&] { w.CalcOlsStats(); });
    ExpectNear(w.GetCoeffs(), {1.062632617329391, 0.48801486555716156, -1.996628977660433}, 1e-10, "WLS");
    // W takes the values 1, 2 and 3 twenty times each, and 20 * 6 = 120. These are small whole
    // numbers, so the sum is exact and needs no tolerance.
    EXPECT_EQ(w.GetSumWeights(), 120.0);
    // OlsFit gives the same coefficients.
    OlsFit fit(dir("d"));
    // Declared outside the lambda so that the estimate outlives Quiet; the assignment replaces the
    // single element with three coefficients.
    Vector b(1);
    Quiet([&] { b = fit.Estimate("Y", "X1,X2"); });
    ExpectNear(b, {1.0921656480735473, 0.48599448487219515, -1.9985281654403282}, 1e-10, "OlsFit");
    EXPECT_NEAR(fit.GetSigma2(), 0.08139802383089025, 1e-10);
}

TEST_F(MleStats, SampleStatisticsAgainstNumpy)
{
    Mean mean(dir("d"), "X1,X2,Y");
    Variance var(dir("d"), "X1,X2,Y");
    Maximum max(dir("d"), "X1,X2,Y");
    Minimum min(dir("d"), "X1,X2,Y");
    Summary sum(dir("d"), "X1,X2,Y");
    // The 3 asks for the categories 0, 1 and 2. K is i % 4, so each of its four values fills 15 of
    // 60 rows; the rows with K = 3 have no category but still count in the total, giving 0.25
    // three times.
    Freqs freqs(dir("d"), "K", 3);
    Quiet([&] {
        mean.CalcStat();
        var.CalcStat();
        max.CalcStat();
        min.CalcStat();
        sum.CalcStat();
        freqs.CalcStat();
    });
    const std::vector<double> means = {7.309523798028628, 3.4333332940936088, -2.217059388632576};
    const std::vector<double> vars = {17.57604043402369, 30.102824271028354, 118.61761582622024};
    const std::vector<double> maxs = {14.285714149475098, 12.333333015441895, 15.991654396057129};
    const std::vector<double> mins = {0.2857142984867096, -5.0, -20.394207000732422};
    ExpectNear(mean.GetValues(), means, 1e-13, "mean");
    ExpectNear(var.GetValues(), vars, 1e-12, "variance");
    EXPECT_EQ(var.GetObsUsed(), 60);
    // A maximum or minimum is one of the stored floats, taken over without arithmetic, so the
    // tolerance is 0. Means and variances are sums and get a small one.
    ExpectNear(max.GetValues(), maxs, 0, "max");
    ExpectNear(min.GetValues(), mins, 0, "min");
    const char* names[] = {"X1", "X2", "Y"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sum.GetMean(names[i]), means[i], 1e-13);
        EXPECT_NEAR(sum.GetVariance(names[i]), vars[i], 1e-12);
        EXPECT_EQ(sum.GetMaximum(names[i]), maxs[i]);
        EXPECT_EQ(sum.GetMinimum(names[i]), mins[i]);
    }
    ExpectNear(freqs.GetCounts(), {0.25, 0.25, 0.25}, 1e-15, "freqs");
    // The second list names the weight: the result is the sum of W * Y divided by the sum of W,
    // which is 120.
    Mean wmean(dir("d"), "Y", "W");
    Quiet([&] { wmean.CalcStat(); });
    EXPECT_NEAR(wmean.GetValue("Y"), -2.186683823975424, 1e-12);
}

TEST(MleStatsEdges, SmallCases)
{
    TestFolder dir;
    SetBufferRows(3);
    // Y is exactly 1 + 2X, and Z repeats X. The first gives a fit without residuals, the second a
    // design whose X'X has no inverse.
    MakeDataSet(dir("line"), "X,Y,Z", {{1, 3, 1}, {2, 5, 2}, {3, 7, 3}, {4, 9, 4}, {5, 11, 5}});
    OlsStat exact(dir("line"), "Y", "X");
    Quiet([&] { exact.CalcOlsStats(); });
    ExpectNear(exact.GetCoeffs(), {1, 2}, 1e-12, "exact line");
    EXPECT_EQ(exact.GetSigma(), 0.0);
    EXPECT_NEAR(exact.GetRSquared(), 1.0, 1e-12);
    EXPECT_NEAR(exact.GetAdjRSquared(), 1.0, 1e-12);
    OlsStat twin(dir("line"), "Y", "X,Z");
    EXPECT_EQ(ReportOf<ModelError>([&] { Quiet([&] { twin.CalcOlsStats(); }); }),
              "\nModelError: CalcOlsStats: X'X matrix was almost singular.\n");
    OlsFit twinFit(dir("line"));
    // The least-squares start of the likelihood fits refuses the twin columns by name.
    EXPECT_EQ(ReportOf<ModelError>([&] { Quiet([&] { twinFit.Estimate("Y", "X,Z"); }); }),
              "\nModelError: The independent variables X and Z are collinear; remove one.\n");
    MakeDataSet(dir("v"), "A,B,C", {{1, -3, 0}, {2, -1, 1}, {3, -2, 1}, {4, 0, 5}});
    Variance var(dir("v"), "A");
    Quiet([&] { var.CalcStat(); });
    // The divisor is n - 1: the squared deviations from 2.5 add up to 5, and 5 / 3 = 1.6667.
    EXPECT_NEAR(var.GetValue("A"), 1.6666666666666667, 1e-15);
    EXPECT_EQ(var.GetObsUsed(), 4);
    // All values are negative, so a maximum that started its search from 0 would wrongly report 0
    // instead of -1.
    MakeDataSet(dir("m"), "A", {{-3}, {-1}, {-2}});
    Maximum max(dir("m"), "A");
    Quiet([&] { max.CalcStat(); });
    EXPECT_EQ(max.GetValue("A"), -1.0);
    Freqs freqs(dir("v"), "C", 3);
    Quiet([&] { freqs.CalcStat(); });
    // C holds 0, 1, 1, 5. Category 0 has one row of four, category 1 has two and category 2 none;
    // the 5 lies beyond the three categories but stays in the divisor.
    ExpectNear(freqs.GetCounts(), {0.25, 0.5, 0}, 0, "freqs");
    // OlsFit: recode, transform and skip-zero.
    OlsFit fit(dir("v"));
    EXPECT_EQ(ReportOf<ModelError>([&] { fit.SetRecode(Vec({1}), Vec({1, 2})); }),
              "\nModelError: SetRecode: recode Vector dimensions not equal\n");
    EXPECT_EQ(ReportOf<ModelError>([&] { fit.ReadBuff(1); }),
              "\nModelError: ReadBuff: This member is not defined for OLS\n");
    fit.ReadBuff(0);
    // The recode must act before zeros are skipped: 0, 1, 1, 5 becomes 0, 1, 1, 0, and the two
    // ones left have mean 1. Without the recode the mean would be 7/3, without the skipping 0.5.
    fit.SetRecode(Vec({5}), Vec({0}));
    fit.SetSkipZero(true);
    Vector b(1);
    // With no independent variables only the constant is fitted, so the single coefficient is the
    // mean of C.
    Quiet([&] { b = fit.Estimate("C", ""); });
    ExpectNear(b, {1}, 1e-15, "recoded 5 to 0, zeros skipped: mean of the ones");
    // A new object, because fit still holds its recode and its skipping of zeros. The transform
    // gives 0, 10, 10, 50 and the mean 70 / 4 = 17.5.
    OlsFit tf(dir("v"));
    tf.SetTransform([](double x) { return x * 10.0; });
    Quiet([&] { b = tf.Estimate("C", ""); });
    ExpectNear(b, {17.5}, 1e-14, "transformed mean");
    // A plain TEST has no TearDown, so the buffer size is put back by hand for the tests that
    // follow.
    SetBufferRows(500);
}

// Least squares without missing checks take four observations at a time;
// with them (the same data set, checked, nothing missing) one at a time:
// the same sums bit for bit, weighted or not, blocks of 7 rows with a
// partial group of four in each.
TEST_F(MleStats, OlsSumsAreTheSameFourRowsAtATime)
{
    MakeCheckedCopy();
    for (const char* weight : {"", "W"}) {
        // An empty weight name means an unweighted regression, so the loop covers both forms with
        // the same code.
        OlsStat fast(dir("d"), "Y", "X1,X2,K", weight), plain(dir("m"), "Y", "X1,X2,K", weight);
        Quiet([&] {
            fast.CalcOlsStats();
            plain.CalcOlsStats();
        });
        ExpectSameOls(fast, plain, weight);
    }
}

// A regression's statistics from the sums of a wider one over the same data
// set (the tolerances' regressions, each variable on the others, from one
// pass over all of them): the numbers of the regression's own pass, bit for
// bit, whichever variable is the dependent of either; weighted ones, ones
// with missing checks and ones beyond the wider one's variables make their
// own pass (the same numbers again).
TEST_F(MleStats, OlsFromAWiderRegressionsSums)
{
    MakeCheckedCopy();
    OlsStat wide(dir("d"), "K", "X1,Y,X2");
    OlsStat checked(dir("m"), "K", "X1,Y,X2");
    OlsStat weighted(dir("d"), "K", "X1,Y,X2", "W");
    Quiet([&] {
        // Calculate makes only the pass that gathers the sums. The wider regressions need not be
        // solved, since only their sums are used below.
        wide.Calculate("Calculating OLS Statistics");
        checked.Calculate("Calculating OLS Statistics");
        weighted.Calculate("Calculating OLS Statistics");
    });
    struct Case {
        const char *base, *dependent, *independents, *weight;
        const OlsStat* wider;
    };
    // The plain wide regression covers K, X1, Y and X2. The case with W as a regressor goes beyond
    // those, and the later cases mix weights or data sets between the two sides, so the sums may
    // not be shared there.
    const Case cases[] = {
        {"d", "Y", "X1,X2", "", &wide},
        {"d", "X1", "X2,Y,K", "", &wide},
        {"d", "K", "Y", "", &wide},
        {"d", "X2", "K,X1", "", &wide},
        {"d", "Y", "X1,X2,K", "", &wide},
        {"d", "Y", "X1,W", "", &wide},
        {"d", "Y", "X1,X2", "W", &wide},
        {"m", "Y", "X1,X2", "", &checked},
        {"d", "Y", "X1,X2", "", &weighted},
        {"m", "Y", "X1,X2", "", &wide},
        {"d", "X1", "K", "", &wide},
    };
    for (const Case& c : cases) {
        OlsStat from(dir(c.base), c.dependent, c.independents, c.weight);
        OlsStat own(dir(c.base), c.dependent, c.independents, c.weight);
        Quiet([&] {
            from.CalcOlsStatsFrom(*c.wider);
            own.CalcOlsStats();
        });
        ExpectSameOls(from, own, std::string(c.base) + ": " + c.dependent + " on " + c.independents + " " + c.weight);
    }
    // A singular design is refused as by the regression's own pass.
    OlsStat twin(dir("d"), "Y", "X1,X1");
    EXPECT_EQ(ReportOf<ModelError>([&] { Quiet([&] { twin.CalcOlsStatsFrom(wide); }); }),
        "\nModelError: CalcOlsStats: X'X matrix was almost singular.\n");
}

TEST(MleStatsEdges, MissingFlagsMustMatchBlocks)
{
    TestFolder dir;
    MakeDataSet(dir("d"), "A", {{1}, {2}, {3}});
    {
        RegFile r(dir("d"), 5);
        Quiet([&] { r.MissCheck("A"); });
    }
    // The length 2 is needed, as a string built from the literal alone would end at the first zero
    // byte. Two bytes of flags now stand against three rows.
    WriteText(dir("d.rms"), std::string("\0\0", 2));
    Mean m(dir("d"), "A");
    EXPECT_EQ(ReportOf<ModelError>([&] { Quiet([&] { m.CalcStat(); }); }),
              "\nModelError: Ols: MissObs not allocated\n");
}

TEST(MleStatsEdges, Reports)
{
    TestFolder dir;
    MakeDataSet(dir("d"), "X,Y", {{1, 2}, {2, 3.5}, {3, 7}, {4, 8}});
    OlsStat ols(dir("d"), "Y", "X");
    Quiet([&] { ols.CalcOlsStats(); });
    std::ostringstream os;
    os << ols;
    const std::string rule(79, '=');
    std::ostringstream expected;
    expected << rule << "\n" << std::string(25, ' ') << "OLS Regression Results\n\n"
             << "VARIABLE            COEFFICIENT      STANDARD ERR       T-STATISTIC\n\n";
    // The expected figures come from the object itself, so this part checks the layout and the
    // derived columns: the standard error is the root of the diagonal, the t-statistic is the
    // coefficient divided by it.
    const Vector b = ols.GetCoeffs();
    const SMatrix c = ols.GetCovariance();
    char line[200];
    std::snprintf(line, sizeof line, "CONSTANT         %14.6g    %14.6g    %14.6g    \n", b.at(1), std::sqrt(c.at(1, 1)),
                  b.at(1) / std::sqrt(c.at(1, 1)));
    expected << line;
    std::snprintf(line, sizeof line, "X                %14.6g    %14.6g    %14.6g    \n", b.at(2), std::sqrt(c.at(2, 2)),
                  b.at(2) / std::sqrt(c.at(2, 2)));
    expected << line << "\nR Squared = " << ols.GetRSquared() << "     Adjusted R Squared = " << ols.GetAdjRSquared()
             << "\nSigma = " << ols.GetSigma() << "\n ** No Missing Check **  Obs used: 4\n"
             << rule << "\n";
    EXPECT_EQ(os.str(), expected.str());
    Mean m(dir("d"), "X,Y", "Y");
    Quiet([&] { m.CalcStat(); });
    std::ostringstream om;
    om << m;
    EXPECT_NE(om.str().find("VARIABLE               Sample Means of Variables\n\n"), std::string::npos);
    // Y serves as its own weight here: 2 + 3.5 + 7 + 8 = 20.5.
    EXPECT_NE(om.str().find("Weighted Sample Size: 20.5\n"), std::string::npos);
    Summary s(dir("d"), "X");
    Quiet([&] { s.CalcStat(); });
    std::ostringstream ss;
    ss << s;
    EXPECT_NE(ss.str().find("VARIABLE                   MEAN          VARIANCE\n\nX                           2.5"),
              std::string::npos);
    EXPECT_NE(ss.str().find(std::string(79, '-') + "\nVARIABLE                MAXIMUM           MINIMUM\n\n"),
              std::string::npos);
    // Progress texts on the standard output.
    testing::internal::CaptureStdout();
    // The object is built inside the capture and the whole text is compared, so extra output from
    // the constructor would fail the test too.
    Mean again(dir("d"), "X");
    again.CalcStat();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nCalculating Mean\n 1 \n");
}

// A derived kind of CopyStat: the sum of the listed variables.
class SumStat : public CopyStat {
public:
    using CopyStat::CopyStat;
    // Called for row j of the current block. It reads the first two listed variables, so at least
    // two must be listed, and adds the constant from Values; Derived.at(1) becomes the row's new
    // variable.
    void Accumulate(size_t j) override { Derived.at(1) = Block.at(j, 1) + Block.at(j, 2) + Values.at(1); }
    void CalcStat() override { Calculate("Summing"); }
};

TEST(MleStatsEdges, CopyStatWritesDerivedVariables)
{
    TestFolder dir;
    SetBufferRows(2);
    MakeDataSet(dir("d"), "A,B,C", {{1, 2, 9}, {3, 4, 9}, {5, 6, 9}});
    {
        SumStat s(dir("d"), "A,B", "S", Vec({100}), dir("o"));
        Quiet([&] { s.CalcStat(); });
    }
    RegFile o(dir("o"), 4);
    EXPECT_EQ(o.GetNames(), "A,B,S");
    EXPECT_EQ(o.GetObs(), 3);
    // The file is row after row of A, B, S, with S = A + B + 100, so 1 + 2 + 100 = 103. C was not
    // listed, and a 9 among the floats would show it had been copied. Three rows in blocks of 2
    // also test the partial last block.
    EXPECT_EQ(Floats(dir("o.rdt")), (std::vector<float>{1, 2, 103, 3, 4, 107, 5, 6, 111}));
    SetBufferRows(500);
}

// Conversions and OlsStat runs on two threads over their own data sets with
// different buffer rows give the serial results.
TEST(MleStatsThreads, TwoThreadsGiveSerialResults)
{
    TestFolder dir;
    // Writes its own data set, then fits it. The buffer size is set inside, on the thread that
    // does the work. It must not use Quiet, since two threads would then capture at once.
    auto run = [&](const std::string& base, int bufferRows, int shift) {
        std::vector<std::vector<double>> rows;
        for (int i = 1; i <= 2000; ++i)
            rows.push_back({((i * 37 + shift) % 101) / 7.0, ((i * i) % 53) / 3.0,
                            1.0 + ((i * 37 + shift) % 101) / 14.0 + ((i * 7919) % 97) / 97.0});
        MakeDataSet(base, "X1,X2,Y", rows);
        SetBufferRows(bufferRows);
        OlsStat ols(base, "Y", "X1,X2");
        ols.CalcOlsStats();
        return std::vector<double>{ols.GetCoeffs().at(1), ols.GetCoeffs().at(2), ols.GetCoeffs().at(3),
                                   ols.GetRSquared(), ols.GetSigma()};
    };
    std::vector<double> serialA, serialB, parallelA, parallelB;
    // One capture around everything serves both threads, because it redirects the output of the
    // whole process.
    testing::internal::CaptureStdout();
    serialA = run(dir("sa"), 70, 0);
    serialB = run(dir("sb"), 333, 5);
    // An exception leaving run on a thread would end the process rather than fail the test. The
    // results may be read only after both joins.
    std::thread ta([&] { parallelA = run(dir("pa"), 70, 0); });
    std::thread tb([&] { parallelB = run(dir("pb"), 333, 5); });
    ta.join();
    tb.join();
    testing::internal::GetCapturedStdout();
    SetBufferRows(500);
    EXPECT_EQ(parallelA, serialA);
    EXPECT_EQ(parallelB, serialB);
    // The shift of 5 changes X1 and Y, so the two runs must differ; otherwise results swapped or
    // shared between the threads would go unnoticed.
    EXPECT_NE(serialA, serialB);
}

} // namespace
