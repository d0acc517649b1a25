// The space-time routines and their computations against
// tools/verify/spacetime_reference.py (scipy chi2_contingency, pdist,
// pearsonr, linregress, statsmodels OLS, pandas rolling means).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "platform/Executor.h"
#include "platform/System.h"
#include "routines/spacetime/CalcCorrelatedWalk.h"
#include "routines/spacetime/CalcKnoxMantel.h"
#include "routines/spacetime/CalcSpatialTemporalAverage.h"
#include "routines/spacetime/SpaceTimeSettings.h"
#include "routines/spacetime/SpaceTimeStats.h"
#include "tests/routines/spacetime/SpaceTimeFixture.h"
#include "tests/support/CallExecutor.h"
#include "tests/support/ExecutorFailures.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// The fixture as records, with coordinates and times multiplied by the given factors. The factors
// 0.001 and 0.1 are used by the tests of the adjusted Mantel index.
std::vector<TestRecord> FixtureRecords(double scaleXY = 1.0, double scaleT = 1.0)
{
    std::vector<TestRecord> records;
    for (const auto& p : kSpaceTimeFixture)
        records.push_back(TestRecord{p[0] * scaleXY, p[1] * scaleXY, 1, 1, p[2] * scaleT});
    return records;
}

// Makes a point set from records through a local source that is gone when the set is returned. The
// defaults are projected coordinates in feet, with times in days, which the expected thresholds
// rely on.
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int code = COORD_PROJECTED,
                                   int unit = DATA_FEET)
{
    TestSource source(records, code, DISTANCE_DIRECT, unit, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// Takes the fixture's first records. The count should not exceed the fixture's 40, because resize
// would then append value-initialized records instead of failing.
std::vector<TestRecord> FirstRecords(std::size_t count)
{
    std::vector<TestRecord> all = FixtureRecords();
    all.resize(count);
    return all;
}

// Turns records into the three parallel arrays the plain kernels take. Index i must mean the same
// record in x, y and t, so the three are filled together.
CSpaceTimeSample Sample(const std::vector<TestRecord>& records)
{
    CSpaceTimeSample s;
    for (const TestRecord& r : records) {
        s.x.push_back(r.x);
        s.y.push_back(r.y);
        s.t.push_back(r.time);
    }
    return s;
}

// Returns the first line with the prefix, or an empty string when there is none. Tests use the
// empty result both to show that a line is absent and to make a comparison with an expected text
// fail.
std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line;
    return std::string();
}

// The lines from the first one starting with the prefix on.
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    // Once set, the flag stays set, so the lines after the first match are kept whatever they
    // start with. Without a match the result is empty, which is how tests check that no table was
    // printed.
    bool in = false;
    for (const std::string& line : lines) {
        in = in || line.compare(0, prefix.size(), prefix) == 0;
        if (in)
            out.push_back(line);
    }
    return out;
}

// One reference run of the Knox test. The table's cells are, in order: close in both time and
// distance, close in time but not in distance, close in distance but not in time, and close in
// neither. In each reference table they add up to 780, the 40 * 39 / 2 pairs of the fixture.
struct KnoxCase {
    int method;
    double D, T;
    std::array<std::uint64_t, 4> table;
    double chi;
};
// tools/verify/spacetime_reference.py: mean, median and custom (1000 ft, 14 days).
const KnoxCase kKnoxCases[] = {
    {0, 4899.25005447728, 35.64871794871795, {235, 197, 181, 167}, 0.44110478243021234},
    {1, 4651.93576013352, 31.0, {195, 196, 195, 194}, 0.005128238844436847},
    {2, 1000.0, 14.0, {3, 183, 19, 575}, 1.2994857777005582},
};
} // namespace

// --- computations ---------------------------------------------------------------

TEST(KnoxStats, ChiSquareOfTheReferenceTables)
{
    for (const KnoxCase& c : kKnoxCases) {
        CKnoxTable table;
        table.count = c.table;
        const std::optional<CKnoxTest> test = KnoxChiSquare(table);
        ASSERT_TRUE(test);
        // The tolerance is relative for a chi-square above 1 and absolute below it, so the small
        // value of the median case, about 0.005, is not held to more digits than the others.
        EXPECT_NEAR(test->chiSquare, c.chi, 1e-12 * std::max(1.0, c.chi));
        EXPECT_NEAR(test->expected[0] + test->expected[1] + test->expected[2] + test->expected[3], 780.0, 1e-9);
    }
    // A table with an empty margin has no statistic.
    for (std::array<std::uint64_t, 4> empty : {std::array<std::uint64_t, 4>{0, 0, 5, 7}, {0, 4, 0, 9}, {0, 0, 0, 0}}) {
        // The three tables have an empty first row, an empty first column and no pairs at all.
        // With a zero margin some expected counts are 0 and chi-square would divide by them, so
        // the function returns no value instead of infinity or NaN.
        CKnoxTable table;
        table.count = empty;
        EXPECT_FALSE(KnoxChiSquare(table));
    }
}

