/*
 * Joins a routine's main step with the rows its source delivers, then computes the statistic and
 * presents the result rows. OnInit registers with the source; Calculate and NotifyRowsDone later
 * meet at m_bStepDone under the page lock, and the second to arrive posts the finish message.
 * OnFinishRows computes, records the end time and posts a redraw, which OnShowRows answers by
 * rebuilding the report through the operations a derived routine overrides. OnSaveRows writes a
 * file through the same header operations, but not before an end time exists.
 */
#include "app/calc/CalcThreadRow.h"

#include <algorithm>

#include "app/calc/ReportWriter.h"
#include "data/SpatialException.h"

namespace {
// "    Start time.............: " and "    End time...............: ".
const CReportStyle kRowTimeStyle{23, false, " "};
} // namespace

CCalcThreadRow::CCalcThreadRow() = default;

CCalcThreadRow::~CCalcThreadRow()
{
    // The list holds weak pointers, so a source that is already gone is skipped; a live one is
    // held by the shared pointer until RemoveConsumer returns.
    for (const std::weak_ptr<CRowIterator>& weak : m_sources)
        if (std::shared_ptr<CRowIterator> source = weak.lock())
            source->RemoveConsumer(this);
}

// --- the row receiver ----------------------------------------------------------

void CCalcThreadRow::ResetRowsDone(CRowIterator*)
{
    CSingleLock lock(&GetPageLock(), true);
    m_bRowsFinished = false;
}

void CCalcThreadRow::AddRow(CDistanceRow&)
{
    throw CSpatialException(kPureCallText);
}

void CCalcThreadRow::NotifyRowsDone(CRowIterator*)
{
    // RequestFinish takes this lock again while it is held here, so the page lock has to be
    // re-entrant. m_bStepDone stays set after the meeting: a further pass begun with
    // RestartSource, which has no main step, therefore requests its finish as soon as its rows
    // end.
    CSingleLock lock(&GetPageLock(), true);
    m_bRowsFinished = true;
    // Whichever of {main step, rows} ends second asks for the finish step.
    if (m_bStepDone)
        RequestFinish();
    else
        m_bStepDone = true;
}

void CCalcThreadRow::ReportRowError(const std::string& text)
{
    ReportError(text);
}

// --- CCalcThread -----------------------------------------------------------------

void CCalcThreadRow::OnInit()
{
    {
        // Cleared before registering, because rows may end at any time afterwards and a later
        // reset would wipe out their arrival, leaving the finish step unrequested.
        CSingleLock lock(&GetPageLock(), true);
        m_bStepDone = false;
    }
    if (std::shared_ptr<CRowIterator> source = GetRowSource())
        Register(source);
}

bool CCalcThreadRow::ComputesInMessages() const
{
    // Read on the routine's own thread, which alone changes it.
    return !m_sources.empty() && !IsStopRequested();
}

void CCalcThreadRow::Register(const std::shared_ptr<CRowIterator>& source)
{
    source->AddConsumer(GetRowJobHost(), this);
    Remember(source);
}

void CCalcThreadRow::Remember(const std::shared_ptr<CRowIterator>& source)
{
    CSingleLock lock(&GetPageLock(), true);
    // An expired entry locks to null and so never matches a live source; a source already listed
    // is not added twice.
    for (const std::weak_ptr<CRowIterator>& weak : m_sources)
        if (weak.lock() == source)
            return;
    m_sources.push_back(source);
}

void CCalcThreadRow::RestartSource(const std::shared_ptr<CRowIterator>& source)
{
    Remember(source);
    source->Restart(GetRowJobHost(), this);
}

CRowJobHost* CCalcThreadRow::GetRowJobHost() const
{
    CRunOwner* owner = GetOwner();
    return owner ? owner->GetRowJobHost() : nullptr;
}

void CCalcThreadRow::Calculate()
{
    ShowRows(false);
    StartPass();
    // Taken only after StartPass, so row workers can report their end during the main step. If
    // they did, m_bStepDone is already true and the finish is requested here.
    CSingleLock lock(&GetPageLock(), true);
    if (m_bStepDone)
        RequestFinish();
    else
        m_bStepDone = true;
}

std::unique_ptr<CCalcResult> CCalcThreadRow::Compute(bool& error)
{
    ComputeStatistic();
    error = false;
    return nullptr;
}

CResultPagePtr CCalcThreadRow::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateMatrixPage();
}

void CCalcThreadRow::Cleanup()
{
    CCalcThread::Cleanup();
}

// --- operations row routines override -----------------------------------------

void CCalcThreadRow::ShowRows(bool noPost)
{
    // A page whose window is still being made (the user interface makes it
    // in its own time) gets its sliders and rows when it appears; a closed
    // page has stopped its routine.
    CResultPageLink* page = GetResultPage();
    if (!page || !page->IsMatrixPage() || IsStopRequested())
        return;
    page->EnableSliders(true, false);
    // The upper bound is at least 1, so an empty result still gives the valid range 1 to 1.
    page->PostSliderRanges(1, std::max(1, RowCount()), 1, 2);
    if (!noPost)
        PostThreadMsg(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(page));
}

void CCalcThreadRow::RequestFinish()
{
    CSingleLock lock(&GetPageLock(), true);
    if (m_bFinishPosted)
        return;
    m_bFinishPosted = true;
    PostThreadMsg(WM_CALC_FINISH_ROWS);
}

// The required operations are ordinary virtuals that throw, so a routine lacking one still
// compiles and fails when the operation is first called.
void CCalcThreadRow::StartPass()
{
    throw CSpatialException(kPureCallText);
}

