#pragma once
// A report kept as a list of lines (the header, window and simulation table
// of a row routine's page) written the report writer's way: labelled rows in
// the routine's own style, the sample size with its skipped-records line,
// rules and underlines.
#include <initializer_list>
#include <string>
#include <vector>

#include "app/calc/ReportSink.h"
#include "app/calc/ReportWriter.h"

class CPointSet;

// count characters c (none for a count below 1).
std::string RuleText(int count, char c = '-');
// A table's rule under headings of their own widths: blanks, then a run of c,
// blanks, a run, ... and, when the count of numbers is odd, trailing blanks
// ("   ---------     -----" is {3, 9, 5, 5}).
std::string RuleRunsText(std::initializer_list<int> blanksAndRuns, char c = '-');

class CReportLines {
public:
    explicit CReportLines(std::vector<std::string>& lines, CReportStyle style = CReportStyle());
    CReportLines(const CReportLines&) = delete;
    CReportLines& operator=(const CReportLines&) = delete;

    void Line(const std::string& text);
    // A warning the run met, on a line of its own after the indent (what
    // CReportWriter::Warning writes to the report).
    void Warning(const std::string& text);
    void Blank();
    // The title, a line of as many '-' under it and, unless blank is false,
    // an empty line.
    void Title(const std::string& title, bool blank = true);
    // One labelled row; the value in printf format, or as text.
    void Row(const std::string& label, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Row(const std::string& label, const std::string& value) { m_lines.push_back(m_writer.Label(label) + value); }
    // The writer's label of a row, for a line the routine finishes itself.
    std::string Label(const std::string& label) const { return m_writer.Label(label); }
    // "Sample size" and, when the set's reading skipped records, the line
    // that says how many.
    void SampleSize(int n, const CPointSet* set);
    // A rule of count characters after the indent.
    void Rule(int count, char c = '-', const std::string& indent = std::string());
    // A rule as long as the text.
    void Underline(const std::string& text, char c = '-', const std::string& indent = std::string());
    // A table's rule: a run of c under each column, the columns `gap` apart.
    void ColumnRule(const std::string& indent, std::initializer_list<int> widths, const std::string& gap = " ",
                    char c = '-');

    // The lines written so far through this list.
    int Count() const { return static_cast<int>(m_lines.size() - m_start); }
    const CReportWriter& Writer() const { return m_writer; }
    // The same list in another style (rows of another width or indent).
    CReportLines Styled(CReportStyle style) const { return CReportLines(m_lines, style); }

private:
    // The writer lays the lines out; what it writes goes to the list.
    CLineAppender m_appender;
    CReportWriter m_writer;
    std::vector<std::string>& m_lines;
    std::size_t m_start;
};

// A table's rule as text: a run of c for each width, the runs `gap` apart,
// after the indent ("    ----- ------- ...").
std::string ColumnRuleText(const std::string& indent, std::initializer_list<int> widths, const std::string& gap = " ",
                           char c = '-');

// A time line's style: the label's width, what follows the colon and the
// line's indent (the labels have no blank before their dots).
CReportStyle TimeLineStyle(int width, const char* afterColon = " ", const char* indent = " ");
