// The diagnostics routine matches point i of the data set with the i-th valid
// record of the table: when the counts differ it says so and writes no
// statistic.
#include <gtest/gtest.h>

#include <memory>

#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "routines/tripgeneration/CalcSkewness.h"
#include "routines/tripgeneration/TripGenerationSettings.h"
#include "tests/app/calc/FakeRun.h"
#include "tests/support/PointSources.h"
#include "tests/support/ReportLines.h"
#include "tests/support/TestFolder.h"

namespace {
void MakeTable(const std::string& path, int records)
{
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const char* name : {"X", "Y", "CRIMES", "X1"})
        ASSERT_TRUE(table.AddField(name, CDbfFile::FIELD_DECIMAL, 12, 3));
    for (int r = 0; r < records; ++r) {
        const double values[4] = {static_cast<double>(r % 5), static_cast<double>(r / 5), static_cast<double>(r % 4 + 1),
                                  0.5 * r};
        for (int f = 0; f < 4; ++f)
            table.WriteDouble(r, f, values[f]);
    }
    table.Close();
}

std::vector<std::string> RunDiagnostics(const std::string& table, int points)
{
    std::vector<TestRecord> records;
    for (int i = 0; i < points; ++i)
        records.push_back(TestRecord{static_cast<double>(i % 5), static_cast<double>(i / 5), 1, 1, 0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    CPointSet set(source);
    CTripGenSettings s;
    s.dataFileName = table;
    s.dependentVariable = "CRIMES";
    s.independentVariables = {"X1"};
    s.xColumn = "X";
    s.yColumn = "Y";
    FakeRun run(2);
    CCalcSkewness routine(s, CRunContext());
    WorkersEnd end{run};
    run.Start(routine, &set, nullptr);
    run.rowJobs.StartQueuedJobs();
    EXPECT_TRUE(WaitFor([&] {
        FakePage* page = run.LastPage();
        return page && (page->HasLine(" Pseudo-tolerance test for independent variables") ||
                        page->HasLine("------------------- ERROR MESSAGE -------------------"));
    }));
    const std::vector<std::string> lines = run.LastPage()->Lines();
    run.LastPage()->CloseWindow();
    EXPECT_TRUE(run.WaitEnded(&routine));
    routine.Join();
    return lines;
}

} // namespace

TEST(CCalcSkewness, APointCountOtherThanTheTablesValidRecordsIsRefused)
{
    TestFolder folder;
    const std::string table = folder / "zones.dbf";
    MakeTable(table, 14);
    const std::vector<std::string> matched = RunDiagnostics(table, 14);
    EXPECT_TRUE(Has(matched, " Pseudo-tolerance test for independent variables"));
    EXPECT_FALSE(Has(matched, "------------------- ERROR MESSAGE -------------------"));
    const std::vector<std::string> refused = RunDiagnostics(table, 13);
    EXPECT_TRUE(Has(refused, "------------------- ERROR MESSAGE -------------------"));
    EXPECT_TRUE(Has(refused, "The data set has 13 points but the data file has 14 valid records."));
    EXPECT_FALSE(Has(refused, " Pseudo-tolerance test for independent variables"));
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
