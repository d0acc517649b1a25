#pragma once
// "Diagnostics" of the trip-generation page "Calibrate model": the frame's
// diagnostics (routines/regression/DiagnosticsRoutine.h) over the zone table
// the page names, whose records are the points of the chosen data set.
#include <string>
#include <vector>

#include "routines/regression/DiagnosticsRoutine.h"

struct CTripGenSettings;

class CCalcSkewness : public CCalcDiagnosticsRoutine {
public:
    CCalcSkewness(const CTripGenSettings& settings, const CRunContext& context);

    void GetName(std::string& shortName, std::string& longName) override;

protected:
    std::vector<std::string> ReportLines(const CDiagnosticsInput& input, const CDiagnosticsData& data,
                                         const CDiagnosticsRowSums::Totals* totals, int dataUnit) override;
};
