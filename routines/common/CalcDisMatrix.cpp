#include "routines/common/CalcDisMatrix.h"

#include <algorithm>

#include "app/calc/ReportWriter.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "platform/TextFile.h"
#include "routines/common/ColumnRule.h"

namespace {
// "    Unit...............: ft"; the within-file matrix's sample size has a
// blank before its dots.
const CReportStyle kStyle {19, false, " "};
const CReportStyle kSampleStyle {19, true, " "};
} // namespace

void CCalcDisMatrix::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Matrix";
    longName = "Within File Point-to-Point Distance Matrix";
}

void CCalcInterMatrix::GetName(std::string& shortName, std::string& longName)
{
    shortName = "IMatrix";
    longName = "Distance Matrix from Primary File Points to Secondary File Points";
}

void CCalcPrimGridMatrix::GetName(std::string& shortName, std::string& longName)
{
    shortName = "PGMatrix";
    longName = "Distance Matrix from Primary File Points to Grid";
}

void CCalcSecondGridMatrix::GetName(std::string& shortName, std::string& longName)
{
    shortName = "SGMatrix";
    longName = "Distance Matrix from Secondary File Points to Grid";
}

const CPointSet* CCalcDisMatrix::Grid() const
{
    if (m_pGrid)
        return m_pGrid;
    return GetOwner() ? GetOwner()->GetReferenceGrid() : nullptr;
}

const CPointSet* CCalcDisMatrix::RowSet() const
{
    return GetData();
}

const CPointSet* CCalcDisMatrix::ColumnSet() const
{
    return GetData();
}

CResultPagePtr CCalcDisMatrix::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateMatrixPage();
}

int CCalcDisMatrix::RowCount() const
{
    const CPointSet* set = RowSet();
    return set ? set->GetCount() : 0;
}

int CCalcDisMatrix::ColumnCount() const
{
    const CPointSet* set = ColumnSet();
    return set ? set->GetCount() : 0;
}

double CCalcDisMatrix::Value(int row, int column) const
{
    const CDataPoint* from = RowSet()->GetPoint(row);
    const CDataPoint* to = ColumnSet()->GetPoint(column);
    return from->Distance(*to) / DistanceUnitFactor(RowSet()->GetDataUnit(), static_cast<int>(m_unit));
}

void CCalcDisMatrix::Calculate()
{
    if (CResultPageLink* page = GetResultPage()) {
        page->EnableSliders(true, true);
        page->PostSliderRanges(1, std::max(RowCount(), 1), 1, std::max(ColumnCount(), 1));
    }
    Display(0, 0);
    RecordEndTime();
}

std::vector<std::string> CCalcDisMatrix::HeaderRows()
{
    const CPointSet* rowSet = RowSet();
    const CReportWriter report(*this, kStyle);
    const std::string sample = Orientation()
        ? report.Label("Sample size") + Format("%d x %d", RowCount(), ColumnCount())
        : CReportWriter(*this, kSampleStyle).Label("Sample size") + std::to_string(RowCount());
    return {sample, report.Label("Measurement type") + (rowSet ? rowSet->GetDistanceTypeName() : ""),
        report.Label("Unit") + MeasureUnitName(m_unit, true)};
}

std::string CCalcDisMatrix::DisplayingLine(int r0, int c0, int rows, int columns) const
{
    if (Orientation())
        return Format("    Displaying 45x45 distances starting from %d,%d", r0 + 1, c0 + 1);
    return Format("    Displaying %dx%d distances starting from %d,%d", rows, columns, r0 + 1, c0 + 1);
}

void CCalcDisMatrix::Display(int r0, int c0)
{
    const int rows = RowCount(), columns = ColumnCount();
    r0 = std::clamp(r0, 0, std::max(rows - 1, 0));
    c0 = std::clamp(c0, 0, std::max(columns - 1, 0));
    const int r1 = std::min(r0 + kWindow, rows), c1 = std::min(c0 + kWindow, columns);
    CReportWriter report(*this, kStyle);
    ClearOutput();
    AddLine(Title());
    report.Rule(DashCount());
    report.Blank();
    for (const std::string& line : HeaderRows())
        AddLine(line);
    report.StartTime();
    report.Blank();
    AddLine(DisplayingLine(r0, c0, r1 - r0, c1 - c0));
    if (Orientation()) {
        AddLine(Orientation());
        AddLine("");
    }
    if (rows > 0 && columns > 0) {
        if (!Orientation())
            AddLine("");
        std::string header = "            ";
        for (int c = c0; c < c1; ++c)
            header += Format(" %12d", c + 1);
        AddLine(header);
        for (int r = r0; r < r1; ++r) {
            std::string line = Format("%12d", r + 1);
            for (int c = c0; c < c1; ++c)
                line += Format(" %12.6f", Value(r, c));
            AddLine(line);
        }
    }
    report.Blank();
    report.EndTime();
    Flush();
}

std::string CCalcDisMatrix::SaveText(int requestedFirst, int requestedLast)
{
    const int rows = RowCount(), columns = ColumnCount();
    const int first = std::min(requestedFirst >= 1 ? requestedFirst - 1 : 0, rows);
    const int last = std::min(requestedLast >= 1 ? requestedLast : rows, rows);
    std::string text;
    text += std::string(Title()) + "\n";
    text += ColumnRule("", {DashCount()}) + "\n";
    text += "\n";
    for (const std::string& line : HeaderRows())
        text += line + "\n";
    text += "\n";
    text += Format("    Displaying row %d to row %d", first + 1, last) + "\n";
    text += RoleLine();
    text += ColumnHeader();
    text += "\n";
    for (int r = first; r < last; ++r)
        for (int c = 0; c < columns; ++c)
            text += Format(PairFormat(), r + 1, c + 1, Value(r, c)) + "\n";
    text += "\n";
    return text;
}

bool CCalcDisMatrix::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_SHOW_ROWS) {
        int row = 1, column = 1;
        if (CResultPageLink* page = GetResultPage())
            page->GetRowWindow(row, column);
        Display(row - 1, column - 1);
        return true;
    }
    return CCalcThread::OnCalcMessage(message);
}

void CCalcDisMatrix::OnSaveRows(std::unique_ptr<CSaveRowsRequest> request)
{
    if (!request || !request->file) {
        DiscardSaveRowsRequest(std::move(request));
        return;
    }
    // Written under a temporary name; the file the user named is replaced
    // only once the text is complete.
    request->file->WriteString(SaveText(request->firstRow, request->lastRow));
    request->file->Finish();
    request->replacement.Commit();
}
