#include "routines/traveldemand/ZonePairRoutine.h"

#include "app/calc/ResultPageLink.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"

CCalcZonePairRoutine::CCalcZonePairRoutine(bool clearsProgress) : m_clearsProgress(clearsProgress) {}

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

void CCalcZonePairRoutine::CountUnjoined(const CDistanceRow& row)
{
    if (row.GetUnjoinedCount() > 0)
        m_unjoinedPairs.fetch_add(row.GetUnjoinedCount());
}

void CCalcZonePairRoutine::AddLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        AddLine(line);
}

void CCalcZonePairRoutine::OnShowRows(CResultPageLink* page)
{
    if (!page || page != GetResultPage() || !ShowsWindow())
        return;
    ClearOutput();
    std::vector<std::string> lines;
    HeaderLines(lines);
    AddLines(lines);
    if (!m_error.empty()) {
        AddLine("");
        Printf("    Error! %s", m_error.c_str());
        Flush();
        if (m_clearsProgress)
            SetProgress(0);
        return;
    }
    const CReportWriter times(*this, kTimeStyle);
    if (const std::optional<std::time_t> start = GetStartTime())
        AddTimeLineAt(times.Label("Start time"), *start);
    lines.clear();
    InputLines(lines);
    AddLines(lines);
    const std::optional<std::time_t> end = GetEndTime();
    if (!end || !RowsReady()) {
        AddLine("");
        AddLine("    Calculating, please wait...");
        Flush();
        return;
    }
    AddTimeLineAt(times.Label("End time"), *end);
    if (const long long unjoined = m_unjoinedPairs.load(); unjoined > 0)
        AddLine(
            Format("    %lld zone pair(s) are not joined by the street network: their distance is the straight line.",
                unjoined));
    AddRowWindow(page, RowCount());
    lines.clear();
    TrailingLines(lines);
    AddLines(lines);
    Flush();
    if (m_clearsProgress)
        SetProgress(0);
}

void CCalcZonePairRoutine::OnSaveRows(std::unique_ptr<CSaveRowsRequest> request)
{
    DiscardSaveRowsRequest(std::move(request));
}
