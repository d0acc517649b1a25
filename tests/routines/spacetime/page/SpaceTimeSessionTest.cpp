// The example space-time session: the program run offscreen on
// examples/spacetime.script, its reports, tables and layers checked against
// tools/verify/spacetime_reference.py examples.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "data/DataPoint.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {
// Checks whole runs of the program from outside: each test prepares a folder, starts the program
// and reads back the text reports, tables and shapefiles it leaves there. RunSession does this for
// the example script with its output redirected into the folder, while the second test writes its
// own parameters and goes through ComputeParameters. One result is followed through several
// outputs, so the predicted location, for instance, has to agree between the report and the
// layers.
std::string Lines(const std::string& text, const std::string& from)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.substr(at);
}

// The example files stay untouched: the parameters are copied into the folder with their paths
// rewritten, and the script is pointed at that copy. Only the Knox report is returned; the caller
// reads the others from the same folder. A failed run is recorded with EXPECT, as ASSERT cannot be
// used in a function that returns a value.
std::string RunSession(const TestFolder& folder)
{
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    auto moved = [&](const std::string& text) {
        // The examples prefix is replaced first. In the other order a test folder whose own path
        // contains "examples/" would be rewritten too.
        return ReplaceAll(ReplaceAll(text, "examples/", root + "/examples/"), "output/spacetime", folder.Path());
    };
    for (const char* sub : {"results", "tables", "layers"})
        std::filesystem::create_directories(folder / sub);
    {
        // The block closes the stream, so the file is completely written before the program reads
        // it.
        std::ofstream out(folder / "spacetime.param", std::ios::binary);
        out << moved(ReadText(root + "/examples/spacetime.param"));
    }
    std::string script = ReplaceAll(ReadText(root + "/examples/spacetime.script"), "examples/spacetime.param",
                                    folder / "spacetime.param");
    script = ReplaceAll(script, "output/spacetime", folder.Path());
    const RunResult run = RunProgram(folder, script, 600);
    EXPECT_EQ(run.status, 0) << run.errors;
    return ReadText(folder / "results/Knox.txt");
}
// The points of a record of a layer in the folder (none when it cannot be read).
std::vector<double> ShapePoints(const std::string& folder, const std::string& layer, int record)
{
    CShapeFile file;
    std::vector<double> points;
    EXPECT_TRUE(file.Open(folder + "/" + layer, true)) << layer;
    if (!file.IsOpen() || record >= file.GetRecordCount())
        return points;
    int count = 0, parts = 0;
    std::unique_ptr<int[]> starts;
    std::unique_ptr<double[]> xy = file.ReadShape(record, count, parts, starts);
    // Coordinates lie flat as x, y, x, y, so count points fill 2 * count values: a leg of two
    // points gives four.
    if (xy)
        points.assign(xy.get(), xy.get() + 2 * count);
    return points;
}
} // namespace

