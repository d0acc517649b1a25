#pragma once
// Running the zone routines with row workers (no page window).
#include <array>
#include <memory>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "data/PointSet.h"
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

// The run values (value(result, run, zone) for runs 0..runs) and the four
// envelope values of every zone of a row routine's result, from a routine
// started as usual (first) and from one whose rows all come before its
// thread starts (second: the workers draw the runs or wait for them). The
// two must agree bit for bit.
template <class Definition, class Settings, class Value>
std::array<std::vector<double>, 2> RowRunValuesEarlyAndLate(
    const Definition& definition, const Settings& settings, CPointSet& set, int workers, int runs, Value value)
{
    std::array<std::vector<double>, 2> values;
    for (int late = 0; late < 2; ++late) {
        HeadlessRun run(workers);
        auto routine = MakeRoutine(definition, settings);
        WorkersEnd end {run};
        bool complete = false;
        if (late) {
            routine->CreateThread(true);
            routine->Init(&set, nullptr, &run);
            routine->SetSeed(7);
            run.rowJobs.StartQueuedJobs();
            EXPECT_TRUE(run.WaitWorkersEnded());
            routine->ResumeThread();
            complete = WaitFor(
                [&] {
                    FakePage* page = HeadlessRun::Page(*routine);
                    return page && page->HasLine("    Displaying");
                },
                20000);
            run.Close(*routine);
        } else {
            complete = RunZonesToEnd(run, *routine, set);
        }
        EXPECT_TRUE(complete) << (late ? "rows before the thread" : "started as usual");
        const auto& result = routine->GetResult();
        if (!result || !result->complete) {
            ADD_FAILURE() << "no complete result " << late;
            continue;
        }
        std::vector<double>& v = values[static_cast<std::size_t>(late)];
        for (int i = 0; i < set.GetCount(); ++i) {
            for (int r = 0; r <= runs; ++r)
                v.push_back(value(*result, r, i));
            const CEnvelope& e = result->Envelope(i);
            v.insert(v.end(), {e.p005, e.p025, e.p975, e.p995});
        }
    }
    return values;
}
