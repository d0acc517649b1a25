#include "routines/description/CalcAssignPrim.h"

#include <algorithm>

#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/ShapeFile.h"
#include "platform/TextFile.h"
#include "routines/common/ColumnRule.h"

namespace {
const char* const kNearestTitle = "The number of Primary File Points per Secondary File Point:";
const char* const kPolygonTitle = "    Point in Polygon :";
// "    Measurement type...: Direct".
const CReportStyle kStyle {19, false, " "};
// The point-in-polygon report's times (the end time's line has its own
// indent and width).
const CReportStyle kPolygonStart {28, false, "   "};
const CReportStyle kPolygonEnd {26, false, " ", " "};

// "    Primary file.......: 3 records skipped when read (lines 2, 5)".
void AddSkippedLine(
    std::vector<std::string>& lines, const CReportWriter& report, const char* label, const CPointSet* set)
{
    if (!set || set->GetSkippedRecordCount() <= 0)
        return;
    std::string line
        = report.Label(label) + std::to_string(set->GetSkippedRecordCount()) + " records skipped when read";
    const std::string numbers = set->GetSkippedRecordLineText();
    if (!numbers.empty())
        line += " (lines " + numbers + ")";
    lines.push_back(line);
}

std::vector<std::string> SkippedLines(CCalcThread& routine, const CPointSet* primary, const CPointSet* secondary)
{
    const CReportWriter report(routine, kStyle);
    std::vector<std::string> lines;
    AddSkippedLine(lines, report, "Primary file", primary);
    AddSkippedLine(lines, report, "Secondary file", secondary);
    return lines;
}

// The rule under the point-in-polygon title.
std::string PolygonTitleRule()
{
    return ColumnRule("    ", {57});
}

void WriteRequest(std::unique_ptr<CSaveRowsRequest> request, const std::string& text)
{
    if (!request || !request->file) {
        DiscardSaveRowsRequest(std::move(request));
        return;
    }
    request->file->WriteString(text);
    request->file->Finish();
    request->replacement.Commit();
}

// The rows first..last of a count as asked on the page (1-based; 0 or less
// means from the first, or to the last).
void SavedRange(int requestedFirst, int requestedLast, int rows, int& first, int& last)
{
    last = std::min(requestedLast >= 1 ? requestedLast : rows, rows);
    first = std::min(requestedFirst >= 1 ? requestedFirst - 1 : 0, last);
}
} // namespace

// ---------------------------------------------------------------------------
// Nearest secondary point

void CCalcAssignPrim::GetName(std::string& shortName, std::string& longName)
{
    shortName = "APS";
    longName = "Assign primary points to secondary points";
}

void CCalcAssignPrim::Calculate()
{
    const CPointSet* secondary = GetSecondData();
    if (CResultPageLink* page = GetResultPage()) {
        page->EnableSliders(true, false);
        page->PostSliderRanges(1, std::max(secondary ? secondary->GetCount() : 0, 1), 1, 2);
    }
    Display(0, 0);
    RecordEndTime();
}

void CCalcAssignPrim::Fail(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        MessagePrintf("%s", line.c_str());
    Flush();
}

void CCalcAssignPrim::PrintHeader()
{
    CReportWriter report(*this, kStyle);
    ClearOutput();
    AddLine(kNearestTitle);
    report.Rule(74);
    report.Blank();
    report.Row("Measurement type", "%s", GetData() ? GetData()->GetDistanceTypeName() : "");
    for (const std::string& line : SkippedLines(*this, GetData(), GetSecondData()))
        AddLine(line);
    report.StartTime();
}

