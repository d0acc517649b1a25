/*
 * Turns labels and printf-style values into finished text lines and hands them to a report sink at
 * once, so the report reads in the order of the calls. Labelled rows share one padding routine
 * driven by the writer's style, which lines up their colons as long as the labels fit the width. A
 * writer holds only a reference to its sink, so the sink must outlive it. The free functions at
 * the end need no writer: they read the layout off a finished count line and imitate it.
 */
#include "app/calc/ReportWriter.h"

#include <cstdarg>
#include <vector>

#include "app/calc/ReportSink.h"
#include "app/calc/RoutineReport.h"
#include "data/PointSet.h"

std::string FormatArgs(const char* format, va_list args)
{
    va_list copy;
    // The measuring pass below uses up the list it is given, so it runs on a copy and leaves args
    // intact for the pass that writes.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // The extra byte holds the terminating null. A negative length (a formatting error) counts as
    // 0, which leaves a one-byte buffer and so an empty string.
    std::vector<char> value(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    std::vsnprintf(value.data(), value.size(), format, args);
    return value.data();
}

CReportWriter::CReportWriter(CReportSink& sink, CReportStyle style) : m_sink(sink), m_style(style) {}

namespace {

// The indent, the label and its dots up to the style's width.
std::string DottedLabelText(const CReportStyle& style, const std::string& label)
{
    std::string text = label;
    // The blank counts towards the width: "Sample size" (11 characters) at width 23 becomes 12
    // with the blank, then takes 11 dots. A label that already fills the width gets neither.
    if (style.blankBeforeDots && static_cast<int>(text.size()) < style.labelWidth)
        text += ' ';
    while (static_cast<int>(text.size()) < style.labelWidth)
        text += '.';
    return style.indent + text;
}

} // namespace

std::string CReportWriter::DottedLabel(const std::string& label) const
{
    return DottedLabelText(m_style, label);
}

std::string CReportWriter::Label(const std::string& label) const
{
    return ReportLabel(m_style, label);
}

std::string ReportLabel(const CReportStyle& style, const std::string& label)
{
    if (!style.colonAfterLabel)
        return DottedLabelText(style, label) + ":" + style.afterColon;
    std::string text = label + ":";
    // The text already holds its colon, hence the 1 added to the width. At width 34, "DepVar:" is
    // padded to 35 characters, the same as 34 characters of dotted label and a colon, so values
    // keep their column in both layouts.
    while (static_cast<int>(text.size()) < style.labelWidth + 1)
        text += ' ';
    return style.indent + text + style.afterColon;
}

std::string ErrorBannerText()
{
    return kErrorBanner;
}

void CReportWriter::Title(const std::string& title)
{
    m_sink.AddLine(title);
    m_sink.AddLine(std::string(title.size(), '-'));
    m_sink.AddLine(std::string());
}

void CReportWriter::Row(const std::string& label, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string value = FormatArgs(format, args);
    va_end(args);
    m_sink.AddLine(Label(label) + value);
}

void CReportWriter::SampleSize(int n, const CPointSet* set)
{
    Row("Sample size", "%d", n);
    if (set) {
        const std::string skipped = SkippedRecordsLine(*set);
        if (!skipped.empty())
            m_sink.AddLine(skipped);
    }
}

void CReportWriter::MeasurementType(const CPointSet& set)
{
    Row("Measurement type", "%s", set.GetDistanceTypeName());
}

void CReportWriter::Unit(const CPointSet& set, const std::string& label)
{
    Row(label, "%s", set.GetUnitName(false, false));
}

void CReportWriter::StartTime()
{
    m_sink.AddLine(Label("Start time") + FormatReportClock(std::time(nullptr)));
}

void CReportWriter::StartTimeAt(std::time_t time)
{
    m_sink.AddLine(Label("Start time") + FormatReportClock(time));
}

void CReportWriter::Message(const std::string& text)
{
    m_sink.AddMessage(text);
}

void CReportWriter::Line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatArgs(format, args);
    va_end(args);
    m_sink.AddLine(text);
}

void CReportWriter::DistanceRow(const std::string& label, double value, int dataUnit)
{
    m_sink.AddLine(DistanceLine(DottedLabel(label), value, dataUnit));
}

void CReportWriter::AreaRow(const std::string& label, double value, int dataUnit)
{
    for (const std::string& line : AreaLines(DottedLabel(label), value, dataUnit))
        m_sink.AddLine(line);
}

