// The golden reports of the space-time routines: the
// whole text their page shows, byte for byte, with the clock times of the
// start and end lines masked. The golden files are in golden/.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "data/PointSet.h"
#include "routines/spacetime/CalcCorrelatedWalk.h"
#include "routines/spacetime/CalcKnoxMantel.h"
#include "routines/spacetime/CalcSpatialTemporalAverage.h"
#include "routines/spacetime/SpaceTimeSettings.h"
#include "tests/routines/spacetime/SpaceTimeFixture.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
// Builds a set from the first records of the fixture, by default all of them. The count must not
// exceed the fixture's size, since the loop indexes the array directly. The source is local, so
// the returned set outlives it.
std::unique_ptr<CPointSet> FixtureSet(std::size_t count = std::size(kSpaceTimeFixture))
{
    std::vector<TestRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& p = kSpaceTimeFixture[i];
        records.push_back(TestRecord {p[0], p[1], 1, 1, p[2]});
    }
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// The text the page shows once the routine has ended (its message lines
// when it has any), or after the window moved to `firstRow`.
std::string PageText(CCalcThread& routine, CPointSet& set, const std::string& last, int firstRow = 0, bool rows = false)
{
    HeadlessRun run(2);
    // Declared after the run, so it is destroyed before it, also when an exception leaves the
    // function.
    WorkersEnd workersEnd {run};
    if (rows)
        run.StartRows(routine, &set);
    else
        run.Start(routine, &set);
    // Messages end the wait too: a refused run does not show the expected last line, and waiting
    // for that line alone would use up the ten seconds.
    EXPECT_TRUE(WaitFor(
        [&] { return HeadlessRun::Page(routine)->HasLine(last) || !routine.GetMessageLines().empty(); }, 10000));
    // The page is refilled some time after the move, so the text may be taken only once a line
    // names the new first row, as in "starting from 12".
    if (firstRow > 0) {
        HeadlessRun::Page(routine)->Go(firstRow);
        const std::string shown = "starting from " + std::to_string(firstRow);
        EXPECT_TRUE(WaitFor([&] {
            for (const std::string& line : HeadlessRun::Page(routine)->Lines())
                if (line.find(shown) != std::string::npos)
                    return true;
            return false;
        }));
    }
    // The lines are copied before the routine is closed. Messages take the place of the page, so a
    // refusal's golden file holds the message text alone.
    const std::vector<std::string> lines
        = routine.HasMessages() ? routine.GetMessageLines() : HeadlessRun::Page(routine)->Lines();
    run.Close(routine);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    // Masks a clock time followed by a date, the part that differs from run to run. Everything
    // else, spaces included, stays in the comparison.
    static const std::regex clock("[0-9]{2}:[0-9]{2}:[0-9]{2} [AP]M, [0-9]{2}/[0-9]{2}/[0-9]{4}");
    return std::regex_replace(text, clock, "<time>");
}

// Compares with a golden file read in binary mode, so line ends count. A missing file reads as
// empty text, and the comparison then fails instead of being skipped.
void ExpectGolden(const std::string& text, const std::string& name)
{
    std::ifstream in(std::string(ZENTRAFEL_TEST_DATA) + "/golden/" + name, std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << name;
}
} // namespace

TEST(SpaceTimeGolden, CorrelatedWalkDiagnostics)
{
    auto set = FixtureSet();
    CSpaceTimeSettings s;
    // The level counts from zero, so 1 asks for lag 2.
    s.cwaDLagLevel = 1;
    auto routine = MakeRoutine(kWalkDiagnosticsRoutine, s);
    ExpectGolden(PageText(*routine, *set, "    End time"), "cwa_diagnostics.txt");
    auto four = FixtureSet(4);
    auto refused = MakeRoutine(kWalkDiagnosticsRoutine, CSpaceTimeSettings());
    ExpectGolden(PageText(*refused, *four, "    End time"), "cwa_diagnostics_refused.txt");
}

TEST(SpaceTimeGolden, CorrelatedWalkCorrelogram)
{
    auto set = FixtureSet();
    auto routine = MakeRoutine(kWalkCorrelogramRoutine, CSpaceTimeSettings());
    ExpectGolden(PageText(*routine, *set, "    End time"), "cwa_correlogram.txt");
}