void CCalcAssignPrim::Compute()
{
    m_bComputed = true;
    const CPointSet* primary = GetData();
    const CPointSet* secondary = GetSecondData();
    if (!primary || !secondary || secondary->GetCount() == 0) {
        Fail({"Error: There are no secondary points to assign the primary points to."});
        return;
    }
    CAssignmentPlan plan;
    std::vector<std::string> errors;
    if (!PrepareAssignment(
            m_settings, secondary, "Error: The saved file can not be the seconary file.", plan, errors)) {
        Fail(errors);
        return;
    }
    PrintHeader();
    for (const std::string& note : plan.notes)
        AddLine(note);
    AddLine("");
    SetProgress(4);

    const long long total = static_cast<long long>(primary->GetCount()) * secondary->GetCount();
    const auto counts = CountNearest(
        *primary, *secondary,
        [&](long long pairs) {
            SetProgress(4 + static_cast<int>(pairs * 90 / std::max(total, 1LL)));
            return !IsStopRequested();
        },
        std::max(total / 90, 1LL));
    if (!counts)
        return; // stopped: no output
    const std::vector<double> weighted = plan.weighted ? WeightedCounts(plan, *counts) : std::vector<double>();

    if (!plan.outputPath.empty()) {
        std::string error;
        if (!WriteAssignmentTable(plan.outputPath, plan.outputCode, plan.table, kNearestLayout, plan.countName, *counts,
                                  plan.weightedName, plan.weighted ? &weighted : nullptr, error)) {
            Fail({"File open in another application. Close it or rename output.", "    " + error});
            return;
        }
    }

    m_bWeighted = plan.weighted;
    m_results.clear();
    for (std::size_t j = 0; j < counts->size(); ++j)
        m_results.push_back(Record{static_cast<int>(j) + 1, (*counts)[j], plan.weighted ? weighted[j] : 0.0, plan.weighted});
    for (const std::string& line : TableLines(0))
        AddLine(line);
    CReportWriter report(*this, kStyle);
    report.Blank();
    report.EndTime();
    Flush();
    SetProgress(100);
}

std::vector<std::string> CCalcAssignPrim::TableLines(int r0) const
{
    const int rows = static_cast<int>(m_results.size());
    r0 = std::clamp(r0, 0, std::max(rows - 1, 0));
    const int r1 = std::min(r0 + kWindow, rows);
    std::vector<std::string> lines;
    const std::string indent = "            ";
    lines.push_back(indent + "     Secondary   " + " # Assigned      " + (m_bWeighted ? " Weighted # assigned" : ""));
    lines.push_back(indent + "     point #     " + " primary points  " + (m_bWeighted ? " primary points  " : ""));
    for (int r = r0; r < r1; ++r) {
        const Record& record = m_results[static_cast<std::size_t>(r)];
        std::string line = indent + Format(" %12d", record.point) + "     " + Format(" %12d", record.count) + "     ";
        if (m_bWeighted)
            line += Format(" %12.6f", record.weighted) + "     ";
        lines.push_back(line);
    }
    return lines;
}

void CCalcAssignPrim::Display(int r0, int)
{
    if (!m_bComputed) {
        Compute();
        return;
    }
    if (m_results.empty() && HasMessages())
        return; // the computation was refused; its messages stay
    PrintHeader();
    AddLine("");
    for (const std::string& line : TableLines(r0))
        AddLine(line);
    Flush();
}

std::string CCalcAssignPrim::SaveText(int requestedFirst, int requestedLast)
{
    int first = 0, last = 0;
    SavedRange(requestedFirst, requestedLast, static_cast<int>(m_results.size()), first, last);
    std::string text = std::string(kNearestTitle) + "\n" + ColumnRule("", {74}) + "\n\n";
    text += CReportWriter(*this, kStyle).Label("Measurement type") + (GetData() ? GetData()->GetDistanceTypeName() : "")
        + "\n\n";
    text += Format("    Displaying row %d to row %d", first + 1, last) + "\n";
    std::vector<std::string> lines = TableLines(0);
    text += lines[0] + "\n" + lines[1] + "\n";
    // The rows of the range, formatted as the window shows them.
    for (int r = first; r < last; r += kWindow) {
        lines = TableLines(r);
        const int shown = std::min(kWindow, last - r);
        for (int k = 0; k < shown; ++k)
            text += lines[static_cast<std::size_t>(k) + 2] + "\n";
    }
    text += "\n";
    return text;
}