TEST(KnoxStats, SignificanceClassesUseTheChiSquareCriticalValues)
{
    // scipy.stats.chi2.isf(0.001, 1) = 10.827566170662733.
    const struct {
        // The second number is the significance class, with 0.0 for not significant. The pairs sit
        // closely on both sides of a class change: 3.841459 is still 0.0 while 3.8415 is 0.05, and
        // 10.827566 gives 0.01 while 10.8275662, just above the critical value, gives 0.001.
        double chi, p;
    } cases[] = {{3.841459, 0.0},  {3.8415, 0.05},     {6.634897, 0.05},  {6.6349, 0.01},
                 {10.827566, 0.01}, {10.8275662, 0.001}, {10.8275749, 0.001}, {15.13671, 0.001},
                 {15.1368, 0.0001}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(KnoxSignificance(c.chi), c.p) << c.chi;
}

TEST(KnoxStats, PairPositionsAndCountsAre64Bit)
{
    // A pair's position is i * (i - 1) / 2 + j: 100000 * 99999 / 2 is 4999950000, plus 5. The
    // result does not fit in 32 bits, so the product has to be formed in 64 bits.
    EXPECT_EQ(PairPosition(100000, 5), 4999950005ull);
    // 70000 * 69999 / 2 is 2449965000, above the largest signed 32-bit integer, 2147483647. A
    // single point gives 0 pairs.
    EXPECT_EQ(PairCount(70000), 2449965000ull);
    EXPECT_EQ(PairCount(1), 0ull);
}

TEST(KnoxStats, ARowCountsPairsAtTheThresholdsAsClose)
{
    const double d[] = {1.0, 2.0, 2.0, 3.0, 0.5};
    const double t[] = {5.0, 5.0, 6.0, 4.0, 7.0};
    CKnoxTable table;
    // With thresholds 2 and 5, pairs 0 and 1 are close in both, although they lie exactly on a
    // threshold. Pairs 2 and 4 are close in distance only, and pair 3, at distance 3, in time
    // only. That gives {2, 1, 2, 0}; a strict comparison would lose pairs 0 and 1 from the first
    // cell.
    CountKnoxRow(d, t, 5, 2.0, 5.0, table);
    EXPECT_EQ(table.count, (std::array<std::uint64_t, 4>{2, 1, 2, 0}));
}

TEST(RankSelector, ExactOrderStatisticsWithoutHoldingEveryValue)
{
    // More values than are ever kept, with a heavy tie and close values, so
    // the selection narrows down over several passes.
    std::mt19937_64 generator(5);
    // These 1.5 million values spread over the whole range. The 1.8 million added next all lie
    // within 6e-12 of 500, and a third of the loop writes exactly 500. Doubles near 500 are about
    // 5.7e-14 apart, so the close values are still distinct and must be told apart.
    std::uniform_real_distribution<double> uniform(0.0, 1000.0);
    std::vector<double> values;
    for (int i = 0; i < 1500000; ++i)
        values.push_back(uniform(generator));
    for (int i = 0; i < 1800000; ++i)
        values.push_back(i % 3 == 0 ? 500.0 : 500.0 + 1e-12 * (i % 7));
    // The two zeros compare equal but differ in sign. No other value is below zero, so ranks 0 and
    // 1 are both zeros, and EXPECT_EQ accepts either sign for them.
    values.push_back(0.0);
    values.push_back(-0.0);
    const std::uint64_t total = values.size();
    for (std::uint64_t rank : {std::uint64_t{0}, std::uint64_t{1}, total / 2, total / 2 + 1, total - 1, total / 3}) {
        CRankSelector selector;
        // The selector is told the number of values and the zero-based rank in advance. Every pass
        // must then feed it the same values again, because it does not hold them all, and EndPass
        // decides whether the rank is found or another pass is needed.
        selector.Reset(total, rank);
        int passes = 0;
        while (!selector.IsDone()) {
            // Rows in pieces, as rows of a matrix come.
            for (std::size_t from = 0; from < values.size(); from += 4096)
                selector.Add(values.data() + from, static_cast<int>(std::min<std::size_t>(4096, values.size() - from)));
            selector.EndPass();
            // Limits the selection to five passes and also stops the test if the selector makes no
            // progress and would loop without end.
            ASSERT_LT(++passes, 6);
        }
        std::vector<double> sorted = values;
        // The reference works on a copy, since nth_element reorders its input while the selector
        // must see the unchanged values for each rank. The comparison is exact: the selector has
        // to return one of the values, not an approximation.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
        EXPECT_EQ(selector.Value(), sorted[rank]) << rank;
        if (rank == total / 2) {
            // The middle rank falls in the dense cluster around 500. More than one pass there
            // shows that the narrowing was really exercised and that the values were not all held
            // in the first pass.
            EXPECT_GT(passes, 1);
        }
    }
}

TEST(PassMedian, EvenCountsAverageTheMiddleValues)
{
    CPassMedian median;
    median.Reset(4);
    const double v[] = {4.0, 1.0, 3.0, 10.0};
    // Sorted, the values are 1, 3, 4 and 10, so the median is (3 + 4) / 2 = 3.5. After the reset,
    // the first three values, 4, 1 and 3, give 3, which also shows that nothing of the first use
    // remains.
    median.Add(v, 4);
    median.EndPass();
    ASSERT_TRUE(median.IsDone());
    EXPECT_DOUBLE_EQ(median.Value(), 3.5);
    median.Reset(3);
    median.Add(v, 3);
    median.EndPass();
    EXPECT_DOUBLE_EQ(median.Value(), 3.0);
    // No values have no median, so a count of zero is refused at the reset and not discovered when
    // the value is asked for.
    EXPECT_THROW(median.Reset(0), std::exception);
}

TEST(PlainKernels, KnoxAndMantelMatchTheReferenceOnAnyThreadCount)
{
    const CSpaceTimeSample s = Sample(FixtureRecords());
    for (int threads : {1, 3, 8}) {
        for (const KnoxCase& c : kKnoxCases) {
            // The counts are integers and must match exactly on one, three and eight threads. The
            // grid count is held to the same tables, because it has to be a faster way to the same
            // numbers, not an estimate.
            const CKnoxTable table = KnoxCount(s, c.D, c.T, CallExecutor(threads));
            EXPECT_EQ(table.count, c.table) << threads << " " << c.method;
            EXPECT_EQ(KnoxCountGrid(s, c.D, c.T).count, c.table) << c.method;
        }
        double D = 0.0, T = 0.0;
        // The thresholds are returned through the last two arguments. They are compared within a
        // tolerance because they are sums and roots of doubles, except the median time, which is
        // expected to be exactly 31.
        KnoxMeanThresholds(s, CallExecutor(threads), D, T);
        EXPECT_NEAR(D, kKnoxCases[0].D, 1e-9);
        EXPECT_NEAR(T, kKnoxCases[0].T, 1e-12);
        KnoxMedianThresholds(s, CallExecutor(threads), D, T);
        EXPECT_NEAR(D, kKnoxCases[1].D, 1e-9);
        EXPECT_EQ(T, 31.0);
        // scipy.stats.pearsonr(pdist(xy), pdist(t[:, None])).
        EXPECT_NEAR(*MantelIndex(s, false, CallExecutor(threads)), 0.0010897424204680908, 1e-12);
    }
    // Multiplying distances or times by a positive constant does not change a Pearson correlation.
    // The difference from the 0.00109 above therefore comes from the adjustment, switched on by
    // the second argument, and not from the scaled data.
    EXPECT_NEAR(*MantelIndex(Sample(FixtureRecords(0.001, 0.1)), true, CallExecutor(4)), 0.00796935821330528, 1e-12);
}

TEST(PlainKernels, AFailingWorkerIsThrownToTheCaller)
{
    // A worker's failure ends the kernel with the worker's exception on the
    // calling thread (the program goes on), on one worker as on several.
    const CSpaceTimeSample s = Sample(FixtureRecords());
    for (int threads : {1, 4}) {
        // Makes the workers fail while it is in scope. It is created inside the loop, so it ends
        // with each round, and the count after the loop runs with working workers again.
        const FailingWorkers failing;
        EXPECT_THROW(KnoxCount(s, 1000.0, 14.0, CallExecutor(threads)), CExecutorError) << threads;
        EXPECT_THROW(MantelIndex(s, false, CallExecutor(threads)), CExecutorError) << threads;
        double D = 0.0, T = 0.0;
        EXPECT_THROW(KnoxMeanThresholds(s, CallExecutor(threads), D, T), CExecutorError) << threads;
        EXPECT_THROW(KnoxMedianThresholds(s, CallExecutor(threads), D, T), CExecutorError) << threads;
        EXPECT_THROW(KnoxSimulatedChiSquares(s, 1000.0, 14.0, 5, 3, CallExecutor(threads)), CExecutorError) << threads;
    }
    // And once the failures stop, the same kernels count again.
    EXPECT_EQ(KnoxCount(s, 1000.0, 14.0, CallExecutor(4)).count, kKnoxCases[2].table);
}

TEST(PairMoments, MergedRowsEqualTheTwoPassFormula)
{
    // Large offsets, where raw sums of squares would cancel.
    std::mt19937_64 generator(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> d, t;
    for (int i = 0; i < 5000; ++i) {
        // Both series sit far from zero, d near 10000 and t near 5000, with a spread of about 1.
        // The squares are then some 1e8 times larger than the variation being measured, which is
        // where accumulating plain sums loses digits.
        d.push_back(1e4 + normal(generator));
        t.push_back(5e3 + 0.3 * (d.back() - 1e4) + normal(generator));
    }
    CPairMoments merged;
    // 5000 values in rows of 37 make 135 full rows and a last one of 5, so moments of rows with
    // unequal counts are merged as well.
    for (std::size_t from = 0; from < d.size(); from += 37) {
        const int count = static_cast<int>(std::min<std::size_t>(37, d.size() - from));
        merged.Merge(CPairMoments::OfRow(d.data() + from, t.data() + from, count, false));
    }
    double md = 0, mt = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        md += d[i];
        mt += t[i];
    }
    md /= static_cast<double>(d.size());
    mt /= static_cast<double>(d.size());
    double sdd = 0, stt = 0, sdt = 0;
    // The reference takes a second pass over deviations from the finished means, which avoids the
    // cancellation. The merged moments must agree with it to 1e-12 although they see each row
    // once.
    for (std::size_t i = 0; i < d.size(); ++i) {
        sdd += (d[i] - md) * (d[i] - md);
        stt += (t[i] - mt) * (t[i] - mt);
        sdt += (d[i] - md) * (t[i] - mt);
    }
    EXPECT_NEAR(*merged.Correlation(), sdt / std::sqrt(sdd * stt), 1e-12);
    // No variation: undefined.
    const double same[] = {2.0, 2.0, 2.0};
    const double other[] = {1.0, 2.0, 3.0};
    // A constant series has zero variance and the correlation would be 0 / 0. The result is an
    // empty optional, which the Mantel routine reports as undefined.
    EXPECT_FALSE(CPairMoments::OfRow(same, other, 3, false).Correlation());
}

// --- Knox and Mantel routines ------------------------------------------------------

namespace {
// The defaults are the custom case of the reference: 1000 feet and 14 days. As the conversion test
// shows, distance unit 2 is feet and 0 is miles, and time unit 1 is days and 2 is weeks. The
// distance and time matter to method 2, since methods 0 and 1 derive theirs from the data.
CSpaceTimeSettings KnoxSettings(
    int method, int simulations = 0, double dist = 1000.0, int distUnit = 2, double time = 14.0, int timeUnit = 1)
{
    CSpaceTimeSettings s;
    s.knoxIndex = true;
    s.knoxCloseMethod = static_cast<Closeness>(method);
    s.knoxCloseDist = dist;
    s.knoxCloseDistUnit = static_cast<MeasureUnit>(distUnit);
    s.knoxCloseTime = time;
    s.knoxCloseTimeUnit = static_cast<CloseTimeUnit>(timeUnit);
    s.knoxSimulations = simulations;
    return s;
}

// The statistic of a row routine over the set, on no thread.
template <class State, class Result>
Result RowStatisticOf(const CRowRoutineDefinition<CSpaceTimeSettings, State, Result>& definition, const CPointSet& set,
    const CSpaceTimeSettings& settings, int workers = 3)
{
    return CallRowStatistic(definition, &set, settings, {.workers = workers});
}

// The Knox routine run to the end through the run harness: the page's lines
// once its last line is there.
std::vector<std::string> KnoxPage(CPointSet& set, const CSpaceTimeSettings& s, const std::string& folder = "")
{
    HeadlessRun run(3);
    // A folder name switches on the dumping of the simulated sets, one dBase file for each run.
    // With the default empty name nothing is dumped.
    run.dumpSimulations = !folder.empty();
    run.dumpFolder = folder;
    auto routine = MakeRoutine(kKnoxRoutine, s);
    WorkersEnd workersEnd {run};
    run.StartRows(*routine, &set);
    // A run with simulations goes on after its report, so its last line is the end of the
    // simulation. Waiting for the report's end time there would return the page before the table
    // is complete.
    const std::string last = s.knoxSimulations > 0 ? "    Simulation ended" : "    End time ..............:";
    EXPECT_TRUE(WaitFor([&] { return HeadlessRun::Page(*routine)->HasLine(last); }, 30000));
    // The page is copied before Close, so the returned lines do not depend on the routine, which
    // is destroyed on return.
    const std::vector<std::string> lines = HeadlessRun::Page(*routine)->Lines();
    run.Close(*routine);
    return lines;
}
} // namespace

TEST(KnoxIndex, ThreeClosenessMethodsMatchTheReference)
{
    auto set = MakeSet(FixtureRecords());
    for (const KnoxCase& c : kKnoxCases) {
        SCOPED_TRACE(c.method);
        const CKnoxResult r = RowStatisticOf(kKnoxRoutine, *set, KnoxSettings(c.method));
        EXPECT_EQ(r.n, 40);
        EXPECT_NEAR(r.distanceThreshold, c.D, 1e-9);
        EXPECT_NEAR(r.timeThreshold, c.T, 1e-12);
        ASSERT_TRUE(r.test);
        EXPECT_NEAR(r.test->chiSquare, c.chi, 1e-9);
        EXPECT_EQ(r.table.count, c.table);
        // The three chi-squares, about 0.44, 0.005 and 1.30, are all below the 3.84 needed for the
        // 0.05 level, so the class is 0.0.
        EXPECT_EQ(r.p, 0.0) << "not significant";
        // The mean and the median need a pass over the pairs to find the thresholds and a second
        // one to count. Custom thresholds are known beforehand and the counting pass is enough.
        EXPECT_EQ(r.passes, c.method == 2 ? 1 : 2);
    }
}

TEST(KnoxIndex, TheRunEndsOnceAfterItsCountingPass)
{
    // The threshold passes do not end the run: it is told of its end once,
    // after the counting pass, with the report complete; the page shows the
    // statistic's numbers.
    auto set = MakeSet(FixtureRecords());
    for (const KnoxCase& c : kKnoxCases) {
        SCOPED_TRACE(c.method);
        HeadlessRun run(3);
        auto routine = MakeRoutine(kKnoxRoutine, KnoxSettings(c.method));
        WorkersEnd workersEnd {run};
        run.StartRows(*routine, set.get());
        // Waits for the run's end signal and not for a line on the page, since the number and the
        // moment of that signal are what is tested.
        ASSERT_TRUE(run.WaitFinished(routine.get(), 30000));
        EXPECT_EQ(run.FinishedCount(routine.get()), 1);
        // These are the lines as they stood when the end was signalled. A signal sent before the
        // report was complete would leave the chi-square or the table row missing here, even if
        // they appeared a moment later.
        const std::vector<std::string> lines = run.LinesAtFinish(routine.get());
        EXPECT_EQ(LineStarting(lines, "    Chi-square"), Format("    Chi-square ..........: %18.5f", c.chi));
        // The row shows the first two cells of the table and their sum, the margin of pairs close
        // in time. For the mean case these are 235, 197 and 432.
        EXPECT_EQ(LineStarting(lines, "    Close in time(1)     |"),
            Format("    Close in time(1)     | %18llu | %21llu | %12llu", static_cast<unsigned long long>(c.table[0]),
                static_cast<unsigned long long>(c.table[1]), static_cast<unsigned long long>(c.table[0] + c.table[1])));
        ASSERT_TRUE(routine->GetResult());
        EXPECT_EQ(routine->GetResult()->passes, c.method == 2 ? 1 : 2);
        run.Close(*routine);
    }
}

TEST(KnoxIndex, ThresholdsAreConvertedFromTheirUnits)
{
    auto set = MakeSet(FixtureRecords());
    // 1000 ft is 1000 data units; 2 weeks is 14 days.
    const CKnoxResult weeks = RowStatisticOf(kKnoxRoutine, *set, KnoxSettings(2, 0, 1000.0, 2, 2.0, 2));
    EXPECT_DOUBLE_EQ(weeks.distanceThreshold, 1000.0);
    EXPECT_DOUBLE_EQ(weeks.timeThreshold, 14.0);
    // 0.5 mile is 2640 ft.
    const CKnoxResult miles = RowStatisticOf(kKnoxRoutine, *set, KnoxSettings(2, 0, 0.5, 0, 14.0, 1));
    EXPECT_DOUBLE_EQ(miles.distanceThreshold, 2640.0);
    EXPECT_DOUBLE_EQ(miles.timeThreshold, 14.0);
}

TEST(KnoxIndex, TheDatesOfADbaseTableAreDays)
{
    // The GIS converter's dBase III table of incidents (tests/fixtures/real/
    // dbf/dated.dbf) with the date field WHEN as the time: the mean "close"
    // time is the mean time between the pairs of its six dates, in days
    // (tools/verify/dbf_reference.py); the record without a date is skipped.
    CDataFileInfo table;
    // Each call that builds up the source returns 1 on success. They are asserted because the
    // numbers below would mean nothing without the table, the file set and its variables.
    ASSERT_EQ(table.DescribeDbf(std::string(ZENTRAFEL_TEST_DATA) + "/../../fixtures/real/dbf/dated.dbf"), 1)
        << table.GetDescribeError();
    CInputFileSet files;
    ASSERT_EQ(files.AddFile(&table), 1);
    ASSERT_EQ(files.SetVariable(VAR_X, 0, 0, "<Blank>"), 1);
    ASSERT_EQ(files.SetVariable(VAR_Y, 0, 1, "<Blank>"), 1);
    ASSERT_EQ(files.SetVariable(VAR_TIME, 0, 3, "<Blank>"), 1);
    CMultiFileSource source(files, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CPointSet set(source);
    const CKnoxResult r = RowStatisticOf(kKnoxRoutine, set, KnoxSettings(0));
    // Six dated records make 15 pairs, whose time differences add up to 6854 days: 6854 / 15 =
    // 456.9333. A date read as anything but a day count, or the undated record taken as day 0,
    // would change this mean.
    EXPECT_EQ(r.n, 6);
    EXPECT_NEAR(r.timeThreshold, 456.93333333333334, 1e-9);
}

TEST(KnoxIndex, FewerThanTwoPointsOrAnEmptyMarginAreUndefined)
{
    for (int method : {0, 1, 2}) {
        auto one = MakeSet({{10, 10, 1, 1, 3}});
        // With one point there are no pairs to average, to take a median of or to count. All three
        // methods must finish with an empty table and no test, without dividing by zero pairs.
        const CKnoxResult r = RowStatisticOf(kKnoxRoutine, *one, KnoxSettings(method));
        EXPECT_EQ(r.n, 1) << method;
        EXPECT_FALSE(r.test) << method;
        EXPECT_EQ(r.table.Total(), 0u) << method;
    }
    // Every pair close in time: the "not close in time" margin is empty.
    auto same = MakeSet({{0, 0, 1, 1, 5}, {100, 0, 1, 1, 5}, {5000, 0, 1, 1, 5}});
    const CKnoxResult r = RowStatisticOf(kKnoxRoutine, *same, KnoxSettings(2));
    EXPECT_FALSE(r.test);
    // With 1000 feet and 14 days, the points at 0 and 100 are close, while the one at 5000 is 5000
    // and 4900 feet from them. That gives {1, 2, 0, 0}, and the row of pairs not close in time is
    // empty.
    EXPECT_EQ(r.table.count, (std::array<std::uint64_t, 4> {1, 2, 0, 0}));
    EXPECT_EQ(r.p, 0.0);
}

TEST(KnoxIndex, SimulatedRunsWithAnUndefinedStatisticAddNoResult)
{
    // Every incident on one day: each random set's times are all equal, so
    // every pair is close in time and no run has a statistic.
    std::vector<TestRecord> records = FixtureRecords();
    for (TestRecord& r : records)
        r.time = 7.0;
    auto set = MakeSet(records);
    // Five runs are requested with the 14-day threshold. The real data has the same empty margin
    // as the runs, so the report says that chi-square is undefined before the simulation says that
    // it has no results.
    const std::vector<std::string> lines = KnoxPage(*set, KnoxSettings(2, 5));
    EXPECT_EQ(LineStarting(lines, "    Chi-square"), "    Chi-square is undefined: a margin of the table is zero.");
    EXPECT_EQ(LineStarting(lines, "    No results"), "    No results found in simulation.");
    // With no defined run there are no percentiles to print, so the heading of the distribution
    // table must be absent too.
    EXPECT_TRUE(LinesFrom(lines, "    Distribution").empty());
}

TEST(KnoxIndex, TheRunsNotesFollowTheReportAndTheTable)
{
    // Points on one line and no study area: the runs lie on the line, which
    // the report says after its end time (as the runs went) and again after
    // the table.
    std::vector<TestRecord> records = FixtureRecords();
    // With one common y the bounding box has zero height and so no area, the condition that brings
    // the note.
    for (TestRecord& r : records)
        r.y = 5.0;
    auto set = MakeSet(records);
    const std::vector<std::string> lines = KnoxPage(*set, KnoxSettings(2, 3));
    std::vector<std::size_t> notes;
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].starts_with("    Note: the points have no area"))
            notes.push_back(k);
    // Asserted and not merely expected, because the lines around both notes are reached by index
    // below.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_TRUE(lines[notes[0] - 1].starts_with("    End time")) << lines[notes[0] - 1];
    EXPECT_EQ(lines[notes[0] + 1], "");
    EXPECT_EQ(lines[notes[1] - 1], "");
    // The second note stands between two blank lines, with the end of the simulation after them.
    // The first one follows the report's end time directly, so the two places are told apart by
    // their neighbours.
    EXPECT_TRUE(lines[notes[1] + 1].empty() && lines[notes[1] + 2].starts_with("    Simulation ended"));
}

