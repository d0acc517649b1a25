/*
 * Writes grid values as text in two layouts: a header with a matrix of rows, and one x,y,value
 * line per point. Both classes follow the same path: Open creates the text file along with a
 * pending replacement, WriteGrid fills it, and Close finishes both. The matrix carries no
 * coordinates beyond its header, so its writer has to work out corner, cell size and row direction
 * from the points.
 */
#include "data/formats/GridFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/PointSet.h"
#include "data/geometry/ReferenceGrid.h"
#include "data/StringUtil.h"
#include "data/formats/TextOutput.h"
#include "platform/NumberText.h"

namespace {
// Appends "%.10f " of the value, or the NODATA value for one that is not finite.
void AppendGridValue(std::string& line, double value)
{
    if (!std::isfinite(value)) {
        line += "-9999 ";
        return;
    }
    // The largest double has 309 digits before the point; with sign, point, ten decimals and the
    // space that makes 322 characters.
    char text[400]; // enough for any double with ten decimals
    const int n = std::snprintf(text, sizeof text, "%.10f ", value);
    if (n > 0)
        line.append(text, static_cast<std::size_t>(std::min<int>(n, sizeof text - 1)));
}
} // namespace

// ---------------------------------------------------------------------------
// CAsciiGridFile

bool CAsciiGridFile::SetMode(int mode)
{
    if (mode != MODE_ASC && mode != MODE_GRD)
        return false;
    m_mode = mode;
    return true;
}

// The mode is read here for the extension, so SetMode has to come before Open.
bool CAsciiGridFile::Open(const std::string& path, CFileException* error)
{
    if (CreateTextOutput(m_file, m_replacement, path, m_mode == MODE_GRD ? ".grd" : ".asc", error))
        return true;
    m_replacement.Abandon();
    return false;
}

void CAsciiGridFile::GetCellSize(const CPointSet& grid, int rows, int columns, double& width, double& height)
{
    if (const auto* reference = dynamic_cast<const CGridPointSet*>(&grid)) {
        width = std::fabs(reference->GetCellWidth());
        height = std::fabs(reference->GetCellHeight());
        return;
    }
    // Looks only at the points of full rows, since rows may have been reduced by the caller; a
    // partial last row must not stretch the extent.
    const int n = std::min(grid.GetCount(), rows * columns);
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = grid.GetPoint(i);
        if (i == 0 || p->x < minX)
            minX = p->x;
        if (i == 0 || p->x > maxX)
            maxX = p->x;
        if (i == 0 || p->y < minY)
            minY = p->y;
        if (i == 0 || p->y > maxY)
            maxY = p->y;
    }
    // Points are cell centres, so n columns span n - 1 widths: 5 columns from x = 0 to x = 40 give
    // 40 / 4 = 10.
    width = columns > 1 ? (maxX - minX) / (columns - 1) : 0.0;
    height = rows > 1 ? (maxY - minY) / (rows - 1) : 0.0;
    // A single row or column has no spacing of its own and borrows the other one. The negated test
    // also catches NaN.
    if (!(width > 0.0))
        width = height;
    if (!(height > 0.0))
        height = width;
    if (!(width > 0.0))
        width = height = 1.0;
}

