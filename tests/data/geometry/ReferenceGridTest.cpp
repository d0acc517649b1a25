// The reference grid record (text form and parsing) and the grid point set of
// cell centres.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/geometry/ReferenceGrid.h"
#include "data/SpatialException.h"

TEST(ReferenceGrid, DefaultsAndTextForm)
{
    CReferenceGrid grid;
    // The name is a member but has no place in the text, which holds only the seven numbers.
    EXPECT_EQ(grid.m_name, "");
    EXPECT_EQ(grid.Format(), "0.000000,0.000000,1.000000,1.000000,1,1.000000,100");
    grid.m_lowerLeftX = -87.75;
    grid.m_lowerLeftY = 41.625;
    grid.m_upperRightX = 1234567.5;
    // Rounds to zero at six decimals but keeps its sign, hence the -0.000000 expected below.
    grid.m_upperRightY = -0.0000004;
    grid.m_byColumns = 0;
    grid.m_cellSize = 0.25;
    grid.m_columns = 250;
    std::string text;
    grid.Format(text);
    EXPECT_EQ(text, "-87.750000,41.625000,1234567.500000,-0.000000,0,0.250000,250");
}

TEST(ReferenceGrid, ParseTakesSevenNumbers)
{
    // The defaults let a refused row give only its text and false. The rows fix the grammar:
    // blanks may stand before a number but not between it and the comma, a comma is the only
    // separator, and whatever follows the seventh number is ignored, be it ",8,9" or "abc".
    struct Case {
        const char* text;
        bool ok;
        double llx = 0, lly = 0, urx = 0, ury = 0;
        // Read as a number and cut toward zero, so 1.9 gives 1; nan and a doubled sign such as +-
        // refuse the whole text.
        int byColumns = 0;
        double cellSize = 0;
        // Cut toward zero as well: -7.8 gives -7, and 2147483647.9 still fits an int after the
        // cut. 1e10 and 1e999 do not fit and are refused rather than clamped.
        int columns = 0;
    } cases[] = {
        {"1,2,3,4,0,0.5,100", true, 1, 2, 3, 4, 0, 0.5, 100},
        {"1,2,3,4,0,0.5", false},
        {"", false},
        {"-87.75,41.6,-87.5,42.1,1,0.01,250", true, -87.75, 41.6, -87.5, 42.1, 1, 0.01, 250},
        {" 1, 2,\t3, +4, 1, 5e-1, 7", true, 1, 2, 3, 4, 1, 0.5, 7},
        {"1,2,3,4,1.9,0.5,-7.8", true, 1, 2, 3, 4, 1, 0.5, -7},
        {"1,2,3,4,0,0.5,100,8,9", true, 1, 2, 3, 4, 0, 0.5, 100},
        {"1,2,3,4,0,0.5,100abc", true, 1, 2, 3, 4, 0, 0.5, 100},
        {"1 ,2,3,4,0,0.5,100", false},
        {"1;2;3;4;0;0.5;100", false},
        {"a,2,3,4,0,0.5,100", false},
        {"1,2,3,4,0,,100", false},
        {"1,2,3,4,+-1,0.5,100", false},
        {"1,2,3,4,0,0.5,1e10", false},
        {"1,2,3,4,nan,0.5,100", false},
        {"1,2,3,4,0,0.5,1e999", false},
        {"1,2,3,4,0,0.5,2147483647.9", true, 1, 2, 3, 4, 0, 0.5, 2147483647},
    };
    for (const Case& c : cases) {
        auto grid = CReferenceGrid::Parse("Chicago", c.text);
        // A refused text gives a null result, so the field checks below run only for accepted
        // rows.
        ASSERT_EQ(grid != nullptr, c.ok) << c.text;
        if (!grid)
            continue;
        // The name comes from the first argument, not from the text.
        EXPECT_EQ(grid->m_name, "Chicago");
        EXPECT_EQ(grid->m_lowerLeftX, c.llx);
        EXPECT_EQ(grid->m_lowerLeftY, c.lly);
        EXPECT_EQ(grid->m_upperRightX, c.urx);
        EXPECT_EQ(grid->m_upperRightY, c.ury);
        EXPECT_EQ(grid->m_byColumns, c.byColumns) << c.text;
        EXPECT_EQ(grid->m_cellSize, c.cellSize);
        EXPECT_EQ(grid->m_columns, c.columns) << c.text;
    }
}

