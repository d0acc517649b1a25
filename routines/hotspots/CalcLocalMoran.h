#pragma once
// Anselin's local Moran statistic of zones: for every zone of the primary
// set, I_i = z_i sum_j w_ij z_j / m2 (z the deviations of the intensities
// from their mean, m2 their population variance) with its expected value
// -W_i / (n - 1), optionally its variance under randomisation and z test,
// and with simulation runs a pseudo-significance envelope from the zones'
// intensities permuted among the fixed locations.
//
// A row routine (RowRoutine.h) whose main step reads the inverse-distance
// weight rows of the primary set (SapdIterator, or SapdAdjIterator for the
// weights adjusted for small distances) itself, through its executor: the
// weights do not depend on the intensities, so every run is summed from the
// same rows, each row made once. The runs go through the simulation engine
// (app/calc/Envelope.h, Simulation.h): the null model kLocalMoranRuns names
// (the intensities permuted among the zones, each run a uniformly random
// permutation of the one before it, O(n) a run, from the routine's seed:
// SeedClock() + seed) draws the R runs in order; the statistic of the batch
// of runs sums each group of rows against the data and every run at once;
// the summary gives each zone's envelope. Nothing of size n x n is kept; the
// runs are laid out a batch at a time (LocalRunsAtOnce: every run when they
// take at most kLocalLayoutBytes), each batch's rows made for it, and of
// their statistics the engine keeps each zone's ends for its envelope: a
// count of runs whose memory the machine cannot give is refused before the
// rows start (LocalRunsRefusal). The dumps of the runs draw them again
// (CLocalReplay).
//
// Results: rows on the row page and the dBase table "LMoran" after the last
// run; with the Options page's dump, the permuted zones of each run.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/Envelope.h"
#include "app/calc/RowRoutine.h"
#include "routines/common/LocalZoneStatistic.h"
#include "routines/hotspots/LocalStatistics.h"
#include "routines/hotspots/ZoneSettings.h"

// The runs of the local Moran: the intensities permuted among the zones,
// the envelopes ranked from each end.
inline constexpr CLocalRunsDefinition kLocalMoranRuns {&PermuteValues, kLocalMoranRanks};

// The statistic of every zone.
struct CLocalMoranResult {
    CLocalZones zones;
    // The data set has no intensities: nothing is computed.
    bool noIntensity = false;
    // Every row was summed and every run drawn: the values below are made.
    bool complete = false;
    // Why the runs could not be drawn (empty when they were).
    std::string drawError;
    // The population variance of the intensities and their kurtosis.
    double m2 = 0.0;
    double b2 = 0.0;
    // By zone: I_i, E(I_i) and Var(I_i) (with the variance asked for, else
    // 0); 0 for a zone whose row was not summed.
    std::vector<double> values, expected, variance;
    // The runs: each zone's envelope (none without runs).
    CSimulationSummary summary;
    // I_i of the data; 0 for a zone not summed.
    double I(int i) const;
    // The envelope of zone i (zeros without runs).
    const CEnvelope& Envelope(int i) const;
    // The intensities of run k (0 the real ones), zone by zone: drawn again
    // from the start, or, run after run (the dumps), on from the run the
    // replay drew last.
    std::vector<double> RunIntensities(int run) const;
    std::vector<double> RunIntensities(CLocalReplay& runs, int run) const;

    // The runs' deviations of the intensities from their mean, drawn again.
    CLocalReplay replay;
    double mean = 0.0;
};

// One computation: the zones, the weight rows and the runs.
class CLocalMoranPass {
public:
    CLocalMoranPass(const CRowRoutineInputs& inputs, const CHotSpotZonesSettings& settings);
    CLocalMoranPass(const CLocalMoranPass&) = delete;
    CLocalMoranPass& operator=(const CLocalMoranPass&) = delete;

    const std::shared_ptr<CRowIterator>& Source() const { return m_source; }
    // The real data and the runs, on the executor's workers (the main step).
    void Compute(CExecutor& executor, CProgress& progress);
    CLocalMoranResult Finish();

private:
    // Sums every row against the runs laid out (run 0 the data): the real
    // values of each zone kept, its values in the layout's runs returned
    // zone by zone.
    CBatchValues SumRows(const CLocalRuns& runs, CExecutor& executor, CProgress& progress);
    // The mean, m2 and the kurtosis b2 of the intensities.
    void IntensityMoments();

    CLocalZones m_zones;
    int m_n = 0;
    int m_runs = 0;
    bool m_adjusted = false;
    bool m_varianceAsked = false;
    std::function<unsigned()> m_seed;
    std::shared_ptr<CRowIterator> m_source;
    std::vector<unsigned char> m_rowSeen;
    double m_mean = 0.0;
    double m_m2 = 0.0;
    double m_b2 = 0.0;
    // By zone: I_i, E(I_i), W_i, V2_i.
    std::vector<double> m_values, m_expected, m_w, m_v2;
    // The runs laid out at once, each zone's taking m_stride doubles (the
    // data's value and theirs, then zeros up to a whole number of kernel
    // columns).
    int m_runsAtOnce = 1;
    std::size_t m_stride = 0;
    std::size_t m_batchRows = 16;
    CLocalRuns m_zoneRuns;
    CLocalReplay m_replay;
    CSimulationSummary m_summary;
    std::string m_drawError;
};

// What a pass works on.
struct CLocalMoranState {
    std::unique_ptr<CLocalMoranPass> pass;
};

extern const CRowRoutineDefinition<CHotSpotZonesSettings, CLocalMoranState, CLocalMoranResult> kLocalMoranRoutine;