TEST(KnoxIndex, GridCountedSimulationRunsMatchEveryPairOfTheirData)
{
    // The runs' random sets are dumped and used as dumped: every pair of each
    // set gives the chi-squares the table reports.
    TestFolder folder;
    auto set = MakeSet(FixtureRecords());
    // The folder argument makes the runs dump their sets. The thresholds of 1500 feet and 20 days
    // must be repeated in the count below, or the chi-squares would belong to another question.
    const std::vector<std::string> lines = KnoxPage(*set, KnoxSettings(2, 9, 1500.0, 2, 20.0, 1), folder.Path());
    std::vector<double> chi;
    for (int i = 1; i <= 9; ++i) {
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / ("sim_data_Knox_" + std::to_string(i) + ".dbf"), true)) << i;
        CSpaceTimeSample sample;
        // Rebuilds the run's sample from the X, Y and T fields, which are looked up by name, so
        // their order in the table does not matter.
        for (int r = 0; r < table.GetRecordCount(); ++r) {
            sample.x.push_back(table.ReadDouble(r, table.FindField("X")));
            sample.y.push_back(table.ReadDouble(r, table.FindField("Y")));
            sample.t.push_back(table.ReadDouble(r, table.FindField("T")));
        }
        // Counts all pairs without the grid. A run whose chi-square is undefined is left out, as
        // the routine leaves it out of its table; otherwise the two lists could differ in length.
        if (const auto test = KnoxChiSquare(KnoxCount(sample, 1500.0, 20.0, CallExecutor(1))))
            chi.push_back(test->chiSquare);
    }
    ASSERT_FALSE(chi.empty());
    std::sort(chi.begin(), chi.end());
    // After sorting, the ends of the list are the table's min and max rows. Both sides are
    // formatted with five decimals, so they are compared to the digits shown on the page.
    EXPECT_EQ(LineStarting(lines, "           min"), Format("           min %15.5f", chi.front()));
    EXPECT_EQ(LineStarting(lines, "           max"), Format("           max %15.5f", chi.back()));
}

TEST(KnoxIndex, AFailingWorkerOfTheGridCountedRunsEndsTheRunWithTheErrorBanner)
{
    // The executor's tasks that count the simulation runs on a grid fail (the
    // real data's rows come from the row workers): the routine ends with the
    // failure in its report, without a result, and the program goes on.
    auto set = MakeSet(FixtureRecords());
    // Declared before the run harness, so it is destroyed after it and the failure lasts for the
    // whole run.
    const FailingWorkers failing;
    HeadlessRun run(2);
    auto routine = MakeRoutine(kKnoxRoutine, KnoxSettings(2, 5, 1500.0, 2, 20.0, 1));
    WorkersEnd workersEnd {run};
    run.StartRows(*routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return routine->HasMessages(); }, 30000));
    EXPECT_EQ(routine->GetMessageLines(), std::vector<std::string> {kWorkerFailureLine});
    // The runs complete the result before it is kept: a run that failed
    // leaves none.
    EXPECT_FALSE(routine->GetResult());
    // The page must not show the end line of a simulation that was broken off, or a reader would
    // take the report for a complete one.
    EXPECT_FALSE(HeadlessRun::Page(*routine)->HasLine("    Simulation ended"));
    run.Close(*routine);
}

TEST(KnoxIndex, GridCountedSimulationTablesAreTheSameOnOneAndEightWorkers)
{
    // The runs' sets are drawn in run order on the routine's thread and
    // counted on the executor's workers: the table does not depend on their
    // number.
    setenv("ZENTRAFEL_SEED", "21", 1);
    auto set = MakeSet(FixtureRecords());
    std::vector<std::string> tables[2];
    const char* workers[2] = {"1", "8"};
    for (int k = 0; k < 2; ++k) {
        // The number of workers comes from the environment, so it is set before each routine is
        // made and run. The seed stays the same for both, and the worker count is then the one
        // thing that differs.
        setenv(kWorkersVariable, workers[k], 1);
        tables[k]
            = LinesFrom(KnoxPage(*set, KnoxSettings(2, 19, 1500.0, 2, 20.0, 1)), "    Distribution of simulated index");
    }
    unsetenv(kWorkersVariable);
    unsetenv("ZENTRAFEL_SEED");
    // The table has 17 lines: headings, twelve percentile rows and two closing lines. The check
    // comes before the resize, which would otherwise pad a short table with empty lines and hide
    // the loss.
    ASSERT_EQ(tables[0].size(), 17u);
    // The last two lines are cut because the final one gives the end of the simulation with its
    // clock time, which may differ between the runs.
    tables[0].resize(15);
    tables[1].resize(15);
    EXPECT_EQ(tables[0], tables[1]);
}

