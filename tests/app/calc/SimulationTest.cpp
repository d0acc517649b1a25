// The simulation engine: the one rank rule of every envelope and table of
// runs, the envelope of a value over the runs, and Simulate (the draws in
// order on the calling thread, the statistics side by side, the summary).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/calc/Simulation.h"
#include "data/SpatialException.h"
#include "platform/Executor.h"
#include "platform/Random.h"

namespace {
// The ranks the routines' tables have always used, written out as they state
// them: the row tables, correlograms, Ripley's K and local Moran take
// m/200, m/100, m/40, m/20, m/10 from the low end and as far from the high
// end; local Getis-Ord the whole part of m p / 100; General G ceil(m p / 100)
// in doubles. At most the last rank.
std::size_t Stated(std::size_t m, int p, CRankRule rule)
{
    const auto last = m - 1;
    switch (rule) {
    case CRankRule::FromEachEnd: {
        const std::size_t divisors[] = {200, 100, 40, 20, 10};
        const int lows[] = {5, 10, 25, 50, 100};
        for (std::size_t k = 0; k < 5; ++k) {
            if (p == lows[k])
                return m / divisors[k];
            if (p == 1000 - lows[k])
                return m - m / divisors[k] - 1;
        }
        return p == 0 ? 0 : last;
    }
    case CRankRule::Floor: {
        const long long mm = static_cast<long long>(m);
        return static_cast<std::size_t>(std::min<long long>(mm * p / 1000, mm - 1));
    }
    case CRankRule::Ceiling: {
        const int k = static_cast<int>(std::ceil(static_cast<int>(m) * (p / 10.0) * 0.01));
        return std::min<std::size_t>(static_cast<std::size_t>(k), last);
    }
    }
    return 0;
}
} // namespace

TEST(Simulation, RanksAreTheOnesEveryTableStates)
{
    const int percents[] = {0, 5, 10, 25, 50, 100, 900, 950, 975, 990, 995, 1000};
    for (const CRankRule rule : {CRankRule::FromEachEnd, CRankRule::Floor, CRankRule::Ceiling})
        for (std::size_t m = 1; m <= 5000; ++m)
            for (const int p : percents) {
                if (rule != CRankRule::FromEachEnd && (p == 0 || p == 1000))
                    continue;
                ASSERT_EQ(RankOf(m, p, rule), Stated(m, p, rule))
                    << "m " << m << " p " << p << " rule " << static_cast<int>(rule);
            }
    // Where the three differ: 1000 runs (97.5: 974, 975, 975), 100 runs
    // (0.5: 0, 0, 1), and every rule gives the first and the last run for
    // 0 and 1000.
    const struct {
        std::size_t m;
        int p;
        std::size_t eachEnd, floor, ceiling;
    } cases[] = {
        {1000, 975, 974, 975, 975},
        {1000, 995, 994, 995, 995},
        {100, 5, 0, 0, 1},
        {100, 975, 97, 97, 98},
        {39, 25, 0, 0, 1},
        {1, 995, 0, 0, 0},
        {7, 0, 0, 0, 0},
        {7, 1000, 6, 6, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RankOf(c.m, c.p, CRankRule::FromEachEnd), c.eachEnd) << c.m << " " << c.p;
        EXPECT_EQ(RankOf(c.m, c.p, CRankRule::Floor), c.floor) << c.m << " " << c.p;
        EXPECT_EQ(RankOf(c.m, c.p, CRankRule::Ceiling), c.ceiling) << c.m << " " << c.p;
    }
}

