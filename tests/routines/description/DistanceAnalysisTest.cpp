// Nearest-neighbour analysis and Ripley's K run on their own (no thread, no
// page). Expected values from tools/verify/distance_analysis_reference.py
// (numpy/scipy) unless a comment names another script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "app/calc/GraphData.h"
#include "app/calc/RoutineReport.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StudyBorder.h"
#include "platform/Random.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/description/CalcNna.h"
#include "routines/description/CalcRipleyK.h"
#include "routines/description/DistanceAnalysisRoutines.h"
#include "routines/description/RipleyK.h"
#include "tests/support/CallExecutor.h"
#include "tests/support/ExecutorFailures.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/RoutineView.h"
#include "tests/support/TestFolder.h"

namespace {
// Twelve points in a box of 6 x 5, so the area is 30. Two of them coincide at (3, 0), which gives
// the minimum distance 0, and (0, 0) to (5, 4) gives the maximum, the root of 41 = 6.4031. Most
// expected numbers below rest on these coordinates, so moving a point means running the reference
// scripts again.
std::vector<TestRecord> Fixture()
{
    const double xy[12][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {3, 0}, {3, 0}, {2, 2}, {5, 4}, {4, 5}, {2, 4}, {6, 1}, {0.5, 3}};
    std::vector<TestRecord> records;
    for (int i = 0; i < 12; ++i)
        records.push_back({xy[i][0], xy[i][1], 1.0 + i % 3, 1.0, 0.0});
    return records;
}

// Turns on the weight and the intensity of the records, so one set serves the weighted and the
// unweighted counts. The flags are set in the constructor's body, after the base class has been
// built.
class WeightedSource : public TestSource {
public:
    WeightedSource(const std::vector<TestRecord>& records, int code, int distanceType, int unit)
        : TestSource(records, code, distanceType, unit, TIME_DAYS)
    {
        m_hasWeight = 1;
        m_hasIntensity = 1;
    }
};

std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int distanceType = DISTANCE_DIRECT,
                                   int code = COORD_PROJECTED, int unit = DATA_FEET)
{
    // The source is gone when this function returns while the set lives on, so the set has to take
    // what it needs from it in its constructor.
    WeightedSource source(records, code, distanceType, unit);
    return std::make_unique<CPointSet>(source);
}

// Clustered points on a coarse lattice: many ties and coincident points.
std::vector<TestRecord> Clustered(int n, unsigned seed)
{
    // The points come from a small generator of its own, so they are the same on each platform and
    // the seed of the thread's random numbers is left alone. The unsigned state wraps round by
    // definition, and 16 of its bits divided by 65536 give a number from 0 up to but not including
    // 1.
    std::vector<TestRecord> records;
    unsigned state = seed;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xFFFF) / 65536.0;
    };
    const double centres[4][2] = {{100, 100}, {400, 150}, {250, 420}, {80, 380}};
    for (int i = 0; i < n; ++i) {
        const int c = i % 4;
        // The radius is drawn before the angle, as the declarators are evaluated in order.
        // Rounding to whole coordinates is what brings the ties and the coincident points.
        const double r = 60.0 * next(), a = 6.283185307179586 * next();
        records.push_back({std::round(centres[c][0] + r * std::cos(a)), std::round(centres[c][1] + r * std::sin(a)), 1, 1, 0});
    }
    return records;
}

bool HasPart(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The analysis' record: K, the border (0 none, 1 rectangular, 2 circular)
// and the table written.
CNnaSettings NnaSettings(int maxPoints, int border, const COutputSelection& output)
{
    // The border number is cast without a check, so callers must keep to 0, 1 and 2.
    CNnaSettings settings;
    settings.maxPoints = maxPoints;
    settings.border = static_cast<BorderCorrection>(border);
    settings.output = output;
    return settings;
}

// The statistic of the set with the settings, on no thread.
CNnaResult NnaOf(const CPointSet& set, const CNnaSettings& settings, const CRunContext& context = CRunContext())
{
    // A default context is a temporary that lives until the caller's full expression ends. Its
    // address is good for this call and must not be kept in the result.
    return CallStatistic(Nna, set, settings, {.context = &context, .studyArea = kBoundsArea});
}

// The routine's report (and table) through the adapter.
std::vector<std::string> RunNna(
    const CNnaSettings& settings, CPointSet& set, const CRunContext& context = CRunContext())
{
    // The order is fixed: Init hands over the set, Calculate works on it, and the lines can be
    // read after that. The set is the caller's and has to outlive the routine.
    auto routine = MakeRoutine(kNnaRoutine, settings, context);
    routine->Init(&set, nullptr, nullptr);
    routine->Calculate();
    return routine->GetOutputLines();
}

// The report's lines with the clock of their start and end time lines left
// out (their labels stay).
std::vector<std::string> WithoutClock(std::vector<std::string> lines)
{
    for (std::string& line : lines) {
        // The cut is at the first digit after the first colon, so the label, its dots and the
        // space stay and are still compared. A line without a digit there would be kept whole, as
        // substr then runs to the end.
        if (line.starts_with("    Start time") || line.starts_with("    End time"))
            line = line.substr(0, line.find_first_of("0123456789", line.find(':'))) + "<clock>";
    }
    return lines;
}
} // namespace

// ---------------------------------------------------------------- NNA sums

TEST(NearestNeighbourSums, FixtureOrdersMatchTheReference)
{
    auto set = MakeSet(Fixture());
    const CNearestNeighbourSums s = ComputeNearestNeighbourSums(*set, 3, nullptr, CallExecutor(1));
    EXPECT_EQ(s.ordersReached, 3);
    // The sums are over the 12 points, so dividing by 12 gives the reference's mean distance of
    // each order.
    EXPECT_NEAR(s.orderSums[0] / 12, 1.25087246856, 1e-10);
    EXPECT_NEAR(s.orderSums[1] / 12, 1.83365807609, 1e-10);
    EXPECT_NEAR(s.orderSums[2] / 12, 2.19639313255, 1e-10);
    EXPECT_DOUBLE_EQ(s.minDistance, 0.0); // the coincident points
    EXPECT_NEAR(s.maxDistance, 6.4031242374328485, 1e-12);
}

// The doubles are compared with EXPECT_EQ, not within a tolerance, so the sums must be added in an
// order that does not depend on the path or on how the points are shared among the workers. A
// change that adds up partial sums per worker can fail here by the last bit.
TEST(NearestNeighbourSums, IndexAndRowsGiveTheSameValuesWithAnyWorkers)
{
    for (int distanceType : {DISTANCE_DIRECT, DISTANCE_INDIRECT}) {
        auto set = MakeSet(Clustered(3000, 7u), distanceType);
        // The index path is asked for by name below, so the set has to qualify for it first.
        ASSERT_TRUE(CanIndexNearestNeighbours(*set));
        CRectangularBorder border(*set);
        // The casts give both entries one type, without which the list in the loop could not be
        // deduced. The null pointer stands for no border correction.
        for (const CStudyBorder* b : {static_cast<const CStudyBorder*>(nullptr), static_cast<const CStudyBorder*>(&border)}) {
            const auto rows = ComputeNearestNeighbourSums(*set, 10, b, CallExecutor(1), NearestNeighbourPath::Rows);
            for (int workers : {1, 8}) {
                const auto index
                    = ComputeNearestNeighbourSums(*set, 10, b, CallExecutor(workers), NearestNeighbourPath::Index);
                EXPECT_EQ(index.ordersReached, rows.ordersReached);
                EXPECT_EQ(index.orderSums, rows.orderSums) << distanceType << " " << workers;
                EXPECT_EQ(index.sum1, rows.sum1);
                EXPECT_EQ(index.sum11, rows.sum11);
                EXPECT_EQ(index.minDistance, rows.minDistance);
                EXPECT_EQ(index.maxDistance, rows.maxDistance);
                const auto rows8
                    = ComputeNearestNeighbourSums(*set, 10, b, CallExecutor(workers), NearestNeighbourPath::Rows);
                EXPECT_EQ(rows8.orderSums, rows.orderSums);
            }
        }
    }
}

