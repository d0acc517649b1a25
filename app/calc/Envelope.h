#pragma once
// The Monte Carlo envelope of a local statistic: at each location, the
// statistic's values in runs 1..R of the routine's null model and their
// envelope (Simulation.h: the ranks of the rule the routine names).
//
// The routine names its null model (CLocalNullModel: how the values at the
// locations of a run are drawn) and what its statistic is at a location in a
// run; CLocalSimulation draws the runs once, before any location's envelope
// is made, so that each location's envelope reads the same draws whatever
// thread makes it and in whatever order the locations come, and makes the
// envelope of each location from the statistic's values in the runs.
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
#include "platform/MadeOnce.h"

// The envelope of the locations of one local statistic with R runs.
class CLocalEnvelope {
public:
    CLocalEnvelope(int runs, CRankRule rule) : m_runs(runs > 0 ? runs : 0), m_rule(rule) { }
    int Runs() const { return m_runs; }

    // The envelope at one location: the null model's value there in run r is
    // simulated(r), for r = 1..R in run order, gathered into the first R
    // places of `values` (the caller's buffer, at least R long); zeros
    // without runs.
    template <class Simulated> CEnvelope At(Simulated&& simulated, std::span<double> values) const
    {
        const std::span<double> runs = values.first(static_cast<std::size_t>(m_runs));
        for (int r = 1; r <= m_runs; ++r)
            runs[static_cast<std::size_t>(r - 1)] = simulated(r);
        return EnvelopeOf(runs, m_rule);
    }

private:
    int m_runs;
    CRankRule m_rule;
};

// The null model of a statistic at fixed locations: it draws the values of a
// run at every location, in place, from those of the run before (the data's
// for run 1), with the simulation's generator. The local statistics of zones
// shuffle the values among the zones (PermuteValues): a uniformly random
// order of any order of the data is a uniformly random order of the data, so
// every run is one of the data's orders, all equally likely, whatever the
// runs before it drew.
using CLocalNullModel = void (*)(std::span<double> values, CPermutationRandom& random);

// The values of run 0 (the data's) and of runs 1..R of a null model. Stored
// location by location: the R + 1 values of location j lie together
// (followed by zeros up to the stride), so a statistic that sums over a
// location's neighbours reads each neighbour's runs at once.
class CLocalRuns {
public:
    CLocalRuns() = default;
    // Draws runs 1..R in order with the model from the generator; each
    // location's values take `stride` places (at least R + 1), the places
    // after its runs 0. Run 0 holds data[j] - shift (the deviations from a
    // mean, which a permutation does not change, or the values themselves).
    // The runs are drawn eight at a time, kept run after run in a small
    // block, then written location by location (a whole cache line of each
    // location at a time).
    CLocalRuns(std::span<const double> data, int runs, CLocalNullModel model, CPermutationRandom& random,
        std::size_t stride = 0, double shift = 0.0);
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

// The simulation of a local statistic with R runs: the runs of its null
// model, drawn once a pass by whichever thread needs them first (the
// routine's thread as the pass starts, or a row worker that needs them
// earlier, which draws them itself or waits for the drawing to end) from a
// generator seeded with SeedClock() plus the routine's seed (read when they
// are drawn), so that the draws are the same whoever draws them; and the
// envelope at each location of the statistic's values in the runs, its
// envelope at the rule's ranks.
class CLocalSimulation {
public:
    CLocalSimulation(CLocalNullModel model, int runs, CRankRule rule, std::function<unsigned()> seed)
        : m_model(model), m_envelope(runs, rule), m_seed(std::move(seed))
    {
    }
    CLocalSimulation(const CLocalSimulation&) = delete;
    CLocalSimulation& operator=(const CLocalSimulation&) = delete;

    int Runs() const { return m_envelope.Runs(); }
    // Draws the runs of the data (CLocalRuns: the values less `shift`, each
    // location `stride` places) unless they are drawn; a failure (no memory,
    // the model's exception) leaves no runs and is kept (Error).
    void Draw(std::span<const double> data, std::size_t stride = 0, double shift = 0.0);
    // Drawn, or failed (a look that does not wait).
    bool Drawn() const { return m_drawn.Made(); }
    // Why the drawing failed (once drawn), empty when it did not.
    const std::string& Error() const { return m_error; }
    // The runs drawn (none before, or after a failure).
    const CLocalRuns& Drawing() const { return m_runs; }
    // The runs, taken out (into the statistic's result).
    CLocalRuns TakeDrawing() { return std::move(m_runs); }

    // The envelope at one location: the statistic's value there in run r is
    // simulated(r), r = 1..R (CLocalEnvelope::At).
    template <class Simulated> CEnvelope EnvelopeAt(Simulated&& simulated, std::span<double> values) const
    {
        return m_envelope.At(std::forward<Simulated>(simulated), values);
    }

private:
    CLocalNullModel m_model;
    CLocalEnvelope m_envelope;
    std::function<unsigned()> m_seed;
    CPermutationRandom m_random;
    std::string m_error;
    CLocalRuns m_runs;
    CMadeOnce m_drawn;
};
