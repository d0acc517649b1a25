// Decay calibration: densities of a pair fixture against
// tools/verify/calibration_reference.py (numpy; sklearn KernelDensity agrees
// for the Normal kernel), normalisation, the refusals that write nothing,
// the worker with a recording owner (success, a stop that leaves no file and
// no callback, a reading failure that names its reason), and the graph ticks.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "platform/Executor.h"
#include "platform/HostServices.h"
#include "routines/common/DecayCalibration.h"
#include "routines/common/DecayFunction.h"
#include "tests/support/ExecutorFailures.h"
#include "tests/support/PointSources.h"
#include "tests/support/TestFolder.h"

namespace {
// Origins as x, y; destinations as weight, intensity.
std::unique_ptr<CPointSet> Pairs(int n = 40)
{
    // Forty pairs by default, computed without random numbers so that the reference values can be
    // reproduced. Changing a constant here invalidates the density lists of the first test and the
    // largest distance of 4172.966 ft used there.
    std::vector<TestRecord> records;
    for (int i = 0; i < n; ++i) {
        const double ox = 1000.0 + 37.0 * i, oy = 500.0 + 11.0 * (i % 7);
        // Lengths lie from 300 ft up to just under 4300 ft, and the power 1.5 crowds them towards
        // the short end. For i = 0 the length is 300; for i = 1 it is 300 + 4000 * 0.618034^1.5,
        // about 2243.5.
        const double d = 300.0 + 4000.0 * std::pow(std::fmod(i * 0.618034, 1.0), 1.5);
        records.push_back(TestRecord{ox, oy, ox + d * std::cos(i * 0.7), oy + d * std::sin(i * 0.7), 0.0});
    }
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    // The destination travels in the weight and intensity fields, so both must be declared present
    // for the set to carry it.
    source.m_hasWeight = source.m_hasIntensity = 1;
    return std::make_unique<CPointSet>(source);
}

// Progress sink for calling CalibrateDecay directly. It keeps the last percentage, the number of
// steps and the status texts, and never asks for a stop unless a test sets stop.
struct Silent : CCalibrationProgress {
    void Progress(int percent) override { last = percent; }
    void Step() override { ++steps; }
    void Status(const std::string& text) override { statuses.push_back(text); }
    bool Stopping() const override { return stop; }
    int last = -1, steps = 0;
    bool stop = false;
    std::vector<std::string> statuses;
};

// The base kernel that the tests vary: a fixed bandwidth of 0.25 miles (1320 ft) and ten bins by
// count. The argument is the output type as a number; in the first test 0 gives densities that sum
// to the number of pairs, 1 densities that are not normalised, and 2 probabilities that sum to 1.
CKernelParams Normal(int calculate)
{
    CKernelParams k;
    k.kernel.kernel = KernelType::Normal;
    k.kernel.bandwidth = Bandwidth::Fixed;
    k.kernel.interval = 0.25;
    k.kernel.intervalUnit = MeasureUnit::Miles;
    k.kernel.outUnit = MeasureUnit::Miles;
    k.calculation = static_cast<DensityCalculation>(calculate);
    k.binsBy = BinsBy::Count;
    k.binCount = 10;
    return k;
}

// For files of exactly ten bins. A wrong count is reported with the reader's error but does not
// stop the test, since a function that returns a value cannot use ASSERT. The distances are handed
// over only if a place for them is given.
std::vector<double> ReadBack(const std::string& file, std::vector<double>* distances = nullptr)
{
    std::vector<double> d, p;
    int sample = 0, unit = 0;
    double factor = 0;
    std::string error;
    EXPECT_EQ(ReadCalibrationFile(file, d, p, sample, error, factor, unit), 10) << error;
    if (distances)
        *distances = d;
    return p;
}
} // namespace

