// The simulated data of the Monte Carlo runs: the box they are drawn in,
// dumps of simulated data and the uniform null model's sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/calc/SimulationRuns.h"
#include "app/calc/SimulationData.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StudyBorder.h"
#include "platform/HostServices.h"
#include "tests/support/PointSources.h"
#include "tests/support/TestFolder.h"

namespace {
// A record lists x, y, weight, intensity and time, in that order. The source is a local that is
// gone on return, while the set lives on with the caller.
std::unique_ptr<CPointSet> MakeSet(const std::vector<TestRecord>& records, int coordinateCode = COORD_PROJECTED,
                                   int dataUnit = DATA_FEET)
{
    TestSource source(records, coordinateCode, DISTANCE_DIRECT, dataUnit, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

} // namespace

// --- the simulation box -----------------------------------------------------------

TEST(SimulationBox, StudyAreaScalesTheBoundsAboutTheirCentre)
{
    // Bounds 10 x 20 (area 200) about (5, 10), times 0..6.
    auto set = MakeSet({{0, 0, 1, 1, 2}, {10, 0, 1, 1, 0}, {10, 20, 1, 1, 6}});
    struct Case {
        double area;
        double minX, minY, maxX, maxY;
    };
    // Each side is multiplied by the square root of area / 200. For 800 that is 2, so 10 x 20
    // becomes 20 x 40 about (5, 10), which gives -5..15 and -10..30. For 50 it is 0.5.
    const Case cases[] = {
        {200.0, 0, 0, 10, 20},   // the bounds' own area: unchanged
        {0.0, 0, 0, 10, 20},     // no study area: unchanged
        {800.0, -5, -10, 15, 30}, // four times the area: both sides doubled
        {50.0, 2.5, 5, 7.5, 15},  // a quarter: both sides halved
    };
    for (const Case& c : cases) {
        const CSimulationBox box = MakeSimulationBox(*set, c.area);
        EXPECT_FALSE(box.flat);
        EXPECT_NEAR(box.minX, c.minX, 1e-9) << c.area;
        EXPECT_NEAR(box.minY, c.minY, 1e-9) << c.area;
        EXPECT_NEAR(box.maxX, c.maxX, 1e-9) << c.area;
        EXPECT_NEAR(box.maxY, c.maxY, 1e-9) << c.area;
        // The study area scales space alone. The time range stays that of the points, 0 to 6, in
        // each case.
        EXPECT_EQ(box.minTime, 0.0);
        EXPECT_EQ(box.maxTime, 6.0);
        // Area 0 means that none was given. The box then keeps its 200, so the product cannot be
        // compared with c.area.
        if (c.area > 0) {
            EXPECT_NEAR((box.maxX - box.minX) * (box.maxY - box.minY), c.area, 1e-9);
        }
    }
}

TEST(SimulationBox, PointsWithoutAreaGiveAFiniteBox)
{
    struct Case {
        std::vector<TestRecord> records;
        double area;
        double minX, minY, maxX, maxY;
    };
    // The opened side is centred on the points. 50 / 10 gives a height of 5 about y = 4, so
    // 1.5..6.5; 40 / 20 gives a width of 2 about x = 3, so 2..4; the spot gets sides of sqrt(16) =
    // 4 about 5, so 3..7.
    const Case cases[] = {
        // Points on a horizontal line: the height opens to area / width.
        {{{0, 4, 1, 1, 0}, {10, 4, 1, 1, 0}}, 50.0, 0, 1.5, 10, 6.5},
        // On a vertical line: the width opens.
        {{{3, 0, 1, 1, 0}, {3, 20, 1, 1, 0}}, 40.0, 2, 0, 4, 20},
        // One spot: a square of the area about it.
        {{{5, 5, 1, 1, 0}, {5, 5, 1, 1, 0}}, 16.0, 3, 3, 7, 7},
        // No study area: the box stays on the line or spot.
        {{{0, 4, 1, 1, 0}, {10, 4, 1, 1, 0}}, 0.0, 0, 4, 10, 4},
        {{{5, 5, 1, 1, 0}}, 0.0, 5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        auto set = MakeSet(c.records);
        const CSimulationBox box = MakeSimulationBox(*set, c.area);
        // The flag describes the points, not the finished box: it is set even where the study area
        // opened the box to a real width and height.
        EXPECT_TRUE(box.flat);
        // Scaling by area over a bounds area of 0 would give infinity or NaN, which this loop
        // would catch.
        for (double v : {box.minX, box.minY, box.maxX, box.maxY})
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(box.minX, c.minX, 1e-9) << c.area;
        EXPECT_NEAR(box.minY, c.minY, 1e-9) << c.area;
        EXPECT_NEAR(box.maxX, c.maxX, 1e-9) << c.area;
        EXPECT_NEAR(box.maxY, c.maxY, 1e-9) << c.area;
    }
}

TEST(SimulationBox, LongitudeLatitudeBoxesAreMeasuredInSquareMetres)
{
    // One degree square near 40 degrees north.
    auto set = MakeSet({{-75, 40, 1, 1, 0}, {-74, 41, 1, 1, 0}}, COORD_SPHERICAL, DATA_DEGREES);
    // This is the area of the bounds in the measure the box uses, so handing it back must give a
    // factor of 1 and leave the one degree sides alone.
    const double bounds = BoundsAreaAtWeightedLatitude(*set, -75, 40, -74, 41);
    const CSimulationBox same = MakeSimulationBox(*set, bounds);
    EXPECT_NEAR(same.maxX - same.minX, 1.0, 1e-9);
    // Four times the area doubles both sides, still in degrees: 1 becomes 2 about the centre
    // (-74.5, 40.5).
    const CSimulationBox doubled = MakeSimulationBox(*set, 4 * bounds);
    EXPECT_NEAR(doubled.minX, -75.5, 1e-9);
    EXPECT_NEAR(doubled.maxX, -73.5, 1e-9);
    EXPECT_NEAR(doubled.minY, 39.5, 1e-9);
    EXPECT_NEAR(doubled.maxY, 41.5, 1e-9);
}

// --- dumps --------------------------------------------------------------------------

TEST(SimulatedData, DumpFilesAreNamedByRoutineAndRun)
{
    EXPECT_EQ(SimulatedDataPath("/data/sims", "Mcsd", 3), "/data/sims/sim_data_Mcsd_3.dbf");
    // A folder that already ends in a slash gets no second one, and an empty folder gives the bare
    // file name without a leading slash.
    EXPECT_EQ(SimulatedDataPath("/data/sims/", "Mcsd", 3), "/data/sims/sim_data_Mcsd_3.dbf");
    EXPECT_EQ(SimulatedDataPath("", "GearyCorr", 12), "sim_data_GearyCorr_12.dbf");
}

TEST(SimulatedData, DumpIsReadBackAsTheFileHoldsIt)
{
    TestFolder folder;
    // The values have more digits than the table's six decimals, so rounding shows: 2.0000004
    // becomes 2 and 0.0000001 becomes 0.
    auto set = MakeSet({{1.23456789, 2.0000004, 3, 4, 5.5}, {-7.1234567, 1e5 + 0.1, 1, 1, 0.0000001}});
    const std::string path = SimulatedDataPath(folder.Path(), "Mcsd", 3);
    std::string error;
    std::unique_ptr<CPointSet> back = DumpSimulatedData(*set, path, &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_TRUE(FileExists(folder / "sim_data_Mcsd_3.dbf"));

    CDbfFile table;
    ASSERT_TRUE(table.Open(path, true));
    // Weight and intensity have no column, so the values checked further down must come from the
    // original set.
    ASSERT_EQ(table.GetFieldCount(), 3);
    const char* names[3] = {"X", "Y", "T"};
    for (int f = 0; f < 3; ++f) {
        std::string name;
        int width = 0, decimals = 0;
        EXPECT_EQ(table.GetFieldInfo(f, name, width, decimals), 2);
        EXPECT_EQ(name, names[f]);
        EXPECT_EQ(width, 15);
        EXPECT_EQ(decimals, 6);
    }
    ASSERT_EQ(table.GetRecordCount(), 2);
    // The text is padded on the left to the field width: seven blanks and the eight characters of
    // 1.234568 make 15.
    EXPECT_EQ(table.ReadText(0, 0), "       1.234568");
    table.Close();

    // The points hold the file's rounded values; the rest of each point is kept.
    ASSERT_EQ(back->GetCount(), 2);
    EXPECT_EQ(back->GetPoint(0)->x, 1.234568);
    EXPECT_EQ(back->GetPoint(0)->y, 2.0);
    EXPECT_EQ(back->GetPoint(0)->time, 5.5);
    EXPECT_EQ(back->GetPoint(0)->weight, 3.0);
    EXPECT_EQ(back->GetPoint(0)->intensity, 4.0);
    EXPECT_EQ(back->GetPoint(1)->x, -7.123457);
    EXPECT_EQ(back->GetPoint(1)->y, 100000.1);
    EXPECT_EQ(back->GetPoint(1)->time, 0.0);
    EXPECT_EQ(back->GetCoordinateCode(), set->GetCoordinateCode());
    EXPECT_EQ(back->GetDataUnit(), set->GetDataUnit());
    // Its bounds are those of the rounded values.
    double minX, minY, maxX, maxY;
    // Bounds taken over from the original set would give -7.1234567 here and fail the exact
    // comparison.
    back->GetBounds(minX, minY, maxX, maxY);
    EXPECT_EQ(minX, -7.123457);
    EXPECT_EQ(maxX, 1.234568);
}

TEST(SimulatedData, ATableThatCannotBeMadeIsNoDump)
{
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    TestFolder folder;
    auto set = MakeSet({{1, 2, 1, 1, 0}});
    std::string error;
    // The parent folder is not created on the way: failure shows as a null set and a filled error
    // text, with nothing left on disk.
    EXPECT_EQ(DumpSimulatedData(*set, folder / "missing/sim_data_Mcsd_1.dbf", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(FileExists(folder / "missing/sim_data_Mcsd_1.dbf"));
}

// --- the null model of random points ------------------------------------------------

TEST(UniformRunSet, DrawsEachRunFromTheStreamInTheBoxOfTheStudyArea)
{
    auto set = MakeSet({{0, 0, 1, 1, 2}, {10, 0, 1, 1, 0}, {10, 20, 1, 1, 6}, {4, 7, 1, 1, 3}});
    const double area = 800.0;
    const CSimulationBox box = MakeSimulationBox(*set, area);
    // Two streams with the same seed advance in step. One extra or reordered draw in UniformRunSet
    // would shift the values of that run and of those after it.
    CRandomStream model(17), expected(17);
    CSimulationRecord record;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        // The empty braces ask for no dump, so the drawn values are not rounded to the file's
        // decimals and can be compared exactly.
        const std::unique_ptr<CPointSet> drawn = UniformRunSet(*set, run, area, {}, model, record);
        CRandomPointSet same(expected, set->GetCount(), box.minX, box.minY, box.maxX, box.maxY, box.minTime,
            box.maxTime, set->GetCoordinateCode(), set->GetDistanceType(), set->GetDataUnit(), set->GetTimeUnit(),
            set->GetNetwork());
        ASSERT_EQ(drawn->GetCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(drawn->GetPoint(i)->x, same.GetPoint(i)->x);
            EXPECT_EQ(drawn->GetPoint(i)->y, same.GetPoint(i)->y);
            EXPECT_EQ(drawn->GetPoint(i)->time, same.GetPoint(i)->time);
        }
    }
    // The box has an area and no dump was asked for, so there is nothing to note.
    EXPECT_TRUE(record.notes.empty());
    EXPECT_TRUE(record.dumpError.empty());
    EXPECT_TRUE(SimulationNotes(record).empty());
}

TEST(UniformRunSet, TheRecordSaysABoxWithoutAreaAndTheFirstFailedDumpOnce)
{
    RecordingHostServices host;
    ScopedHostServices scoped(&host);
    TestFolder folder;
    // The three points share y = 4 and the runs pass area 0, so the box has no height.
    auto flat = MakeSet({{0, 4, 1, 1, 0}, {10, 4, 1, 1, 0}, {3, 4, 1, 1, 0}});
    const std::string missing = folder / "no-such-folder";
    CRandomStream stream(3);
    CSimulationRecord record;
    // One record is passed through the three runs. Each run meets the same flat box and the same
    // failing dump, yet the record keeps one note and the error of run 1.
    for (int run = 1; run <= 3; ++run)
        EXPECT_EQ(UniformRunSet(*flat, run, 0.0, {missing, "Knox"}, stream, record)->GetCount(), 3);
    ASSERT_EQ(record.notes.size(), 1u);
    EXPECT_TRUE(record.notes[0].starts_with("    Note: the points have no area"));
    EXPECT_EQ(record.dumpError, missing + "/sim_data_Knox_1.dbf: the folder does not exist");
    // The notes come first and the dump failure last, worded as a full line for the report.
    EXPECT_EQ(SimulationNotes(record),
        (std::vector<std::string> {record.notes[0],
            "    Simulated data could not be written to " + missing
                + "/sim_data_Knox_1.dbf: the folder does not exist"}));
    EXPECT_FALSE(FileExists(missing));

    // A folder that is there holds each run's set, which the run uses as the
    // file holds it.
    CSimulationRecord written;
    // The run number goes straight into the file name, so a single call with 2 writes
    // sim_data_Knox_2.dbf without any file for run 1.
    const std::unique_ptr<CPointSet> drawn = UniformRunSet(*flat, 2, 0.0, {folder.Path(), "Knox"}, stream, written);
    EXPECT_TRUE(written.dumpError.empty());
    CDbfFile table;
    ASSERT_TRUE(table.Open(folder / "sim_data_Knox_2.dbf", true));
    ASSERT_EQ(table.GetRecordCount(), 3);
    // Row 1, column 0 is the X of point 1, both counted from 0. Exact equality holds because the
    // set returned is the one read back from the file.
    EXPECT_EQ(drawn->GetPoint(1)->x, table.ReadDouble(1, 0));
}