TEST(SpaceTimeSession, TheSixRoutinesReportTheCheckedValuesAndWriteTheirOutputs)
{
    TestFolder folder;
    const std::string knox = RunSession(folder);
    // tools/verify/spacetime_reference.py examples: 240 incidents, 1000 ft and 14 days.
    EXPECT_NE(knox.find("    Close in time(1)     |                 67 |                  2154 |         2221"),
              std::string::npos)
        << knox;
    // The two rows add up to every pair of incidents: 2221 + 26459 = 28680 = 240 * 239 / 2.
    EXPECT_NE(knox.find("    Not close in time(0) |                943 |                 25516 |        26459"),
              std::string::npos);
    char chi[64];
    std::snprintf(chi, sizeof chi, "    Chi-square ..........: %18.5f", 1.8067320168569496);
    EXPECT_NE(knox.find(chi), std::string::npos) << knox;
    // With one degree of freedom the 5 percent limit is about 3.84, and 1.80673 lies below it.
    EXPECT_NE(knox.find("    P value of Chi-square: n.s."), std::string::npos);
    const std::string table = Lines(knox, "    Distribution of simulated index (percentile):");
    ASSERT_FALSE(table.empty()) << knox;
    EXPECT_NE(knox.find("    Simulation ended ......:  "), std::string::npos);

    const std::string mantel = ReadText(folder / "results/Mantel.txt");
    char index[64];
    std::snprintf(index, sizeof index, "    Mantel index ..........:  %12.5f", -0.03704493260210869);
    EXPECT_NE(mantel.find(index), std::string::npos) << mantel;
    EXPECT_NE(mantel.find(" Simulation finished!"), std::string::npos);

    const std::string cgram = ReadText(folder / "results/CWA-C.txt");
    // Row 1 is lag 1. Its 0.18900 returns as Multiple R in the diagnostics and as CORREL_D in
    // record 1 of the table, there 0.189004 before rounding.
    EXPECT_NE(cgram.find("       1         -0.03643          0.18900         -0.24450"), std::string::npos) << cgram;
    const std::string diagnostics = ReadText(folder / "results/CWA-D.txt");
    EXPECT_NE(diagnostics.find("    Multiple R:             0.18900"), std::string::npos) << diagnostics;
    const std::string prediction = ReadText(folder / "results/CWA-P.txt");
    char x[64], y[64];
    std::snprintf(x, sizeof x, "    Predicted X coordinate :  %15.5f", 2161868.3313983832);
    std::snprintf(y, sizeof y, "    Predicted Y coordinate :  %15.5f", 626317.9534650499);
    EXPECT_NE(prediction.find(x), std::string::npos) << prediction;
    EXPECT_NE(prediction.find(y), std::string::npos);
    const std::string stma = ReadText(folder / "results/STMA.txt");
    EXPECT_NE(stma.find("       1     2141955.800000    615392.333333"), std::string::npos) << stma;

    CDbfFile cwac;
    ASSERT_TRUE(cwac.Open(folder / "tables/CWACwalk.dbf", true));
    // Records count from 0, so record n holds lag n: lags 0 to 7 make eight, and at lag 0 a series
    // correlates fully with itself.
    EXPECT_EQ(cwac.GetRecordCount(), 8);
    EXPECT_NEAR(cwac.ReadDouble(1, cwac.FindField("CORREL_D")), 0.189004, 1e-6);
    EXPECT_NEAR(cwac.ReadDouble(0, cwac.FindField("CORREL_B")), 1.0, 1e-12);
    CDbfFile average;
    ASSERT_TRUE(average.Open(folder / "tables/stma.dbf", true));
    EXPECT_EQ(average.GetRecordCount(), 240);
    // Index 239 is the last of the 240 records. The same mean ends the moving-average path below,
    // where its x sits at 2 * 239 = 478.
    EXPECT_NEAR(average.ReadDouble(239, average.FindField("MEANX")), 2148971.333333, 1e-6);
    // The layers read back: the predicted destination, the walk's last leg and
    // its path end there; the events and the moving-average path hold every
    // incident (tools/verify/spacetime_reference.py examples checks the same
    // layers with GDAL).
    const auto shape = [&](const char* layer, int record) { return ShapePoints(folder / "layers", layer, record); };
    const std::vector<double> destination = shape("PredDestLwalk.shp", 0);
    ASSERT_EQ(destination.size(), 2u);
    EXPECT_NEAR(destination[0], 2161868.3313983832, 1e-6);
    EXPECT_NEAR(destination[1], 626317.9534650499, 1e-6);
    const std::vector<double> leg = shape("PWwalk.shp", 0);
    // Four values are two points: 0 and 1 hold the start, 2 and 3 the end, which is the predicted
    // destination.
    ASSERT_EQ(leg.size(), 4u);
    EXPECT_NEAR(leg[2], destination[0], 1e-6);
    const std::vector<double> path = shape("Pathwalk.shp", 0);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_NEAR(path[2], destination[0], 1e-6);
    EXPECT_EQ(shape("POrigLwalk.shp", 0).size(), 2u);
    EXPECT_EQ(shape("Eventswalk.shp", 0).size(), 2u * 240);
    const std::vector<double> averages = shape("STMAstma.shp", 0);
    ASSERT_EQ(averages.size(), 2u * 240);
    EXPECT_NEAR(averages[2 * 239], 2148971.333333, 1e-6);
    EXPECT_TRUE(std::filesystem::exists(folder / "spacetime-page.png"));

    // The fixed seed gives the same simulation table again.
    TestFolder again;
    const std::string second = Lines(RunSession(again), "    Distribution of simulated index (percentile):");
    // The text from "Simulation ended" on is left out, because it tells when the run ended and not
    // what it found.
    EXPECT_EQ(second.substr(0, second.find("    Simulation ended")), table.substr(0, table.find("    Simulation ended")));
    EXPECT_NE(table.find("           max "), std::string::npos);
}

