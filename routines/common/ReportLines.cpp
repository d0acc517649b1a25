#include "routines/common/ReportLines.h"

std::string RuleText(int count, char c)
{
    return std::string(static_cast<std::size_t>(count > 0 ? count : 0), c);
}

CReportLines::CReportLines(CCalcThread& routine, std::vector<std::string>& lines, CReportStyle style)
    : m_writer(routine, style), m_lines(lines), m_first(lines.size())
{
}

void CReportLines::Title(const std::string& title, bool blank)
{
    m_lines.push_back(title);
    Rule(static_cast<int>(title.size()));
    if (blank)
        Blank();
}

void CReportLines::Rule(int count, char c, const std::string& indent)
{
    m_lines.push_back(indent + RuleText(count, c));
}

void CReportLines::ColumnRules(const std::string& indent, std::initializer_list<int> widths, const std::string& gap)
{
    std::string text = indent;
    bool first = true;
    for (int width : widths) {
        if (!first)
            text += gap;
        text += RuleText(width);
        first = false;
    }
    m_lines.push_back(text);
}
