// The Poisson-Gamma regression by Markov chain Monte Carlo: the chain of one
// block (N = 2,000, k = 5, 5,000 iterations after the 500 tuning ones), the
// whole routine on N = 50,000 records in 10 blocks of about 2,000, and the
// density pass of one coefficient alone on blocks up to 1,000,000 records
// on 1 and all threads. The figures are iterations and density evaluations
// per second (a density evaluation is one pass over the block: n
// multiply-adds and n exponentials).
//
// The peer is JAGS on the same model, priors and data
// (tools/bench/poisson_gamma_jags.R): `--export FILE` writes the block of
// the chain benchmark as CSV, `--chain [DRAWS]` runs that chain once as a
// whole process and prints its time and posterior means (and writes the kept
// draws to DRAWS), for side-by-side runs:
//   bench_mcmc_regression --export /tmp/nb2000.csv
//   /usr/bin/time -v bench_mcmc_regression --chain
//   /usr/bin/time -v Rscript tools/bench/poisson_gamma_jags.R /tmp/nb2000.csv
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRoutines.h"
#include "bench/BenchSupport.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "routines/regression/CalcRegression.h"
#include "routines/regression/NormalModel.h"
#include "routines/regression/PoissonGammaModel.h"

namespace {

// NB2 counts: four covariates, mean exp(0.3 + 0.2 x1 - 0.3 x2 + 0.1 x3 + 0.25 x4), theta 2.
CMcmcBlock MakeBlock(int n)
{
    std::uint64_t state = 20261212;
    CRandomGenerator gamma(12345);
    CMcmcBlock block;
    block.n = n;
    block.columns.assign(5, std::vector<double>(static_cast<size_t>(n), 1.0));
    block.y.resize(static_cast<size_t>(n));
    block.exposure.assign(static_cast<size_t>(n), 1.0);
    const double b[5] = {0.3, 0.2, -0.3, 0.1, 0.25};
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<size_t>(i);
        double eta = b[0];
        for (int j = 1; j < 5; ++j) {
            block.columns[static_cast<size_t>(j)][s] = 2.0 * bench::Uniform(state) - 1.0;
            eta += b[j] * block.columns[static_cast<size_t>(j)][s];
        }
        const double rate = gamma.Gamma(2.0, 2.0 / std::exp(eta));
        // Poisson by counting exponential gaps.
        int count = 0;
        double total = -std::log(bench::Uniform(state));
        while (total < rate) {
            ++count;
            total -= std::log(bench::Uniform(state));
        }
        block.y[s] = count;
    }
    return block;
}

void BM_BlockChain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int iterations = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    const CMcmcBlock block = MakeBlock(n);
    long long evaluations = 0;
    long long chainIterations = 0;
    for (auto _ : state) {
        CRandomGenerator rates(kMcmcRateSeed);
        CExecutor poolWorkers(threads);
        CDensityPool pool(poolWorkers);
        CPoissonGammaModel model(rates, pool);
        CSliceUniformStream uniform;
        CSliceChain chain(model, uniform);
        model.SetBlock(block);
        CBlockDraws draws;
        RunBlockChain(model, chain, iterations, iterations / 5, draws, nullptr);
        evaluations += model.DensityEvaluations();
        chainIterations += iterations + CSliceChain::kTuningIterations;
        benchmark::DoNotOptimize(draws.logLikelihoodSum);
    }
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(chainIterations), benchmark::Counter::kIsRate);
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(evaluations) * n, benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = static_cast<double>(bench::PeakMemoryKb()) / 1024.0;
}

// The normal model's chain on the same block (the counts as a continuous
// dependent): iterations per second of the normal regression.
void BM_NormalBlockChain(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int iterations = static_cast<int>(state.range(1));
    const CMcmcBlock block = MakeBlock(n);
    long long evaluations = 0;
    long long chainIterations = 0;
    for (auto _ : state) {
        CNormalModel model;
        CSliceUniformStream uniform;
        CSliceChain chain(model, uniform);
        model.SetBlock(block);
        CBlockDraws draws;
        RunBlockChain(model, chain, iterations, iterations / 5, draws, nullptr);
        evaluations += model.DensityEvaluations();
        chainIterations += iterations + CSliceChain::kTuningIterations;
        benchmark::DoNotOptimize(draws.logLikelihoodSum);
    }
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(chainIterations), benchmark::Counter::kIsRate);
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = static_cast<double>(bench::PeakMemoryKb()) / 1024.0;
}

