// The example correlogram session: the program run offscreen on
// examples/correlogram.script, its reports and tables checked against
// tools/verify/correlogram_reference.R.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/formats/DbfFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

// One run of the program is checked in three forms: the text reports, the DBF tables and the dumps
// of the permutation runs. The first bin of each statistic is pinned to the same number in its
// report and in its table, so the two cannot drift apart.
TEST(CorrelogramSession, TheExampleSessionReportsTheCheckedBandsAndWritesItsTables)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    auto moved = [&](const std::string& text) {
        // The output path is replaced last, so the test folder's name is not searched for
        // "examples/" itself.
        return ReplaceAll(ReplaceAll(text, "examples/", root + "/examples/"), "output/correlogram",
                          folder.Path());
    };
    for (const char* sub : {"results", "tables", "dumps"})
        std::filesystem::create_directories(folder / sub);
    {
        std::ofstream out(folder / "correlogram.param", std::ios::binary);
        out << moved(ReadText(root + "/examples/correlogram.param"));
    }
    // The full name of the parameter file is replaced so that the script loads the copy written
    // above, whose output goes to the test folder.
    std::string script = ReplaceAll(ReadText(root + "/examples/correlogram.script"), "examples/correlogram.param",
                                    folder / "correlogram.param");
    script = ReplaceAll(script, "output/correlogram", folder.Path());
    const RunResult run = RunProgram(folder, script, 600);
    ASSERT_EQ(run.status, 0) << run.errors;

    // tools/verify/correlogram_reference.R on examples/incidents.txt (width 3966.172895 ft).
    const std::string moran = ReadText(folder / "results/MoranCorr.txt");
    // Ten bins of one width: 10 * 3966.172895 gives 39661.72895, and the last digits differ only
    // because the width is shown rounded.
    EXPECT_NE(moran.find("    Maximum distance............:  39661.728949 Feet"), std::string::npos) << moran;
    EXPECT_NE(moran.find("      1     3966.172895       -0.021315"), std::string::npos) << moran;
    EXPECT_NE(moran.find("     10    39661.728949       -0.006966"), std::string::npos) << moran;
    const std::string geary = ReadText(folder / "results/GearyCorr.txt");
    EXPECT_NE(geary.find("      1     3966.172895        0.951335"), std::string::npos) << geary;
    EXPECT_NE(geary.find("     10    39661.728949        2.374857"), std::string::npos) << geary;
    const std::string g = ReadText(folder / "results/GetisOrdCorr.txt");
    EXPECT_NE(g.find("      1     3966.172895        0.165819        0.167852"), std::string::npos) << g;
    // G is the share of the intensity products that comes from pairs within the distance, so it
    // reaches 1 once the last bin takes in every pair.
    EXPECT_NE(g.find("     10    39661.728949        1.000000        1.000000"), std::string::npos) << g;
    for (const std::string* report : {&moran, &geary, &g})
        EXPECT_EQ(report->find("Running simulation"), std::string::npos) << *report;

    struct Table {
        const char* file;
        const char* value;
        double first;
    };
    // The saved name is followed by the data file's name, "incidents". The Getis-Ord table keeps
    // its hyphen, while the report and the dumps are spelled GetisOrdCorr.
    for (const Table& t : {Table{"tables/MoranCorrincidents.dbf", "I", -0.021315},
                           Table{"tables/GearyCorrincidents.dbf", "C", 0.951335},
                           Table{"tables/Getis-OrdCorrincidents.dbf", "G", 0.165819}}) {
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / t.file, true)) << t.file;
        // One record for each bin, the nearest first, so record 0 below is the report's bin 1.
        EXPECT_EQ(table.GetRecordCount(), 10) << t.file;
        const int value = table.FindField(t.value);
        ASSERT_GE(value, 0) << t.file;
        // The expected values are rounded to six decimals and may be off by 5e-7, which the
        // tolerance covers.
        EXPECT_NEAR(table.ReadDouble(0, value), t.first, 1e-6) << t.file;
        // The field name has an underscore for the decimal point, as in "I97_5"; only its presence
        // is checked.
        EXPECT_GE(table.FindField(std::string(t.value) + "97_5"), 0) << t.file;
    }
    // The first, a middle and the last run stand for the rest, each from a different statistic.
    for (const char* dump : {"dumps/sim_data_MoranCorr_99.dbf", "dumps/sim_data_GearyCorr_1.dbf",
                             "dumps/sim_data_GetisOrdCorr_50.dbf"})
        EXPECT_TRUE(std::filesystem::exists(folder / dump)) << dump;
    EXPECT_TRUE(std::filesystem::exists(folder / "results-window.png"));
}
