// The spatial Poisson-Gamma regression: iterations per second of the chain of
// one block (CAR and SAR, n = 400 and 2,000; each iteration is O(n^2), no
// n x n matrix besides W), and the eigenvalues of D^-1/2 W D^-1/2 for n = 500
// to 2,000 (Householder-QL on one thread; compare numpy.linalg.eigvalsh on
// one thread: tools/verify/spatial_eigen_timing.py). The same model in JAGS:
// tools/verify/spatial_jags.R. The variants on the precision path (normal,
// Poisson-lognormal and logit for CAR and SAR, Conway-Maxwell Poisson for
// CAR) on the same layouts; their JAGS models: tools/verify/spatial_variants_reference.R.
//
// The spatial logit (CAR, SAR) and Conway-Maxwell Poisson (CAR) chains at
// n = 400 also run as whole processes beside JAGS on the same models, data
// and number of iterations (tools/bench/spatial_jags.R):
//   bench_spatial_regression --export DIR      (DIR/spatial_400.csv: ID, X, Y, HIT, COUNT, X1, X2)
//   bench_spatial_regression --chain logit-car|logit-sar|compois-car [ITERATIONS]
//   Rscript tools/bench/spatial_jags.R DIR/spatial_400.csv logit-car|logit-sar|compois-car [ITERATIONS]
// A chain prints its time, iterations per second, posterior means, its heap
// allocations (the whole chain after its set-up, and per evaluation of each
// conditional density at the last state) and its peak memory.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/CountAllocations.h"
#include "platform/Executor.h"
#include "routines/spatialregression/SpatialChain.h"
#include "routines/spatialregression/SpatialModelChain.h"
#include "routines/spatialregression/SpatialWeights.h"

namespace {

// n records on a jittered square grid one mile apart, weights exp(-d).
struct Layout {
    std::vector<double> w;
    std::vector<double> x, y;
    CSpatialBlock block;

    // The counts cut to 0 and 1 (the logit's dependent).
    void CutToBinary()
    {
        for (double& v : block.y)
            v = v > 0.0 ? 1.0 : 0.0;
    }

    explicit Layout(int n)
    {
        std::uint64_t state = 20261213;
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        x.resize(static_cast<size_t>(n));
        y.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            x[static_cast<size_t>(i)] = i % side + 0.6 * bench::Uniform(state) - 0.3;
            y[static_cast<size_t>(i)] = i / side + 0.6 * bench::Uniform(state) - 0.3;
        }
        w.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                w[static_cast<size_t>(i) * n + j] = std::hypot(x[static_cast<size_t>(i)] - x[static_cast<size_t>(j)],
                                                               y[static_cast<size_t>(i)] - y[static_cast<size_t>(j)]);
        CWeightDecay decay;
        decay.zeroDistance = 0.005;
        CExecutor executor;
        DistancesToWeights(w, n, decay, executor);
        block.n = n;
        block.w = w.data();
        block.s = RowSums(w, n, executor);
        block.mu = WeightSpectrum(w, block.s, n).mu;
        block.columns = {std::vector<double>(static_cast<size_t>(n), 1.0), std::vector<double>(static_cast<size_t>(n)),
                         std::vector<double>(static_cast<size_t>(n))};
        block.exposure.assign(static_cast<size_t>(n), 1.0);
        block.y.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const auto s = static_cast<size_t>(i);
            block.columns[1][s] = 2.0 * bench::Uniform(state) - 1.0;
            block.columns[2][s] = 2.0 * bench::Uniform(state);
            const double mu = std::exp(0.5 + 0.6 * block.columns[1][s] - 0.4 * block.columns[2][s]);
            // Poisson by counting exponential gaps.
            int count = 0;
            for (double t = -std::log(bench::Uniform(state)); t < mu; t -= std::log(bench::Uniform(state)))
                ++count;
            block.y[s] = count;
        }
    }
};

void RunChain(benchmark::State& state, int form)
{
    const int n = static_cast<int>(state.range(0));
    const int iterations = n >= 2000 ? 60 : 400;
    Layout layout(n);
    CSpatialChainSettings settings;
    settings.form = form;
    settings.iterations = iterations;
    settings.burnIn = iterations / 2;
    long long done = 0;
    for (auto _ : state) {
        CRandomGenerator gamma(3949293);
        CSliceUniformStream uniform;
        CSpatialChain chain(gamma, uniform);
        std::vector<double> beta(3, 0.0);
        CSpatialDraws draws;
        chain.Run(layout.block, settings, beta, draws, [](int) { return true; });
        benchmark::DoNotOptimize(draws.logLikelihoodSum);
        // The tuning iterations are iterations too.
        done += iterations + 49;
    }
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

void BM_ChainCar(benchmark::State& state)
{
    RunChain(state, CSpatialChainSettings::CAR);
}
void BM_ChainSar(benchmark::State& state)
{
    RunChain(state, CSpatialChainSettings::SAR);
}
BENCHMARK(BM_ChainCar)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainSar)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

