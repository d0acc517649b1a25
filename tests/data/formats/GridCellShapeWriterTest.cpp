// Grid cells as polygon features, and the dump of a point set to a table.
#include <gtest/gtest.h>

#include "data/formats/DbfFile.h"
#include "data/formats/GridCellShapeWriter.h"
#include "data/PointSet.h"
#include "data/geometry/ReferenceGrid.h"
#include "data/formats/ShapeFile.h"
#include "tests/support/PointSources.h"
#include "tests/support/TestFolder.h"

namespace {
// The output is opened here, before a writer takes it over, because WriteCells does not open it:
// the output left unopened in a later test makes it return 0.
std::unique_ptr<CFileOutput> OpenCells(const std::string& path, int code = 2)
{
    auto out = std::make_unique<CFileOutput>("Cell", path, code);
    out->Open(5, true, false, false);
    return out;
}
} // namespace

TEST(CGridCellShapeWriter, TwoByThreeGridGivesNamedClockwiseCells)
{
    TestFolder dir;
    // Origin (0, 0), 30 wide, 20 high, cells of 10: 2 rows, 3 columns.
    CGridPointSet grid(0, 0, 30, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    // 20 / 10 gives two rows and 30 / 10 three columns. The index arithmetic in the loop below
    // rests on these counts.
    ASSERT_EQ(grid.GetRowCount(), 2);
    ASSERT_EQ(grid.GetColumnCount(), 3);
    const std::vector<double> values = {1, 2, 3, 4, 5, 6.5};
    {
        // The .txt ending is replaced rather than kept, which is why the file is read back as
        // plain "grid" further down.
        CGridCellShapeWriter writer(OpenCells(dir / "grid.txt"));
        EXPECT_EQ(writer.WriteCells(grid, values), 1);
        // Close also gives up the output, so GetOutput is null afterwards and a second WriteCells
        // returns 0 instead of adding cells.
        writer.Close();
        EXPECT_EQ(writer.GetOutput(), nullptr);
        EXPECT_EQ(writer.WriteCells(grid, values), 0);
    }
    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "grid", true));
    int count = 0, type = 0;
    in.GetInfo(count, type);
    ASSERT_EQ(count, 6);
    EXPECT_EQ(type, SHAPE_POLYGON);
    const char* names[] = {"CellR1C1", "CellR1C2", "CellR1C3", "CellR2C1", "CellR2C2", "CellR2C3"};
    // Records follow the set order, row by row from the bottom. For i = 4 the row is 4 / 3 = 1 and
    // the column 4 % 3 = 1, which gives CellR2C2, the value 5 and a lower left corner at (10, 10).
    for (int i = 0; i < 6; ++i) {
        // The names have eight characters, and the blank compared after them is padding. It rules
        // out a longer name that merely starts the same way, such as CellR1C10.
        EXPECT_EQ(in.ReadAttributeText(i, 0).substr(0, 9), std::string(names[i]) + " ");
        EXPECT_EQ(in.ReadAttributeText(i, 1).substr(0, 9), std::string(names[i]) + " ");
        EXPECT_DOUBLE_EQ(in.ReadAttributeDouble(i, 2), values[static_cast<std::size_t>(i)]);
        int n = 0, parts = 0;
        std::unique_ptr<int[]> s;
        auto p = in.ReadShape(i, n, parts, s);
        ASSERT_TRUE(p);
        ASSERT_EQ(n, 5);
        ASSERT_EQ(parts, 1);
        const double left = 10.0 * (i % 3), bottom = 10.0 * (i / 3);
        // The ring goes up the left side, along the top, down the right side and back to its
        // start. That is clockwise, as the shapefile format wants outer rings, and the repeated
        // first corner makes it five points, or ten numbers.
        const std::vector<double> ring = {left, bottom, left, bottom + 10, left + 10, bottom + 10,
                                          left + 10, bottom, left, bottom};
        EXPECT_EQ(std::vector<double>(p.get(), p.get() + 10), ring) << names[i];
    }
    double box[4];
    // Index -1 asks for the bounds of the whole file, given as lowest x, lowest y, highest x,
    // highest y.
    in.GetBounds(-1, box);
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{0, 0, 30, 20}));
}

