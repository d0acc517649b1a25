// The point set: reading (wait window, read failures), bounds, lazy statistics
// (computed once, also under contention), unit conversions and names, the
// grid view and cell rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "platform/HostServices.h"
#include "tests/support/PointSources.h"

namespace {
// The table of tools/verify/point_set_reference.py (x, y, weight, intensity, time).
const std::vector<TestRecord> kRecords = {
    {-87.6512, 41.8781, 1.0, 3.0, 12.0}, {-87.6298, 41.8827, 2.0, 1.5, 3.0},  {-87.7001, 41.9120, 0.5, 4.0, 7.5},
    {-87.6105, 41.8005, 3.0, 2.0, 1.0},  {-87.6650, 41.9502, 1.5, 0.5, 20.0}, {-87.7423, 41.8419, 1.0, 6.0, 9.0},
    {-87.5899, 41.7750, 2.5, 1.0, 0.0},  {-87.6802, 41.9311, 1.0, 2.5, 15.5}, {-87.6377, 41.8654, 4.0, 3.5, 4.0},
    {-87.7210, 41.9017, 0.25, 5.0, 6.25}, {-87.6044, 41.8233, 1.75, 1.25, 11.0}, {-87.6590, 41.8890, 1.0, 2.0, 2.5},
};

// The source is a local that dies on return, so a test that uses the returned set relies on the
// constructor having read what it needs. The zero defaults give planar coordinates and direct
// distance.
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int coordinateCode = 0,
                                   int distanceType = 0, int dataUnit = 0, int timeUnit = 0)
{
    TestSource source(records, coordinateCode, distanceType, dataUnit, timeUnit);
    return std::make_unique<CPointSet>(source);
}

// Weight and intensity are 1 and time is 0, so these points suit tests about position; weighted
// and plain means of such a set coincide.
std::vector<TestRecord> Points(std::initializer_list<std::pair<double, double>> xy)
{
    std::vector<TestRecord> out;
    for (auto [x, y] : xy)
        out.push_back({x, y, 1.0, 1.0, 0.0});
    return out;
}

// Matches the caption as well as the kind, because the mean and the variance both report
// "progress" events and a count by kind alone would mix them.
int CountEvents(const RecordingHostServices& host, const std::string& kind, const std::string& caption)
{
    int n = 0;
    for (const auto& e : host.Events())
        n += (e.kind == kind && e.caption == caption) ? 1 : 0;
    return n;
}
} // namespace

// ---------------------------------------------------------------------------
// Reading

TEST(PointSetRead, CopiesRecordsCodesAndFlags)
{
    TestSource source(kRecords, COORD_SPHERICAL, DISTANCE_INDIRECT, DATA_DEGREES, TIME_DAYS);
    // The source holds these flags as ints, while the set answers with booleans. Direction and
    // distance are left untouched here and must come out false.
    source.m_hasWeight = 1;
    source.m_hasIntensity = 1;
    source.m_hasTime = 1;
    CPointSet set(source);
    ASSERT_EQ(set.GetCount(), 12);
    EXPECT_EQ(set.GetCoordinateCode(), COORD_SPHERICAL);
    EXPECT_EQ(set.GetDistanceType(), DISTANCE_INDIRECT);
    EXPECT_EQ(set.GetDataUnit(), DATA_DEGREES);
    EXPECT_EQ(set.GetTimeUnit(), TIME_DAYS);
    EXPECT_TRUE(set.HasXY());
    EXPECT_TRUE(set.HasWeight());
    EXPECT_TRUE(set.HasIntensity());
    EXPECT_FALSE(set.HasDirection());
    EXPECT_FALSE(set.HasDistance());
    EXPECT_FALSE(set.IsGrid());
    // Spherical coordinates together with indirect distance select this function; neither code
    // alone decides it.
    EXPECT_EQ(set.GetDistanceFunc(), SphericalManhattanDistance);
    for (int i = 0; i < set.GetCount(); ++i) {
        const CDataPoint* p = set.GetPoint(i);
        EXPECT_EQ(p->x, kRecords[i].x);
        EXPECT_EQ(p->y, kRecords[i].y);
        EXPECT_EQ(p->weight, kRecords[i].weight);
        EXPECT_EQ(p->intensity, kRecords[i].intensity);
        EXPECT_EQ(p->time, kRecords[i].time);
        EXPECT_EQ(p->distanceFunc, SphericalManhattanDistance);
        // GetPoint must hand out the address of the stored record, not of a copy. The in-place
        // correction further down depends on this.
        EXPECT_EQ(&set.Points()[static_cast<std::size_t>(i)], p);
    }
    // Before the set is shared its records can still be corrected in place.
    set.GetWritablePoint(3)->x = 1.5;
    EXPECT_EQ(set.GetPoint(3)->x, 1.5);
}

