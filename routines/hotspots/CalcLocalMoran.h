#pragma once
// Anselin's local Moran statistic of zones: for every zone of the primary
// set, I_i = z_i sum_j w_ij z_j / m2 (z the deviations of the intensities
// from their mean, m2 their population variance) with its expected value
// -W_i / (n - 1), optionally its variance under randomisation and z test,
// and with simulation runs a pseudo-significance envelope from the zones'
// intensities permuted among the fixed locations.
//
// A row routine (RowRoutine.h) on the shared inverse-distance weight rows of
// the primary set (SapdIterator, or SapdAdjIterator for the weights adjusted
// for small distances). The weights do not depend on the intensities, so
// every run is computed from the same rows in one pass: the generic local
// simulation (app/calc/Envelope.h) draws R runs of the null model, the
// intensities permuted among the zones (each run a uniformly random
// permutation of the one before it, O(n) a run, from the routine's seed:
// SeedClock() + seed), each row gives the zone's value of every run and the
// simulation makes the zone's envelope of them. Nothing of size n x n is kept; the runs take n x (R + 1) values.
// Per-zone values are written at the zone's own index by whichever row
// worker has the row.
//
// Results: rows on the row page and the dBase table "LMoran" after the last
// run; with the Options page's dump, the permuted zones of each run.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/calc/Envelope.h"
#include "app/calc/RowRoutine.h"
#include "platform/MadeOnce.h"
#include "routines/common/LocalZoneStatistic.h"
#include "routines/hotspots/LocalStatistics.h"
#include "routines/hotspots/ZoneSettings.h"

// The statistic of every zone.
struct CLocalMoranResult {
    CLocalZones zones;
    // The data set has no intensities: nothing is computed.
    bool noIntensity = false;
    // Every row came and the runs were drawn: the values below are made.
    bool complete = false;
    // Why the runs could not be drawn (empty when they were).
    std::string drawError;
    // The population variance of the intensities and their kurtosis.
    double m2 = 0.0;
    double b2 = 0.0;
    // By zone: E(I_i), Var(I_i) (with the variance asked for, else 0) and
    // the envelope of its runs (zeros without runs).
    std::vector<double> expected, variance;
    std::vector<CEnvelope> envelope;
    // I_i of run k (0 the real data); 0 for a zone whose rows were not summed.
    double RunI(int run, int i) const;
    double I(int i) const { return RunI(0, i); }
    // The intensities of run k (0 the real ones), zone by zone.
    std::vector<double> RunIntensities(int run) const;

    // By zone: the values L_k(i) of runs 0..R (R + 1 each) at the start of
    // the buffer, and whether the zone's were made.
    CLargeDoubles work;
    std::vector<unsigned char> summed;
    CLocalRuns zoneRuns;
    double mean = 0.0;
};

// The rows of one pass: the zones, the rows' groups and slots, the runs.
class CLocalMoranPass {
public:
    CLocalMoranPass(const CRowRoutineInputs& inputs, const CHotSpotZonesSettings& settings);
    CLocalMoranPass(const CLocalMoranPass&) = delete;
    CLocalMoranPass& operator=(const CLocalMoranPass&) = delete;

    const std::shared_ptr<CRowIterator>& Source() const { return m_source; }
    // The runs drawn once, by whichever thread needs them first.
    void EnsureRunsDrawn();
    void AddRow(CDistanceRow& row);
    CLocalMoranResult Finish();

private:
    // The rows of one group (B = m_batchRows rows in order within a block
    // of the workers' rows, fewer at the block's end) wait
    // in a slot until the last of them has come; then their weights are
    // summed against every run together by the worker that brought the last
    // row, and the group's values and envelopes are made there. A group
    // complete before the runs are drawn waits in the slot, and the workers
    // go on making rows; the rows that come once the runs are drawn sum the
    // waiting groups, and the pass's last row sums whatever is left.
    struct CRowSlot {
        double* weights = nullptr; // B rows of n weights
        double* sums = nullptr; // B rows of m_stride sums
        double* simulated = nullptr; // R values of one zone
    };
    struct CRowGroup {
        std::atomic<int> arrived {0};
        CRowSlot* slot = nullptr; // under m_batchLock
        std::atomic<bool> summed {false}; // its rows' values are made
    };
    // The group of a row, a group's first row and its number of rows.
    std::size_t GroupOf(std::size_t row) const;
    std::size_t GroupFirst(std::size_t group) const;
    std::size_t GroupRows(std::size_t group) const;
    // The group's slot, taken when its first row comes.
    CRowSlot* GroupSlot(std::size_t group);
    void ReleaseSlot(std::size_t group, CRowSlot* slot);
    // Sums the group and frees its slot.
    void SumGroup(std::size_t group, CRowSlot* slot);
    void ProcessGroup(std::size_t group, CRowSlot& slot);
    // Sums the groups waiting for the runs: all of them (also those other
    // workers complete meanwhile) until none is left.
    void SumWaitingGroups();
    // Makes the work buffer once: m_l and the first slots.
    void EnsureWork();
    // The doubles of one slot; slots made from `count` of them at base.
    std::size_t SlotValues() const;
    void AddSlots(double* base, std::size_t count);
    // The mean, m2 and the kurtosis b2 of the intensities.
    void IntensityMoments();

    CLocalZones m_zones;
    int m_n = 0;
    int m_runs = 0;
    bool m_adjusted = false;
    bool m_varianceAsked = false;
    std::shared_ptr<CRowIterator> m_source;
    std::vector<unsigned char> m_rowSeen;
    double m_mean = 0.0;
    double m_m2 = 0.0;
    double m_b2 = 0.0;
    // By zone: the values L_k(i) of runs 0..R (R + 1 each), written when
    // the zone's group is summed (made with the first slots by the first
    // row, unset until written: not on the drawing thread); W_i, V2_i.
    double* m_l = nullptr; // in m_work
    CLargeDoubles m_work;
    CMadeOnce m_workMade;
    std::vector<double> m_expected, m_w, m_v2;
    std::vector<CEnvelope> m_envelope;
    // The runs of the intensities permuted among the zones and the zones'
    // envelopes; each zone's runs take m_stride doubles (the R + 1 values
    // then zeros up to a whole number of kernel columns).
    CLocalSimulation m_simulation;
    std::size_t m_stride = 0;
    std::size_t m_batchRows = 16;
    std::size_t m_blockCount = 1;
    std::size_t m_blockRows = 1; // rows of a workers' block
    std::size_t m_groupsPerBlock = 1;
    std::size_t m_groupCount = 0;
    std::unique_ptr<CRowGroup[]> m_groups;
    std::atomic<int> m_rowsArrived {0};
    // Slots, made a large page's worth at a time as they are needed and
    // kept for the pass.
    std::mutex m_batchLock;
    std::vector<CLargeDoubles> m_slabs;
    std::vector<std::unique_ptr<CRowSlot>> m_slots;
    std::vector<CRowSlot*> m_freeSlots;
    std::vector<std::size_t> m_waitingGroups; // complete, waiting for the runs
    std::size_t m_maxWaiting = 1; // 2 MB of weights, at least one group
};

// What a pass works on.
struct CLocalMoranState {
    std::unique_ptr<CLocalMoranPass> pass;
};

extern const CRowRoutineDefinition<CHotSpotZonesSettings, CLocalMoranState, CLocalMoranResult> kLocalMoranRoutine;
