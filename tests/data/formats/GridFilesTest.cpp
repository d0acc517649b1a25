// Grid results as text: the ASCII grid placed where the grid lies, in either
// direction of building, and the x,y,z lines.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "data/formats/GridFiles.h"
#include "data/PointSet.h"
#include "data/geometry/ReferenceGrid.h"
#include "tests/support/TestFolder.h"
#include "tests/support/DecimalCommaLocale.h"

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Opens g.txt but reads g.asc, since Open puts in its own extension. The file is closed before it
// is read so that all text has reached it. Repeated calls in one test reuse the name, so each Open
// has to start the file anew. The check on Open is an EXPECT because a fatal ASSERT cannot be used
// in a function that returns a value.
std::string WriteAsc(const TestFolder& dir, const CPointSet& grid, const std::vector<double>& values, int* result)
{
    CAsciiGridFile asc;
    EXPECT_TRUE(asc.Open(dir / "g.txt"));
    *result = asc.WriteGrid(grid, values);
    asc.Close();
    return ReadFileBytes(dir / "g.asc");
}

// The size argument is the whole cell size entry, either one "cellsize" line or a "dx" and a "dy"
// line for cells that are not square. Corners come in as text so that their ten decimals are
// compared literally.
std::string Header(int columns, int rows, const char* x, const char* y, const char* size)
{
    return "ncols " + std::to_string(columns) + "\r\nnrows " + std::to_string(rows) + "\r\nxllcorner " + x +
           "\r\nyllcorner " + y + "\r\n" + size + "\r\nNODATA_value -9999\r\n";
}

// A set of the given points (no grid geometry of its own).
std::unique_ptr<CPointCollector> Points(const std::vector<std::pair<double, double>>& xy)
{
    // The model only lends its settings to the collector. Its own point does not enter the set: a
    // set made from one point later gives exactly one line of x,y,z text.
    CGridPointSet model(0, 0, 1, 1, 1, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    auto set = std::make_unique<CPointCollector>(model);
    for (auto [x, y] : xy)
        set->Add(x, y, 1, 1);
    set->Finish();
    return set;
}
} // namespace

