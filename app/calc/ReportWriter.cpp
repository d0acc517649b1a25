#include "app/calc/ReportWriter.h"

#include <cstdarg>
#include <vector>

#include "app/calc/CalcThread.h"
#include "data/PointSet.h"

CReportWriter::CReportWriter(CCalcThread& routine, CReportStyle style) : m_routine(routine), m_style(style) {}

std::string CReportWriter::DottedLabel(const std::string& label) const
{
    std::string text = label;
    if (m_style.blankBeforeDots && static_cast<int>(text.size()) < m_style.labelWidth)
        text += ' ';
    while (static_cast<int>(text.size()) < m_style.labelWidth)
        text += '.';
    return m_style.indent + text;
}

std::string CReportWriter::Label(const std::string& label) const
{
    return DottedLabel(label) + ":" + m_style.afterColon;
}

void CReportWriter::Title(const std::string& title)
{
    m_routine.AddLine(title);
    m_routine.AddLine(std::string(title.size(), '-'));
    m_routine.AddLine(std::string());
}

void CReportWriter::Row(const std::string& label, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> value(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    std::vsnprintf(value.data(), value.size(), format, args);
    va_end(args);
    m_routine.AddLine(Label(label) + value.data());
}

void CReportWriter::SampleSize(int n, const CPointSet* set)
{
    Row("Sample size", "%d", n);
    if (set) {
        const std::string skipped = SkippedRecordsLine(*set);
        if (!skipped.empty())
            m_routine.AddLine(skipped);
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
    m_routine.AddTimeLine(Label("Start time"));
}

void CReportWriter::EndTime()
{
    m_routine.AddTimeLine(Label("End time"));
}

void CReportWriter::InsufficientData()
{
    Error("insufficient data.");
}

void CReportWriter::Error(const std::string& text)
{
    m_routine.AddLine(m_style.indent + std::string("Error: ") + text);
}

void CReportWriter::Blank()
{
    m_routine.AddLine(std::string());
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