TEST(ReferenceGrid, TextRoundTrips)
{
    // These are already in the form Format writes, with six decimals on the real numbers and none
    // on the two integers. A text with 0.5 would come back as 0.500000 and fail the string
    // comparison.
    const char* texts[] = {
        "0.000000,0.000000,1.000000,1.000000,1,1.000000,100",
        "-87.750000,41.600000,-87.500000,42.100000,0,0.010000,250",
        "1000.500000,-2000.250000,3000000.125000,4.000000,1,0.000001,1",
        "-0.000001,0.000000,123456789.000000,-5.500000,0,12.345678,-3",
    };
    for (const char* text : texts) {
        auto grid = CReferenceGrid::Parse("n", text);
        ASSERT_TRUE(grid) << text;
        EXPECT_EQ(grid->Format(), text);
        auto again = CReferenceGrid::Parse("n", grid->Format());
        ASSERT_TRUE(again);
        // Exact comparison is fine even for 41.6, which binary cannot hold exactly: equal texts
        // parse to equal doubles.
        EXPECT_EQ(again->m_lowerLeftX, grid->m_lowerLeftX);
        EXPECT_EQ(again->m_upperRightY, grid->m_upperRightY);
        EXPECT_EQ(again->m_byColumns, grid->m_byColumns);
        EXPECT_EQ(again->m_cellSize, grid->m_cellSize);
        EXPECT_EQ(again->m_columns, grid->m_columns);
    }
    // A record whose values have at most six decimals comes back unchanged.
    CReferenceGrid record;
    record.m_lowerLeftX = 12.5;
    record.m_lowerLeftY = -3.125;
    record.m_upperRightX = 99.75;
    record.m_upperRightY = 250.0;
    record.m_byColumns = 0;
    record.m_cellSize = 0.5;
    record.m_columns = 42;
    // A seventh decimal would not survive this trip: 0.0000004 is written as 0.000000 and read
    // back as 0.
    auto back = CReferenceGrid::Parse("again", record.Format());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_lowerLeftX, 12.5);
    EXPECT_EQ(back->m_lowerLeftY, -3.125);
    EXPECT_EQ(back->m_upperRightX, 99.75);
    EXPECT_EQ(back->m_upperRightY, 250.0);
    EXPECT_EQ(back->m_byColumns, 0);
    EXPECT_EQ(back->m_cellSize, 0.5);
    EXPECT_EQ(back->m_columns, 42);
}

// ---------------------------------------------------------------------------
// CGridPointSet

namespace {
// Keeps the order of the points, so comparing two results checks the cell numbering as well as the
// positions.
std::vector<std::pair<double, double>> Centres(const CPointSet& set)
{
    std::vector<std::pair<double, double>> out;
    for (const CDataPoint& p : set.Points())
        out.emplace_back(p.x, p.y);
    return out;
}
} // namespace

TEST(GridPointSet, SizedByCellSize)
{
    // The cell size is an upper limit. A width of 10 over 3 needs 4 columns and a height of 5
    // needs 2 rows; the cells then shrink to 10 / 4 and 5 / 2, both 2.5, to fill the area exactly.
    CGridPointSet grid(0, 0, 10, 5, 3, COORD_PROJECTED, DISTANCE_INDIRECT, DATA_FEET, TIME_DAYS);
    EXPECT_EQ(grid.GetColumnCount(), 4);
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetCellCount(), 8);
    EXPECT_EQ(grid.GetCount(), 8);
    EXPECT_EQ(grid.GetCellWidth(), 2.5);
    EXPECT_EQ(grid.GetCellHeight(), 2.5);
    EXPECT_TRUE(grid.IsGrid());
    EXPECT_TRUE(grid.HasXY());
    EXPECT_FALSE(grid.HasWeight());
    EXPECT_EQ(grid.GetDataUnit(), DATA_FEET);
    // The distance type given to the constructor selects the function: DISTANCE_INDIRECT yields
    // ManhattanDistance.
    EXPECT_EQ(grid.GetDistanceFunc(), ManhattanDistance);
    const auto centres = Centres(grid);
    // Cell k sits in row k / 4 and column k % 4, so cell 4 opens the second row. Centres lie half
    // a cell in from the origin, at 1.25.
    EXPECT_EQ(centres[0], std::make_pair(1.25, 1.25));
    EXPECT_EQ(centres[4], std::make_pair(1.25, 3.75));
    // Row-major from the origin: x grows within a row, rows go up.
    EXPECT_EQ(centres, (std::vector<std::pair<double, double>>{{1.25, 1.25}, {3.75, 1.25}, {6.25, 1.25}, {8.75, 1.25},
                                                               {1.25, 3.75}, {3.75, 3.75}, {6.25, 3.75}, {8.75, 3.75}}));
    for (const CDataPoint& p : grid.Points()) {
        // The points carry a weight of 1 although HasWeight is false.
        EXPECT_EQ(p.weight, 1.0);
        EXPECT_EQ(p.intensity, 1.0);
        EXPECT_EQ(p.time, 0.0);
    }
}