void CCalcThreadRow::ComputeStatistic()
{
    throw CSpatialException(kPureCallText);
}

int CCalcThreadRow::RowCount()
{
    throw CSpatialException(kPureCallText);
}

int CCalcThreadRow::HeaderLines(std::vector<std::string>&)
{
    throw CSpatialException(kPureCallText);
}

int CCalcThreadRow::WindowHeaderLines(std::vector<std::string>&, int, int)
{
    throw CSpatialException(kPureCallText);
}

void CCalcThreadRow::FormatRow(std::string&, int)
{
    throw CSpatialException(kPureCallText);
}

void CCalcThreadRow::FormatFileRow(std::string&, int)
{
    throw CSpatialException(kPureCallText);
}

void CCalcThreadRow::AppendSimulationTable()
{
}

std::shared_ptr<CRowIterator> CCalcThreadRow::GetRowSource()
{
    return nullptr;
}

bool CCalcThreadRow::IsStepDone() const
{
    CSingleLock lock(&GetPageLock(), true);
    return m_bStepDone;
}

bool CCalcThreadRow::AreRowsFinished() const
{
    CSingleLock lock(&GetPageLock(), true);
    return m_bRowsFinished;
}

// --- messages ------------------------------------------------------------------

bool CCalcThreadRow::OnCalcMessage(const ThreadMessage& message)
{
    switch (message.message) {
    case WM_CALC_FINISH_ROWS: OnFinishRows(); return true;
    case WM_CALC_SHOW_ROWS: OnShowRows(reinterpret_cast<CResultPageLink*>(message.lParam)); return true;
    default: return CCalcThread::OnCalcMessage(message);
    }
}

void CCalcThreadRow::OnFinishRows()
{
    {
        // The pending flag is cleared before Compute, so a further pass started in there can post
        // its own finish. The lock is released first, as workers need it while the statistic runs.
        CSingleLock lock(&GetPageLock(), true);
        if (!m_bFinishPosted)
            return;
        m_bFinishPosted = false;
    }
    // Starts as true, so an override of Compute that returns without setting it counts as failed
    // and ends the run instead of waiting for a further pass.
    bool error = true;
    std::unique_ptr<CCalcResult> result = Compute(error);
    if (!error && !IsStopRequested() && HasFurtherPass())
        return;
    // The routine's end is that of its last pass (its simulation runs went
    // on inside it): the run has ended.
    RecordEndTime();
    OnRowsComputed();
    ShowRows(false);
    PostThreadMsg(WM_CALC_FLUSH);
    EndSimulationProgress();
    SettleOutputs();
}

void CCalcThreadRow::OnShowRows(CResultPageLink* page)
{
    // The message carries a bare pointer that may have gone stale in the queue; it is compared
    // with the current page before being used.
    if (!page || page != GetResultPage())
        return;
    ClearOutput();
    std::vector<std::string> lines;
    HeaderLines(lines);
    for (const std::string& line : lines)
        AddLine(line);
    if (const std::optional<std::time_t> start = GetStartTime())
        AddTimeLineAt(CReportWriter(*this, kRowTimeStyle).Label("Start time"), *start);
    const std::optional<std::time_t> end = GetEndTime();
    if (!end) {
        AddLine("");
        AddLine("    Calculating, please wait...");
        Flush();
        return;
    }
    AddTimeLineAt(CReportWriter(*this, kRowTimeStyle).Label("End time"), *end);
    AddLine("");
    AddRowWindow(page, RowCount());
    AppendSimulationTable();
    Flush();
}

void CCalcThreadRow::AddRowWindow(CResultPageLink* page, int count)
{
    int firstRow = 1, firstColumn = 1;
    page->GetRowWindow(firstRow, firstColumn);
    // Turns the slider's row, counted from 1, into an index from 0. With 100 rows and the slider
    // at 90, first is 89 and last is min(134, 100) = 100, so 11 rows appear. The inner max keeps
    // the clamp's bounds in order for a negative count.
    const int first = std::clamp(firstRow - 1, 0, std::max(count, 0));
    const int last = std::min(first + kWindowRows, count);
    std::vector<std::string> lines;
    WindowHeaderLines(lines, first, last);
    for (const std::string& line : lines)
        AddLine(line);
    std::string text;
    for (int i = first; i < last; ++i) {
        text.clear();
        FormatRow(text, i);
        AddLine(text);
    }
}

void CCalcThreadRow::OnSaveRows(std::unique_ptr<CSaveRowsRequest> request)
{
    if (!request)
        return;
    if (!GetEndTime() || !request->file) {
        DiscardSaveRowsRequest(std::move(request));
        return;
    }
    CTextFile& file = *request->file;
    std::vector<std::string> lines;
    HeaderLines(lines);
    for (const std::string& line : lines)
        file.WriteString(line + "\n");
    // The range the user gave, within the rows that exist.
    const int count = std::max(RowCount(), 0);
    // Bounds below 1 mean no limit. Of 100 rows, 11 to 20 gives indexes 10 up to but excluding 20;
    // 0 and 0 gives all; 30 to 20 gives first = last = 20, so only the headers are written.
    const int last = std::min(request->lastRow >= 1 ? request->lastRow : count, count);
    const int first = std::min(request->firstRow >= 1 ? request->firstRow - 1 : 0, last);
    lines.clear();
    WindowHeaderLines(lines, first, last);
    for (const std::string& line : lines)
        file.WriteString(line + "\n");
    std::string text;
    for (int i = first; i < last; ++i) {
        text.clear();
        FormatFileRow(text, i);
        file.WriteString(text + "\n");
    }
    file.WriteString("\n");
    file.Finish();
    request->replacement.Commit();
}
