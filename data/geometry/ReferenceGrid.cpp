/*
 * Turns a grid definition into text and back, and fills a point set with the cell centres of a
 * regular grid. Text is read number by number, and a record comes out only when all seven values
 * pass. The two ways of sizing a grid each check their input, set the origin and work out rows and
 * columns as doubles, then meet in SetUp, which limits the counts, fixes the cell sizes and starts
 * Load. CreatePoint gives one centre per call until the cells run out, with m_made keeping the
 * place.
 */
#include "data/geometry/ReferenceGrid.h"

#include <cstdio>

#include <charconv>
#include <climits>
#include <cmath>

#include "data/SpatialException.h"
#include "data/StringUtil.h"

// ---------------------------------------------------------------------------
// CReferenceGrid

void CReferenceGrid::Format(std::string& text) const
{
    // The leading :: picks the free function, since the plain name would find the member. %f keeps
    // six decimals, so 0.1234567 is stored as 0.123457.
    text = ::Format("%f,%f,%f,%f,%d,%f,%d", m_lowerLeftX, m_lowerLeftY, m_upperRightX, m_upperRightY, m_byColumns,
                    m_cellSize, m_columns);
}

std::string CReferenceGrid::Format() const
{
    std::string text;
    Format(text);
    return text;
}

namespace {
// One "%lf" conversion: blanks are skipped, then the longest number is taken.
bool ScanNumber(const char*& s, const char* end, double& value)
{
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f'))
        ++s;
    const char* start = s;
    // from_chars takes a minus sign but no plus, so a plus is stepped over by hand. Without the
    // second test "+-5" would be read as -5.
    if (start < end && *start == '+') {
        ++start;
        if (start < end && *start == '-')
            return false;
    }
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(start, end, v);
    if (r.ec != std::errc())
        return false; // no number, or one beyond the range of a double
    // s is left at the first character after the number, where Parse looks for the comma. Blanks
    // are skipped only before a number, so "1, 2" is read but "1 ,2" is not.
    value = v;
    s = r.ptr;
    return true;
}

// The cast is undefined for a value that does not fit, so the range is tested first. The limits
// are one beyond the int range because the fraction is cut off: 2147483647.9 passes and gives
// 2147483647. A NaN fails both comparisons and is refused.
bool TruncateToInt(double value, int& out)
{
    if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0))
        return false;
    out = static_cast<int>(value); // toward zero
    return true;
}
} // namespace

std::unique_ptr<CReferenceGrid> CReferenceGrid::Parse(const std::string& name, const std::string& text)
{
    double values[7];
    const char* s = text.data();
    const char* end = s + text.size();
    // Text after the seventh number is not looked at.
    for (int k = 0; k < 7; ++k) {
        if (k > 0) {
            if (s >= end || *s != ',')
                return nullptr;
            ++s;
        }
        if (!ScanNumber(s, end, values[k]))
            return nullptr;
    }
    auto grid = std::make_unique<CReferenceGrid>();
    grid->m_name = name;
    grid->m_lowerLeftX = values[0];
    grid->m_lowerLeftY = values[1];
    grid->m_upperRightX = values[2];
    grid->m_upperRightY = values[3];
    grid->m_cellSize = values[5];
    // The flag and the column count are read as doubles, so "1.9" gives 1. On failure the
    // half-filled record is freed with the unique_ptr.
    if (!TruncateToInt(values[4], grid->m_byColumns) || !TruncateToInt(values[6], grid->m_columns))
        return nullptr;
    return grid;
}

// ---------------------------------------------------------------------------
// CGridPointSet

namespace {
// Checked before any arithmetic: a NaN width would slip past tests such as width < 0 and reach the
// row and column counts.
void RequireFinite(double x0, double y0, double width, double height)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(width) || !std::isfinite(height))
        throw CSpatialException("The corners of a reference grid must be finite numbers.");
}
} // namespace

CGridPointSet::CGridPointSet(double x0, double y0, double width, double height, double cellSize, int coordinateCode,
                             int distanceType, int dataUnit, int timeUnit, CNetworkDistanceSource* network)
{
    RequireFinite(x0, y0, width, height);
    // Written as a negated comparison so that a NaN cell size is refused too.
    if (!(cellSize > 0.0) || !std::isfinite(cellSize))
        throw CSpatialException(::Format("The cell size of a reference grid must be greater than 0 (it is %g).", cellSize));
    // The same area is kept, described from its lower corner: x0 = 10 with width -4 becomes x0 = 6
    // with width 4.
    if (width < 0.0) {
        x0 += width;
        width = -width;
    }
    if (height < 0.0) {
        y0 += height;
        height = -height;
    }
    m_originX = x0;
    m_originY = y0;
    // Rounding up keeps the cells no larger than asked for: a width of 10 with cell size 3 gives 4
    // columns, which SetUp makes 2.5 wide.
    SetUp(std::ceil(std::fabs(height / cellSize)), std::ceil(std::fabs(width / cellSize)), width, height,
          coordinateCode, distanceType, dataUnit, timeUnit, network);
}