TEST(GridPointSet, ReversedCornersGiveTheSameGrid)
{
    CGridPointSet forward(0, 0, 10, 5, 3, 0, 0, 0, 0);
    // A negative size moves the origin to the lower corner, 10 - 10 = 0 and 5 - 5 = 0, so the
    // numbering also starts there.
    CGridPointSet reversed(10, 5, -10, -5, 3, 0, 0, 0, 0);
    EXPECT_EQ(reversed.GetOriginX(), 0.0);
    EXPECT_EQ(reversed.GetOriginY(), 0.0);
    EXPECT_EQ(Centres(reversed), Centres(forward));
    // Width and height are turned round independently; here only the width is negative.
    CGridPointSet mixed(10, 0, -10, 5, 3, 0, 0, 0, 0);
    EXPECT_EQ(Centres(mixed), Centres(forward));
}

TEST(GridPointSet, SizedByColumns)
{
    auto grid = CGridPointSet::CGridPointSetByColumns(0, 0, 100, 50, 100, 0, 0, 0, 0);
    EXPECT_EQ(grid->GetColumnCount(), 100);
    EXPECT_EQ(grid->GetRowCount(), 50);
    EXPECT_EQ(grid->GetCount(), 5000);
    EXPECT_EQ(grid->GetCellWidth(), 1.0);
    EXPECT_EQ(grid->GetCellHeight(), 1.0);
    // The last cell, 49 * 100 + 99, is in row 49 and column 99.
    EXPECT_EQ(grid->GetPoint(4999)->x, 99.5);
    EXPECT_EQ(grid->GetPoint(4999)->y, 49.5);

    // Rows are rounded up, and the cells shrink to span the height exactly.
    auto uneven = CGridPointSet::CGridPointSetByColumns(0, 0, 10, 7, 4, 0, 0, 0, 0);
    // The columns fix the cell width at 10 / 4 = 2.5, and 7 / 2.5 = 2.8 rows become 3.
    EXPECT_EQ(uneven->GetRowCount(), 3);
    EXPECT_DOUBLE_EQ(uneven->GetCellHeight(), 7.0 / 3.0);

    // Negative sizes are kept: the grid runs from the origin to lower X and Y.
    auto backwards = CGridPointSet::CGridPointSetByColumns(10, 5, -10, -5, 2, 0, 0, 0, 0);
    EXPECT_EQ(backwards->GetRowCount(), 1);
    // Unlike the constructor, this leaves the origin at (10, 5) with a cell width of -5, so the
    // first centre is the right-hand one, at 10 - 2.5.
    EXPECT_EQ(Centres(*backwards), (std::vector<std::pair<double, double>>{{7.5, 2.5}, {2.5, 2.5}}));

    // A height of 0 still makes one row.
    auto flat = CGridPointSet::CGridPointSetByColumns(0, 3, 8, 0, 4, 0, 0, 0, 0);
    EXPECT_EQ(flat->GetRowCount(), 1);
    EXPECT_EQ(flat->GetCount(), 4);
}

