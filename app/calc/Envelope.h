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
// (CLocalDraws, seeded from SeedClock() plus the routine's seed), so the
// draws are the same on any number of workers; the statistic takes every run
// at once (CSimulation::batchStatistic) because each of its rows, made once,
// serves all the runs; and the summary gives each location's envelope.
// CLocalRuns lays the runs out location by location for those rows.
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

// One run's values at the locations, in the locations' order.
using CLocalRun = std::vector<double>;

// The draws of a null model: run after run, each from the values the one
// before left, with a generator of its own seeded, as the first run is
// drawn, from SeedClock() plus the routine's seed (read then: the seed is
// given once the routine's steps start). A model that throws leaves its
// reason (Error) and the exception goes on.
class CLocalDraws {
public:
    // The data's values less `shift` (the deviations from a mean, which a
    // permutation does not change, or the values themselves).
    CLocalDraws(
        CLocalNullModel model, std::span<const double> data, std::function<unsigned()> seed, double shift = 0.0);
    // The values of the next run (run 1 first).
    CLocalRun Next();
    // Why the model could not draw (empty when it could).
    const std::string& Error() const { return m_error; }
    // The values the runs start from (the data's less the shift).
    const std::vector<double>& Data() const { return m_data; }

private:
    CLocalNullModel m_model;
    std::vector<double> m_data;
    std::vector<double> m_current;
    std::function<unsigned()> m_seed;
    CPermutationRandom m_random;
    bool m_seeded = false;
    std::string m_error;
};

// The simulation of a local statistic: R runs of the definition's null model
// drawn by `draws` in run order, all in one batch; the statistic of the
// batch gives each run's value at every location (CSimulation's
// batchStatistic), the summary each location's envelope at the definition's
// ranks, and the runs' values when `keepValues`.
CSimulation<CLocalRun> LocalSimulation(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    bool keepValues,
    std::function<std::vector<std::vector<double>>(
        std::span<CLocalRun> runs, int first, CExecutor& executor, CProgress& progress)>
        statistic);

class CLocalRuns;

// A local statistic's runs through the engine, from its main step: R runs
// of the definition's null model drawn by `draws` (LocalSimulation, their
// values kept) and laid out after the data in `laidOut` (CLocalRuns, each
// location `stride` places) for `sums`, the statistic of the data and every
// run, which keeps what it finds of the data and returns each run's values
// at every location. Without runs the data alone is laid out and summed. A
// model that cannot draw, or runs that cannot be laid out, leave their
// reason in `error` and no runs.
CSimulationSummary SimulateLocal(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    std::size_t stride, CLocalRuns& laidOut,
    const std::function<std::vector<std::vector<double>>(const CLocalRuns&, CExecutor&, CProgress&)>& sums,
    CExecutor& executor, CProgress& progress, std::string& error);

// The values of run 0 (the data's) and of runs 1..R at the locations, stored
// location by location: the R + 1 values of location j lie together
// (followed by zeros up to the stride), so a statistic that sums over a
// location's neighbours reads each neighbour's runs at once.
class CLocalRuns {
public:
    CLocalRuns() = default;
    // Run 0 the data's values, runs 1..R those drawn (each emptied once it
    // is laid out: the runs are not kept twice); each location takes
    // `stride` places (at least R + 1), the places after its runs 0. The
    // runs are written eight at a time, a whole cache line of each location
    // at once.
    CLocalRuns(std::span<const double> data, std::span<CLocalRun> runs, std::size_t stride = 0);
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

private:
    int m_n = 0;
    int m_runs = 1;
    std::size_t m_stride = 1;
    CLargeDoubles m_values;
};