// Both codes take part in the choice. Direction coordinates are measured like spherical ones, and
// an unknown distance type such as 7 falls back to Manhattan on projected coordinates instead of
// failing.
TEST(PointSetRead, ChoosesTheDistanceFunctionByCodes)
{
    struct Case {
        int coordinateCode, distanceType;
        DistanceFunc expected;
    } cases[] = {
        {COORD_PROJECTED, DISTANCE_DIRECT, EuclideanDistance},
        {COORD_PROJECTED, DISTANCE_INDIRECT, ManhattanDistance},
        {COORD_SPHERICAL, DISTANCE_DIRECT, GreatCircleDistance},
        {COORD_DIRECTIONS, DISTANCE_DIRECT, GreatCircleDistance},
        {COORD_SPHERICAL, DISTANCE_INDIRECT, SphericalManhattanDistance},
        {COORD_PROJECTED, DISTANCE_NETWORK, NetworkDistanceFunc},
        {COORD_PROJECTED, 7, ManhattanDistance},
    };
    for (const Case& c : cases) {
        auto set = MakeSet(Points({{1, 2}}), c.coordinateCode, c.distanceType);
        EXPECT_EQ(set->GetDistanceFunc(), c.expected) << c.coordinateCode << "/" << c.distanceType;
        // The function is also stored in the record, so code that holds just a point can measure
        // with it. The two copies must agree.
        EXPECT_EQ(set->GetPoint(0)->distanceFunc, c.expected);
    }
}

// The announced count, not the number of records that really arrive, decides about the window: 100
// records announced as 50000 open it, while 20001 records with a count of -1 or a throwing count
// do not. The limit is exclusive, so exactly 20000 stays quiet.
TEST(PointSetRead, OpensTheWaitWindowAbove20000Records)
{
    struct Case {
        long records;
        long announced; // -2: GetRecordCount throws
        bool waits;
    } cases[] = {
        {0, 0, false},          {1, 1, false},           {20000, 20000, false},
        {20001, 20001, true},   {20001, -1, false},      {20001, -2, false},
        {100, 50000, true},     {30000, 25000, true},
    };
    for (const Case& c : cases) {
        RecordingHostServices host;
        // Must be in place before the set is built, because reading happens in the constructor and
        // reports to the current host. Being declared after the host, it is also destroyed before
        // it.
        ScopedHostServices scope(&host);
        TestSource source(c.records, GridRecord);
        if (c.announced == -2)
            source.CountThrows();
        else
            source.Announce(c.announced);
        CPointSet set(source);
        SCOPED_TRACE(testing::Message() << c.records << " records, announced " << c.announced);
        // A wrong or missing announcement must not change the data: the set holds what was read,
        // even when 30000 records follow an announcement of 25000.
        EXPECT_EQ(set.GetCount(), c.records);
        EXPECT_EQ(host.Count("wait"), c.waits ? 1 : 0);
        EXPECT_EQ(host.Count("endwait"), c.waits ? 1 : 0);
        EXPECT_EQ(host.Count("warning"), 0);
        if (!c.waits) {
            EXPECT_EQ(host.Count("progress"), 0);
            continue;
        }
        const auto events = host.Events();
        ASSERT_FALSE(events.empty());
        const std::string text = "Reading " + std::to_string(c.announced) + " records... please wait...";
        EXPECT_EQ(events.front().kind, "wait");
        EXPECT_EQ(events.front().text, text);
        EXPECT_EQ(events.back().kind, "endwait");
        // Closing runs in reverse order of opening: the progress bar ends first, then the window
        // that shows it.
        EXPECT_EQ(events[events.size() - 2].kind, "endprogress");
        // Progress rises strictly, never beyond 100, and is shown under the wait text.
        int last = -1;
        for (const auto& e : events) {
            if (e.kind != "progress")
                continue;
            EXPECT_EQ(e.caption, text);
            EXPECT_GT(e.value, last);
            EXPECT_LE(e.value, 100);
            last = e.value;
        }
        // Integer percentage of the announced count, capped at 100. 100 records of 50000 end at
        // 100 * 100 / 50000 = 0, which still counts as a rise from the initial -1; 30000 of 25000
        // would give 120 and is held at 100.
        const long expectedLast = std::min<long>(100, c.records * 100 / c.announced);
        EXPECT_EQ(last, expectedLast);
    }
}

