/*
 * Formats labelled rows, error lines and the residual graph for the regression reports. Row texts
 * are built from a label padded by a CReportStyle with the value appended, so a column is set by
 * indent plus label width. CRegressionLines adds such rows to its list of lines, while the Report
 * functions write straight to a CReportWriter.
 */
#include "routines/regression/RegressionReport.h"

#include "app/calc/GraphData.h"

#include <cstdarg>

#include "data/StringUtil.h"
#include "routines/regression/RegressionData.h"

CReportStyle RegressionRowStyle(const char* indent, int width)
{
    CReportStyle style;
    style.labelWidth = width;
    style.afterColon = "";
    style.indent = indent;
    style.colonAfterLabel = true;
    return style;
}

std::string RegressionRow(const std::string& label, const std::string& value)
{
    return ReportLabel(RegressionRowStyle(), label) + value;
}

// Indent 6 plus width 29 makes 35 characters, the same as the ordinary rows' 1 plus 34, so both
// kinds of value start together. A change to one pair needs the same change in the other.
void CRegressionLines::SubRow(const std::string& label, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string value = FormatArgs(format, args);
    va_end(args);
    // Five more blanks of indent, the value in the rows' column.
    Line(ReportLabel(RegressionRowStyle("      ", 29), label) + value);
}

// The division is in floating point: a value of -12.5 with n 10 gives "-1.250000" under the total.
// The caller has to pass an n other than zero.
void CRegressionLines::PerCaseRows(const std::string& label, double value, double n)
{
    Row(label, "%.6f", value);
    SubRow("Per case", "%.6f", value / n);
}

void CRegressionLines::TestRow(
    const std::string& label, const std::string& value, const std::string& test, const std::string& pValue)
{
    RowText(label, value + "     " + ReportLabel(RegressionRowStyle("", 22), "P-value of " + test) + pValue);
}

// Both arrays must hold four values with the highest quartile at index 0, because the index also
// picks the quartile's label.
void CRegressionLines::ErrorEstimateRows(
    double meanAbsolute, const double absolute[4], double meanSquared, const double squared[4])
{
    static const char* const kQuartiles[4]
        = {"1st (highest) quartile", "2nd quartile", "3rd quartile", "4th (lowest) quartile"};
    Row("Mean absolute deviation", "%.6f", meanAbsolute);
    for (int q = 0; q < 4; ++q)
        SubRow(kQuartiles[q], "%.6f", absolute[q]);
    Row("Mean squared predicted error", "%.6f", meanSquared);
    for (int q = 0; q < 4; ++q)
        SubRow(kQuartiles[q], "%.6f", squared[q]);
}

// The limit itself counts as significant: 0.1 gives "0.1000", 0.05 gives "0.0500", and 0.2 gives
// "n.s.".
std::string PValueText(double band)
{
    return band > 0.1 ? Format("%4s", "n.s.") : Format("%.4f", band);
}

CReportStyle PredictionRowStyle()
{
    return RegressionRowStyle("    ", 37);
}

void AddPredictionFileRows(CRegressionLines& rows, const std::string& dataFile, const std::string& paramFile)
{
    rows.RowText("Data file", dataFile);
    rows.RowText("Trip generation parameters file", paramFile);
}

std::string DependentVariableLine(const std::string& name)
{
    return RegressionRow("DepVar", name);
}

std::vector<std::string> DependentVariableLines(const std::string& name, int n)
{
    return {DependentVariableLine(name), RegressionRow("N", std::to_string(n))};
}

// The texts pass through "%s", so a percent sign inside one is printed and not read as a format.
void ReportErrorBanner(CReportWriter& report, const std::vector<std::string>& lines)
{
    report.ErrorBanner();
    for (const std::string& line : lines)
        report.Line("%s", line.c_str());
}

void ReportRefusal(CReportWriter& report, const std::string& message)
{
    report.Blank();
    report.Line("    Error! %s", message.c_str());
}

void ReportClosingTime(CReportWriter& report)
{
    report.Blank();
    report.WithStyle(TimeLineStyle(26)).EndTime();
}


void FillResidualGraph(CGraphData& graph, int n, const double* residuals, const double* predicted)
{
    graph.SetTitle("Residuals against Predicted Values");
    graph.SetXLabel("Predicted Value");
    graph.SetYLabel("Residual Error");
    graph.SetLegend("Residual error: red\n");
    graph.SetScatter(1);
    graph.SetData(n, residuals, residuals, predicted, nullptr);
}
