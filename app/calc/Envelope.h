#pragma once
// The simulation runs of a local statistic: a statistic with a value at each
// of n fixed locations (the zones of the local Moran and the local
// Getis-Ord), tested against runs of a null model that draws the values at
// the locations anew.
//
// The routine names its null model (CLocalNullModel) and the ranks of its
// envelopes (CLocalRunsDefinition). Its runs go through the one engine
// (Simulation.h: Simulate): the model draws run k's values at the locations
// on the routine's thread, in run order, from a generator of its own
// (CLocalDraws, seeded from SeedClock() plus the routine's seed) and laid
// out location by location (CLocalRuns), so the draws are the same on any
// number of workers; the statistic takes a batch of runs at once
// (CSimulation::batchStatistic) because each of its rows, made once for the
// batch, serves all its runs: every run when they take at most
// kLocalLayoutBytes laid out, else as many as that holds (LocalRunsAtOnce);
// and the summary gives each location's envelope, of which the engine keeps
// only the ends of each location's runs (CRunValues), so the runs' memory
// is bounded by the ranks, not the runs. A count of runs whose memory
// (LocalRunsBytes) the machine cannot give is refused before any is taken
// (LocalRunsRefusal). What the runs drew is drawn again from the same start
// when it is wanted after them (CLocalReplay: the dumps of the runs).
//
// A plain routine's envelope over whole simulated data sets is the routine
// adapter's (Routine.h: CRoutineSimulation, SimulateRoutine).
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/Simulation.h"
#include "data/statistics/Permutation.h"
#include "platform/LargePages.h"

// The null model of a statistic at fixed locations: it draws the values of a
// run at every location, in place, from those of the run before (the data's
// for run 1), with the model's generator. The local statistics of zones
// shuffle the values among the zones (PermuteValues): a uniformly random
// order of any order of the data is a uniformly random order of the data, so
// every run is one of the data's orders, all equally likely, whatever the
// runs before it drew.
using CLocalNullModel = void (*)(std::span<double> values, CPermutationRandom& random);

// What a local statistic's runs are: its null model and the ranks of its
// envelopes.
struct CLocalRunsDefinition {
    CLocalNullModel nullModel = nullptr;
    CRankRule rule = CRankRule::FromEachEnd;
};

// The values of run 0 (the data's) and of runs 1..R at the locations, stored
// location by location: the R + 1 values of location j lie together
// (followed by zeros up to the stride), so a statistic that sums over a
// location's neighbours reads each neighbour's runs at once.
class CLocalRuns {
public:
    CLocalRuns() = default;
    // Room for runs 0..R of n locations, each location `stride` places (at
    // least R + 1); unset until written.
    CLocalRuns(std::size_t n, int runs, std::size_t stride);
    int GetLocationCount() const { return m_n; }
    int GetRunCount() const { return m_runs; } // R + 1
    std::size_t GetStride() const { return m_stride; }
    // The R + 1 values of location j.
    const double* Location(int j) const { return m_values.data() + static_cast<std::size_t>(j) * m_stride; }
    double Value(int run, int j) const { return Location(j)[run]; }
    // Every location's values, `GetStride()` places a location.
    const double* Values() const { return m_values.data(); }
    // The values of one run, location by location.
    std::vector<double> Run(int run) const;
    // Writes places first..first + width - 1 of every location from `block`
    // (width runs of n values, run after run): each location's places
    // together.
    void Write(std::size_t first, std::size_t width, const double* block);
    // The runs laid out, when fewer than the layout has room for (the
    // places after them stay 0).
    void SetRunCount(int runs);

private:
    int m_n = 0;
    int m_runs = 1;
    std::size_t m_stride = 1;
    CLargeDoubles m_values;
};

// Run k of a local statistic's null model: its values are those of place
// `place` in the layout of its batch (CLocalDraws::Runs; the run's own number
// when every run is laid out at once).
struct CLocalRun {
    int run = 0;
    int place = 0;
};

// The runs of a null model drawn again, in run order, from where its draws
// started (CLocalDraws::Replay): run k's values are those the draws gave
// run k.
class CLocalReplay {
public:
    CLocalReplay() = default;
    CLocalReplay(CLocalNullModel model, std::vector<double> data, const CPermutationRandom& start);
    // The values of run `run` (0: the data's; past the runs drawn, those the
    // model would have drawn): drawn on from the run asked for before, or
    // again from the start for an earlier one.
    const std::vector<double>& Run(int run);

private:
    CLocalNullModel m_model = nullptr;
    std::vector<double> m_data;
    CPermutationRandom m_start;
    CPermutationRandom m_random;
    std::vector<double> m_values;
    int m_run = 0;
};