TEST(CGridCellShapeWriter, MissingValuesOrOutputWriteNothing)
{
    TestFolder dir;
    CGridPointSet grid(0, 0, 30, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    {
        CGridCellShapeWriter writer(OpenCells(dir / "short"));
        const std::vector<double> five = {1, 2, 3, 4, 5};
        // Five values cannot fill six cells, so the call is refused as a whole. The record count
        // of 0 below shows that the first five cells are not written either.
        EXPECT_EQ(writer.WriteCells(grid, five), 0);
    }
    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "short", true));
    EXPECT_EQ(in.GetRecordCount(), 0);

    CGridCellShapeWriter none(nullptr);
    EXPECT_EQ(none.WriteCells(grid, std::vector<double>(6, 1.0)), 0);
    // An output that was never opened refuses the first cell.
    CGridCellShapeWriter closed(std::make_unique<CFileOutput>("Cell", dir / "closed", 2));
    EXPECT_EQ(closed.WriteCells(grid, std::vector<double>(6, 1.0)), 0);
    // The refused write must not leave an empty shape file behind.
    EXPECT_FALSE(FileExists(dir / "closed.shp"));
}

TEST(CGridCellShapeWriter, EmptySetWritesNothingAndSucceeds)
{
    TestFolder dir;
    TestSource source(std::vector<TestRecord>{});
    CPointSet empty(source);
    CGridCellShapeWriter writer(OpenCells(dir / "none"));
    // No points and no values match each other, so the result is 1; the 0 of the tests above is
    // kept for refusals.
    EXPECT_EQ(writer.WriteCells(empty, {}), 1);
}

TEST(CGridCellShapeWriter, ScatteredRecordsGetCellsAroundThem)
{
    TestFolder dir;
    TestSource source(std::vector<TestRecord>{{0, 0, 1, 1, 0}, {10, 0, 1, 1, 0}, {0, 10, 1, 1, 0}, {10, 10, 1, 1, 0}});
    CPointSet set(source);
    {
        CGridCellShapeWriter writer(OpenCells(dir / "scatter"));
        EXPECT_EQ(writer.WriteCells(set, std::vector<double>{1, 2, 3, 4}), 1);
    }
    CShapeFile in;
    ASSERT_TRUE(in.Open(dir / "scatter", true));
    ASSERT_EQ(in.GetRecordCount(), 4);
    // Record 3 is the point (10, 10). The four points form a square of two rows and two columns,
    // so it lies in the second of each.
    EXPECT_EQ(in.ReadAttributeText(3, 0).substr(0, 9), "CellR2C2 ");
    double box[4];
    ASSERT_TRUE(in.GetBounds(3, box));
    // Each cell is centred on its record.
    EXPECT_DOUBLE_EQ((box[0] + box[2]) / 2, 10);
    EXPECT_DOUBLE_EQ((box[1] + box[3]) / 2, 10);
}

TEST(DumpPointSet, WritesEveryPointInOrder)
{
    TestFolder dir;
    TestSource source(std::vector<TestRecord>{{1.5, 2.25, 3, 4, 5}, {-1, -2, 0.5, 0.25, 12.125}});
    CPointSet set(source);
    ASSERT_TRUE(DumpPointSet(set, dir / "dump.txt"));
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Open(dir / "dump.dbf", true));
    ASSERT_EQ(dbf.GetFieldCount(), 5);
    const char* names[] = {"X", "Y", "I", "W", "T"};
    for (int f = 0; f < 5; ++f) {
        std::string name;
        int width, decimals;
        EXPECT_EQ(dbf.GetFieldInfo(f, name, width, decimals), 2);
        EXPECT_EQ(name, names[f]);
        EXPECT_EQ(width, 15);
        EXPECT_EQ(decimals, 6);
    }
    // The two records carry different numbers in their five fields, so a swapped column or row
    // would show up in the checks below.
    ASSERT_EQ(dbf.GetRecordCount(), 2);
    // x, y, intensity, weight, time (the source gives weight before intensity).
    EXPECT_EQ(dbf.ReadText(0, 0), "       1.500000");
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 1), 2.25);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 2), 4);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 3), 3);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(0, 4), 5);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(1, 4), 12.125);
    EXPECT_DOUBLE_EQ(dbf.ReadDouble(1, 2), 0.25);
    // The folder "missing" was not made beforehand, so the dump cannot create its table there and
    // reports false.
    EXPECT_FALSE(DumpPointSet(set, dir / "missing/dump"));
}
