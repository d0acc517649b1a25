// The example session of head-bang smoothing (examples/headbang.script): the
// example zones' crime rate, count and created rate smoothed, then the
// smoothed rates interpolated to the example grid in each output type, run by
// the program offscreen. Values from tools/verify/headbang_reference.py
// ("examples"), which also reads the session's tables and grids back with
// dbfread and GDAL.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {

// Reads an ASCII grid's text in two passes over one stream: up to six "key value" header pairs,
// then the numbers that follow, in file order. columns and rows are written only when "ncols" and
// "nrows" are met, so the caller must give them a starting value.
std::vector<double> ReadAsciiValues(const std::string& path, int& columns, int& rows)
{
    std::istringstream in(ReadText(path));
    std::string key;
    double value = 0;
    // The count is tested before the extraction, so after the sixth pair nothing more is taken and
    // the stream stands at the first cell. With a shorter header the first cells would be
    // swallowed here as keys and values.
    for (int k = 0; k < 6 && in >> key >> value; ++k) {
        if (key == "ncols")
            columns = static_cast<int>(value);
        if (key == "nrows")
            rows = static_cast<int>(value);
    }
    std::vector<double> values;
    // Reading ends at the end of the text or at the first token that is no number, so a damaged
    // grid gives too few values; the caller compares the size with 900.
    while (in >> value)
        values.push_back(value);
    return values;
}

} // namespace

TEST(HeadBangSession, TheExampleZonesSmoothedAndInterpolated)
{
    TestFolder folder;
    // Four levels up from the test data folder lies the root that holds "examples/".
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    for (const char* sub : {"tables", "grids", "results/rate", "results/count", "results/crate", "results/absolute",
                            "results/relative", "results/probabilities"})
        std::filesystem::create_directories(folder / sub);
    // Inputs keep coming from the examples folder, now by a path that does not depend on the
    // working directory, while what the session writes lands in the test's own folder.
    auto moved = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, "examples/", root + "/examples/"), "output/headbang", folder.Path());
    };
    for (const char* name : {"headbang_rate.param", "headbang_count.param", "headbang_crate.param",
                             "headbang_interp_absolute.param", "headbang_interp_relative.param",
                             "headbang_interp_probabilities.param"}) {
        std::ofstream out(folder / name, std::ios::binary);
        out << moved(ReadText(root + "/examples/" + name));
    }
    // The script has to name the rewritten copies made above, not the example files, or its output
    // would go to "output/headbang". The second replacement redirects the paths the script itself
    // holds.
    std::string script = ReplaceAll(ReadText(root + "/examples/headbang.script"), "examples/headbang_", folder / "headbang_");
    script = ReplaceAll(script, "output/headbang", folder.Path());
    // The status is asserted because the checks below read what this run wrote; the program's
    // error text is shown when it fails.
    const RunResult run = RunProgram(folder, script, 300);
    ASSERT_EQ(run.status, 0) << run.errors;

    // One smoothing run: name leads to "tables/<name>zones.dbf" and report to
    // "results/<report>/Head-Bang.txt". The zone numbers are record indexes counted from 0, so
    // zone63 is the last of the 64.
    struct Table {
        const char* name;
        const char* report;
        const char* typeLine;
        double sum, zone0, zone27, zone63;
    } tables[] = {
        {"RateHB", "rate", "    Type of intensity variable: [Rate]", 57.368727826523056, 0.37316296824748535,
         1.4812619923970534, 0.0},
        {"VolHB", "count", "    Type of intensity variable: [Volume]", 105.0, 1.0, 2.0, 0.0},
        {"CRateHB", "crate", "    Type of intensity variable: [Created Rate]", 66.26981220848253, 0.5672149744753262,
         1.2755102040816326, 0.5903187721369539},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        const std::string report = ReadText(folder / (std::string("results/") + t.report + "/Head-Bang.txt"));
        EXPECT_NE(report.find("    Sample size ..............: 64"), std::string::npos) << report;
        EXPECT_NE(report.find(t.typeLine), std::string::npos) << report;
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / (std::string("tables/") + t.name + "zones.dbf"), true));
        ASSERT_EQ(table.GetRecordCount(), 64);
        std::string id;
        int width = 0, decimals = 0;
        EXPECT_EQ(table.GetFieldInfo(0, id, width, decimals), CDbfFile::FIELD_TEXT);
        EXPECT_EQ(id, "ZONEID");
        // Six characters are compared, so blanks that pad the field do not matter.
        EXPECT_EQ(std::string(table.ReadFieldText(0, 0).get()).substr(0, 6), "Z01-01");
        double sum = 0.0;
        for (int r = 0; r < 64; ++r)
            sum += table.ReadDouble(r, 3);
        // Each of the 64 values may be off by 1e-6, so their sum may be off by 6.4e-5.
        EXPECT_NEAR(sum, t.sum, 64 * 1e-6);
        EXPECT_NEAR(table.ReadDouble(0, 3), t.zone0, 1e-6);
        EXPECT_NEAR(table.ReadDouble(27, 3), t.zone27, 1e-6);
        EXPECT_NEAR(table.ReadDouble(63, 3), t.zone63, 1e-6);
    }
    EXPECT_NE(ReadText(folder / "results/rate/Head-Bang.txt").find("    Baseline unit..........: per 1000"), std::string::npos);

    // The three output types are one surface scaled differently. The absolute sum is the smoothed
    // rates' sum, 57.3687, and the probabilities divide by it: 0.228947 / 57.3687 = 0.0039908, the
    // last row's maximum.
    struct Grid {
        const char* name;
        double sum, max;
    } grids[] = {{"absolute", 57.36872782652306, 0.22894697088473648},
                 {"relative", 1599.3483418389405, 6.382675233113038},
                 {"probabilities", 1.0, 0.003990797418012263}};
    for (const Grid& g : grids) {
        SCOPED_TRACE(g.name);
        int columns = 0, rows = 0;
        const std::vector<double> values = ReadAsciiValues(folder / (std::string("grids/IHB") + g.name + ".asc"), columns, rows);
        ASSERT_EQ(columns, 30);
        ASSERT_EQ(rows, 30);
        ASSERT_EQ(values.size(), 900u);
        double sum = 0.0;
        for (double v : values)
            sum += v;
        // The tolerance is relative because the sizes differ widely: the relative sum may be off
        // by 0.0016, the largest probability by only 4e-9.
        EXPECT_NEAR(sum, g.sum, g.sum * 1e-6);
        EXPECT_NEAR(*std::max_element(values.begin(), values.end()), g.max, g.max * 1e-6);
        const std::string report = ReadText(folder / (std::string("results/") + g.name + "/Interpolated Head-Bang.txt"));
        EXPECT_NE(report.find("    Reference points  ................: 900"), std::string::npos) << report;
        EXPECT_NE(report.find("   Incident points....................: 64"), std::string::npos) << report;
    }
}