TEST(DecayCalibration, DensitiesOfEachOutputTypeAndTheAdaptiveQuartic)
{
    // The relative, absolute and probability lists are one curve on three scales. In the first bin
    // 3.2514941 / 40 = 0.0812874, and 3.2514941 * 607.1098636 / 40 = 49.3503542. New reference
    // values for one list therefore mean new values for the other two.
    const std::vector<double> relative = {49.350354166780974, 59.775382975677346, 67.65590206089585, 72.07511032867647,
                                          72.83333348666862,  70.32725195385945,  65.25187844076588, 58.32524436716723,
                                          50.16977459192383,  41.34563330222454};
    const std::vector<double> absolute = {3.2514941335661716, 3.9383568843344694, 4.457572237651874, 4.748735897980131,
                                          4.79869213824973,   4.633576618011933,  4.299180898222162, 3.842813148974565,
                                          3.3054824128857505, 2.724095630123219};
    const std::vector<double> probabilities = {0.0812873533391543,  0.09845892210836174, 0.11143930594129685,
                                               0.11871839744950329, 0.11996730345624323, 0.11583941545029833,
                                               0.10747952245555405, 0.09607032872436413, 0.08263706032214377,
                                               0.06810239075308047};
    // Belongs to the adaptive quartic kernel with output type 1, so these values are not
    // normalised either and cannot be compared with the three lists above.
    const std::vector<double> quartic = {194.927594390364,   1507.055309418678,  766.8353458785308, 485.1292378076397,
                                         440.56076029037075, 486.6751417591271,  342.4185202160345, 285.4084271485267,
                                         274.47417600916015, 168.76669065568453};
    std::unique_ptr<CPointSet> pairs = Pairs();
    TestFolder folder;
    for (int calculate : {0, 1, 2}) {
        Silent progress;
        CExecutor executor;
        const std::string file = folder / ("curve" + std::to_string(calculate) + ".txt");
        EXPECT_EQ(CalibrateDecay(*pairs, Normal(calculate), file, 1, executor, progress), "");
        EXPECT_EQ(progress.last, 100);
        EXPECT_EQ(progress.statuses.back(), "Done!");
        std::vector<double> bins;
        const std::vector<double> p = ReadBack(file, &bins);
        double sum = 0.0;
        for (int i = 0; i < 10; ++i) {
            const double expected = calculate == 0 ? absolute[i] : calculate == 1 ? relative[i] : probabilities[i];
            EXPECT_NEAR(p[static_cast<std::size_t>(i)], expected, 6e-7) << i;
            sum += p[static_cast<std::size_t>(i)];
        }
        // Absolute densities are scaled to the 40 pairs and probabilities to 1. Relative densities
        // have no fixed total, so 607.1098636 is simply the sum of the ten reference values.
        EXPECT_NEAR(sum, calculate == 0 ? 40.0 : calculate == 2 ? 1.0 : 607.1098636, 1e-5);
        // Bins by number from 0 in steps of the largest distance / 10, read back in metres.
        EXPECT_NEAR(bins[3], 3 * 4172.966071286364 / 10 * 0.3048, 1e-3);
    }
    // Adaptive bandwidth with a minimum sample of 10 of the 40 pairs; the width then differs from
    // bin to bin. The output type is 128, a dbf table, so this run also covers the second file
    // format and the sample size read back from it.
    CKernelParams adaptive = Normal(1);
    adaptive.kernel.kernel = KernelType::Quartic;
    adaptive.kernel.bandwidth = Bandwidth::Adaptive;
    adaptive.kernel.minSample = 10;
    Silent progress;
    CExecutor executor;
    ASSERT_EQ(CalibrateDecay(*pairs, adaptive, folder / "quartic.dbf", 128, executor, progress), "");
    std::vector<double> d, p;
    int sample = 0, unit = 0;
    double factor = 0;
    std::string error;
    ASSERT_EQ(ReadCalibrationFile(folder / "quartic.dbf", d, p, sample, error, factor, unit), 10) << error;
    EXPECT_EQ(sample, 40);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(p[static_cast<std::size_t>(i)], quartic[static_cast<std::size_t>(i)], 1e-6) << i;
}

