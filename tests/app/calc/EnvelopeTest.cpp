// The generic envelopes: the routine adapter's runs over the sets a routine's
// null model draws (Routine.h: CRoutineSimulation, SimulateRoutine), and
// the null model, the runs and the envelopes of a local statistic through
// the engine (Envelope.h: CLocalDraws, CLocalRuns, LocalSimulation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/calc/Envelope.h"
#include "app/calc/Routine.h"
#include "data/PointSet.h"
#include "platform/Random.h"
#include "tests/support/PointSources.h"
#include "tests/support/RunRecordingProgress.h"

namespace {
struct DrawSettings {
    int runs = 0;
    // Asks the routine to stop as the null model draws this run (from 1; 0: never).
    int stopAtRun = 0;
};

struct DrawResult {
    int count = 0;
    double meanX = 0.0;
    int run = 0;
    // Set from the runs' summary on the result of the data: the runs taken
    // and their mean x in run order.
    int runsTaken = -1;
    std::vector<double> runMeans;
};

// What the null model was called with: the stream and its draw, a run each.
std::vector<const CRandomStream*> g_streams;
std::vector<int> g_draws;
int g_outputs = 0;
CCalcThread* g_routine = nullptr;

std::unique_ptr<CPointSet> Points(const std::vector<TestRecord>& records)
{
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

// Two points at x = the draw: the statistic of a run shows which draw it read.
std::unique_ptr<CPointSet> DrawnPoints(
    const CRoutineInputs& inputs, const DrawSettings& settings, int run, CRandomStream& stream, CSimulationRecord&)
{
    EXPECT_EQ(inputs.simulationRun, 0); // the inputs of the data
    g_streams.push_back(&stream);
    const int draw = stream.Next();
    g_draws.push_back(draw);
    EXPECT_EQ(run, static_cast<int>(g_draws.size()));
    if (settings.stopAtRun == static_cast<int>(g_draws.size()) && g_routine)
        g_routine->RequestStop();
    return Points({{static_cast<double>(draw), 0, 1, 1, 0}, {static_cast<double>(draw), 1, 1, 1, 0}});
}

DrawResult MeanX(const CRoutineInputs& inputs, const DrawSettings&, CExecutor& executor, CProgress&)
{
    DrawResult result;
    result.count = inputs.data.GetCount();
    result.run = inputs.simulationRun;
    std::vector<double> x(static_cast<std::size_t>(result.count));
    executor.For(result.count, [&](int i) { x[static_cast<std::size_t>(i)] = inputs.data.GetPoint(i)->x; });
    for (double v : x)
        result.meanX += v / result.count;
    return result;
}

// The view reads the runs from the result alone: they are in it before it
// is shown.
void ReportMeanX(CReportWriter& report, const CRoutineInputs&, const DrawSettings&, const DrawResult& result)
{
    report.Line("    mean x %.1f", result.meanX);
    for (std::size_t k = 0; k < result.runMeans.size(); ++k)
        report.Line("    run %d: mean x %.1f", static_cast<int>(k) + 1, result.runMeans[k]);
}

// The values the runs rank: the mean x and the run.
std::vector<double> MeanAndRun(const DrawResult& result)
{
    return {result.meanX, static_cast<double>(result.run)};
}

void TakeRuns(const CRoutineInputs&, const DrawSettings&, DrawResult& result, CSimulationSummary summary)
{
    result.runsTaken = summary.runs;
    result.runMeans = summary.values.at(0);
    for (std::size_t k = 0; k < summary.values.at(1).size(); ++k)
        EXPECT_EQ(summary.values[1][k], static_cast<double>(k + 1)); // the statistic read run k's set
}

void WriteNothing(const CRoutineInputs&, const DrawSettings&, const DrawResult&)
{
    ++g_outputs;
}

int DrawRuns(const DrawSettings& settings)
{
    return settings.runs;
}

const CRoutineDefinition<DrawSettings, DrawResult> kDrawn {.shortName = "Drawn",
    .longName = "Mean x of drawn sets",
    .statistic = &MeanX,
    .view = ReportView<&ReportMeanX>,
    .outputs = OutputsOf<&WriteNothing>,
    .simulationRuns = &DrawRuns,
    .simulation = {.nullModel = &DrawnPoints, .values = &MeanAndRun, .keepValues = true, .summary = &TakeRuns}};

void Reset()
{
    g_streams.clear();
    g_draws.clear();
    g_outputs = 0;
    g_routine = nullptr;
}

std::vector<int> DrawsOf(unsigned seed, int count)
{
    CRandomStream stream(seed);
    std::vector<int> draws;
    for (int k = 0; k < count; ++k)
        draws.push_back(stream.Next());
    return draws;
}
} // namespace

// Each run draws its set with the null model from the run's stream (the
// draws of one stream in run order), the statistic reads that set, and the
// envelope reports the runs and completes the result of the data.
TEST(NullModelEnvelope, DrawsEachRunFromTheRunsStreamAndCompletesTheResult)
{
    for (const int runs : {0, 1, 4}) {
        SCOPED_TRACE(runs);
        Reset();
        auto set = Points({{3, 0, 1, 1, 0}, {5, 1, 1, 1, 0}});
        DrawSettings settings;
        settings.runs = runs;
        auto routine = MakeRoutine(kDrawn, settings);
        routine->Init(set.get(), nullptr, nullptr);
        ThreadSeedRandom(321u);
        routine->Calculate();
        // Calculate ran on this thread: the run's stream is this thread's.
        EXPECT_EQ(g_streams, std::vector<const CRandomStream*>(static_cast<std::size_t>(runs), &ThreadStream()));
        const std::vector<int> draws = DrawsOf(321u, runs);
        EXPECT_EQ(g_draws, draws);
        std::vector<std::string> expected {"    mean x 4.0"};
        for (int k = 1; k <= runs; ++k)
            expected.push_back("    run " + std::to_string(k) + ": mean x "
                + std::to_string(draws[static_cast<std::size_t>(k - 1)]) + ".0");
        EXPECT_EQ(routine->GetOutputLines(), expected);
        ASSERT_TRUE(routine->GetResult());
        EXPECT_DOUBLE_EQ(routine->GetResult()->meanX, 4.0);
        EXPECT_EQ(routine->GetResult()->runsTaken, runs > 0 ? runs : -1);
        EXPECT_EQ(g_outputs, 1);
        // The real data set stays the routine's.
        EXPECT_EQ(routine->GetData(), set.get());
    }
}

// A stop ends the runs (no further set is drawn) and no envelope, output or
// result follows.
TEST(NullModelEnvelope, AStopEndsTheRunsAndWritesNoEnvelope)
{
    Reset();
    auto set = Points({{3, 0, 1, 1, 0}, {5, 1, 1, 1, 0}});
    DrawSettings settings;
    settings.runs = 5;
    settings.stopAtRun = 2;
    auto routine = MakeRoutine(kDrawn, settings);
    g_routine = routine.get();
    routine->Init(set.get(), nullptr, nullptr);
    routine->Calculate();
    EXPECT_EQ(g_draws.size(), 2u);
    for (const std::string& line : routine->GetOutputLines())
        EXPECT_EQ(line.find("run "), std::string::npos) << line;
    EXPECT_EQ(g_outputs, 0);
    EXPECT_FALSE(routine->GetResult());
}

// On no thread: run k of N told to the progress as it begins, the null
// model's set read by the statistic as run k, the runs' values in run order
// taken into the result.
TEST(NullModelEnvelope, SimulateRoutineTellsEachRunAndKeepsTheirOrder)
{
    Reset();
    auto set = Points({{3, 0, 1, 1, 0}, {5, 1, 1, 1, 0}});
    const CRunContext context;
    const CRoutineInputs inputs {*set, nullptr, context, 1.0, 0};
    CRandomStream stream(9u);
    CExecutor executor(3, &stream);
    CRunRecordingProgress progress;
    DrawResult result;
    ASSERT_TRUE(SimulateRoutine(kDrawn, inputs, DrawSettings(), 3, result, executor, progress));
    EXPECT_EQ(progress.seen, (std::vector<std::pair<int, int>> {{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(g_streams, std::vector<const CRandomStream*>(3, &stream));
    EXPECT_EQ(result.runsTaken, 3);
    const std::vector<int> draws = DrawsOf(9u, 3);
    ASSERT_EQ(result.runMeans.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(result.runMeans[k], draws[k]);
}

// ---------------------------------------------------------------- local

namespace {
// A null model whose runs tell where they came from: each value of a run is
// the value the run before left there plus a draw below 1000, so a run read
// back shows both the run before it and the generator.
void AddDraws(std::span<double> values, CPermutationRandom& random)
{
    for (double& v : values)
        v += static_cast<double>(random.Below(1000));
}

void FailingModel(std::span<double>, CPermutationRandom&)
{
    throw std::runtime_error("no memory for the runs");
}

const CLocalRunsDefinition kAdding {&AddDraws, CRankRule::FromEachEnd};

// The clock part of the seeds fixed while it lives: draws made and drawn
// again a second apart start from the same seed.
struct FixedSeedClock {
    FixedSeedClock() { setenv("ZENTRAFEL_SEED", "9001", 1); }
    ~FixedSeedClock() { unsetenv("ZENTRAFEL_SEED"); }
};

// What a local statistic's batch saw: the first run's k, the runs and the
// workers of its executor.
struct BatchSeen {
    int first = 0;
    std::size_t runs = 0;
    int workers = 0;
};

// The statistic at location j in run r: the run's value there times j + 1,
// each location on a worker, by location; none once stopped.
CBatchValues Scaled(
    CLocalDraws& draws, std::span<CLocalRun> runs, int first, CExecutor& executor, CProgress& progress, BatchSeen& seen)
{
    seen = {first, runs.size(), executor.Workers()};
    if (runs.empty() || progress.IsStopped())
        return {};
    const CLocalRuns& drawn = draws.Runs();
    const auto n = static_cast<std::size_t>(drawn.GetLocationCount());
    CBatchValues values {n, static_cast<int>(runs.size()), CLargeDoubles(n * runs.size())};
    executor.For(static_cast<int>(n), [&](int j) {
        for (std::size_t b = 0; b < runs.size(); ++b)
            values.values.data()[static_cast<std::size_t>(j) * runs.size() + b] = drawn.Value(runs[b].run, j) * (j + 1);
    });
    return values;
}

class CStopped : public CProgress {
public:
    bool IsStopped() const override { return true; }
};
} // namespace

// The null model draws each run from the one before (run 1 from the data
// less the shift), from a generator of its own seeded, as run 1 is drawn,
// with SeedClock() plus the routine's seed; the runs are laid out after the
// data location by location, zeros up to the stride.
TEST(LocalDraws, EachRunIsDrawnFromTheOneBeforeAndLaidOutAfterTheData)
{
    const FixedSeedClock fixed;
    // Locations, runs R, stride asked, shift: runs written eight at a time,
    // strides within a block of eight, past it and none asked (R + 1).
    struct Case {
        int n, runs;
        std::size_t stride;
        double shift;
    };
    for (const Case c : {Case {5, 0, 0, 0.0}, Case {7, 3, 8, 0.0}, Case {11, 12, 16, 2.5}, Case {3, 17, 24, 0.0},
             Case {13, 9, 0, -1.0}, Case {1, 4, 0, 0.0}, Case {9, 7, 13, 0.0}, Case {6, 39, 48, 1.0}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " runs " << c.runs << " stride " << c.stride);
        std::vector<double> data(static_cast<std::size_t>(c.n));
        for (int j = 0; j < c.n; ++j)
            data[static_cast<std::size_t>(j)] = 0.5 + j * j;
        int seedAsked = 0;
        CLocalDraws draws(
            &AddDraws, data,
            [&] {
                ++seedAsked;
                return 41u;
            },
            c.shift, c.runs, c.stride);
        std::vector<double> current = data;
        for (double& v : current)
            v -= c.shift;
        EXPECT_EQ(draws.Data(), current);
        for (int r = 1; r <= c.runs; ++r)
            EXPECT_EQ(draws.Next().run, r);
        EXPECT_EQ(seedAsked, c.runs > 0 ? 1 : 0); // read as run 1 is drawn
        const CLocalRuns& runs = draws.Runs();
        const std::size_t stride = std::max<std::size_t>(c.stride, static_cast<std::size_t>(c.runs) + 1);
        ASSERT_EQ(runs.GetStride(), stride);
        ASSERT_EQ(runs.GetRunCount(), c.runs + 1);
        ASSERT_EQ(runs.GetLocationCount(), c.n);
        CPermutationRandom again(static_cast<std::uint64_t>(SeedClock()) + 41u);
        for (int r = 0; r <= c.runs; ++r) {
            if (r > 0)
                AddDraws(current, again);
            EXPECT_EQ(runs.Run(r), current) << "run " << r;
        }
        for (int j = 0; j < c.n; ++j)
            for (std::size_t q = static_cast<std::size_t>(c.runs) + 1; q < stride; ++q)
                EXPECT_EQ(runs.Location(j)[q], 0.0) << "location " << j << " place " << q;
        EXPECT_TRUE(draws.Error().empty());
    }
}

// A local statistic through the engine: its null model's runs drawn in
// order on the calling thread, all in one batch for the statistic on the
// whole executor; the same draws, values and envelopes on any number of
// workers, each location's envelope at the definition's ranks.
TEST(LocalSimulation, TheSameDrawsAndEnvelopesOnAnyNumberOfWorkers)
{
    const FixedSeedClock fixed;
    const int runs = 39, n = 6;
    std::vector<double> data(static_cast<std::size_t>(n));
    std::iota(data.begin(), data.end(), 1.0);
    std::vector<CSimulationSummary> summaries;
    for (const int workers : {1, 3, 8}) {
        SCOPED_TRACE(workers);
        CLocalDraws draws(
            kAdding.nullModel, data, [] { return 41u; }, 0.0, runs);
        BatchSeen seen;
        const CSimulation<CLocalRun> simulation = LocalSimulation(kAdding, runs, draws, true,
            [&](std::span<CLocalRun> batch, int first, CExecutor& executor, CProgress& progress) {
                return Scaled(draws, batch, first, executor, progress, seen);
            });
        CExecutor executor(workers);
        CRunRecordingProgress progress;
        summaries.push_back(Simulate(simulation, executor, progress));
        EXPECT_EQ(seen.first, 1);
        EXPECT_EQ(seen.runs, static_cast<std::size_t>(runs));
        EXPECT_EQ(seen.workers, workers);
        EXPECT_EQ(progress.seen.size(), static_cast<std::size_t>(runs));
    }
    // The runs the model draws by itself, times j + 1 at location j.
    CPermutationRandom again(static_cast<std::uint64_t>(SeedClock()) + 41u);
    std::vector<double> current = data;
    std::vector<std::vector<double>> expected(static_cast<std::size_t>(n));
    for (int r = 1; r <= runs; ++r) {
        AddDraws(current, again);
        for (int j = 0; j < n; ++j)
            expected[static_cast<std::size_t>(j)].push_back(current[static_cast<std::size_t>(j)] * (j + 1));
    }
    for (const CSimulationSummary& summary : summaries) {
        EXPECT_EQ(summary.runs, runs);
        EXPECT_EQ(summary.values, expected);
        ASSERT_EQ(summary.envelopes.size(), static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) {
            std::vector<double> sorted = expected[static_cast<std::size_t>(j)];
            std::sort(sorted.begin(), sorted.end());
            const CEnvelope& e = summary.envelopes[static_cast<std::size_t>(j)];
            EXPECT_EQ(e.p005, sorted[RankOf(runs, kP005, kAdding.rule)]) << j;
            EXPECT_EQ(e.p025, sorted[RankOf(runs, kP025, kAdding.rule)]) << j;
            EXPECT_EQ(e.p975, sorted[RankOf(runs, kP975, kAdding.rule)]) << j;
            EXPECT_EQ(e.p995, sorted[RankOf(runs, kP995, kAdding.rule)]) << j;
            EXPECT_EQ(e.min, sorted.front()) << j;
            EXPECT_EQ(e.max, sorted.back()) << j;
        }
    }
}

// A stop before the runs draws none; a statistic stopped in its batch gives
// no values, and the summary no runs.
TEST(LocalSimulation, AStopLeavesNoRuns)
{
    const std::vector<double> data {1.0, 2.0, 3.0};
    CExecutor executor(2);
    CStopped stopped;
    BatchSeen seen;
    CLocalDraws draws(&AddDraws, data, nullptr, 0.0, 5);
    const CSimulationSummary none = Simulate(LocalSimulation(kAdding, 5, draws, true,
                                                 [&](std::span<CLocalRun> batch, int first, CExecutor& e,
                                                     CProgress& p) { return Scaled(draws, batch, first, e, p, seen); }),
        executor, stopped);
    EXPECT_EQ(none.runs, 0);
    EXPECT_EQ(seen.runs, 0u);

    // Stopped as the batch's statistic runs.
    CLocalDraws more(&AddDraws, data, nullptr, 0.0, 5);
    const CSimulation<CLocalRun> simulation
        = LocalSimulation(kAdding, 5, more, true, [&](std::span<CLocalRun> batch, int first, CExecutor& e, CProgress&) {
              return Scaled(more, batch, first, e, stopped, seen);
          });
    CProgress going;
    const CSimulationSummary cut = Simulate(simulation, executor, going);
    EXPECT_EQ(seen.runs, 5u);
    EXPECT_EQ(cut.runs, 0);
    EXPECT_TRUE(cut.envelopes.empty());
}

// From a main step: the runs laid out after the data for the sums of the
// data and every run; without runs the data alone; a model that cannot draw
// says why in the error, and nothing is summed.
TEST(LocalSimulation, SimulateLocalLaysOutTheRunsForTheSumsOrSaysWhyItCannot)
{
    const std::vector<double> data {1.0, 2.0, 3.0};
    CExecutor executor(2);
    CProgress progress;
    for (const int runs : {0, 4}) {
        SCOPED_TRACE(runs);
        CLocalDraws draws(
            &AddDraws, data, [] { return 3u; }, 0.0, runs, 8);
        CLocalRuns laidOut;
        int summed = 0;
        std::string error;
        const CSimulationSummary summary = SimulateLocal(
            kAdding, runs, draws, laidOut,
            [&](const CLocalRuns& all, CExecutor&, CProgress&) {
                ++summed;
                EXPECT_EQ(&all, &laidOut);
                const auto n = static_cast<std::size_t>(all.GetLocationCount());
                const auto r = static_cast<std::size_t>(all.GetRunCount() - 1);
                CBatchValues values {n, static_cast<int>(r), CLargeDoubles(n * r)};
                for (std::size_t j = 0; j < n; ++j)
                    std::copy(all.Location(static_cast<int>(j)) + 1, all.Location(static_cast<int>(j)) + 1 + r,
                        values.values.data() + j * r);
                return values;
            },
            executor, progress, error);
        EXPECT_EQ(summed, 1);
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(laidOut.GetRunCount(), runs + 1);
        EXPECT_EQ(laidOut.GetStride(), 8u);
        EXPECT_EQ(laidOut.Run(0), data);
        EXPECT_EQ(summary.runs, runs);
        EXPECT_TRUE(summary.values.empty()); // the statistic keeps what it shows
        ASSERT_EQ(summary.envelopes.size(), runs > 0 ? data.size() : 0u);
        for (std::size_t j = 0; j < summary.envelopes.size(); ++j) {
            std::vector<double> own(
                laidOut.Location(static_cast<int>(j)) + 1, laidOut.Location(static_cast<int>(j)) + 1 + runs);
            const CEnvelope e = EnvelopeOf(own, kAdding.rule);
            EXPECT_EQ(summary.envelopes[j].p025, e.p025) << j;
            EXPECT_EQ(summary.envelopes[j].p975, e.p975) << j;
        }
    }

    CLocalDraws failing(&FailingModel, data, nullptr, 0.0, 5);
    CLocalRuns none;
    std::string error;
    bool summed = false;
    const CSimulationSummary summary = SimulateLocal(
        {&FailingModel, CRankRule::Floor}, 5, failing, none,
        [&](const CLocalRuns&, CExecutor&, CProgress&) {
            summed = true;
            return CBatchValues();
        },
        executor, progress, error);
    EXPECT_EQ(error, "no memory for the runs");
    EXPECT_EQ(failing.Error(), error);
    EXPECT_FALSE(summed);
    EXPECT_EQ(summary.runs, 0);
    EXPECT_EQ(none.GetLocationCount(), 0);
}

// Runs laid out a batch at a time: each layout holds the data and the next
// runs (a short last one only those drawn into it), the runs go on from the
// one before across layouts, and a replay draws every run again from the
// start, in run order or after an earlier one.
TEST(LocalDraws, EachLayoutHoldsTheDataAndTheNextRunsAndAReplayDrawsThemAgain)
{
    const FixedSeedClock fixed;
    const std::vector<double> data {0.5, 1.5, 4.5, 9.5, 16.5};
    const int runs = 23, atOnce = 9;
    CLocalDraws draws(
        &AddDraws, data, [] { return 41u; }, 0.5, atOnce, 16);
    EXPECT_EQ(draws.RunsAtOnce(), atOnce);
    EXPECT_EQ(draws.Replay().Run(3), draws.Data()); // nothing drawn: the data alone
    CPermutationRandom again(static_cast<std::uint64_t>(SeedClock()) + 41u);
    std::vector<double> current = draws.Data();
    std::vector<std::vector<double>> expected {current};
    for (int first = 1; first <= runs; first += atOnce) {
        const int count = std::min(atOnce, runs - first + 1);
        for (int r = first; r < first + count; ++r) {
            const CLocalRun run = draws.Next();
            EXPECT_EQ(run.run, r);
            EXPECT_EQ(run.place, r - first + 1);
            AddDraws(current, again);
            expected.push_back(current);
        }
        const CLocalRuns layout = draws.TakeRuns();
        ASSERT_EQ(layout.GetRunCount(), count + 1) << first;
        ASSERT_EQ(layout.GetStride(), 16u);
        EXPECT_EQ(layout.Run(0), draws.Data()) << first;
        for (int place = 1; place <= count; ++place)
            EXPECT_EQ(layout.Run(place), expected[static_cast<std::size_t>(first + place - 1)])
                << first << " " << place;
        for (int j = 0; j < static_cast<int>(data.size()); ++j)
            for (std::size_t q = static_cast<std::size_t>(count) + 1; q < 16; ++q)
                EXPECT_EQ(layout.Location(j)[q], 0.0) << first << " " << j << " " << q;
    }
    CLocalReplay replay = draws.Replay();
    for (const int r : {0, 1, 2, 9, 10, 23, 4, 4, 23})
        EXPECT_EQ(replay.Run(r), expected[static_cast<std::size_t>(r)]) << r;
}

// A local statistic whose runs are laid out a few at a time gives the
// envelopes (and values) of the same runs laid out at once: the batches go
// in run order and each sees only its own runs.
TEST(LocalSimulation, BatchesOfRunsGiveWhatAllTheRunsAtOnceGive)
{
    const FixedSeedClock fixed;
    const int runs = 57, n = 4;
    std::vector<double> data(static_cast<std::size_t>(n));
    std::iota(data.begin(), data.end(), 1.0);
    std::vector<CSimulationSummary> summaries;
    for (const int atOnce : {runs, 8, 7, 1}) {
        SCOPED_TRACE(atOnce);
        CLocalDraws draws(
            kAdding.nullModel, data, [] { return 41u; }, 0.0, atOnce);
        std::vector<std::pair<int, std::size_t>> batches;
        const CSimulation<CLocalRun> simulation = LocalSimulation(
            kAdding, runs, draws, true, [&](std::span<CLocalRun> batch, int first, CExecutor& executor, CProgress&) {
                batches.emplace_back(first, batch.size());
                const CLocalRuns layout = draws.TakeRuns();
                EXPECT_EQ(layout.GetRunCount(), static_cast<int>(batch.size()) + 1);
                CBatchValues values {static_cast<std::size_t>(n), static_cast<int>(batch.size()),
                    CLargeDoubles(static_cast<std::size_t>(n) * batch.size())};
                executor.For(n, [&](int j) {
                    for (std::size_t b = 0; b < batch.size(); ++b) {
                        EXPECT_EQ(batch[b].run, first + static_cast<int>(b));
                        values.values.data()[static_cast<std::size_t>(j) * batch.size() + b]
                            = layout.Value(batch[b].place, j) * (j + 1);
                    }
                });
                return values;
            });
        CExecutor executor(3);
        CProgress progress;
        summaries.push_back(Simulate(simulation, executor, progress));
        ASSERT_EQ(batches.size(), static_cast<std::size_t>((runs + atOnce - 1) / atOnce));
        EXPECT_EQ(batches.back().first + static_cast<int>(batches.back().second) - 1, runs);
    }
    for (const CSimulationSummary& summary : summaries) {
        EXPECT_EQ(summary.runs, runs);
        EXPECT_EQ(summary.values, summaries[0].values);
        ASSERT_EQ(summary.envelopes.size(), static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) {
            const CEnvelope& e = summary.envelopes[static_cast<std::size_t>(j)];
            const CEnvelope& all = summaries[0].envelopes[static_cast<std::size_t>(j)];
            EXPECT_EQ(std::vector<double>({e.min, e.p005, e.p025, e.p975, e.p995, e.max}),
                std::vector<double>({all.min, all.p005, all.p025, all.p975, all.p995, all.max}))
                << j;
        }
    }
}

// The runs laid out at once: all of them while their layout takes at most
// kLocalLayoutBytes, else as many as it holds, one less than a whole
// number of blocks of eight; and a count of runs whose memory the machine
// cannot give is refused with the routine's name.
TEST(LocalSimulation, RunsAreLaidOutAsManyAsFitAndTooManyAreRefused)
{
    EXPECT_EQ(LocalRunsAtOnce(64, 19), 19);
    EXPECT_EQ(LocalRunsAtOnce(2000, 99), 99);
    EXPECT_EQ(LocalRunsAtOnce(64, 0), 1);
    const int most = LocalRunsAtOnce(64, 2000000000);
    EXPECT_EQ((most + 1) % 8, 0);
    EXPECT_LE(static_cast<std::size_t>(most + 1) * 64 * sizeof(double), kLocalLayoutBytes);
    EXPECT_GT(static_cast<std::size_t>(most + 9) * 64 * sizeof(double), kLocalLayoutBytes);
    EXPECT_EQ(LocalRunsAtOnce(10000000, 99), 7);
    // A million runs of 64 zones take a small share of the 1.9 GB their
    // values would; two billion are refused on any machine.
    EXPECT_LT(LocalRunsBytes(64, 1000000, CRankRule::FromEachEnd), 256.0 * 1024 * 1024);
    EXPECT_EQ(LocalRunsRefusal("Local Moran", 64, 1000000, CRankRule::FromEachEnd), "");
    const std::string refused = LocalRunsRefusal("Local Getis-Ord", 2000, 2000000000, CRankRule::Floor);
    EXPECT_EQ(refused.rfind("Local Getis-Ord: 2000000000 simulation runs would take ", 0), 0u) << refused;
}
