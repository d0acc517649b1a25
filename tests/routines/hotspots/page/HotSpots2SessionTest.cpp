// The example session of Hot spots II: examples/hotspots2.param (the example
// incidents, the population at risk as secondary file; K-means, STAC with
// 19 simulation runs and risk-adjusted clustering) run by the program
// offscreen with the fixed seed. Cluster sizes from
// tools/verify/hotspots2_session_check.py (sklearn assignments at the final
// seeds, cKDTree circle counts), which also reads the layers with GDAL.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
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

#include "data/formats/DbfFile.h"
#include "tests/support/TestFolder.h"

#include "tests/support/ProgramRun.h"

namespace {
const std::string kRoot = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";

// Runs the example session in the folder with the parameter file edited.
RunResult RunSession(const TestFolder& folder, const std::vector<std::pair<std::string, std::string>>& edits = {})
{
    std::filesystem::create_directories(folder / "layers");
    std::filesystem::create_directories(folder / "results");
    std::string param = ReplaceAll(ReplaceAll(ReadText(kRoot + "/examples/hotspots2.param"), "examples/", kRoot + "/examples/"),
                                   "output/demo", folder.Path());
    for (const auto& [from, to] : edits)
        param = ReplaceAll(param, from, to);
    {
        std::ofstream out(folder / "hotspots2.param", std::ios::binary);
        out << param;
    }
    std::string script = ReplaceAll(ReadText(kRoot + "/examples/hotspots2.script"), "examples/hotspots2.param", folder / "hotspots2.param");
    script = ReplaceAll(script, "output/demo", folder.Path());
    return RunProgram(folder, script, 300);
}

std::vector<long long> Column(const std::string& path, const char* field)
{
    CDbfFile table;
    std::vector<long long> values;
    if (!table.Open(path, true))
        return values;
    const int f = table.FindField(field);
    for (int r = 0; r < table.GetRecordCount(); ++r)
        values.push_back(table.ReadValue(r, f));
    return values;
}

// The report with the test's folder given as "<folder>": reports made in
// different folders compare, the lines that name the run's files included.
std::string WithFolderToken(const std::string& text, const TestFolder& folder)
{
    return ReplaceAll(text, folder.Path(), "<folder>");
}

std::string WithoutTimes(const std::string& text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find(" time") == std::string::npos)
            out += line + "\n";
    return out;
}
} // namespace

TEST(HotSpots2Session, KMeansStacAndRiskAdjustedClusteringOfTheExamples)
{
    TestFolder folder;
    const RunResult run = RunSession(folder);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string kmeans = ReadText(folder / "results/KMeans.txt");
    EXPECT_NE(kmeans.find("    Sample size .......: 240"), std::string::npos) << kmeans;
    EXPECT_NE(kmeans.find("    Clusters ..........: 4"), std::string::npos) << kmeans;
    EXPECT_EQ(Column(folder / "layers/KMkmeans.dbf", "POINTS"), (std::vector<long long>{45, 70, 70, 55}));
    EXPECT_EQ(Column(folder / "layers/KMkmeans_ellipses.dbf", "FREQ").size(), 4u);
    EXPECT_EQ(Column(folder / "layers/CKMkmeans.dbf", "FREQ").size(), 4u);

    const std::string stac = ReadText(folder / "results/STAC.txt");
    EXPECT_NE(stac.find("    Points inside boundary.:  240"), std::string::npos) << stac;
    EXPECT_NE(stac.find("    Simulation runs .......:  19"), std::string::npos) << stac;
    EXPECT_NE(stac.find("    Distribution of the number of clusters found in simulation (percentile):"), std::string::npos) << stac;
    EXPECT_EQ(Column(folder / "layers/STstac.dbf", "POINTS"), (std::vector<long long>{58, 46, 35, 35}));
    // The report ends with the files the run wrote, each on a line.
    for (const char* file : {"STstac.dbf", "CSTstac.shp", "CSTstac.shx", "CSTstac.dbf"})
        EXPECT_NE(stac.find("    File written...........: '" + (folder / "layers/") + file + "'"), std::string::npos)
            << file << "\n"
            << stac;
    EXPECT_EQ(Column(folder / "layers/CSTstac.dbf", "FREQ").size(), 4u);

    const std::string rnnh = ReadText(folder / "results/RNNH.txt");
    EXPECT_EQ(rnnh.rfind("Risk-Adjusted Nearest Neighbor Hierarchical Clustering:", 0), 0u) << rnnh;
    std::vector<long long> first;
    const std::vector<long long> orders = Column(folder / "layers/RNNHhotspots2.dbf", "ORDER");
    const std::vector<long long> points = Column(folder / "layers/RNNHhotspots2.dbf", "POINTS");
    for (std::size_t k = 0; k < orders.size(); ++k)
        if (orders[k] == 1)
            first.push_back(points[k]);
    EXPECT_EQ(first.size(), 9u);
    EXPECT_EQ(Column(folder / "layers/RNNH1hotspots2.dbf", "FREQ"), first);
    EXPECT_EQ(Column(folder / "layers/CRNNH1hotspots2.dbf", "FREQ"), first);

    // The same STAC simulation table again with the fixed seed.
    TestFolder again;
    ASSERT_EQ(RunSession(again).status, 0);
    EXPECT_EQ(WithoutTimes(WithFolderToken(ReadText(again / "results/STAC.txt"), again)),
        WithoutTimes(WithFolderToken(stac, folder)));
}

