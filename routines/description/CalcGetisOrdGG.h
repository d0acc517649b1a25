#pragma once
// The Getis-Ord general G of the primary points' intensities for one search
// distance: the share of the products z_i z_j over pairs of different points
// that comes from pairs no farther apart than the search distance, with its
// expectation, variance and normal test; with simulation runs, G over data
// sets whose intensities are permuted among the fixed locations, reported as
// a table of percentiles.
//
// A row routine on the cached distance matrix of the primary set with itself.
// Each row's sums (products with neighbours, with every other point, the
// neighbour count) are kept by row index and added in index order at the end
// of a pass, and the column counts are whole numbers, so the statistic is
// the same for any number of row workers. Nothing of size n x n is kept:
// the variance needs only each point's row and column neighbour counts.
//
// The runs are chained on the routine's thread: after each pass the
// intensities are permuted, optionally dumped ("sim_data_Getis-Ord_<run>.dbf"
// with X, Y, T and I, the coordinates then read back), and a new distance
// matrix of the simulated set is restarted for this routine alone.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "data/statistics/Permutation.h"
#include "routines/description/Autocorrelation.h"
#include "routines/description/SpatialAutocorrelationRoutines.h"

class CDistanceMatrix;
class CPermutationDataSet;

class CCalcGetisOrdGG : public CCalcThreadRow {
public:
    // distance: the search distance in the unit (0 miles, 1 nautical miles,
    // 2 feet, 3 kilometres, 4 metres); runs: permutation runs (none below 1).
    explicit CCalcGetisOrdGG(const CSpatialAutocorrelationSettings& settings);
    ~CCalcGetisOrdGG() override;

    void OnInit() override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void Calculate() override;
    void StartPass() override;
    void ComputeStatistic() override;
    void AddRow(CDistanceRow& row) override;
    void ResetRowsDone(CRowIterator* source) override;
    std::shared_ptr<CRowIterator> GetRowSource() override;
    int RowCount() override { return 0; }
    int HeaderLines(std::vector<std::string>&) override { return 0; }
    int WindowHeaderLines(std::vector<std::string>&, int, int) override { return 0; }
    void FormatRow(std::string&, int) override {}
    void FormatFileRow(std::string&, int) override {}

    // --- results (the routine's thread, after the pass) ---
    const CGetisOrdResult& GetResult() const { return m_result; }
    // G of each run, in run order.
    const std::vector<double>& GetRunValues() const { return m_runValues; }
    int GetPassCount() const { return m_passes.load(); }
    // The factor that turns a distance of the data into the chosen unit.
    double GetUnitFactor() const { return m_unitFactor; }

private:
    void StartRun();
    void PrintPercentiles();
    // Writes the simulated set with its intensities and reads the
    // coordinates back; false (and the reason) when the table failed.
    bool DumpRun(int runNumber, std::string& error);

    double m_searchDistance;
    int m_unit;
    int m_runs;
    double m_unitFactor = 1.0;
    int m_state = 0;
    int m_runIndex = 0;
    int m_n = 0;
    // The intensities of the set the rows refer to.
    std::vector<double> m_z;
    // By row: products with neighbours, with every other point, neighbours.
    std::vector<double> m_rowSwz, m_rowSz;
    std::vector<std::int64_t> m_rowCount;
    std::unique_ptr<std::atomic<std::int64_t>[]> m_columnCount;
    std::atomic<int> m_rowsReceived{0};
    std::atomic<int> m_passes{0};
    CGetisOrdResult m_result;
    std::vector<double> m_runValues;
    std::unique_ptr<CPermutationDataSet> m_permuted;
    std::shared_ptr<CDistanceMatrix> m_runMatrix;
    CPermutationRandom m_random;
    std::string m_dumpNote;
};
