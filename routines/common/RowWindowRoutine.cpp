#include "routines/common/RowWindowRoutine.h"

#include "app/calc/ResultPageLink.h"
#include "app/calc/Routine.h"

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
    ::OpenRowWindow(*this, rows);
}

bool CCalcRowWindowRoutine::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_SHOW_ROWS) {
        if (m_computed) {
            const CWindowHead head = WindowHead();
            ShowRowWindow(*this, reinterpret_cast<CResultPageLink*>(message.lParam), head.title, head.start, head.end,
                [this](int firstRow) { return WindowLines(firstRow); });
        }
        return true;
    }
    return CCalcThread::OnCalcMessage(message);
}
