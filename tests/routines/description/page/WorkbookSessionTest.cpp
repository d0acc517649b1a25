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
const std::string kOutput = "output/workbook";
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

    // Lines of the reference script's figures: the incidents of incidents.xls
    // weighted by WEIGHT x INTENSITY; the table "Asset Items" with Cost as X,
    // Warranty as Y, unweighted.
    const std::pair<const char*, const char*> expected[] = {
        {"xls/Mcsd.txt", "    Sample size ...........:  240"},
        {"xls/Mcsd.txt", "    Mean ..................:  2149920.261872 620246.732766"},
        {"xls/Mcsd.txt", "    Standard Deviation ....:   6262.220047  6540.119377"},
        {"xls/Mcsd.txt", "    Std Dist Dev ..........:  9058.61 ft"},
        {"xls/CHull.txt", "    Points in the convex hull: 11"},
        {"jet/Mcsd.txt", "    Sample size ...........:  65"},
        {"jet/Mcsd.txt", "    Mean ..................:   1510.223077     9.876923"},
        {"jet/Mcsd.txt", "    Standard Deviation ....:   1422.326596     6.040250"},
        {"jet/Mcsd.txt", "    Geometric Mean ........:   1054.597145     7.952165"},
        {"jet/Mcsd.txt", "    Std Dist Dev ..........:  1433.58 ft"},
        {"jet/Sde.txt", "    Clockwise angle of Y-axis rotation..:  89.810154 degrees"},
        {"jet/Sde.txt", "    SD along new Y axis:  2027.39 ft"},
        {"jet/Sde.txt", "    SD along new X axis:  5.38 ft"},
        {"jet/Mcmd.txt", "    Center of minimum distance X....:  1119.999502"},
        {"jet/Mcmd.txt", "    Center of minimum distance Y....:    11.999815"},
        {"jet/MdnCntr.txt", "    Median of X ...........:       1120.00000"},
        {"jet/MdnCntr.txt", "    Median of Y ...........:         12.00000"},
        {"jet/CHull.txt", "    Points in the convex hull: 6"},
    };
    for (const auto& [report, line] : expected) {
        const std::string text = ReadText(folder / report);
        EXPECT_NE(text.find(line), std::string::npos) << report << " lacks \"" << line << "\":\n" << text;
    }
}