TEST(KnoxIndex, TheRunsGoThroughTheEngineUnderTheNullModelTheDefinitionNames)
{
    auto set = MakeSet(FixtureRecords());
    const CRunContext context;
    CRowRoutineInputs inputs {context, set.get()};
    // Knox and Mantel draw each run's random set from the run stream in run
    // order, in the data's box.
    for (const auto nullModel : {kKnoxRoutine.simulation.nullModel, kMantelRoutine.simulation.nullModel}) {
        // A definition without a null model is an empty function, and calling it would throw, so
        // this is checked first.
        ASSERT_TRUE(nullModel);
        // Two streams with the same seed are advanced side by side. If the null model drew one
        // number more or in another order, the sets would differ from that point on, and runs 2
        // and 3 would show it even where run 1 did not.
        CRandomStream stream(5), expected(5);
        CSimulationRecord record, expectedRecord;
        for (int run = 1; run <= 3; ++run) {
            const std::unique_ptr<CPointSet> drawn = nullModel(inputs, CSpaceTimeSettings(), run, stream, record);
            const std::unique_ptr<CPointSet> same = UniformRunSet(*set, run, 0.0, {}, expected, expectedRecord);
            ASSERT_EQ(drawn->GetCount(), same->GetCount());
            for (int i = 0; i < drawn->GetCount(); ++i) {
                EXPECT_EQ(drawn->GetPoint(i)->x, same->GetPoint(i)->x) << run;
                EXPECT_EQ(drawn->GetPoint(i)->time, same->GetPoint(i)->time) << run;
            }
        }
    }
    // The runs' chi-squares, each that of its drawn set, are the summary's
    // values in run order, on one worker as on four.
    const CSpaceTimeSettings settings = KnoxSettings(2, 9, 1500.0, 2, 20.0, 1);
    // The expected values are computed by hand, without the simulation engine: draw a set, run the
    // row statistic on it and keep its chi-square if it has one.
    std::vector<double> direct;
    CRandomStream draws(9);
    CSimulationRecord record;
    for (int run = 1; run <= 9; ++run) {
        const std::unique_ptr<CPointSet> drawn = UniformRunSet(*set, run, 0.0, {}, draws, record);
        CRowRoutineInputs runInputs {context, drawn.get()};
        // The inputs count the runs from 0, while UniformRunSet and the loop count from 1.
        runInputs.simulationRun = run - 1;
        CExecutor executor(1);
        CProgress progress;
        if (const auto test = RowStatistic(kKnoxRoutine, runInputs, settings, executor, progress).test)
            direct.push_back(test->chiSquare);
    }
    ASSERT_FALSE(direct.empty());
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        // The seed is that of the draws above. Since the stream is used up by a simulation, a new
        // one is made for each worker count.
        CRandomStream stream(9);
        CExecutor executor(workers, &stream);
        CProgress progress;
        CKnoxResult result;
        SimulateRows(kKnoxRoutine, inputs, settings, 9, result, executor, progress);
        ASSERT_TRUE(result.simulation);
        // The summary counts the runs that gave a chi-square, not the nine requested, so it is
        // compared with the size of the list collected above.
        EXPECT_EQ(result.simulation->runs, static_cast<int>(direct.size()));
        ASSERT_EQ(result.simulation->values.size(), 1u);
        // The values are kept in run order, unsorted, so the comparison also shows that results
        // from several workers are put back in the order of their runs.
        EXPECT_EQ(result.simulation->values[0], direct);
    }
}

TEST(KnoxIndex, SimulationTablesAreTheSameTwiceWithTheFixedSeed)
{
    setenv("ZENTRAFEL_SEED", "34", 1);
    auto set = MakeSet(FixtureRecords());
    // The custom thresholds and the two derived from the data are all covered, because the
    // simulations are run under each closeness method and each must repeat its table.
    for (int method : {2, 0, 1}) {
        const std::vector<std::string> a = KnoxPage(*set, KnoxSettings(method, 9));
        const std::vector<std::string> b = KnoxPage(*set, KnoxSettings(method, 9));
        std::vector<std::string> table = LinesFrom(a, "    Distribution of simulated index");
        ASSERT_EQ(table.size(), 17u) << method;
        EXPECT_EQ(table[16].substr(0, 30), "    Simulation ended ......:  ");
        // Removes the blank line and the end line with its clock time. What remains is the
        // headings and the rows from min, at index 3, to max, at index 14.
        table.resize(15);
        EXPECT_EQ(table[1], "    Percentile      Chi-square");
        EXPECT_EQ(table[3].substr(0, 14), "           min");
        std::vector<std::string> again = LinesFrom(b, "    Distribution of simulated index");
        again.resize(15);
        EXPECT_EQ(table, again);
        // The real run's report comes first.
        EXPECT_FALSE(LineStarting(a, "    Chi-square").empty());
    }
    unsetenv("ZENTRAFEL_SEED");
}

TEST(MantelIndex, FixtureThreePointsAndUndefinedCases)
{
    // An empty expected value means that the index is undefined. Two points make a single pair,
    // and one pair of differences has no variation to correlate.
    const struct {
        std::vector<TestRecord> records;
        bool adjust;
        std::optional<double> r;
    } cases[] = {
        // scipy.stats.pearsonr over pdist.
        {FixtureRecords(), false, 0.0010897424204680908},
        {FixtureRecords(0.001, 0.1), true, 0.00796935821330528},
        {FirstRecords(3), false, 0.9926464185414752},
        // Fewer than three points; no variation of the time differences.
        {{{0, 0, 1, 1, 1}, {5, 5, 1, 1, 2}}, false, std::nullopt},
        {{{0, 0, 1, 1, 4}, {5, 5, 1, 1, 4}, {1, 9, 1, 1, 4}}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto set = MakeSet(c.records);
        CSpaceTimeSettings s;
        s.mantelIndex = true;
        s.mantelAdj = c.adjust;
        const CMantelResult result = RowStatisticOf(kMantelRoutine, *set, s);
        EXPECT_EQ(result.n, static_cast<int>(c.records.size()));
        // Whether a value exists is asserted first. After that, the fallback of 0.0 on the next
        // line is used either on both sides or on neither, and cannot hide a missing index.
        ASSERT_EQ(result.index.has_value(), c.r.has_value()) << c.records.size();
        EXPECT_NEAR(result.index.value_or(0.0), c.r.value_or(0.0), 1e-12);
    }
}

TEST(SpaceTimePercentiles, TheOrderStatisticsOfTheRunsStatistic)
{
    // Twenty runs with the statistics 20, 19, ..., 1, kept by the summary.
    std::vector<std::vector<double>> runs;
    for (int k = 20; k >= 1; --k)
        runs.push_back({static_cast<double>(k)});
    // The runs arrive in falling order, so the values have to be sorted first. With m = 20, m /
    // 200, m / 100 and m / 40 are all index 0, m / 20 is 1 and m / 10 is 2, giving 1, 1, 1, 2 and
    // 3. From the other end, 20 - 2 - 1 = 17 gives 18 and 20 - 1 - 1 = 18 gives 19, while the rest
    // reach 20.
    const std::optional<std::array<double, 12>> percentiles
        = SpaceTimePercentiles(SummaryOf(runs, CRankRule::FromEachEnd, true));
    ASSERT_TRUE(percentiles);
    // min, then [m/200], [m/100], [m/40], [m/20], [m/10] of the sorted 1..20,
    // then [m-m/10-1] ... [m-m/200-1] and max.
    EXPECT_EQ(*percentiles, (std::array<double, 12> {1, 1, 1, 1, 2, 3, 18, 19, 20, 20, 20, 20}));
    // A summary without runs has no order statistics, so there is no array instead of one filled
    // with zeros.
    EXPECT_FALSE(SpaceTimePercentiles(SummaryOf({}, CRankRule::FromEachEnd, true)));
}

TEST(MantelIndex, SimulationTable)
{
    setenv("ZENTRAFEL_SEED", "3", 1);
    auto set = MakeSet(FixtureRecords());
    std::vector<std::vector<std::string>> tables;
    // The whole simulation is run twice under the same seed, with a new harness and a new routine
    // each time, so no state can pass from the first to the second except through the environment.
    for (int repeat = 0; repeat < 2; ++repeat) {
        CSpaceTimeSettings s;
        s.mantelIndex = true;
        s.mantelSimulations = 5;
        HeadlessRun run(2);
        auto mantel = MakeRoutine(kMantelRoutine, s);
        auto& routine = *mantel;
        // Created after the harness and therefore destroyed first, also when the assertion below
        // returns early from the test.
        WorkersEnd workersEnd{run};
        run.StartRows(routine, set.get());
        ASSERT_TRUE(WaitFor([&] { return HeadlessRun::Page(routine)->HasLine(" Simulation finished!"); }, 20000));
        tables.push_back(LinesFrom(HeadlessRun::Page(routine)->Lines(), "    Distribution"));
        run.Close(routine);
    }
    unsetenv("ZENTRAFEL_SEED");
    ASSERT_EQ(tables[0].size(), 16u);
    EXPECT_EQ(tables[0][1], "    Percentile    Mantel Index");
    // The tables are compared whole, their closing line included. Nothing is cut off as it is for
    // the Knox table, whose end line carries a clock time.
    EXPECT_EQ(tables[0], tables[1]);
}

TEST(MantelIndex, SimulatedRunsWithAnUndefinedIndexAddNoResult)
{
    // Every incident on one day: the time differences of each random set do
    // not vary, so no run has an index.
    setenv("ZENTRAFEL_SEED", "3", 1);
    std::vector<TestRecord> records = FixtureRecords();
    // Equal times make all time differences 0. The correlation then has no variance on one side,
    // for the real data as well as for the five drawn sets.
    for (TestRecord& r : records)
        r.time = 7.0;
    auto set = MakeSet(records);
    CSpaceTimeSettings s;
    s.mantelIndex = true;
    s.mantelSimulations = 5;
    HeadlessRun run(2);
    auto mantel = MakeRoutine(kMantelRoutine, s);
    auto& routine = *mantel;
    WorkersEnd workersEnd{run};
    run.StartRows(routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return HeadlessRun::Page(routine)->HasLine(" Simulation finished!"); }, 20000));
    const std::vector<std::string> lines = HeadlessRun::Page(routine)->Lines();
    // The report on the real data is still printed with its reason. The simulation is carried
    // through and closes with its own line, which is why the wait above can end.
    EXPECT_EQ(LineStarting(lines, "    Mantel index"),
              "    Mantel index is undefined: the distances or the time differences do not vary.");
    EXPECT_EQ(LineStarting(lines, "    No results"), "    No results found in simulation.");
    EXPECT_TRUE(LinesFrom(lines, "    Distribution").empty());
    run.Close(routine);
    unsetenv("ZENTRAFEL_SEED");
}

