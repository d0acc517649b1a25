#include "routines/regression/RegressionReport.h"

#include "app/calc/GraphData.h"

#include "app/calc/CalcThread.h"
#include "data/StringUtil.h"
#include "routines/regression/RegressionData.h"

std::string RegressionRow(const std::string& label, const std::string& value)
{
    CReportStyle style;
    style.labelWidth = 34;
    style.afterColon = "";
    style.indent = " ";
    style.colonAfterLabel = true;
    return ReportLabel(style, label) + value;
}

std::string DependentVariableLine(const std::string& name)
{
    return RegressionRow("DepVar", name);
}

std::vector<std::string> DependentVariableLines(const std::string& name, int n)
{
    return {DependentVariableLine(name), RegressionRow("N", std::to_string(n))};
}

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
