/*
 * Counts primary points per secondary point in two ways, by the nearest secondary point or by the
 * zone polygon that belongs to it, and reports, saves and exports the counts. Each routine's
 * statistic function checks its inputs, lets PrepareAssignment fill the plan, then fills the
 * counts and, if the plan asks for it, the weighted counts. A run that can't go ahead puts its
 * messages in the result's refusal, which the reports, windows and table writer test before they
 * use the counts. The routine definitions at the end tie statistic, view and output together, and
 * the views add paging by windows of rows and the saving of a chosen range.
 */
#include "routines/description/CalcAssignPrim.h"

#include <algorithm>

#include "app/calc/ReportWriter.h"
#include "app/calc/RoutineReport.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/ShapeFile.h"
#include "routines/common/ColumnRule.h"

namespace {
const char* const kNearestTitle = "The number of Primary File Points per Secondary File Point:";
const char* const kPolygonTitle = "    Point in Polygon :";
const char* const kFileInUse = "File open in another application. Close it or rename output.";
// The rows of a window.
constexpr int kWindow = 45;
// "    Measurement type...: Direct".
const CReportStyle kStyle {19, false, " "};
// The point-in-polygon report's times (the end time's line has its own
// indent and width).
const CReportStyle kPolygonStart {28, false, "   "};
const CReportStyle kPolygonEnd {26, false, " ", " "};

// "    Primary file.......: 3 records skipped when read (lines 2, 5)".
void AddSkippedLine(std::vector<std::string>& lines, const char* label, const CPointSet* set)
{
    // A missing set is accepted, so callers can pass the secondary file's pointer unchecked; a set
    // with nothing skipped adds no line either.
    if (!set || set->GetSkippedRecordCount() <= 0)
        return;
    std::string line
        = ReportLabel(kStyle, label) + std::to_string(set->GetSkippedRecordCount()) + " records skipped when read";
    // The line numbers can be empty although records were skipped; the brackets are then left out.
    const std::string numbers = set->GetSkippedRecordLineText();
    if (!numbers.empty())
        line += " (lines " + numbers + ")";
    lines.push_back(line);
}

std::vector<std::string> SkippedLines(const CRoutineInputs& inputs)
{
    std::vector<std::string> lines;
    AddSkippedLine(lines, "Primary file", &inputs.data);
    AddSkippedLine(lines, "Secondary file", inputs.secondData);
    return lines;
}

// The rule under the point-in-polygon title.
std::string PolygonTitleRule()
{
    return ColumnRule("    ", {57});
}

// The rows first..last of a count as asked on the page (1-based; 0 or less
// means from the first, or to the last).
void SavedRange(int requestedFirst, int requestedLast, int rows, int& first, int& last)
{
    // The result is zero-based with last exclusive: rows 10 to 20 of 100 become first = 9 and last
    // = 20. A reversed request such as 30 to 20 gives first = last = 20, an empty range, because
    // first is held to last.
    last = std::min(requestedLast >= 1 ? requestedLast : rows, rows);
    first = std::min(requestedFirst >= 1 ? requestedFirst - 1 : 0, last);
}

// The table of the counts (what could not be written is said as the
// routine's messages).
void WriteCounts(CReportWriter& report, const CAssignmentResult& result, const CAssignmentLayout& layout)
{
    const CAssignmentPlan& plan = result.plan;
    // An empty output path means that no table was asked for, and a refused run has no counts to
    // write.
    if (!result.refusal.empty() || plan.outputPath.empty())
        return;
    std::string error;
    // The null pointer tells the writer that there is no weighted column; result.weighted is
    // filled only when the plan is weighted.
    if (!WriteAssignmentTable(plan.outputPath, plan.outputCode, plan.table, layout, plan.countName, result.counts,
            plan.weightedName, plan.weighted ? &result.weighted : nullptr, error)) {
        report.Message(kFileInUse);
        report.Message("    " + error);
    }
}

void Refusal(CReportWriter& report, const CAssignmentResult& result)
{
    for (const std::string& line : result.refusal)
        report.Message(line);
}

int WindowRows(const CAssignmentResult& result)
{
    return result.secondaryCount;
}
} // namespace

// ---------------------------------------------------------------------------
// Nearest secondary point