// --- correlated walk ------------------------------------------------------------

namespace {
// The statistic of the set with the settings, on no thread.
template <class Result>
Result Statistic(const CRoutineDefinition<CSpaceTimeSettings, Result>& definition, const CPointSet& set,
    const CSpaceTimeSettings& settings = CSpaceTimeSettings())
{
    // Calls the computation directly, without a page or a run, so a refusal reaches the caller as
    // an exception and does not become message lines.
    return CallStatistic(definition, set, settings, {.workers = 1});
}

// The text of the refusal of the statistic (empty when it does not refuse).
template <class Result>
std::string Refusal(const CRoutineDefinition<CSpaceTimeSettings, Result>& definition, const CPointSet& set,
    const CSpaceTimeSettings& settings = CSpaceTimeSettings())
{
    // The result is dropped, since the refusal's text is what counts. Other exceptions are not
    // caught here and fail the test, so a broken computation is not mistaken for a refusal.
    try {
        Statistic(definition, set, settings);
    } catch (const CRoutineRefusal& refusal) {
        return refusal.what();
    }
    return std::string();
}

// The lines of the page of a routine of the framework once it has ended
// (its message lines when it has any).
template <class Routine>
std::vector<std::string> RunWalk(Routine& routine, CPointSet& set)
{
    // The run must count as done for a refusal too, although its page does not reach the end time.
    // The timeout is for a run that gives neither.
    const RoutineOutput run
        = RunRoutineToEnd(*routine, &set, {.done = UntilPageShows({"    End time"}), .timeoutMs = 10000});
    EXPECT_TRUE(run.done);
    // Messages take precedence over the page, so a test of a refusal compares the exact message
    // lines and a normal run gets the report.
    return run.messages.empty() ? run.page : run.messages;
}

// One reference regression of a walk variable on its own values a number of intervals earlier. The
// selector indexes the result's regressions; ise is the intercept's standard error, ess the
// regression and ssr the residual sum of squares, and pF belongs to F.
struct LagFit {
    int lag, selector;
    double slope, intercept, r, p, se, ise, ess, ssr, F, pF;
};
// tools/verify/spacetime_reference.py (linregress and statsmodels OLS).
const LagFit kLagFits[] = {
    {1, WALK_DISTANCE, 0.255768714354103, 3399.3188714103217, 0.25587942289556587, 0.1209982288519192, 0.161048408345542,
     840.3651619303057, 17429587.393134177, 248775518.53552747, 2.522214202774227, 0.12099822885191877},
    {1, WALK_TIME, -0.010466531440162264, 2.9510750507099393, -0.010211231703294427, 0.9514826198048743,
     0.17082473595968406, 0.6994049086036644, 0.03553111988901492, 340.72762677484786, 0.0037540845399359913,
     0.9514826198048627},
    {1, WALK_BEARING, -0.27138563651817643, -0.6188208332496161, -0.2727246032299935, 0.09760062659042813,
     0.15956144367366348, 0.30410536919559394, 9.390051745358164, 116.85644870452931, 2.8927959610310454,
     0.09760062659042845},
    {2, WALK_DISTANCE, -0.10269646439858222, 5087.6915976796745, -0.10202575690954602, 0.5479270456669296,
     0.16925420100943003, 865.38194842112, 2660459.368683338, 252925492.75126636, 0.3681561589186649, 0.5479270456669322},
    {2, WALK_TIME, 0.07270882651335815, 2.6875211362867772, 0.07054704536546434, 0.6782077485261199,
     0.17377642901308957, 0.7067498379179599, 1.6899889405807471, 337.87757862698675, 0.17506226119143198,
     0.6782077485261186},
    {2, WALK_BEARING, 0.09248954875312268, -0.5143587849548773, 0.09387679775256248, 0.5805003703095463,
     0.16579758577300568, 0.3088008741162602, 1.0319495423740932, 116.06401518945964, 0.3111923529798178,
     0.5805003703095432},
};
} // namespace

TEST(CorrelatedWalk, TimeOrderKeepsEqualTimesInInputOrder)
{
    auto set = MakeSet(FixtureRecords());
    const std::vector<int> expected = {39, 14, 12, 18, 22, 26, 32, 27, 1,  21, 29, 6,  9,  3,  7,  20, 2,  24, 28, 5,
                                       16, 30, 33, 34, 37, 11, 23, 36, 38, 0,  19, 31, 35, 17, 8,  4,  10, 15, 13, 25};
    // The result lists record indices from the earliest to the latest event: record 39 comes first
    // and record 25 last. Equal times must keep their input order, because the walk's distances
    // and bearings depend on which event follows which.
    EXPECT_EQ(SortByTime(*set), expected);
}

TEST(CorrelatedWalk, LagRegressionsMatchTheReference)
{
    auto set = MakeSet(FixtureRecords());
    for (int lag : {1, 2}) {
        CSpaceTimeSettings s;
        s.correlatedWalk = true;
        // The settings count lags from zero while the result reports the lag itself, so lag 1 is
        // stored as level 0.
        s.cwaDLagLevel = lag - 1;
        const CWalkDiagnosticsResult result = Statistic(kWalkDiagnosticsRoutine, *set, s);
        EXPECT_EQ(result.lag, lag);
        EXPECT_EQ(result.intervals, 39);
        for (const LagFit& f : kLagFits) {
            if (f.lag != lag)
                continue;
            const SimpleRegression* r = &result.regressions[static_cast<std::size_t>(f.selector)];
            // The tolerances are relative to the reference, since the figures range from about
            // 0.01 for a slope to 2.5e8 for a sum of squares. The correlations and probabilities,
            // which stay within 1, are compared absolutely.
            EXPECT_NEAR(r->slope, f.slope, 1e-10 * std::fabs(f.slope));
            EXPECT_NEAR(r->intercept, f.intercept, 1e-9 * std::fabs(f.intercept));
            EXPECT_NEAR(r->r, f.r, 1e-10);
            EXPECT_NEAR(r->slopeConfidence, f.p, 1e-8);
            EXPECT_NEAR(r->slopeSe, f.se, 1e-9 * f.se);
            EXPECT_NEAR(r->interceptSe, f.ise, 1e-9 * f.ise);
            EXPECT_NEAR(r->regressionSS, f.ess, 1e-8 * f.ess);
            EXPECT_NEAR(r->residualSS, f.ssr, 1e-9 * f.ssr);
            EXPECT_NEAR(r->F, f.F, 1e-8 * f.F);
            EXPECT_NEAR(r->confidenceOfF, f.pF, 1e-8);
        }
        // 39 intervals, m = 39 - lag pairs: residual df m - 2, total m - 1.
        const int m = 39 - lag;
        auto routine = MakeRoutine(kWalkDiagnosticsRoutine, s);
        const std::vector<std::string> lines = RunWalk(routine, *set);
        // The report's own count is 40 - lag - 1, which equals m: 38 for lag 1 and 37 for lag 2.
        // The residual and total rows then show 36 and 37 for lag 1, and 35 and 36 for lag 2.
        EXPECT_EQ(LineStarting(lines, "    Degree of freedoms"), "    Degree of freedoms ....:  " + std::to_string(40 - lag - 1));
        const std::string residual = LineStarting(lines, "    Residual");
        // The number is read from a fixed column of the table. If the line were missing,
        // LineStarting would return an empty string and substr would throw, so the test fails in
        // that case as well.
        EXPECT_EQ(residual.substr(37, 4), Format("%4d", m - 2)) << residual;
        EXPECT_EQ(LineStarting(lines, "    Total").substr(37), Format("%4d", m - 1));
        EXPECT_EQ(LineStarting(lines, "    Variable:").substr(0, 35), "    Variable:                  time");
    }
}

TEST(CorrelatedWalk, FivePointsAcceptLagOneAndRefuseLagTwo)
{
    auto set = MakeSet({{0, 0, 1, 1, 0}, {10, 0, 1, 1, 1}, {10, 20, 1, 1, 3}, {0, 5, 1, 1, 6}, {7, 7, 1, 1, 10}});
    // Level 0 is lag 1. Five points make four intervals, so lag 1 leaves three pairs to regress
    // and lag 2 leaves two, which would give the residual no degree of freedom.
    for (auto [level, ok] : {std::pair{0, true}, {1, false}}) {
        CSpaceTimeSettings s;
        s.cwaDLagLevel = level;
        EXPECT_EQ(Refusal(kWalkDiagnosticsRoutine, *set, s), ok ? "" : "Not enough points for the required lag level");
    }
    auto four = MakeSet({{0, 0, 1, 1, 0}, {10, 0, 1, 1, 1}, {10, 20, 1, 1, 3}, {0, 5, 1, 1, 6}});
    // With four points the general minimum is reported, with both numbers, and not the text about
    // the lag level.
    EXPECT_EQ(Refusal(kWalkDiagnosticsRoutine, *four), "Not enough points, require: 5, found: 4");
    // The page shows the refusal alone, and the run has failed.
    auto routine = MakeRoutine(kWalkDiagnosticsRoutine, CSpaceTimeSettings());
    EXPECT_EQ(RunWalk(routine, *four), std::vector<std::string>{"Not enough points, require: 5, found: 4"});
    // A refused run counts as failed and keeps no result, so code that looks at the routine
    // afterwards cannot take default numbers for a computed walk.
    EXPECT_TRUE(routine->HasFailed());
    EXPECT_FALSE(routine->GetResult());
}

