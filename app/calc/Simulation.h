#pragma once
// The simulation runs of a statistic and the envelope of their values.
//
// A routine with simulation runs names its null model: a function that draws
// what one run computes on (a simulated data set, or the run's values at
// fixed locations) from the run's stream. Simulate draws the runs in order
// on the calling thread, runs their statistics side by side through the
// executor, and returns one summary: for each value of the statistic its
// envelope (the runs' values at the named ranks) and, where the routine
// reports or dumps them, the runs' values themselves.
//
// The ranks of every envelope and table of runs are RankOf's: one rule for
// the position of a percentile among m values sorted ascending, in the three
// forms the routines' tables use (CRankRule).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/Progress.h"
#include "platform/Executor.h"
#include "platform/LargePages.h"
#include "platform/Random.h"

// Where a percentile lies among m values sorted ascending (0-based), with p
// the percentile in tenths of a percent (5: the 0.5 percentile) and integer
// division throughout:
enum class CRankRule {
    // floor(m p / 1000) from the low end for p up to 500, and as far from
    // the high end, m - 1 - floor(m (1000 - p) / 1000), above it: as many
    // runs lie outside the 2.5 percentile as outside the 97.5 one.
    FromEachEnd,
    // floor(m p / 1000), at most m - 1.
    Floor,
    // ceil(m p / 1000), at most m - 1.
    Ceiling,
};
// The position of the percentile p (tenths of a percent, 0..1000: 0 the
// least value, 1000 the largest) among m values (m at least 1).
std::size_t RankOf(std::size_t m, int p, CRankRule rule);

// The percentiles of an envelope, in tenths of a percent.
inline constexpr int kP005 = 5, kP025 = 25, kP975 = 975, kP995 = 995;

// The envelope of one value of a statistic over the runs: the least and the
// largest run value and the 0.5, 2.5, 97.5 and 99.5 percentiles (zeros
// without runs).
struct CEnvelope {
    double min = 0.0, max = 0.0, p005 = 0.0, p025 = 0.0, p975 = 0.0, p995 = 0.0;
};
// The envelope of the values (reordered in place) at the rule's ranks.
CEnvelope EnvelopeOf(std::span<double> values, CRankRule rule);
// The values at the rule's ranks of the percentiles (tenths of a percent),
// in their order; the values are sorted in place. None without values.
std::vector<double> ValuesAtRanks(std::span<double> values, std::span<const int> percentiles, CRankRule rule);

// The rows of the simulation tables of the runs' results: the minimum, the
// 0.5, 1, 2.5, 5 and 10 percentiles, the 90, 95, 97.5, 99 and 99.5
// percentiles and the maximum (tenths of a percent; ranked FromEachEnd).
inline constexpr std::array<int, 12> kSimulationPercentiles = {0, 5, 10, 25, 50, 100, 900, 950, 975, 990, 995, 1000};

// What the runs recorded beside their values: not the statistic's, the runs'.
struct CSimulationRecord {
    // The first dump of a run's data that failed, with its reason (said once;
    // empty: none did). The null model that dumps its runs writes it.
    std::string dumpError;
    // When the last run ended (none without runs).
    std::optional<std::time_t> lastRunEnd;
    // What else the null model had to tell the reader of its runs (a box
    // without area to draw in), each said once, in the order said.
    std::vector<std::string> notes;
};

// What the runs of a simulation came to.
struct CSimulationSummary {
    // The runs whose values it holds (a stop ends the runs early).
    int runs = 0;
    // The envelope of each value of the statistic.
    std::vector<CEnvelope> envelopes;
    // The runs' values of each value of the statistic, in run order (kept
    // when the simulation asks for them).
    std::vector<std::vector<double>> values;
    CSimulationRecord record;
};

// The values of a batch of runs by value of the statistic, each value's runs
// together in run order: value v's run b (from 0) at values[v * runs + b].
// None (no values): the batch was cut short and counts for nothing.
struct CBatchValues {
    std::size_t count = 0;
    int runs = 0;
    CLargeDoubles values;
};

