#pragma once
// The frame of the "Diagnostics" routines of the Regression I page and of
// trip generation's "Calibrate model": the diagnostics of a planned
// regression (RegressionDiagnostics.h) over the table the page names. With
// the primary or secondary file's table the routine folds the distance rows
// of that data set as the run controller's row workers deliver them, and the
// report is written once both the routine's own step and the rows have
// ended, on whichever thread ends second. Another table ("Other", which only
// the Regression I page offers) has no locations: the routine reads it on
// its own thread and reports everything but Moran's I and the alpha table.
// The pages' reports differ (ReportLines).
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "data/distance/RowSource.h"
#include "routines/regression/RegressionDiagnostics.h"

struct CRegressionModelSettings;

class CCalcDiagnosticsRoutine : public CCalcThread, public CRowReceiver {
public:
    ~CCalcDiagnosticsRoutine() override;

    void OnInit() override;
    void Calculate() override;
    void Cleanup() override;

    // --- the row receiver ---
    // Reads the table before the first row.
    void ResetRowsDone(CRowIterator* source) override;
    void AddRow(CDistanceRow& row) override;
    void NotifyRowsDone(CRowIterator* source) override;
    void ReportRowError(const std::string& text) override;

    // What the tests look at.
    const CDiagnosticsData& GetDiagnosticsData() const { return m_data; }
    CDiagnosticsRowSums::Totals GetTotals() const { return m_sums.Combine(); }
    bool HasLocations() const { return m_locations; }
    const std::string& GetMessage() const { return m_message; }

protected:
    // dataFileIndex: 0 the primary file, 1 the secondary; otherIndex: the
    // entry of "Other" (0: none offered).
    CCalcDiagnosticsRoutine(const CRegressionModelSettings& settings, int dataFileIndex, int otherIndex,
                            const CRunContext& context);

    // The report from the data read, the totals of the rows (none: a table
    // without locations) and the primary data set's data unit.
    virtual std::vector<std::string> ReportLines(const CDiagnosticsInput& input, const CDiagnosticsData& data,
                                                 const CDiagnosticsRowSums::Totals* totals, int dataUnit) = 0;

private:
    // Whichever of the routine's step and the rows' end comes second writes
    // the report.
    void Rendezvous();
    void Report();
    void Fail(const std::vector<std::string>& lines);
    // Reads the table; false (the failure shown) when it cannot be read.
    bool Read();

    CDiagnosticsInput m_input;
    int m_dataFileIndex = 0;
    int m_otherIndex = 0;
    // The primary data set's data unit (degrees: distances in metres).
    int m_dataUnit = 0;
    // The table is a point file's: its records have locations.
    bool m_locations = true;
    std::string m_message;
    CDiagnosticsData m_data;
    CDiagnosticsRowSums m_sums;
    // Set when the reading failed: later rows are ignored, no report.
    bool m_failed = false;
    bool m_arrived = false; // under the page lock
    std::shared_ptr<CRowIterator> m_source;
};