TEST(NearestNeighbourSums, HullDiameterEqualsTheLargestRowValue)
{
    // A ring of points: every point is on the hull (the calipers path).
    std::vector<TestRecord> ring;
    // 5000 steps of 0.0012566 make 6.283, just short of a full turn, so the ellipse closes without
    // repeating a point. Its half axes of 1000 and 700 put the largest distance near the x axis.
    for (int i = 0; i < 5000; ++i)
        ring.push_back({1000 * std::cos(i * 0.0012566), 700 * std::sin(i * 0.0012566), 1, 1, 0});
    auto set = MakeSet(ring);
    const auto index = ComputeNearestNeighbourSums(*set, 1, nullptr, CallExecutor(4), NearestNeighbourPath::Index);
    const auto rows = ComputeNearestNeighbourSums(*set, 1, nullptr, CallExecutor(4), NearestNeighbourPath::Rows);
    EXPECT_EQ(index.maxDistance, rows.maxDistance);
}

// On more than one worker the largest distance is found on a thread beside
// the lists: a failure of that thread, of the lists' workers or of a thread
// start ends the call with the executor's error, and the next call gives the
// numbers of one worker.
TEST(NearestNeighbourSums, AFailedWorkerOrHelperEndsTheCallWithItsError)
{
    auto set = MakeSet(Clustered(3000, 7u));
    CRectangularBorder border(*set);
    // The numbers of one worker are taken before a failure is set up, so they can serve as the
    // measure for each call after one.
    const auto alone = ComputeNearestNeighbourSums(*set, 5, &border, CallExecutor(1));
    for (int failure = 0; failure < 3; ++failure) {
        SCOPED_TRACE(failure);
        {
            // The optionals start one kind of failure per turn and end it with this block. The
            // call after the block must run without it, or the recovery could not be tested.
            std::optional<FailingWorkers> workers;
            std::optional<FailingCrews> crews;
            std::optional<RefusedThreads> refused;
            if (failure == 0)
                workers.emplace();
            else if (failure == 1)
                crews.emplace();
            else
                refused.emplace();
            EXPECT_THROW(ComputeNearestNeighbourSums(*set, 5, &border, CallExecutor(4)), CExecutorError);
        }
        const auto four = ComputeNearestNeighbourSums(*set, 5, &border, CallExecutor(4));
        EXPECT_EQ(four.orderSums, alone.orderSums);
        EXPECT_EQ(four.minDistance, alone.minDistance);
        EXPECT_EQ(four.maxDistance, alone.maxDistance);
    }
}

// K = 0 and K = -5 both become 1. The 12 points have 11 neighbours each, so of 50 orders asked 11
// are reached, and ordersAsked still keeps the 50.
TEST(NearestNeighbourSums, KBelowOneCountsAsOneAndShortListsAreNotReached)
{
    auto set = MakeSet(Fixture());
    EXPECT_EQ(ComputeNearestNeighbourSums(*set, 0, nullptr, CallExecutor(1)).ordersAsked, 1);
    EXPECT_EQ(ComputeNearestNeighbourSums(*set, -5, nullptr, CallExecutor(1)).ordersAsked, 1);
    const auto s = ComputeNearestNeighbourSums(*set, 50, nullptr, CallExecutor(1));
    EXPECT_EQ(s.ordersAsked, 50);
    EXPECT_EQ(s.ordersReached, 11);
}

TEST(NearestNeighbourSums, BorderNearerThanTheNeighbourTakesOrderOne)
{
    auto set = MakeSet(Fixture());
    CRectangularBorder border(*set);
    const auto s = ComputeNearestNeighbourSums(*set, 2, &border, CallExecutor(1));
    // Without a border the means are 1.2509 and 1.8337. They fall to 1.0409 and 1.6851, as a point
    // nearer to the border than to its neighbour counts with the border's distance.
    EXPECT_NEAR(s.orderSums[0] / 12, 1.04089206541, 1e-10);
    EXPECT_NEAR(s.orderSums[1] / 12, 1.68507384277, 1e-10);
}

// ---------------------------------------------------------------- CCalcNna

TEST(Nna, ArealResultMatchesTheReference)
{
    auto set = MakeSet(Fixture());
    const CNnaResult r = NnaOf(*set, NnaSettings(3, 0, COutputSelection()));
    EXPECT_EQ(r.outcome, CNnaResult::Outcome::Computed);
    EXPECT_EQ(r.sampleSize, 12);
    EXPECT_FALSE(r.linear);
    EXPECT_NEAR(r.mean, 1.25087246856, 1e-10);
    EXPECT_NEAR(r.standardDeviation, 0.84, 0.005);
    EXPECT_DOUBLE_EQ(r.minDistance, 0.0);
    EXPECT_NEAR(r.maxDistance, 6.4031242374328485, 1e-12);
    // The blocks of the result are optional. Without this assertion the lines below would read
    // through an empty one.
    ASSERT_TRUE(r.rectangle);
    EXPECT_DOUBLE_EQ(r.rectangle->area, 30.0);
    EXPECT_NEAR(r.rectangle->expected, 0.5 * std::sqrt(30.0 / 12.0), 1e-12);
    EXPECT_NEAR(r.rectangle->dispersed, 1.07453 * std::sqrt(30.0 / 12.0), 1e-12);
    // tools/verify/distance_analysis_spatstat.R: clarkevans R = 1.58224242522,
    // clarkevans.test two-sided p = 0.000114 (the 0.001 class), Z = 3.8585.
    EXPECT_NEAR(r.rectangle->index, 1.58224242522, 1e-9);
    // The standard error is 0.26136 / root of (144 / 30) = 0.1193, so Z = (1.25087 - 0.79057) /
    // 0.1193 = 3.8586.
    EXPECT_NEAR(r.rectangle->z, 3.8586, 5e-5);
    // The p-values are classes, not computed probabilities, so they can be compared exactly.
    EXPECT_DOUBLE_EQ(r.rectangle->pOneTail, 0.0001);
    EXPECT_DOUBLE_EQ(r.rectangle->pTwoTail, 0.001);
    EXPECT_FALSE(r.userArea);
    ASSERT_EQ(r.orders.size(), 3u);
    EXPECT_NEAR(r.orders[0].mean, 1.25087246856, 1e-10);
    // The expected distance grows with the order: 0.7906 x 1.5 = 1.1859 for order 2, and 1.8337 /
    // 1.1859 = 1.5463.
    EXPECT_NEAR(r.orders[1].index, 1.54627625878, 1e-9);
    EXPECT_NEAR(r.orders[2].mean, 2.19639313255, 1e-10);
    EXPECT_NEAR(r.orders[2].index, 1.48173, 5e-6);
}

