#pragma once
// The Knox and Mantel indices: whether incidents close in space are also
// close in time. Both are row routines over the distance matrix of the
// primary set with time differences (every pair j < k once, from row k) and
// report on a plain text page, with an optional percentile table of the
// statistic over simulation runs on random points.
//
// Knox classifies every pair by a distance threshold D and a time threshold
// T (a pair at exactly D or T is close) into a 2 x 2 table and tests it with
// a chi-square. The thresholds are the mean or the exact median of all pair
// distances and time differences (found in passes before the counting pass,
// each started on the routine's thread by WM_CALC_NEXT_ORDER; the medians
// without holding every pair), or custom values converted from their units.
// Mantel correlates pair distances with pair time differences (optionally
// exp(-d) and exp(-t)), from per-row moments merged in row order.
//
// With custom thresholds on projected data measured directly, the simulation
// runs count their tables on a grid of D-wide cells and the sorted times (the
// same pairs, without measuring every pair); their row pass has no rows. The
// random sets are drawn one after another on the routine's thread (so a
// fixed seed gives the same sets) and counted by helper threads, one per
// processor of the run, while the next sets are drawn.
//
// A statistic that is undefined (fewer than two points, a table with an empty
// margin; for Mantel fewer than three points or no variation) is reported as
// such, and a simulation run with an undefined statistic adds no result.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "app/calc/RowRoutine.h"
#include "routines/spacetime/SpaceTimeSettings.h"
#include "routines/spacetime/SpaceTimeStats.h"

class CDistanceMatrix;
class CKnoxGridRuns;

// The result of one Knox run (its chi-square) or Mantel run (its index).
class CSpaceTimeResult : public CCalcResult {
public:
    explicit CSpaceTimeResult(double value) : m_value(value) { }
    double GetValue(int) const override { return m_value; }

private:
    double m_value;
};

// The Knox index's thread class: the text page, no rows, the row source with
// time differences and the simulation table (the Mantel index is a row
// routine definition, kMantelRoutine, sharing the header and the table's
// lines).
class CCalcSpaceTimeRow : public CCalcThreadRow {
public:
    CCalcSpaceTimeRow(const CSpaceTimeSettings& settings, const CRunContext& context);
    ~CCalcSpaceTimeRow() override;

    void Cleanup() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    // Every pair j < k once, from row k: only the values before the row's index.
    bool ReadsEarlierColumnsOnly(const CRowIterator&) const override { return true; }
    int RowCount() override { return 0; }
    int HeaderLines(std::vector<std::string>&) override { return 0; }
    int WindowHeaderLines(std::vector<std::string>&, int, int) override { return 0; }
    void FormatRow(std::string& text, int) override { text.clear(); }
    void FormatFileRow(std::string& text, int) override { text.clear(); }
    void PrintSimulationTable(std::span<CCalcResult*> results, std::span<const char* const> labels) override;
    int FormatSimulationTable(
        std::vector<std::string>& lines, std::span<CCalcResult*> results, std::span<const char* const> labels) override;

protected:
    // The header lines of the report (title and rule given).
    void PrintCommonHeader(const char* title, int ruleLength, bool simulationLine);
    // A matrix of the current data set with time differences: a new one, or
    // the shared one of the primary set.
    std::shared_ptr<CRowIterator> MakeSource(bool fresh);
    // The caption of the simulation table's value column.
    virtual const char* TableCaption() const = 0;

    CSpaceTimeSettings m_settings;
    std::shared_ptr<CDistanceMatrix> m_source;
};

class CCalcKnoxIndex : public CCalcSpaceTimeRow {
public:
    CCalcKnoxIndex(const CSpaceTimeSettings& settings, const CRunContext& context);

    ~CCalcKnoxIndex() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void OnInit() override;
    void Cleanup() override;
    void FinishSimulation(std::vector<std::unique_ptr<CCalcResult>>& results) override;
    void StartPass() override;
    void ComputeStatistic() override;
    std::shared_ptr<CRowIterator> GetRowSource() override;
    void AddRow(CDistanceRow& row) override;

    // --- state, for the report and tests ---
    double GetDistanceThreshold() const { return m_dD; }
    double GetTimeThreshold() const { return m_dT; }
    const CKnoxTable& GetTable() const { return m_table; }
    // The chi-square of the last run (real or simulated); none when undefined.
    std::optional<double> GetChiSquare() const { return m_chiSquare; }
    // Row passes of the last run (1 for custom thresholds).
    int GetPassCount() const { return m_nPasses; }
    bool IsRunDone() const { return m_bRunDone.load(); }

protected:
    bool OnCalcMessage(const ThreadMessage& message) override;
    // The threshold pass has posted the counting pass (or a further
    // narrowing of the medians).
    bool HasFurtherPass() const override { return m_bNextPending; }
    const char* TableCaption() const override { return "    Percentile      Chi-square"; }

private:
    // Simulation runs count their tables on a grid instead of matrix rows.
    bool CountsOnGrid() const;
    // The state of a run before its first rows.
    void PreparePass();
    void NextPass();
    void EndRun(std::optional<double> value);
    void PrintReport(const std::optional<CKnoxTest>& test);

    int m_nMethod = 0;
    int m_nPass = 0; // 0: thresholds still to be found; 1: counting
    bool m_bTooFew = false;
    double m_dD = 0.0;
    double m_dT = 0.0;
    std::vector<double> m_rowSumD, m_rowSumT;
    CPassMedian m_medianD, m_medianT;
    std::mutex m_tableMutex;
    CKnoxTable m_table;
    std::optional<double> m_chiSquare;
    // Grid-counted simulation runs: each run's random set is drawn on the
    // routine's thread in run order and counted by helper threads while the
    // next runs are drawn; their chi-squares join the results, in run order,
    // when the simulation ends.
    std::unique_ptr<CKnoxGridRuns> m_gridRuns;
    bool m_bCountedAside = false; // the current run's table is counted by a helper
    bool m_bNextPending = false;
    int m_nPasses = 0;
    std::atomic<bool> m_bRunDone {false};
};

// --- Mantel: a row routine (RowRoutine.h) on a text page ---

// A pass of the Mantel index: the row source (with time differences) and the
// pair moments of each row.
struct CMantelState {
    std::shared_ptr<CDistanceMatrix> source;
    std::vector<CPairMoments> rows;
    bool adjust = false; // exp(-d) and exp(-t)
};

struct CMantelResult {
    int n = 0; // points
    // The correlation of pair distances and time differences; none when
    // undefined (fewer than three points, or no variation).
    std::optional<double> index;
};

// The Mantel index ("CCalcMantelIndex"), with simulation runs on random
// points.
extern const CRowRoutineDefinition<CSpaceTimeSettings, CMantelState, CMantelResult> kMantelRoutine;