CAssignmentResult NearestAssignment(
    const CRoutineInputs& inputs, const CAssignmentSettings& settings, CExecutor&, CProgress& progress)
{
    const CPointSet& primary = inputs.data;
    const CPointSet* secondary = inputs.secondData;
    CAssignmentResult result;
    // Set before any refusal, since the view takes its number of rows from it even for a refused
    // run.
    result.secondaryCount = secondary ? secondary->GetCount() : 0;
    if (!secondary || secondary->GetCount() == 0) {
        result.refusal = {"Error: There are no secondary points to assign the primary points to."};
        return result;
    }
    // Comes before the counting, so that settings which can't be used end the run before the long
    // part. The plan and the refusal text are both filled by this call.
    if (!PrepareAssignment(
            settings, secondary, "Error: The saved file can not be the seconary file.", result.plan, result.refusal))
        return result;
    // Widened before multiplying: 100,000 primary by 50,000 secondary points make 5,000,000,000
    // pairs, too many for a 32-bit int.
    const long long total = static_cast<long long>(primary.GetCount()) * secondary->GetCount();
    long long stepped = 0;
    const auto counts = CountNearest(
        primary, *secondary,
        [&](long long pairs) {
            // Catches up to 90 steps in proportion to the pairs done: with 500 of 1000 pairs the
            // target is 45, however many steps were made before. The lower bound of 1 avoids a
            // division by zero when there are no primary points.
            for (; stepped < pairs * 90 / std::max(total, 1LL); ++stepped)
                progress.Step();
            // Returning false is how the user's stop reaches the counting.
            return !progress.IsStopped();
        },
        std::max(total / 90, 1LL));
    // The counts stay empty after a stop, so NearestTableLines gives its two heading lines and no
    // rows.
    if (!counts)
        return result; // stopped: nothing is written
    result.counts = *counts;
    // Follows the counting because the weights are applied to the finished counts.
    if (result.plan.weighted)
        result.weighted = WeightedCounts(result.plan, result.counts);
    return result;
}

