#pragma once
// What the tests of the travel-demand routines over zones share: the zones
// as a point set (projected, feet), the zone tables they read (ids and,
// where named, a value per zone) and a routine run on row workers to its end.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"

// The zones' places (members x and y) as a point set in feet.
template <class Zone, std::size_t N>
std::unique_ptr<CPointSet> ZoneSet(const Zone (&zones)[N])
{
    std::vector<TestRecord> records;
    for (const Zone& z : zones)
        records.push_back({z.x, z.y, 1, 1, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// A zone table: the text field `idField` (10 wide) holding each zone's id as
// `idText` writes it and, when `valueField` is named, a decimal field (12.4)
// holding `value` of each zone.
template <class Zone, std::size_t N>
void WriteZoneTable(const std::string& path, const Zone (&zones)[N], const std::string& idField,
                    const std::function<std::string(const Zone&)>& idText, const std::string& valueField = "",
                    const std::function<double(const Zone&)>& value = nullptr)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    ASSERT_TRUE(table.AddField(idField, CDbfFile::FIELD_TEXT, 10, 0));
    if (!valueField.empty()) {
        ASSERT_TRUE(table.AddField(valueField, CDbfFile::FIELD_DECIMAL, 12, 4));
    }
    for (std::size_t i = 0; i < N; ++i) {
        table.WriteText(static_cast<int>(i), 0, idText(zones[i]));
        if (!valueField.empty())
            table.WriteDouble(static_cast<int>(i), 1, value(zones[i]));
    }
    table.Close();
}

// A Poisson trip-generation calibration by maximum likelihood of the
// table's dependent on the independents (POP and JOBS its X and Y), its
// tables named after "cal.dbf" in the folder.
inline CTripGenSettings PoissonTripGeneration(const std::string& table, const std::string& dependent,
                                              const std::vector<std::string>& independents, const std::string& folder)
{
    CTripGenSettings c;
    c.calibrateModel = true;
    c.estimationMethod = EstimationMethod::Mle;
    c.dataFileName = table;
    c.dependentType = DependentType::Poisson;
    c.dispersion = Dispersion::Poisson;
    c.dependentName = c.dependentVariable = dependent;
    c.independentVariables = independents;
    c.xColumn = "POP";
    c.yColumn = "JOBS";
    c.resultOutput = COutputSelection(OUTPUT_DBF, folder + "/cal.dbf");
    c.coefficientOutput = COutputSelection(OUTPUT_DBF, folder + "/cal.dbf");
    return c;
}

// Runs the routine on `workers` row workers until `done` holds for the run,
// then lets its thread quit and waits for the workers. `done` reads what the
// routine told the run (FinishedAt, under the run's lock), never the
// routine's own members that its thread writes.
using RunEnd = std::function<bool(const HeadlessRun& run)>;
template <class Routine>
void RunToItsEnd(Routine& routine, CPointSet* primary, CPointSet* secondary, int workers, const RunEnd& done)
{
    HeadlessRun run(workers);
    run.StartRows(routine, primary, secondary);
    ASSERT_TRUE(WaitFor([&] { return done(run); }, 60000));
    routine.PostThreadMsg(WM_QUIT);
    routine.Join();
    ASSERT_TRUE(run.WaitWorkersEnded());
}
