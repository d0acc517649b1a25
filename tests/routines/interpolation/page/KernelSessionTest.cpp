// The example session of kernel density: examples/kernel.param (the example
// incidents as primary file, the prior series as secondary file, a generated
// reference grid) run by the program offscreen. Grid values from
// tools/verify/kernel_examples_reference.py (numpy).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestFolder.h"

#include "tests/support/ProgramRun.h"

namespace {

// Both dimensions come from the file's header, and the cells are addressed as values[row][column],
// counted from zero at the top left.
struct AsciiGrid {
    int columns = 0, rows = 0;
    std::vector<std::vector<double>> values; // top row first
};

// Extraction with >> skips any whitespace, so line breaks in the file carry no meaning: the header
// counts alone decide where one row ends and the next begins.
AsciiGrid ReadGrid(const std::string& path)
{
    AsciiGrid grid;
    std::istringstream in(ReadText(path));
    std::string key;
    double value = 0;
    // The file must open with six key and number pairs, in any order. Pairs other than ncols and
    // nrows are read only to move the stream on to the first cell; with just five pairs, the first
    // two cells would be swallowed as a sixth.
    for (int k = 0; k < 6 && in >> key >> value; ++k) {
        if (key == "ncols")
            grid.columns = static_cast<int>(value);
        if (key == "nrows")
            grid.rows = static_cast<int>(value);
    }
    for (int r = 0; r < grid.rows; ++r) {
        // A row is added before its cells are read, so values has one entry per header row even
        // when the numbers run out; the rows after that point are then short or empty.
        grid.values.emplace_back();
        for (int c = 0; c < grid.columns && in >> value; ++c)
            grid.values.back().push_back(value);
    }
    return grid;
}

// One total covers every cell, so a deviation outside the few cells compared one by one still
// shows. There is no filter: a cell holding a no-data marker would be added like any other number.
double Sum(const AsciiGrid& grid)
{
    double sum = 0;
    for (const auto& row : grid.values)
        for (double v : row)
            sum += v;
    return sum;
}
} // namespace

TEST(KernelSession, TheExampleGridsOfTheSingleAndTheDualEstimate)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    // Inputs are pointed at the source tree and outputs at the test's own folder. The parameters
    // name both by relative paths, which would otherwise depend on the directory the program is
    // started from.
    auto moved = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, "examples/", root + "/examples/"), "output/demo", folder.Path());
    };
    std::filesystem::create_directories(folder / "kernel/results");
    {
        // The inner block closes the stream, so the parameters are completely on disk before the
        // program opens them. Binary mode keeps the line ends as they were read.
        std::ofstream out(folder / "kernel.param", std::ios::binary);
        out << moved(ReadText(root + "/examples/kernel.param"));
    }
    // The script has to load the rewritten copy of the parameters; left alone it would name the
    // original, whose output paths still lead to output/demo.
    std::string script = ReplaceAll(ReadText(root + "/examples/kernel.script"), "examples/kernel.param", folder / "kernel.param");
    script = ReplaceAll(script, "output/demo", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    // A failed run stops the test here with the program's error text, instead of a row of
    // confusing mismatches on missing reports.
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string single = ReadText(folder / "kernel/results/KernelDensity.txt");
    EXPECT_NE(single.find("    Probability function...: Quartic"), std::string::npos) << single;
    // 3600 is the 60 x 60 grid checked cell by cell further down.
    EXPECT_NE(single.find("    Reference points.......: 3600"), std::string::npos) << single;
    EXPECT_NE(single.find("    Incident points........: 240"), std::string::npos) << single;
    EXPECT_NE(single.find("    Type of calculation....: Relative densities"), std::string::npos) << single;
    const std::string dual = ReadText(folder / "kernel/results/DualKernel.txt");
    EXPECT_NE(dual.find("    Numerator points.......: 240"), std::string::npos) << dual;
    // The numerator repeats the 240 incidents of the single estimate, while the 180 denominator
    // points come from the secondary file.
    EXPECT_NE(dual.find("    Denominator points.....: 180"), std::string::npos) << dual;
    EXPECT_NE(dual.find("    Type of comparison.....: Ratio of densities"), std::string::npos) << dual;

    struct Expected {
        const char* file;
        // r10c20 is the cell in row 10, column 20, counted from zero with the top row first; first
        // is the cell at 0, 0.
        double sum, first, r10c20, r30c30, r45c12;
    } grids[] = {
        {"kernel/Kharrowgate.asc", 41594.5728000000, 0.7950883174, 2.5420964552, 34.4202596878, 106.1184246336},
        {"kernel/DKharrowgate.asc", 12161943.0171334557, 1721.1274574556, 0.1263397114, 1.8566578441, 5.4748656341},
    };
    for (const Expected& e : grids) {
        SCOPED_TRACE(e.file);
        const AsciiGrid grid = ReadGrid(folder / e.file);
        // The dimensions are asserted, not just expected, because the fixed indexes below, up to
        // row 45 and column 30, rely on them.
        ASSERT_EQ(grid.columns, 60);
        ASSERT_EQ(grid.rows, 60);
        ASSERT_EQ(grid.values.size(), 60u);
        EXPECT_NEAR(Sum(grid), e.sum, e.sum * 1e-9);
        // The tolerance joins an absolute part, which covers expected values printed with ten
        // decimals, and a relative part for large cells: 0.795 is allowed about 2.8e-10, 1721.127
        // about 1.7e-7.
        EXPECT_NEAR(grid.values[0][0], e.first, 2e-10 + e.first * 1e-10);
        EXPECT_NEAR(grid.values[10][20], e.r10c20, 2e-10 + e.r10c20 * 1e-10);
        EXPECT_NEAR(grid.values[30][30], e.r30c30, 2e-10 + e.r30c30 * 1e-10);
        EXPECT_NEAR(grid.values[45][12], e.r45c12, 2e-10 + e.r45c12 * 1e-10);
    }
}