// The empty ByColumns tag tells this constructor from the public one, whose parameters otherwise
// differ only in cell size against column count. With width -100, 10 columns and height 45 the
// rows are ceil(|45 / -10|) = 5, the cells are -10 wide and 9 high, and the first centre lies 5
// below x0.
CGridPointSet::CGridPointSet(ByColumns, double x0, double y0, double width, double height, int columns,
                             int coordinateCode, int distanceType, int dataUnit, int timeUnit,
                             CNetworkDistanceSource* network)
{
    RequireFinite(x0, y0, width, height);
    if (columns <= 0)
        throw CSpatialException(
            ::Format("The number of columns of a reference grid must be greater than 0 (it is %d).", columns));
    if (width == 0.0)
        throw CSpatialException("A reference grid sized by its number of columns needs a width other than 0.");
    m_originX = x0;
    m_originY = y0;
    SetUp(std::ceil(std::fabs(height / (width / columns))), columns, width, height, coordinateCode, distanceType,
          dataUnit, timeUnit, network);
}

std::unique_ptr<CGridPointSet> CGridPointSet::CGridPointSetByColumns(double x0, double y0, double width,
                                                                     double height, int columns, int coordinateCode,
                                                                     int distanceType, int dataUnit, int timeUnit,
                                                                     CNetworkDistanceSource* network)
{
    // Plain new, because make_unique cannot reach the private constructor.
    return std::unique_ptr<CGridPointSet>(new CGridPointSet(ByColumns{}, x0, y0, width, height, columns,
                                                            coordinateCode, distanceType, dataUnit, timeUnit, network));
}

void CGridPointSet::SetUp(double rows, double columns, double width, double height, int coordinateCode,
                          int distanceType, int dataUnit, int timeUnit, CNetworkDistanceSource* network)
{
    Init(coordinateCode, distanceType, dataUnit, timeUnit, 1, 0, 0, 0, 0, network);
    // A height or width of 0 gives a count of 0; one row or column is kept so that the divisions
    // below are defined.
    if (rows < 1.0)
        rows = 1.0;
    if (columns < 1.0)
        columns = 1.0;
    // Tested in double before the casts, since the int product could overflow. Both factors are at
    // least 1, so each also fits an int when the product does.
    if (!(rows * columns <= static_cast<double>(INT_MAX)))
        throw CSpatialException(::Format("A reference grid of %.0f rows and %.0f columns has too many cells; "
                                         "use a larger cell size or fewer columns.",
                                         rows, columns));
    m_gridRows = static_cast<int>(rows);
    m_gridColumns = static_cast<int>(columns);
    m_cellCount = m_gridRows * m_gridColumns;
    m_cellWidth = width / m_gridColumns;
    m_cellHeight = height / m_gridRows;
    m_rows = m_gridRows;
    m_columns = m_gridColumns;
    m_grid = true;
    // Last, because CreatePoint relies on the origin, counts and cell sizes being set.
    Load(nullptr);
}

std::optional<CDataPoint> CGridPointSet::CreatePoint(CPointSource*)
{
    if (m_made >= m_cellCount)
        return std::nullopt;
    // Cells are numbered along the rows: with 4 columns, cell 6 is column 2 of row 1, and its
    // centre lies 2.5 cell widths and 1.5 cell heights from the origin.
    const int column = m_made % m_gridColumns;
    const int row = m_made / m_gridColumns;
    ++m_made;
    return CDataPoint(m_distanceFunc, (column + 0.5) * m_cellWidth + m_originX, (row + 0.5) * m_cellHeight + m_originY,
                      1.0, 1.0, 0.0);
}

std::string SwappedCornersRefusal(double lowerLeftX, double lowerLeftY, double upperRightX, double upperRightY)
{
    // Strict comparisons, so corners that share an X or a Y are accepted, and a NaN coordinate is
    // not reported here.
    const bool xSwapped = lowerLeftX > upperRightX;
    const bool ySwapped = lowerLeftY > upperRightY;
    if (!xSwapped && !ySwapped)
        return std::string();
    // The coordinates as the data give them (2165000, not 2.165e+06).
    char text[640];
    std::snprintf(text, sizeof text,
        "The reference grid's corners are swapped: its lower-left corner (%.15g, %.15g) lies %s its upper-right "
        "corner (%.15g, %.15g). Give the smaller X and Y as the lower-left corner on the Reference File page.",
        lowerLeftX, lowerLeftY,
        xSwapped && ySwapped ? "right of and above"
            : xSwapped       ? "right of"
                             : "above",
        upperRightX, upperRightY);
    return text;
}