TEST(HotSpots2Session, RefusedRunsSayWhy)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> edits;
        const char* report;
        const char* message;
    } cases[] = {
        {{{"stacparam_ScanRadius=0.250000", "stacparam_ScanRadius=0.001000"}}, "STAC", "Search radius is too small"},
        {{{"stacparam_BoundarySource=0", "stacparam_BoundarySource=1"}}, "STAC", "This routine requires a reference file to be defined."},
        {{{"KMeanClusters=4", "KMeanClusters=4000"}}, "KMeans", "There are less points (240) than clusters (4000)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TestFolder folder;
        const RunResult run = RunSession(folder, c.edits);
        ASSERT_EQ(run.status, 4) << run.errors;
        const std::string report = ReadText(folder / ("results/" + std::string(c.report) + ".txt"));
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
    }
}

// STAC with "convert to projected" on incidents in degrees near 87.6 W
// 41.9 N (fixtures/stac_lonlat.txt: seven compact clusters of 12 and 30
// scattered incidents, tools/verify/lonlat_reference.py), scanned at 100 m:
// the seven clusters (not ten), in a copy whose box is the incidents' box in
// PROJ's azimuthal equidistant projection about their centre.
TEST(HotSpots2Session, StacOnAProjectedCopyOfDegreesFindsTheSevenClusters)
{
    TestFolder folder;
    const std::string param = "[Primary File]\nfilecount=1\nfilename0=" + std::string(ZENTRAFEL_TEST_DATA)
        + "/../fixtures/stac_lonlat.txt\nfiletype0=0\nfilecols0=6\nfilehdrs0=1\n"
          "filesep0=,\nfiletab0=\nvar0file=0\nvar0col=1\nvar1file=0\nvar1col=2\n"
          "var2file=0\nvar2col=3\nvar3file=0\nvar3col=4\nvar4file=-1\nvar4col=-1\n"
          "var5file=-1\nvar5col=-1\nvar6file=-1\nvar6col=-1\ncoordtype=0\ndataunit=0\n"
          "timeunit=1\n\n['Hot Spot' Analysis II]\nstacout_filetype=128\nstacout_filename="
        + (folder / "stac.dbf") + "\nstachull_filetype=2\nstachull_filename=" + (folder / "stac.shp")
        + "\nCalcKMean=0\nCalcStac=1\nStacOutputUnit=4\nstacparam_ConvertData=1\n"
          "stacparam_ScanRadius=100.000000\nstacparam_SearchRadiusUnit=4\n"
          "stacparam_ScanType=0\nstacparam_BoundarySource=0\nstacparam_MinPointPerCluster=5\n"
          "stacparam_EllipseStdDev=1\nstacparam_SimulationRuns=0\n";
    const RunResult run = ComputeParameters(folder, "stac", param, "'Hot Spot' Analysis II");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string stac = ReadText(folder / "STAC.txt");
    EXPECT_NE(stac.find("    Input units .... ......:  Degrees"), std::string::npos) << stac;
    EXPECT_NE(stac.find("    Projection ............:  Azimuthal equidistant about -87.646586,41.887810 (metres)"),
        std::string::npos)
        << stac;
    const std::size_t at = stac.find("    Boundary...............:  ");
    ASSERT_NE(at, std::string::npos) << stac;
    double box[4] = {0, 0, 0, 0};
    ASSERT_EQ(std::sscanf(stac.c_str() + at, "    Boundary...............:  %lf,%lf to %lf,%lf", &box[0], &box[1],
                  &box[2], &box[3]),
        4);
    const double reference[4] = {-5926.351266426634, -7359.954731830846, 7153.046903868087, 8056.874448823473};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(box[k], reference[k], 0.01) << k;
    EXPECT_EQ(Column(folder / "STstac.dbf", "POINTS").size(), 7u);
    EXPECT_EQ(Column(folder / "CSTstac.dbf", "FREQ").size(), 7u);
}