void CReportWriter::EndTime()
{
    // The run has ended: its files are in place before its report says so.
    m_sink.SettleOutputs();
    m_sink.AddLine(Label("End time") + FormatReportClock(std::time(nullptr)));
}

void CReportWriter::InsufficientData()
{
    Error("insufficient data.");
}

void CReportWriter::Error(const std::string& text)
{
    // This is what sets an error apart from Warning and ErrorBanner, which add a line but leave
    // the run's state alone.
    m_sink.NoteFailure();
    m_sink.AddLine(m_style.indent + std::string("Error: ") + text);
}

void CReportWriter::Warning(const std::string& text)
{
    m_sink.AddLine(std::string(m_style.indent) + text);
}

void CReportWriter::ErrorBanner()
{
    m_sink.AddLine(ErrorBannerText());
}

void CReportWriter::Blank()
{
    m_sink.AddLine(std::string());
}

void CReportWriter::Rule(int count, char c, const std::string& indent)
{
    // A negative count must become 0 before the cast, or it would wrap to an enormous unsigned
    // length.
    m_sink.AddLine(indent + std::string(static_cast<std::size_t>(count > 0 ? count : 0), c));
}

void CReportWriter::Underline(const std::string& text, char c, const std::string& indent)
{
    Rule(static_cast<int>(text.size()), c, indent);
}

std::string CReportWriter::SkippedRecordsLine(const CPointSet& set) const
{
    const long skipped = set.GetSkippedRecordCount();
    if (skipped <= 0)
        return std::string();
    std::string text = Label("Records skipped") + std::to_string(skipped);
    const std::string lines = set.GetSkippedRecordLineText();
    if (!lines.empty())
        text += " (lines " + lines + ")";
    return text;
}

std::string SkippedRecordsLineLike(const std::string& countLine, const CPointSet* set)
{
    if (!set || set->GetSkippedRecordCount() <= 0)
        return std::string();
    const std::size_t colon = countLine.find(':');
    const std::size_t labelStart = countLine.find_first_not_of(' ');
    // Without a colon, or with no words before it, there is no layout to copy, so a fixed one is
    // used.
    if (colon == std::string::npos || labelStart == std::string::npos || labelStart >= colon)
        return "    Records skipped: " + std::to_string(set->GetSkippedRecordCount());
    // The label's own words end where its dots (or the colon) begin.
    std::size_t wordsEnd = countLine.find('.', labelStart);
    // A dot past the colon belongs to the value, as in "Mean: 2.5", and must not be taken for the
    // label's dots.
    if (wordsEnd == std::string::npos || wordsEnd > colon)
        wordsEnd = colon;
    const bool blankBeforeDots = wordsEnd > labelStart && countLine[wordsEnd - 1] == ' ' && wordsEnd < colon;
    std::size_t after = colon + 1;
    while (after < countLine.size() && countLine[after] == ' ')
        ++after;
    CReportStyle style;
    const std::string indent = countLine.substr(0, labelStart);
    const std::string gap = countLine.substr(colon + 1, after - colon - 1);
    style.indent = indent.c_str();
    style.afterColon = gap.c_str();
    style.blankBeforeDots = blankBeforeDots;
    // The width leaves out the indent, so the loops below subtract it too. For "    Incident
    // points....: 12" the label starts at 4 and the colon is at 23, giving width 19; "Records
    // skipped" (15 characters) then takes 4 dots.
    style.labelWidth = static_cast<int>(colon - labelStart);
    std::string text = indent + "Records skipped";
    if (style.blankBeforeDots && static_cast<int>(text.size() - indent.size()) < style.labelWidth)
        text += ' ';
    while (static_cast<int>(text.size() - indent.size()) < style.labelWidth)
        text += '.';
    text += ":" + gap + std::to_string(set->GetSkippedRecordCount());
    const std::string lines = set->GetSkippedRecordLineText();
    if (!lines.empty())
        text += " (lines " + lines + ")";
    return text;
}

void AddCountLine(CReportSink& sink, const std::string& countLine, const CPointSet* set)
{
    sink.AddLine(countLine);
    const std::string skipped = SkippedRecordsLineLike(countLine, set);
    if (!skipped.empty())
        sink.AddLine(skipped);
}

void AddCountLine(std::vector<std::string>& lines, const std::string& countLine, const CPointSet* set)
{
    // Wrapping the list as a sink lets the other overload do the work, so both kinds of caller get
    // identical lines.
    CLineAppender appender(lines);
    AddCountLine(appender, countLine, set);
}
