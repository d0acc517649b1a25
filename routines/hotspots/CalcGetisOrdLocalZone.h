#pragma once
// The local Getis-Ord statistic of zones: for every zone the share G_i of the
// total intensity of all other zones that lies within the search distance of
// it, with its expected value, variance and z score under randomness, and
// with simulation runs a pseudo-significance envelope from the intensities
// permuted among the fixed locations.
//
// A row routine on the cached distance matrix of the primary set with itself:
// each row gives zone i's distances, from which its neighbours (d / f <= D, a
// neighbour exactly at D counts) are taken once. The neighbours do not
// depend on the intensities, so every run is computed from the same rows in
// one pass: the routine's own copy of the zones gets R permutations of its
// intensities (each a uniformly random permutation of the run before it,
// drawn from the routine's seed), and each row sums its neighbours'
// intensities of every run. Nothing of size n x n is kept; the runs take
// n x (R + 1) values. Per-zone values are written at the zone's own index.
//
// Results: rows on the row page and the dBase table "LGetis-Ord"; with the
// Options page's dump, the permuted zones of each run.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "data/statistics/Permutation.h"
#include "routines/hotspots/LocalStatistics.h"
#include "routines/hotspots/ZoneSettings.h"

class CCalcGetisOrdLocalZone : public CCalcThreadRow {
public:
    CCalcGetisOrdLocalZone(const CHotSpotZonesSettings& settings, const CRunContext& context);
    ~CCalcGetisOrdLocalZone() override;

    void OnInit() override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    void StartPass() override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    void FormatFileRow(std::string& text, int row) override;
    std::shared_ptr<CRowIterator> GetRowSource() override;
    void ResetRowsDone(CRowIterator* source) override;
    void AddRow(CDistanceRow& row) override;

    // --- results (the routine's thread, after the pass) ---
    int GetZoneCount() const { return m_n; }
    const CLocalGResult& GetResult(int i) const { return m_result[static_cast<std::size_t>(i)]; }
    int GetNeighbours(int i) const { return m_neighbours[static_cast<std::size_t>(i)]; }
    // G_i of run k (0 the real data).
    double GetRunG(int run, int i) const;
    const CEnvelope& GetEnvelope(int i) const { return m_envelope[static_cast<std::size_t>(i)]; }
    int GetRunCounter() const;
    bool IsComplete() const { return m_bComplete.load(); }
    const std::string& GetTablePath() const { return m_tablePath; }
    // Data distance units per unit of the search distance.
    double GetUnitFactor() const { return m_unitFactor; }

private:
    void WriteTable();
    void DumpRuns();

    CHotSpotZonesSettings m_settings;
    int m_n = 0;
    int m_runs = 0;
    double m_unitFactor = 1.0;
    double m_t1 = 0.0, m_t2 = 0.0;
    std::vector<double> m_xs, m_ys, m_real;
    std::vector<CLocalGResult> m_result;
    std::vector<int> m_neighbours;
    std::vector<double> m_g; // by zone: G of runs 0..R
    std::vector<CEnvelope> m_envelope;
    std::vector<unsigned char> m_rowSeen;
    CZoneRuns m_zoneRuns;
    CPermutationRandom m_random;
    std::string m_drawError;
    std::vector<std::string> m_ids;
    std::string m_idNote;
    std::string m_tablePath;
    std::string m_dumpNote;
    bool m_bNoIntensity = false;
    std::atomic<bool> m_bComplete{false};
    mutable std::mutex m_runLock; // the run counter
    int m_nRun = 0;
    bool m_bRunsDrawn = false;
};
