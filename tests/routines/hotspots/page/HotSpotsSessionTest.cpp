// The example hot-spot session: the program run offscreen on
// examples/hotspots.script (Mode, Fuzzy Mode and nearest-neighbour
// hierarchical clustering of the example incidents with 19 simulation runs
// under the fixed seed). Its pages, the NNH, Mode and FMode tables and the
// NNH1 / CNNH1 layers are read back with the program's own readers; the
// values are those that tools/verify/hotspots_layers_check.py read with GDAL
// from the same session's files and confirmed against its own clustering,
// ellipses (numpy) and hulls (scipy ConvexHull).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {
const std::string kRoot = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";

struct Cluster {
    double meanX, meanY, rotation, xAxis, yAxis, area;
    int points;
    double ellipseArea; // square feet, the 100-vertex polygon
    double hullArea; // square feet
    int hullRing; // ring points, closed
};
// tools/verify/hotspots_layers_check.py on the session's layers.
const Cluster kClusters[] = {
    {2148547.602381, 621861.071429, 40.702944, 0.169553, 0.197191, 0.105037, 29, 2926345.464, 1871795.985, 9},
    {2141154.352500, 613309.487500, 30.616289, 0.161933, 0.209544, 0.106600, 26, 2969893.674, 1803588.775, 9},
    {2156669.273684, 616267.994737, 74.101384, 0.154644, 0.228473, 0.110999, 11, 3092425.197, 1623724.990, 7},
    {2153019.175000, 629441.350000, 5.696396, 0.256595, 0.113463, 0.091465, 11, 2548208.577, 1478377.215, 8},
};

// The area of a closed ring by the shoelace formula.
double RingArea(const double* xy, int points)
{
    double twice = 0.0;
    for (int i = 0; i + 1 < points; ++i)
        twice += xy[2 * i] * xy[2 * i + 3] - xy[2 * i + 2] * xy[2 * i + 1];
    return std::fabs(twice) / 2.0;
}

std::string RunSession(TestFolder& folder)
{
    auto moved = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, "examples/", kRoot + "/examples/"), "output/demo", folder.Path());
    };
    for (const char* sub : {"results", "layers"})
        std::filesystem::create_directories(folder / sub);
    const std::string param = folder / "hotspots.param";
    {
        std::ofstream out(param, std::ios::binary);
        out << moved(ReadText(kRoot + "/examples/hotspots.param"));
    }
    std::string script = ReplaceAll(ReadText(kRoot + "/examples/hotspots.script"), "examples/hotspots.param", param);
    script = ReplaceAll(script, "output/demo", folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    EXPECT_EQ(run.status, 0) << run.errors;
    return ReplaceAll(ReadText(folder / "results/NNH.txt"), "\r\n", "\n");
}
} // namespace

TEST(HotSpotsSession, TheExampleSessionWritesTheCheckedClustersTablesAndLayers)
{
    TestFolder folder;
    const std::string nnh = RunSession(folder);
    for (const char* line : {"    Sample size..................: 240\n", "    Clusters found...............: 4\n",
                             "    Simulation runs..............: 19\n", "    Standard Deviations .........: 1.5\n",
                             "       1        1   2148547.60238    621861.07143     40.70294      0.16955      0.19719"
                             "      0.10504     29   276.092399\n",
                             "       1        4   2153019.17500    629441.35000      5.69640      0.25659      0.11346"
                             "      0.09146     11   120.265139\n",
                             "    No clusters found in simulation.\n"})
        EXPECT_NE(nnh.find(line), std::string::npos) << line << nnh;
    const std::string mode = ReadText(folder / "results/Mode.txt");
    EXPECT_NE(mode.find("    Sample size............: 240"), std::string::npos) << mode;
    const std::string fuzzy = ReadText(folder / "results/F-Mode.txt");
    EXPECT_NE(fuzzy.find("Fuzzy Mode:"), std::string::npos) << fuzzy;

    // The NNH table: one record per cluster.
    {
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / "layers/NNHhotspots.dbf", true));
        ASSERT_EQ(table.GetRecordCount(), 4);
        const char* fields[] = {"MEAN_X", "MEAN_Y", "ROTATION", "X_AXIS", "Y_AXIS", "AREA"};
        for (int r = 0; r < 4; ++r) {
            const Cluster& c = kClusters[r];
            const double want[] = {c.meanX, c.meanY, c.rotation, c.xAxis, c.yAxis, c.area};
            EXPECT_EQ(table.ReadValue(r, table.FindField("ORDER")), 1);
            EXPECT_EQ(table.ReadValue(r, table.FindField("CLUSTER")), r + 1);
            EXPECT_EQ(table.ReadValue(r, table.FindField("POINTS")), c.points);
            for (int f = 0; f < 6; ++f)
                EXPECT_NEAR(table.ReadDouble(r, table.FindField(fields[f])), want[f], 1e-6) << r << fields[f];
        }
        table.Close();
    }
    // The ellipse and hull layers: polygons with their names and sizes.
    struct Layer {
        const char* file;
        const char* name;
    } layers[] = {{"layers/NNH1hotspots.shp", "NNH1Ell%d"}, {"layers/CNNH1hotspots.shp", "CNNH1Hull%d"}};
    for (const Layer& l : layers) {
        CShapeFile layer;
        ASSERT_TRUE(layer.Open(folder / l.file, true)) << l.file;
        EXPECT_EQ(layer.GetShapeType(), 5) << l.file;
        ASSERT_EQ(layer.GetRecordCount(), 4) << l.file;
        const bool hull = l.file[7] == 'C';
        for (int r = 0; r < 4; ++r) {
            const Cluster& c = kClusters[r];
            int points = 0, parts = 0;
            std::unique_ptr<int[]> starts;
            std::unique_ptr<double[]> xy = layer.ReadShape(r, points, parts, starts);
            ASSERT_TRUE(xy) << l.file << r;
            EXPECT_EQ(parts, 1);
            EXPECT_EQ(points, hull ? c.hullRing : 101) << l.file << r;
            const double area = hull ? c.hullArea : c.ellipseArea;
            EXPECT_NEAR(RingArea(xy.get(), points), area, 1e-8 * area) << l.file << r;
            char name[32];
            std::snprintf(name, sizeof name, l.name, r + 1);
            std::string id = layer.ReadAttributeText(r, 0);
            id.erase(id.find_last_not_of(' ') + 1);
            EXPECT_EQ(id, name);
            EXPECT_EQ(layer.ReadAttributeValue(r, 2), c.points);
            if (!hull) {
                // The ring goes round the cluster's centre.
                double x = 0.0, y = 0.0;
                for (int i = 0; i + 1 < points; ++i) {
                    x += xy[2 * i];
                    y += xy[2 * i + 1];
                }
                EXPECT_NEAR(x / (points - 1), c.meanX, 1e-3);
                EXPECT_NEAR(y / (points - 1), c.meanY, 1e-3);
            }
        }
        layer.Close();
    }
    // Mode and Fuzzy Mode: a record per incident location.
    for (const char* file : {"layers/Modehotspots.dbf", "layers/FModehotspots.dbf"}) {
        CDbfFile table;
        ASSERT_TRUE(table.Open(folder / file, true)) << file;
        EXPECT_EQ(table.GetRecordCount(), 240) << file;
        EXPECT_GE(table.FindField("FREQ"), 0) << file;
        table.Close();
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "hotspots1-page.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "hotspots2-page.png"));
}
