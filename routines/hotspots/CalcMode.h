#pragma once
// Mode and Fuzzy Mode: the locations of the data set ranked by the number of
// incidents they hold, at exactly the same coordinates (Mode) or within a
// search radius (Fuzzy Mode). Both read the rows of the data set's cached
// distance matrix; each distinct location is reported once, at its
// lowest-indexed point. The ranking is shown in the row window and written
// to the "Mode" / "FMode" table.
//
// Over a symmetric matrix (one set measured straight or Manhattan) both read
// only the values before each row's index: row i tells each earlier point j
// within reach that a later point is (counted per point), and whether point
// i repeats an earlier location; the frequencies are put together after the
// pass. The matrix then makes only those values, half of them.
#include <atomic>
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
    void ResetRowsDone(CRowIterator* source) override;
    void AddRow(CDistanceRow& row) override;
    // Over a symmetric matrix.
    bool ReadsEarlierColumnsOnly(const CRowIterator& source) const override;

    // The frequency of the row's location, or 0 when the row's point is not
    // the first point of its location. Mode: 1 + the later points at
    // distance 0.
    virtual int LocationFrequency(const CDistanceRow& row);
    // Writes the table after ranking.
    virtual void WriteResultTable();
    // The report's title.
    virtual std::string ReportTitle() const;

    // The ranked results (after ComputeStatistic).
    const std::vector<std::unique_ptr<CModeResult>>& GetResults() const { return m_results; }

protected:
    // The reach of a location: a point at most this far from a location's
    // first point is one of its points (Mode: 0, the same coordinates).
    virtual double Reach() const { return 0.0; }

    CHotSpot1Settings m_settings;

private:
    // Row i's values before i: its earlier points within reach.
    void AddEarlierColumns(const CDistanceRow& row);

    std::mutex m_resultMutex;
    std::vector<std::unique_ptr<CModeResult>> m_results;
    // Reading the earlier columns only: per point, the later points within
    // reach, the earlier ones, and whether an earlier point has the same
    // coordinates (written by the row of the point itself).
    bool m_bEarlierOnly = false;
    int m_nPoints = 0;
    std::unique_ptr<std::atomic<int>[]> m_later;
    std::vector<int> m_earlier;
    std::vector<unsigned char> m_repeat;
};

class CCalcFuzzyMode : public CCalcMode {
public:
    CCalcFuzzyMode(const CHotSpot1Settings& settings, const CRunContext& context);

    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override;
    std::string ReportTitle() const override;
    // 1 + the points within the radius, or 0 when an earlier point lies at
    // the same coordinates.
    int LocationFrequency(const CDistanceRow& row) override;
    void WriteResultTable() override;

    // The search radius in data units.
    double GetRadius() const { return m_dRadius; }

protected:
    double Reach() const override { return m_dRadius; }

private:
    double m_dRadius = 0.0;
};