TEST(CorrelatedWalk, CorrelogramTableAndLags)
{
    // tools/verify/spacetime_reference.py: lags 0..7.
    const double expected[3][8] = {
        {1.0, 0.25587942289556587, -0.10202575690954602, -0.2799985309379539, 0.09616966280177647, 0.21780807759008036,
         0.22258881559055416, -0.08692106394473702},
        {1.0, -0.010211231703294427, 0.07054704536546434, -0.12607451088015625, -0.09469463147512107,
         0.11395097629755563, -0.11012537644311647, -0.28609601291317255},
        {1.0, -0.2727246032299935, 0.09387679775256248, -0.11968829007663981, 0.15794696409090928, -0.18501322372128373,
         0.42837468423123776, -0.04407587340898876}};
    TestFolder folder;
    auto set = MakeSet(FixtureRecords());
    CSpaceTimeSettings s;
    s.correlogramOut = COutputSelection(OUTPUT_DBF, folder / "walk.dbf");
    const CWalkCorrelogramResult result = Statistic(kWalkCorrelogramRoutine, *set, s);
    // Forty points allow lags up to 7. It is asserted because the loops below read lags 0 to 7 for
    // all three variables.
    ASSERT_EQ(result.maxLag, 7);
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k <= 7; ++k) {
            EXPECT_NEAR(result.Correlation(v, k), expected[v][k], 1e-10) << v << " " << k;
            // The adjusted value is weighted by the share of the 39 intervals that have a partner
            // at that lag. For the distance at lag 1 it is 0.25588 * 38 / 39, about 0.24932, and
            // at lag 0 the factor is 1.
            EXPECT_NEAR(result.Correlation(v, k, true), expected[v][k] * (39 - k) / 39, 1e-10) << v << " " << k;
        }
    auto routine = MakeRoutine(kWalkCorrelogramRoutine, s);
    HeadlessRun run(2);
    run.Start(*routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return HeadlessRun::Page(*routine)->HasLine("    End time"); }, 10000));
    const std::vector<std::string> lines = HeadlessRun::Page(*routine)->Lines();
    EXPECT_EQ(LineStarting(lines, "       0 "), "       0          1.00000          1.00000          1.00000");
    // The adjusted rows: lag 1 times 38 / 39.
    const std::vector<std::string> adjusted = LinesFrom(lines, "    Adjusted:");
    ASSERT_GT(adjusted.size(), 6u);
    // The page prints time, distance and bearing, while the result stores distance first. Hence
    // the order 1, 0, 2 of the indices; the row at index 6 is that of lag 1.
    EXPECT_EQ(adjusted[6], Format("    %4d  %15.5f  %15.5f  %15.5f", 1, expected[1][1] * 38 / 39, expected[0][1] * 38 / 39,
                                  expected[2][1] * 38 / 39));
    // The table: row 0 holds the lag-0 correlations (1).
    CDbfFile table;
    // The routine puts CWAC in front of the chosen file name, so walk.dbf is looked for as
    // CWACwalk.dbf.
    ASSERT_TRUE(table.Open(folder / "CWACwalk.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 8);
    EXPECT_EQ(table.FindField("CORREL_D"), 1);
    EXPECT_DOUBLE_EQ(table.ReadDouble(0, 1), 1.0);
    // Row 3 is lag 3 and field 2 the time. The table holds the plain correlations, without the 36
    // / 39 that the adjusted row of the page would have. The tolerance is wider because the number
    // has gone through a file.
    EXPECT_NEAR(table.ReadDouble(3, 2), expected[1][3], 1e-6);
    EXPECT_EQ(table.ReadValue(7, 0), 7);
    // The graph buttons draw the three curves.
    ASSERT_TRUE(HeadlessRun::Page(*routine)->Press(1));
    // The graph appears some time after the button is pressed, so the test waits for it before
    // taking the last one.
    ASSERT_TRUE(WaitFor([&] { return !HeadlessRun::Page(*routine)->Graphs().empty(); }, 5000));
    const CGraphData graph = HeadlessRun::Page(*routine)->Graphs().back();
    EXPECT_EQ(graph.GetCount(), 8);
    // The curves hold the adjusted correlations in the order time, bearing, distance, which is
    // neither the order of the result nor that of the legend. A different lag is checked on each
    // curve, with the factors 38 / 39, 37 / 39 and 36 / 39.
    EXPECT_NEAR(graph.GetY(0)[1], expected[1][1] * 38 / 39, 1e-12);
    EXPECT_NEAR(graph.GetY(1)[2], expected[2][2] * 37 / 39, 1e-12); // bearing in blue
    EXPECT_NEAR(graph.GetY(2)[3], expected[0][3] * 36 / 39, 1e-12); // distance in green
    EXPECT_EQ(graph.GetLegend(), "Time: red\nDistance: green\nBearing: blue\n");
    run.Close(*routine);
}

TEST(CorrelatedWalk, ACorrelogramTableThatCannotBeWrittenRefusesTheRun)
{
    TestFolder folder;
    auto set = MakeSet(FixtureRecords());
    CSpaceTimeSettings s;
    s.correlogramOut = COutputSelection(OUTPUT_DBF, folder / "no/such/folder/walk.dbf");
    auto routine = MakeRoutine(kWalkCorrelogramRoutine, s);
    const std::vector<std::string> lines = RunWalk(routine, *set);
    // The refusal replaces the whole report: the table's path is named in one line and no
    // correlations are shown.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Unable to write the correlogram table " + (folder / "no/such/folder/walk.dbf") + ".");
    EXPECT_TRUE(routine->HasFailed());
}

TEST(CorrelatedWalk, CorrelogramLagsFollowThePointCount)
{
    // Each further point allows one more lag: 5 points give 1 and 11 give 7. With 12 points the
    // limit of 7 holds instead of 8.
    for (int n = 5; n <= 12; ++n)
        EXPECT_EQ(CorrelogramLags(n), std::min(n - 4, 7)) << n;
    // A walk that returns to its first incident has drift 0.
    auto set = MakeSet({{0, 0, 1, 1, 0}, {10, 0, 1, 1, 1}, {10, 20, 1, 1, 3}, {0, 5, 1, 1, 6}, {0, 0, 1, 1, 10}});
    const CWalkCorrelogramResult result = Statistic(kWalkCorrelogramRoutine, *set);
    // The last event lies on the first, at (0, 0), so the straight distance between them is 0. The
    // drift must come out as exactly 0, although the path itself has a length.
    EXPECT_EQ(result.drift, 0.0);
    EXPECT_EQ(result.finalDistance, 0.0);
    EXPECT_EQ(result.maxLag, 1);
}

// The figures the walk reports print are the result's: the degrees of
// freedom of the diagnostics (39 intervals, 39 - lag pairs regressed), the
// adjusted correlations (tools/verify/spacetime_reference.py's lags 1 and 7,
// times (39 - k) / 39) and the expected bearing.
TEST(CorrelatedWalk, DegreesOfFreedomAndAdjustedCorrelationsAreFieldsOfTheResult)
{
    auto set = MakeSet(FixtureRecords());
    // Lag 7 is the largest the settings are tested with here. It leaves 32 pairs, with 30 residual
    // and 31 total degrees of freedom.
    for (int lag : {1, 2, 7}) {
        CSpaceTimeSettings s;
        s.cwaDLagLevel = lag - 1;
        const CWalkDiagnosticsResult result = Statistic(kWalkDiagnosticsRoutine, *set, s);
        EXPECT_EQ(result.degreesOfFreedom, 40 - lag - 1) << lag;
        EXPECT_EQ(result.residualDf, 39 - lag - 2) << lag;
        EXPECT_EQ(result.totalDf, 39 - lag - 1) << lag;
    }
    const CWalkCorrelogramResult result = Statistic(kWalkCorrelogramRoutine, *set);
    const struct {
        int variable, lag;
        double r;
    } cases[] = {{WALK_DISTANCE, 1, 0.25587942289556587}, {WALK_TIME, 1, -0.010211231703294427},
        {WALK_BEARING, 1, -0.2727246032299935}, {WALK_DISTANCE, 7, -0.08692106394473702},
        {WALK_TIME, 7, -0.28609601291317255}, {WALK_BEARING, 7, -0.04407587340898876}, {WALK_TIME, 0, 1.0}};
    for (const auto& c : cases) {
        const auto v = static_cast<std::size_t>(c.variable), k = static_cast<std::size_t>(c.lag);
        ASSERT_EQ(result.adjustedCorrelations[v].size(), 8u);
        // The case at lag 0 has the factor 39 / 39, so its correlation of 1.0 is left unchanged.
        EXPECT_NEAR(result.adjustedCorrelations[v][k], c.r * (39 - c.lag) / 39, 1e-10) << c.variable << " " << c.lag;
        // Compared exactly: the accessor and the stored field have to give the same number, so the
        // page and a reader of the result cannot disagree.
        EXPECT_EQ(result.Correlation(c.variable, c.lag, true), result.adjustedCorrelations[v][k]);
    }
    EXPECT_EQ(result.expectedBearing, 0.0);
}

TEST(CorrelatedWalkPrediction, MethodsReferencesAndDestinations)
{
    auto set = MakeSet(FixtureRecords());
    // Distance by mean, time by median, bearing by regression with lag 2:
    // references differ (mean lag 1: event 40; regression: event 40) -> same.
    CSpaceTimeSettings s;
    s.cwaDistMethod = WalkMethod::Mean;
    s.cwaTimeMethod = WalkMethod::Median;
    s.cwaBearingMethod = WalkMethod::Regression;
    s.cwaPBearingLevel = 1;
    const CWalkPredictionResult result = Statistic(kWalkPredictionRoutine, *set, s);
    EXPECT_NEAR(result.predicted[WALK_DISTANCE], 4521.369092027588, 1e-9);
    EXPECT_DOUBLE_EQ(result.predicted[WALK_TIME], 2.0);
    EXPECT_NEAR(result.predicted[WALK_BEARING], 135.95705268441924, 1e-9);
    // These are zero-based places in time order and not record indices. Record 39 is the earliest
    // event, whereas the prediction starts from the latest one, which is at place 39.
    EXPECT_EQ(result.reference, (std::array<int, 3> {39, 39, 39}));
    EXPECT_FALSE(result.negativeTime);
    ASSERT_TRUE(result.location);
    // From the last event (7209.4, 2116.5, day 118) on the predicted bearing.
    const double theta = (90.0 - result.predicted[WALK_BEARING]) * kDegreesToRadians;
    // A compass bearing runs clockwise from north, so 90 minus the bearing gives the mathematical
    // angle. Here it is about -46 degrees, east and south, which leads to roughly (10353, -1134).
    EXPECT_NEAR(result.location->x, 7209.4 + 4521.369092027588 * std::cos(theta), 1e-9);
    EXPECT_NEAR(result.location->y, 2116.5 + 4521.369092027588 * std::sin(theta), 1e-9);
    // The last event is on day 118 and the median interval is 2 days.
    EXPECT_DOUBLE_EQ(result.location->time, 120.0);

    // Mean lag 1 and bearing by mean lag 2: different references, no location.
    CSpaceTimeSettings d;
    d.cwaPBearingLevel = 1;
    const CWalkPredictionResult differ = Statistic(kWalkPredictionRoutine, *set, d);
    // A location needs a distance and a bearing that start from the same event. The bearing at lag
    // 2 refers to place 38, the event before the last, so no point is given rather than one that
    // mixes two starts.
    EXPECT_FALSE(differ.location);
    EXPECT_EQ(differ.reference[WALK_BEARING], 38);
}

TEST(CorrelatedWalkPrediction, TheLayersOfTheLocationAndWhatCannotBeWritten)
{
    TestFolder folder;
    auto set = MakeSet(FixtureRecords());
    CSpaceTimeSettings s;
    // A shapefile of each layer beside the chosen name.
    s.walkPredictionOut = COutputSelection(2, folder / "walk.shp");
    {
        // The block ends the first routine before the output name is changed and a second one is
        // made.
        auto routine = MakeRoutine(kWalkPredictionRoutine, s);
        const std::vector<std::string> lines = RunWalk(routine, *set);
        EXPECT_TRUE(LineStarting(lines, "    Unable to save").empty());
        ASSERT_TRUE(routine->GetResult() && routine->GetResult()->location);
    }
    // Each layer is a shapefile of its own, named by a prefix in front of the chosen name, for
    // example PredDestLwalk.shp.
    for (const char* prefix : {"PredDestL", "PW", "POrigL", "Path", "Events"})
        EXPECT_TRUE(std::filesystem::exists(folder / (std::string(prefix) + "walk.shp"))) << prefix;
    // A layer that cannot be written: the report says so before its end time.
    s.walkPredictionOut = COutputSelection(2, folder / "no/such/folder/walk.shp");
    auto routine = MakeRoutine(kWalkPredictionRoutine, s);
    const std::vector<std::string> lines = RunWalk(routine, *set);
    const std::vector<std::string> tail = LinesFrom(lines, "    Unable to save to file!");
    // The tail is the failure line, a blank line and the end time. The run therefore goes on to
    // its end when a layer cannot be written, unlike the correlogram, whose table refuses the run.
    ASSERT_EQ(tail.size(), 3u) << lines.back();
    EXPECT_EQ(tail[1], "");
    EXPECT_EQ(tail[2].rfind("    End time", 0), 0u);
    // After the predicted location, the run's line on the missing folder.
    EXPECT_EQ(lines[lines.size() - 6].rfind("    Predicted Y coordinate", 0), 0u);
    // Counted from the end: the end time is last, the failure line third from last, and the line
    // naming the missing folder fifth from last, directly after the predicted coordinates.
    EXPECT_EQ(lines[lines.size() - 5],
        "    " + (folder / "no/such/folder/PredDestLwalk.shp") + " was not written: the folder does not exist.");
}

TEST(CorrelatedWalkPrediction, LagSevenNeedsElevenPoints)
{
    // Eleven points make ten intervals, and lag 7 leaves three pairs for the regression. With ten
    // points two pairs remain, which is refused as for the diagnostics.
    for (auto [n, ok] : {std::pair{10, false}, {11, true}}) {
        std::vector<TestRecord> records;
        for (int i = 0; i < n; ++i)
            records.push_back({100.0 * i, 50.0 * (i % 3), 1, 1, 2.0 * i});
        auto set = MakeSet(records);
        CSpaceTimeSettings s;
        s.cwaDistMethod = WalkMethod::Regression;
        // Level 6 stands for lag 7. It applies to the distance, which is the variable predicted by
        // regression here.
        s.cwaPDistLevel = 6;
        EXPECT_EQ(Refusal(kWalkPredictionRoutine, *set, s), ok ? "" : "Not enough points for the required lag level")
            << n;
    }
}

TEST(CorrelatedWalkPrediction, EastAndNorthDestinationsAndLonLat)
{
    double X = 0, Y = 0;
    // The first argument chooses between plane coordinates and longitude with latitude. On the
    // plane, 50 units at a bearing of 90 degrees lead due east from (100, 200) to (150, 200), and
    // a bearing of 0 leads due north to (100, 250).
    WalkDestination(false, 100.0, 200.0, 50.0, 90.0, X, Y);
    EXPECT_NEAR(X, 150.0, 1e-6);
    EXPECT_NEAR(Y, 200.0, 1e-6);
    WalkDestination(false, 100.0, 200.0, 50.0, 0.0, X, Y);
    // The program's degree factor leaves cos(90 degrees) at 9e-7.
    EXPECT_NEAR(X, 100.0, 1e-4);
    EXPECT_NEAR(Y, 250.0, 1e-6);
    // 1000 m north on the sphere: 1000 x 8.998235446029034e-6 degrees of latitude.
    WalkDestination(true, -75.0, 40.0, 1000.0, 0.0, X, Y);
    EXPECT_NEAR(X, -75.0, 1e-7);
    // 1000 metres are about 0.008998 degrees of latitude, so the walk ends near 40.008998 with its
    // longitude unchanged.
    EXPECT_NEAR(Y, 40.0 + 1000.0 * 8.998235446029034e-6, 1e-7);
    // The report's example: 1,170.02 m at 91.37 degrees from (-87.60812,
    // 41.865707) ends at PROJ's destination on the sphere
    // (tools/verify/lonlat_reference.py), not 2.65 km west of the event.
    WalkDestination(true, -87.60812, 41.865707, 1170.02, 91.37, X, Y);
    // The end point is judged by its distance on the ground from the reference, so an error in
    // longitude is weighted as it is at that latitude.
    EXPECT_LT(GreatCircleDistance(X, Y, -87.59398692481295, 41.865454419912275), 0.01);
}

// Walks in degrees (tools/verify/lonlat_reference.py): the mean step and
// the mean bearing (lag 1) from the last event, and PROJ's destination on
// the sphere along that bearing.
TEST(CorrelatedWalkPrediction, WalksInDegreesEndWhereTheSphereSays)
{
    // Each walk gives its events in time order, then the expected mean step in metres, the mean
    // compass bearing and the end point. The third one steps from 179.995854 to -179.987344
    // degrees: a raw difference of -359.98, but really 0.0168 degrees to the east.
    const struct {
        const char* name;
        std::vector<TestRecord> events;
        double distance, compass, x, y;
    } walks[] = {
        {"near 87.6 W 41.9 N",
            {{-87.751293, 41.873564, 1, 1, 1.0}, {-87.736798, 41.873741, 1, 1, 2.0}, {-87.725109, 41.872729, 1, 1, 3.0},
                {-87.708126, 41.872868, 1, 1, 4.0}, {-87.695779, 41.873168, 1, 1, 5.0},
                {-87.680913, 41.870779, 1, 1, 6.0}, {-87.666366, 41.870229, 1, 1, 7.0},
                {-87.653285, 41.868927, 1, 1, 8.0}, {-87.637116, 41.869093, 1, 1, 9.0},
                {-87.622677, 41.867633, 1, 1, 10.0}, {-87.60812, 41.865707, 1, 1, 11.0}},
            1192.5093902925641, 94.29083444092312, -87.59375165904149, 41.86490325946989},
        {"near 151 E 34 S",
            {{151.18, -33.87, 1, 1, 1.0}, {151.185042, -33.861421, 1, 1, 2.0}, {151.188638, -33.855025, 1, 1, 3.0},
                {151.192669, -33.848621, 1, 1, 4.0}, {151.197128, -33.842857, 1, 1, 5.0},
                {151.203734, -33.835399, 1, 1, 6.0}, {151.207453, -33.827768, 1, 1, 7.0},
                {151.210994, -33.821071, 1, 1, 8.0}, {151.215583, -33.814098, 1, 1, 9.0}},
            881.2235240829357, 27.766292050242015, 151.22002877913144, -33.807081505495326},
        {"east across the antimeridian",
            {{179.94, -16.8, 1, 1, 1.0}, {179.95606, -16.79888, 1, 1, 2.0}, {179.968765, -16.797811, 1, 1, 3.0},
                {179.984675, -16.793222, 1, 1, 4.0}, {179.995854, -16.791683, 1, 1, 5.0},
                {-179.987344, -16.790717, 1, 1, 6.0}, {-179.97191, -16.787191, 1, 1, 7.0},
                {-179.958739, -16.783412, 1, 1, 8.0}, {-179.945206, -16.782297, 1, 1, 9.0}},
            1553.3479150067733, 80.92522127819836, -179.93078972070424, -16.78009193968045},
    };
    for (const auto& walk : walks) {
        SCOPED_TRACE(walk.name);
        auto set = MakeSet(walk.events, COORD_SPHERICAL, DATA_DEGREES);
        CSpaceTimeSettings s;
        s.cwaDistMethod = WalkMethod::Mean;
        s.cwaBearingMethod = WalkMethod::Mean;
        const CWalkPredictionResult result = Statistic(kWalkPredictionRoutine, *set, s);
        // The program's degree factor is 5.7e-7 below pi / 180.
        EXPECT_NEAR(result.predicted[WALK_DISTANCE], walk.distance, 1e-6 * walk.distance);
        // Averaging has to treat the bearings as directions on the sphere. For the walk across the
        // antimeridian a plain difference of longitudes would turn one step to the west and move
        // this mean far from 80.9 degrees.
        EXPECT_NEAR(result.predicted[WALK_BEARING], walk.compass, 1e-5);
        ASSERT_TRUE(result.location);
        // The ground distance between the computed and the expected point does not depend on
        // whether a longitude is written as 180.07 or -179.93.
        EXPECT_LT(GreatCircleDistance(result.location->x, result.location->y, walk.x, walk.y), 0.01)
            << result.location->x << ", " << result.location->y;
    }
}

TEST(CorrelatedWalkPrediction, MinimumDistanceCentreMatchesWeiszfeld)
{
    auto set = MakeSet(FixtureRecords());
    double x = 0, y = 0;
    // The point with the smallest sum of distances has no closed formula and is found by
    // iteration, which is why it is compared to 1e-5 and not as closely as the plain means.
    MinimumDistanceCentre(*set, x, y);
    EXPECT_NEAR(x, 5611.138043933389, 1e-5);
    EXPECT_NEAR(y, 3868.895940604881, 1e-5);
}

// --- moving average -------------------------------------------------------------

TEST(MovingAverage, SpansMatchPandasRolling)
{
    auto set = MakeSet(FixtureRecords());
    const struct {
        // The reference gives the first three rows, the last row and the one at index 20, so both
        // cut-off ends and a full window are covered.
        int span;
        std::array<double, 3> x, y;
        double xLast, x20;
    } cases[] = {
        {1, {9428.9, 8684.9, 7609.2}, {7773.8, 4396.3, 5184.9}, 7209.4, 9109.4},
        {2, {9056.9, 8574.333333333334, 6723.533333333333}, {6085.05, 5785.0, 3973.433333333334}, 4498.25, 7848.0},
        {3, {9056.9, 8574.333333333334, 6723.533333333333}, {6085.05, 5785.0, 3973.433333333334}, 4498.25, 7848.0},
        {5, {8574.333333333334, 7399.875, 7262.76}, {5785.0, 4923.525, 5008.76}, 6330.5, 6821.0},
    };
    // The window is centred and cut at the ends. With span 3 the first row is (9428.9 + 8684.9) /
    // 2 = 9056.9, and the second is the mean of the first three, 8574.3333. Span 2 gives the same
    // numbers, since it also reaches one event to each side, and span 5 reaches two.
    for (const auto& c : cases) {
        TestFolder folder;
        CSpaceTimeSettings s;
        s.spatialTemporalSpanNum = c.span;
        s.averageOut = COutputSelection(OUTPUT_DBF, folder / "stma.dbf");
        const CMovingAverageResult result = Statistic(kSpatialTemporalAverageRoutine, *set, s);
        EXPECT_EQ(result.error, "");
        ASSERT_EQ(result.meanX.size(), 40u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(result.meanX[static_cast<std::size_t>(i)], c.x[static_cast<std::size_t>(i)], 1e-9);
            EXPECT_NEAR(result.meanY[static_cast<std::size_t>(i)], c.y[static_cast<std::size_t>(i)], 1e-9);
        }
        EXPECT_NEAR(result.meanX.back(), c.xLast, 1e-9);
        EXPECT_NEAR(result.meanX[20], c.x20, 1e-9);
        auto routine = MakeRoutine(kSpatialTemporalAverageRoutine, s);
        HeadlessRun run(2);
        run.Start(*routine, set.get());
        ASSERT_TRUE(WaitFor([&] { return HeadlessRun::Page(*routine)->HasLine(" End time"); }, 10000));
        const std::vector<std::string> lines = HeadlessRun::Page(*routine)->Lines();
        EXPECT_EQ(lines[0], "Spatial-temporal moving average:");
        EXPECT_EQ(LineStarting(lines, "    Displaying"), "    Displaying 40 points(s) starting from 1");
        // The rows are numbered from 1 on the page, while the vectors of the result start at 0.
        EXPECT_EQ(LineStarting(lines, "       1 "), Format("%8d     %12.6f    %12.6f", 1, c.x[0], c.y[0]));
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / "stma.dbf", true));
        EXPECT_EQ(table.GetRecordCount(), 40);
        // Field 0 of the table is the row number, again counted from 1, and field 1 the mean x.
        EXPECT_EQ(table.ReadValue(39, 0), 40);
        EXPECT_NEAR(table.ReadDouble(1, 1), c.x[1], 1e-6);
        // The slider's window: from row 30 on.
        EXPECT_TRUE(HeadlessRun::Page(*routine)->IsMatrixPage());
        // The ranges are rows 1 to 40 and columns 1 to 2, the mean x and the mean y.
        EXPECT_EQ(HeadlessRun::Page(*routine)->Ranges(), (std::array<int, 4> {1, 40, 1, 2}));
        // From row 30 to row 40 there are 40 - 30 + 1 = 11 rows, which is the count the page must
        // show once it has been refilled.
        HeadlessRun::Page(*routine)->Go(30);
        ASSERT_TRUE(WaitFor(
            [&] { return HeadlessRun::Page(*routine)->HasLine("    Displaying 11 points(s) starting from 30"); },
            5000));
        run.Close(*routine);
    }
}

