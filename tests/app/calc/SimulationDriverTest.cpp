// The Monte Carlo driver of routine threads: percentile tables, the box the
// simulated data are drawn in, dumps of simulated data and the run loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/calc/CalcThread.h"
#include "app/calc/SharedProgress.h"
#include "app/calc/SimulationData.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StudyBorder.h"
#include "platform/HostServices.h"
#include "tests/app/calc/TestRoutine.h"
#include "tests/support/FakeRun.h"
#include "tests/support/PointSources.h"
#include "tests/support/TestFolder.h"

namespace {
// The defaults fit planar points in feet. Tests with longitude and latitude must pass both the
// coordinate code and the unit, as one without the other would describe the data wrongly.
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int coordinateCode = COORD_PROJECTED,
                                   int dataUnit = DATA_FEET)
{
    TestSource source(records, coordinateCode, DISTANCE_DIRECT, dataUnit, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// Results 0..m-1 handed over in a scrambled order.
struct Results {
    // The values follow (k * 37) % m, so for m = 100 they start 0, 37, 74, 11. Each of 0..m-1
    // turns up once as long as m is not a multiple of 37; m = 0 leaves both lists empty.
    explicit Results(int m)
    {
        for (int k = 0; k < m; ++k)
            owned.push_back(std::make_unique<TestResult>(static_cast<double>((k * 37) % m)));
        for (auto& r : owned)
            plain.push_back(r.get());
    }
    // Keeps the results alive in creation order. The table sorts the plain pointers instead, so
    // their order can change without touching ownership.
    std::vector<std::unique_ptr<CCalcResult>> owned;
    std::vector<CCalcResult*> plain;
};
} // namespace

// --- percentile tables ------------------------------------------------------------

TEST(PercentileTable, OrderStatisticsOfTheLabelsFor100Runs)
{
    TestRoutine routine;
    Results results(100); // 37 and 100 have no common factor: every value once
    const CPercentileRecord record = routine.PercentileTable(results.plain, 0);
    // These are indexes into the sorted results, and the values equal their indexes. The low half
    // is 0, 0, 1, 2, 5, 10; the high half mirrors it as 99 - k, giving 89, 94, 97, 98, 99, 99.
    const int expected[12] = {0, 0, 1, 2, 5, 10, 89, 94, 97, 98, 99, 99};
    for (int k = 0; k < 12; ++k) {
        // An assertion rather than an expectation, because the next line dereferences the entry.
        ASSERT_NE(record[k], nullptr) << k;
        EXPECT_EQ(record[k]->GetValue(0), expected[k]) << kSimulationLabels[k];
    }
    // The record has one slot more than there are labels, and it stays null.
    EXPECT_EQ(record[12], nullptr);
    // The caller's array is left sorted.
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(results.plain[k]->GetValue(0), k);
}

TEST(PercentileTable, OneRunFillsEveryEntryAndNoRunFillsNone)
{
    TestRoutine routine;
    Results one(1);
    // With m = 1 the low offsets all divide down to 0 and the high ones become 1 - 0 - 1 = 0, so
    // the twelve entries share one result. Code that walks the record must not take them for
    // different objects.
    const CPercentileRecord record = routine.PercentileTable(one.plain, 0);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(record[k], one.plain[0]) << k;
    EXPECT_EQ(record[12], nullptr);

    Results none(0);
    // With no results even the minimum has no index to point at, so whoever prints from the record
    // must test for null or for an empty input first.
    const CPercentileRecord empty = routine.PercentileTable(none.plain, 0);
    for (CCalcResult* entry : empty)
        EXPECT_EQ(entry, nullptr);
}

TEST(PercentileTable, EqualKeysKeepTheirOrder)
{
    TestRoutine routine;
    std::vector<std::unique_ptr<CCalcResult>> owned;
    // The 0 must move to the front while the three equal keys keep their order, which gives
    // indexes 1, 0, 2, 3.
    for (double v : {1.0, 0.0, 1.0, 1.0})
        owned.push_back(std::make_unique<TestResult>(v));
    std::vector<CCalcResult*> plain;
    for (auto& r : owned)
        plain.push_back(r.get());
    routine.PercentileTable(plain, 0);
    // Pointers are compared, not values: a sort that swapped two results of 1.0 would look the
    // same by value.
    EXPECT_EQ(plain, (std::vector<CCalcResult*>{owned[1].get(), owned[0].get(), owned[2].get(), owned[3].get()}));
}

TEST(PercentileTable, SortsByTheValueTypeAsked)
{
    struct TwoValues : CCalcResult {
        TwoValues(double a, double b) : a(a), b(b) {}
        // The two values rank the results in opposite order, so sorting by the wrong type would
        // give a reversed table.
        double GetValue(int type) const override { return type == 0 ? a : b; }
        double a, b;
    };
    TestRoutine routine;
    std::vector<std::unique_ptr<CCalcResult>> owned;
    // Type 1 runs from 20 down to 1, so once sorted, index i holds i + 1. Index 17, for example,
    // holds 18.
    for (int k = 0; k < 20; ++k)
        owned.push_back(std::make_unique<TwoValues>(k, 20 - k));
    std::vector<CCalcResult*> plain;
    for (auto& r : owned)
        plain.push_back(r.get());
    const CPercentileRecord record = routine.PercentileTable(plain, 1);
    EXPECT_EQ(record[0]->GetValue(1), 1.0);
    EXPECT_EQ(record[1]->GetValue(1), 1.0);  // m/200 = 0
    EXPECT_EQ(record[5]->GetValue(1), 3.0);  // m/10 = 2
    EXPECT_EQ(record[6]->GetValue(1), 18.0); // m - 2 - 1 = 17
    EXPECT_EQ(record[11]->GetValue(1), 20.0);
}

// --- the simulation box -----------------------------------------------------------

TEST(SimulationBox, StudyAreaScalesTheBoundsAboutTheirCentre)
{
    // Bounds 10 x 20 (area 200) about (5, 10), times 0..6.
    auto set = MakeSet({{0, 0, 1, 1, 2}, {10, 0, 1, 1, 0}, {10, 20, 1, 1, 6}});
    struct Case {
        double area;
        double minX, minY, maxX, maxY;
    };
    // The factor for each side is sqrt(area / 200): 2 for 800 and 0.5 for 50. The centre (5, 10)
    // stays where it is.
    const Case cases[] = {
        {200.0, 0, 0, 10, 20},   // the bounds' own area: unchanged
        {0.0, 0, 0, 10, 20},     // no study area: unchanged
        {800.0, -5, -10, 15, 30}, // four times the area: both sides doubled
        {50.0, 2.5, 5, 7.5, 15},  // a quarter: both sides halved
    };
    for (const Case& c : cases) {
        const CSimulationBox box = MakeSimulationBox(*set, c.area);
        EXPECT_FALSE(box.flat);
        EXPECT_NEAR(box.minX, c.minX, 1e-9) << c.area;
        EXPECT_NEAR(box.minY, c.minY, 1e-9) << c.area;
        EXPECT_NEAR(box.maxX, c.maxX, 1e-9) << c.area;
        EXPECT_NEAR(box.maxY, c.maxY, 1e-9) << c.area;
        EXPECT_EQ(box.minTime, 0.0);
        EXPECT_EQ(box.maxTime, 6.0);
        if (c.area > 0) {
            // The corners could each be right within tolerance for a wrong reason, so the product
            // is checked against the requested area as well.
            EXPECT_NEAR((box.maxX - box.minX) * (box.maxY - box.minY), c.area, 1e-9);
        }
    }
}

TEST(SimulationBox, PointsWithoutAreaGiveAFiniteBox)
{
    struct Case {
        std::vector<TestRecord> records;
        double area;
        double minX, minY, maxX, maxY;
    };
    // Where one side is 0 the other is kept and the missing one is area / side: 50 / 10 = 5 and 40
    // / 20 = 2. Where both are 0, the box gets two sides of sqrt(16) = 4.
    const Case cases[] = {
        // Points on a horizontal line: the height opens to area / width.
        {{{0, 4, 1, 1, 0}, {10, 4, 1, 1, 0}}, 50.0, 0, 1.5, 10, 6.5},
        // On a vertical line: the width opens.
        {{{3, 0, 1, 1, 0}, {3, 20, 1, 1, 0}}, 40.0, 2, 0, 4, 20},
        // One spot: a square of the area about it.
        {{{5, 5, 1, 1, 0}, {5, 5, 1, 1, 0}}, 16.0, 3, 3, 7, 7},
        // No study area: the box stays on the line or spot.
        {{{0, 4, 1, 1, 0}, {10, 4, 1, 1, 0}}, 0.0, 0, 4, 10, 4},
        {{{5, 5, 1, 1, 0}}, 0.0, 5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        auto set = MakeSet(c.records);
        const CSimulationBox box = MakeSimulationBox(*set, c.area);
        // True in the five cases, including those where the study area gives the box an extent
        // after all.
        EXPECT_TRUE(box.flat);
        for (double v : {box.minX, box.minY, box.maxX, box.maxY})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(box.minX, c.minX, 1e-9) << c.area;
        EXPECT_NEAR(box.minY, c.minY, 1e-9) << c.area;
        EXPECT_NEAR(box.maxX, c.maxX, 1e-9) << c.area;
        EXPECT_NEAR(box.maxY, c.maxY, 1e-9) << c.area;
    }
}

TEST(SimulationBox, LongitudeLatitudeBoxesAreMeasuredInSquareMetres)
{
    // One degree square near 40 degrees north.
    auto set = MakeSet({{-75, 40, 1, 1, 0}, {-74, 41, 1, 1, 0}}, COORD_SPHERICAL, DATA_DEGREES);
    // The box compares areas in square metres but is itself in degrees. Taking the reference area
    // from the same function keeps the expected factors at exactly 1 and, further down, 2.
    const double bounds = BoundsAreaAtWeightedLatitude(*set, -75, 40, -74, 41);
    const CSimulationBox same = MakeSimulationBox(*set, bounds);
    EXPECT_NEAR(same.maxX - same.minX, 1.0, 1e-9);
    const CSimulationBox doubled = MakeSimulationBox(*set, 4 * bounds);
    EXPECT_NEAR(doubled.minX, -75.5, 1e-9);
    EXPECT_NEAR(doubled.maxX, -73.5, 1e-9);
    EXPECT_NEAR(doubled.minY, 39.5, 1e-9);
    EXPECT_NEAR(doubled.maxY, 41.5, 1e-9);
}

// --- dumps --------------------------------------------------------------------------

TEST(SimulatedData, DumpFilesAreNamedByRoutineAndRun)
{
    EXPECT_EQ(SimulatedDataPath("/data/sims", "Mcsd", 3), "/data/sims/sim_data_Mcsd_3.dbf");
    EXPECT_EQ(SimulatedDataPath("/data/sims/", "Mcsd", 3), "/data/sims/sim_data_Mcsd_3.dbf");
    // No folder must not turn into "/sim_data...", which would name a file in the root folder.
    EXPECT_EQ(SimulatedDataPath("", "GearyCorr", 12), "sim_data_GearyCorr_12.dbf");
}

TEST(SimulatedData, DumpIsReadBackAsTheFileHoldsIt)
{
    TestFolder folder;
    // x and time lose digits at six decimals, while weight and intensity are whole numbers that
    // never pass through the file.
    auto set = MakeSet({{1.23456789, 2.0000004, 3, 4, 5.5}, {-7.1234567, 1e5 + 0.1, 1, 1, 0.0000001}});
    const std::string path = SimulatedDataPath(folder.Path(), "Mcsd", 3);
    std::string error;
    std::unique_ptr<CPointSet> back = DumpSimulatedData(*set, path, &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_TRUE(FileExists(folder / "sim_data_Mcsd_3.dbf"));

    CDbfFile table;
    ASSERT_TRUE(table.Open(path, true));
    ASSERT_EQ(table.GetFieldCount(), 3);
    const char* names[3] = {"X", "Y", "T"};
    for (int f = 0; f < 3; ++f) {
        std::string name;
        int width = 0, decimals = 0;
        EXPECT_EQ(table.GetFieldInfo(f, name, width, decimals), 2);
        EXPECT_EQ(name, names[f]);
        EXPECT_EQ(width, 15);
        EXPECT_EQ(decimals, 6);
    }
    ASSERT_EQ(table.GetRecordCount(), 2);
    // Compared as raw text to fix the padding and the decimals, which reading the number would
    // hide.
    EXPECT_EQ(table.ReadText(0, 0), "       1.234568");
    table.Close();

    // The points hold the file's rounded values; the rest of each point is kept.
    ASSERT_EQ(back->GetCount(), 2);
    EXPECT_EQ(back->GetPoint(0)->x, 1.234568);
    EXPECT_EQ(back->GetPoint(0)->y, 2.0);
    EXPECT_EQ(back->GetPoint(0)->time, 5.5);
    EXPECT_EQ(back->GetPoint(0)->weight, 3.0);
    EXPECT_EQ(back->GetPoint(0)->intensity, 4.0);
    EXPECT_EQ(back->GetPoint(1)->x, -7.123457);
    EXPECT_EQ(back->GetPoint(1)->y, 100000.1);
    EXPECT_EQ(back->GetPoint(1)->time, 0.0);
    EXPECT_EQ(back->GetCoordinateCode(), set->GetCoordinateCode());
    EXPECT_EQ(back->GetDataUnit(), set->GetDataUnit());
    // Its bounds are those of the rounded values.
    double minX, minY, maxX, maxY;
    // The bounds must be worked out after rounding, as the simulation reads them from the set it
    // gets back.
    back->GetBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(minX, -7.123457);
    EXPECT_EQ(maxX, 1.234568);
}

TEST(SimulatedData, ATableThatCannotBeMadeIsNoDump)
{
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    TestFolder folder;
    auto set = MakeSet({{1, 2, 1, 1, 0}});
    std::string error;
    // The caller tells failure from success by the null pointer; the error text gives the reason.
    EXPECT_EQ(DumpSimulatedData(*set, folder / "missing/sim_data_Mcsd_1.dbf", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(FileExists(folder / "missing/sim_data_Mcsd_1.dbf"));
}

// --- the null model of random points ------------------------------------------------

TEST(UniformRunSet, DrawsEachRunFromTheStreamInTheBoxOfTheStudyArea)
{
    auto set = MakeSet({{0, 0, 1, 1, 2}, {10, 0, 1, 1, 0}, {10, 20, 1, 1, 6}, {4, 7, 1, 1, 3}});
    const double area = 800.0;
    const CSimulationBox box = MakeSimulationBox(*set, area);
    // Equal seeds, separate streams: the expected sets are drawn alongside, so the test also fixes
    // how many numbers a run takes from the stream.
    CRandomStream model(17), expected(17);
    CSimulationRecord record;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const std::unique_ptr<CPointSet> drawn = UniformRunSet(*set, run, area, {}, model, record);
        // The arguments repeat the box and the set's own codes, units and network. What the null
        // model changes is the places and times of the points, not how they are measured.
        CRandomPointSet same(expected, set->GetCount(), box.minX, box.minY, box.maxX, box.maxY, box.minTime,
            box.maxTime, set->GetCoordinateCode(), set->GetDistanceType(), set->GetDataUnit(), set->GetTimeUnit(),
            set->GetNetwork());
        ASSERT_EQ(drawn->GetCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(drawn->GetPoint(i)->x, same.GetPoint(i)->x);
            EXPECT_EQ(drawn->GetPoint(i)->y, same.GetPoint(i)->y);
            EXPECT_EQ(drawn->GetPoint(i)->time, same.GetPoint(i)->time);
        }
    }
    EXPECT_TRUE(record.notes.empty());
    EXPECT_TRUE(record.dumpError.empty());
    EXPECT_TRUE(SimulationNotes(record).empty());
}

TEST(UniformRunSet, TheRecordSaysABoxWithoutAreaAndTheFirstFailedDumpOnce)
{
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    TestFolder folder;
    auto flat = MakeSet({{0, 4, 1, 1, 0}, {10, 4, 1, 1, 0}, {3, 4, 1, 1, 0}});
    const std::string missing = folder / "no-such-folder";
    CRandomStream stream(3);
    CSimulationRecord record;
    // Only the first failure is kept in dumpError, hence the run number 1 in the expected text
    // although runs 2 and 3 fail as well.
    for (int run = 1; run <= 3; ++run)
        EXPECT_EQ(UniformRunSet(*flat, run, 0.0, {missing, "Knox"}, stream, record)->GetCount(), 3);
    ASSERT_EQ(record.notes.size(), 1u);
    EXPECT_TRUE(record.notes[0].starts_with("    Note: the points have no area"));
    EXPECT_EQ(record.dumpError, missing + "/sim_data_Knox_1.dbf: the folder does not exist");
    EXPECT_EQ(SimulationNotes(record),
        (std::vector<std::string> {record.notes[0],
            "    Simulated data could not be written to " + missing
                + "/sim_data_Knox_1.dbf: the folder does not exist"}));
    EXPECT_FALSE(FileExists(missing));

    // A folder that is there holds each run's set, which the run uses as the
    // file holds it.
    CSimulationRecord written;
    // The stream has already served three runs, so no fixed coordinates are expected here; the
    // file itself is the reference.
    const std::unique_ptr<CPointSet> drawn = UniformRunSet(*flat, 2, 0.0, {folder.Path(), "Knox"}, stream, written);
    EXPECT_TRUE(written.dumpError.empty());
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "sim_data_Knox_2.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 3);
    EXPECT_EQ(drawn->GetPoint(1)->x, table.ReadDouble(1, 0));
}

// --- the run loop -----------------------------------------------------------------

namespace {
// A routine whose statistic is the x of its data set's first point; it notes
// what each run saw.
class SimRoutine : public TestRoutine {
public:
    // Called once for the real set and then once for each simulated run. It stores what it saw
    // before the hooks decide on failure, so failed and throwing runs are in the list too. The
    // result is the call number: 1 for the real set and i + 1 for run i.
    std::unique_ptr<CCalcResult> Compute(bool& error) override
    {
        ++computeCalls;
        CPointSet* data = GetData();
        Seen seen;
        seen.data = data;
        seen.simulating = IsSimulating();
        seen.count = data ? data->GetCount() : 0;
        // Both checks are needed: there may be no set, and an empty one has no first point to
        // read.
        if (data && data->GetCount() > 0) {
            data->GetBounds(seen.minX, seen.minY, seen.maxX, seen.maxY);
            seen.firstX = data->GetPoint(0)->x;
        }
        seen.title = GetResultPage() ? GetResultPage()->GetTitleLine() : "";
        // A step of the routine's own inside a run moves neither bar.
        if (seen.simulating)
            SetProgress(77);
        // The cast fails for a missing page or one of another type. pageBar then stays -1, which
        // cannot pass for a real position of 0.
        if (auto* page = dynamic_cast<FakePage*>(GetResultPage()))
            seen.pageBar = page->Progress();
        // The shared pointer holds the bar for the length of the block, so it stays alive even if
        // it is withdrawn meanwhile. Tests that publish no bar skip this.
        if (std::shared_ptr<CSharedProgress> bar = GetResultsProgress()) {
            seen.status = bar->GetStatusText();
            seen.sharedBar = bar->GetPosition();
        }
        {
            // The test's thread reads the list while the routine's thread may still be alive, so
            // both sides take this mutex. It is held for the append alone, not while the hooks
            // run.
            std::lock_guard<std::mutex> g(mutex);
            runs.push_back(seen);
        }
        const int call = computeCalls.load();
        // Testing the hook first matters: calling an empty std::function throws
        // std::bad_function_call.
        error = failRun && failRun(call);
        // Throwing takes the place of returning a result, so the driver gets neither a value nor
        // the error flag from this run.
        if (throwRun && throwRun(call))
            throw CSpatialException("run failed");
        return std::make_unique<TestResult>(static_cast<double>(call));
    }
    // Tells the driver how many runs to make. Tests set the field before Start; left at 0, it
    // means no simulation.
    void OnInit() override { SetSimulationRuns(simulationRuns); }
    // The span holds the results of the runs that succeeded, without the real one, and it may be
    // empty.
    void PrintSimulationTable(std::span<CCalcResult*> results, std::span<const char* const> labels) override
    {
        ++tables;
        tableSize = static_cast<int>(results.size());
        labelCount = static_cast<int>(labels.size());
        // An empty table has null entries, which the Printf below would dereference.
        if (!results.empty()) {
            // This sorts the driver's results in place, by their call numbers.
            const CPercentileRecord record = PercentileTable(results, 0);
            for (std::size_t k = 0; k < labels.size(); ++k)
                Printf("    %s %.0f", labels[k], record[k]->GetValue(0));
        }
    }
    void OnSimulationData() override { ++simulationData; }

    // A snapshot by value, because the data set changes with each run. The data pointer is there
    // to be compared with the real set's address and must not be followed later.
    struct Seen {
        CPointSet* data = nullptr;
        bool simulating = false;
        int count = 0;
        double minX = 0, minY = 0, maxX = 0, maxY = 0, firstX = 0;
        std::string title;
        std::string status; // the results window's status line
        // -1 means the bar was never read, as 0 is a valid position.
        int pageBar = -1, sharedBar = -1;
    };
    std::mutex mutex;
    std::vector<Seen> runs;
    int simulationRuns = 0;
    // Both hooks get the call number, not the run number: call 1 is the real set and call 3 is run
    // 2. They run on the routine's thread.
    std::function<bool(int)> failRun;
    std::function<bool(int)> throwRun;
    // Atomic because tests poll the counters while the routine's thread writes them. The -1 in
    // tableSize tells "no table printed" from "a table with no results".
    std::atomic<int> tables{0};
    std::atomic<int> tableSize{-1};
    std::atomic<int> labelCount{0};
    std::atomic<int> simulationData{0};
};

// The bounds cover an area of 200. The fourth point lies inside them, so it raises the count
// without changing the box.
std::unique_ptr<CPointSet> StudySet()
{
    // Bounds 0..10 x 0..20, times 0..6.
    return MakeSet({{0, 0, 1, 1, 2}, {10, 0, 1, 1, 0}, {10, 20, 1, 1, 6}, {4, 7, 1, 1, 3}});
}
} // namespace

TEST(SimulationDriver, TenRunsGiveElevenComputationsAndOneTable)
{
    // Published before Start, so that the bar is there from the routine's first step.
    auto bar = std::make_shared<CSharedProgress>();
    SetResultsProgress(bar);
    // The destructor withdraws the bar on each way out, including the early return of a failed
    // ASSERT. Without it the bar would stay published for the tests that follow. Being declared
    // before the run and the routine, it is destroyed after them.
    struct Unpublish {
        const CSharedProgress* bar;
        ~Unpublish() { ClearResultsProgress(bar); }
    } unpublish{bar.get()};
    FakeRun run;
    run.studyArea = 800.0; // square feet, the data unit: the box doubles
    run.studyAreaUnit = 2;
    auto set = StudySet();
    SimRoutine routine;
    routine.simulationRuns = 10;
    run.Start(routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("    End time...............:  "); }));
    // The end is noted once, after the last run, and the report gives it.
    ASSERT_TRUE(run.WaitFinished(&routine));
    EXPECT_EQ(run.FinishedCount(&routine), 1);
    ASSERT_TRUE(run.FinishedAt(&routine).has_value());
    EXPECT_EQ(run.FinishedAt(&routine), routine.GetEndTime());
    EXPECT_TRUE(run.LastPage()->HasLine("    End time...............:  " + FormatReportClock(*run.FinishedAt(&routine))));
    // One computation on the real set plus ten simulated ones.
    EXPECT_EQ(routine.computeCalls.load(), 11);
    EXPECT_EQ(routine.tables.load(), 1);
    // The real result stays out of the table, so its size is the number of runs, not of
    // computations.
    EXPECT_EQ(routine.tableSize.load(), 10);
    EXPECT_EQ(routine.labelCount.load(), 12);
    EXPECT_EQ(routine.simulationData.load(), 10);

    // Held to the end of the test, even while waiting for the thread to end. That cannot deadlock,
    // because Compute alone takes this mutex and its eleven calls are over.
    std::lock_guard<std::mutex> g(routine.mutex);
    ASSERT_EQ(routine.runs.size(), 11u);
    // The real set comes first, so index i in the list is also simulation number i.
    EXPECT_EQ(routine.runs[0].data, set.get());
    EXPECT_FALSE(routine.runs[0].simulating);
    for (int i = 1; i <= 10; ++i) {
        const SimRoutine::Seen& seen = routine.runs[static_cast<std::size_t>(i)];
        EXPECT_TRUE(seen.simulating);
        EXPECT_NE(seen.data, set.get());
        EXPECT_EQ(seen.count, 4);
        // Inside the doubled box -5..15 x -10..30.
        EXPECT_GE(seen.minX, -5.0);
        // The bounds of drawn points lie somewhere inside the box, so these are limits and not
        // exact values.
        EXPECT_LE(seen.maxX, 15.0);
        EXPECT_GE(seen.minY, -10.0);
        EXPECT_LE(seen.maxY, 30.0);
        EXPECT_EQ(seen.title, "Test routine -- Running simulation #" + std::to_string(i) + " of 10...");
        // The results window's status line names the run once.
        EXPECT_EQ(seen.status, seen.title);
        // Both bars show the share of the runs done, whatever the
        // routine's own steps say.
        EXPECT_EQ(seen.pageBar, 10 * (i - 1));
        // The share is that of the runs finished before this one: 0 during run 1 and 90 during run
        // 10. The routine's own step to 77 came just before the reading, so a leak would show as
        // 77.
        EXPECT_EQ(seen.sharedBar, 10 * (i - 1));
    }
    // The simulated sets differ from run to run.
    EXPECT_NE(routine.runs[1].firstX, routine.runs[2].firstX);
    // Afterwards the real set is back.
    EXPECT_EQ(routine.GetData(), set.get());
    EXPECT_FALSE(routine.IsSimulating());
    EXPECT_EQ(run.LastPage()->GetTitleLine(), "Test routine");
    // The table follows the result: results 2..11 sorted.
    EXPECT_TRUE(run.LastPage()->HasLine("     min 2"));
    // Run 10 is the eleventh call. A maximum of 11 and a minimum of 2 together show that the real
    // result, 1, is not mixed in.
    EXPECT_TRUE(run.LastPage()->HasLine("     max 11"));
    // The routine's thread lives on after the report for as long as its page is open, so the page
    // must close before the wait below can succeed.
    run.LastPage()->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(SimulationDriver, FailedRunsAreDroppedFromTheTable)
{
    FakeRun run;
    auto set = StudySet();
    SimRoutine routine;
    routine.simulationRuns = 5;
    // Calls are counted from the real set, so call n belongs to run n - 1.
    routine.failRun = [](int call) { return call == 3 || call == 5; }; // runs 2 and 4
    run.Start(routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("    End time...............:  "); }));
    // A failed run is neither repeated nor does it stop the loop: 1 + 5 calls take place whatever
    // the hook answers.
    EXPECT_EQ(routine.computeCalls.load(), 6);
    EXPECT_EQ(routine.tables.load(), 1);
    // Five runs less the two that failed. The percentiles are then taken over the three that are
    // left.
    EXPECT_EQ(routine.tableSize.load(), 3);
    run.LastPage()->CloseWindow();
    // Joined before the routine goes: its thread still runs after its page closed.
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(SimulationDriver, EveryRunFailingGivesAnEmptyTable)
{
    FakeRun run;
    auto set = StudySet();
    SimRoutine routine;
    routine.simulationRuns = 3;
    // Spares call 1, the real set, so the routine itself succeeds and the simulation still starts.
    routine.failRun = [](int call) { return call > 1; };
    run.Start(routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("    End time...............:  "); }));
    // The table routine is called even with nothing to show, so an implementation has to cope with
    // an empty span.
    EXPECT_EQ(routine.tables.load(), 1);
    EXPECT_EQ(routine.tableSize.load(), 0);
    run.LastPage()->CloseWindow();
    // Joined before the routine goes: its thread still runs after its page closed.
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(SimulationDriver, AnExceptionInARunRestoresTheRealSet)
{
    FakeRun run;
    auto set = StudySet();
    SimRoutine routine;
    routine.simulationRuns = 4;
    // Run 1 succeeds and run 2 throws, so there is a good result at hand when the simulation
    // breaks off.
    routine.throwRun = [](int call) { return call == 3; };
    run.Start(routine, set.get());
    // The text of the exception ends up in the report, which also marks the point from which the
    // routine's state can be checked.
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("Irrecoverable error: run failed"); }));
    // Unlike a run that merely reports an error, an exception ends the loop: runs 3 and 4 never
    // start.
    EXPECT_EQ(routine.computeCalls.load(), 3);
    // The result of run 1 is not printed as a table of its own.
    EXPECT_EQ(routine.tables.load(), 0);
    // The simulated set belongs to the run that threw. A routine still pointing at it would be
    // left with a dangling pointer, so the real set has to be back on this path too.
    EXPECT_EQ(routine.GetData(), set.get());
    EXPECT_FALSE(routine.IsSimulating());
    run.LastPage()->CloseWindow();
    // Joined before the routine goes: its thread still runs after its page closed.
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(SimulationDriver, NoRunsMeansNoSimulation)
{
    FakeRun run;
    auto set = StudySet();
    // simulationRuns keeps its default of 0.
    SimRoutine routine;
    run.Start(routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("    End time...............:  "); }));
    EXPECT_EQ(routine.computeCalls.load(), 1);
    EXPECT_EQ(routine.tables.load(), 0);
    run.LastPage()->CloseWindow();
    // Joined before the routine goes: its thread still runs after its page closed.
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(SimulationDriver, DumpsEveryRunAndComputesOnWhatTheFileHolds)
{
    TestFolder folder;
    FakeRun run;
    // The dump settings must be in place before Start, as the routine's thread reads them while it
    // works.
    run.dumpSimulations = true;
    run.dumpFolder = folder.Path();
    auto set = StudySet();
    SimRoutine routine;
    routine.simulationRuns = 3;
    run.Start(routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("    End time...............:  "); }));
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(FileExists(folder / ("sim_data_Test_" + std::to_string(i) + ".dbf"))) << i;
    // File numbers follow the runs, 1 to 3. The computation on the real set writes no file and
    // does not shift the numbering.
    EXPECT_FALSE(FileExists(folder / "sim_data_Test_4.dbf"));

    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "sim_data_Test_3.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 4);
    {
        std::lock_guard<std::mutex> g(routine.mutex);
        // Index 3 is run 3, since index 0 is the real set. The match is exact only because the run
        // computes on the rounded values read back, not on the numbers first drawn.
        EXPECT_EQ(routine.runs[3].firstX, table.ReadDouble(0, 0));
    }
    run.LastPage()->CloseWindow();
    // Joined before the routine goes: its thread still runs after its page closed.
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(SimulationDriver, AFailedDumpIsNotedOnceAndTheRunsGoOn)
{
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    TestFolder folder;
    FakeRun run;
    run.dumpSimulations = true;
    // The path lies inside the temporary folder but is never created, so each of the three dumps
    // fails.
    run.dumpFolder = folder / "no-such-folder";
    auto set = StudySet();
    SimRoutine routine;
    routine.simulationRuns = 3;
    run.Start(routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("    End time...............:  "); }));
    // A dump that fails costs no result: the run goes on with the set held in memory.
    EXPECT_EQ(routine.tableSize.load(), 3);
    const std::vector<std::string> lines = run.LastPage()->Lines();
    // Three dumps fail but the report must say so once, so the matching lines are counted rather
    // than just looked for.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Simulated data could not be written") != std::string::npos; }),
              1);
    run.LastPage()->CloseWindow();
    // Joined before the routine goes: its thread still runs after its page closed.
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(SimulationDriver, PointsWithoutAreaAreSaidSoAndSimulatedFinitely)
{
    FakeRun run;
    // FakeRun is given no study area here, so nothing opens the box and it stays a line at y = 4
    // from x = 0 to 10.
    auto set = MakeSet({{0, 4, 1, 1, 0}, {10, 4, 1, 1, 0}, {3, 4, 1, 1, 0}});
    SimRoutine routine;
    routine.simulationRuns = 2;
    run.Start(routine, set.get());
    ASSERT_TRUE(WaitFor([&] { return run.LastPage()->HasLine("    End time...............:  "); }));
    EXPECT_TRUE(run.LastPage()->HasLine("    Note: the points have no area"));
    {
        std::lock_guard<std::mutex> g(routine.mutex);
        // Stops the test before the loop indexes past the end if a run is missing.
        ASSERT_EQ(routine.runs.size(), 3u);
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(routine.runs[i].minX));
            EXPECT_TRUE(std::isfinite(routine.runs[i].maxY));
            // A box without height leaves one possible y, so the drawn points must sit on 4
            // exactly.
            EXPECT_EQ(routine.runs[i].minY, 4.0);
            EXPECT_EQ(routine.runs[i].maxY, 4.0);
        }
    }
    run.LastPage()->CloseWindow();
    // Joined before the routine goes: its thread still runs after its page closed.
    EXPECT_TRUE(run.WaitEnded(&routine));
}

TEST(SimulationDriver, AStoppedRoutineStartsNoFurtherRun)
{
    FakeRun run;
    auto set = StudySet();
    SimRoutine routine;
    // Far more runs than the test lets happen, so a loop that ignored the stop would show clearly
    // in the call count.
    routine.simulationRuns = 1000;
    // The hook is used here as a way to act in the middle of a run. It answers false, so the run
    // in which the stop is asked for still counts as a success.
    routine.failRun = [&](int call) {
        if (call == 3)
            routine.RequestStop();
        return false;
    };
    run.Start(routine, set.get());
    // Waits for the table instead of the end line: a stopped simulation still prints a table of
    // the runs it has done.
    ASSERT_TRUE(WaitFor([&] { return routine.tables.load() == 1; }));
    // The stop comes in call 3, which is run 2. That run is allowed to finish, and the request
    // takes effect before run 3 begins.
    EXPECT_EQ(routine.computeCalls.load(), 3);
    EXPECT_EQ(routine.GetData(), set.get());
    // Here the thread is ended by a quit message instead of by closing the page. The wait below
    // must still follow, since the hook and the thread both use the local routine.
    routine.PostThreadMsg(WM_QUIT);
    EXPECT_TRUE(run.WaitEnded(&routine));
}