namespace {
void NearestHeader(CReportWriter& writer, const CRoutineInputs& inputs)
{
    CReportWriter report = writer.WithStyle(kStyle);
    report.Line("%s", kNearestTitle);
    report.Rule(74);
    report.Blank();
    report.Row("Measurement type", "%s", inputs.data.GetDistanceTypeName());
    // Skipped records are named in the header, so every window shows them and not just the first.
    for (const std::string& line : SkippedLines(inputs))
        report.Line("%s", line.c_str());
}

std::vector<std::string> NearestTableLines(const CAssignmentResult& result, int r0)
{
    // The number of rows comes from the counts and not from secondaryCount, which is set even when
    // nothing was counted.
    const int rows = static_cast<int>(result.counts.size());
    const bool weighted = result.plan.weighted;
    // Keeps the window inside the table: with 100 rows, a start of 120 becomes 99 and shows the
    // last row. The inner max keeps the upper bound from falling below 0 when there are no rows.
    r0 = std::clamp(r0, 0, std::max(rows - 1, 0));
    const int r1 = std::min(r0 + kWindow, rows);
    std::vector<std::string> lines;
    const std::string indent = "            ";
    // The first two lines are always the headings; NearestSavedRows relies on this when it picks
    // rows by an offset of 2.
    lines.push_back(indent + "     Secondary   " + " # Assigned      " + (weighted ? " Weighted # assigned" : ""));
    lines.push_back(indent + "     point #     " + " primary points  " + (weighted ? " primary points  " : ""));
    for (int r = r0; r < r1; ++r) {
        const auto j = static_cast<std::size_t>(r);
        std::string line = indent + Format(" %12d", r + 1) + "     " + Format(" %12d", result.counts[j]) + "     ";
        if (weighted)
            line += Format(" %12.6f", result.weighted[j]) + "     ";
        lines.push_back(line);
    }
    return lines;
}

void ReportNearest(
    CReportWriter& writer, const CRoutineInputs& inputs, const CAssignmentSettings&, const CAssignmentResult& result)
{
    // A refused run shows its messages alone, without header or times.
    if (!result.refusal.empty()) {
        Refusal(writer, result);
        return;
    }
    NearestHeader(writer, inputs);
    CReportWriter report = writer.WithStyle(kStyle);
    report.StartTimeAt(inputs.startTime);
    for (const std::string& note : result.plan.notes)
        report.Line("%s", note.c_str());
    report.Line("%s", "");
    // Shows the first 45 rows; later ones come through NearestWindow.
    for (const std::string& line : NearestTableLines(result, 0))
        report.Line("%s", line.c_str());
    report.Blank();
    report.EndTime();
}

// Later windows: the header with the time they are shown, and the rows.
void NearestWindow(CReportWriter& writer, const CRoutineInputs& inputs, const CAssignmentSettings&,
    const CAssignmentResult& result, int firstRow, std::time_t, const std::vector<std::string>&)
{
    if (!result.refusal.empty())
        return; // the refusal's messages stay
    NearestHeader(writer, inputs);
    writer.WithStyle(kStyle).StartTime();
    writer.Line("%s", "");
    // firstRow counts from 1 and the table function from 0. A start out of range is clamped there.
    for (const std::string& line : NearestTableLines(result, firstRow - 1))
        writer.Line("%s", line.c_str());
}

void NearestSavedRows(CTextFile& file, const CRoutineInputs& inputs, const CAssignmentSettings&,
    const CAssignmentResult& result, int requestedFirst, int requestedLast, const std::vector<std::string>&)
{
    int first = 0, last = 0;
    // Sized by the counts, so a refused or stopped run saves an empty range instead of reading
    // rows that don't exist.
    SavedRange(requestedFirst, requestedLast, static_cast<int>(result.counts.size()), first, last);
    std::string text = std::string(kNearestTitle) + "\n" + ColumnRule("", {74}) + "\n\n";
    text += ReportLabel(kStyle, "Measurement type") + inputs.data.GetDistanceTypeName() + "\n\n";
    text += Format("    Displaying row %d to row %d", first + 1, last) + "\n";
    // Fetched for its two headings only; the loop replaces the lines with the rows of the range.
    std::vector<std::string> lines = NearestTableLines(result, 0);
    text += lines[0] + "\n" + lines[1] + "\n";
    // The rows of the range, formatted as the window shows them.
    for (int r = first; r < last; r += kWindow) {
        lines = NearestTableLines(result, r);
        const int shown = std::min(kWindow, last - r);
        for (int k = 0; k < shown; ++k)
            text += lines[static_cast<std::size_t>(k) + 2] + "\n";
    }
    text += "\n";
    file.WriteString(text);
}

void WriteNearestTable(
    CReportWriter& report, const CRoutineInputs&, const CAssignmentSettings&, const CAssignmentResult& result)
{
    WriteCounts(report, result, kNearestLayout);
}
} // namespace

// ---------------------------------------------------------------------------
// Point in polygon