// An envelope is the sorted values at the rule's ranks, whatever their order.
TEST(Simulation, AnEnvelopeIsTheSortedValuesAtTheRanks)
{
    CRandomStream stream(5u);
    for (const std::size_t m : {1u, 2u, 19u, 40u, 200u, 999u, 1000u})
        for (const CRankRule rule : {CRankRule::FromEachEnd, CRankRule::Floor, CRankRule::Ceiling}) {
            std::vector<double> values(m);
            for (double& v : values)
                v = static_cast<double>(stream.Next() % 50); // with ties
            std::vector<double> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            const CEnvelope e = EnvelopeOf(values, rule);
            EXPECT_EQ(e.min, sorted.front());
            EXPECT_EQ(e.max, sorted.back());
            EXPECT_EQ(e.p005, sorted[RankOf(m, kP005, rule)]);
            EXPECT_EQ(e.p025, sorted[RankOf(m, kP025, rule)]);
            EXPECT_EQ(e.p975, sorted[RankOf(m, kP975, rule)]);
            EXPECT_EQ(e.p995, sorted[RankOf(m, kP995, rule)]);
            std::vector<double> again = sorted;
            std::reverse(again.begin(), again.end());
            EXPECT_EQ(ValuesAtRanks(again, kSimulationPercentiles, rule).size(), kSimulationPercentiles.size());
            EXPECT_EQ(again, sorted);
        }
    std::vector<double> none;
    const CEnvelope e = EnvelopeOf(none, CRankRule::FromEachEnd);
    EXPECT_EQ(e.min + e.max + e.p005 + e.p025 + e.p975 + e.p995, 0.0);
    EXPECT_TRUE(ValuesAtRanks(none, kSimulationPercentiles, CRankRule::FromEachEnd).empty());
}

namespace {
class CStopAt : public CProgress {
public:
    explicit CStopAt(int run) : m_stopAt(run) { }
    bool IsStopped() const override { return m_stopped; }
    void SimulationRun(int run, int runs) override
    {
        told.push_back(run);
        EXPECT_EQ(runs, total);
        if (run == m_stopAt)
            m_stopped = true;
    }
    std::vector<int> told;
    int total = 0;

private:
    int m_stopAt;
    std::atomic<bool> m_stopped {false};
};

// A run: the draw it was made from and the thread that drew it.
struct Drawn {
    int run = 0;
    int draw = 0;
    std::thread::id thread;
};

CSimulation<Drawn> Counting(int runs, bool keep)
{
    CSimulation<Drawn> s;
    s.runs = runs;
    s.keepValues = keep;
    s.draw = [](int run, CRandomStream& stream, CSimulationRecord&) {
        return Drawn {run, stream.Next(), std::this_thread::get_id()};
    };
    // Two values: the draw, and the run's own stream's first number.
    s.statistic = [](Drawn& d, int k, CExecutor& executor, CProgress&) {
        EXPECT_EQ(d.run, k);
        return std::vector<double> {static_cast<double>(d.draw), static_cast<double>(executor.Random().Next())};
    };
    return s;
}
} // namespace

// The runs are drawn in order on the calling thread from the run stream; the
// summary is the same on any number of workers; the values are kept in run
// order when asked.
TEST(Simulation, DrawsInOrderAndSummarisesTheSameOnAnyWorkers)
{
    const int runs = 23;
    std::vector<std::vector<double>> kept;
    for (const int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        CRandomStream stream(77u);
        CExecutor executor(workers, &stream);
        CStopAt progress(0);
        progress.total = runs;
        std::vector<std::thread::id> threads;
        CSimulation<Drawn> s = Counting(runs, true);
        const auto draw = s.draw;
        s.draw = [&](int run, CRandomStream& from, CSimulationRecord& record) {
            EXPECT_EQ(&from, &stream);
            Drawn d = draw(run, from, record);
            threads.push_back(d.thread);
            return d;
        };
        const CSimulationSummary summary = Simulate(s, executor, progress);
        std::vector<int> all(runs);
        std::iota(all.begin(), all.end(), 1);
        EXPECT_EQ(progress.told, all);
        for (const std::thread::id id : threads)
            EXPECT_EQ(id, std::this_thread::get_id());
        EXPECT_EQ(summary.runs, runs);
        ASSERT_EQ(summary.values.size(), 2u);
        ASSERT_EQ(summary.envelopes.size(), 2u);
        if (kept.empty())
            kept = summary.values;
        EXPECT_EQ(summary.values, kept);
        std::vector<double> first = summary.values[0];
        const CEnvelope e = EnvelopeOf(first, CRankRule::FromEachEnd);
        EXPECT_EQ(summary.envelopes[0].p025, e.p025);
        EXPECT_EQ(summary.envelopes[0].max, e.max);
    }
    // The draws are the run stream's numbers in order.
    CRandomStream stream(77u);
    for (int k = 0; k < runs; ++k)
        EXPECT_EQ(kept[0][static_cast<std::size_t>(k)], static_cast<double>(stream.Next())) << k;
}