int CAsciiGridFile::WriteGrid(const CPointSet& grid, std::span<const double> values)
{
    if (!m_file.IsOpen() || !grid.IsGrid())
        return 0;
    const int columns = grid.GetColumnCount();
    int rows = grid.GetRowCount();
    const int n = grid.GetCount();
    if (columns <= 0 || values.size() < static_cast<std::size_t>(n))
        return 0;
    // Drops a partial last row: 10 points in 4 columns with 3 rows reported need 12, so rows
    // becomes 2 and 8 values are written. The product is formed as long long so that it cannot
    // overflow int.
    while (rows > 0 && static_cast<long long>(rows) * columns > n)
        --rows;
    if (rows <= 0)
        return 0;

    double width, height;
    GetCellSize(grid, rows, columns, width, height);
    const int written = rows * columns;
    double minX = grid.GetPoint(0)->x, minY = grid.GetPoint(0)->y;
    for (int i = 1; i < written; ++i) {
        minX = std::min(minX, grid.GetPoint(i)->x);
        minY = std::min(minY, grid.GetPoint(i)->y);
    }
    // Grids built towards lower x or y are turned so that rows run from the
    // top and columns from the left.
    const bool columnsLeftward = columns > 1 && grid.GetPoint(1)->x < grid.GetPoint(0)->x;
    // The point at index columns is the first of the second row, so this compares the starts of
    // two neighbouring rows.
    const bool rowsDownward = rows > 1 && grid.GetPoint(columns)->y < grid.GetPoint(0)->y;

    std::string header = Format("ncols %d\nnrows %d\n", columns, rows);
    // The smallest coordinates are those of a cell centre, hence the half cell: minX = 5 with
    // width 10 puts the corner at 0.
    header += Format("xllcorner %.10f\nyllcorner %.10f\n", minX - width / 2, minY - height / 2);
    // The tolerance is relative to the cell size, so rounding in the computed spacings does not
    // turn square cells into dx and dy.
    if (std::fabs(width - height) <= 1e-9 * std::max(width, height))
        header += Format("cellsize %.10f\n", width);
    else
        header += Format("dx %.10f\ndy %.10f\n", width, height);
    header += "NODATA_value -9999\n";
    m_file.WriteString(header);

    const CNumbersInCLocale numbers;
    std::string line;
    for (int k = 0; k < rows; ++k) {
        // The top row is written first: of 3 rows built upwards, k = 0 takes r = 2; rows built
        // downwards are already in that order.
        const int r = rowsDownward ? k : rows - 1 - k;
        line.clear();
        for (int j = 0; j < columns; ++j) {
            const int c = columnsLeftward ? columns - 1 - j : j;
            AppendGridValue(line, values[static_cast<std::size_t>(r) * columns + c]);
        }
        line += '\n';
        m_file.WriteString(line);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// CXyzDatFile

bool CXyzDatFile::Open(const std::string& path, CFileException* error)
{
    if (CreateTextOutput(m_file, m_replacement, path, ".dat", error))
        return true;
    m_replacement.Abandon();
    return false;
}

int CXyzDatFile::WriteGrid(const CPointSet& set, std::span<const double> values)
{
    const int n = set.GetCount();
    if (!m_file.IsOpen() || values.size() < static_cast<std::size_t>(n))
        return 0;
    // Must stay in scope for the loop: snprintf takes its decimal sign from the locale, and a
    // decimal comma would look like a field separator.
    const CNumbersInCLocale numbers;
    std::string text;
    // Three numbers of at most 321 characters with two commas and a line end come to 966, so no
    // line is cut.
    char line[1200];
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(values[static_cast<std::size_t>(i)]))
            continue; // no value: the point is left out, as x,y,z readers expect
        const CDataPoint* p = set.GetPoint(i);
        const int length = std::snprintf(line, sizeof line, "%.10f,%.10f,%.10f\n", p->x, p->y,
                                         values[static_cast<std::size_t>(i)]);
        if (length > 0)
            text.append(line, static_cast<std::size_t>(std::min<int>(length, sizeof line - 1)));
        // Lines are gathered into blocks of about 64 KB to save write calls; the remainder goes
        // out after the loop.
        if (text.size() > 65536) {
            m_file.WriteString(text);
            text.clear();
        }
    }
    m_file.WriteString(text);
    m_file.Flush();
    return 1;
}

void CAsciiGridFile::Close()
{
    FinishReplacement(m_replacement, [this] { m_file.Finish(); });
}

void CXyzDatFile::Close()
{
    // Finish is passed as a callback rather than called first, which leaves its timing within the
    // replacement to FinishReplacement.
    FinishReplacement(m_replacement, [this] { m_file.Finish(); });
}
