// "Diagnostics" of the trip-generation page computed by the program: a
// scripted session ticks "Calibrate model" and "Diagnostics" through a
// parameter file on a zone table and computes. The report's values are those
// of tools/verify/diagnostics_reference.py and .R (the same 14 zones).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/formats/DbfFile.h"
#include "platform/System.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {
// Writes one row per zone with the columns in a fixed order that the parameter file refers to by
// position. A failed assertion leaves only this function, not the calling test.
void MakeZones(const std::string& path)
{
    // The fourth and fifth zones share the point (3, 1), so the calculations also meet a distance
    // of zero.
    const double xy[14][2] = {{0, 0}, {1, 0},   {2, 0.5}, {3, 1},     {3, 1}, {0, 2},     {1, 2.5},
                              {2, 2}, {4, 3},   {0.5, 4}, {1.5, 4.5}, {3, 4}, {4.5, 4.5}, {2.5, 3.2}};
    const double y[14] = {3, 7, 2, 15, 11, 0, 4, 9, 25, 1, 6, 12, 30, 8};
    const double x1[14] = {1.2, 3.4, 0.8, 5.1, 4.0, 0.2, 1.9, 3.3, 7.7, 0.5, 2.2, 4.1, 9.0, 2.8};
    const double x2[14] = {10, 12, 9, 20, 18, 7, 11, 15, 30, 8, 10, 19, 33, 14};
    const double x3[14] = {0.3, -0.1, 0.7, 0.2, 0.4, 0.9, -0.5, 0.1, 0.0, 0.6, -0.2, 0.8, 0.3, -0.4};
    CDbfFile table;
    ASSERT_TRUE(table.Create(path));
    for (const char* name : {"ZONE", "X", "Y", "CRIMES", "X1", "X2", "X3"})
        ASSERT_TRUE(table.AddField(name, CDbfFile::FIELD_DECIMAL, 12, 3));
    for (int r = 0; r < 14; ++r) {
        // The order must match the field names added above; the zone number is the row plus one,
        // so it starts at 1.
        const double values[7] = {static_cast<double>(r + 1), xy[r][0], xy[r][1], y[r], x1[r], x2[r], x3[r]};
        for (int f = 0; f < 7; ++f)
            table.WriteDouble(r, f, values[f]);
    }
    // The table is closed before the program, which runs separately, opens it.
    table.Close();
}

// The text must be followed directly by a line end of either kind, so trailing spaces in an
// expected line count. Its beginning is not tied to the start of a line.
bool Holds(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos || text.find(line + "\r\n") != std::string::npos;
}

} // namespace

