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
// number of workers; the statistic takes every run at once
// (CSimulation::batchStatistic) because each of its rows, made once, serves
// all the runs; and the summary gives each location's envelope.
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

private:
    int m_n = 0;
    int m_runs = 1;
    std::size_t m_stride = 1;
    CLargeDoubles m_values;
};

// Run k of a local statistic's null model: its values are those of run k in
// the draws' layout (CLocalDraws::Runs).
struct CLocalRun {
    int run = 0;
};

// The draws of a null model: run after run, each from the values the one
// before left, with a generator of its own seeded, as the first run is
// drawn, from SeedClock() plus the routine's seed (read then: the seed is
// given once the routine's steps start); laid out with the data as run 0
// (CLocalRuns). A model that throws leaves its reason (Error) and the
// exception goes on.
class CLocalDraws {
public:
    // The data's values less `shift` (the deviations from a mean, which a
    // permutation does not change, or the values themselves) and room for
    // R runs, each location `stride` places (at least R + 1).
    CLocalDraws(CLocalNullModel model, std::span<const double> data, std::function<unsigned()> seed, double shift = 0.0,
        int runs = 0, std::size_t stride = 0);
    // Draws the next run (run 1 first, at most R).
    CLocalRun Next();
    // The data and the runs drawn, location by location (the places of runs
    // not drawn, and those past R, 0).
    const CLocalRuns& Runs();
    // The runs, taken out.
    CLocalRuns TakeRuns();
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
    std::vector<double> m_block;
    std::function<unsigned()> m_seed;
    CPermutationRandom m_random;
    int m_planned = 0;
    std::size_t m_stride = 0;
    bool m_prepared = false;
    CLocalRuns m_runs;
    int m_drawn = 0;
    std::size_t m_written = 0; // places of every location written
    bool m_seeded = false;
    std::string m_error;
};

// The simulation of a local statistic: R runs of the definition's null model
// drawn by `draws` in run order, all in one batch; the statistic of the
// batch gives each location's value in every run (CSimulation's
// batchStatistic), the summary each location's envelope at the definition's
// ranks, and the runs' values when `keepValues`.
CSimulation<CLocalRun> LocalSimulation(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    bool keepValues,
    std::function<CBatchValues(std::span<CLocalRun> runs, int first, CExecutor& executor, CProgress& progress)>
        statistic);

// Location i's value in run k (1..R) of a local statistic's run values
// (`values`: R a location, location by location); 0 outside them.
double LocalRunValue(const CLargeDoubles& values, int runs, int run, int i);
// Location i's envelope in the summary (zeros without one).
const CEnvelope& LocalEnvelope(const CSimulationSummary& summary, int i);

// A local statistic's runs through the engine, from its main step: R runs
// (those `draws` was made for) of the definition's null model
// (LocalSimulation), laid out after the data for `sums`, the statistic of
// the data and every run, which keeps what it finds (of the data, and of
// the runs when it shows them) and returns each location's values in runs
// 1..R (CBatchValues); without runs `sums` of the data alone. The layout
// ends in `laidOut`. A model that cannot draw leaves its reason in `error`
// and no runs.
CSimulationSummary SimulateLocal(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    CLocalRuns& laidOut, const std::function<CBatchValues(const CLocalRuns&, CExecutor&, CProgress&)>& sums,
    CExecutor& executor, CProgress& progress, std::string& error);