// The cases share one output name, so a file left by one of them would also fail those after it.
// Each is refused with its message as the return value, not by an exception.
TEST(DecayCalibration, RefusalsWriteNothing)
{
    std::unique_ptr<CPointSet> pairs = Pairs();
    TestFolder folder;
    struct Case {
        const char* what;
        CKernelParams kernel;
        // Output types used in these tests are 1 for text and 128 for dbf. Type 2 is neither, and
        // it is refused with the bare message, without the file name and reason that follow when a
        // real write fails.
        int type;
        const char* error;
    };
    CKernelParams noBins = Normal(0);
    noBins.binCount = 0;
    CKernelParams negativeBins = Normal(0);
    negativeBins.binCount = -5;
    CKernelParams zeroDistance = Normal(0);
    // Switching to BinsBy::Distance makes binDistance count; the ten bins set by Normal no longer
    // matter.
    zeroDistance.binsBy = BinsBy::Distance;
    zeroDistance.binDistance = 0.0;
    // Five miles are 26400 ft, while the longest pair measures about 4173 ft, so not even one step
    // fits into the data.
    CKernelParams wide = Normal(0);
    wide.binsBy = BinsBy::Distance;
    wide.binDistance = 5.0; // miles: beyond the largest distance
    CKernelParams zeroBandwidth = Normal(0);
    zeroBandwidth.kernel.interval = 0.0;
    const Case cases[] = {
        {"no bins", noBins, 1, "The number of bins must be at least 1."},
        {"negative bins", negativeBins, 1, "The number of bins must be at least 1."},
        {"bins 0 apart", zeroDistance, 1, "The distance between bins must be greater than 0."},
        {"bins wider than the data", wide, 1, "No bins: the distance between bins is larger than the largest distance."},
        {"no bandwidth", zeroBandwidth, 1, "The interval of a fixed bandwidth must be greater than 0."},
        {"no output type", Normal(0), 2, "Unable to create output file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Silent progress;
        CExecutor executor;
        EXPECT_EQ(CalibrateDecay(*pairs, c.kernel, folder / "out.txt", c.type, executor, progress), c.error);
        EXPECT_FALSE(std::filesystem::exists(folder / "out.txt"));
    }
    Silent progress;
    CExecutor executor;
    EXPECT_EQ(CalibrateDecay(*pairs, Normal(0), "", 1, executor, progress), "Unable to create output file!");
}

// A curve whose file cannot be written (its name taken by a folder) is
// noted for the session (a scripted session ends with status 3) and the
// folder is left as it was; a refused calibration writes nothing and notes
// no write.
TEST(DecayCalibration, AFileThatCannotBeWrittenIsNotedForTheSession)
{
    std::unique_ptr<CPointSet> pairs = Pairs();
    TestFolder folder;
    for (const auto& [name, type] : {std::pair {"curve.txt", 1}, std::pair {"curve.dbf", 128}}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directories(folder / name);
        // The note of a failed write is shared by the whole session. Clearing it first ties the
        // later AnyWriteFailed() to this file and not to the previous one.
        ClearWriteFailures();
        Silent progress;
        CExecutor executor;
        // The file and the reason.
        const std::string error = CalibrateDecay(*pairs, Normal(0), folder / name, type, executor, progress);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the message. The path and the system's reason follow and are looked for
        // separately.
        EXPECT_EQ(error.rfind("Unable to create output file! ", 0), 0u) << error;
        EXPECT_NE(error.find(folder / name), std::string::npos) << error;
        EXPECT_NE(error.find(std::strerror(EISDIR)), std::string::npos) << error;
        EXPECT_TRUE(AnyWriteFailed());
        EXPECT_TRUE(std::filesystem::is_directory(folder / name));
        // A directory that is still empty also shows that no partial or temporary file was left
        // inside it.
        EXPECT_TRUE(std::filesystem::is_empty(folder / name));
    }
    // The loop has just left a failure noted on purpose; without this the last expectation would
    // see that one.
    ClearWriteFailures();
    CKernelParams noBins = Normal(0);
    noBins.binCount = 0;
    Silent progress;
    CExecutor executor;
    EXPECT_EQ(CalibrateDecay(*pairs, noBins, folder / "refused.txt", 1, executor, progress),
        "The number of bins must be at least 1.");
    EXPECT_FALSE(AnyWriteFailed());
}

// The width must reach the k nearest differences, whatever their sign. The sample size arrives as
// a fraction and is cut, not rounded: 3.7 counts as 3, and the third smallest of 1, 2, 3, 4 is 3.
TEST(DecayCalibration, AdaptiveWidth)
{
    // |d| sorted: 1 2 3 4; two bins: step 1; k = 3 needs w = 3.
    EXPECT_EQ(CalibrationAdaptiveWidth({-4, 1, -2, 3}, 3.7, 2), 3.0);
    // If all differences are zero, the sample is reached at width 0; the result is 1 instead, as
    // it is below for a sample size of 0, so the width stays positive.
    EXPECT_EQ(CalibrationAdaptiveWidth({0, 0, 0}, 2, 5), 1.0);
    EXPECT_EQ(CalibrationAdaptiveWidth({1, 2}, 0, 5), 1.0);
    // k above the count: every difference.
    EXPECT_EQ(CalibrationAdaptiveWidth({2, 4}, 50, 1), 4.0);
}

namespace {
// The calibration calls this from its own threads while the test reads it from another, so the
// fields are guarded by the mutex, which is public for the tests to lock. SetOwner takes a plain
// pointer; the tests declare the owner before the worker so that it is destroyed after it.
class RecordingOwner : public CCalibrationOwner {
public:
    void SetProgress(int percent) override
    {
        std::lock_guard<std::mutex> g(mutex);
        progress = percent;
    }
    void StepProgress() override
    {
        std::lock_guard<std::mutex> g(mutex);
        ++progress;
    }
    void SetStatusText(const std::string& text) override
    {
        std::lock_guard<std::mutex> g(mutex);
        statuses.push_back(text);
    }
    void Finished(const std::string& error) override
    {
        std::lock_guard<std::mutex> g(mutex);
        finished.push_back(error);
    }
    std::mutex mutex;
    int progress = -1;
    std::vector<std::string> statuses;
    std::vector<std::string> finished;
};

// Polls every 2 ms and gives up after 60 seconds, so a worker that hangs fails the test and does
// not block the suite. The steady clock keeps the limit independent of changes to the system time.
bool WaitEnd(const CJtcCalibrationThread& worker)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!worker.HasEnded()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Inputs for a comma-separated file whose columns are origin x, origin y, destination x,
// destination y, the order WritePairs uses. The kernel is Normal(0), so a finished curve sums to
// the number of pairs; the bin count replaces the ten that Normal sets.
std::shared_ptr<CCalibrationInputs> TextInputs(const std::string& data, const std::string& output, int bins)
{
    auto inputs = std::make_shared<CCalibrationInputs>();
    CDataFileInfo info;
    info.DescribeText(data, ",", 4, 0);
    inputs->files.AddFile(&info);
    for (int slot = 0; slot < 4; ++slot)
        inputs->files.SetVariable(slot, 0, slot, "<None>");
    inputs->coordinateIndex = 1; // projected
    inputs->dataUnit = DATA_FEET;
    inputs->kernel = Normal(0);
    inputs->kernel.binCount = bins;
    inputs->outputFile = output;
    inputs->outputType = 1;
    return inputs;
}

// Origins stay below x = 1097 and y = 2089 while destinations start at 1500 and 2500, so no pair
// has length zero. The first line is 1000,2000,1500,2500.
void WritePairs(const std::string& path, int n)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < n; ++i)
        out << 1000 + i % 97 << "," << 2000 + i % 89 << "," << 1500 + (i * 37) % 4000 << "," << 2500 + (i * 53) % 3000 << "\r\n";
}
// A calibration of folder/pairs.txt into folder/curve.txt over `bins` bins,
// telling `owner`; not started.
std::shared_ptr<CJtcCalibrationThread> Calibration(RecordingOwner& owner, const TestFolder& folder, int bins)
{
    auto worker = std::make_shared<CJtcCalibrationThread>();
    worker->SetOwner(&owner);
    worker->SetInputs(TextInputs(folder / "pairs.txt", folder / "curve.txt", bins));
    return worker;
}