TEST(DiagnosticsSession, TheReportOfTheZoneTable)
{
    TestFolder folder;
    const std::string zones = folder / "zones.dbf";
    MakeZones(zones);
    // Temporary files in a folder of the session's own: other test programs
    // running beside it make theirs in the shared one.
    const std::string temporary = folder / "tmp";
    std::filesystem::create_directories(temporary);
    // The column count of 7 has to agree with the fields MakeZones writes.
    std::string param = "[Primary File]\nfilecount=1\nfilename0=" + zones + "\nfiletype0=1\nfilecols0=7\nfilehdrs0=0\nfilesep0=,\nfiletab0=\n";
    // Seven variables are written, but only the first two are assigned: variable 0 to column 1 and
    // variable 1 to column 2, which are X and Y because ZONE is column 0. The others get -1 for
    // both file and column.
    for (int v = 0; v < 7; ++v)
        param += "var" + std::to_string(v) + "file=" + (v < 2 ? "0" : "-1") + "\nvar" + std::to_string(v) +
                 "col=" + (v < 2 ? std::to_string(v + 1) : "-1") + "\n";
    // The model's variables are given by column name, unlike the coordinates, and the count of 3
    // must match the numbered names that follow.
    param += "coordtype=1\ndataunit=1\ntimeunit=1\n\n[Calibrate model]\nCTDcalimodel=1\nCTDfileindex=0\nCTDfilenum=1\n"
             "CTDdependvarlist=CRIMES\nCTDdispersiondiag=1\nCTDindependvarnum=3\nCTDindependvarname0=X1\n"
             "CTDindependvarname1=X2\nCTDindependvarname2=X3\n";
    {
        // Binary mode keeps the line ends as written, and the enclosing block closes the stream so
        // the whole file is on disk before the program loads it.
        std::ofstream out(folder / "diagnostics.param", std::ios::binary);
        out << param;
    }
    std::filesystem::create_directories(folder / "results");
    // The results folder is made just before, and saving comes after the wait so that the report
    // exists by then. The wait of 120 is below the 180 given to RunProgram, so the script's limit
    // is reached first.
    const std::string script = "load " + (folder / "diagnostics.param") + "\n"
                               "compute\n"
                               "wait 120\n"
                               "save-results " + (folder / "results") + "\n"
                               "quit\n";
    const RunResult run = RunProgram(folder, script, 180, ProgramPlace{"", "", temporary});
    // A session that failed may leave no report, so the status is checked first and the program's
    // error output is shown.
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string report = ReadText(folder / "results/Diagnostics.txt");
    ASSERT_FALSE(report.empty()) << run.errors;
    // Complete line endings are compared, padding included. The CRIMES line can be checked by eye
    // against the table: its smallest value is 0 and its largest 30. The neighbour distance is one
    // length in four units, 0.970739 ft being 0.295881 m.
    for (const char* line : {"       CRIMES       0.000000                  30.000000 ",
                             " g =                      1.324321", " Z =                      2.022934",
                             " p =                         0.050", " The dependent variable appears to be over-dispersed.",
                             " Moran's I =              0.063493", " P-value (one tail)=      0.100000",
                             " Mean Nearest Neighbor Distance ..:  0.000184 mi, 0.970739 ft, 0.000296 km, 0.295881 m",
                             "           X3         0.677305 ",
                             " Definite multicollinearity. Results are not reliable."})
        EXPECT_TRUE(Holds(report, line)) << line << "\n" << report;
    // No work file is left anywhere.
    EXPECT_TRUE(RegressionWorkFilesIn(folder.Path()).empty());
    EXPECT_TRUE(RegressionWorkFilesIn(temporary).empty());
}

// The example session (examples/diagnostics.script on examples/counts.dbf);
// values from tools/verify/diagnostics_reference.py examples and
// diagnostics_reference.R examples.
TEST(DiagnosticsSession, TheExampleZones)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    // The adapted script saves below the test's folder, and the report is read from this
    // subfolder.
    std::filesystem::create_directories(folder / "diagnostics");
    {
        std::ofstream out(folder / "diagnostics.param", std::ios::binary);
        // The example names its files relative to the project root. They are made absolute here
        // because the session's own files lie in a separate test folder.
        out << ReplaceAll(ReadText(root + "/examples/diagnostics.param"), "examples/", root + "/examples/");
    }
    // The script must load the adapted parameter file, not the original one with its relative
    // paths; the next replacement sends its output to the test's folder.
    std::string script = ReplaceAll(ReadText(root + "/examples/diagnostics.script"), "examples/diagnostics.param",
                                    folder / "diagnostics.param");
    script = ReplaceAll(script, "output/regression", folder.Path());
    const RunResult run = RunProgram(folder, script, 180);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string report = ReadText(folder / "diagnostics/Diagnostics.txt");
    // The neighbour distance can be checked by hand: 1500 ft divided by 5280 is 0.284091 mi, and
    // 1500 times 0.3048 is 457.2 m.
    for (const char* line : {"       CRIMES       0.000000                  15.000000 ",
                             "       VACANT       0.001000                   0.200000 ",
                             " g =                      1.972202", " Z =                     16.102962",
                             " p =                         0.001",
                             " Ratio of simple variance to simple mean =     2.976143",
                             " The dependent variable appears to be over-dispersed.",
                             " Moran's I =             -0.007517", " P-value (one tail)            n.s.",
                             " Mean Nearest Neighbor Distance ..:  0.284091 mi, 1500.000000 ft, 0.457200 km, 457.200000 m",
                             "       POPDEN         0.999806 ", "       INCOME         0.999707 ",
                             "       VACANT         0.999899 ", " No apparent multicollinearity."})
        EXPECT_TRUE(Holds(report, line)) << line << "\n" << report;
}
