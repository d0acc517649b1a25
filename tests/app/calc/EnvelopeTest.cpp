// The generic envelopes: the routine adapter's runs over the sets a routine's
// null model draws (Routine.h: CRoutineSimulation, SimulateRoutine), and
// the runs and the envelope of a local statistic at each location
// (Envelope.h: CLocalRuns, CLocalSimulation).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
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

// A location's envelope reads the null model's values of runs 1..R in run
// order; the same draws give the same envelope, location by location.
TEST(LocalEnvelope, ReadsTheRunsInOrderAndRepeatsWithTheSameStream)
{
    const CLocalEnvelope envelope(40, CRankRule::FromEachEnd);
    std::vector<double> buffer(50, -1.0);
    std::vector<int> asked;
    const CEnvelope e = envelope.At(
        [&](int run) {
            asked.push_back(run);
            return static_cast<double>(run * 10);
        },
        buffer);
    std::vector<int> runs(40);
    std::iota(runs.begin(), runs.end(), 1);
    EXPECT_EQ(asked, runs);
    EXPECT_EQ(e.p005, 10.0);
    EXPECT_EQ(e.p025, 20.0);
    EXPECT_EQ(e.p975, 390.0);
    EXPECT_EQ(e.p995, 400.0);
    EXPECT_EQ(buffer[40], -1.0); // the buffer's places after R are not touched

    // A null model of five locations: each run draws every location's value
    // from one stream, before any envelope is made.
    auto envelopes = [](unsigned seed) {
        const int runs = 19, locations = 5;
        CRandomStream stream(seed);
        std::vector<std::vector<double>> value(
            static_cast<std::size_t>(runs) + 1, std::vector<double>(static_cast<std::size_t>(locations)));
        for (int r = 1; r <= runs; ++r)
            for (double& v : value[static_cast<std::size_t>(r)])
                v = stream.Next();
        const CLocalEnvelope local(runs, CRankRule::FromEachEnd);
        std::vector<double> work(static_cast<std::size_t>(runs));
        std::vector<std::vector<double>> out;
        for (int at = 0; at < locations; ++at) {
            const CEnvelope e = local.At(
                [&](int r) { return value[static_cast<std::size_t>(r)][static_cast<std::size_t>(at)]; }, work);
            out.push_back({e.p005, e.p025, e.p975, e.p995});
        }
        return out;
    };
    EXPECT_EQ(envelopes(77u), envelopes(77u));
    EXPECT_NE(envelopes(77u), envelopes(78u));

    // Without runs: zeros, and the null model is not asked.
    const CLocalEnvelope empty(0, {});
    bool called = false;
    const CEnvelope zero = empty.At(
        [&](int) {
            called = true;
            return 1.0;
        },
        buffer);
    EXPECT_FALSE(called);
    EXPECT_EQ(zero.p995, 0.0);
}

namespace {
// A null model whose runs tell where they came from: each value of a run is
// the value the run before left there plus a draw below 1000, so a run read
// back shows both the run before it and the stream.
void AddDraws(std::span<double> values, CPermutationRandom& random)
{
    for (double& v : values)
        v += static_cast<double>(random.Below(1000));
}

void FailingModel(std::span<double>, CPermutationRandom&)
{
    throw std::runtime_error("no memory for the runs");
}
} // namespace

