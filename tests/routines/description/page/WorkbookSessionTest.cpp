// The example workbook session: the program run offscreen on
// examples/workbook.script (an old .xls workbook as the primary file with a
// Jet table as the secondary file, then the Jet table as the primary file)
// and on examples/workbook_csv.script (the same data from comma-separated
// text). The six Spatial Distribution reports of both must agree line for
// line apart from their times, and hold the values of
// tools/verify/centrography_reference.py (numpy, scipy) on the same data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/TestFolder.h"

namespace {

const std::string kRoot = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
const std::string kOutput = "/tmp/zentrafel-workbook";
const char* const kReports[] = {"DMean", "Mcsd", "Sde", "Mcmd", "MdnCntr", "CHull"};

// Runs examples/<name>.script with its parameter files and outputs moved
// into the folder.
RunResult RunSession(const TestFolder& folder, const std::string& name, const std::vector<std::string>& params)
{
    std::string script = ReadText(kRoot + "/examples/" + name + ".script");
    for (const std::string& param : params) {
        {
            std::ofstream out(folder / param, std::ios::binary);
            out << ReplaceAll(ReadText(kRoot + "/examples/" + param), "examples/", kRoot + "/examples/");
        }
        script = ReplaceAll(script, "examples/" + param, folder / param);
    }
    return RunProgram(folder, ReplaceAll(script, kOutput, folder.Path()), 600);
}

std::vector<std::string> ReportLines(const TestFolder& folder, const std::string& run, const std::string& report)
{
    return SavedReportLines(ReadText(folder / (run + "/" + report + ".txt")), {"    Start time", "    End time"});
}

} // namespace

TEST(WorkbookSession, WorkbookAndJetTableGiveTheReportsOfTheSameDataReadFromText)
{
    TestFolder folder;
    for (const char* sub : {"xls", "jet", "csv", "jet_csv"})
        std::filesystem::create_directories(folder / sub);
    const RunResult declared = RunSession(folder, "workbook", {"workbook.param", "workbook_jet.param"});
    ASSERT_EQ(declared.status, 0) << declared.errors;
    const RunResult text = RunSession(folder, "workbook_csv", {"workbook_csv.param", "workbook_jet_csv.param"});
    ASSERT_EQ(text.status, 0) << text.errors;

    for (const auto& [fromFile, fromText] : {std::pair {"xls", "csv"}, std::pair {"jet", "jet_csv"}})
        for (const char* report : kReports) {
            const std::vector<std::string> lines = ReportLines(folder, fromFile, report);
            EXPECT_GT(lines.size(), 5u) << fromFile << "/" << report;
            EXPECT_EQ(lines, ReportLines(folder, fromText, report)) << fromFile << "/" << report;
        }

    // The incidents of incidents.xls: weighted by WEIGHT x INTENSITY.
    const std::string incidents = ReadText(folder / "xls/Mcsd.txt");
    EXPECT_NE(incidents.find("    Sample size ...........:  240"), std::string::npos) << incidents;
    EXPECT_NE(incidents.find("    Mean ..................:  2149920.261872 620246.732766"), std::string::npos)
        << incidents;
    EXPECT_NE(incidents.find("    Standard Deviation ....:   6262.220047  6540.119377"), std::string::npos)
        << incidents;
    EXPECT_NE(incidents.find("    Std Dist Dev ..........:  9058.61 ft"), std::string::npos) << incidents;
    EXPECT_NE(ReadText(folder / "xls/CHull.txt").find("    Points in the convex hull: 11"), std::string::npos);

    // The table "Asset Items": Cost as X, Warranty as Y, unweighted.
    const std::string assets = ReadText(folder / "jet/Mcsd.txt");
    EXPECT_NE(assets.find("    Sample size ...........:  65"), std::string::npos) << assets;
    EXPECT_NE(assets.find("    Mean ..................:   1510.223077     9.876923"), std::string::npos) << assets;
    EXPECT_NE(assets.find("    Standard Deviation ....:   1422.326596     6.040250"), std::string::npos) << assets;
    EXPECT_NE(assets.find("    Geometric Mean ........:   1054.597145     7.952165"), std::string::npos) << assets;
    EXPECT_NE(assets.find("    Std Dist Dev ..........:  1433.58 ft"), std::string::npos) << assets;
    const std::string ellipse = ReadText(folder / "jet/Sde.txt");
    EXPECT_NE(ellipse.find("    Clockwise angle of Y-axis rotation..:  89.810154 degrees"), std::string::npos)
        << ellipse;
    EXPECT_NE(ellipse.find("    SD along new Y axis:  2027.39 ft"), std::string::npos) << ellipse;
    EXPECT_NE(ellipse.find("    SD along new X axis:  5.38 ft"), std::string::npos) << ellipse;
    const std::string mcmd = ReadText(folder / "jet/Mcmd.txt");
    EXPECT_NE(mcmd.find("    Center of minimum distance X....:  1119.999502"), std::string::npos) << mcmd;
    EXPECT_NE(mcmd.find("    Center of minimum distance Y....:    11.999815"), std::string::npos) << mcmd;
    const std::string median = ReadText(folder / "jet/MdnCntr.txt");
    EXPECT_NE(median.find("    Median of X ...........:       1120.00000"), std::string::npos) << median;
    EXPECT_NE(median.find("    Median of Y ...........:         12.00000"), std::string::npos) << median;
    EXPECT_NE(ReadText(folder / "jet/CHull.txt").find("    Points in the convex hull: 6"), std::string::npos);
}