// The golden report of the routine (the table's record follows its order
// table, the end time closes it).
TEST(Nna, GoldenReport)
{
    auto set = MakeSet(Fixture());
    // The whole list is compared, so an added, missing or moved line fails as well as a changed
    // number. A change to the report's layout has to be made here too.
    EXPECT_EQ(WithoutClock(RunNna(NnaSettings(3, 0, COutputSelection()), *set)),
        (std::vector<std::string> {"Nearest neighbor analysis:", "--------------------------", "",
            "    Sample size........: 12", "    Measurement type...: Direct", "    Start time.........: <clock>", "",
            "    Mean Nearest Neighbor Distance ..:  1.25 ft", "    Standard Dev of Nearest",
            "    Neighbor Distance ...............:  0.84 ft", "    Minimum Distance ................:  0.00 ft",
            "    Maximum Distance ................:  6.40 ft", "", "    Based on Bounding Rectangle:",
            "    Area ............................:  30.00 sq ft", "    Mean Random Distance ............:  0.79 ft",
            "    Mean Dispersed Distance .........:  1.70 ft", "    Nearest Neighbor Index ..........:  1.5822",
            "    Standard Error ..................:  0.12 ft", "    Test Statistic (Z) ..............:  3.8586",
            "    p-value (one tail) ..............:  0.00010", "    p-value (two tail) ..............:  0.00100", "",
            "             Mean Nearest            Expected Nearest       Nearest",
            "  Order      Neighbor Distance (m)   Neighbor Distance (m)  Neighbor Index",
            "  *****      *********************   *********************  **************",
            "    1                 1.2509                 0.7906              1.58224",
            "    2                 1.8337                 1.1859              1.54628",
            "    3                 2.1964                 1.4823              1.48173", "",
            "    End time...........: <clock>"}));
}

// The user's area adds a block beside the rectangle's, which keeps its 30, and the order table
// goes over to the user's area. Order 1 then expects 0.5 x root of (100 / 12) = 1.4434, and the
// index of order 2 is 1.83366 / 2.16506 = 0.8469.
TEST(Nna, UserAreaAddsItsBlockAndDrivesTheOrderTable)
{
    auto set = MakeSet(Fixture());
    CRunContext context;
    context.studyArea = 100.0;
    const CNnaResult r = NnaOf(*set, NnaSettings(2, 0, COutputSelection()), context);
    ASSERT_TRUE(r.userArea);
    EXPECT_DOUBLE_EQ(r.userArea->area, 100.0);
    EXPECT_DOUBLE_EQ(r.rectangle->area, 30.0);
    EXPECT_NEAR(r.orders[0].expected, 1.44337567297, 1e-9);
    EXPECT_NEAR(r.orders[1].index, 0.846930387068, 1e-9);
    const auto lines = RunNna(NnaSettings(2, 0, COutputSelection()), *set, context);
    EXPECT_TRUE(Has(lines, "    Based on User Input Area:"));
    EXPECT_TRUE(Has(lines, "    Area ............................:  100.00 sq ft"));
}

// With Manhattan distance the test is the linear one. The nearest distances add up to 18.5, a mean
// of 1.5417. On a network of 60 the expected distance is 60 / (2 x 11) = 2.7273, so the index is
// 0.5653.
TEST(Nna, LinearResultMatchesTheTTest)
{
    auto set = MakeSet(Fixture(), DISTANCE_INDIRECT);
    CRunContext context;
    context.networkLength = 60.0;
    const CNnaResult r = NnaOf(*set, NnaSettings(3, 0, COutputSelection()), context);
    ASSERT_TRUE(r.linear);
    EXPECT_FALSE(r.rectangle);
    EXPECT_NEAR(r.mean, 1.54, 0.005);
    EXPECT_DOUBLE_EQ(r.linear->length, 60.0);
    EXPECT_NEAR(r.linear->index, 0.5653, 5e-5);
    EXPECT_NEAR(r.linear->t, -3.6763, 5e-5);
    EXPECT_EQ(r.linear->degreesOfFreedom, 11);
    // scipy.stats.ttest_1samp: p = 0.0036496014162
    EXPECT_NEAR(r.linear->p, 0.0036496014162, 5e-7);
    // The expected distance of order k is length / (2 x (n - k)): 60 / 18 for order 3 and 60 / 20
    // = 3 for order 2.
    EXPECT_NEAR(r.orders[2].expected, 60.0 / 18.0, 1e-12);
    EXPECT_NEAR(r.orders[1].index, 0.694444444444, 1e-9);
    const auto lines = RunNna(NnaSettings(3, 0, COutputSelection()), *set, context);
    EXPECT_TRUE(Has(lines, "    Measurement type...: Manhattan"));
    EXPECT_TRUE(Has(lines, "    Test Statistic (t) ......................:  -3.6763"));
    EXPECT_TRUE(Has(lines, "    p-value (two tail) ......................:  0.003650"));
}

// The default context holds no network length. The run then ends with an outcome of its own: the
// report has the error and its end time but no order table.
TEST(Nna, ManhattanWithoutLengthReportsTheError)
{
    auto set = MakeSet(Fixture(), DISTANCE_INDIRECT);
    EXPECT_EQ(NnaOf(*set, CNnaSettings()).outcome, CNnaResult::Outcome::NoNetworkLength);
    const auto lines = RunNna(CNnaSettings(), *set);
    EXPECT_TRUE(Has(lines, "    Error: total length of street network required for calculations."));
    EXPECT_FALSE(HasPart(lines, "Order"));
    EXPECT_TRUE(HasPart(lines, "    End time...........: "));
}

TEST(Nna, OrdersNotReachedAreLeftOutAndSaidSo)
{
    struct Case {
        int distanceType;
        int K;
        size_t reported;
    };
    // Twelve points give 11 orders at most, so K = 40 is cut to 11 and the report says so, while K
    // = 0 counts as 1 and needs no such line.
    for (const Case& c : {Case{DISTANCE_DIRECT, 40, 11u}, Case{DISTANCE_INDIRECT, 40, 11u}, Case{DISTANCE_DIRECT, 0, 1u}}) {
        auto set = MakeSet(Fixture(), c.distanceType);
        CRunContext context;
        context.networkLength = 60.0;
        const CNnaResult r = NnaOf(*set, NnaSettings(c.K, 0, COutputSelection()), context);
        EXPECT_EQ(r.orders.size(), c.reported);
        EXPECT_EQ(r.ordersAsked, std::max(1, c.K));
        const auto lines = RunNna(NnaSettings(c.K, 0, COutputSelection()), *set, context);
        EXPECT_EQ(HasPart(lines, "    Only orders 1 to 11 are reported"), c.K == 40);
        // An order without a neighbour must not show the largest double, which would print as a
        // number ending in e+308.
        for (const std::string& l : lines)
            EXPECT_EQ(l.find("e+308"), std::string::npos) << l;
    }
}

// For order 12 of 12 points the expected length / (2 x (12 - 12)) would be infinite. With a border
// a distance can exist where no neighbour does, so the orders have to stop at 11.
TEST(Nna, LinearOrdersStopBeforeTheLastPointWithABorder)
{
    auto set = MakeSet(Fixture(), DISTANCE_INDIRECT);
    CRunContext context;
    context.networkLength = 60.0;
    const CNnaResult r = NnaOf(*set, NnaSettings(12, 1, COutputSelection()), context);
    EXPECT_LE(r.orders.size(), 11u);
    for (const CNnaOrder& order : r.orders)
        EXPECT_TRUE(std::isfinite(order.expected));
}