// One run at a time: each run is drawn, then its statistic works on the
// executor given (every worker, the run stream after the run's draw); the
// draws stay in run order.
TEST(Simulation, OneRunAtATimeWorksOnTheExecutorItself)
{
    const int runs = 7;
    CRandomStream stream(77u);
    CExecutor executor(3, &stream);
    CStopAt progress(0);
    progress.total = runs;
    CSimulation<Drawn> s = Counting(runs, true);
    s.oneRunAtATime = true;
    s.statistic = [&executor](Drawn& d, int k, CExecutor& e, CProgress&) {
        EXPECT_EQ(&e, &executor);
        EXPECT_EQ(d.run, k);
        return std::vector<double> {static_cast<double>(d.draw)};
    };
    const CSimulationSummary summary = Simulate(s, executor, progress);
    EXPECT_EQ(summary.runs, runs);
    ASSERT_EQ(summary.values.size(), 1u);
    CRandomStream again(77u);
    for (int k = 0; k < runs; ++k)
        EXPECT_EQ(summary.values[0][static_cast<std::size_t>(k)], static_cast<double>(again.Next())) << k;
}

// A stop ends the runs: no run is drawn after it, and the summary holds the
// runs that ended; a run whose statistic gives no values counts for nothing.
TEST(Simulation, AStopEndsTheRunsAndARunWithoutValuesCountsForNothing)
{
    CRandomStream stream(3u);
    CExecutor executor(1, &stream);
    CStopAt progress(4);
    progress.total = 10;
    CSimulation<Drawn> s = Counting(10, false);
    const auto statistic = s.statistic;
    s.statistic = [&](Drawn& d, int k, CExecutor& e, CProgress& p) {
        return k == 2 ? std::vector<double>() : statistic(d, k, e, p);
    };
    const CSimulationSummary summary = Simulate(s, executor, progress);
    EXPECT_EQ(progress.told, (std::vector<int> {1, 2, 3, 4}));
    EXPECT_EQ(summary.runs, 3);
    EXPECT_TRUE(summary.values.empty());
    EXPECT_EQ(summary.envelopes.size(), 2u);

    CStopAt never(0);
    never.total = 0;
    const CSimulationSummary none = Simulate(Counting(0, true), executor, never);
    EXPECT_EQ(none.runs, 0);
    EXPECT_TRUE(none.envelopes.empty());
}

// A batch statistic takes the runs of each batch at once (the simulation's
// batch of them, drawn in order first), and its values by value of the
// statistic, the batches one after another, make the same summary as a
// statistic run by run.
TEST(Simulation, ABatchStatisticTakesEachBatchOfRunsTogetherInRunOrder)
{
    const int runs = 10;
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        CRandomStream byRun(5u), byBatch(5u);
        CExecutor one(workers, &byRun), all(workers, &byBatch);
        CStopAt never(0), alsoNever(0);
        never.total = alsoNever.total = runs;
        CSimulation<Drawn> s = Counting(runs, true);
        s.statistic = [](Drawn& d, int, CExecutor&, CProgress&) { return std::vector<double> {d.draw * 2.0}; };
        const CSimulationSummary expected = Simulate(s, one, never);
        std::vector<std::pair<int, std::size_t>> batches;
        s.batch = 4;
        s.batchStatistic = [&](std::span<Drawn> drawn, int first, CExecutor& executor, CProgress&) {
            EXPECT_EQ(&executor, &all);
            batches.emplace_back(first, drawn.size());
            // One value of the statistic: its runs in the batch's order.
            CBatchValues values {1, static_cast<int>(drawn.size()), CLargeDoubles(drawn.size())};
            executor.For(static_cast<int>(drawn.size()), [&](int b) {
                const auto at = static_cast<std::size_t>(b);
                EXPECT_EQ(drawn[at].run, first + b);
                values.values.data()[at] = drawn[at].draw * 2.0;
            });
            return values;
        };
        const CSimulationSummary summary = Simulate(s, all, alsoNever);
        EXPECT_EQ(batches, (std::vector<std::pair<int, std::size_t>> {{1, 4}, {5, 4}, {9, 2}}));
        EXPECT_EQ(summary.runs, runs);
        EXPECT_EQ(summary.values, expected.values);
        ASSERT_EQ(summary.envelopes.size(), 1u);
        EXPECT_EQ(summary.envelopes[0].p975, expected.envelopes[0].p975);
    }
}