// The correlated walk's prediction on longitudes and latitudes near 87.6 W
// 41.9 N (fixtures/walk_lonlat.txt, mean step and mean bearing from the last
// event, the report's (-87.60812, 41.865707)): the report and the PredDestL,
// PW and Path layers put the location where PROJ's destination on the sphere
// is (tools/verify/lonlat_reference.py), -87.59375165904149,
// 41.86490325946989.
TEST(SpaceTimeSession, TheWalkPredictedInDegreesEndsWhereTheSphereSays)
{
    TestFolder folder;
    // The walk's incidents in a text file: ID, LON, LAT, WEIGHT, INTENSITY, DAY.
    const std::string param = "[Primary File]\nfilecount=1\nfilename0=" + std::string(ZENTRAFEL_TEST_DATA)
        + "/../fixtures/walk_lonlat.txt\nfiletype0=0\nfilecols0=6\nfilehdrs0=1\n"
          "filesep0=,\nfiletab0=\nvar0file=0\nvar0col=1\nvar1file=0\nvar1col=2\n"
          "var2file=0\nvar2col=3\nvar3file=0\nvar3col=4\nvar4file=-1\nvar4col=-1\n"
          "var5file=-1\nvar5col=-1\nvar6file=0\nvar6col=5\ncoordtype=0\ndataunit=0\n"
          "timeunit=1\n\n[Space-time analysis]\nCWalkPOutput_filetype=2\n"
          "CWalkPOutput_selection=1\nCWalkPOutput_filename="
        + (folder / "walk.shp")
        + "\nCorrelatedWalk=1\nCorrelatedWalkCorrelogram=0\nCorrelatedWalkPrediction=1\n"
          "KnoxIndex=0\nMantelIndex=0\nSpatialTemporalAverage=0\nCwaBearingMethod=0\n"
          "CwaDistMethod=0\nCwaTimeMethod=0\nCwaPBearingLevel=0\nCwaPDistLevel=0\n"
          "CwaPTimeLevel=0\n";
    const RunResult run = ComputeParameters(folder, "walk", param, "Space-time analysis");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string report = ReadText(folder / "CWA-P.txt");
    EXPECT_NE(report.find("    Input units .... ......:  Degrees"), std::string::npos) << report;
    // Five decimals of a degree pin the location down to about a metre; the layers are held to a
    // centimetre below.
    EXPECT_NE(report.find("    Predicted X coordinate :        -87.59375"), std::string::npos) << report;
    EXPECT_NE(report.find("    Predicted Y coordinate :         41.86490"), std::string::npos) << report;
    // Within a centimetre: the program's degree factor is 5.7e-7 below pi / 180.
    const auto near = [](const double* lonLat) {
        // The pointer is to a longitude followed by a latitude, so &leg[2] passes the second point
        // of a leg.
        return GreatCircleDistance(lonLat[0], lonLat[1], -87.59375165904149, 41.86490325946989) < 0.01;
    };
    const std::vector<double> destination = ShapePoints(folder.Path(), "PredDestLwalk.shp", 0);
    ASSERT_EQ(destination.size(), 2u);
    EXPECT_TRUE(near(&destination[0])) << destination[0] << ", " << destination[1];
    const std::vector<double> leg = ShapePoints(folder.Path(), "PWwalk.shp", 0);
    ASSERT_EQ(leg.size(), 4u);
    // The leg starts at the last event, whose coordinates come from the input and are not
    // computed, hence a comparison to the last few bits.
    EXPECT_DOUBLE_EQ(leg[0], -87.60812);
    EXPECT_DOUBLE_EQ(leg[1], 41.865707);
    EXPECT_TRUE(near(&leg[2])) << leg[2] << ", " << leg[3];
    const std::vector<double> path = ShapePoints(folder.Path(), "Pathwalk.shp", 0);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_TRUE(near(&path[2])) << path[2] << ", " << path[3];
}
