#include "routines/traveldemand/ZonePairRoutine.h"

#include "app/calc/ResultPageLink.h"
#include "app/calc/RoutineReport.h"
#include "app/calc/RowRoutine.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"

CCalcZonePairRoutine::CCalcZonePairRoutine(bool clearsProgress) : m_clearsProgress(clearsProgress)
{
}

CCalcZonePairRoutine::~CCalcZonePairRoutine() = default;

std::shared_ptr<CRowIterator> CCalcZonePairRoutine::GetRowSource()
{
    return m_matrix;
}

void CCalcZonePairRoutine::OnInit()
{
    m_unjoinedPairs.store(0);
    m_ready = SetUp();
    if (!m_ready)
        m_matrix.reset();
    CCalcThreadRow::OnInit();
}

void CCalcZonePairRoutine::StartPass()
{
    if (m_ready) {
        StartReadyPass();
        return;
    }
    // Nothing to compute: the pass ends here.
    Flush();
    CCalcThreadRow::NotifyRowsDone(nullptr);
}

void CountUnjoinedPairs(const CDistanceRow& row, std::atomic<long long>& count)
{
    if (row.GetUnjoinedCount() > 0)
        count.fetch_add(row.GetUnjoinedCount());
}

void ZonePairPageLines(CCalcThread& routine, const CZonePairPage& page, std::optional<std::time_t> start,
    std::optional<std::time_t> end, std::vector<std::string>& lines)
{
    lines.insert(lines.end(), page.header.begin(), page.header.end());
    if (!page.error.empty()) {
        lines.push_back("");
        lines.push_back(Format("    Error! %s", page.error.c_str()));
        return;
    }
    const CReportWriter times(routine, kZonePairTimeStyle);
    if (start)
        lines.push_back(times.Label("Start time") + FormatReportClock(*start));
    lines.insert(lines.end(), page.input.begin(), page.input.end());
    if (!end || !page.ready) {
        lines.push_back("");
        lines.push_back("    Calculating, please wait...");
        return;
    }
    lines.push_back(times.Label("End time") + FormatReportClock(*end));
    if (page.unjoinedPairs > 0)
        lines.push_back(
            Format("    %lld zone pair(s) are not joined by the street network: their distance is the straight line.",
                page.unjoinedPairs));
    lines.insert(lines.end(), page.window.begin(), page.window.end());
    lines.insert(lines.end(), page.trailing.begin(), page.trailing.end());
}

void CCalcZonePairRoutine::CountUnjoined(const CDistanceRow& row)
{
    CountUnjoinedPairs(row, m_unjoinedPairs);
}

void CCalcZonePairRoutine::OnShowRows(CResultPageLink* page)
{
    if (!page || page != GetResultPage() || !ShowsWindow())
        return;
    CZonePairPage lines;
    HeaderLines(lines.header);
    lines.error = m_error;
    InputLines(lines.input);
    lines.ready = RowsReady();
    lines.unjoinedPairs = m_unjoinedPairs.load();
    const std::optional<std::time_t> end = GetEndTime();
    if (m_error.empty() && end && lines.ready) {
        int firstRow = 1, firstColumn = 1;
        page->GetRowWindow(firstRow, firstColumn);
        const auto [first, last] = RowWindow(firstRow, RowCount());
        WindowHeaderLines(lines.window, first, last);
        std::string text;
        for (int i = first; i < last; ++i) {
            text.clear();
            FormatRow(text, i);
            lines.window.push_back(text);
        }
        TrailingLines(lines.trailing);
    }
    std::vector<std::string> shown;
    ZonePairPageLines(*this, lines, GetStartTime(), end, shown);
    ClearOutput();
    for (const std::string& line : shown)
        AddLine(line);
    Flush();
    // The progress goes back to 0 once the window (or the error) is shown.
    if (m_clearsProgress && (!m_error.empty() || (end && lines.ready)))
        SetProgress(0);
}

void CCalcZonePairRoutine::OnSaveRows(std::unique_ptr<CSaveRowsRequest> request)
{
    DiscardSaveRowsRequest(std::move(request));
}