CAssignmentResult PointInPolygonAssignment(
    const CRoutineInputs& inputs, const CAssignmentSettings& settings, CExecutor&, CProgress& progress)
{
    const CPointSet& primary = inputs.data;
    const CPointSet* secondary = inputs.secondData;
    CAssignmentResult result;
    result.secondaryCount = secondary ? secondary->GetCount() : 0;
    std::string zone = settings.zoneFileName;
    const auto start = zone.find_first_not_of(" \t");
    // Trims spaces and tabs at both ends. A name of two spaces, zones.shp and one space has start
    // = 2 and its last character at 10, so 10 - 2 + 1 = 9 characters are kept. A name of blanks
    // alone becomes empty and is refused next.
    zone = start == std::string::npos ? std::string() : zone.substr(start, zone.find_last_not_of(" \t") - start + 1);
    if (zone.empty()) {
        result.refusal = {"Error: No zone file is set."};
        return result;
    }
    CShapeFile zones;
    if (!zones.Open(zone, true)) {
        result.refusal = {"Error: Cannot open the zone file " + zone + ": " + zones.GetErrorText()};
        return result;
    }
    const int zoneCount = zones.GetRecordCount();
    // Zone and secondary point are matched by position alone: the count of record z goes to row z.
    // Different numbers would leave rows without a zone or write past the end of the counts. A
    // missing secondary file counts as 0 points here.
    if (zoneCount != result.secondaryCount) {
        result.refusal = {"Error:Mismatch between number of secondary file records and number of zones ",
            Format("    %s holds %d zones, %d secondary points were read.", zone.c_str(), zoneCount,
                result.secondaryCount)};
        return result;
    }
    if (!PrepareAssignment(
            settings, secondary, "Error:The saved file can not be the seconary file.", result.plan, result.refusal))
        return result;
    // Every row starts at 0, so a zone without a readable shape, or a file without polygons, still
    // has a valid row.
    result.counts.assign(static_cast<std::size_t>(result.secondaryCount), 0);
    if (zones.GetShapeType() == SHAPE_POLYGON) {
        // Spreads the progress over the zones: 250 zones give a step of 2 and 125 progress steps.
        // Below 200 zones the step is 1, which also keeps the remainder below from dividing by 0.
        const int step = std::max(zoneCount / 100, 1);
        for (int z = 0; z < zoneCount; ++z) {
            if (z % step == 0)
                progress.Step();
            int pointCount = 0, partCount = 0;
            std::unique_ptr<int[]> parts;
            // The point and part arrays belong to this pass of the loop and are freed at its end,
            // so one zone's shape is held at a time.
            std::unique_ptr<double[]> points = zones.ReadShape(z, pointCount, partCount, parts);
            // An unreadable or empty shape is passed over without ending the run; its count stays
            // 0.
            if (!points || pointCount < 1)
                continue;
            // Each zone is given the whole primary set and its own counter, so a point inside two
            // overlapping zones can count in both.
            CountInZone(ZoneRings(points.get(), pointCount, parts.get(), partCount), primary,
                result.counts[static_cast<std::size_t>(z)]);
        }
    } else {
        result.polygonNote
            = Format("    The zone file holds no polygons (shape type %d); every count is 0.", zones.GetShapeType());
    }
    zones.Close();
    // Also runs when the file holds no polygons, so that result.weighted has its values wherever
    // the plan's flag says it may be read.
    if (result.plan.weighted)
        result.weighted = WeightedCounts(result.plan, result.counts);
    return result;
}