// A variant's chain on the precision path; binary: the counts cut to 0 and 1.
template <class Chain> void RunVariant(benchmark::State& state, int form, bool binary)
{
    const int n = static_cast<int>(state.range(0));
    const int iterations = n >= 2000 ? 60 : 400;
    Layout layout(n);
    if (binary)
        layout.CutToBinary();
    CSpatialChainSettings settings;
    settings.form = form;
    settings.precisionForm = true;
    settings.iterations = iterations;
    settings.burnIn = iterations / 2;
    long long done = 0, allocations = 0;
    for (auto _ : state) {
        CRandomGenerator gamma(3949293);
        CSliceUniformStream uniform;
        Chain chain(gamma, uniform);
        std::vector<double> beta(3, 0.0);
        CSpatialDraws draws;
        const long long before = bench::Allocations();
        chain.Run(layout.block, settings, beta, draws, [](int) { return true; });
        allocations = bench::Allocations() - before;
        benchmark::DoNotOptimize(draws.chains[0][0]);
        done += iterations + Chain::kTuningIterations;
    }
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
    // The chain's heap allocations (its set-up and the draws' storage included).
    state.counters["allocs/iteration"] =
        static_cast<double>(allocations) / static_cast<double>(iterations + Chain::kTuningIterations);
}

void BM_NormalCar(benchmark::State& state)
{
    RunVariant<CSpatialNormalChain>(state, CSpatialChainSettings::CAR, false);
}
void BM_NormalSar(benchmark::State& state)
{
    RunVariant<CSpatialNormalChain>(state, CSpatialChainSettings::SAR, false);
}
void BM_LognormalCar(benchmark::State& state)
{
    RunVariant<CSpatialLognormalChain>(state, CSpatialChainSettings::CAR, false);
}
void BM_LognormalSar(benchmark::State& state)
{
    RunVariant<CSpatialLognormalChain>(state, CSpatialChainSettings::SAR, false);
}
void BM_LogitCar(benchmark::State& state)
{
    RunVariant<CSpatialLogitChain>(state, CSpatialChainSettings::CAR, true);
}
void BM_LogitSar(benchmark::State& state)
{
    RunVariant<CSpatialLogitChain>(state, CSpatialChainSettings::SAR, true);
}
void BM_ComPoissonCar(benchmark::State& state)
{
    RunVariant<CSpatialComPoissonChain>(state, CSpatialChainSettings::CAR, false);
}
BENCHMARK(BM_NormalCar)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalSar)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LognormalCar)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LognormalSar)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogitCar)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogitSar)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComPoissonCar)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_Eigenvalues(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Layout layout(n);
    for (auto _ : state) {
        const CWeightSpectrum spectrum = WeightSpectrum(layout.w, layout.block.s, n);
        benchmark::DoNotOptimize(spectrum.conditionCD);
    }
}
// Each iteration decomposes two n x n matrices (the distance matrix and CD-1).
BENCHMARK(BM_Eigenvalues)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

constexpr int kChainRecords = 400;