// ---------------------------------------------------------------------------
// Point in polygon

void CCalcPointinPolygon::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    CCalcThread::Init(data, secondData, owner);
    std::string zone = m_settings.zoneFileName;
    const auto first = zone.find_first_not_of(" \t");
    zone = first == std::string::npos ? std::string() : zone.substr(first, zone.find_last_not_of(" \t") - first + 1);
    m_strZoneFile = zone;
    m_nPrimary = data ? data->GetCount() : 0;
    m_nSecondary = secondData ? secondData->GetCount() : 0;
    m_counts.assign(static_cast<std::size_t>(m_nSecondary), 0);
    m_weighted.assign(static_cast<std::size_t>(m_nSecondary), 0.0);
}

void CCalcPointinPolygon::Cleanup()
{
    m_counts.clear();
    m_counts.shrink_to_fit();
    m_weighted.clear();
    m_weighted.shrink_to_fit();
    CCalcThread::Cleanup();
}

void CCalcPointinPolygon::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Point in Polygon";
    longName = "Point in Polygon";
}

CResultPagePtr CCalcPointinPolygon::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateMatrixPage();
}

void CCalcPointinPolygon::Fail(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        MessagePrintf("%s", line.c_str());
    Flush();
}

void CCalcPointinPolygon::Calculate()
{
    const CPointSet* primary = GetData();
    const CPointSet* secondary = GetSecondData();
    if (m_strZoneFile.empty()) {
        Fail({"Error: No zone file is set."});
        return;
    }
    CShapeFile zones;
    if (!zones.Open(m_strZoneFile, true)) {
        Fail({"Error: Cannot open the zone file " + m_strZoneFile + ": " + zones.GetErrorText()});
        return;
    }
    const int zoneCount = zones.GetRecordCount();
    if (zoneCount != m_nSecondary) {
        Fail({"Error:Mismatch between number of secondary file records and number of zones ",
              Format("    %s holds %d zones, %d secondary points were read.", m_strZoneFile.c_str(), zoneCount,
                     m_nSecondary)});
        return;
    }
    CAssignmentPlan plan;
    std::vector<std::string> errors;
    if (!PrepareAssignment(m_settings, secondary, "Error:The saved file can not be the seconary file.", plan, errors)) {
        Fail(errors);
        return;
    }
    m_notes = SkippedLines(*this, primary, secondary);
    m_notes.insert(m_notes.end(), plan.notes.begin(), plan.notes.end());

    std::fill(m_counts.begin(), m_counts.end(), 0);
    if (zones.GetShapeType() == SHAPE_POLYGON && primary) {
        const int step = std::max(zoneCount / 100, 1);
        for (int z = 0; z < zoneCount; ++z) {
            if (z % step == 0)
                SetProgress(z * 100 / zoneCount);
            int pointCount = 0, partCount = 0;
            std::unique_ptr<int[]> parts;
            std::unique_ptr<double[]> points = zones.ReadShape(z, pointCount, partCount, parts);
            if (!points || pointCount < 1)
                continue;
            CountInZone(ZoneRings(points.get(), pointCount, parts.get(), partCount), *primary,
                        m_counts[static_cast<std::size_t>(z)]);
        }
    } else {
        m_notes.push_back(Format("    The zone file holds no polygons (shape type %d); every count is 0.",
                                 zones.GetShapeType()));
    }
    zones.Close();

    m_bWeighted = plan.weighted;
    if (plan.weighted)
        m_weighted = WeightedCounts(plan, m_counts);
    if (!plan.outputPath.empty()) {
        std::string error;
        if (!WriteAssignmentTable(plan.outputPath, plan.outputCode, plan.table, kPolygonLayout, plan.countName,
                                  m_counts, plan.weightedName, plan.weighted ? &m_weighted : nullptr, error)) {
            Fail({"File open in another application. Close it or rename output.", "    " + error});
            return;
        }
    }
    m_bComputed = true;
    RecordEndTime();
    if (CResultPageLink* page = GetResultPage()) {
        page->EnableSliders(true, false);
        page->PostSliderRanges(1, std::max(m_nSecondary, 1), 1, 2);
    }
    SetProgress(100);
    Display(0);
}

