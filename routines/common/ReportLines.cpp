/*
 * Lays report lines out in a string vector the caller owns. Labels, the indent of warnings and the
 * skipped-records text come from the report writer, while the finished lines are pushed straight
 * onto the vector. The member rules and underlines are built by the free functions RuleText and
 * ColumnRuleText. The vector is held by reference, so it has to outlive the object.
 */
#include "routines/common/ReportLines.h"

#include <cstdarg>
#include <cstdio>

#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"

// The vector's size at this moment is kept, so Count leaves out lines that were already there.
CReportLines::CReportLines(std::vector<std::string>& lines, CReportStyle style)
    : m_appender(lines), m_writer(m_appender, style), m_lines(lines), m_start(lines.size())
{
}

std::string RuleText(int count, char c)
{
    return std::string(static_cast<std::size_t>(count > 0 ? count : 0), c);
}

std::string RuleRunsText(std::initializer_list<int> blanksAndRuns, char c)
{
    std::string text;
    bool run = false;
    // The first count is blanks: {3, 9, 5, 5} gives 3 blanks, 9 of c, 5 blanks, 5 of c. A zero
    // adds nothing but still switches, so {0, 4} starts with the run.
    for (int count : blanksAndRuns) {
        text += RuleText(count, run ? c : ' ');
        run = !run;
    }
    return text;
}

void CReportLines::Title(const std::string& title, bool blank)
{
    Line(title);
    Underline(title);
    if (blank)
        Blank();
}

void CReportLines::Line(const std::string& text)
{
    m_lines.push_back(text);
}

void CReportLines::Warning(const std::string& text)
{
    m_lines.push_back(m_writer.Indent() + text);
}

void CReportLines::Blank()
{
    m_lines.emplace_back();
}

void CReportLines::Row(const std::string& label, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Only the value goes through the format; the label is joined afterwards, so a percent sign in
    // it is plain text.
    const std::string value = FormatArgs(format, args);
    va_end(args);
    m_lines.push_back(m_writer.Label(label) + value);
}

void CReportLines::SampleSize(int n, const CPointSet* set)
{
    Row("Sample size", "%d", n);
    if (set) {
        std::string skipped = m_writer.SkippedRecordsLine(*set);
        if (!skipped.empty())
            m_lines.push_back(std::move(skipped));
    }
}

void CReportLines::Rule(int count, char c, const std::string& indent)
{
    m_lines.push_back(indent + RuleText(count, c));
}

void CReportLines::Underline(const std::string& text, char c, const std::string& indent)
{
    Rule(static_cast<int>(text.size()), c, indent);
}

void CReportLines::ColumnRule(const std::string& indent, std::initializer_list<int> widths, const std::string& gap, char c)
{
    m_lines.push_back(ColumnRuleText(indent, widths, gap, c));
}

std::string ColumnRuleText(const std::string& indent, std::initializer_list<int> widths, const std::string& gap, char c)
{
    std::string text = indent;
    bool first = true;
    for (int width : widths) {
        if (!first)
            text += gap;
        // A width below 1 adds no run, but its gap has already gone in, so later columns still
        // move right by it.
        text.append(static_cast<std::size_t>(width > 0 ? width : 0), c);
        first = false;
    }
    return text;
}

CReportStyle TimeLineStyle(int width, const char* afterColon, const char* indent)
{
    CReportStyle style;
    style.labelWidth = width;
    style.blankBeforeDots = false;
    style.afterColon = afterColon;
    style.indent = indent;
    return style;
}