TEST(Nna, FewerThanTwoPointsIsInsufficientData)
{
    // Neither no point nor a single one has a neighbour. The error must appear exactly once, and
    // no order table may follow.
    for (size_t count : {size_t{0}, size_t{1}}) {
        const std::vector<TestRecord> all = Fixture();
        std::vector<TestRecord> records(all.begin(), all.begin() + static_cast<long>(count));
        auto set = MakeSet(records);
        const CNnaResult r = NnaOf(*set, CNnaSettings());
        EXPECT_EQ(r.outcome, CNnaResult::Outcome::InsufficientData);
        EXPECT_TRUE(r.orders.empty());
        const auto lines = RunNna(CNnaSettings(), *set);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "    Error: insufficient data."), 1);
        EXPECT_FALSE(HasPart(lines, "Order"));
    }
}

TEST(Nna, EqualDistancesGiveZeroDeviation)
{
    // Four corners of a square: every nearest distance is 1.
    auto set = MakeSet({{0, 0, 1, 1, 0}, {1, 0, 1, 1, 0}, {0, 1, 1, 1, 0}, {1, 1, 1, 1, 0}});
    const CNnaResult r = NnaOf(*set, CNnaSettings());
    EXPECT_DOUBLE_EQ(r.mean, 1.0);
    // The comparison is exact. A variance rounded to just below zero would have a NaN as its root,
    // and NaN does not equal 0.
    EXPECT_EQ(r.standardDeviation, 0.0);
}

TEST(Nna, TableReadsBackAndGraphHasTheOrders)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    // The routine puts Nna before the file name and keeps the folder, so nna.dbf is written as
    // Nnanna.dbf.
    const CNnaSettings settings = NnaSettings(3, 0, COutputSelection(OUTPUT_DBF, folder / "nna.dbf"));
    RunNna(settings, *set);
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "Nnanna.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 3);
    EXPECT_EQ(table.FindField("NNINDEX"), 3);
    // Rows and fields count from 0: row 2, field 0 holds order 3, and fields 1, 2 and 3 hold the
    // mean, the expected distance and the index.
    EXPECT_EQ(table.ReadValue(2, 0), 3);
    EXPECT_NEAR(table.ReadDouble(0, 1), 1.250872, 1e-6);
    EXPECT_NEAR(table.ReadDouble(1, 2), 1.185854, 1e-6);
    EXPECT_NEAR(table.ReadDouble(2, 3), 1.481729, 1e-6);
    // No file with the ~new name may be left beside the table once it is written.
    EXPECT_FALSE(std::filesystem::exists(folder / "Nnanna~new.dbf"));
    const CNnaResult result = NnaOf(*set, settings);
    EXPECT_STREQ(kNnaRoutine.graphButtons[0], "Graph");
    auto graph = ViewGraph(kNnaRoutine, settings, result, 0);
    EXPECT_EQ(graph->GetCount(), 3);
    EXPECT_EQ(graph->GetTitle(), "K-order Nearest Neighbor");
}

// A table that cannot be written is said in the report, before its end time.
TEST(Nna, ATableNotWrittenIsSaidBeforeTheEndTime)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    const auto lines = RunNna(NnaSettings(3, 0, COutputSelection(OUTPUT_DBF, folder / "no/such/nna.dbf")), *set);
    // Makes sure there are three lines, since size() - 3 is unsigned and would wrap round to a
    // huge index on a shorter report.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3],
        "    Error: the table " + (folder / "no/such/Nnanna.dbf") + " was not written: the folder does not exist");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_TRUE(lines.back().starts_with("    End time...........: "));
}

// The routine's page has the graph button; pressing it shows the order
// indexes.
TEST(Nna, ThePageOffersTheGraph)
{
    // The set, the routine and the run are declared in this order so that they are destroyed the
    // other way round: the run goes first and the set, which both use, last.
    auto set = MakeSet(Fixture());
    auto routine = MakeRoutine(kNnaRoutine, NnaSettings(3, 0, COutputSelection()));
    HeadlessRun run(2);
    run.Start(*routine, set.get());
    FakePage* page = run.LastPage();
    // The run works on other threads, so the test waits for the report's closing line before it
    // reads the caption and presses the button. The graph comes later too and is waited for as
    // well.
    ASSERT_TRUE(WaitFor([&] { return page->HasLine("    End time"); }));
    EXPECT_EQ(page->captions[0], "Graph");
    ASSERT_TRUE(page->Press(0));
    ASSERT_TRUE(WaitFor([&] { return !page->Graphs().empty(); }));
    EXPECT_EQ(page->Graphs()[0].GetCount(), 3);
    EXPECT_TRUE(run.Close(*routine));
}

// ---------------------------------------------------------------- Ripley

namespace {
// By default there is no border correction and no simulation, so the table has just its four basic
// columns.
CRipleyKSettings RipleyOptions(int border = 0, int runs = 0)
{
    CRipleyKSettings o;
    o.border = static_cast<BorderCorrection>(border);
    o.runs = runs;
    o.unit = MeasureUnit::Feet; // the data unit
    return o;
}

// The statistic on no thread with the workers given.
CRipleyKResult RipleyOf(
    const CPointSet& set, const CRipleyKSettings& settings, const CRunContext& context = CRunContext(), int workers = 2)
{
    return CallStatistic(RipleyK, set, settings, {.context = &context, .studyArea = kBoundsArea, .workers = workers});
}

// The routine's report (and table) through the adapter.
std::vector<std::string> RunRipley(
    const CRipleyKSettings& settings, CPointSet& set, const CRunContext& context = CRunContext())
{
    auto routine = MakeRoutine(kRipleyKRoutine, settings, context);
    routine->Init(&set, nullptr, nullptr);
    routine->Calculate();
    return routine->GetOutputLines();
}
} // namespace

// The plain L agrees with spatstat's Kest(correction = "none") to 1e-8
// (tools/verify/distance_analysis_spatstat.R; the L transform's 3.1415927
// accounts for the rest).
TEST(RipleyK, PlainCorrectedAndWeightedLMatchTheReference)
{
    struct Case {
        int border;
        bool weight;
        double l[8]; // bins 1, 54, 55, 56, 77, 78, 79, 100
    };
    // The bin width is root of 30 / 300 = 0.018257. Distance 1 lies between bins 54 (0.9859) and
    // 55 (1.0042), the root of 2 between bins 77 (1.4058) and 78 (1.4241), so these bins show each
    // step of L before and after.
    const int bins[8] = {1, 54, 55, 56, 77, 78, 79, 100};
    // The first row can be followed by hand. Bin 1 holds the two ordered coincident pairs: K = 30
    // x 2 / 144 = 0.41667, and L = root of (K / pi) = 0.36418. Four pairs at distance 1 add 8
    // ordered ones: K = 30 x 10 / 144 and L = 0.81434.
    const Case cases[] = {
        {0, false, {0.364182807507, 0.364182807507, 0.814337513823, 0.814337513823, 0.814337513823, 1.09254842252,
                    1.09254842252, 1.2078577276}},
        {1, false, {0.473878271438, 0.473878271438, 1.06701513367, 1.07710167103, 1.13550169273, 1.49334191254,
                    1.49493100805, 1.6343531605}},
        {0, true, {0.407168756912, 0.407168756912, 0.79371802745, 0.79371802745, 0.79371802745, 1.04603547626,
                   1.04603547626, 1.1659538808}},
    };
    for (const Case& c : cases) {
        auto set = MakeSet(Fixture());
        auto options = RipleyOptions(c.border, 5);
        options.useWeight = c.weight;
        const CRipleyKResult r = RipleyOf(*set, options);
        // With weights the five runs asked for are not made, and the result says 0.
        EXPECT_EQ(r.runs, c.weight ? 0 : 5);
        ASSERT_EQ(r.observedL.size(), 100u);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(r.observedL[static_cast<size_t>(bins[k] - 1)], c.l[k], 1e-9) << c.border << " " << bins[k];
    }
}