// Runs the calibration to its end: its owner is told once, with `error`, and
// no curve is written.
void ExpectFailure(
    CJtcCalibrationThread& worker, RecordingOwner& owner, const TestFolder& folder, const std::string& error)
{
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitEnd(worker));
    {
        // Locked only for the look at the callbacks. Since the worker has already ended, a count
        // of one means that the owner was told before the end and not told twice.
        std::lock_guard<std::mutex> g(owner.mutex);
        ASSERT_EQ(owner.finished.size(), 1u);
        EXPECT_EQ(owner.finished[0], error);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "curve.txt"));
}
} // namespace

TEST(CJtcCalibrationThread, WritesTheCurveAndTellsItsOwner)
{
    TestFolder folder;
    WritePairs(folder / "pairs.txt", 1000);
    RecordingOwner owner;
    auto worker = Calibration(owner, folder, 100);
    ASSERT_TRUE(worker->Start());
    ASSERT_TRUE(WaitEnd(*worker));
    std::lock_guard<std::mutex> g(owner.mutex);
    ASSERT_EQ(owner.finished.size(), 1u);
    EXPECT_EQ(owner.finished[0], "");
    EXPECT_EQ(owner.progress, 100);
    EXPECT_EQ(owner.statuses.front(), "Reading data, please wait...");
    std::vector<double> d, p;
    int sample = 0, unit = 0;
    double factor = 0;
    std::string error;
    ASSERT_EQ(ReadCalibrationFile(folder / "curve.txt", d, p, sample, error, factor, unit), 100) << error;
    EXPECT_EQ(sample, 1000);
    double sum = 0;
    for (double v : p)
        sum += v;
    // Absolute densities again: the hundred bins together add up to the 1000 pairs.
    EXPECT_NEAR(sum, 1000.0, 1e-3);
}