// A read failure ends the data but does not fail the construction. A plain end of file counts as a
// normal end and stays silent; other archive, file, reader and library exceptions produce one
// warning that carries their reason.
TEST(PointSetRead, KeepsWhatWasReadAndWarnsWhenARecordCannotBeRead)
{
    struct Case {
        const char* name;
        // Zero-based index of the record whose reading throws, and therefore also the number of
        // records kept. With 0 the set is still constructed, just empty.
        long failAt;
        std::function<void()> fail;
        bool warns;
        const char* reason;
    } cases[] = {
        {"end of file", 5, [] { throw CArchiveException(CArchiveException::endOfFile); }, false, ""},
        {"generic archive error", 5, [] { throw CArchiveException(CArchiveException::generic); }, true,
         "The data could not be read."},
        {"bad format", 7, [] { throw CArchiveException(CArchiveException::badFormat, "field 3 is no number"); }, true,
         "field 3 is no number"},
        {"reader's exception", 0, [] { throw CSpatialException("Unknown unit type"); }, true, "Unknown unit type"},
        {"file error", 9, [] { throw CFileException("/data/x.dbf", 5, "Read error"); }, true, "Read error: /data/x.dbf"},
        {"any library exception", 3, [] { throw std::runtime_error("boom"); }, true, "boom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        TestSource source(kRecords);
        source.FailAt(c.failAt, c.fail);
        CPointSet set(source);
        ASSERT_EQ(set.GetCount(), c.failAt);
        for (int i = 0; i < set.GetCount(); ++i)
            EXPECT_EQ(set.GetPoint(i)->x, kRecords[i].x);
        ASSERT_EQ(host.Count("warning"), c.warns ? 1 : 0);
        if (c.warns) {
            const std::string text = host.Events().back().text;
            // The message counts records from 1: a failure at index 5 reads "stopped at record 6"
            // and "holds the 5 records".
            EXPECT_NE(text.find("Reading stopped at record " + std::to_string(c.failAt + 1)), std::string::npos) << text;
            EXPECT_NE(text.find("holds the " + std::to_string(c.failAt) + " records"), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

// std::bad_alloc derives from std::exception just as the runtime_error in the test above does, so
// a general handler would swallow it too. It has to escape the constructor, otherwise a truncated
// set would pass for a complete one.
TEST(PointSetRead, RunningOutOfMemoryIsNoEndOfData)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    TestSource source(kRecords);
    source.FailAt(4, [] { throw std::bad_alloc(); });
    EXPECT_THROW(CPointSet set(source), std::bad_alloc);
    EXPECT_EQ(host.Count("warning"), 0);
}

// 30000 records are enough to open the window, and the exception comes while it is showing.
// Progress bar and window must each be closed once during unwinding, or the host would be left
// with a wait window that nobody ends.
TEST(PointSetRead, WaitWindowClosesWhenReadingFailsHard)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    TestSource source(30000, GridRecord);
    source.FailAt(25000, [] { throw std::bad_alloc(); });
    EXPECT_THROW(CPointSet set(source), std::bad_alloc);
    EXPECT_EQ(host.Count("wait"), 1);
    EXPECT_EQ(host.Count("endprogress"), 1);
    EXPECT_EQ(host.Count("endwait"), 1);
}

// ---------------------------------------------------------------------------
// Bounds and statistics (reference values: tools/verify/point_set_reference.py)

TEST(PointSetBounds, BoundsTimeRangeAndSignature)
{
    auto set = MakeSet(kRecords);
    double minX, minY, maxX, maxY, minT, maxT;
    set->GetBounds(minX, minY, maxX, maxY);
    set->GetTimeRange(minT, maxT);
    // Bounds and times are compared exactly because they are input values picked out unchanged.
    // The signature is a sum of products and needs a tolerance for rounding.
    EXPECT_EQ(minX, -87.7423);
    EXPECT_EQ(maxX, -87.5899);
    EXPECT_EQ(minY, 41.7750);
    EXPECT_EQ(maxY, 41.9502);
    EXPECT_EQ(minT, 0.0);
    EXPECT_EQ(maxT, 20.0);
    EXPECT_NEAR(set->GetSignature(), -44043.651116519999, 1e-8);
}

TEST(PointSetBounds, FirstRecordInitialisesTheBounds)
{
    // All coordinates negative or all positive: no bound may stick at 0.
    auto negative = MakeSet(Points({{-5, -7}, {-3, -9}}));
    auto positive = MakeSet(Points({{5, 7}, {3, 9}}));
    double minX, minY, maxX, maxY;
    negative->GetBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(std::vector<double>({minX, minY, maxX, maxY}), std::vector<double>({-5, -9, -3, -7}));
    positive->GetBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(std::vector<double>({minX, minY, maxX, maxY}), std::vector<double>({3, 7, 5, 9}));
    // The signature is the sum of x * y over the records, here 35 + 27 = 62.
    EXPECT_EQ(positive->GetSignature(), 5.0 * 7 + 3.0 * 9);
}

TEST(PointSetBounds, EmptySetHasZeroBoundsAndNoStatistics)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    auto set = MakeSet({});
    EXPECT_EQ(set->GetCount(), 0);
    // The outputs start at 1 so that a zero afterwards proves that the call wrote it, and was not
    // merely skipped for lack of records.
    double minX = 1, minY = 1, maxX = 1, maxY = 1, minT = 1, maxT = 1;
    set->GetBounds(minX, minY, maxX, maxY);
    set->GetTimeRange(minT, maxT);
    EXPECT_EQ(std::vector<double>({minX, minY, maxX, maxY, minT, maxT}), std::vector<double>(6, 0.0));
    EXPECT_EQ(set->GetSignature(), 0.0);
    double mx = 1, my = 1, sw = 1;
    set->GetMean(mx, my, sw, true, true);
    EXPECT_EQ(mx, 0.0);
    EXPECT_EQ(sw, 0.0);
    EXPECT_EQ(set->GetIntensityVariance(), 0.0);
    EXPECT_EQ(set->GetBoundsArea(), 0.0);
    // With no records there is no pass over the data, so not even an empty progress bar may
    // appear.
    EXPECT_EQ(host.Count("progress"), 0);
    EXPECT_EQ(set->FindInvalidPoint(), -1);
}

// The two flags choose the factor given to a record: 1, its weight, its intensity, or the product
// of both. The third output is the sum of these factors, hence 12 for the plain mean of 12 records
// and 19.5 for the weights.
TEST(PointSetStatistics, MeansByWeightingMode)
{
    auto set = MakeSet(kRecords);
    struct Case {
        bool byWeight, byIntensity;
        double meanX, meanY, sum;
    } cases[] = {
        {false, false, -87.657591666666676, 41.87090833333334, 12},
        {true, false, -87.637684615384615, 41.854030769230768, 19.5},
        {false, true, -87.679282170542649, 41.873833333333337, 32.25},
        {true, true, -87.652905670816054, 41.85776804979254, 45.1875},
    };
    for (const Case& c : cases) {
        double mx, my, sw;
        set->GetMean(mx, my, sw, c.byWeight, c.byIntensity);
        SCOPED_TRACE(testing::Message() << c.byWeight << c.byIntensity);
        EXPECT_NEAR(mx, c.meanX, 1e-11);
        EXPECT_NEAR(my, c.meanY, 1e-11);
        EXPECT_NEAR(sw, c.sum, 1e-12);
    }
    EXPECT_NEAR(set->GetWeightedMeanX(), -87.637684615384615, 1e-11);
    EXPECT_NEAR(set->GetWeightedMeanY(), 41.854030769230768, 1e-11);
    // These two are plain averages over the count: 19.5 / 12 = 1.625 and 32.25 / 12 = 2.6875.
    EXPECT_DOUBLE_EQ(set->GetMeanWeight(), 1.625);
    EXPECT_DOUBLE_EQ(set->GetMeanIntensity(), 2.6875);
    // The variance divides by n, not by n - 1: the squared intensities sum to 117.5625, and
    // 117.5625 / 12 - 2.6875 * 2.6875 = 2.57421875.
    EXPECT_NEAR(set->GetIntensityVariance(), 2.57421875, 1e-12);
}

// Weights that sum to 0 are not treated like an empty set, whose mean is 0: the division 0 / 0
// goes through and yields NaN. The unweighted mean of the same records is unaffected, (1 + 3) / 2
// = 2.
TEST(PointSetStatistics, ZeroWeightSumGivesTheDivisionsResult)
{
    auto set = MakeSet({{1, 2, 0.0, 1.0, 0}, {3, 4, 0.0, 1.0, 0}});
    double mx, my, sw;
    set->GetMean(mx, my, sw, true, false);
    EXPECT_EQ(sw, 0.0);
    EXPECT_TRUE(std::isnan(mx));
    set->GetMean(mx, my, sw, false, false);
    EXPECT_EQ(mx, 2.0);
}

TEST(PointSetStatistics, ProgressIsShownOncePerComputationWhenAskedFor)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    TestSource source(1000, GridRecord);
    CPointSet set(source);
    // Drops whatever was reported while reading, so that the counts below cover the statistics
    // alone.
    host.Clear();
    // The four calls need one mean pass and one variance pass between them. The later calls must
    // be answered from stored results, which is why the step lists below contain a single run from
    // 0 to 99 each.
    set.GetMeanIntensity();
    set.GetIntensityVariance();
    set.GetIntensityVariance();
    set.GetWeightedMeanX();
    // 1000 records: 100 steps of 10, the bar set to the step number before each.
    std::vector<int> meanSteps, varianceSteps;
    for (const auto& e : host.Events()) {
        if (e.kind == "progress" && e.caption == "Computing mean...")
            meanSteps.push_back(e.value);
        if (e.kind == "progress" && e.caption == "Computing variance...")
            varianceSteps.push_back(e.value);
    }
    std::vector<int> expected(100);
    for (int i = 0; i < 100; ++i)
        expected[i] = i;
    EXPECT_EQ(meanSteps, expected);
    EXPECT_EQ(varianceSteps, expected);
    EXPECT_EQ(host.Count("endprogress"), 2);

    // Small sets take one record per step; without show-progress nothing is shown.
    auto small = MakeSet(Points({{1, 1}, {2, 2}, {3, 3}}));
    // Without this the 100 mean steps of the larger set would still be in the list and the count
    // would be 103.
    host.Clear();
    small->GetMeanWeight();
    EXPECT_EQ(CountEvents(host, "progress", "Computing mean..."), 3);
    auto quiet = MakeSet(kRecords);
    // Has to come before the first statistic, since that is when the computation runs and reports.
    // Even the closing event is suppressed then.
    quiet->SetShowProgress(false);
    host.Clear();
    quiet->GetIntensityVariance();
    EXPECT_EQ(host.Events().size(), 0u);
}

// Threads ask for different means and the variance of one unprepared set at the same moment. The
// progress events reveal how often the work was done: 100 steps mean one pass, eight separate
// passes would show 800.
TEST(PointSetStatistics, EightThreadsComputeTheMeanOnce)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    TestSource source(200000, GridRecord);
    CPointSet set(source);
    host.Clear();
    constexpr int kThreads = 8;
    std::vector<double> meanX(kThreads), variance(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index t is captured by value because the loop goes on changing it while the thread
        // runs. Each thread writes just its own vector elements, so the results need no lock.
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Busy wait until the last thread has arrived. Without it the first thread could
            // finish the computation before the others start, and there would be no contention to
            // test.
            while (ready.load() < kThreads) {
            }
            double my, sw;
            // Even threads ask for the weighted mean and odd ones for the plain mean, so both
            // variants are requested while the shared result may still be in the making.
            set.GetMean(meanX[t], my, sw, t % 2 == 0, false);
            if (t % 2 == 0)
                meanX[t] = set.GetWeightedMeanX();
            variance[t] = set.GetIntensityVariance();
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(CountEvents(host, "progress", "Computing mean..."), 100);
    EXPECT_EQ(CountEvents(host, "progress", "Computing variance..."), 100);
    EXPECT_EQ(host.Count("endprogress"), 2);
    for (int t = 0; t < kThreads; ++t) {
        // Compares even threads with thread 0 and odd ones with thread 1, because the two groups
        // asked for different means. Equality is exact, as they should all read the same stored
        // result.
        EXPECT_EQ(meanX[t], meanX[t % 2]);
        EXPECT_EQ(variance[t], variance[0]);
    }
    // Intensities 1..5 repeat evenly: mean 3, variance 2.
    EXPECT_DOUBLE_EQ(set.GetMeanIntensity(), 3.0);
    // (4 + 1 + 0 + 1 + 4) / 5 = 2; the 200000 records are a multiple of 5, so no partial cycle
    // disturbs it.
    EXPECT_DOUBLE_EQ(variance[0], 2.0);
}

// ---------------------------------------------------------------------------
// Units, names, areas

TEST(PointSetUnits, FactorsUseTheSetsOwnUnits)
{
    struct Case {
        int dataUnit, outputUnit;
        double factor;
    } cases[] = {
        {DATA_METRES, OUT_MILES, 1609.344},     {DATA_DEGREES, OUT_KILOMETRES, 1000.0},
        {DATA_FEET, OUT_METRES, 3.280839895013123}, {DATA_MILES, OUT_MILES, 1.0},
        {DATA_NAUTICAL_MILES, OUT_NAUTICAL_MILES, 1.0},
    };
    for (const Case& c : cases) {
        auto set = MakeSet(Points({{0, 0}}), 0, 0, c.dataUnit, TIME_DAYS);
        EXPECT_DOUBLE_EQ(set->GetUnitFactor(c.outputUnit), c.factor);
    }
    auto days = MakeSet(Points({{0, 0}}), 0, 0, DATA_FEET, TIME_DAYS);
    EXPECT_DOUBLE_EQ(days->GetTimeFactor(TIME_WEEKS), 7.0);
    // Time factors run the same way: an hour is 1/24 of a day and a week is 7 days. A year counts
    // as 365 days, without leap days.
    EXPECT_DOUBLE_EQ(days->GetTimeFactor(TIME_HOURS), 1.0 / 24.0);
    EXPECT_DOUBLE_EQ(days->GetTimeFactor(TIME_YEARS), 365.0);
    // Caught by hand instead of with EXPECT_THROW because the message text is checked too.
    try {
        days->GetUnitFactor(5);
        FAIL();
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), "Unknown unit type");
    }
    EXPECT_THROW(days->GetTimeFactor(-1), CSpatialException);
    // An unknown data unit is accepted by the constructor and is reported when a factor is first
    // asked for.
    auto odd = MakeSet(Points({{0, 0}}), 0, 0, 6, 0);
    EXPECT_THROW(odd->GetUnitFactor(OUT_MILES), CSpatialException);
}