// The draws of a null model: run after run, each from the values the one
// before left, with a generator of its own seeded, as the first run is
// drawn, from SeedClock() plus the routine's seed (read then: the seed is
// given once the routine's steps start); laid out a batch at a time with the
// data as run 0 of each layout (CLocalRuns). A model that throws leaves its
// reason (Error) and the exception goes on.
class CLocalDraws {
public:
    // The data's values less `shift` (the deviations from a mean, which a
    // permutation does not change, or the values themselves) and room for
    // R runs laid out at once, each location `stride` places (at least
    // R + 1).
    CLocalDraws(CLocalNullModel model, std::span<const double> data, std::function<unsigned()> seed, double shift = 0.0,
        int runs = 0, std::size_t stride = 0);
    // Draws the next run (run 1 first) into the layout, after the runs laid
    // out since the last was taken (at most R of them).
    CLocalRun Next();
    // The data and the runs laid out, location by location (the places of
    // runs not drawn, and those past R, 0).
    const CLocalRuns& Runs();
    // The layout taken out, with the runs drawn into it; the next run drawn
    // starts a new one (again after the data).
    CLocalRuns TakeRuns();
    // The runs laid out at once at most (R).
    int RunsAtOnce() const { return m_planned; }
    // The runs drawn again from the start (before any run is drawn: the
    // data's alone).
    CLocalReplay Replay() const;
    // Why the model could not draw (empty when it could).
    const std::string& Error() const { return m_error; }
    // The values the runs start from (the data's less the shift).
    const std::vector<double>& Data() const { return m_data; }

private:
    // The runs are written eight places of every location at a time: drawn
    // one after another into a block of eight runs, then each location's
    // eight values written together.
    static constexpr std::size_t kGroup = 8;
    // The layout and the block, made as the first run is drawn (or the runs
    // are read).
    void Prepare();
    void WriteBlock();

    CLocalNullModel m_model;
    std::vector<double> m_data;
    // The run being drawn (the last drawn), and the block of runs to write.
    std::vector<double> m_current;
    std::vector<double> m_block;
    std::function<unsigned()> m_seed;
    CPermutationRandom m_random;
    // The generator as the first run was drawn (Replay).
    CPermutationRandom m_start;
    int m_planned = 0;
    std::size_t m_stride = 0;
    bool m_prepared = false;
    CLocalRuns m_runs;
    int m_drawn = 0;
    int m_placed = 0; // runs in the layout
    std::size_t m_written = 0; // places of every location written
    bool m_seeded = false;
    std::string m_error;
};

// The simulation of a local statistic: R runs of the definition's null model
// drawn by `draws` in run order, in batches of as many as it lays out at
// once; the statistic of a batch gives each location's value in each of its
// runs (CSimulation's batchStatistic), the summary each location's envelope
// at the definition's ranks, and the runs' values when `keepValues`.
CSimulation<CLocalRun> LocalSimulation(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    bool keepValues,
    std::function<CBatchValues(std::span<CLocalRun> runs, int first, CExecutor& executor, CProgress& progress)>
        statistic);

// The most a layout of a local statistic's runs takes: 32 MiB.
inline constexpr std::size_t kLocalLayoutBytes = std::size_t(32) << 20;
// The runs of a local statistic of n locations laid out at once (R at most,
// 1 at least): all R when their layout (R + 1 places a location) takes at
// most kLocalLayoutBytes, else as many as it holds, one less than a whole
// number of eight places (with the data's, a layout of whole blocks).
int LocalRunsAtOnce(std::size_t n, int runs);
// The memory R runs of a local statistic of n locations take at most: their
// layout (at least `stride` places a location, when given) and the runs'
// values the engine keeps for the envelopes (CRunValues::Bytes).
double LocalRunsBytes(std::size_t n, int runs, CRankRule rule, std::size_t stride = 0);
// Why R runs of the routine's local statistic of n locations cannot be held
// (RunsMemoryRefusal; empty when they can be, or without runs).
std::string LocalRunsRefusal(const std::string& routine, std::size_t n, int runs, CRankRule rule,
    std::size_t stride = 0, double limit = SimulationMemoryLimit());
// Location i's envelope in the summary (zeros without one).
const CEnvelope& LocalEnvelope(const CSimulationSummary& summary, int i);

// A local statistic's runs through the engine, from its main step: R runs
// of the definition's null model (LocalSimulation), each batch of them
// (those `draws` lays out at once) laid out after the data in `laidOut` for
// `sums`, the statistic of the data and the batch's runs, which keeps what
// it finds of the data and returns each location's values in the batch's
// runs (CBatchValues); without runs `sums` of the data alone. The last
// batch's layout stays in `laidOut`. A model that cannot draw leaves its
// reason in `error` and no runs.
CSimulationSummary SimulateLocal(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    CLocalRuns& laidOut, const std::function<CBatchValues(const CLocalRuns&, CExecutor&, CProgress&)>& sums,
    CExecutor& executor, CProgress& progress, std::string& error);