// The statistics work on the executor they are handed: with its workers
// running and every further thread start refused, they give the numbers of
// one worker (they used to make executors of their own for the sums and
// counts, whose thread starts then failed).
TEST(DistanceAnalysis, TheStatisticsWorkOnTheExecutorTheyAreHanded)
{
    auto set = MakeSet(Clustered(3000, 7u));
    const CRunContext context;
    // The inputs hold references to the set and the context, and the cases below capture the
    // inputs by reference, so all three have to stay alive until the last case has run.
    const CRoutineInputs inputs {*set, nullptr, context, set->GetBoundsArea(), 0};
    struct Case {
        const char* name;
        std::function<std::vector<double>(CExecutor&)> numbers;
    };
    const Case cases[] = {
        {"Nna",
            [&](CExecutor& executor) {
                CProgress progress;
                const CNnaResult r = Nna(inputs, NnaSettings(4, 0, COutputSelection()), executor, progress);
                std::vector<double> v {r.mean, r.standardDeviation, r.minDistance, r.maxDistance};
                for (const CNnaOrder& order : r.orders)
                    v.push_back(order.mean);
                return v;
            }},
        {"RipleyK",
            [&](CExecutor& executor) {
                CProgress progress;
                const CRipleyKResult r = RipleyK(inputs, RipleyOptions(1, 0), executor, progress);
                std::vector<double> v = r.observedL;
                v.push_back(r.maxDistance);
                return v;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExecutor one(1);
        const std::vector<double> alone = c.numbers(one);
        // Four of the Nna numbers are there whatever the orders, so more than four means that
        // order means are compared too.
        ASSERT_GT(alone.size(), 4u);
        // The workers must be running before thread starts are refused. Being declared second, the
        // refusal is also lifted before the executor is destroyed.
        StartedExecutor started(4);
        RefusedThreads refused;
        EXPECT_EQ(c.numbers(started.executor), alone);
    }
}

// The border weights are fractions, so their sums depend on the order of adding. Equal totals on
// one and eight workers mean that the way the pairs are split does not show in the result.
TEST(RipleyK, CountsDoNotDependOnWorkers)
{
    auto set = MakeSet(Clustered(2000, 3u));
    CRipleyRectangleWeights weights(*set);
    const auto one = CountRipleyPairs(*set, 2.0, 100, &weights, false, false, CallExecutor(1));
    const auto eight = CountRipleyPairs(*set, 2.0, 100, &weights, false, false, CallExecutor(8));
    EXPECT_EQ(one.totals, eight.totals);
    EXPECT_EQ(one.maxDistance, eight.maxDistance);
}

TEST(RipleyK, WindowedPairsGiveTheFullRowCounts)
{
    // Lattice points with ties on the bin limits and coincident points; the
    // last limit (200 or 90) is shorter than the set's extent, so the x
    // window leaves pairs out.
    for (int distanceType : {DISTANCE_DIRECT, DISTANCE_INDIRECT}) {
        auto set = MakeSet(Clustered(2000, 5u), distanceType);
        CRipleyRectangleWeights weights(*set);
        // 2.0 x 100 = 200 and 0.9 x 100 = 90 are the last limits. The double 0.9 is not exact, so
        // whole distances such as 9 = 10 x 0.9 test on which side of a limit a tie is put.
        for (double w : {2.0, 0.9}) {
            for (const CRipleyWeights* weighting : {static_cast<const CRipleyWeights*>(nullptr),
                                                    static_cast<const CRipleyWeights*>(&weights)}) {
                // The plain walk over full rows on one worker is the measure. The calls below
                // leave the path to the function's own choice.
                const auto rows = CountRipleyPairs(
                    *set, w, 100, weighting, false, false, CallExecutor(1), NearestNeighbourPath::Rows);
                for (int workers : {1, 8}) {
                    const auto windowed
                        = CountRipleyPairs(*set, w, 100, weighting, false, false, CallExecutor(workers));
                    EXPECT_EQ(windowed.totals, rows.totals) << distanceType << " " << w << " " << workers;
                    EXPECT_EQ(windowed.maxDistance, rows.maxDistance) << distanceType << " " << w;
                }
            }
        }
    }
}

TEST(RipleyK, GridCountsAreTheFullRowCountsForEveryWeighting)
{
    // Floating clustered and uniform points, a lattice whose distances fall
    // on the bin limits (3-4-5 triangles), points far from the origin, bins
    // much finer than the set (more cells than the points are worth) and a
    // last limit beyond the set: the grid's totals are the rows' totals,
    // bit for bit, with and without weights, by direct and Manhattan distance.
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Case {
        const char* name;
        std::vector<TestRecord> records;
        double w;
    };
    std::vector<Case> cases;
    {
        std::vector<TestRecord> r;
        for (int i = 0; i < 1500; ++i) {
            const int c = i % 5;
            // The elements of a braced list are evaluated from left to right, so the draws go to
            // x, y and the other fields in a fixed order.
            r.push_back({300.0 * c + 80.0 * unit(random), 150.0 * (c % 2) + 90.0 * unit(random), 0.5 + unit(random),
                         1.0 + 3.0 * unit(random), 0});
        }
        cases.push_back({"clustered", r, 3.7});
        // The last limit is 0.0004 x 100 = 0.04 in a set about 1280 wide, so hardly a pair is
        // counted. At the other end 40 x 100 = 4000 takes in all pairs.
        cases.push_back({"fine bins", r, 0.0004});
        cases.push_back({"beyond the set", r, 40.0});
    }
    {
        std::vector<TestRecord> r;
        for (int i = 0; i < 900; ++i)
            r.push_back({1000.0 * unit(random), 700.0 * unit(random), 1.0 + (i % 4), 2.0 - 0.001 * i, 0});
        cases.push_back({"uniform", r, 2.9});
    }
    {
        std::vector<TestRecord> r;
        for (int i = 0; i < 30; ++i)
            for (int j = 0; j < 30; ++j)
                r.push_back({1.0 * i, 1.0 * j, 1.0 + (i + j) % 3, 1.0, 0});
        // With width 1 a 3-4-5 pair lies exactly on the limit of bin 5, and with width 0.5 on that
        // of bin 10. One rounding more in the grid than in the rows would move such a pair to the
        // next bin.
        cases.push_back({"lattice", r, 1.0});
        cases.push_back({"lattice, half bins", r, 0.5});
    }
    {
        std::vector<TestRecord> r;
        for (int i = 0; i < 700; ++i)
            r.push_back({3.0e7 + 60.0 * unit(random), 8.0e6 + 45.0 * unit(random), 1, 1, 0});
        cases.push_back({"far away", r, 0.21});
    }
    for (const Case& c : cases) {
        for (int distanceType : {DISTANCE_DIRECT, DISTANCE_INDIRECT}) {
            auto set = MakeSet(c.records, distanceType);
            CRipleyRectangleWeights weights(*set);
            for (int weighting = 0; weighting < 4; ++weighting) {
                const CRipleyWeights* border = weighting == 1 ? &weights : nullptr;
                // The four rounds are: 0 no weights, 1 the border's, 2 weight and intensity
                // together, 3 intensity alone.
                const bool useWeight = weighting == 2, useIntensity = weighting >= 2;
                const auto rows = CountRipleyPairs(
                    *set, c.w, 100, border, useWeight, useIntensity, CallExecutor(1), NearestNeighbourPath::Rows);
                for (int workers : {1, 3}) {
                    const auto grid
                        = CountRipleyPairs(*set, c.w, 100, border, useWeight, useIntensity, CallExecutor(workers));
                    EXPECT_EQ(grid.totals, rows.totals) << c.name << " " << distanceType << " " << weighting;
                    EXPECT_EQ(grid.maxDistance, rows.maxDistance) << c.name << " " << distanceType;
                }
            }
        }
    }
}

TEST(RipleyK, SimulationRunsAreTheSameOnOneAndEightWorkers)
{
    // The runs are drawn in order on the routine's thread and counted by
    // helper threads: the same runs, in the same order, on any number.
    auto set = MakeSet(Clustered(600, 9u));
    std::vector<std::vector<double>> runs[2];
    std::vector<CRipleyKRow> tables[2];
    const int workers[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
        // The seed is set again for each worker count, or the second round would go on with other
        // random numbers and its runs could not equal the first.
        ThreadSeedRandom(77u);
        const CRipleyKResult r = RipleyOf(*set, RipleyOptions(0, 23), CRunContext(), workers[k]);
        runs[k] = r.simulation.values;
        tables[k] = r.rows;
        EXPECT_TRUE(r.simulation.record.lastRunEnd) << workers[k];
    }
    // The report keeps the last run's line alone.
    ThreadSeedRandom(77u);
    const auto lines = RunRipley(RipleyOptions(0, 23), *set);
    EXPECT_TRUE(HasPart(lines, "    Simulation #0023 ends at"));
    EXPECT_FALSE(HasPart(lines, "    Simulation #0022 ends at"));
    EXPECT_FALSE(HasPart(lines, "Running simulation"));
    // The values are held by bin and then by run: 100 bins with 23 values each. The envelope of a
    // bin is thus taken from one inner vector.
    ASSERT_EQ(runs[0].size(), 100u);
    ASSERT_EQ(runs[0][0].size(), 23u);
    EXPECT_EQ(runs[0], runs[1]);
    ASSERT_EQ(tables[0].size(), tables[1].size());
    for (std::size_t b = 0; b < tables[0].size(); ++b) {
        EXPECT_EQ(tables[0][b].min, tables[1][b].min) << b;
        EXPECT_EQ(tables[0][b].max, tables[1][b].max) << b;
        EXPECT_EQ(tables[0][b].p025, tables[1][b].p025) << b;
    }
}

TEST(RipleyK, ReportHasItsPhasesAndTable)
{
    auto set = MakeSet(Fixture());
    const CRipleyKResult r = RipleyOf(*set, RipleyOptions());
    EXPECT_EQ(r.sampleSize, 12);
    EXPECT_DOUBLE_EQ(r.area, 30.0);
    EXPECT_NEAR(r.maxDistance, 6.4031242374328485, 1e-12);
    EXPECT_DOUBLE_EQ(r.totalWeight, 12.0);
    ASSERT_EQ(r.rows.size(), 100u);
    // The table gives L less the distance, so randomness is 0 in each bin: 0.364183 - 0.018257 =
    // 0.345925 for bin 1 and 1.207858 - 1.825742 = -0.617884 for bin 100.
    EXPECT_NEAR(r.rows[0].distance, 0.018257, 5e-7);
    EXPECT_NEAR(r.rows[0].l, 0.345925, 5e-7);
    EXPECT_NEAR(r.rows[99].l, -0.617884, 5e-7);
    EXPECT_TRUE(r.simulation.values.empty());

    // The golden report of the routine.
    const auto lines = RunRipley(RipleyOptions(), *set);
    // Nine lines come before the table, then a blank line, two heading lines and 100 bins: 9 + 3 +
    // 100 = 112. The fixed indexes below rely on it.
    ASSERT_EQ(lines.size(), 112u);
    // The fifth line holds the clock, so it is compared with itself here and its label is checked
    // on its own below.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
        (std::vector<std::string> {"Ripley's \"K\":", "-------------", "    Sample size ................:  12",
            "    Measurement type ...........:  Direct", lines[4]}));
    EXPECT_TRUE(lines[4].starts_with("    Start time .................:  "));
    EXPECT_TRUE(lines[6].starts_with("    First phase ends at ........:  "));
    EXPECT_TRUE(lines[8].starts_with("    Second phase ends at .......:  "));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.begin() + 13),
        (std::vector<std::string> {"", "    Bin     Distance         L(t)       L(csr)",
            "    --- ------------ ------------ ------------ ", "      1     0.018257     0.345925     0.000000"}));
    EXPECT_EQ(lines[7], "    Estimates may be unreliable as sample size is small.");
    EXPECT_TRUE(Has(lines, "    Sample size ................:  12"));
    EXPECT_TRUE(Has(lines, "    Measurement type ...........:  Direct"));
    EXPECT_TRUE(Has(lines, "    Maximum distance ...........:  6.40 ft"));
    EXPECT_TRUE(Has(lines, "    Estimates may be unreliable as sample size is small."));
    EXPECT_FALSE(HasPart(lines, "Computing"));
    EXPECT_TRUE(Has(lines, "    Bin     Distance         L(t)       L(csr)"));
    EXPECT_TRUE(Has(lines, "      1     0.018257     0.345925     0.000000"));
    EXPECT_TRUE(Has(lines, "    100     1.825742    -0.617884     0.000000"));
}

