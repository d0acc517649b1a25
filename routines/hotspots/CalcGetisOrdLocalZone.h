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

#include "routines/common/LocalZoneStatistic.h"
#include "routines/hotspots/LocalStatistics.h"
#include "routines/hotspots/ZoneSettings.h"

class CCalcGetisOrdLocalZone : public CCalcLocalZoneStatistic {
public:
    CCalcGetisOrdLocalZone(const CHotSpotZonesSettings& settings, const CRunContext& context);
    ~CCalcGetisOrdLocalZone() override;

    void OnInit() override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void StartPass() override;
    void ComputeStatistic() override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    std::shared_ptr<CRowIterator> GetRowSource() override;
    void AddRow(CDistanceRow& row) override;

    // --- results (the routine's thread, after the pass) ---
    const CLocalGResult& GetResult(int i) const { return m_result[static_cast<std::size_t>(i)]; }
    int GetNeighbours(int i) const { return m_neighbours[static_cast<std::size_t>(i)]; }
    // G_i of run k (0 the real data).
    double GetRunG(int run, int i) const;
    const CEnvelope& GetEnvelope(int i) const { return m_envelope[static_cast<std::size_t>(i)]; }
    // Data distance units per unit of the search distance.
    double GetUnitFactor() const { return m_unitFactor; }

protected:
    void DrawRuns(CPermutationRandom& random) override;
    void DiscardRuns() override;
    std::vector<double> RunIntensities(int run) const override;
    void WriteTable() override;

private:
    // The values of run 1..R of zone i and its envelope, from its
    // neighbours (g[0] of run 0 too).
    void SumRuns(int i, const std::vector<int>& neighbours);
    // Makes m_g once.
    void EnsureValues();

    CHotSpotZonesSettings m_settings;
    double m_unitFactor = 1.0;
    double m_t1 = 0.0, m_t2 = 0.0;
    std::vector<CLocalGResult> m_result;
    std::vector<int> m_neighbours;
    // By zone: G of runs 0..R, written when the zone is summed (made by the
    // first zone summed, unset until then: not on the drawing thread).
    CRunBuffer m_g;
    CMadeOnce m_gMade;
    std::unique_ptr<std::atomic<bool>[]> m_summed; // by zone
    std::vector<CEnvelope> m_envelope;
    CZoneRuns m_zoneRuns;
};
