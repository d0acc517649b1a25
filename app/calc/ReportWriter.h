#pragma once
// What every report repeats, written the one way: the title with its
// underline, labelled value rows whose labels run in dots to a colon (each
// routine keeps its own label width and spacing, which stored reports and
// readers rely on), the sample size (with a line on records skipped when the
// data were read), the measurement type and unit, the start and end times, and
// the common error lines. The routine's own lines go through Printf as before.
#include <cstdarg>
#include <ctime>
#include <string>
#include <vector>

class CPointSet;
class CReportSink;

// How a report's labels are laid out: "    Sample size ...........:  12"
// is indent "    ", width 23, a blank before the dots and two blanks after
// the colon; "    Sample size........: 12" is width 19, no blank, one blank.
struct CReportStyle {
    int labelWidth = 23;
    bool blankBeforeDots = true;
    const char* afterColon = "  ";
    const char* indent = "    ";
    // The colon right after the label and blanks instead of dots, the value
    // in the same column: " DepVar:                            y" is
    // indent " ", width 34, nothing after the colon.
    bool colonAfterLabel = false;
};

// The label of a row in the style: the indent, the label, its dots (or its
// colon and blanks) up to the width, the colon and the blanks after it.
std::string ReportLabel(const CReportStyle& style, const std::string& label);

// The banner over a routine's error message: "--- ERROR MESSAGE ---" with
// rules of 19.
std::string ErrorBannerText();

// The banner's text as a constant; a report that shows it belongs to a run
// that failed (CCalcThread::NoteFailure).
inline constexpr const char* kErrorBanner = "------------------- ERROR MESSAGE -------------------";

// printf of a va_list into a string (the list is used up).
std::string FormatArgs(const char* format, va_list args);

class CReportWriter {
public:
    explicit CReportWriter(CReportSink& sink, CReportStyle style = CReportStyle());

    // The indent, the label and its dots up to the style's width (a longer
    // label keeps its length), without the colon.
    std::string DottedLabel(const std::string& label) const;
    const char* Indent() const { return m_style.indent; }
    // DottedLabel, the colon and the blanks after it.
    std::string Label(const std::string& label) const;

    // The title, a line of as many '-' under it, and an empty line.
    void Title(const std::string& title);
    // One labelled row; the value in printf format.
    void Row(const std::string& label, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // "Sample size" and, when the set's reading skipped records, one line that
    // says how many (and the first line numbers) right after it.
    void SampleSize(int n, const CPointSet* set = nullptr);
    // "Measurement type" with the set's distance type name.
    void MeasurementType(const CPointSet& set);
    // The set's data unit under the label ("Unit" unless given).
    void Unit(const CPointSet& set, const std::string& label = "Unit");
    // "Start time" / "End time" with the local time.
    void StartTime();
    void EndTime();
    // "    Error: insufficient data." (the run has failed).
    void InsufficientData();
    // "    Error: " and the text (the run has failed).
    void Error(const std::string& text);
    // A warning the run meets, kept in the report (a computation opens no
    // window): the indent and the text, on a line of its own.
    void Warning(const std::string& text);
    // The error banner line (ErrorBannerText).
    void ErrorBanner();
    void Blank();
    // A rule of count characters after the indent (a table's or a section's
    // line: "    ------..."), the indent left out when it is empty.
    void Rule(int count, char c = '-', const std::string& indent = std::string());
    // A rule as long as the text, after the same indent (a heading's underline).
    void Underline(const std::string& text, char c = '-', const std::string& indent = std::string());

    // The line on the records the set's reading skipped ("Records skipped",
    // how many and the first line numbers), or empty when none were skipped.
    std::string SkippedRecordsLine(const CPointSet& set) const;

    // --- for reports written as a function of a routine's result (Routine.h) ---
    // A writer of the same report in another layout.
    CReportWriter WithStyle(CReportStyle style) const { return CReportWriter(m_sink, style); }
    // One line of the report as it stands (printf format).
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "Start time" with the time given (the time the computation began).
    void StartTimeAt(std::time_t time);
    // A message line (CReportSink::AddMessage): a page that has message
    // lines shows them instead of the report, and the run has failed.
    void Message(const std::string& text);
    // A distance / an area under the dotted label (DistanceLine, AreaLines:
    // feet and miles follow for degrees).
    void DistanceRow(const std::string& label, double value, int dataUnit);
    void AreaRow(const std::string& label, double value, int dataUnit);

private:
    CReportSink& m_sink;
    CReportStyle m_style;
};

// For reports that write their own count line ("    Sample size ...:  %d",
// "    Incident points....: %d"): the line on the records the set's reading
// skipped, laid out like that line (same indent, a blank before the dots when
// it has one, dots up to the same colon, the same blanks after it); empty when
// the set skipped nothing or there is no set.
std::string SkippedRecordsLineLike(const std::string& countLine, const CPointSet* set);

// The report's own count line, then the skipped-records line laid out like it
// when the set's reading skipped records.
void AddCountLine(CReportSink& sink, const std::string& countLine, const CPointSet* set);
void AddCountLine(std::vector<std::string>& lines, const std::string& countLine, const CPointSet* set);
