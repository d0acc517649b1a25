#pragma once
// The time-series forecasting routine. It reads a dBase table with one record
// per area, year and season holding an event count, pools the counts into
// areas x years x seasons, removes seasonality with seasonal indexes computed
// jurisdiction-wide or per district, smooths every area's series by simple or
// Holt exponential smoothing with searched constants, optionally computes
// the Trigg tracking signal, and writes one dBase table (every observed
// period, "TS_F", or the latest period, "TS_C") and optionally a statistics
// report ("SPTS" before the chosen name, ".txt"). Its result page shows one
// row per area: the area's latest period.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "routines/hotspots/ForecastParams.h"
#include "routines/hotspots/TimeSeriesSettings.h"

class CForecastData;
class CTextFile;

// "SPTS" put before the statistics file's own name; ".txt" appended unless
// the name ends in ".txt" (any case).
std::string StatisticsReportPath(const std::string& fileName);

class CCalcIncidentDetection : public CCalcThread {
public:
    static constexpr int kWindowRows = 45;

    explicit CCalcIncidentDetection(const CTimeSeriesSettings& settings);
    ~CCalcIncidentDetection() override;

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    void ReportError(const std::string& text) override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;

    // The table writers (full and current tables of each method, and the
    // table of moving averages and seasonal ratios).
    void WriteSimpleFullTable(const CForecastData& data, const CForecastParams& params);
    void WriteHoltFullTable(const CForecastData& data, const CForecastParams& params);
    void WriteSimpleCurrentTable(const CForecastData& data, const CForecastParams& params);
    void WriteHoltCurrentTable(const CForecastData& data, const CForecastParams& params);
    void WriteSeasonalTable(const CForecastData& data, const CForecastParams& params);

    // The report of the rows first..end-1 (the page's report when forPage).
    std::vector<std::string> ReportLines(int first, int end, bool forPage) const;

    const std::string& GetInitError() const { return m_strInitError; }
    const CForecastData* GetData() const { return m_pData.get(); }
    const CForecastParams* GetParams() const { return m_pParams.get(); }
    // The table names the writers used (empty when none was written).
    const std::string& GetFullTableName() const { return m_fullOutput.fileName; }
    const std::string& GetCurrentTableName() const { return m_currentOutput.fileName; }
    const std::string& GetReportPath() const { return m_strReportPath; }
    // Records of the table left out because they were deleted.
    int GetDeletedRecords() const { return m_nDeleted; }
    // Workers for the engine (0: one per processor).
    void SetWorkerCount(int workers) { m_nWorkers = workers; }

protected:
    bool OnCalcMessage(const ThreadMessage& message) override;
    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override;
    virtual void OnShowRows(CResultPageLink* page);

private:
    void Fail(const std::string& text);
    void ErrorLines(const std::string& text);
    void WriteForecastTable(const CForecastData& data, const CForecastParams& params, bool holt, bool current);
    std::vector<std::string> HeaderLines() const;
    // " End time..................: "
    std::string EndTimeLabel();

    CTimeSeriesSettings m_settings;
    std::string m_strInputPath;
    std::string m_strInitError;
    bool m_bHolt = false;
    bool m_bTrigg = false;
    double m_dTriggThreshold = 0.0;
    int m_nRecords = 0;
    int m_nDeleted = 0;
    std::vector<std::string> m_areaNames;
    std::vector<int> m_years, m_counts, m_seasons;
    COutputSelection m_fullOutput;
    COutputSelection m_currentOutput;
    COutputSelection m_statisticsOutput;
    std::string m_strReportPath;
    int m_nWorkers = 0;
    bool m_bComputed = false;
    // Failures to write the files, kept in the rebuilt report.
    std::vector<std::string> m_writeNotes;
    std::unique_ptr<CForecastParams> m_pParams;
    std::unique_ptr<CForecastData> m_pData;
    std::unique_ptr<CForecastReport> m_pReport;
};
