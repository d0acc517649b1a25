/*
 * Builds distance matrices between two point sets and writes them as a report window or as saved
 * text. The statistic functions copy the points and settle the unit; no distance is computed until
 * Value is asked for one, so a matrix of 10,000 by 10,000 points costs two point lists and not a
 * hundred million numbers. MatrixView connects a result to its two outputs: Window prints a block
 * of at most 45 by 45, and SavedRows writes a range of rows with every column. The result's kind
 * selects the wording of both through LayoutOf.
 */
#include "routines/common/CalcDisMatrix.h"

#include <algorithm>

#include "app/calc/ReportWriter.h"
#include "app/calc/RoutineReport.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "platform/TextFile.h"
#include "routines/common/ColumnRule.h"

namespace {
// Limits rows and columns of the displayed block alike; the saved text is not bound by it.
constexpr int kWindow = 45;

// "    Unit...............: ft"; the within-file matrix's sample size has a
// blank before its dots.
const CReportStyle kStyle {19, false, " "};
const CReportStyle kSampleStyle {19, true, " "};

// What each matrix's text differs in.
struct CMatrixLayout {
    const char* title;
    // Set by hand, not derived from the title: 43 and 74 are the lengths of the first two titles,
    // and the shorter grid titles use 74 as well.
    int dashes;
    // The line under "Displaying" (none: the within-file matrix, whose
    // "Displaying" line gives the window's size).
    const char* orientation;
    // The saved text's lines over its pairs.
    const char* roleLine;
    const char* columnHeader;
    // Receives two ints and a double, in this order: row number, column number, distance. A
    // changed format must keep these types.
    const char* pairFormat;
};

// The kind's value is the index into the table, without a range check, so the entries must stay in
// the order of the enumerators and a new kind needs its entry here.
const CMatrixLayout& LayoutOf(DistanceMatrixKind kind)
{
    static const CMatrixLayout kLayouts[] = {
        {"Within File Point-to-Point Distance Matrix:", 43, nullptr, "    Primary-to-primary \n\n",
            "    FromPoint     ToPoint     Distance\n", "   %8d   %8d   %12.6f"},
        {"Distance Matrix from all Primary File Points to all Secondary File Points:", 74,
            "    (row = primary points, column = secondary points)", "    Primary-to-secondary \n\n",
            "    PrimaryPoint   SecondaryPoint   Distance\n", "   %8d       %8d       %12.6f"},
        {"Distance Matrix from Primary File Points to Grid:", 74, "    (row = primary points, column = grid)",
            "    Primary-to-grid\n\n", "    PrimaryPoint    Grid     Distance\n", "   %8d   %8d   %12.6f"},
        {"Distance Matrix from Secondary File Points to Grid:", 74, "    (row = secondary points, column = grid)",
            "    Secondary-to-grid\n\n", "    SecondaryPoint   Grid    Distance\n", "   %8d   %8d   %12.6f"},
    };
    return kLayouts[static_cast<int>(kind)];
}

// A missing set gives an empty list, which leads to a matrix without rows or columns instead of an
// error. Each point takes its distance function along, so Value needs nothing from the set later.
std::vector<CMatrixPoint> PointsOf(const CPointSet* set)
{
    std::vector<CMatrixPoint> points;
    if (!set)
        return points;
    points.reserve(static_cast<std::size_t>(set->GetCount()));
    for (int i = 0; i < set->GetCount(); ++i) {
        const CDataPoint* point = set->GetPoint(i);
        points.push_back({point->x, point->y, point->distanceFunc});
    }
    return points;
}

// The header's rows: the sample size, the measurement type and the unit.
std::vector<std::string> HeaderRows(const CDistanceMatrixResult& result)
{
    // A matrix within one file is square, so one number says it; the others give rows by columns,
    // such as "120 x 35" for 120 primary and 35 secondary points.
    const std::string sample = LayoutOf(result.kind).orientation
        ? ReportLabel(kStyle, "Sample size") + Format("%d x %d", result.RowCount(), result.ColumnCount())
        : ReportLabel(kSampleStyle, "Sample size") + std::to_string(result.RowCount());
    return {sample, ReportLabel(kStyle, "Measurement type") + result.measurementType,
        ReportLabel(kStyle, "Unit") + MeasureUnitName(result.unit, true)};
}

int Rows(const CDistanceMatrixResult& result)
{
    return result.RowCount();
}

int Columns(const CDistanceMatrixResult& result)
{
    return result.ColumnCount();
}

// The report is the window from the first row and column, once the end
// time is recorded (see Window).
void Report(CReportWriter&, const CRoutineInputs&, const CDistanceMatrixSettings&, const CDistanceMatrixResult&)
{
}

// The window of at most 45 x 45 from the row and the column (from 1; cut to
// the matrix).
void Window(CReportWriter& report, const CRoutineInputs& inputs, const CDistanceMatrixSettings&,
    const CDistanceMatrixResult& result, int firstRow, int firstColumn, std::time_t endTime,
    const std::vector<std::string>&)
{
    const CMatrixLayout& layout = LayoutOf(result.kind);
    const int rows = result.RowCount(), columns = result.ColumnCount();
    // The inner max keeps the upper bound at 0 for an empty matrix, since std::clamp requires a
    // bound not below the lower one. In a matrix of 100 rows, firstRow 90 gives r0 = 89 and r1 =
    // 100, so rows 90 to 100 are shown; firstRow 0 gives r0 = 0.
    const int r0 = std::clamp(firstRow - 1, 0, std::max(rows - 1, 0));
    const int c0 = std::clamp(firstColumn - 1, 0, std::max(columns - 1, 0));
    const int r1 = std::min(r0 + kWindow, rows), c1 = std::min(c0 + kWindow, columns);
    CReportWriter styled = report.WithStyle(kStyle);
    report.Line("%s", layout.title);
    report.Rule(layout.dashes);
    report.Blank();
    for (const std::string& line : HeaderRows(result))
        report.Line("%s", line.c_str());
    styled.StartTimeAt(inputs.startTime);
    report.Blank();
    if (layout.orientation) {
        report.Line("    Displaying 45x45 distances starting from %d,%d", r0 + 1, c0 + 1);
        report.Line("%s", layout.orientation);
        report.Blank();
    } else {
        report.Line("    Displaying %dx%d distances starting from %d,%d", r1 - r0, c1 - c0, r0 + 1, c0 + 1);
    }
    // With no rows or no columns the grid is left out, while the header and the times still
    // appear.
    if (rows > 0 && columns > 0) {
        // The kinds with an orientation line have had their blank line above, so just the
        // within-file matrix needs one here.
        if (!layout.orientation)
            report.Blank();
        // Twelve blanks stand over the row numbers, which are printed 12 wide; column numbers and
        // distances both take a blank plus 12 places, so they line up as long as the values fit.
        std::string header = "            ";
        for (int c = c0; c < c1; ++c)
            header += Format(" %12d", c + 1);
        report.Line("%s", header.c_str());
        for (int r = r0; r < r1; ++r) {
            std::string line = Format("%12d", r + 1);
            for (int c = c0; c < c1; ++c)
                line += Format(" %12.6f", result.Value(r, c));
            report.Line("%s", line.c_str());
        }
    }
    report.Blank();
    report.Line("%s%s", styled.Label("End time").c_str(), FormatReportClock(endTime).c_str());
}

void SavedRows(CTextFile& file, const CRoutineInputs&, const CDistanceMatrixSettings&,
    const CDistanceMatrixResult& result, int firstRow, int lastRow, const std::vector<std::string>&)
{
    file.WriteString(DistanceMatrixSavedText(result, firstRow, lastRow));
}

// The matrix in a window that moves over its rows and its columns.
CRoutineView MatrixView(
    const CRoutineInputs& inputs, const CDistanceMatrixSettings& settings, const CDistanceMatrixResult& result)
{
    CRoutineView view = ReportView<&Report>(inputs, settings, result);
    ShowRowsIn(view, inputs, settings, result, Rows(result), nullptr, &SavedRows);
    view.columns = Columns(result);
    view.window = [&inputs, &settings, &result](CReportWriter& report, int firstRow, int firstColumn,
                      std::time_t endTime, const std::vector<std::string>& outputLines) {
        Window(report, inputs, settings, result, firstRow, firstColumn, endTime, outputLines);
    };
    return view;
}

// The four routines differ just in their names and in the statistic; view and page kind are
// shared, which is why the wording has to come from the result's kind.
CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult> MatrixDefinition(const char* shortName,
    const char* longName,
    CDistanceMatrixResult (*statistic)(const CRoutineInputs&, const CDistanceMatrixSettings&, CExecutor&, CProgress&))
{
    return {.shortName = shortName, .longName = longName, .statistic = statistic, .view = &MatrixView, .matrixPage = true};
}
} // namespace

