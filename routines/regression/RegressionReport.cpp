#include "routines/regression/RegressionReport.h"

#include "app/calc/GraphData.h"

#include "app/calc/CalcThread.h"
#include "routines/regression/RegressionData.h"

void ReportErrorBanner(CCalcThread& routine, const std::vector<std::string>& lines)
{
    routine.AddLine(kRegressionErrorBanner);
    for (const std::string& line : lines)
        routine.AddLine(line);
    routine.Flush();
}

void ReportRefusal(CCalcThread& routine, const std::string& message)
{
    routine.NoteFailure();
    routine.AddLine("");
    routine.Printf("    Error! %s", message.c_str());
    routine.Flush();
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