// The phases end with the statistic of the data: the time the run kept of
// it (the inputs' statisticEnd), not a time of the result.
TEST(RipleyK, ThePhasesEndWhenTheRunSaysTheStatisticEnded)
{
    auto set = MakeSet(Fixture());
    const CRipleyKSettings settings = RipleyOptions();
    const CRipleyKResult result = RipleyOf(*set, settings);
    const CRunContext context;
    CRoutineInputs inputs {*set, nullptr, context};
    // The two times are 01:02:03 and 12:34:56 UTC on days long past. A view that read the clock
    // itself could give neither, and the result is the same object both times, so the time can
    // come only from the inputs.
    for (const std::time_t end : {std::time_t(86400 * 365 + 3723), std::time_t(86400 * 900 + 45296)}) {
        inputs.statisticEnd = end;
        const CRoutineView view = kRipleyKRoutine.view(inputs, settings, result);
        const std::vector<std::string>& lines = view.report.lines;
        ASSERT_GT(lines.size(), 8u);
        EXPECT_EQ(lines[6], "    First phase ends at ........:  " + FormatReportClock(end));
        EXPECT_EQ(lines[8], "    Second phase ends at .......:  " + FormatReportClock(end));
    }
}

// L less the distance is a length as well, so it is scaled by the same 0.3048 as the distance:
// 1.825742 ft becomes 0.556486 m.
TEST(RipleyK, OutputUnitScalesDistanceAndL)
{
    auto set = MakeSet(Fixture());
    auto options = RipleyOptions();
    options.unit = MeasureUnit::Metres;
    const auto rows = RipleyOf(*set, options).rows;
    EXPECT_NEAR(rows[99].distance, 1.82574185835 * 0.3048, 1e-6);
    EXPECT_NEAR(rows[99].l, -0.61788413075 * 0.3048, 1e-6);
}

