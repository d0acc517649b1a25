#pragma once
// Mode and Fuzzy Mode: the locations of the data set ranked by the number of
// incidents they hold, at exactly the same coordinates (Mode) or within a
// search radius (Fuzzy Mode). Both read the rows of the data set's cached
// distance matrix; each distinct location is reported once, at its
// lowest-indexed point. The ranking is shown in the row window and written
// to the "Mode" / "FMode" table.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "routines/hotspots/HotSpotResults.h"
#include "routines/hotspots/HotSpotSettings.h"

class CCalcMode : public CCalcThreadRow {
public:
    CCalcMode(const CHotSpot1Settings& settings, const CRunContext& context);

    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    int WriteDbf(CDbfFile& table) override;
    void OnInit() override;

    void StartPass() override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    void FormatFileRow(std::string& text, int row) override;
    int FormatSimulationTable(std::vector<std::string>& lines, std::span<CCalcResult*> results,
                              std::span<const char* const> labels) override;
    std::shared_ptr<CRowIterator> GetRowSource() override;
    void AddRow(CDistanceRow& row) override;

    // The frequency of the row's location, or 0 when the row's point is not
    // the first point of its location. Mode: 1 + the later points at
    // distance 0.
    virtual int LocationFrequency(const CDistanceRow& row);
    // Writes the table after ranking.
    virtual void WriteResultTable();

    // The ranked results (after ComputeStatistic).
    const std::vector<std::unique_ptr<CModeResult>>& GetResults() const { return m_results; }

protected:
    CHotSpot1Settings m_settings;

private:
    std::mutex m_resultMutex;
    std::vector<std::unique_ptr<CModeResult>> m_results;
};

class CCalcFuzzyMode : public CCalcMode {
public:
    CCalcFuzzyMode(const CHotSpot1Settings& settings, const CRunContext& context);

    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    // 1 + the points within the radius, or 0 when an earlier point lies at
    // the same coordinates.
    int LocationFrequency(const CDistanceRow& row) override;
    void WriteResultTable() override;

    // The search radius in data units.
    double GetRadius() const { return m_dRadius; }

private:
    double m_dRadius = 0.0;
};
