// The diagnostics routine matches point i of the data set with the i-th valid
// record of the table: when the counts differ it says so and writes no
// statistic. Its whole page against the golden pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "routines/tripgeneration/CalcSkewness.h"
#include "routines/tripgeneration/TripGenerationClasses.h"
#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/TestFolder.h"

namespace {
void MakeTable(const std::string& path, int records)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const char* name : {"X", "Y", "CRIMES", "X1"})
        ASSERT_TRUE(table.AddField(name, CDbfFile::FIELD_DECIMAL, 12, 3));
    for (int r = 0; r < records; ++r) {
        const double values[4]
            = {static_cast<double>(r % 5), static_cast<double>(r / 5), static_cast<double>(r % 4 + 1), 0.5 * r};
        for (int f = 0; f < 4; ++f)
            table.WriteDouble(r, f, values[f]);
    }
    table.Close();
}

std::unique_ptr<CPointSet> Zones(int points)
{
    std::vector<TestRecord> records;
    for (int i = 0; i < points; ++i)
        records.push_back(TestRecord {static_cast<double>(i % 5), static_cast<double>(i / 5), 1, 1, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

CTripGenSettings Settings(const std::string& table)
{
    CTripGenSettings s;
    s.dataFileName = table;
    s.dependentVariable = "CRIMES";
    s.independentVariables = {"X1"};
    s.xColumn = "X";
    s.yColumn = "Y";
    return s;
}

CVariableDiagnosticsResult Diagnose(const std::string& table, int points)
{
    const std::unique_ptr<CPointSet> set = Zones(points);
    return CallRowStatistic(kTripGenerationDiagnosticsRoutine, set.get(), Settings(table));
}

// The page of the routine run as the run controller would.
std::vector<std::string> RunDiagnostics(const std::string& table, int points)
{
    const std::unique_ptr<CPointSet> set = Zones(points);
    CTripGenerationDiagnosticsRoutine routine(kTripGenerationDiagnosticsRoutine, Settings(table), CRunContext());
    const RoutineOutput run = RunRoutineToEnd(routine, set.get(),
        {.done = UntilPageShows({" Pseudo-tolerance test for independent variables",
             "------------------- ERROR MESSAGE -------------------"}),
            .timeoutMs = 5000});
    EXPECT_TRUE(run.done);
    EXPECT_TRUE(run.ended);
    return run.page;
}

} // namespace

TEST(CCalcSkewness, APointCountOtherThanTheTablesValidRecordsIsRefused)
{
    TestFolder folder;
    const std::string table = folder / "zones.dbf";
    MakeTable(table, 14);
    const CVariableDiagnosticsResult matched = Diagnose(table, 14);
    EXPECT_TRUE(matched.failure.empty());
    EXPECT_EQ(matched.data.Count(), 14);
    EXPECT_TRUE(matched.figures.spatial);
    EXPECT_EQ(matched.figures.tolerances, std::vector<double> {1.0});
    const CVariableDiagnosticsResult refused = Diagnose(table, 13);
    EXPECT_EQ(refused.failure,
        std::vector<std::string> {"The data set has 13 points but the data file has 14 valid records."});
    EXPECT_TRUE(refused.figures.tolerances.empty());
}

// The figures of the zones: CRIMES 1, 2, 3, 4, ... (mean 2.428571), on a
// grid of unit spacing (every nearest neighbour at 1).
TEST(CCalcSkewness, TheFiguresOfTheZones)
{
    TestFolder folder;
    const std::string table = folder / "zones.dbf";
    MakeTable(table, 14);
    const CVariableDiagnosticsResult result = Diagnose(table, 14);
    ASSERT_EQ(result.figures.ranges.size(), 2u);
    EXPECT_EQ(result.figures.ranges[0].min, 1.0);
    EXPECT_EQ(result.figures.ranges[0].max, 4.0);
    EXPECT_EQ(result.figures.ranges[1].max, 6.5);
    EXPECT_EQ(result.figures.total, 33.0);
    EXPECT_DOUBLE_EQ(result.figures.meanNearest, 1.0);
    EXPECT_EQ(result.figures.skewness.g, SkewnessTest(result.data.y).g);
    EXPECT_EQ(result.figures.moran.i, MoranDiagnostic(result.totals, 14).i);
    // The diagnostics row (38) starts it.
    const std::vector<CRoutineClass> classes = RowClasses(TripGenerationRows());
    EXPECT_TRUE(std::any_of(
        classes.begin(), classes.end(), [](const CRoutineClass& c) { return c.name == "CCalcSkewness"; }));
}

// The whole page as before: the report of the zones and the refusal of a
// point count that is not the table's.
TEST(CCalcSkewness, ItsPagesAreAsBefore)
{
    TestFolder folder;
    const std::string table = folder / "zones.dbf";
    MakeTable(table, 14);
    ExpectGolden(RunDiagnostics(table, 14), "diagnostics_report.txt");
    ExpectGolden(RunDiagnostics(table, 13), "diagnostics_mismatch.txt");
}