TEST(RipleyK, MaximumDistanceAndGraphInTheChosenUnit)
{
    // The report's maximum distance in the unit of the table's distances
    // (feet data in metres), the data's own line when the unit is the data's.
    auto set = MakeSet(Fixture());
    auto options = RipleyOptions();
    options.unit = MeasureUnit::Metres;
    const auto lines = RunRipley(options, *set);
    // 6.4031 x 0.3048 = 1.9517, printed as 1.95.
    EXPECT_TRUE(Has(
        lines, std::string("    Maximum distance ...........:  1.95 ") + MeasureUnitName(MeasureUnit::Metres, true)))
        << JoinedLines(lines);
    EXPECT_TRUE(Has(RunRipley(RipleyOptions(), *set), "    Maximum distance ...........:  6.40 ft"));
    // The graph's x axis shows distances, not bin numbers, in the table's
    // unit; L(t) is a distance in that unit too.
    const CRipleyKResult r = RipleyOf(*set, options);
    EXPECT_EQ(RipleyKGraph(options, r, 0)->GetXLabel(), "Distance (meters)");
    EXPECT_EQ(RipleyKGraph(options, r, 0)->GetYLabel(), "L value (meters)");
}

TEST(RipleyK, EnvelopeIndexesFollowTheRunCount)
{
    // The counts lie around the steps of the ranks. Up to 39 runs, runs / 40 is 0 and the 2.5
    // percentile is the minimum; at 40 it moves in by one. At 200 runs / 200 becomes 1, so the 0.5
    // percentile leaves the minimum too.
    for (int runs : {1, 39, 40, 100, 200}) {
        auto set = MakeSet(Fixture());
        ThreadSeedRandom(11u);
        const CRipleyKResult r = RipleyOf(*set, RipleyOptions(0, runs));
        ASSERT_EQ(r.simulation.runs, runs);
        const auto& rows = r.rows;
        const size_t R = static_cast<size_t>(runs);
        for (int b : {60, 99}) {
            std::vector<double> v = r.simulation.values[static_cast<size_t>(b)];
            std::sort(v.begin(), v.end());
            // b counts from 0, so bin b ends at (b + 1) x the width. The simulated L values are
            // kept whole, and the rows hold them less this distance.
            const double t = (b + 1) * r.binWidth;
            EXPECT_DOUBLE_EQ(rows[static_cast<size_t>(b)].min, v[0] - t);
            EXPECT_DOUBLE_EQ(rows[static_cast<size_t>(b)].max, v[R - 1] - t);
            // For 200 runs these ranks are 1 and 5 from below, and 200 - 5 - 1 = 194 and 200 - 1 -
            // 1 = 198 from above.
            EXPECT_DOUBLE_EQ(rows[static_cast<size_t>(b)].p005, v[R / 200] - t);
            EXPECT_DOUBLE_EQ(rows[static_cast<size_t>(b)].p025, v[R / 40] - t);
            EXPECT_DOUBLE_EQ(rows[static_cast<size_t>(b)].p975, v[R - R / 40 - 1] - t);
            EXPECT_DOUBLE_EQ(rows[static_cast<size_t>(b)].p995, v[R - R / 200 - 1] - t);
        }
        if (runs < 40) {
            EXPECT_EQ(rows[99].p025, rows[99].min);
            EXPECT_EQ(rows[99].p975, rows[99].max);
        }
    }
}

TEST(RipleyK, SimulationsAreReproducibleUnderAFixedSeed)
{
    auto set = MakeSet(Fixture());
    std::vector<std::vector<double>> first;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each run of the routine uses up random numbers of this thread, so the seed is set before
        // each call and not once for the test.
        ThreadSeedRandom(1234u);
        const CRipleyKResult r = RipleyOf(*set, RipleyOptions(1, 3));
        if (attempt == 0)
            first = r.simulation.values;
        else
            EXPECT_EQ(first, r.simulation.values);
        ThreadSeedRandom(1234u);
        const auto lines = RunRipley(RipleyOptions(1, 3), *set);
        EXPECT_TRUE(HasPart(lines, "    Simulation #0003 ends at ...:  "));
        EXPECT_FALSE(HasPart(lines, "    Simulation #0002 ends at"));
        // With simulations the table gains six columns: the minimum, the maximum and the four
        // percentiles.
        EXPECT_TRUE(Has(lines, "    Bin     Distance         L(t)       L(csr)      L(t)min      L(t)max      L(t)0.5      L(t)2.5     L(t)97.5     L(t)99.5"));
    }
}

// A stop as run 3 begins: the run it cut short (no L values) is left out of
// the envelope, the runs that ended make it.
TEST(RipleyK, AStopDuringTheRunsKeepsTheRunsThatEnded)
{
    class StopAtRun3 : public CProgress {
    public:
        // Runs are numbered from 1 and announced as they begin. Once set, the flag stays set, so a
        // later announcement cannot take the stop back.
        void SimulationRun(int run, int) override { stopped = stopped || run == 3; }
        bool IsStopped() const override { return stopped; }
        bool stopped = false;
    };
    auto set = MakeSet(Clustered(200, 4u));
    for (int workers : {1, 2}) {
        ThreadSeedRandom(8u);
        CExecutor executor(workers);
        StopAtRun3 progress;
        const CRunContext context;
        const CRipleyKResult r = RipleyK(
            CRoutineInputs {*set, nullptr, context, set->GetBoundsArea(), 0}, RipleyOptions(0, 9), executor, progress);
        // Of the nine runs asked for, 1 and 2 have ended when the stop comes. All 100 rows must
        // still have an envelope made from these two, with no empty value in it.
        ASSERT_EQ(r.simulation.runs, 2) << workers;
        ASSERT_EQ(r.rows.size(), 100u);
        for (const CRipleyKRow& row : r.rows)
            EXPECT_TRUE(std::isfinite(row.min) && std::isfinite(row.max) && row.min <= row.max) << workers;
    }
}

TEST(RipleyK, SimulationBoxGrowsFromTheLowerLeftCorner)
{
    auto set = MakeSet(Fixture());
    double minX, minY, maxX, maxY;
    // Starts as the opposite of what is expected, so the call itself has to set it.
    bool opened = true;
    // The area asked for is 120 / 30 = 4 times the box's, so each side grows by the root of 4. The
    // lower left corner stays at (0, 0), where a growth about the centre would have moved it.
    RipleySimulationBox(*set, 120.0, minX, minY, maxX, maxY, opened);
    EXPECT_FALSE(opened);
    EXPECT_DOUBLE_EQ(minX, 0.0);
    EXPECT_DOUBLE_EQ(minY, 0.0);
    EXPECT_NEAR(maxX, 12.0, 1e-12); // the box of 6 x 5 doubles its sides
    EXPECT_NEAR(maxY, 10.0, 1e-12);
}

