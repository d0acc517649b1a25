#include "routines/regression/CalcRegressionSkewness.h"

#include "routines/regression/RegressionSettings.h"

CCalcRegressionSkewness::CCalcRegressionSkewness(const CRegressionSettings& settings, const CRunContext& context)
    : CCalcDiagnosticsRoutine(settings, settings.dataFileIndex, settings.otherIndex, context)
{
}

void CCalcRegressionSkewness::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Diagnostics";
    longName = "Diagnostics for dependent and independent variables";
}

std::vector<std::string> CCalcRegressionSkewness::ReportLines(const CDiagnosticsInput& input,
                                                              const CDiagnosticsData& data,
                                                              const CDiagnosticsRowSums::Totals* totals, int dataUnit)
{
    return RegressionDiagnosticsReport(input, data, totals, dataUnit, &GetEstimationLock());
}
