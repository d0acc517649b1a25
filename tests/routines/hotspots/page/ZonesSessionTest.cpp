// The example session of the hot spots of zones: examples/hotspot_zones.param (64
// example zones with their identifiers and counts) run by the program
// offscreen, twice with the fixed seed. The tables are read back; values
// from tools/verify/zones_reference.R (spdep).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace {
std::string Moved(const std::string& text, const std::string& root, const std::string& folder)
{
    return ReplaceAll(ReplaceAll(text, "examples/", root + "/examples/"), "output/zones", folder);
}

// Runs the example session with its output in the folder.
RunResult RunZones(const TestFolder& folder, const std::string& root)
{
    std::filesystem::create_directories(folder / "tables");
    std::filesystem::create_directories(folder / "layers");
    std::filesystem::create_directories(folder / "results");
    {
        std::ofstream out(folder / "zones.param", std::ios::binary);
        out << Moved(ReadText(root + "/examples/hotspot_zones.param"), root, folder.Path());
    }
    std::string script = ReplaceAll(ReadText(root + "/examples/hotspot_zones.script"), "examples/hotspot_zones.param", folder / "zones.param");
    script = ReplaceAll(script, "output/zones", folder.Path());
    return RunProgram(folder, script, 300);
}

int Field(CDbfFile& table, const char* name)
{
    return table.FindField(CDbfFile::MakeFieldName(name));
}
} // namespace

TEST(ZonesSession, TheExampleZonesThroughTheThreeRoutines)
{
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    TestFolder first, second;
    const RunResult run = RunZones(first, root);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(first / "zones-page.png"));

    // LMoran: the identifier column, I and its standard error (spdep), the envelope of 19 runs.
    CDbfFile moran;
    ASSERT_TRUE(moran.Open(first / "tables/LMoranzones.dbf", true));
    ASSERT_EQ(moran.GetRecordCount(), 64);
    EXPECT_EQ(Field(moran, "ZONEID"), 1);
    EXPECT_EQ(moran.ReadText(27, 1).substr(0, 6), "Z04-04");
    const int rows[] = {0, 9, 27, 63};
    const double I[] = {1.1753865829663329e-06, 7.3362273598787662e-06, -0.00025052559995484679, 4.0516900862012249e-05};
    const double var[] = {1.8140153013890167e-07, 3.1394554272000194e-07, 3.4967272118588107e-07, 1.8140153013892046e-07};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(moran.ReadDouble(rows[k], Field(moran, "I")), I[k], 1e-6) << rows[k];
        EXPECT_NEAR(moran.ReadDouble(rows[k], Field(moran, "STDERROR_I")), std::sqrt(var[k]), 1e-6) << rows[k];
    }
    const int p995 = Field(moran, "I(B)99.5");
    ASSERT_GT(p995, 0);
    EXPECT_LE(moran.ReadDouble(27, Field(moran, "I(B)0.5")), moran.ReadDouble(27, p995));

    // LGetis-Ord: G and z of 0.8 mile (spdep).
    CDbfFile getis;
    ASSERT_TRUE(getis.Open(first / "tables/LGetis-Ordzones.dbf", true));
    ASSERT_EQ(getis.GetRecordCount(), 64);
    EXPECT_EQ(getis.ReadText(9, 1).substr(0, 6), "Z02-02");
    const double G[] = {0.012552301255230125, 0.1440677966101695, 0.25210084033613445, 0};
    const double z[] = {-0.38062928279643393, 1.1335210886536031, 2.6766668123446049, -0.6326363566734674};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(getis.ReadDouble(rows[k], Field(getis, "G")), G[k], 1e-6) << rows[k];
        EXPECT_NEAR(getis.ReadDouble(rows[k], Field(getis, "ZTest_G")), z[k], 1e-6) << rows[k];
    }

    // ZNNH: the table and the first order's layers.
    CDbfFile nnh;
    ASSERT_TRUE(nnh.Open(first / "tables/ZNNHzones.dbf", true));
    // tools/verify/zones_reference.py: the four first-order clusters (mean X,
    // mean Y, zones); fewer than five, so no second order.
    const double clusters[][3] = {{2148138.0, 621811.5000000001, 9},
                                  {2140257.0125000002, 613930.5125, 8},
                                  {2152376.5142857144, 630288.5285714286, 7},
                                  {2156615.0285714283, 617572.9857142856, 7}};
    ASSERT_EQ(nnh.GetRecordCount(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(nnh.ReadValue(k, Field(nnh, "Order")), 1);
        EXPECT_EQ(nnh.ReadValue(k, Field(nnh, "Cluster")), k + 1);
        EXPECT_NEAR(nnh.ReadDouble(k, Field(nnh, "Mean X")), clusters[k][0], 1e-5) << k;
        EXPECT_NEAR(nnh.ReadDouble(k, Field(nnh, "Mean Y")), clusters[k][1], 1e-5) << k;
        EXPECT_EQ(nnh.ReadValue(k, Field(nnh, "Points")), static_cast<long long>(clusters[k][2])) << k;
    }
    // One ellipse and one hull a cluster; each ellipse centred on its mean.
    CShapeFile ellipses, hulls;
    ASSERT_TRUE(ellipses.Open(first / "layers/ZNNH1zones.shp", true));
    ASSERT_TRUE(hulls.Open(first / "layers/CZNNH1zones.shp", true));
    ASSERT_EQ(ellipses.GetRecordCount(), 4);
    EXPECT_EQ(hulls.GetRecordCount(), 4);
    for (int k = 0; k < 4; ++k) {
        double box[4];
        ASSERT_TRUE(ellipses.GetBounds(k, box));
        EXPECT_NEAR((box[0] + box[2]) / 2, clusters[k][0], 1e-3) << k;
        EXPECT_NEAR((box[1] + box[3]) / 2, clusters[k][1], 1e-3) << k;
        ASSERT_TRUE(hulls.GetBounds(k, box));
        EXPECT_GT(box[2], box[0]) << k;
    }

    // The row pages.
    bool moranPage = false, getisPage = false, nnhPage = false;
    for (const auto& entry : std::filesystem::directory_iterator(first / "results")) {
        const std::string text = ReadText(entry.path().string());
        moranPage = moranPage || text.find("Local Moran:") != std::string::npos;
        getisPage = getisPage || text.find("Local Getis-Ord G:") != std::string::npos;
        nnhPage = nnhPage || text.find("Zonal Nearest Neighbor Hierarchical Clustering:") != std::string::npos;
        if (text.find("Local Moran:") != std::string::npos) {
            EXPECT_NE(text.find("    Sample size ...........: 64"), std::string::npos) << text;
            EXPECT_NE(text.find("Z04-04"), std::string::npos) << text;
        }
        if (text.find("Zonal Nearest") != std::string::npos) {
            EXPECT_NE(text.find("    Minimum zones per clusters...: 3"), std::string::npos) << text;
            EXPECT_NE(text.find("    Clusters found...............: 4"), std::string::npos) << text;
            // The first cluster: 72 points (incidents) in 9 zones.
            EXPECT_NE(text.find("           72      9 "), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(moranPage);
    EXPECT_TRUE(getisPage);
    EXPECT_TRUE(nnhPage);

    // The same session again: the same envelopes with the fixed seed.
    const RunResult again = RunZones(second, root);
    ASSERT_EQ(again.status, 0) << again.errors;
    for (const char* table : {"tables/LMoranzones.dbf", "tables/LGetis-Ordzones.dbf"})
        EXPECT_EQ(ReadText(first / table), ReadText(second / table)) << table;
}
