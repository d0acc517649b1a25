// The example distance-analysis session: the program run offscreen on
// examples/distance.script, its reports and tables checked against
// tools/verify/zone_assignment_reference.py examples (cdist argmin, shapely
// contains, nearest-neighbour order means with the rectangular border).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/formats/DbfFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

TEST(DistanceSession, TheExampleSessionReportsTheCheckedValuesAndWritesItsTables)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    const std::string output = "output/distance";
    auto moved = [&](const std::string& text) {
        return ReplaceAll(ReplaceAll(text, "examples/", root + "/examples/"), output, folder.Path());
    };
    for (const char* sub : {"nearest", "polygon", "tables"})
        std::filesystem::create_directories(folder / sub);
    {
        std::ofstream out(folder / "distance.param", std::ios::binary);
        out << moved(ReadText(root + "/examples/distance.param"));
    }
    std::string script = ReplaceAll(ReadText(root + "/examples/distance.script"), "examples/distance.param",
                                    folder / "distance.param");
    script = ReplaceAll(script, output, folder.Path());
    const RunResult run = RunProgram(folder, script, 600);
    ASSERT_EQ(run.status, 0) << run.errors;

    // Nearest-neighbour order table (K = 5, rectangular border).
    const std::string nna = ReadText(folder / "nearest/Nna.txt");
    EXPECT_NE(nna.find("    Sample size........: 240"), std::string::npos) << nna;
    EXPECT_NE(nna.find("    1               618.3968               951.3377              0.65003"), std::string::npos) << nna;
    EXPECT_NE(nna.find("    5              1543.6792              2341.1825              0.65936"), std::string::npos) << nna;
    const std::string ripley = ReadText(folder / "nearest/RipleyK.txt");
    EXPECT_NE(ripley.find("Simulation #0099"), std::string::npos) << ripley;
    EXPECT_EQ(ripley.find("nan"), std::string::npos) << ripley;

    // The four matrices.
    EXPECT_NE(ReadText(folder / "nearest/Matrix.txt").find("    Sample size .......: 240"), std::string::npos);
    EXPECT_NE(ReadText(folder / "nearest/IMatrix.txt").find("    Sample size........: 240 x 16"), std::string::npos);
    EXPECT_NE(ReadText(folder / "nearest/PGMatrix.txt").find("    Sample size........: 240 x 3600"), std::string::npos);
    EXPECT_NE(ReadText(folder / "nearest/SGMatrix.txt").find("    Sample size........: 16 x 3600"), std::string::npos);

    // Nearest centroid, weighted by POP of the centroid table.
    const std::string nearest = ReadText(folder / "nearest/APS.txt");
    EXPECT_NE(nearest.find("The number of Primary File Points per Secondary File Point:"), std::string::npos) << nearest;
    EXPECT_NE(nearest.find("                       10                57      176016.000000     "), std::string::npos) << nearest;
    EXPECT_NE(nearest.find("                       16                 0          0.000000     "), std::string::npos) << nearest;

    // Point in polygon, weighted by RATE of another file: 34 incidents lie in
    // the park (a hole of zone 10) and so in no zone.
    const std::string polygon = ReadText(folder / "polygon/Point in Polygon.txt");
    EXPECT_NE(polygon.find("    Displaying 16 points(s) starting from 1"), std::string::npos) << polygon;
    EXPECT_NE(polygon.find("           9                    25                     47.450000"), std::string::npos) << polygon;
    EXPECT_NE(polygon.find("          15                     1                      2.799000"), std::string::npos) << polygon;

    // The table of the second run, read back: the centroid table's fields,
    // then the count and the weighted count.
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "tables/zones_assigned.dbf", true));
    EXPECT_EQ(table.GetRecordCount(), 16);
    const int count = table.FindField("INCIDENTS"), weight = table.FindField("WEIGHT");
    ASSERT_EQ(count, 5);
    ASSERT_EQ(weight, 6);
    EXPECT_EQ(table.FindField("POP"), 4);
    const int expected[16] = {6, 2, 5, 4, 36, 3, 48, 13, 2, 25, 12, 3, 5, 4, 37, 1};
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(table.ReadValue(r, count), expected[r]) << r;
    EXPECT_NEAR(table.ReadDouble(9, weight), 47.45, 1e-6);

    CDbfFile nnaTable;
    ASSERT_TRUE(nnaTable.Open(folder / "tables/Nnaharrowgate.dbf", true));
    EXPECT_EQ(nnaTable.GetRecordCount(), 5);
    EXPECT_NEAR(nnaTable.ReadDouble(0, nnaTable.FindField("NNdistance")), 618.3968, 1e-4);
    EXPECT_TRUE(std::filesystem::exists(folder / "tables/Ripleyharrowgate.dbf"));
    EXPECT_TRUE(std::filesystem::exists(folder / "results-window.png"));
}