TEST(CAsciiGridFile, TwoRowsOfThreeCells)
{
    TestFolder dir;
    CGridPointSet grid(0, 0, 30, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    int result = 0;
    // Values are given in set order, from the bottom row up, while an ASCII grid lists its top row
    // first; so 4 5 6 comes before 1 2 3. Every value is followed by a blank, the last of a line
    // included.
    const std::string text = WriteAsc(dir, grid, {1, 2, 3, 4, 5, 6}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(text, Header(3, 2, "0.0000000000", "0.0000000000", "cellsize 10.0000000000") +
                        "4.0000000000 5.0000000000 6.0000000000 \r\n"
                        "1.0000000000 2.0000000000 3.0000000000 \r\n");
}

TEST(CAsciiGridFile, CornerAndCellSizeAreTheGridsOwn)
{
    TestFolder dir;
    struct Case {
        std::unique_ptr<CPointSet> grid;
        std::string header;
    };
    // A Case owns its grid through a unique_ptr and cannot be copied, so the cases are moved in
    // one by one instead of being listed in braces. In the third one a height of 25 at cell size
    // 10 takes three rows, each 25 / 3 = 8.33 high.
    std::vector<Case> cases;
    // Cells 10 wide, three columns: centres 20 apart, yet the cells are 10.
    cases.push_back({std::make_unique<CGridPointSet>(100, 200, 30, 10, 10, COORD_PROJECTED, DISTANCE_DIRECT,
                                                     DATA_METRES, TIME_DAYS),
                     Header(3, 1, "100.0000000000", "200.0000000000", "cellsize 10.0000000000")});
    // One column is a grid too.
    cases.push_back({CGridPointSet::CGridPointSetByColumns(-5, -5, 10, 30, 1, COORD_PROJECTED, DISTANCE_DIRECT,
                                                           DATA_METRES, TIME_DAYS),
                     Header(1, 3, "-5.0000000000", "-5.0000000000", "cellsize 10.0000000000")});
    // Cells shrunk to span the width and height exactly are not square.
    cases.push_back({std::make_unique<CGridPointSet>(0, 0, 30, 25, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES,
                                                     TIME_DAYS),
                     Header(3, 3, "0.0000000000", "0.0000000000", "dx 10.0000000000\r\ndy 8.3333333333")});
    // A set that is only a grid by its column count: the cells from its spacing.
    auto scattered = Points({{5, 5}, {15, 5}, {25, 5}, {5, 25}, {15, 25}, {25, 25}, {5, 45}});
    // Points added one by one have no columns until this call. Without it a set is refused, as
    // RefusedGrids shows with the corners of a square.
    scattered->SetColumnCount(3); // rows 3, the last one not full
    // Seven points in three columns fill two rows, and the header counts just those. The corner
    // lies half a cell outside the first point: 5 - 10 / 2 = 0 in x and 5 - 20 / 2 = -5 in y.
    cases.push_back({std::move(scattered), Header(3, 2, "0.0000000000", "-5.0000000000", "dx 10.0000000000\r\ndy 20.0000000000")});
    for (Case& c : cases) {
        int result = 0;
        // One value per point is needed, also for the seventh point of the scattered set, which
        // lies in the row that is not full.
        std::vector<double> values(static_cast<std::size_t>(c.grid->GetCount()), 1.0);
        const std::string text = WriteAsc(dir, *c.grid, values, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(text.substr(0, c.header.size()), c.header);
    }
}

TEST(CAsciiGridFile, RowsFromTheTopAndColumnsFromTheLeftInEveryDirection)
{
    TestFolder dir;
    const std::string body = "4.0000000000 5.0000000000 6.0000000000 \r\n1.0000000000 2.0000000000 3.0000000000 \r\n";
    struct Case {
        // The start corner and the signs of width and height set the direction: from (30, 0) with
        // width -30 the set begins at the bottom right cell, whose value is 3, and so runs 3 2 1 6
        // 5 4.
        double x0, y0, width, height;
        std::vector<double> values; // in set order
    };
    // The same 3 x 2 grid over (0, 0) - (30, 20) built from each corner; the
    // values are those of the cells at the same places.
    const Case cases[] = {
        {0, 0, 30, 20, {1, 2, 3, 4, 5, 6}},
        {30, 0, -30, 20, {3, 2, 1, 6, 5, 4}},
        {0, 20, 30, -20, {4, 5, 6, 1, 2, 3}},
        {30, 20, -30, -20, {6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        auto grid = CGridPointSet::CGridPointSetByColumns(c.x0, c.y0, c.width, c.height, 3, COORD_PROJECTED,
                                                          DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
        int result = 0;
        // All four directions must give the same text, with the corner at the lower left and a
        // positive cell size even where width or height is negative.
        EXPECT_EQ(WriteAsc(dir, *grid, c.values, &result),
                  Header(3, 2, "0.0000000000", "0.0000000000", "cellsize 10.0000000000") + body)
            << c.x0 << " " << c.y0;
    }
}

TEST(CAsciiGridFile, ValuesThatAreNoNumbersAreNoData)
{
    TestFolder dir;
    CGridPointSet grid(0, 0, 20, 10, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    int result = 0;
    const std::string text = WriteAsc(dir, grid, {kNaN, -kInf}, &result);
    // The 20 skips the searched text itself, 18 characters and the line end, so that only the data
    // row is compared. Missing values are written as a bare -9999, just as the header spells it.
    EXPECT_EQ(text.substr(text.find("NODATA_value -9999\r\n") + 20), "-9999 -9999 \r\n");
}

TEST(CAsciiGridFile, RefusedGrids)
{
    TestFolder dir;
    // Starts at 1 so that the first 0 has to come from the refused write.
    int result = 1;
    // Not a grid.
    auto set = Points({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // The empty text shows that the refusal comes before the header is written. The points do form
    // a square, but no column count was set.
    EXPECT_EQ(WriteAsc(dir, *set, {1, 2, 3, 4}, &result), "");
    EXPECT_EQ(result, 0);
    // Fewer values than points.
    CGridPointSet grid(0, 0, 20, 10, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    EXPECT_EQ(WriteAsc(dir, grid, {1}, &result), "");
    EXPECT_EQ(result, 0);
    // Not open.
    CAsciiGridFile closed;
    const std::vector<double> values = {1, 2};
    // The two values fit the two cells, so the output that was not opened is the only reason for
    // the 0.
    EXPECT_EQ(closed.WriteGrid(grid, values), 0);
}

TEST(CAsciiGridFile, ModesChooseTheExtension)
{
    TestFolder dir;
    CAsciiGridFile asc;
    EXPECT_EQ(asc.GetMode(), 64);
    // A refused mode leaves the one in force untouched.
    EXPECT_FALSE(asc.SetMode(128));
    EXPECT_EQ(asc.GetMode(), 64);
    ASSERT_TRUE(asc.Open(dir / "a.shp"));
    asc.Close();
    EXPECT_TRUE(FileExists(dir / "a.asc"));
    // The mode is changed between Close and the next Open, which picks the extension from it: .asc
    // for 64 and .grd for 256.
    EXPECT_TRUE(asc.SetMode(256));
    ASSERT_TRUE(asc.Open(dir / "b"));
    asc.Close();
    EXPECT_TRUE(FileExists(dir / "b.grd"));
    EXPECT_FALSE(FileExists(dir / "b.asc"));
    CFileException error;
    EXPECT_FALSE(asc.Open(dir / "missing/c", &error));
    // The error names the path that was really tried, with the extension of the current mode
    // added.
    EXPECT_EQ(error.m_fileName, dir / "missing/c.grd");
}

TEST(CXyzDatFile, OneLinePerPointInSetOrder)
{
    TestFolder dir;
    CGridPointSet grid(0, 0, 20, 20, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    CXyzDatFile xyz;
    ASSERT_TRUE(xyz.Open(dir / "g.asc"));
    // The points are (5, 5), (15, 5), (5, 15) and (15, 15), so the NaN belongs to (15, 5). The
    // tiny 1e-11 is a value like others: it keeps its line and rounds to zero at ten decimals.
    const std::vector<double> values = {1.5, kNaN, -2, 1e-11};
    EXPECT_EQ(xyz.WriteGrid(grid, values), 1);
    xyz.Close();
    // The point without a value is left out.
    EXPECT_EQ(ReadFileBytes(dir / "g.dat"), "5.0000000000,5.0000000000,1.5000000000\r\n"
                                            "5.0000000000,15.0000000000,-2.0000000000\r\n"
                                            "15.0000000000,15.0000000000,0.0000000000\r\n");
    ASSERT_TRUE(xyz.Open(dir / "short"));
    // Two values for four points are refused without writing a line, and the file stays usable: it
    // later holds only the line of the next set.
    EXPECT_EQ(xyz.WriteGrid(grid, std::vector<double>{1, 2}), 0);
    // Any set is accepted.
    auto set = Points({{0.5, 0.25}});
    EXPECT_EQ(xyz.WriteGrid(*set, std::vector<double>{7}), 1);
    xyz.Close();
    EXPECT_EQ(ReadFileBytes(dir / "short.dat"), "0.5000000000,0.2500000000,7.0000000000\r\n");
}

// The comma separates the fields of the x,y,z lines, so a decimal comma would not just look
// different but split 0.5 into two fields.
TEST(CXyzDatFile, NumbersIgnoreTheUserLocale)
{
    if (!PrepareDecimalCommaLocale() || !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    TestFolder dir;
    CGridPointSet grid(0, 0, 10, 10, 10, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    CXyzDatFile xyz;
    CAsciiGridFile asc;
    // The result is kept rather than asserted on the spot. A failing ASSERT leaves the test at
    // once, and the locale, which holds for the whole process, would stay changed for the tests
    // that follow.
    const bool opened = xyz.Open(dir / "l") && asc.Open(dir / "l");
    const std::vector<double> values = {0.5};
    xyz.WriteGrid(grid, values);
    asc.WriteGrid(grid, values);
    xyz.Close();
    asc.Close();
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(opened);
    EXPECT_EQ(ReadFileBytes(dir / "l.dat"), "5.0000000000,5.0000000000,0.5000000000\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "l.asc"),
              Header(1, 1, "0.0000000000", "0.0000000000", "cellsize 10.0000000000") + "0.5000000000 \r\n");
}
