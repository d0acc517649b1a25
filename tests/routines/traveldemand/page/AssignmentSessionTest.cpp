// The example session of the network assignment (examples/assignment.script):
// the example predicted trips on the example streets, through the Measurement
// page's network and through the page's alternative network (its dialog
// opened by its button). The figures come from
// tools/verify/assignment_reference.py --check (scipy's dijkstra on the same
// streets); the streets are a grid whose pairs have many equal-cost paths, so
// the loads are compared through what does not depend on which of them is
// taken: the trips times their path lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

TEST(AssignmentSession, TheExamplePredictedTripsOnTheExampleStreetsByBothNetworks)
{
    TestFolder folder;
    const std::string root = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
    const std::string out = "output/demo/assignment";
    for (const char* name : {"assignment.param", "assignment_alt.param"}) {
        std::ofstream file(folder / name, std::ios::binary);
        file << ReplaceAll(ReplaceAll(ReadText(root + "/examples/" + name), "examples/", root + "/examples/"), out, folder.Path());
    }
    std::string script = ReadText(root + "/examples/assignment.script");
    script = ReplaceAll(script, "examples/assignment.param", folder / "assignment.param");
    script = ReplaceAll(script, "examples/assignment_alt.param", folder / "assignment_alt.param");
    script = ReplaceAll(script, "examples/streets.shp", root + "/examples/streets.shp");
    script = ReplaceAll(script, out, folder.Path());
    const RunResult run = RunProgram(folder, script, 300);
    ASSERT_EQ(run.status, 0) << run.errors;

    std::string firstVolumes;
    for (const char* network : {"measure", "alternative"}) {
        const std::string dir = folder / network;
        SCOPED_TRACE(network);
        const std::string report = ReadText(dir + "/Network assignment.txt");
        EXPECT_EQ(report.rfind(" Network assignment:", 0), 0u) << report;
        EXPECT_NE(report.find(" " + std::string(57, '-')), std::string::npos);
        EXPECT_NE(report.find(" Origin-destination file: " + root + "/examples/compare_predicted.dbf"), std::string::npos);
        EXPECT_NE(report.find(" Start time...................:   "), std::string::npos);
        EXPECT_NE(report.find(" End time..................:   "), std::string::npos);
        EXPECT_EQ(report.find("Error"), std::string::npos);

        // The top 100 pairs less the 16 intrazonal ones among them.
        CShapeFile routes;
        ASSERT_TRUE(routes.Open(dir + "/ROUTEassign.shp", true));
        ASSERT_EQ(routes.GetRecordCount(), 84);
        const struct {
            int record;
            const char* origin;
            const char* dest;
            double trips, dist;
        } expected[] = {{0, "Z54", "Z46", 0.824052, 5612.7524633388},
                        {1, "Z18", "Z19", 0.679625, 5612.7524633388},
                        {2, "Z47", "Z46", 0.671492, 9612.7524633388},
                        {83, "Z11", "Z13", 0.271736, 7680.8406250887}};
        CDbfFile& table = routes.GetTable();
        for (const auto& e : expected) {
            EXPECT_EQ(TrimWhitespace(table.ReadText(e.record, table.FindField("ORIGIN"))), e.origin);
            EXPECT_EQ(TrimWhitespace(table.ReadText(e.record, table.FindField("DEST"))), e.dest);
            EXPECT_NEAR(table.ReadDouble(e.record, table.FindField("PREDTRIPS")), e.trips, 1e-6);
            EXPECT_NEAR(table.ReadDouble(e.record, table.FindField("DIST")), e.dist, 1e-6);
        }
        CShapeFile points;
        ASSERT_TRUE(points.Open(dir + "/ROUTEPointsassign.shp", true));
        EXPECT_EQ(points.GetRecordCount(), 64);
        // The incidents joined while their WEIGHT stays the same.
        CShapeFile transit;
        ASSERT_TRUE(transit.Open(dir + "/TNETassign.shp", true));
        EXPECT_EQ(transit.GetRecordCount(), 97);

        // Volumes: trips times path lengths as the reference has them.
        CShapeFile vol;
        ASSERT_TRUE(vol.Open(dir + "/VOLassign.shp", true));
        ASSERT_EQ(vol.GetRecordCount(), 480);
        const int trips = vol.GetTable().FindField("TRIPS");
        ASSERT_GE(trips, 0);
        double total = 0;
        for (int j = 0; j < vol.GetRecordCount(); ++j) {
            int count = 0, parts = 0;
            std::unique_ptr<int[]> starts;
            std::unique_ptr<double[]> xy = vol.ReadShape(j, count, parts, starts);
            const double length = std::hypot(xy[2 * count - 2] - xy[0], xy[2 * count - 1] - xy[1]);
            total += vol.GetTable().ReadDouble(j, trips) * length;
        }
        EXPECT_NEAR(total, 1519993.386, 1e-2);
        vol.Close();
        const std::string volumes = ReadText(dir + "/VOLassign.dbf");
        if (firstVolumes.empty())
            firstVolumes = volumes;
        else
            EXPECT_EQ(volumes, firstVolumes) << "the two networks load alike";
        EXPECT_EQ(ReadText(dir + "/VOLassign.shp"), ReadText(root + "/examples/streets.shp"));

        // No street segment has a record running the other way: all one-way.
        CDbfFile oneway;
        ASSERT_TRUE(oneway.Open(dir + "/assign_oneway.dbf", true));
        ASSERT_EQ(oneway.GetRecordCount(), 480);
        const int flag = oneway.FindField("Oneway");
        ASSERT_EQ(flag, oneway.GetFieldCount() - 1);
        for (int j = 0; j < 480; ++j)
            ASSERT_EQ(oneway.ReadDouble(j, flag), 1.0) << j;
    }
}
