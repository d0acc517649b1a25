#pragma once
// Running the zone routines with row workers (no page window).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "data/PointSet.h"
#include "platform/System.h"
#include "tests/routines/hotspots/ZoneFixture.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"

// The zone fixture as a primary set: intensity (and weight, when asked) from
// the fixture's values; coordinates divided by `scale` (5280: miles).
inline std::unique_ptr<CPointSet> MakeZoneSet(
    bool intensity = true, bool weight = false, int unit = DATA_FEET, double scale = 1.0)
{
    std::vector<TestRecord> records;
    for (const auto& z : kZoneFixture)
        records.push_back(TestRecord {z[0] / scale, z[1] / scale, weight ? z[2] : 1.0, intensity ? z[2] : 0.0, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, unit, TIME_DAYS);
    source.m_hasIntensity = intensity ? 1 : 0;
    source.m_hasWeight = weight ? 1 : 0;
    return std::make_unique<CPointSet>(source);
}

// Runs a row routine of the zones to its end: started with row workers, its
// page waited for (the rows' window, or its messages), then closed; the
// routine has ended (its result may be read) when this returns.
template <class Routine> bool RunZonesToEnd(HeadlessRun& run, Routine& routine, CPointSet& set)
{
    run.StartRows(routine, &set);
    const bool shown = WaitFor(
        [&] {
            FakePage* page = HeadlessRun::Page(routine);
            return (page && page->HasLine("    Displaying")) || routine.HasMessages();
        },
        20000);
    run.Close(routine);
    return shown;
}

// The program's worker count (ZENTRAFEL_WORKERS, which the main step's
// executor takes) while it lives.
struct WorkerCount {
    explicit WorkerCount(int count) { setenv(kWorkersVariable, std::to_string(count).c_str(), 1); }
    ~WorkerCount() { unsetenv(kWorkersVariable); }
};

// The real values (value(result, zone)), the envelope of every zone (its
// least and largest run value and its four percentiles) and the summary's
// run count of a row routine's result: run to its end as the run controller
// runs it, on 1 and on 8 workers (first two), and its statistic on the
// calling thread with 3 workers (last); the routine's seed 7 in each. They
// must agree bit for bit.
template <class Definition, class Settings, class Value>
std::array<std::vector<double>, 3> RunValuesOnAnyWorkers(
    const Definition& definition, const Settings& settings, CPointSet& set, Value value)
{
    std::array<std::vector<double>, 3> values;
    const auto take = [&](const auto& result, std::vector<double>& v) {
        if (!result.complete) {
            ADD_FAILURE() << "no complete result";
            return;
        }
        v.push_back(result.summary.runs);
        for (int i = 0; i < set.GetCount(); ++i) {
            v.push_back(value(result, i));
            const CEnvelope& e = result.Envelope(i);
            v.insert(v.end(), {e.min, e.p005, e.p025, e.p975, e.p995, e.max});
        }
    };
    for (const int workers : {1, 8}) {
        const WorkerCount count(workers);
        HeadlessRun run(workers);
        auto routine = MakeRoutine(definition, settings);
        WorkersEnd end {run};
        EXPECT_TRUE(RunZonesToEnd(run, *routine, set)) << workers;
        if (!routine->GetResult()) {
            ADD_FAILURE() << "no result on " << workers;
            continue;
        }
        take(*routine->GetResult(), values[workers == 1 ? 0 : 1]);
    }
    take(CallRowStatistic(definition, &set, settings, {.seed = 7, .workers = 3}), values[2]);
    return values;
}

// The values of a statistic in each of its runs, sorted zone by zone, from
// its runs' intensities (runIntensities(run), runs 1..R) and the statistic
// of a set of intensities computed directly (valuesOf(intensities): one
// value a zone).
template <class RunIntensities, class ValuesOf>
std::vector<std::vector<double>> SortedRunValues(int runs, int zones, RunIntensities runIntensities, ValuesOf valuesOf)
{
    std::vector<std::vector<double>> byZone(static_cast<std::size_t>(zones));
    for (int r = 1; r <= runs; ++r) {
        const std::vector<double> values = valuesOf(runIntensities(r));
        for (int i = 0; i < zones; ++i)
            byZone[static_cast<std::size_t>(i)].push_back(values[static_cast<std::size_t>(i)]);
    }
    for (std::vector<double>& values : byZone)
        std::sort(values.begin(), values.end());
    return byZone;
}

// A row routine's statistic on the calling thread (the routine's seed 7)
// with a progress that says stop from the start.
template <class Definition, class Settings>
auto StoppedStatistic(const Definition& definition, const CPointSet& set, const Settings& settings)
{
    class CStopped : public CProgress {
    public:
        bool IsStopped() const override { return true; }
    } stopped;
    return CallRowStatistic(definition, &set, settings, {.seed = 7, .progress = &stopped});
}

// The message lines of a row routine of zones run to its end on 3000 zones
// with the settings given (run counts beyond what a machine holds), and
// whether it left a complete result.
template <class Definition, class Settings>
std::pair<std::vector<std::string>, bool> ZoneRoutineMessages(const Definition& definition, const Settings& settings)
{
    std::vector<TestRecord> records;
    for (int i = 0; i < 3000; ++i)
        records.push_back(TestRecord {(i % 60) * 100.0, (i / 60) * 100.0, 1.0, 1.0 + i % 7, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    source.m_hasIntensity = 1;
    CPointSet set(source);
    HeadlessRun run(2);
    auto routine = MakeRoutine(definition, settings);
    WorkersEnd end {run};
    EXPECT_TRUE(RunZonesToEnd(run, *routine, set));
    return {routine->GetMessageLines(), routine->GetResult() && routine->GetResult()->complete};
}
