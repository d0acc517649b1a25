#pragma once
// "Diagnostics" of the Regression I page: the frame's diagnostics
// (DiagnosticsRoutine.h) over the primary, the secondary or another table,
// reported with the page's skewness advice, Moran's I and alpha table (where
// the table has locations), pseudo-tolerances and multicollinearity verdict.
#include <string>
#include <vector>

#include "routines/regression/DiagnosticsRoutine.h"

struct CRegressionSettings;

class CCalcRegressionSkewness : public CCalcDiagnosticsRoutine {
public:
    CCalcRegressionSkewness(const CRegressionSettings& settings, const CRunContext& context);

    void GetName(std::string& shortName, std::string& longName) override;

protected:
    std::vector<std::string> ReportLines(const CDiagnosticsInput& input, const CDiagnosticsData& data,
                                         const CDiagnosticsRowSums::Totals* totals, int dataUnit) override;
};
