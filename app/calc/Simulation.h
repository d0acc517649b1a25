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
// The runs' values are kept as they come (CRunValues): each value's in run
// order where the summary keeps them, else only the ends of each value's
// runs that its envelope reads, so that the runs' memory does not grow with
// their count beyond what the ranks need; runs whose values cannot be held
// in the memory the runs may take are refused before it is taken
// (RunsMemoryRefusal).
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

// Which of a value's m runs, sorted, its envelope reads under the rule: the
// `low` least (to the 2.5 percentile) and the `high` largest (from the 97.5
// percentile); together all of them when they add up to m. The envelope of
// fewer runs reads no more of either end, so the ends of the runs asked for
// serve runs cut short too.
struct CEnvelopeEnds {
    std::size_t low = 0, high = 0;
};
CEnvelopeEnds EnvelopeEnds(std::size_t m, CRankRule rule);
// The envelope of m values of which the ends are at hand: the `low` least
// and the `high` largest of them (each part in any order, reordered in
// place), at least as many as EnvelopeEnds(m, rule) reads; the same as
// EnvelopeOf of all m values.
CEnvelope EnvelopeOfEnds(std::span<double> low, std::span<double> high, std::size_t m, CRankRule rule);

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

// The memory the runs of a simulation may take: half of the machine's.
double SimulationMemoryLimit();
// Why `runs` simulation runs of the routine cannot be held when `bytes(r)`
// is the memory r runs take (rising with r) and `limit` the memory they may
// take (empty when they can be): the routine, the runs asked for, their
// memory, the limit and the most runs it holds.
std::string RunsMemoryRefusal(
    const std::string& routine, int runs, double limit, const std::function<double(int runs)>& bytes);

// The values of a simulation's runs as they come, in run order, and the
// summary they make. Where the summary keeps them, each value keeps every
// run's (8 bytes a run). Otherwise each value keeps only the ends of its
// runs that the envelope of the runs asked for reads (EnvelopeEnds: about a
// twentieth of them), the values between dropped as runs come: it has room
// for its ends and for a batch of runs beside them (or as many again as the
// ends, for runs added one at a time), and its envelope is the same as that
// of all its runs. Before it takes room for the values (as the first run
// comes, when their count is known) it refuses, with RunsMemoryRefusal's
// reason (a CInputRefusal), runs that would take more than the limit.
class CRunValues {
public:
    // `runs`: the runs asked for; `batch`: the most runs added at once; the
    // routine's name and the limit for a refusal.
    CRunValues(int runs, CRankRule rule, bool keepValues, int batch = 1, std::string routine = std::string(),
        double limit = SimulationMemoryLimit());
    // One run's values (the first run's count is every run's: values a run
    // lacks count 0, those past the count are left out).
    void Add(std::span<const double> run);
    // A batch's values (CBatchValues), its runs after those before; many
    // values side by side through the executor. A first batch of as many
    // runs as a value has room for is taken as it is, not copied.
    void Add(const CBatchValues& batch, CExecutor& executor);
    void Add(CBatchValues&& batch, CExecutor& executor);
    // The runs added.
    int Runs() const { return m_runs; }
    // The summary of the runs added (its record empty): each value's
    // envelope (through the executor, when given) and, when kept, its
    // values in run order (taken out).
    CSimulationSummary Summary(CExecutor* executor = nullptr);
    // The most memory it takes for `count` values of `runs` runs added
    // `batch` at a time, the batch's own values counted.
    static double Bytes(std::size_t count, int runs, CRankRule rule, bool keepValues, int batch);

private:
    // The room of the values, taken once their count is known (or the runs
    // refused, Refuse); false when it was taken before.
    bool Start(std::size_t count);
    void Refuse(std::size_t count) const;
    // Value v's values from `from` (none: zeros), `width` of them, after
    // those it holds; its values reduced to its ends first where its room
    // would not hold them.
    void Append(std::size_t v, const double* from, std::size_t width);
    // A value's `size` values reduced to its ends.
    void Compact(double* values, std::size_t& size) const;

    int m_asked = 0;
    CRankRule m_rule;
    bool m_keep = false;
    int m_batch = 1;
    std::string m_routine;
    double m_limit = 0.0;
    CEnvelopeEnds m_ends;
    // Each value keeps all of its runs (kept, or no more of them than its
    // ends reach); else each value's room.
    bool m_all = true;
    std::size_t m_room = 0;
    int m_runs = 0;
    bool m_started = false;
    std::size_t m_count = 0;
    // The values kept in run order, for the summary.
    std::vector<std::vector<double>> m_kept;
    // Otherwise each value's room of m_room places in one large array (whose
    // memory the next simulation takes again), and the values it holds.
    CLargeDoubles m_store;
    std::vector<std::size_t> m_sizes;
};

// A simulation of a statistic under a null model.
template <class Run> struct CSimulation {
    // The runs asked for.
    int runs = 0;
    // The ranks of the envelopes.
    CRankRule rule = CRankRule::FromEachEnd;
    // The summary keeps the runs' values.
    bool keepValues = false;
    // The routine's name, which a refusal of runs too many to hold names.
    std::string name;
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

// Runs the simulation: for run k = 1..runs, until the progress says stop,
// the progress told of run k (SimulationRun) and the run drawn, on the
// calling thread in run order; the runs go a batch of as many as the
// executor has workers at a time (or the simulation's batch): the batch's
// runs are drawn, then their statistics run side by side through the
// executor (each with its share of the workers and a stream of its own,
// seeded from the run stream's BlockSeed(k)), or the batch statistic takes
// them all on the executor; with oneRunAtATime each run is drawn, then its
// statistic works on the executor itself. The statistics' values go, in run
// order, into the runs' values (CRunValues), which make the summary; runs
// whose values cannot be held are refused there (a CInputRefusal) before
// their room is taken.
template <class Run>
CSimulationSummary Simulate(const CSimulation<Run>& simulation, CExecutor& executor, CProgress& progress)
{
    CSimulationRecord record;
    const int runs = simulation.runs;
    const int batch = simulation.oneRunAtATime ? 1
        : simulation.batch > 0                 ? simulation.batch
                                               : std::max(1, executor.Workers());
    CRunValues kept(runs, simulation.rule, simulation.keepValues, batch, simulation.name);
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
            drawn.clear();
            if (!done.values.empty() && done.runs > 0)
                kept.Add(std::move(done), executor);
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
        for (const std::vector<double>& run : done)
            if (!run.empty())
                kept.Add(run);
    }
    if (kept.Runs() > 0)
        record.lastRunEnd = std::time(nullptr);
    CSimulationSummary summary = kept.Summary(&executor);
    summary.record = std::move(record);
    return summary;
}
