/*
 * Builds the text page of a zone-pair routine from the parts collected in CZonePairPage, and the
 * view that shows it. TakeOutputLines sorts the output messages into the page's error or its
 * trailing lines, so it has to run before ZonePairPageLines puts the page together.
 */
#include "routines/traveldemand/ZonePairRoutine.h"

#include "app/calc/RoutineReport.h"
#include "data/StringUtil.h"
#include "data/distance/RowSource.h"

// The count is atomic, so rows handled on different threads can add to the same total; rows
// without such pairs leave it alone.
void CountUnjoinedPairs(const CDistanceRow& row, std::atomic<long long>& count)
{
    if (row.GetUnjoinedCount() > 0)
        count.fetch_add(row.GetUnjoinedCount());
}

void TakeOutputLines(CZonePairPage& page, const std::vector<std::string>& outputLines)
{
    for (const std::string& line : outputLines) {
        // The first table failure becomes the error only while none is set; a later one joins the
        // trailing lines.
        if (page.error.empty() && line.rfind(kZonePairTableFailure, 0) == 0)
            page.error = line;
        else
            page.trailing.push_back(line);
    }
}

std::vector<std::string> ZonePairPageLines(
    const CZonePairPage& page, std::optional<std::time_t> start, std::optional<std::time_t> end)
{
    std::vector<std::string> lines = page.header;
    if (!page.error.empty()) {
        lines.push_back("");
        lines.push_back(Format("    Error! %s", page.error.c_str()));
        return lines;
    }
    if (start)
        lines.push_back(ReportLabel(kZonePairTimeStyle, "Start time") + FormatReportClock(*start));
    lines.insert(lines.end(), page.input.begin(), page.input.end());
    // An end time alone is not enough: until ready is set, the window and trailing lines are held
    // back.
    if (!end || !page.ready) {
        lines.push_back("");
        lines.push_back("    Calculating, please wait...");
        return lines;
    }
    lines.push_back(ReportLabel(kZonePairTimeStyle, "End time") + FormatReportClock(*end));
    if (page.unjoinedPairs > 0)
        lines.push_back(
            Format("    %lld zone pair(s) are not joined by the street network: their distance is the straight line.",
                page.unjoinedPairs));
    lines.insert(lines.end(), page.window.begin(), page.window.end());
    lines.insert(lines.end(), page.trailing.begin(), page.trailing.end());
    return lines;
}

CRowView ZonePairView(int rows, std::function<std::vector<std::string>(const CRowPageState&)> page)
{
    CRowView view;
    view.rows = rows;
    view.page = std::move(page);
    view.file = [](std::string&, int, int) { return false; };
    return view;
}
