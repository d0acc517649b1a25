#include "routines/regression/RegressionReport.h"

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
    routine.AddLine("");
    routine.Printf("    Error! %s", message.c_str());
    routine.Flush();
}

