#pragma once
// The header lines of a row routine, laid out as the report writer lays out
// a report: a row routine's header goes to its page and to the files its
// rows are saved to, as a list of lines rather than through the routine's
// output, so the lines are collected here with the writer's labels.
#include <initializer_list>
#include <string>
#include <vector>

#include "app/calc/ReportWriter.h"

// count characters c (none for a count below 1).
std::string RuleText(int count, char c = '-');

class CReportLines {
public:
    CReportLines(CCalcThread& routine, std::vector<std::string>& lines, CReportStyle style = CReportStyle());

    // The title, a line of as many '-' under it and, unless blank is false,
    // an empty line.
    void Title(const std::string& title, bool blank = true);
    // One labelled row, laid out as CReportWriter::Row lays it out.
    void Row(const std::string& label, const std::string& value) { m_lines.push_back(m_writer.Label(label) + value); }
    // The writer's label of a row, for a line the routine finishes itself.
    std::string Label(const std::string& label) const { return m_writer.Label(label); }
    // A rule of count characters after the indent.
    void Rule(int count, char c = '-', const std::string& indent = std::string());
    // A rule under each column of a table's heading: the indent, then a run
    // of '-' of each width, the runs apart by gap.
    void ColumnRules(const std::string& indent, std::initializer_list<int> widths, const std::string& gap = " ");
    void Line(const std::string& text) { m_lines.push_back(text); }
    void Blank() { m_lines.emplace_back(); }
    // The count of lines added since the list was handed over.
    int Count() const { return static_cast<int>(m_lines.size() - m_first); }

private:
    CReportWriter m_writer;
    std::vector<std::string>& m_lines;
    std::size_t m_first;
};
