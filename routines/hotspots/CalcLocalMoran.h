#pragma once
// Anselin's local Moran statistic of zones: for every zone of the primary
// set, I_i = z_i sum_j w_ij z_j / m2 (z the deviations of the intensities
// from their mean, m2 their population variance) with its expected value
// -W_i / (n - 1), optionally its variance under randomisation and z test,
// and with simulation runs a pseudo-significance envelope from the zones'
// intensities permuted among the fixed locations.
//
// A row routine on the shared inverse-distance weight rows of the primary
// set (SapdIterator, or SapdAdjIterator for the weights adjusted for small
// distances). The weights do not depend on the intensities, so every run is
// computed from the same rows in one pass: the routine's own copy of the
// zones gets R permutations of its intensities (each a uniformly random
// permutation of the run before it, O(n) a run, drawn from the routine's
// seed) and each row gives the zone's value of every run. Nothing of size
// n x n is kept; the runs take n x (R + 1) values. Per-zone values are
// written at the zone's own index by whichever row worker has the row.
//
// Results: rows on the row page and the dBase table "LMoran" after the last
// run; with the Options page's dump, the permuted zones of each run.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "data/statistics/Permutation.h"
#include "routines/hotspots/LocalStatistics.h"
#include "routines/hotspots/ZoneSettings.h"

class CCalcLocalMoran : public CCalcThreadRow {
public:
    CCalcLocalMoran(const CHotSpotZonesSettings& settings, const CRunContext& context);
    ~CCalcLocalMoran() override;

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
    double GetI(int i) const;
    double GetExpected(int i) const { return m_expected[static_cast<std::size_t>(i)]; }
    double GetVariance(int i) const { return m_variance[static_cast<std::size_t>(i)]; }
    // I_i of run k (0 the real data).
    double GetRunI(int run, int i) const;
    const CEnvelope& GetEnvelope(int i) const { return m_envelope[static_cast<std::size_t>(i)]; }
    // The run counter: 0 until the runs are done, then R.
    int GetRunCounter() const;
    // The passes of rows computed and whether the statistic is complete.
    bool IsComplete() const { return m_bComplete.load(); }
    const std::vector<std::string>& GetIds() const { return m_ids; }
    const std::string& GetIdNote() const { return m_idNote; }
    const std::string& GetTablePath() const { return m_tablePath; }

private:
    // Rows whose weights wait to be summed against every run together.
    struct CRowBatch {
        std::vector<int> rows;
        std::vector<double> weights; // row after row, n each
        std::vector<double> sums;    // the rows' sums of every run, m_stride each
    };
    std::unique_ptr<CRowBatch> TakeBatch();
    void ReturnBatch(std::unique_ptr<CRowBatch> batch);
    void ProcessBatch(CRowBatch& batch);
    void WriteTable();
    void DumpRuns();

    CHotSpotZonesSettings m_settings;
    int m_n = 0;
    int m_runs = 0; // R
    double m_m2 = 0.0;
    double m_b2 = 0.0;
    std::vector<double> m_xs, m_ys, m_real;
    // By zone: the values L_k(i) of runs 0..R (R + 1 each), W_i, V2_i.
    std::vector<double> m_l;
    std::vector<double> m_expected, m_w, m_v2, m_variance;
    std::vector<CEnvelope> m_envelope;
    std::vector<unsigned char> m_rowSeen;
    CZoneRuns m_zoneRuns;
    // The runs of every zone again, m_stride doubles each (the R + 1 values
    // then zeros up to a whole number of kernel columns).
    std::vector<double> m_runValues;
    std::size_t m_stride = 0;
    CPermutationRandom m_random;
    std::string m_drawError;
    std::vector<std::string> m_ids;
    std::string m_idNote;
    std::string m_tablePath;
    std::string m_dumpNote;
    bool m_bNoIntensity = false;
    std::atomic<bool> m_bComplete{false};
    // Guards the run counter.
    mutable std::mutex m_runLock;
    int m_nRun = 0;
    bool m_bRunsDrawn = false;
    // Part-filled batches not in use by a row worker.
    std::mutex m_batchLock;
    std::vector<std::unique_ptr<CRowBatch>> m_batches;
    std::size_t m_batchRows = 16;
};
