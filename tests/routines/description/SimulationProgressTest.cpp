// The routines of the description tab that make their own simulation runs
// (the correlograms, Ripley's K, Getis-Ord's G) say which run they are at:
// a progress double records run k of N for every run, in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/Routine.h"
#include "app/calc/SimulationRuns.h"
#include "data/PointSet.h"
#include "routines/description/CalcCorrelogram.h"
#include "routines/description/CalcGetisOrdGG.h"
#include "routines/description/CalcRipleyK.h"
#include "tests/routines/description/AutocorrelationFixture.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/RunRecordingProgress.h"

namespace {
// Builds the list the recorder should hold: for 9 runs {1, 9}, {2, 9} up to {9, 9}. Comparing
// whole lists catches a missing, repeated or swapped run as well as a wrong total.
std::vector<std::pair<int, int>> EveryRunOf(int runs)
{
    std::vector<std::pair<int, int>> all;
    for (int k = 1; k <= runs; ++k)
        all.emplace_back(k, runs);
    return all;
}
} // namespace

TEST(SimulationProgress, EachRoutineWithRunsNamesEveryRunInOrder)
{
    auto set = FixtureSet();
    const CRoutineInputs inputs = RoutineInputsOf(*set, {.studyArea = kBoundsArea, .seed = 5});
    constexpr int kRuns = 9;
    CCorrelogramSettings correlogram;
    correlogram.intervals = 5;
    correlogram.unit = MeasureUnit::Feet;
    correlogram.runs = kRuns;
    CRipleyKSettings ripley;
    ripley.unit = MeasureUnit::Feet;
    ripley.runs = kRuns;
    CSpatialAutocorrelationSettings getis;
    getis.getisOrdDistance = 4000;
    getis.getisOrdUnit = MeasureUnit::Feet;
    getis.getisOrdRuns = kRuns;
    // The routines take different settings types, so each is wrapped in a call of one shape. The
    // lambdas hold the inputs and settings by reference and must not outlive this test body.
    const struct {
        const char* name;
        std::function<void(CExecutor&, CProgress&)> run;
    } cases[] = {
        {"Moran correlogram", [&](CExecutor& e, CProgress& p) { MoranCorrelogram(inputs, correlogram, e, p); }},
        {"Geary correlogram", [&](CExecutor& e, CProgress& p) { GearyCorrelogram(inputs, correlogram, e, p); }},
        {"Getis-Ord correlogram", [&](CExecutor& e, CProgress& p) { GetisOrdCorrelogram(inputs, correlogram, e, p); }},
        {"Ripley's K", [&](CExecutor& e, CProgress& p) { RipleyK(inputs, ripley, e, p); }},
        {"Getis-Ord G", [&](CExecutor& e, CProgress& p) { GetisOrdG(inputs, getis, e, p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With four workers the progress must still name the runs in ascending order, just as with
        // one.
        for (int workers : {1, 4}) {
            CExecutor executor(workers);
            CRunRecordingProgress progress;
            c.run(executor, progress);
            EXPECT_EQ(progress.seen, EveryRunOf(kRuns)) << workers;
        }
    }
}

TEST(SimulationProgress, TheRunsShareOfTheBarAndTheirTitleLine)
{
    EXPECT_EQ(SimulationRunText(12, 9999), "Running simulation #12 of 9999...");
    // The percentage counts the runs finished before the one named, rounded down: run 2 of 4 gives
    // 1 x 100 / 4 = 25, and run 5000 of 9999 gives 49.995, so 49. Zero runs must give 0 and not
    // divide by zero.
    const struct {
        int run, runs, percent;
    } cases[] = {{1, 9999, 0}, {5000, 9999, 49}, {9999, 9999, 99}, {2, 4, 25}, {1, 1, 0}, {0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SimulationRunPercent(c.run, c.runs), c.percent) << c.run << " of " << c.runs;
    // The meter shows the first and the last run, and any run that moves the bar.
    CSimulationRunMeter meter;
    int shown = 0;
    for (int k = 1; k <= 9999; ++k)
        shown += meter.Due(k, 9999) ? 1 : 0;
    // The runs finished go from 0 to 9998 and pass through the 100 whole percentages 0 to 99, so
    // at least 100 runs are due. The upper bound shows that some runs are left out.
    EXPECT_GE(shown, 100);
    EXPECT_LT(shown, 9999);
}
