#include "app/calc/ReportSink.h"

#include "app/calc/ReportWriter.h"

void CReportLineList::AddLine(const std::string& text)
{
    if (text == kErrorBanner)
        failed = true;
    lines.push_back(text);
}

void CReportLineList::WriteTo(CReportSink& sink) const
{
    for (const std::string& line : lines)
        sink.AddLine(line);
    for (const std::string& message : messages)
        sink.AddMessage(message);
    if (failed)
        sink.NoteFailure();
}