TEST(PointSetUnits, DisplayNames)
{
    struct UnitCase {
        int coordinateCode, dataUnit;
        // With distanceFlag the name is that of computed distances, not of the coordinates. For
        // spherical and direction coordinates these are in metres whatever the data unit says, so
        // feet become "Meters"; projected data keep their own unit.
        bool distanceFlag, shortForm;
        const char* name;
    } units[] = {
        {COORD_PROJECTED, DATA_FEET, false, false, "Feet"},
        {COORD_PROJECTED, DATA_FEET, true, true, "ft"},
        {COORD_PROJECTED, DATA_NAUTICAL_MILES, false, true, "nmi"},
        {COORD_PROJECTED, DATA_KILOMETRES, true, false, "Kilometers"},
        {COORD_SPHERICAL, DATA_DEGREES, false, false, "Degrees"},
        {COORD_SPHERICAL, DATA_DEGREES, true, false, "Meters"},
        {COORD_SPHERICAL, DATA_DEGREES, true, true, "m"},
        {COORD_SPHERICAL, DATA_FEET, true, false, "Meters"},
        {COORD_DIRECTIONS, DATA_MILES, true, false, "Meters"},
        {COORD_PROJECTED, 6, false, false, "Unknown"},
        {COORD_PROJECTED, 17, false, true, "??"},
        {COORD_PROJECTED, -1, false, false, "Unknown"},
    };
    for (const UnitCase& c : units) {
        auto set = MakeSet({}, c.coordinateCode, 0, c.dataUnit, 0);
        EXPECT_STREQ(set->GetUnitName(c.distanceFlag, c.shortForm), c.name)
            << c.coordinateCode << " " << c.dataUnit << " " << c.distanceFlag << c.shortForm;
    }
    struct TypeCase {
        int distanceType;
        const char* name;
    } types[] = {{0, "Direct"}, {1, "Manhattan"}, {2, "Network"}, {3, "Unknown"}, {9, "Unknown"}, {-4, "Unknown"}};
    for (const TypeCase& c : types)
        EXPECT_STREQ(MakeSet({}, 0, c.distanceType)->GetDistanceTypeName(), c.name);
    struct TimeCase {
        int timeUnit;
        bool shortForm;
        const char* name;
    } times[] = {{TIME_HOURS, false, "Hours"}, {TIME_DAYS, true, "days"}, {TIME_WEEKS, false, "Weeks"},
                 {TIME_MONTHS, true, "months"}, {TIME_YEARS, false, "Years"}, {5, false, "Unknown"}, {5, true, "??"}};
    for (const TimeCase& c : times)
        EXPECT_STREQ(MakeSet({}, 0, 0, 0, c.timeUnit)->GetTimeUnitName(c.shortForm), c.name);
}