TEST(GridPointSet, RefusesSizesThatMakeNoGrid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // make delays the construction until the try block below. message is a fragment looked for in
    // the exception's text, so each row also checks which rule refused it. The two size limits are
    // far exceeded: 1e6 / 1e-3 is 1e9 cells a side, and a cell width of 1e-9 / 100 over a height
    // of 1e9 asks for 1e20 rows.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {"cell size 0", [] { CGridPointSet g(0, 0, 10, 5, 0, 0, 0, 0, 0); }, "cell size"},
        {"negative cell size", [] { CGridPointSet g(0, 0, 10, 5, -2, 0, 0, 0, 0); }, "cell size"},
        {"cell size NaN", [nan] { CGridPointSet g(0, 0, 10, 5, nan, 0, 0, 0, 0); }, "cell size"},
        {"cell size infinite", [inf] { CGridPointSet g(0, 0, 10, 5, inf, 0, 0, 0, 0); }, "cell size"},
        {"0 columns", [] { CGridPointSet::CGridPointSetByColumns(0, 0, 10, 5, 0, 0, 0, 0, 0); }, "number of columns"},
        {"negative columns", [] { CGridPointSet::CGridPointSetByColumns(0, 0, 10, 5, -3, 0, 0, 0, 0); },
         "number of columns"},
        {"width 0 by columns", [] { CGridPointSet::CGridPointSetByColumns(0, 0, 0, 5, 10, 0, 0, 0, 0); }, "width"},
        {"corner NaN", [nan] { CGridPointSet g(nan, 0, 10, 5, 1, 0, 0, 0, 0); }, "finite"},
        {"width infinite", [inf] { CGridPointSet::CGridPointSetByColumns(0, 0, inf, 5, 10, 0, 0, 0, 0); }, "finite"},
        {"too many cells", [] { CGridPointSet g(0, 0, 1e6, 1e6, 1e-3, 0, 0, 0, 0); }, "too many cells"},
        {"too many rows", [] { CGridPointSet::CGridPointSetByColumns(0, 0, 1e-9, 1e9, 100, 0, 0, 0, 0); },
         "too many cells"},
    };
    for (const Case& c : cases) {
        try {
            c.make();
            // Records the failure without leaving the loop, so the remaining rows are still tried.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const CSpatialException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(GridPointSet, GridViewIsFixed)
{
    CGridPointSet grid(0, 0, 6, 4, 2, 0, 0, 0, 0);
    // The call reports success yet changes nothing: the grid keeps the 6 / 2 = 3 columns it was
    // built with.
    EXPECT_TRUE(grid.SetColumnCount(7));
    EXPECT_EQ(grid.GetColumnCount(), 3);
    EXPECT_EQ(grid.DetectGridColumns(), 3);
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_TRUE(grid.IsGrid());
}

TEST(GridPointSet, CellGridIsTheGridsCells)
{
    // Besides ordinary grids, the rows include a single row of cells, a single column, a lone cell
    // larger than the area, and negative sizes. The last goes through CGridPointSetByColumns
    // because only there do the sizes stay negative.
    struct Case {
        double width, height;
        double cellSize; // 0: by 2 columns
    } cases[] = {{10, 5, 3}, {10, 0.5, 1}, {0.5, 10, 1}, {1, 1, 5}, {100, 50, 1}, {-10, -6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " by " << c.cellSize);
        std::unique_ptr<CGridPointSet> grid =
            c.cellSize > 0 ? std::make_unique<CGridPointSet>(2, 3, c.width, c.height, c.cellSize, 0, 0, 0, 0)
                           : CGridPointSet::CGridPointSetByColumns(2, 3, c.width, c.height, 2, 0, 0, 0, 0);
        auto cells = grid->MakeCellGrid();
        // Guards the loop below, which reads both sets with the same k.
        ASSERT_EQ(cells->GetCount(), grid->GetCount());
        EXPECT_EQ(cells->GetColumnCount(), grid->GetColumnCount());
        EXPECT_TRUE(cells->IsGrid());
        // The cell width is -5 in the last case; without fabs the expected left and right edges
        // would change places.
        const double hw = std::fabs(grid->GetCellWidth()) / 2, hh = std::fabs(grid->GetCellHeight()) / 2;
        for (int k = 0; k < grid->GetCount(); ++k) {
            const CDataPoint* centre = grid->GetPoint(k);
            const CDataPoint* cell = cells->GetPoint(k);
            // A cell record stores a rectangle in point fields: x and y are the lower corner,
            // weight the right edge and intensity the top edge. In the first case the centre
            // (3.25, 4.25) gives x 2, weight 4.5, y 3 and intensity 5.5.
            EXPECT_DOUBLE_EQ(cell->x, centre->x - hw) << k;
            EXPECT_DOUBLE_EQ(cell->weight, centre->x + hw) << k;
            EXPECT_DOUBLE_EQ(cell->y, centre->y - hh) << k;
            EXPECT_DOUBLE_EQ(cell->intensity, centre->y + hh) << k;
            // Holds for backward grids too: the first cell of the last case runs from -3 to 2.
            EXPECT_GT(cell->weight, cell->x);
        }
    }
}
