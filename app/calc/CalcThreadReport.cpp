// A routine's report lines and message lines (CRoutineReport) and the
// report's common lines.
#include "app/calc/CalcThread.h"
#include "app/calc/ReportWriter.h"

#include <cstdarg>
#include <cstdio>

void CCalcThread::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = FormatArgs(format, args);
    va_end(args);
    // The test is made on the finished line and needs an exact match, so the banner with other
    // text or a newline around it is stored as ordinary output without noting a failure.
    if (line == kErrorBanner)
        NoteFailure();
    m_lines.AddOutput(std::move(line));
}

void CCalcThread::AddLine(const std::string& text)
{
    if (text == kErrorBanner)
        NoteFailure();
    m_lines.AddOutput(text);
}

void CCalcThread::AddMessage(const std::string& text)
{
    // The text is passed as an argument and not as the format, so a percent sign in it, as in "50%
    // done", stays literal.
    MessagePrintf("%s", text.c_str());
}

void CCalcThread::MessagePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = FormatArgs(format, args);
    va_end(args);
    m_lines.AddMessage(std::move(line));
    SetProgress(0);
}

void CCalcThread::ClearOutput()
{
    m_lines.ClearOutput();
}

void CCalcThread::ClearMessages()
{
    m_lines.ClearMessages();
}

bool CCalcThread::RemoveLastOutputLine()
{
    return m_lines.RemoveLastOutput();
}

void CCalcThread::AddTimeLine(const std::string& label)
{
    AddTimeLineAt(label, std::time(nullptr));
}

void CCalcThread::AddTimeLineAt(const std::string& label, std::time_t time)
{
    AddLine(label + FormatReportClock(time));
}

void CCalcThread::RecordEndTime()
{
    // The run has ended: its files are in place before anyone sees its end.
    SettleOutputs();
    // One clock reading serves both the stored end time and the owner, so the two cannot differ.
    const std::time_t now = std::time(nullptr);
    {
        // The block frees the mutex before the owner is called: one thread cannot lock a
        // std::mutex twice, so a RoutineFinished that came back for it would hang.
        std::lock_guard<std::mutex> guard(m_timeMutex);
        m_endTime = now;
    }
    if (m_pOwner)
        m_pOwner->RoutineFinished(this, now);
}

void CCalcThread::ConvertToFeetMiles(double value, double& feet, double& miles, bool squared)
{
    ::ConvertToFeetMiles(value, feet, miles, squared);
}

void CCalcThread::AddDistanceLine(const std::string& label, double value, int dataUnit)
{
    AddLine(DistanceLine(label, value, dataUnit));
}

void CCalcThread::AddAreaLine(const std::string& label, double value, int dataUnit)
{
    // An area may need several lines; each is stored as an output line of its own, in the order
    // given.
    for (const std::string& line : AreaLines(label, value, dataUnit))
        AddLine(line);
}

std::vector<std::string> CCalcThread::GetOutputLines() const
{
    return m_lines.Output();
}

std::vector<std::string> CCalcThread::GetMessageLines() const
{
    return m_lines.Messages();
}

bool CCalcThread::HasMessages() const
{
    return m_lines.HasMessages();
}