TEST(PointSetUnits, BoxAreas)
{
    auto projected = MakeSet(Points({{0, 0}, {4, 3}}));
    // The arguments are left, bottom, right, top: (6 - 1) * (12 - 2) = 50.
    EXPECT_EQ(projected->BoxArea(1, 2, 6, 12), 50.0);
    EXPECT_EQ(projected->GetBoundsArea(), 12.0);
    auto spherical = MakeSet(kRecords, COORD_SPHERICAL);
    EXPECT_NEAR(spherical->GetBoundsArea(), 245502662.00642592, 1e-3);
    // Two points on the equator: one square degree is 111120^2 square metres.
    auto equator = MakeSet(Points({{10, -1}, {11, 1}}), COORD_SPHERICAL);
    // A degree of longitude shrinks with the cosine of the latitude. The box runs from 0 to 1, and
    // its own middle of 0.5 would make the area smaller than expected; the full value shows that
    // the latitude is taken from the set's records, which centre on 0.
    EXPECT_NEAR(equator->BoxArea(10, 0, 11, 1), 1.23476544e10, 1e-2);
}

// Returns the index of the first record outside the range of degrees, or -1. In the second case
// records 2 and 3 are both bad and 2 is reported. Projected coordinates have no such range, so the
// same numbers pass there.
TEST(PointSetUnits, FindInvalidPoint)
{
    struct Case {
        std::vector<TestRecord> records;
        int coordinateCode;
        int expected;
    } cases[] = {
        {Points({{10, 20}, {11, 21}}), COORD_SPHERICAL, -1},
        {Points({{10, 20}, {11, 21}, {12, 95}, {400, 0}}), COORD_SPHERICAL, 2},
        {Points({{400, 0}, {12, 95}}), COORD_SPHERICAL, 0},
        {Points({{400, 0}, {12, 95}}), COORD_PROJECTED, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSet(c.records, c.coordinateCode)->FindInvalidPoint(), c.expected);
}

TEST(PointSetUnits, CompareByYThenXSortsRowsFromTheBottom)
{
    auto set = MakeSet(Points({{3, 2}, {1, 2}, {5, 1}, {0, 3}, {2, 1}}));
    // Sorting pointers leaves the set's own record order alone. They point into its storage, so
    // the set has to outlive them.
    std::vector<const CDataPoint*> order;
    for (const CDataPoint& p : set->Points())
        order.push_back(&p);
    std::sort(order.begin(), order.end(), CompareByYThenX);
    std::vector<std::pair<double, double>> xy;
    for (const CDataPoint* p : order)
        xy.emplace_back(p->x, p->y);
    EXPECT_EQ(xy, (std::vector<std::pair<double, double>>{{2, 1}, {5, 1}, {1, 2}, {3, 2}, {0, 3}}));
}

// ---------------------------------------------------------------------------
// Grid view and cell rectangles

TEST(PointSetGrid, RowsAndColumnsFromTheCount)
{
    struct Case {
        int n, rows, columns;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {3, 1, 3}, {10, 3, 4}, {12, 3, 4}, {16, 4, 4}, {17, 4, 5}};
    for (const Case& c : cases) {
        std::vector<TestRecord> records;
        for (int i = 0; i < c.n; ++i)
            records.push_back({double(i), double(i * i), 1, 1, 0});
        auto set = MakeSet(records);
        EXPECT_EQ(set->GetRowCount(), c.rows) << c.n;
        EXPECT_EQ(set->GetColumnCount(), c.columns) << c.n;
        // An estimated layout is not a grid; that flag needs a detected or explicitly set column
        // count.
        EXPECT_FALSE(set->IsGrid());
    }
}

TEST(PointSetGrid, DetectGridColumnsCountsRecordsOnTheFirstRow)
{
    std::vector<TestRecord> records;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            records.push_back({double(i), double(j), 1, 1, 0});
    auto set = MakeSet(records);
    // Counts the leading records that share the first record's y, so it depends on the records
    // being stored row by row. Four of them at y 0 give 4 columns and 12 / 4 = 3 rows.
    EXPECT_EQ(set->DetectGridColumns(), 4);
    EXPECT_EQ(set->GetRowCount(), 3);
    EXPECT_TRUE(set->IsGrid());
    // Once known, the column count stays.
    EXPECT_EQ(set->DetectGridColumns(), 4);

    // Setting 0 forgets the column count: the call returns false, the grid flag goes and the
    // estimate from the record count applies again.
    EXPECT_FALSE(set->SetColumnCount(0));
    EXPECT_FALSE(set->IsGrid());
    EXPECT_EQ(set->GetRowCount(), 3); // trunc(sqrt(12)) again
    EXPECT_TRUE(set->SetColumnCount(5));
    // 12 / 5 rounded up is 3, so the last row may be incomplete. The set still counts as a grid.
    EXPECT_EQ(set->GetRowCount(), 3);
    EXPECT_EQ(set->GetColumnCount(), 5);
    try {
        set->SetColumnCount(-2);
        FAIL();
    } catch (const CSpatialException& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be negative"), std::string::npos);
    }
    // The rejected negative value must leave the previous count in place.
    EXPECT_EQ(set->GetColumnCount(), 5);

    auto empty = MakeSet({});
    EXPECT_EQ(empty->DetectGridColumns(), 0);
    EXPECT_FALSE(empty->IsGrid());
}

namespace {
// Rectangle view of a data point from a cell set, which reuses the fields of a record: x is left,
// y is bottom, weight is right and intensity is top. The defaulted comparison is exact, so it
// suits values that are computed without rounding.
struct Cell {
    double left, bottom, right, top;
    bool operator==(const Cell&) const = default;
};

std::vector<Cell> Cells(const CPointSet& set)
{
    std::vector<Cell> out;
    for (const CDataPoint& p : set.Points())
        out.push_back({p.x, p.y, p.weight, p.intensity});
    return out;
}

// Lays the centres out row by row from y0, x running fastest, which is the order that the grid
// functions assume. Passing 0 for dx or dy gives a single column or row without extent.
std::unique_ptr<CPointSet> GridOfCentres(int rows, int columns, double x0, double y0, double dx, double dy)
{
    std::vector<TestRecord> records;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            records.push_back({x0 + i * dx, y0 + j * dy, 1, 1, 0});
    auto set = MakeSet(records);
    // Needed to mark the set as a grid; otherwise MakeCellGrid would treat the records as
    // scattered.
    set->SetColumnCount(columns);
    return set;
}
} // namespace

TEST(PointSetGrid, CellGridOfAGridSharesEdgesAndIsCentredOnTheRecords)
{
    // Centres x 1, 3, 5 and y 1, 3: spacing 2 both ways.
    auto grid = GridOfCentres(2, 3, 1.0, 1.0, 2.0, 2.0);
    auto cells = grid->MakeCellGrid();
    ASSERT_TRUE(cells->IsFinished());
    ASSERT_EQ(cells->GetCount(), 6);
    EXPECT_TRUE(cells->IsGrid());
    EXPECT_EQ(cells->GetColumnCount(), 3);
    EXPECT_EQ(cells->GetRowCount(), 2);
    // The edges of the columns and rows. Neighbours take the same entry, so the right side of one
    // cell equals the left side of the next exactly, with no gap or overlap.
    const double e[4] = {0, 2, 4, 6};
    const double f[3] = {0, 2, 4};
    std::vector<Cell> expected;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            expected.push_back({e[i], f[j], e[i + 1], f[j + 1]});
    EXPECT_EQ(Cells(*cells), expected);

    // An uneven first spacing moves only the outer edge: the first centre lies
    // as far right of its left edge as the second centre does of its own.
    std::vector<TestRecord> uneven = {{0, 0, 1, 1, 0}, {3, 0, 1, 1, 0}, {5, 0, 1, 1, 0},
                                      {0, 2, 1, 1, 0}, {3, 2, 1, 1, 0}, {5, 2, 1, 1, 0}};
    // The half width comes from the mean spacing: centres 0, 3, 5 span 5 over 2 gaps, so 2.5 per
    // cell and 1.25 for half. The first cell then runs from 0 - (3 - 1.25) = -1.75 to 1.25.
    auto set = MakeSet(uneven);
    set->SetColumnCount(3);
    auto unevenCells = set->MakeCellGrid();
    const CDataPoint* first = unevenCells->GetPoint(0);
    EXPECT_DOUBLE_EQ(first->weight, 0 + 1.25);            // x0 + half width 5 / 2 / 2
    EXPECT_DOUBLE_EQ(first->x, 0 - (3 - (0 + 1.25)));     // x0 - (x1 - (x0 + half width))
    EXPECT_DOUBLE_EQ(unevenCells->GetPoint(1)->x, 1.25);  // shared edge
    EXPECT_DOUBLE_EQ(unevenCells->GetPoint(1)->weight, 3 + 1.25);
}

// With a single row or column one direction has no second centre to take a spacing from. The
// spacing of the other direction is used instead: centres 2 apart give a half size of 1, so the
// row at y 10 spans 9 to 11.
TEST(PointSetGrid, CellGridOfOneRowOrOneColumnStaysInsideTheRecords)
{
    // Run under AddressSanitizer: no edge may be read beyond the records.
    struct Case {
        int rows, columns;
        std::vector<Cell> expected;
    } cases[] = {
        // One row of centres 0, 2, 4, 6 at y 10: square cells of the spacing.
        {1, 4, {{-1, 9, 1, 11}, {1, 9, 3, 11}, {3, 9, 5, 11}, {5, 9, 7, 11}}},
        // One column of centres y 10, 12, 14 at x 0.
        {3, 1, {{-1, 9, 1, 11}, {-1, 11, 1, 13}, {-1, 13, 1, 15}}},
        // A single record: no extent at all.
        {1, 1, {{0, 10, 0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        auto grid = c.columns == 1 ? GridOfCentres(c.rows, 1, 0.0, 10.0, 0.0, 2.0)
                                   : GridOfCentres(c.rows, c.columns, 0.0, 10.0, 2.0, 0.0);
        ASSERT_TRUE(grid->IsGrid());
        auto cells = grid->MakeCellGrid();
        EXPECT_EQ(Cells(*cells), c.expected);
        EXPECT_EQ(cells->GetColumnCount(), c.columns);
    }
}

TEST(PointSetGrid, CellGridOfScatteredRecordsIsOneRectanglePerRecord)
{
    // 5 records, not a grid: rows 2, columns 3; bounds 0..6 by 0..4.
    auto set = MakeSet(Points({{0, 0}, {6, 4}, {3, 1}, {1, 3}, {5, 2}}));
    auto cells = set->MakeCellGrid();
    ASSERT_EQ(cells->GetCount(), 5);
    EXPECT_FALSE(cells->IsGrid());
    // Half sizes from the estimated layout: 6 wide over 3 columns is 2 per cell, and 4 high over 2
    // rows is also 2, so 1 to each side of the record.
    const double hw = 1.0, hh = 1.0;
    int k = 0;
    for (const CDataPoint& p : set->Points()) {
        const CDataPoint* c = cells->GetPoint(k++);
        EXPECT_EQ(Cell({c->x, c->y, c->weight, c->intensity}), Cell({p.x - hw, p.y - hh, p.x + hw, p.y + hh}));
    }
    // A grid flag whose rows x columns differ from the count falls back to it too.
    set->SetColumnCount(2);
    EXPECT_EQ(set->MakeCellGrid()->GetCount(), 5);
    // Records on one horizontal line get square cells, not flat ones.
    auto line = MakeSet(Points({{0, 5}, {3, 5}, {6, 5}}));
    auto lineCells = line->MakeCellGrid();
    // The bounds have no height here, so the cell height has to follow the width.
    for (const CDataPoint& c : lineCells->Points())
        EXPECT_DOUBLE_EQ(c.intensity - c.y, c.weight - c.x);
    EXPECT_EQ(MakeSet({})->MakeCellGrid()->GetCount(), 0);
}

// The cell set must be measured and labelled like its origin, so it takes over the codes, and its
// points carry the distance function that those codes select.
TEST(PointSetGrid, CellGridKeepsTheCodes)
{
    auto set = MakeSet(Points({{10, 40}, {11, 41}}), COORD_SPHERICAL, DISTANCE_INDIRECT, DATA_DEGREES, TIME_WEEKS);
    auto cells = set->MakeCellGrid();
    EXPECT_EQ(cells->GetCoordinateCode(), COORD_SPHERICAL);
    EXPECT_EQ(cells->GetDistanceType(), DISTANCE_INDIRECT);
    EXPECT_EQ(cells->GetTimeUnit(), TIME_WEEKS);
    EXPECT_EQ(cells->GetPoint(0)->distanceFunc, SphericalManhattanDistance);
}