// Row and column count from 0 and are not checked, so callers must keep them within RowCount and
// ColumnCount. The row point's function measures the distance, and the factor turns it into the
// chosen unit: a measured 2500 with a factor of 1000 gives 2.5.
double CDistanceMatrixResult::Value(int row, int column) const
{
    const CMatrixPoint& from = rows[static_cast<std::size_t>(row)];
    const CMatrixPoint& to = columns[static_cast<std::size_t>(column)];
    return from.measure(from.x, from.y, to.x, to.y) / unitFactor;
}

CDistanceMatrixResult DistanceMatrixOf(DistanceMatrixKind kind, const CPointSet* rowSet, const CPointSet* columnSet,
    const CDistanceMatrixSettings& settings)
{
    CDistanceMatrixResult result;
    result.kind = kind;
    result.rows = PointsOf(rowSet);
    result.columns = PointsOf(columnSet);
    result.unit = settings.unit;
    // Measurement type and factor come from the row set alone; the column set's own unit is not
    // consulted. Without a row set both keep their defaults, which no distance uses because there
    // are no rows.
    if (rowSet) {
        result.measurementType = rowSet->GetDistanceTypeName();
        result.unitFactor = DistanceUnitFactor(rowSet->GetDataUnit(), static_cast<int>(settings.unit));
    }
    return result;
}