// The runs of a null model: each drawn from the run before (run 0 the data
// less the shift), in run order from one stream, laid out location by
// location with zeros up to the stride.
TEST(LocalRuns, EachRunIsDrawnFromTheOneBeforeWithZerosUpToTheStride)
{
    // Locations, runs R, stride asked, shift: runs written eight at a time,
    // strides within a block of eight, past it and none asked (R + 1).
    struct Case {
        int n, runs;
        std::size_t stride;
        double shift;
    };
    for (const Case c : {Case {5, 0, 0, 0.0}, Case {7, 3, 8, 0.0}, Case {11, 12, 16, 2.5}, Case {3, 17, 24, 0.0},
             Case {13, 9, 0, -1.0}, Case {1, 4, 0, 0.0}, Case {9, 7, 13, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " runs " << c.runs << " stride " << c.stride);
        std::vector<double> data(static_cast<std::size_t>(c.n));
        for (int j = 0; j < c.n; ++j)
            data[static_cast<std::size_t>(j)] = 0.5 + j * j;
        CPermutationRandom random(99), again(99);
        const CLocalRuns runs(data, c.runs, &AddDraws, random, c.stride, c.shift);
        const std::size_t stride = std::max<std::size_t>(c.stride, static_cast<std::size_t>(c.runs) + 1);
        ASSERT_EQ(runs.GetStride(), stride);
        ASSERT_EQ(runs.GetRunCount(), c.runs + 1);
        ASSERT_EQ(runs.GetLocationCount(), c.n);
        std::vector<double> current = data;
        for (double& v : current)
            v -= c.shift;
        for (int r = 0; r <= c.runs; ++r) {
            if (r > 0)
                AddDraws(current, again);
            EXPECT_EQ(runs.Run(r), current) << "run " << r;
        }
        for (int j = 0; j < c.n; ++j)
            for (std::size_t q = static_cast<std::size_t>(c.runs) + 1; q < stride; ++q)
                EXPECT_EQ(runs.Location(j)[q], 0.0) << "location " << j << " place " << q;
        // The generator is left where the draws end.
        EXPECT_EQ(random.Next(), again.Next());
    }
}

// The simulation draws once, whichever of several threads asks first, from
// the generator seeded with SeedClock() plus the routine's seed; every
// thread then reads the same runs and the same envelopes.
TEST(LocalSimulation, DrawsOnceFromTheRoutinesSeedWhoeverAsks)
{
    const int runs = 39, n = 6;
    std::vector<double> data(static_cast<std::size_t>(n));
    std::iota(data.begin(), data.end(), 1.0);
    int seedAsked = 0;
    CLocalSimulation simulation(&AddDraws, runs, CRankRule::FromEachEnd, [&] {
        ++seedAsked; // under the drawing's lock
        return 41u;
    });
    EXPECT_FALSE(simulation.Drawn());
    EXPECT_EQ(simulation.Runs(), runs);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] { simulation.Draw(data, 48, 1.0); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(simulation.Drawn());
    EXPECT_EQ(seedAsked, 1);
    EXPECT_TRUE(simulation.Error().empty());

    CPermutationRandom random(static_cast<std::uint64_t>(SeedClock()) + 41u);
    const CLocalRuns expected(data, runs, &AddDraws, random, 48, 1.0);
    const CLocalRuns& drawn = simulation.Drawing();
    ASSERT_EQ(drawn.GetStride(), 48u);
    for (int r = 0; r <= runs; ++r)
        EXPECT_EQ(drawn.Run(r), expected.Run(r)) << "run " << r;

    // A location's envelope over the runs: the smallest and the largest of
    // its values in runs 1..R.
    std::vector<double> buffer(static_cast<std::size_t>(runs));
    for (int j = 0; j < n; ++j) {
        const CEnvelope e = simulation.EnvelopeAt([&](int r) { return drawn.Value(r, j); }, buffer);
        const double* v = drawn.Location(j);
        EXPECT_EQ(e.p005, *std::min_element(v + 1, v + runs + 1)) << j;
        EXPECT_EQ(e.p995, *std::max_element(v + 1, v + runs + 1)) << j;
    }

    // Drawn, a second call draws nothing; the runs can be taken out.
    simulation.Draw(std::vector<double>(static_cast<std::size_t>(n), 100.0));
    EXPECT_EQ(seedAsked, 1);
    const CLocalRuns taken = simulation.TakeDrawing();
    EXPECT_EQ(taken.Run(runs), expected.Run(runs));
}

// A null model that cannot draw leaves no runs and says why; the simulation
// counts as drawn (the rows waiting for it go on, and the result tells the
// failure).
TEST(LocalSimulation, AFailedDrawingKeepsItsReasonAndNoRuns)
{
    CLocalSimulation simulation(&FailingModel, 5, CRankRule::FromEachEnd, nullptr);
    const std::vector<double> data {1.0, 2.0, 3.0};
    simulation.Draw(data);
    EXPECT_TRUE(simulation.Drawn());
    EXPECT_EQ(simulation.Error(), "no memory for the runs");
    EXPECT_EQ(simulation.Drawing().GetLocationCount(), 0);
}