// The whole routine on a dBase table of N records (blocks of 2,000, 10 samples).
void BM_Routine(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int iterations = static_cast<int>(state.range(1));
    const std::string folder = std::filesystem::temp_directory_path() / ("zentrafel-bench-mcmc-" + std::to_string(n));
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/counts.dbf";
    {
        const CMcmcBlock block = MakeBlock(n);
        CDbfFile table;
        table.Create(path);
        table.AddField("Y", CDbfFile::FIELD_INTEGER, 8, 0);
        for (int j = 1; j < 5; ++j)
            table.AddField("X" + std::to_string(j), CDbfFile::FIELD_DECIMAL, 15, 8);
        for (int i = 0; i < n; ++i) {
            table.WriteDouble(i, 0, block.y[static_cast<size_t>(i)]);
            for (int j = 1; j < 5; ++j)
                table.WriteDouble(i, j, block.columns[static_cast<size_t>(j)][static_cast<size_t>(i)]);
        }
        table.Close();
    }
    CRegressionSettings settings;
    settings.dataFileName = path;
    settings.dependentVariable = "Y";
    settings.independentVariables = {"X1", "X2", "X3", "X4"};
    settings.iterations = iterations;
    settings.burnIn = iterations / 5;
    settings.blockSize = 2000;
    settings.blockThreshold = 6000;
    settings.samplesDrawn = 10;
    long long evaluations = 0;
    long long chainIterations = 0;
    static const std::unique_ptr<CPointSet> none = bench::Clustered(0);
    for (auto _ : state) {
        CExecutor executor(0);
        CProgress progress;
        const CMcmcRegressionResult run
            = kMcmcRegressionRoutine.statistic(RoutineInputsOf(*none), settings, executor, progress);
        if (!run.computed)
            state.SkipWithError(run.message.c_str());
        evaluations += run.densityEvaluations;
        chainIterations += static_cast<long long>(run.blocks) * (iterations + CSliceChain::kTuningIterations);
    }
    std::filesystem::remove_all(folder);
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(chainIterations), benchmark::Counter::kIsRate);
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = static_cast<double>(bench::PeakMemoryKb()) / 1024.0;
}

// One coefficient's density pass alone.
void BM_DensityPass(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    CRandomGenerator rates(kMcmcRateSeed);
    CExecutor poolWorkers(threads);
    CDensityPool pool(poolWorkers);
    CPoissonGammaModel model(rates, pool);
    model.SetBlock(MakeBlock(n));
    model.ResetParameters();
    model.DrawLatent();
    double v = 0.0;
    for (auto _ : state) {
        v += 1e-9;
        benchmark::DoNotOptimize(model.LogCondDensity(2, v));
    }
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate);
    // Bytes read per record: the design column, the linear predictor, the rate.
    state.counters["GB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * n * 24.0 / 1e9,
                                                benchmark::Counter::kIsRate);
}

const int kAllThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

} // namespace

BENCHMARK(BM_BlockChain)->Args({2000, 5000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NormalBlockChain)->Args({2000, 5000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Routine)->Args({50000, 5000})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DensityPass)
    ->Args({2000, 1})
    ->Args({200000, 1})
    ->Args({200000, kAllThreads})
    ->Args({1000000, 1})
    ->Args({1000000, kAllThreads})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

namespace {

constexpr int kChainRecords = 2000;
constexpr int kChainIterations = 5000;

int ExportBlock(const char* path)
{
    const CMcmcBlock block = MakeBlock(kChainRecords);
    FILE* out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written\n", path);
        return 1;
    }
    std::fprintf(out, "y,x1,x2,x3,x4\n");
    for (int i = 0; i < block.n; ++i) {
        const auto s = static_cast<size_t>(i);
        std::fprintf(out, "%.17g", block.y[s]);
        for (int j = 1; j < 5; ++j)
            std::fprintf(out, ",%.17g", block.columns[static_cast<size_t>(j)][s]);
        std::fprintf(out, "\n");
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

// One chain as a whole process: 500 tuning and 5,000 iterations, the first
// 1,000 burned in, one thread; prints its time and the posterior means, and
// with a file name writes the kept draws there as CSV (phi, b0 .. b4), for
// tools/bench/mcmc_ess.R.
int RunOneChain(const char* drawsFile)
{
    const CMcmcBlock block = MakeBlock(kChainRecords);
    const auto start = std::chrono::steady_clock::now();
    CRandomGenerator rates(kMcmcRateSeed);
    CExecutor poolWorkers(1);
    CDensityPool pool(poolWorkers);
    CPoissonGammaModel model(rates, pool);
    CSliceUniformStream uniform;
    CSliceChain chain(model, uniform);
    model.SetBlock(block);
    CBlockDraws draws;
    RunBlockChain(model, chain, kChainIterations, kChainIterations / 5, draws, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("chain: %.3f s, %.1f iterations/s, %lld density evaluations\n", seconds,
                (kChainIterations + CSliceChain::kTuningIterations) / seconds, model.DensityEvaluations());
    const char* names[] = {"phi", "b0", "b1", "b2", "b3", "b4"};
    for (size_t r = 0; r < draws.rows.size() && r < 6; ++r) {
        double sum = 0.0, squares = 0.0;
        for (const double v : draws.rows[r])
            sum += v;
        const double mean = sum / static_cast<double>(draws.rows[r].size());
        for (const double v : draws.rows[r])
            squares += (v - mean) * (v - mean);
        std::printf("%s mean %.5f sd %.5f\n", names[r], mean,
                    std::sqrt(squares / static_cast<double>(draws.rows[r].size() - 1)));
    }
    std::printf("peak %.1f MB\n", static_cast<double>(bench::PeakMemoryKb()) / 1024.0);
    if (drawsFile) {
        std::FILE* out = std::fopen(drawsFile, "w");
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", drawsFile);
            return 1;
        }
        const size_t rows = std::min<size_t>(draws.rows.size(), 6);
        for (size_t r = 0; r < rows; ++r)
            std::fprintf(out, r + 1 < rows ? "%s," : "%s\n", names[r]);
        for (size_t i = 0; rows > 0 && i < draws.rows[0].size(); ++i)
            for (size_t r = 0; r < rows; ++r)
                std::fprintf(out, r + 1 < rows ? "%.17g," : "%.17g\n", draws.rows[r][i]);
        if (std::fclose(out) != 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0)
        return ExportBlock(argv[2]);
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "--chain") == 0)
        return RunOneChain(argc == 3 ? argv[2] : nullptr);
    return bench::RunBenchmarks(argc, argv);
}
