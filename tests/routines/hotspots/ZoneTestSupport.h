#pragma once
// Running the zone routines with row workers (no page window).
#include <memory>
#include <vector>

#include "data/PointSet.h"
#include "tests/app/calc/FakeRun.h"
#include "tests/routines/hotspots/ZoneFixture.h"
#include "tests/support/PointSources.h"

// The zone fixture as a primary set: intensity (and weight, when asked) from
// the fixture's values; coordinates divided by `scale` (5280: miles).
inline std::unique_ptr<CPointSet> MakeZoneSet(bool intensity = true, bool weight = false, int unit = DATA_FEET,
                                              double scale = 1.0)
{
    std::vector<TestRecord> records;
    for (const auto& z : kZoneFixture)
        records.push_back(TestRecord{z[0] / scale, z[1] / scale, weight ? z[2] : 1.0, intensity ? z[2] : 0.0, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, unit, TIME_DAYS);
    source.m_hasIntensity = intensity ? 1 : 0;
    source.m_hasWeight = weight ? 1 : 0;
    return std::make_unique<CPointSet>(source);
}

// Declared after the routines, so it goes first: workers end before the
// routines are freed.
struct ZoneWorkersEnd {
    FakeRun& run;
    ~ZoneWorkersEnd() { run.WaitWorkersEnded(); }
};

inline void StartZones(FakeRun& run, CCalcThread& routine, CPointSet& set)
{
    run.Start(routine, &set);
    run.rowJobs.StartQueuedJobs();
}

inline void CloseZones(FakeRun& run, CCalcThread& routine)
{
    if (FakePage* page = dynamic_cast<FakePage*>(routine.GetResultPage()))
        page->CloseWindow();
    run.WaitEnded(&routine, 10000);
}

inline FakePage* ZonePage(CCalcThread& routine)
{
    return dynamic_cast<FakePage*>(routine.GetResultPage());
}