// The ends of a value's runs that its envelope reads, worked out for the
// runs asked for, hold every rank an envelope of fewer runs reads.
TEST(Simulation, TheEndsOfTheRunsAskedForHoldTheRanksOfFewerRuns)
{
    for (const CRankRule rule : {CRankRule::FromEachEnd, CRankRule::Floor, CRankRule::Ceiling})
        for (std::size_t asked = 1; asked <= 2000; ++asked) {
            const CEnvelopeEnds ends = EnvelopeEnds(asked, rule);
            ASSERT_GE(ends.low, 1u);
            ASSERT_GE(ends.high, 1u);
            for (std::size_t m = 1; m <= asked; m += m < 50 ? 1 : 37)
                for (const int p : {kP005, kP025, kP975, kP995}) {
                    const std::size_t q = RankOf(m, p, rule);
                    ASSERT_TRUE(p < 500 ? q < ends.low : m - q <= ends.high)
                        << "asked " << asked << " m " << m << " p " << p << " rule " << static_cast<int>(rule);
                }
        }
    // About a fortieth of the runs at each end.
    EXPECT_EQ(EnvelopeEnds(1000000, CRankRule::FromEachEnd).low, 25001u);
    EXPECT_EQ(EnvelopeEnds(1000000, CRankRule::FromEachEnd).high, 25001u);
    EXPECT_EQ(EnvelopeEnds(0, CRankRule::Floor).low, 0u);
}

namespace {
// Values with ties (a twentieth of them share a value with another).
std::vector<double> TiedValues(CRandomStream& stream, std::size_t count)
{
    std::vector<double> values(count);
    for (double& v : values)
        v = static_cast<double>(stream.Next() % 997) - 300.0;
    return values;
}
} // namespace

// The runs' values kept as they come give the envelopes of all the runs bit
// for bit, whether each value keeps every run or only its ends (dropping the
// others again and again as runs come one at a time or a batch at a time),
// and also when the runs stop short of those asked for; the values kept are
// every run's in run order when the summary keeps them.
TEST(Simulation, RunValuesKeptAsTheyComeGiveTheEnvelopesOfAllTheRuns)
{
    CRandomStream stream(19u);
    CExecutor executor(3);
    struct Case {
        int asked, added, batch;
    };
    for (const Case c : {Case {1, 1, 1}, Case {19, 19, 1}, Case {99, 99, 7}, Case {400, 400, 1}, Case {400, 400, 32},
             Case {1000, 733, 1}, Case {2500, 2500, 100}, Case {2500, 1999, 64}, Case {5000, 5000, 5000}})
        for (const CRankRule rule : {CRankRule::FromEachEnd, CRankRule::Floor, CRankRule::Ceiling})
            for (const bool keep : {false, true}) {
                SCOPED_TRACE(testing::Message() << "asked " << c.asked << " added " << c.added << " batch " << c.batch
                                                << " rule " << static_cast<int>(rule) << " keep " << keep);
                const std::size_t count = 3;
                std::vector<std::vector<double>> byValue(count);
                for (std::vector<double>& values : byValue)
                    values = TiedValues(stream, static_cast<std::size_t>(c.added));
                CRunValues kept(c.asked, rule, keep, c.batch);
                for (int first = 0; first < c.added; first += c.batch) {
                    const int width = std::min(c.batch, c.added - first);
                    if (c.batch == 1) {
                        std::vector<double> run;
                        for (const std::vector<double>& values : byValue)
                            run.push_back(values[static_cast<std::size_t>(first)]);
                        kept.Add(run);
                        continue;
                    }
                    CBatchValues batch {count, width, CLargeDoubles(count * static_cast<std::size_t>(width))};
                    for (std::size_t v = 0; v < count; ++v)
                        std::copy(byValue[v].begin() + first, byValue[v].begin() + first + width,
                            batch.values.data() + v * static_cast<std::size_t>(width));
                    kept.Add(batch, executor);
                }
                EXPECT_EQ(kept.Runs(), c.added);
                const CSimulationSummary summary = kept.Summary(&executor);
                EXPECT_EQ(summary.runs, c.added);
                ASSERT_EQ(summary.envelopes.size(), count);
                EXPECT_EQ(summary.values, keep ? byValue : std::vector<std::vector<double>>());
                for (std::size_t v = 0; v < count; ++v) {
                    std::vector<double> all = byValue[v];
                    const CEnvelope e = EnvelopeOf(all, rule);
                    const CEnvelope& got = summary.envelopes[v];
                    EXPECT_EQ(got.min, e.min);
                    EXPECT_EQ(got.p005, e.p005);
                    EXPECT_EQ(got.p025, e.p025);
                    EXPECT_EQ(got.p975, e.p975);
                    EXPECT_EQ(got.p995, e.p995);
                    EXPECT_EQ(got.max, e.max);
                }
            }
}