namespace {
void AddColumnHeader(std::vector<std::string>& lines, bool weighted)
{
    // The headings must stay in step with the two row formats in PolygonRowLines, which chooses by
    // the same flag.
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

std::vector<std::string> PolygonRowLines(const CAssignmentResult& result, int r0, int r1)
{
    std::vector<std::string> lines;
    // Takes r0 up to but not including r1 and checks neither; callers must keep both within the
    // counts.
    for (int r = r0; r < r1; ++r) {
        const auto j = static_cast<std::size_t>(r);
        if (result.plan.weighted)
            lines.push_back(Format(
                "      %6d                %6d                  %12.6f", r, result.counts[j], result.weighted[j]));
        else
            lines.push_back(Format("     %6d               %6d", r, result.counts[j]));
    }
    return lines;
}

// The window of rows from firstRow (from 1), with the run's own start and
// the end of its counting (the statistic's end the run kept).
void PolygonWindow(CReportWriter& report, const CRoutineInputs& inputs, const CAssignmentSettings&,
    const CAssignmentResult& result, int firstRow, std::time_t, const std::vector<std::string>&)
{
    if (!result.refusal.empty())
        return; // the refusal's messages stay
    const int rows = result.secondaryCount;
    // With 100 rows, a firstRow of 96 gives r0 = 95 and r1 = 100, a last window of 5 rows. Starts
    // below 1 or past the end are drawn back to the first or last row.
    const int r0 = std::clamp(firstRow - 1, 0, std::max(rows - 1, 0));
    const int r1 = std::min(r0 + kWindow, rows);
    report.Line("%s", kPolygonTitle);
    report.Line("%s", PolygonTitleRule().c_str());
    report.WithStyle(kPolygonStart).StartTimeAt(inputs.startTime);
    std::vector<std::string> notes = SkippedLines(inputs);
    // The skipped records come first, then the plan's notes, then the note on a file without
    // polygons.
    notes.insert(notes.end(), result.plan.notes.begin(), result.plan.notes.end());
    if (!result.polygonNote.empty())
        notes.push_back(result.polygonNote);
    for (const std::string& note : notes)
        report.Line("%s", note.c_str());
    report.Line("%s", "");
    report.Line("    Displaying %d points(s) starting from %d", r1 - r0, r0 + 1);
    report.Line("%s", "");
    std::vector<std::string> lines;
    AddColumnHeader(lines, result.plan.weighted);
    for (const std::string& line : PolygonRowLines(result, r0, r1))
        lines.push_back(line);
    for (const std::string& line : lines)
        report.Line("%s", line.c_str());
    // Prints the kept end of the counting and not the current time, so that paging through the
    // rows doesn't change it.
    report.Line("%s%s", ReportLabel(kPolygonEnd, "End time").c_str(), FormatReportClock(inputs.statisticEnd).c_str());
}

void ReportPolygon(CReportWriter& report, const CRoutineInputs& inputs, const CAssignmentSettings& settings,
    const CAssignmentResult& result)
{
    if (!result.refusal.empty()) {
        Refusal(report, result);
        return;
    }
    // The report is the window from row 1. The time and the lines passed here are placeholders, as
    // PolygonWindow ignores both.
    PolygonWindow(report, inputs, settings, result, 1, 0, {});
}

void PolygonSavedRows(CTextFile& file, const CRoutineInputs&, const CAssignmentSettings&,
    const CAssignmentResult& result, int requestedFirst, int requestedLast, const std::vector<std::string>&)
{
    int first = 0, last = 0;
    // secondaryCount is set even on a refused run, whose counts may be empty; taking 0 rows keeps
    // PolygonRowLines from reading them.
    SavedRange(requestedFirst, requestedLast, result.refusal.empty() ? result.secondaryCount : 0, first, last);
    std::string text = std::string(kPolygonTitle) + "\n" + PolygonTitleRule() + "\n\n";
    text += Format("    Displaying row %d to row %d", first + 1, last) + "\n\n";
    std::vector<std::string> lines;
    AddColumnHeader(lines, result.plan.weighted);
    for (const std::string& line : PolygonRowLines(result, first, last))
        lines.push_back(line);
    for (const std::string& line : lines)
        text += line + "\n";
    text += "\n";
    file.WriteString(text);
}

void WritePolygonTable(
    CReportWriter& report, const CRoutineInputs&, const CAssignmentSettings&, const CAssignmentResult& result)
{
    WriteCounts(report, result, kPolygonLayout);
}

CRoutineView NearestView(const CRoutineInputs& inputs, const CAssignmentSettings& s, const CAssignmentResult& r)
{
    CRoutineView view = ReportView<&ReportNearest>(inputs, s, r);
    // Gives the view the number of rows with one function to draw a window and one to save a
    // range. Both get their rows counted from 1 and convert them themselves.
    ShowRowsIn(view, inputs, s, r, WindowRows(r), &NearestWindow, &NearestSavedRows);
    return view;
}

CRoutineView PolygonView(const CRoutineInputs& inputs, const CAssignmentSettings& s, const CAssignmentResult& r)
{
    CRoutineView view = ReportView<&ReportPolygon>(inputs, s, r);
    ShowRowsIn(view, inputs, s, r, WindowRows(r), &PolygonWindow, &PolygonSavedRows);
    return view;
}
} // namespace

// The report is the first window: nothing is redrawn when the run ends.
const CRoutineDefinition<CAssignmentSettings, CAssignmentResult> kNearestAssignmentRoutine {.shortName = "APS",
    .longName = "Assign primary points to secondary points",
    .statistic = &NearestAssignment,
    .view = &NearestView,
    .outputs = OutputsOf<&WriteNearestTable>,
    .matrixPage = true,
    .reportIsFirstWindow = true};
// Same set-up as the nearest-point routine, differing in the statistic, the view and the table
// layout used for the output.
const CRoutineDefinition<CAssignmentSettings, CAssignmentResult> kPointInPolygonRoutine {.shortName = "Point in Polygon",
    .longName = "Point in Polygon",
    .statistic = &PointInPolygonAssignment,
    .view = &PolygonView,
    .outputs = OutputsOf<&WritePolygonTable>,
    .matrixPage = true,
    .reportIsFirstWindow = true};
