/*
 * Keeps a report's lines in lists and replays them into another sink, settling the outputs at the
 * same place among the lines.
 */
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
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (settledAt == k)
            sink.SettleOutputs();
        sink.AddLine(lines[k]);
    }
    // Covers a report settled after its last line: with 3 lines settledAt is 3, which k never
    // reaches in the loop.
    if (settledAt && *settledAt >= lines.size())
        sink.SettleOutputs();
    for (const std::string& message : messages)
        sink.AddMessage(message);
    if (failed)
        sink.NoteFailure();
}