// The size matters: 20000 pairs and 100000 bins make up to two billion combinations. With a small
// input the calibration could finish before Stop() takes effect, and the owner would then be
// called and the file written.
TEST(CJtcCalibrationThread, AStopLeavesNoFileAndNoCallback)
{
    TestFolder folder;
    WritePairs(folder / "pairs.txt", 20000);
    RecordingOwner owner;
    auto worker = std::make_shared<CJtcCalibrationThread>();
    worker->SetOwner(&owner);
    worker->SetInputs(TextInputs(folder / "pairs.txt", folder / "curve.txt", 100000));
    ASSERT_TRUE(worker->Start());
    // Cancel once the kernel step has begun.
    for (int i = 0; i < 20000; ++i) {
        {
            // The lock ends with the inner block, before the sleep, so the worker can go on adding
            // statuses. The text must equal the worker's status exactly; if it were changed there,
            // this loop would run through its 20000 waits, at least 20 seconds, before stopping
            // the worker.
            std::lock_guard<std::mutex> g(owner.mutex);
            if (!owner.statuses.empty() && owner.statuses.back() == "Performing kernel density interpolation, please wait...")
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker->Stop();
    ASSERT_TRUE(WaitEnd(*worker));
    std::lock_guard<std::mutex> g(owner.mutex);
    EXPECT_TRUE(owner.finished.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "curve.txt"));
}

TEST(CJtcCalibrationThread, AReadingFailureIsReportedNotTakenForSuccess)
{
    TestFolder folder;
    RecordingOwner owner;
    auto worker = std::make_shared<CJtcCalibrationThread>();
    worker->SetOwner(&owner);
    auto inputs = TextInputs(folder / "pairs.txt", folder / "curve.txt", 10);
    // Takes back the column that TextInputs gave to slot 0. No pairs.txt is written in this test,
    // so the expected message also shows that the absent column is noticed before the absent file.
    inputs->files.SetVariable(0, -1, -1, "<None>"); // no origin X
    worker->SetInputs(inputs);
    ExpectFailure(
        *worker, owner, folder, "Unable to read the origin/destination pairs: No data set: no column is given for X.");
    // No inputs at all.
    RecordingOwner second;
    auto bare = std::make_shared<CJtcCalibrationThread>();
    bare->SetOwner(&second);
    // Starting without inputs succeeds; the failure reaches the owner through Finished, as with a
    // bad input, and not through the return value of Start().
    ASSERT_TRUE(bare->Start());
    ASSERT_TRUE(WaitEnd(*bare));
    std::lock_guard<std::mutex> g(second.mutex);
    ASSERT_EQ(second.finished.size(), 1u);
    EXPECT_EQ(second.finished[0], "Insufficient data! Please try again.");
}

TEST(GraphTick, RulesByRange)
{
    // The pairs close together mark where the rule changes: 15 gives ticks of 1 but 16 gives 5,
    // and 3 gives 0.3 but 3.5 gives 1. Elsewhere the tick is a tenth of the range, rounded up: 51
    // gives 5.1 and so 6, 0.25 gives 0.025 and so 0.03.
    struct Case {
        double range, tick;
        int decimals;
    } cases[] = {{2.5, 0.3, 1}, {120.0, 12.0, 0}, {51.0, 6.0, 0}, {50.0, 5.0, 0}, {16.0, 5.0, 0}, {15.0, 1.0, 0},
                 {3.5, 1.0, 0}, {3.0, 0.3, 1},  {1.0, 0.1, 2}, {0.25, 0.03, 2}, {0.04, 0.004, 3}};
    for (const Case& c : cases) {
        // Starting values that no case expects, so an output that GraphTick leaves unset fails the
        // comparison.
        double tick = 0;
        int decimals = -1;
        GraphTick(c.range, tick, decimals);
        EXPECT_NEAR(tick, c.tick, 1e-12) << c.range;
        EXPECT_EQ(decimals, c.decimals) << c.range;
    }
}

// The calibration runs on a thread of its own and spreads its bins over
// workers: a worker's failure is the error its owner is told (no curve is
// written), and a thread the system refuses is a start that fails.
TEST(CJtcCalibrationThread, AWorkersFailureIsTheOwnersErrorAndARefusedThreadAFailedStart)
{
    TestFolder folder;
    WritePairs(folder / "pairs.txt", 1000);
    {
        // Stands before the calibration is built and lasts to the end of the block, so the
        // simulated failure is in force for the whole run and is gone before the next block
        // begins.
        FailingWorkers failing;
        RecordingOwner owner;
        ExpectFailure(*Calibration(owner, folder, 100), owner, folder, "a worker failed (simulated)");
    }
    {
        RefusedThreads refused;
        RecordingOwner owner;
        auto worker = Calibration(owner, folder, 100);
        // A refused start leaves HasEnded() false, since nothing ever ran. Waiting for the end
        // after a failed Start() would therefore last until the time limit, so callers must check
        // the return value first.
        EXPECT_FALSE(worker->Start());
        EXPECT_FALSE(worker->HasEnded());
    }
}