int ExportLayout(const std::string& folder)
{
    const std::string path = folder + "/spatial_" + std::to_string(kChainRecords) + ".csv";
    Layout layout(kChainRecords);
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "%s: cannot be written: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(out, "ID,X,Y,HIT,COUNT,X1,X2\n");
    for (int i = 0; i < layout.block.n; ++i) {
        const auto s = static_cast<size_t>(i);
        std::fprintf(out, "%d,%.17g,%.17g,%d,%.17g,%.17g,%.17g\n", i + 1, layout.x[s], layout.y[s],
                     layout.block.y[s] > 0.0 ? 1 : 0, layout.block.y[s], layout.block.columns[1][s],
                     layout.block.columns[2][s]);
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

// Heap allocations per call of f, over `calls` calls.
template <class F> double AllocationsPerCall(int calls, F f)
{
    double sink = 0.0;
    const long long before = bench::Allocations();
    for (int r = 0; r < calls; ++r)
        sink += f(r);
    const long long after = bench::Allocations();
    benchmark::DoNotOptimize(sink);
    return static_cast<double>(after - before) / calls;
}

void PrintMean(const char* name, const std::vector<double>& draws)
{
    double sum = 0.0, squares = 0.0;
    for (const double v : draws)
        sum += v;
    const double mean = sum / static_cast<double>(draws.size());
    for (const double v : draws)
        squares += (v - mean) * (v - mean);
    std::printf("  %-7s mean %.5f sd %.5f\n", name, mean, std::sqrt(squares / static_cast<double>(draws.size() - 1)));
}

// One chain at n = 400 as a whole process: the tuning iterations, then
// `iterations`, the first half burned in, on one thread.
template <class Chain> int RunOneChain(const char* name, int form, bool binary, int iterations)
{
    Layout layout(kChainRecords);
    if (binary)
        layout.CutToBinary();
    double weightSum = 0.0;
    for (const double v : layout.w)
        weightSum += v;
    CSpatialChainSettings settings;
    settings.form = form;
    settings.precisionForm = true;
    settings.iterations = iterations;
    settings.burnIn = iterations / 2;
    CRandomGenerator gamma(3949293);
    CSliceUniformStream uniform;
    Chain chain(gamma, uniform);
    std::vector<double> beta(3, 0.0);
    CSpatialDraws draws;
    // The draws' storage is made before the count starts.
    draws.chains.assign(static_cast<size_t>(3 + SLOT_BETA), std::vector<double>(static_cast<size_t>(iterations)));
    draws.phiSums.assign(static_cast<size_t>(kChainRecords), 0.0);
    const double cpuStart = bench::ProcessorMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    const long long allocationsBefore = bench::Allocations();
    chain.Run(layout.block, settings, beta, draws, [](int) { return true; });
    const long long chainAllocations = bench::Allocations() - allocationsBefore;
    const double milliseconds = bench::MillisecondsSince(start);
    const double cpu = bench::ProcessorMilliseconds() - cpuStart;
    const int total = iterations + Chain::kTuningIterations;
    std::printf("%s: n %d, %d tuning + %d iterations (%d burned in), 1 thread, sum of W %.10g\n", name,
                kChainRecords, Chain::kTuningIterations, iterations, settings.burnIn, weightSum);
    std::printf("chain: %.3f s wall, %.3f s cpu, %.1f iterations/s (cpu %.1f)\n", milliseconds / 1000.0, cpu / 1000.0,
                total / (milliseconds / 1000.0), total / (cpu / 1000.0));
    const char* names[] = {"b[1]", "b[2]", "b[3]"};
    for (int k = 0; k < 3; ++k)
        PrintMean(names[k], draws.chains[static_cast<size_t>(SLOT_BETA + k)]);
    PrintMean(binary ? "tau" : "nu", draws.chains[SLOT_TAUPSI]);
    PrintMean("tauphi", draws.chains[SLOT_TAUPHI]);
    PrintMean("rho", draws.chains[SLOT_RHO]);
    std::printf("heap allocations: %lld in the chain (%.2f an iteration)\n", chainAllocations,
                static_cast<double>(chainAllocations) / total);
    // Each conditional density at the last state, 100 evaluations each.
    const double phiAllocs = AllocationsPerCall(100, [&](int r) { return chain.LogCondPhi(r, 0.01 * r); });
    const double betaAllocs =
        AllocationsPerCall(100, [&](int r) { return chain.LogCondCoefficient(r % 3, beta[static_cast<size_t>(r % 3)] + 1e-4 * r); });
    const double rhoAllocs = AllocationsPerCall(100, [&](int r) { return chain.LogCondRho(0.005 + 0.0099 * r); });
    std::printf("heap allocations per density evaluation: phi %.2f, coefficient %.2f, rho %.2f", phiAllocs, betaAllocs,
                rhoAllocs);
    if (CRecordEffectModel* effects = chain.Effects()) {
        const double epsAllocs =
            AllocationsPerCall(100, [&](int r) { return effects->LogCondDensityEffect(r, 0.01 * r); });
        std::printf(", record effect %.2f", epsAllocs);
    } else {
        const double nuAllocs = AllocationsPerCall(100, [&](int r) { return chain.LogCondDispersion(0.5 + 0.01 * r); });
        std::printf(", nu %.2f", nuAllocs);
    }
    std::printf("\npeak %.1f MB\n", static_cast<double>(bench::PeakMemoryKb()) / 1024.0);
    return 0;
}

int RunChainByName(const std::string& name, int iterations)
{
    if (name == "logit-car")
        return RunOneChain<CSpatialLogitChain>("logit CAR", CSpatialChainSettings::CAR, true, iterations);
    if (name == "logit-sar")
        return RunOneChain<CSpatialLogitChain>("logit SAR", CSpatialChainSettings::SAR, true, iterations);
    if (name == "compois-car")
        return RunOneChain<CSpatialComPoissonChain>("Conway-Maxwell Poisson CAR", CSpatialChainSettings::CAR, false,
                                                    iterations);
    std::fprintf(stderr, "%s: no such chain (logit-car, logit-sar, compois-car)\n", name.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0)
        return ExportLayout(argv[2]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--chain") == 0) {
        const int iterations = argc == 4 ? std::atoi(argv[3]) : 400;
        if (iterations < 2) {
            std::fprintf(stderr, "%s: not a number of iterations (2 or more)\n", argv[3]);
            return 1;
        }
        return RunChainByName(argv[2], iterations);
    }
    return bench::RunBenchmarks(argc, argv);
}