// A simulation of a statistic under a null model.
template <class Run> struct CSimulation {
    // The runs asked for.
    int runs = 0;
    // The ranks of the envelopes.
    CRankRule rule = CRankRule::FromEachEnd;
    // The summary keeps the runs' values.
    bool keepValues = false;
    // The runs go one at a time, each statistic on the executor itself (all
    // its workers, and its stream: the run stream) (false: batches of runs
    // side by side, as Simulate says).
    bool oneRunAtATime = false;
    // The null model: what run k (from 1) computes on, drawn on the calling
    // thread in run order (from the stream given, the run stream, or from a
    // generator of the model's own seeded from the routine's seed); a model
    // that dumps its runs notes a failure in the record.
    std::function<Run(int run, CRandomStream& stream, CSimulationRecord& record)> draw;
    // The statistic of a run: its values (the same count in every run; none:
    // the run was cut short and counts for nothing). It works on the run's
    // executor (its share of the workers, a stream of its own; with
    // oneRunAtATime the executor Simulate was given).
    std::function<std::vector<double>(Run& run, int k, CExecutor& executor, CProgress& progress)> statistic;
    // The runs drawn before their statistics run (0 or less: as many as the
    // executor has workers).
    int batch = 0;
    // The statistic of a whole batch of runs at once, in place of
    // `statistic`, for one that makes what every run reads once for the
    // batch (the rows of a matrix too large to keep), on the whole executor:
    // from the runs drawn (first: the first one's k), its values by value of
    // the statistic (CBatchValues).
    std::function<CBatchValues(std::span<Run> runs, int first, CExecutor& executor, CProgress& progress)>
        batchStatistic;
};

// The summary of the values of the runs (each run's values in run order).
CSimulationSummary SummaryOf(std::vector<std::vector<double>> runValues, CRankRule rule, bool keepValues);
// The same from the values of the runs by value of the statistic (all the
// runs together), the envelopes made through the executor.
CSimulationSummary SummaryOfValues(CBatchValues byValue, CRankRule rule, bool keepValues, CExecutor& executor);
// The values of a run of batches (in run order) as one.
CBatchValues JoinedBatches(std::vector<CBatchValues> batches);

// Runs the simulation: for run k = 1..runs, until the progress says stop,
// the progress told of run k (SimulationRun) and the run drawn, on the
// calling thread in run order; the runs go a batch of as many as the
// executor has workers at a time (or the simulation's batch): the batch's
// runs are drawn, then their statistics run side by side through the
// executor (each with its share of the workers and a stream of its own,
// seeded from the run stream's BlockSeed(k)), or the batch statistic takes
// them all on the executor; with oneRunAtATime each run is drawn, then its
// statistic works on the executor itself. The statistics' values, in run
// order, make the summary.
template <class Run>
CSimulationSummary Simulate(const CSimulation<Run>& simulation, CExecutor& executor, CProgress& progress)
{
    std::vector<std::vector<double>> values;
    // The batch statistic's values of each batch.
    std::vector<CBatchValues> batches;
    CSimulationRecord record;
    const int runs = simulation.runs;
    const int batch = simulation.oneRunAtATime ? 1
        : simulation.batch > 0                 ? simulation.batch
                                               : std::max(1, executor.Workers());
    std::vector<Run> drawn;
    std::vector<unsigned> seeds;
    for (int first = 1; first <= runs && !progress.IsStopped(); first += batch) {
        drawn.clear();
        seeds.clear();
        for (int k = first; k < first + batch && k <= runs && !progress.IsStopped(); ++k) {
            progress.SimulationRun(k, runs);
            drawn.push_back(simulation.draw(k, executor.Random(), record));
            if (!simulation.batchStatistic)
                seeds.push_back(static_cast<unsigned>(executor.Random().BlockSeed(static_cast<std::uint64_t>(k))));
        }
        if (simulation.batchStatistic) {
            CBatchValues done = simulation.batchStatistic(std::span<Run>(drawn), first, executor, progress);
            if (!done.values.empty() && done.runs > 0)
                batches.push_back(std::move(done));
            drawn.clear();
            continue;
        }
        const int count = static_cast<int>(drawn.size());
        const int workers = std::max(1, executor.Workers() / std::max(1, count));
        std::vector<std::vector<double>> done(drawn.size());
        // One run at a time: its statistic on the executor itself.
        const bool onExecutor = simulation.oneRunAtATime && count == 1;
        if (onExecutor) {
            CRunProgress stop(progress);
            done[0] = simulation.statistic(drawn[0], first, executor, stop);
        }
        executor.For(onExecutor ? 0 : count, [&](int b) {
            const auto at = static_cast<std::size_t>(b);
            CRandomStream stream(seeds[at]);
            CExecutor runExecutor(workers, &stream);
            CRunProgress stop(progress);
            done[at] = simulation.statistic(drawn[at], first + b, runExecutor, stop);
        });
        drawn.clear();
        for (std::vector<double>& run : done)
            if (!run.empty())
                values.push_back(std::move(run));
    }
    if (!values.empty() || !batches.empty())
        record.lastRunEnd = std::time(nullptr);
    CSimulationSummary summary = simulation.batchStatistic
        ? SummaryOfValues(JoinedBatches(std::move(batches)), simulation.rule, simulation.keepValues, executor)
        : SummaryOf(std::move(values), simulation.rule, simulation.keepValues);
    summary.record = std::move(record);
    return summary;
}
