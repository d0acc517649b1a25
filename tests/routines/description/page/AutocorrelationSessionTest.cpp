// The example session of the Spatial Autocorrelation page: the program run
// offscreen on examples/autocorrelation.script, its saved reports checked
// against tools/verify/autocorrelation_reference.R and its dumps read back.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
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

#include "app/calc/SimulationData.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {
// Finds the text as it stands, so the spacing, dots and leading blanks inside the part count,
// while anything may follow it.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

// The parameter file and the script are copied with their paths turned to the test folder, the
// program runs once, and every check below reads what that run left on disk.
TEST(AutocorrelationSession, TheExampleSessionReportsTheCheckedValuesAndDumpsItsRuns)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    // The inner replacement runs first, so the folder's own path goes in last and is never
    // rewritten, even if it contains "examples/".
    auto moved = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, "examples/", root + "/examples/"), "output/autocorrelation",
                          folder.Path());
    };
    for (const char* sub : {"plain", "adjusted", "dumps"})
        std::filesystem::create_directories(folder / sub);
    {
        // The block closes the stream, so the whole file is on disk before the program starts.
        // Binary mode keeps the line endings as they were read.
        std::ofstream out(folder / "autocorrelation.param", std::ios::binary);
        out << moved(ReadText(root + "/examples/autocorrelation.param"));
    }
    // The parameter file is replaced by its full name and not through moved(), which would lead
    // the script to the original under the root, with its output paths unchanged.
    std::string script = ReplaceAll(ReadText(root + "/examples/autocorrelation.script"),
                                    "examples/autocorrelation.param", folder / "autocorrelation.param");
    script = ReplaceAll(script, "output/autocorrelation", folder.Path());
    const RunResult run = RunProgram(folder, script, 600);
    // Stops here on a failed run, since the checks below would only report missing files.
    ASSERT_EQ(run.status, 0) << run.errors;

    // tools/verify/autocorrelation_reference.R on examples/incidents.txt.
    const std::string moran = ReadText(folder / "plain/MoranI.txt");
    EXPECT_TRUE(Contains(moran, "Sample size .......................: 240")) << moran;
    EXPECT_TRUE(Contains(moran, "Moran's \"I\" .......................:    -0.009383")) << moran;
    // The expected value depends on the sample size alone: -1 / (240 - 1) = -0.004184.
    EXPECT_TRUE(Contains(moran, "Spatially random (expected) \"I\" ...:    -0.004184")) << moran;
    EXPECT_TRUE(Contains(moran, "Standard error of \"I\".......... ...:     0.024500")) << moran;
    // Z is the distance from the expected value in standard errors: (-0.009383 + 0.004184) /
    // 0.024500 is about -0.2122.
    EXPECT_TRUE(Contains(moran, "Normality significance (Z) ........:    -0.212205")) << moran;
    EXPECT_TRUE(Contains(moran, "Randomization significance (Z) ....:    -0.211699")) << moran;
    const std::string geary = ReadText(folder / "plain/GearyC.txt");
    EXPECT_TRUE(Contains(geary, "Geary's \"C\" .......................:     0.961609")) << geary;
    EXPECT_TRUE(Contains(geary, "Standard error of \"C\"..............:     0.051844")) << geary;
    // Geary's C is measured against 1: (0.961609 - 1) / 0.051844 = -0.7405, the sign showing a C
    // below its expected value.
    EXPECT_TRUE(Contains(geary, "Normality significance (Z).........:    -0.740510")) << geary;
    const std::string g = ReadText(folder / "plain/Getis-Ord.txt");
    EXPECT_TRUE(Contains(g, "Getis-Ord General \"G\" ...............:      0.192422")) << g;
    EXPECT_TRUE(Contains(g, "Spatially random (expected) \"G\" .....:      0.196234")) << g;
    EXPECT_TRUE(Contains(g, "Standard error of \"G\" ...............:      0.004617")) << g;
    EXPECT_TRUE(Contains(g, "Normality significance of \"G\" .......:     -0.825675")) << g;
    // Of the percentile table only the heading and two row labels are checked; its values are left
    // unpinned.
    EXPECT_TRUE(Contains(g, "    Percentile            G               ")) << g;
    EXPECT_TRUE(Contains(g, "           Min        ")) << g;
    EXPECT_TRUE(Contains(g, "          99.5        ")) << g;
    EXPECT_FALSE(Contains(g, "Running Simulation")) << g;
    const std::string adjusted = ReadText(folder / "adjusted/MoranI.txt");
    EXPECT_TRUE(Contains(adjusted, "Moran's \"I\" .......................:    -0.006966")) << adjusted;
    EXPECT_TRUE(Contains(adjusted, "Normality significance (Z) ........:    -0.568262")) << adjusted;
    EXPECT_TRUE(Contains(adjusted, "Randomization significance (Z) ....:    -0.567974")) << adjusted;
    EXPECT_FALSE(std::filesystem::exists(folder / "adjusted/GearyC.txt"));

    // Every run's permuted intensities, read back.
    for (int r = 1; r <= 99; ++r) {
        // Runs are numbered from 1, and the name comes from the helper in app/calc, so the test
        // follows a change made there.
        const std::string path = SimulatedDataPath(folder / "dumps", "Getis-Ord", r);
        CDbfFile table;
        ASSERT_TRUE(table.Open(path, true)) << path;
        EXPECT_EQ(table.GetRecordCount(), 240) << path;
        const int fi = table.FindField("I");
        // A missing column has to stop the test, because the index is used for every read below.
        ASSERT_GE(fi, 0);
        double sum = 0.0;
        for (int i = 0; i < 240; ++i)
            sum += table.ReadDouble(i, fi);
        // A permutation only moves the intensities between the points, so the sum is the same in
        // every run; a value lost or drawn twice would normally shift it. The sum says nothing
        // about whether the order changed.
        EXPECT_NEAR(sum, 733.0, 1e-6) << path; // the incidents' intensities sum to 733
    }
}
