#include "routines/tripgeneration/CalcSkewness.h"

#include "routines/tripgeneration/TripGenerationSettings.h"

// The page offers the primary and the secondary file alone: no "Other".
CCalcSkewness::CCalcSkewness(const CTripGenSettings& settings, const CRunContext& context)
    : CCalcDiagnosticsRoutine(settings, settings.dataFileIndex, 0, context)
{
}

void CCalcSkewness::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Diagnostics";
    longName = "Diagnostics for dependent and independent variables";
}

std::vector<std::string> CCalcSkewness::ReportLines(const CDiagnosticsInput& input, const CDiagnosticsData& data,
                                                    const CDiagnosticsRowSums::Totals* totals, int dataUnit)
{
    // The rows always come: the table is a data set's.
    return DiagnosticsReport(input, data, *totals, dataUnit, &GetEstimationLock());
}