TEST(SpaceTimeGolden, CorrelatedWalkPrediction)
{
    auto set = FixtureSet();
    CSpaceTimeSettings s;
    s.cwaDistMethod = WalkMethod::Mean;
    s.cwaTimeMethod = WalkMethod::Median;
    s.cwaBearingMethod = WalkMethod::Regression;
    s.cwaPBearingLevel = 1;
    auto routine = MakeRoutine(kWalkPredictionRoutine, s);
    ExpectGolden(PageText(*routine, *set, "    End time"), "cwa_prediction.txt");
    // Distance and bearing from different events: no location.
    CSpaceTimeSettings d;
    d.cwaPBearingLevel = 1;
    d.cwaTimeMethod = WalkMethod::Regression;
    // Level 6 is lag 7 for the time, while the bearing uses lag 2 and the distance keeps its
    // default.
    d.cwaPTimeLevel = 6;
    auto differ = MakeRoutine(kWalkPredictionRoutine, d);
    ExpectGolden(PageText(*differ, *set, "    End time"), "cwa_prediction_no_location.txt");
}

TEST(SpaceTimeGolden, MovingAverage)
{
    auto set = FixtureSet();
    CSpaceTimeSettings s;
    s.spatialTemporalSpanNum = 4;
    auto routine = MakeRoutine(kSpatialTemporalAverageRoutine, s);
    ExpectGolden(PageText(*routine, *set, " End time"), "stma_first_rows.txt");
    // A second routine is made because PageText closes the one it is given. This one is moved to
    // row 12 after its first rows have been shown.
    auto window = MakeRoutine(kSpatialTemporalAverageRoutine, s);
    ExpectGolden(PageText(*window, *set, " End time", 12), "stma_from_row_12.txt");
}

namespace {
// The fixed seed of the golden simulation tables.
struct FixedSeed {
    // The seed holds for the lifetime of the object, so it must be declared before the routine
    // runs and stay in scope until the text is taken. The destructor removes the variable and does
    // not put an earlier value back.
    explicit FixedSeed(const char* seed) { setenv("ZENTRAFEL_SEED", seed, 1); }
    ~FixedSeed() { unsetenv("ZENTRAFEL_SEED"); }
};
} // namespace

TEST(SpaceTimeGolden, MantelIndex)
{
    const FixedSeed seed("5");
    auto set = FixtureSet();
    CSpaceTimeSettings s;
    s.mantelIndex = true;
    s.mantelSimulations = 7;
    auto routine = MakeRoutine(kMantelRoutine, s);
    // The last argument starts the run with StartRows, which the Mantel and Knox row routines use
    // here. The awaited line is the one after the simulation table, not the report's end time.
    ExpectGolden(PageText(*routine, *set, " Simulation finished!", 0, true), "mantel_simulated.txt");
    auto two = FixtureSet(2);
    CSpaceTimeSettings adjusted;
    adjusted.mantelIndex = true;
    adjusted.mantelAdj = true;
    auto undefined = MakeRoutine(kMantelRoutine, adjusted);
    ExpectGolden(PageText(*undefined, *two, "    End time", 0, true), "mantel_two_points.txt");
}

TEST(SpaceTimeGolden, KnoxIndex)
{
    const FixedSeed seed("8");
    auto set = FixtureSet();
    // Methods 0, 1 and 2 take the mean, the median and the custom thresholds. The 1500 feet and 20
    // days are set for all three but matter to method 2.
    for (int method : {0, 1, 2}) {
        CSpaceTimeSettings s;
        s.knoxIndex = true;
        s.knoxCloseMethod = static_cast<Closeness>(method);
        s.knoxCloseDist = 1500.0;
        s.knoxCloseDistUnit = MeasureUnit::Feet;
        s.knoxCloseTime = 20.0;
        s.knoxSimulations = 6;
        auto routine = MakeRoutine(kKnoxRoutine, s);
        ExpectGolden(PageText(*routine, *set, "    Simulation ended", 0, true),
            "knox_method_" + std::to_string(method) + ".txt");
    }
    // One point forms no pair, so the statistic is undefined. No simulations are requested here,
    // so the wait is for the report's end time.
    auto one = FixtureSet(1);
    CSpaceTimeSettings s;
    s.knoxIndex = true;
    auto undefined = MakeRoutine(kKnoxRoutine, s);
    ExpectGolden(PageText(*undefined, *one, "    End time", 0, true), "knox_one_point.txt");
}