// Only the ends take room: a million runs of 64 values take about a tenth
// of what keeping every run's value would; kept, they take all of it.
TEST(Simulation, RunValuesTakeRoomForTheirEndsAndABatch)
{
    const double all = 64.0 * 1000000.0 * sizeof(double);
    const double ends = CRunValues::Bytes(64, 1000000, CRankRule::FromEachEnd, false, 1);
    EXPECT_LT(ends, all / 8.0);
    EXPECT_GT(ends, 64.0 * 4 * 25001 * sizeof(double) - 1.0);
    EXPECT_GE(CRunValues::Bytes(64, 1000000, CRankRule::FromEachEnd, true, 1), all);
    // A batch of runs beside the ends.
    EXPECT_GE(CRunValues::Bytes(64, 1000000, CRankRule::FromEachEnd, false, 65535),
        ends + 64.0 * 2 * 65535 * sizeof(double) - 64.0 * 4 * 25001 * sizeof(double));
    // Runs as few as their ends: every value kept.
    EXPECT_DOUBLE_EQ(CRunValues::Bytes(1, 2, CRankRule::FromEachEnd, false, 1),
        CRunValues::Bytes(1, 2, CRankRule::FromEachEnd, true, 1));
}

// Runs that would take more than the limit are refused with the routine,
// the runs, their memory, the limit and the most runs it holds; the most
// runs fit, one more does not.
TEST(Simulation, RunsBeyondTheLimitAreRefusedWithTheMostThatFit)
{
    const double megabyte = 1024.0 * 1024.0;
    const auto bytes = [&](int runs) { return runs * megabyte; };
    EXPECT_EQ(RunsMemoryRefusal("Local Moran", 2048, 2048.5 * megabyte, bytes), "");
    EXPECT_EQ(RunsMemoryRefusal("Local Moran", 0, 2048.5 * megabyte, bytes), "");
    EXPECT_EQ(RunsMemoryRefusal("Local Moran", 3072, 2048.5 * megabyte, bytes),
        "Local Moran: 3072 simulation runs would take 3.0 GB of memory, more than the 2.0 GB the runs may take "
        "(half of the machine's memory); at most 2048 runs can be held.");
    EXPECT_EQ(RunsMemoryRefusal("", 2147483647, 1.0, [](int runs) { return runs * 1.0; })
                  .rfind("2147483647 simulation runs would take", 0),
        0u);
    EXPECT_GT(SimulationMemoryLimit(), 0.0);
}

// Simulate refuses, before it takes the room of the runs' values, runs whose
// values the machine cannot hold: the first run's values say how many there
// are, and no run is drawn after it.
TEST(Simulation, RunsWhoseValuesCannotBeHeldAreRefusedAfterTheFirst)
{
    CRandomStream stream(5u);
    CExecutor executor(1, &stream);
    CStopAt progress(0);
    progress.total = 2147483647;
    CSimulation<Drawn> s = Counting(2147483647, true);
    s.name = "Many";
    s.statistic = [](Drawn&, int, CExecutor&, CProgress&) { return std::vector<double>(100000, 1.0); };
    try {
        Simulate(s, executor, progress);
        ADD_FAILURE() << "not refused";
    } catch (const CInputRefusal& refusal) {
        const std::string text = refusal.what();
        EXPECT_EQ(text.rfind("Many: 2147483647 simulation runs would take ", 0), 0u) << text;
        EXPECT_NE(text.find(" runs can be held."), std::string::npos) << text;
    }
    EXPECT_EQ(progress.told, std::vector<int> {1});
}
