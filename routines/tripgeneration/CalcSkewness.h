#pragma once
// "Diagnostics" of the trip-generation page "Calibrate model": the diagnostics
// of a planned regression (RegressionDiagnostics.h) over the zone table the
// page names. The routine folds the distance rows of the chosen data set as
// the run controller's row workers deliver them; the report is written once
// both the routine's own step and the rows have ended, on whichever thread
// ends second.
#include <memory>
#include <string>

#include "app/calc/CalcThread.h"
#include "data/distance/RowSource.h"
#include "routines/regression/RegressionDiagnostics.h"

struct CTripGenSettings;

class CCalcSkewness : public CCalcThread, public CRowReceiver {
public:
    CCalcSkewness(const CTripGenSettings& settings, const CRunContext& context);
    ~CCalcSkewness() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override;
    void Calculate() override;
    void Cleanup() override;

    // --- the row receiver ---
    // Reads the table before the first row.
    void ResetRowsDone(CRowIterator* source) override;
    void AddRow(CDistanceRow& row) override;
    void NotifyRowsDone(CRowIterator* source) override;
    void ReportRowError(const std::string& text) override;

    // The lines the reading left or the report (tests).
    const CDiagnosticsData& GetDiagnosticsData() const { return m_data; }

private:
    // Whichever of the routine's step and the rows' end comes second writes
    // the report.
    void Rendezvous();
    void Report();
    void Fail(const std::vector<std::string>& lines);

    CDiagnosticsInput m_input;
    int m_dataFileIndex = 0;
    // The primary data set's data unit (degrees: distances in metres).
    int m_dataUnit = 0;
    std::string m_message;
    CDiagnosticsData m_data;
    CDiagnosticsRowSums m_sums;
    // Set when the reading failed: later rows are ignored, no report.
    bool m_failed = false;
    bool m_arrived = false; // under the page lock
    std::shared_ptr<CRowIterator> m_source;
};