TEST(MovingAverage, SpanZeroIsRefused)
{
    auto set = MakeSet(FixtureRecords());
    for (int span : {0, -3}) {
        TestFolder folder;
        CSpaceTimeSettings s;
        s.spatialTemporalSpanNum = span;
        s.averageOut = COutputSelection(OUTPUT_DBF, folder / "stma.dbf");
        const CMovingAverageResult result = Statistic(kSpatialTemporalAverageRoutine, *set, s);
        // This refusal is returned in the result's error field and not thrown, so the page shows
        // it as an error line of its own and the routine has no message lines.
        EXPECT_EQ(result.error, "Span can't be zero or negative.");
        EXPECT_TRUE(result.meanX.empty());
        auto routine = MakeRoutine(kSpatialTemporalAverageRoutine, s);
        HeadlessRun run(2);
        run.Start(*routine, set.get());
        ASSERT_TRUE(WaitFor([&] { return HeadlessRun::Page(*routine)->HasLine("    Error!"); }, 10000));
        EXPECT_EQ(HeadlessRun::Page(*routine)->Lines(),
            (std::vector<std::string> {"", "    Error! Span can't be zero or negative."}));
        // The span is checked before the table is created, so an invalid run leaves no empty file
        // behind.
        EXPECT_FALSE(std::filesystem::exists(folder / "stma.dbf"));
        run.Close(*routine);
    }
}

