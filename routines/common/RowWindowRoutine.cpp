#include "routines/common/RowWindowRoutine.h"

#include <algorithm>

#include "app/calc/ResultPageLink.h"

CResultPagePtr CCalcRowWindowRoutine::CreateResultPage(CResultPageFactory& parent)
{
    return parent.CreateMatrixPage();
}

void CCalcRowWindowRoutine::Cleanup()
{
    m_computed = false;
    CCalcThread::Cleanup();
}

void CCalcRowWindowRoutine::ShowStepOutcome(bool done, const std::vector<std::string>& failure, int rows)
{
    if (!done) {
        NoteFailure();
        SetProgress(0);
        for (const std::string& line : failure)
            AddLine(line);
        Flush();
        return;
    }
    RecordEndTime();
    OpenRowWindow(rows);
}

void CCalcRowWindowRoutine::OpenRowWindow(int rows)
{
    m_computed = true;
    SetProgress(0);
    if (CResultPageLink* page = GetResultPage()) {
        page->EnableSliders(true, false);
        page->PostSliderRanges(1, std::max(rows, 1), 1, 2);
        PostThreadMsg(WM_CALC_SHOW_ROWS, 0, reinterpret_cast<LPARAM>(page));
    }
}

bool CCalcRowWindowRoutine::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_SHOW_ROWS) {
        ShowRows(reinterpret_cast<CResultPageLink*>(message.lParam));
        return true;
    }
    return CCalcThread::OnCalcMessage(message);
}

void CCalcRowWindowRoutine::ShowRows(CResultPageLink* page)
{
    if (!page || page != GetResultPage() || !m_computed)
        return;
    int firstRow = 1, firstColumn = 1;
    page->GetRowWindow(firstRow, firstColumn);
    ClearOutput();
    const CWindowHead head = WindowHead();
    CReportWriter report(*this, head.start);
    AddLine(head.title);
    report.Rule(57, '-', "    ");
    if (const std::optional<std::time_t> start = GetStartTime())
        AddTimeLineAt(report.Label("Start time"), *start);
    for (const std::string& line : WindowLines(firstRow))
        AddLine(line);
    if (const std::optional<std::time_t> finish = GetEndTime())
        AddTimeLineAt(CReportWriter(*this, head.end).Label("End time"), *finish);
    Flush();
}