CDistanceMatrixResult WithinFileMatrix(
    const CRoutineInputs& inputs, const CDistanceMatrixSettings& settings, CExecutor&, CProgress&)
{
    // The same set serves as rows and columns, so the matrix holds the pair of each point with
    // itself and each other pair in both directions.
    return DistanceMatrixOf(DistanceMatrixKind::Within, &inputs.data, &inputs.data, settings);
}

CDistanceMatrixResult InterMatrix(
    const CRoutineInputs& inputs, const CDistanceMatrixSettings& settings, CExecutor&, CProgress&)
{
    // The second file is passed as a pointer and may be null; the matrix then has rows but no
    // columns.
    return DistanceMatrixOf(DistanceMatrixKind::PrimaryToSecondary, &inputs.data, inputs.secondData, settings);
}

CDistanceMatrixResult PrimaryGridMatrix(
    const CRoutineInputs& inputs, const CDistanceMatrixSettings& settings, CExecutor&, CProgress&)
{
    return DistanceMatrixOf(DistanceMatrixKind::PrimaryToGrid, &inputs.data, inputs.referenceGrid, settings);
}

CDistanceMatrixResult SecondaryGridMatrix(
    const CRoutineInputs& inputs, const CDistanceMatrixSettings& settings, CExecutor&, CProgress&)
{
    return DistanceMatrixOf(DistanceMatrixKind::SecondaryToGrid, inputs.secondData, inputs.referenceGrid, settings);
}

// Rows are requested from 1 with both ends included; a value below 1 means from the first row or
// up to the last. With 10 rows, a request of 5 to 7 gives first = 4 and last = 7, so the loop
// writes rows 5, 6 and 7; a request of 0 to 0 writes all ten.
std::string DistanceMatrixSavedText(const CDistanceMatrixResult& result, int requestedFirst, int requestedLast)
{
    const CMatrixLayout& layout = LayoutOf(result.kind);
    const int rows = result.RowCount(), columns = result.ColumnCount();
    // Cut to the row count, so a start beyond the end leaves the loop below empty instead of
    // reading past the points.
    const int first = std::min(requestedFirst >= 1 ? requestedFirst - 1 : 0, rows);
    const int last = std::min(requestedLast >= 1 ? requestedLast : rows, rows);
    std::string text;
    text += std::string(layout.title) + "\n";
    text += ColumnRule("", {layout.dashes}) + "\n";
    text += "\n";
    for (const std::string& line : HeaderRows(result))
        text += line + "\n";
    text += "\n";
    text += Format("    Displaying row %d to row %d", first + 1, last) + "\n";
    text += layout.roleLine;
    text += layout.columnHeader;
    text += "\n";
    // One line per pair, with the column running fastest: 3 rows of 35 columns make 105 lines. The
    // text is built in memory as a whole, so its size grows with rows times columns.
    for (int r = first; r < last; ++r)
        for (int c = 0; c < columns; ++c)
            text += Format(layout.pairFormat, r + 1, c + 1, result.Value(r, c)) + "\n";
    text += "\n";
    return text;
}

// The names given here do not affect the title printed in the output; that follows from the kind
// which the paired statistic function sets. A definition must therefore be given the function that
// matches its name.
const CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult> kDistanceMatrixRoutine
    = MatrixDefinition("Matrix", "Within File Point-to-Point Distance Matrix", &WithinFileMatrix);
const CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult> kInterMatrixRoutine
    = MatrixDefinition("IMatrix", "Distance Matrix from Primary File Points to Secondary File Points", &InterMatrix);
const CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult> kPrimaryGridMatrixRoutine
    = MatrixDefinition("PGMatrix", "Distance Matrix from Primary File Points to Grid", &PrimaryGridMatrix);
const CRoutineDefinition<CDistanceMatrixSettings, CDistanceMatrixResult> kSecondaryGridMatrixRoutine
    = MatrixDefinition("SGMatrix", "Distance Matrix from Secondary File Points to Grid", &SecondaryGridMatrix);