std::vector<std::string> CCalcPointinPolygon::RowLines(int r0, int r1) const
{
    std::vector<std::string> lines;
    for (int r = r0; r < r1; ++r) {
        const auto j = static_cast<std::size_t>(r);
        if (m_bWeighted)
            lines.push_back(Format("      %6d                %6d                  %12.6f", r, m_counts[j], m_weighted[j]));
        else
            lines.push_back(Format("     %6d               %6d", r, m_counts[j]));
    }
    return lines;
}

namespace {
void AddColumnHeader(std::vector<std::string>& lines, bool weighted)
{
    if (weighted) {
        lines.push_back("     Secondary           # Assigned               Weighted # assigned");
        lines.push_back("     point #             primary points           primary points");
        lines.push_back(ColumnRule("     ", {55}, 1, 1));
    } else {
        lines.push_back("     Secondary           # Assigned");
        lines.push_back("     point #             primary points");
        lines.push_back(ColumnRule("     ", {39}, 1, 1));
    }
}
} // namespace

void CCalcPointinPolygon::Display(int r0)
{
    if (!m_bComputed)
        return;
    r0 = std::clamp(r0, 0, std::max(m_nSecondary - 1, 0));
    const int r1 = std::min(r0 + CCalcDisMatrix::kWindow, m_nSecondary);
    ClearOutput();
    AddLine(kPolygonTitle);
    AddLine(PolygonTitleRule());
    // Each window shows the run's own start and end.
    AddTimeLineAt(CReportWriter(*this, kPolygonStart).Label("Start time"), GetStartTime().value_or(std::time(nullptr)));
    for (const std::string& note : m_notes)
        AddLine(note);
    AddLine("");
    Printf("    Displaying %d points(s) starting from %d", r1 - r0, r0 + 1);
    AddLine("");
    std::vector<std::string> lines;
    AddColumnHeader(lines, m_bWeighted);
    for (const std::string& line : RowLines(r0, r1))
        lines.push_back(line);
    for (const std::string& line : lines)
        AddLine(line);
    AddTimeLineAt(CReportWriter(*this, kPolygonEnd).Label("End time"), GetEndTime().value_or(std::time(nullptr)));
    Flush();
}

std::string CCalcPointinPolygon::SaveText(int requestedFirst, int requestedLast) const
{
    int first = 0, last = 0;
    SavedRange(requestedFirst, requestedLast, m_bComputed ? m_nSecondary : 0, first, last);
    std::string text = std::string(kPolygonTitle) + "\n" + PolygonTitleRule() + "\n\n";
    text += Format("    Displaying row %d to row %d", first + 1, last) + "\n\n";
    std::vector<std::string> lines;
    AddColumnHeader(lines, m_bWeighted);
    for (const std::string& line : RowLines(first, last))
        lines.push_back(line);
    for (const std::string& line : lines)
        text += line + "\n";
    text += "\n";
    return text;
}

bool CCalcPointinPolygon::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_SHOW_ROWS) {
        int row = 1, column = 1;
        if (CResultPageLink* page = GetResultPage())
            page->GetRowWindow(row, column);
        Display(row - 1);
        return true;
    }
    return CCalcThread::OnCalcMessage(message);
}

void CCalcPointinPolygon::OnSaveRows(std::unique_ptr<CSaveRowsRequest> request)
{
    const std::string text = SaveText(request ? request->firstRow : 0, request ? request->lastRow : -1);
    WriteRequest(std::move(request), text);
}