TEST(RipleyK, FlatSetWithAUserAreaOpensItsBoxAndSaysSo)
{
    std::vector<TestRecord> line;
    // The points run from x = 0 to x = 81 at one height. A box without height has no area, and no
    // scaling of its sides would bring it to 810, so it has to be opened.
    for (int i = 0; i < 10; ++i)
        line.push_back({static_cast<double>(i * i), 5.0, 1, 1, 0});
    auto set = MakeSet(line);
    double minX, minY, maxX, maxY;
    bool opened = false;
    RipleySimulationBox(*set, 810.0, minX, minY, maxX, maxY, opened);
    EXPECT_TRUE(opened);
    EXPECT_NEAR((maxX - minX) * (maxY - minY), 810.0, 1e-6);
    ThreadSeedRandom(5u);
    CRunContext context;
    context.studyArea = 810.0;
    const CRipleyKResult r = RipleyOf(*set, RipleyOptions(0, 2), context);
    EXPECT_TRUE(r.boxOpened);
    EXPECT_DOUBLE_EQ(r.area, 810.0);
    const auto lines = RunRipley(RipleyOptions(0, 2), *set, context);
    EXPECT_TRUE(HasPart(lines, "simulated points are drawn in the box opened to the study area"));
    // Points drawn in a box without height or with a wrong area could make L infinite or NaN, so
    // each value of both runs is looked at.
    for (const auto& run : r.simulation.values)
        for (double v : run)
            EXPECT_TRUE(std::isfinite(v));
}

// The same kind of flat set, but without a user's area to fall back on. The statistic marks its
// result as not two-dimensional, and the routine puts the reasons in its message lines, which are
// read apart from the report.
TEST(RipleyK, NoAreaStopsWithTheTwoMessages)
{
    std::vector<TestRecord> line;
    for (int i = 0; i < 5; ++i)
        line.push_back({static_cast<double>(i), 5.0, 1, 1, 0});
    auto set = MakeSet(line);
    EXPECT_FALSE(RipleyOf(*set, RipleyOptions()).twoDimensional);
    auto routine = MakeRoutine(kRipleyKRoutine, RipleyOptions());
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    const auto messages = routine->GetMessageLines();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Input does not represent a two dimensional set of points.");
    EXPECT_EQ(messages[1], "The bounding area or the maximum point-to-point distance is zero.");
}

TEST(RipleyK, TableReadsBack)
{
    TestFolder folder;
    auto set = MakeSet(Fixture());
    ThreadSeedRandom(3u);
    auto options = RipleyOptions(0, 4);
    options.output = COutputSelection(OUTPUT_DBF, folder / "rk.dbf");
    RunRipley(options, *set);
    CDbfFile table;
    // Here Ripley is put before the file name, so rk.dbf becomes Ripleyrk.dbf.
    ASSERT_TRUE(table.Open(folder / "Ripleyrk.dbf", true));
    EXPECT_EQ(table.GetRecordCount(), 100);
    // Four columns for bin, distance, L(t) and L(csr), and six more for the envelope because four
    // runs are made.
    EXPECT_EQ(table.GetFieldCount(), 10);
    EXPECT_NEAR(table.ReadDouble(99, 2), -0.617884, 1e-6);
    // The same seed as for the table, so the graph is made from the same four runs.
    ThreadSeedRandom(3u);
    const CRipleyKResult r = RipleyOf(*set, options);
    auto graph = ViewGraph(kRipleyKRoutine, options, r, 0);
    EXPECT_EQ(graph->GetCount(), 100);
    EXPECT_TRUE(graph->HasThirdCurve());
}

// ---------------------------------------------------------------- rows

TEST(DistanceAnalysisRows, ChooseTheirClasses)
{
    // Numbers 18 and 19 are left off, so their chosen name is empty. The name of number 20 follows
    // from the assignment method, not from the switch alone.
    CDistanceAnalysis1Settings s;
    s.nnaOn = true;
    s.assignOn = true;
    s.assign.method = AssignmentMethod::PointInPolygon;
    const CRunContext context;
    std::vector<std::string> chosen;
    for (const CRoutineRow& row : DistanceAnalysis1Rows())
        chosen.push_back(std::to_string(row.number) + ":" + row.ChosenName(s, context));
    EXPECT_EQ(chosen, (std::vector<std::string>{"13:CCalcNna", "18:", "19:", "20:CCalcPointinPolygon"}));
}

// Ripley's pairs are counted by the run's workers: a worker that fails ends
// the run with the failure on its page, and the next run counts every
// simulation as before.
TEST(RipleyK, AWorkersFailureEndsTheRunWithAnErrorPage)
{
    auto set = MakeSet(Clustered(600, 9u));
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing);
        HeadlessRun run(4);
        auto routine = MakeRoutine(kRipleyKRoutine, RipleyOptions(0, 5));
        // Declared after the run and the routine, so it is destroyed before them, and the failure,
        // declared last, is lifted first. The failure has to be in place before StartRows, or the
        // workers could finish without meeting it.
        WorkersEnd workersEnd {run};
        std::optional<FailingWorkers> failure;
        if (failing)
            failure.emplace();
        run.StartRows(*routine, set.get());
        auto page = [&] { return HeadlessRun::Page(*routine); };
        const std::string awaited = failing ? kWorkerFailureLine : "    Simulation #0005 ends at";
        // The page may not be there yet on the first tries, so the pointer is tested before the
        // line is looked for, and again in the failure message.
        ASSERT_TRUE(WaitFor([&] { return page() && page()->HasLine(awaited); }, 20000))
            << (page() ? JoinedLines(page()->Lines()) : std::string());
        EXPECT_EQ(page()->HasLine("    Simulation #0005 ends at"), !failing);
        EXPECT_TRUE(run.Close(*routine, 10000));
        // The routine's thread has to be over before its result is read. A failed run leaves the
        // result empty instead of half filled.
        routine->Join();
        EXPECT_EQ(routine->GetResult().has_value(), !failing);
        if (!failing) {
            EXPECT_EQ(routine->GetResult()->simulation.runs, 5);
        }
    }
}

// The linear test's p-value as the report prints it is the result's: p when
// at most 0.05 (never below 0.000001), 0 ("n.s.") above it.
TEST(Nna, TheLinearTestsReportedPValueIsAFieldOfTheResult)
{
    auto set = MakeSet(Fixture(), DISTANCE_INDIRECT);
    const struct {
        double length;
        // The mean nearest distance is 1.5417. A length of 33.88 expects 33.88 / 22 = 1.54, almost
        // the same, so p is far above 0.05. A length of 1e7 expects about 454545, which drives p
        // below the floor.
        const char* kind;
    } cases[] = {{60.0, "significant"}, {33.88, "not significant"}, {1e7, "below the floor"}};
    for (const auto& c : cases) {
        CRunContext context;
        context.networkLength = c.length;
        const CNnaResult r = NnaOf(*set, NnaSettings(1, 0, COutputSelection()), context);
        ASSERT_TRUE(r.linear) << c.kind;
        const CNnaLinearTest& test = *r.linear;
        // The lengths are the very literals of the table, so they can be told apart by exact
        // comparison.
        if (c.length == 60.0) {
            // scipy.stats.ttest_1samp, as above.
            EXPECT_NEAR(test.pReported, 0.0036496014162, 5e-7);
        } else if (c.length < 60.0) {
            EXPECT_GT(test.p, 0.05);
            EXPECT_EQ(test.pReported, 0.0);
        } else {
            EXPECT_LT(test.p, 1e-6);
            EXPECT_EQ(test.pReported, 1e-6);
        }
    }
}