TEST(MovingAverage, ATableThatCannotBeMadeEndsTheRunWithItsReason)
{
    TestFolder folder;
    auto set = MakeSet(FixtureRecords());
    CSpaceTimeSettings s;
    s.averageOut = COutputSelection(OUTPUT_DBF, folder / "no/such/folder/stma.dbf");
    // The folder of this layer exists, so it could have been written. Its absence at the end shows
    // that the run stopped at the table and did not go on to its other output.
    s.averagePathOut = COutputSelection(2, folder / "path.shp") /* a shapefile */;
    auto routine = MakeRoutine(kSpatialTemporalAverageRoutine, s);
    HeadlessRun run(2);
    run.Start(*routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return routine->HasMessages(); }, 10000));
    // Here the failure comes as message lines, a banner and the reason, and not as a line on the
    // page. The run therefore has no end time and counts as failed.
    EXPECT_EQ(routine->GetMessageLines(),
        (std::vector<std::string> {ErrorBannerText(), "File open in another application. Close it or rename output."}));
    // No layer, no rows and no end time.
    EXPECT_FALSE(std::filesystem::exists(folder / "STMApath.shp"));
    EXPECT_FALSE(routine->GetEndTime());
    EXPECT_TRUE(routine->HasFailed());
    run.Close(*routine);
}

// --- rows -------------------------------------------------------------------------

TEST(SpaceTimeSettings, RowsStartTheirClassesOnlyWhenAvailable)
{
    const std::vector<CRoutineRow> rows = SpaceTimeRows();
    ASSERT_EQ(rows.size(), 6u);
    const char* names[] = {"CCalcKnoxIndex", "CCalcMantelIndex", "CCalcSpatialTemporalAverage",
                           "CCalcCorrelatedWalkCgram", "CCalcCorrelatedWalk", "CCalcCorrelatedWalkPred"};
    CSpaceTimeSettings s;
    // All six choices are switched on but availability is left out, so the first loop can show
    // that the choices alone start nothing.
    s.knoxIndex = s.mantelIndex = s.spatialTemporalAverage = true;
    s.correlatedWalk = s.correlatedWalkCorrelogram = s.correlatedWalkPrediction = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The rows are numbered 54 to 59 in the order of the names above. Each row has one class,
        // which is asserted before its name is read.
        EXPECT_EQ(rows[i].number, 54 + static_cast<int>(i));
        ASSERT_EQ(rows[i].classes.size(), 1u);
        EXPECT_EQ(rows[i].classes[0].name, names[i]);
        EXPECT_EQ(rows[i].ChosenName(s, CRunContext()), "");
    }
    // With the same choices as before, this flag alone makes each row name its class.
    s.available = true;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].ChosenName(s, CRunContext()), names[i]);
    const std::vector<CRoutineClass> classes = RowClasses(rows);
    ASSERT_EQ(classes.size(), 6u);
    // The names are tied to real factories: each class must be able to make a routine from the
    // settings.
    for (const CRoutineClass& c : classes)
        EXPECT_TRUE(c.create(&s, CRunContext())) << c.name;
}

TEST(PlainKernels, SimulatedChiSquaresDoNotDependOnTheThreads)
{
    const CSpaceTimeSample s = Sample(FixtureRecords());
    const std::vector<double> one = KnoxSimulatedChiSquares(s, 1000.0, 14.0, 9, 5, CallExecutor(1));
    const std::vector<double> four = KnoxSimulatedChiSquares(s, 1000.0, 14.0, 9, 5, CallExecutor(4));
    ASSERT_EQ(one.size(), 9u);
    // A NaN does not compare equal even to itself, so two runs that both gave NaN are accepted as
    // the same. All others must be equal to the last bit, which rules out any dependence on the
    // order of the threads.
    for (std::size_t i = 0; i < one.size(); ++i)
        EXPECT_TRUE(one[i] == four[i] || (std::isnan(one[i]) && std::isnan(four[i]))) << i;
    // Guards against a simulation that draws the same set for each run, which the comparison
    // between thread counts could not notice.
    EXPECT_NE(one[0], one[1]);
    // Exact comparison on squares: a pair at exactly D is close.
    CSpaceTimeSample pair;
    // The two points are 0.5 apart, a 3-4-5 triangle, but 0.3 and 0.4 have no exact binary form,
    // so the rounded squares could fall on the wrong side of a carelessly squared threshold. With
    // the next smaller double as threshold, the pair moves to the cell that is close in time only.
    pair.x = {0.0, 0.3};
    pair.y = {0.0, 0.4};
    pair.t = {0.0, 1.0};
    EXPECT_EQ(KnoxCount(pair, 0.5, 1.0, CallExecutor(1)).count[0], 1u);
    EXPECT_EQ(KnoxCount(pair, std::nextafter(0.5, 0.0), 1.0, CallExecutor(1)).count[1], 1u);
    // No squared distance is below zero, so a negative threshold stays a negative bound that no
    // pair can meet. Squaring it to 1 would make pairs close.
    EXPECT_EQ(LargestSquareWithin(-1.0), -1.0);
    EXPECT_EQ(KnoxCountGrid(pair, 0.5, 1.0).count, KnoxCount(pair, 0.5, 1.0, CallExecutor(1)).count);
    // Random sets with ties on grid lines, tiny and zero thresholds: the grid
    // counts as every pair does.
    std::mt19937_64 generator(3);
    // Coordinates are multiples of 25 from 0 to 1000, so many points lie on cell borders and many
    // distances are equal to a threshold, the cases in which a grid can miss a pair or count it
    // twice.
    std::uniform_int_distribution<int> coordinate(0, 40);
    CSpaceTimeSample grid;
    for (int i = 0; i < 600; ++i) {
        grid.x.push_back(25.0 * coordinate(generator));
        grid.y.push_back(25.0 * coordinate(generator));
        grid.t.push_back(coordinate(generator));
    }
    // On an executor's workers (blocks of points) the counts are the same.
    CExecutor single(1), eight(8);
    // At 0 just the points on the same spot are close. 35.3553 is 25 times the square root of 2,
    // the diagonal to the next place, and 5000 exceeds the largest possible distance of about
    // 1414, so all pairs are close. The time threshold 0 keeps equal times alone.
    for (double D : {0.0, 1e-9, 25.0, 35.355339059327378, 100.0, 5000.0})
        for (double T : {0.0, 3.0}) {
            const CKnoxTable all = KnoxCount(grid, D, T, CallExecutor(2));
            // The count over all pairs is the reference for the grid without an executor and with
            // one of one or eight workers. Dividing the points into blocks must neither drop nor
            // repeat a pair whose points fall into different blocks.
            EXPECT_EQ(KnoxCountGrid(grid, D, T).count, all.count) << D << " " << T;
            EXPECT_EQ(KnoxCountGrid(grid, D, T, &single).count, all.count) << D << " " << T;
            EXPECT_EQ(KnoxCountGrid(grid, D, T, &eight).count, all.count) << D << " " << T;
        }
}