TEST(KernelSession, GridsAsShapefileLayers)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    std::filesystem::create_directories(folder / "kernel/results");
    std::string param = ReplaceAll(ReplaceAll(ReadText(root + "/examples/kernel.param"), "examples/", root + "/examples/"),
                                   "output/demo", folder.Path());
    // Both estimates write their cells as shapefile layers instead.
    param = ReplaceAll(param, "out_filetype=64", "out_filetype=2");
    // harrowgate.asc is the common end of both grid names, so this one replacement covers the
    // single and the dual layer.
    param = ReplaceAll(param, "harrowgate.asc", "harrowgate.shp");
    {
        std::ofstream out(folder / "kernel.param", std::ios::binary);
        out << param;
    }
    std::string script = ReplaceAll(ReadText(root + "/examples/kernel.script"), "examples/kernel.param", folder / "kernel.param");
    script = ReplaceAll(script, "output/demo", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    ASSERT_EQ(run.status, 0) << run.errors;
    // A shapefile layer is three files that belong together: shapes, index and attributes.
    for (const char* layer : {"kernel/Kharrowgate", "kernel/DKharrowgate"})
        for (const char* extension : {".shp", ".shx", ".dbf"})
            EXPECT_TRUE(std::filesystem::exists(folder / (std::string(layer) + extension))) << layer << extension;
    // 3600 polygons: the shapefile's records follow its 100-byte header.
    EXPECT_GT(std::filesystem::file_size(folder / "kernel/Kharrowgate.shp"), 3600u * 100u);
}

// Journey to crime of the example series (examples/jtc.param) over the
// generated grid; values from tools/verify/jtc_examples_reference.py.
TEST(JtcSession, TheExampleSeriesPeaksWhereNumpySays)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    std::filesystem::create_directories(folder / "jtc/results");
    {
        std::ofstream out(folder / "jtc.param", std::ios::binary);
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/jtc.param"), "examples/", root + "/examples/"),
                          "output/demo", folder.Path());
    }
    std::string script = ReplaceAll(ReadText(root + "/examples/jtc.script"), "examples/jtc.param", folder / "jtc.param");
    script = ReplaceAll(script, "output/demo", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string report = ReadText(folder / "jtc/results/Jtc.txt");
    for (const char* line : {"    Probability function......: Distance decay (negative exponential)",
                             "    Reference points..........: 3600", "    Location points...........: 12",
                             "    Peak likelihood location..: 1773", "    Peak likelihood...........: 22.229238",
                             "    X-coordinate..............: 2151250.000000",
                             "    Y-coordinate..............: 619750.000000"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    const AsciiGrid grid = ReadGrid(folder / "jtc/JTCseries.asc");
    ASSERT_EQ(grid.columns, 60);
    ASSERT_EQ(grid.rows, 60);
    // The tolerance is absolute here: 1e-5 on a sum of about 71614 is a relative error near
    // 1.4e-10.
    EXPECT_NEAR(Sum(grid), 71614.1305508081, 1e-5);
}

// The same series with the curve calibrated from the example pairs
// (examples/jtc_calibrated.param, examples/jtc_curve.txt); values from
// tools/verify/jtc_examples_reference.py.
TEST(JtcSession, TheExampleSeriesWithTheCalibratedCurve)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    std::filesystem::create_directories(folder / "jtc/calibrated");
    {
        std::ofstream out(folder / "jtc.param", std::ios::binary);
        // The rewrite of examples/ also has to reach the path of the curve file, since the
        // calibrated run reads it in addition to the series.
        out << ReplaceAll(ReplaceAll(ReadText(root + "/examples/jtc_calibrated.param"), "examples/", root + "/examples/"),
                          "output/demo", folder.Path());
    }
    std::string script =
        ReplaceAll(ReadText(root + "/examples/jtc_calibrated.script"), "examples/jtc_calibrated.param", folder / "jtc.param");
    script = ReplaceAll(script, "output/demo", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string report = ReadText(folder / "jtc/calibrated/Jtc.txt");
    // The two peaks can be checked against each other: 1717 is 56 below the 1773 of the decay
    // curve, which is one row of 60 back and four columns on. The coordinates agree, with Y 500
    // lower and X 2000 higher at 500 per cell.
    for (const char* line : {"    Probability function......: Calibrated distribution",
                             "    Reference points..........: 3600", "    Location points...........: 12",
                             "    Peak likelihood location..: 1717", "    Peak likelihood...........: 90.907024",
                             "    X-coordinate..............: 2153250.000000",
                             "    Y-coordinate..............: 619250.000000"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    const AsciiGrid grid = ReadGrid(folder / "jtc/JTCcurve.asc");
    ASSERT_EQ(grid.columns, 60);
    ASSERT_EQ(grid.rows, 60);
    EXPECT_NEAR(Sum(grid), 77975.6251239118, 1e-4);
}
