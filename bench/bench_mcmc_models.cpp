// The logit and Conway-Maxwell Poisson regressions by Markov chain Monte
// Carlo: the logit chain of one block (N = 2,000, k = 5, 5,000 iterations
// after the 500 tuning ones), the Conway-Maxwell Poisson normaliser
// (evaluations of ln S per second at nu 0.5, 1 and 2) and chain (N = 1,000,
// k = 3, 2,000 iterations), and one density pass of each model on 200,000
// records on 1, 2 and 8 threads. No peer runs these samplers: the figures are
// iterations and density evaluations per second. The heap allocations of 200
// density evaluations after a warm-up are counted apart from the timing
// (allocs/evaluation); a chain counts its allocations as a whole (allocs/chain:
// the kept draws' storage, whatever the number of evaluations).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/Executor.h"
#include "routines/regression/ComPoissonModel.h"
#include "routines/regression/LogitModel.h"
#include "bench/BenchSupport.h"
#include "bench/CountAllocations.h"



namespace {

// Design columns (the intercept and k - 1 uniform covariates on [-1, 1]) and
// the linear predictors of the coefficients b.
CMcmcBlock Design(int n, const std::vector<double>& b, std::vector<double>& eta, std::uint64_t& state)
{
    CMcmcBlock block;
    block.n = n;
    block.columns.assign(b.size(), std::vector<double>(static_cast<size_t>(n), 1.0));
    block.y.resize(static_cast<size_t>(n));
    block.exposure.assign(static_cast<size_t>(n), 1.0);
    eta.assign(static_cast<size_t>(n), b[0]);
    for (int i = 0; i < n; ++i)
        for (size_t j = 1; j < b.size(); ++j) {
            const double x = 2.0 * bench::Uniform(state) - 1.0;
            block.columns[j][static_cast<size_t>(i)] = x;
            eta[static_cast<size_t>(i)] += b[j] * x;
        }
    return block;
}

// 0/1 events with probability 1 / (1 + e^-eta), eta = -0.3 + 0.8 x1 - 0.5 x2 + 0.4 x3 + 0.2 x4.
CMcmcBlock LogitBlock(int n)
{
    std::uint64_t state = 20261212;
    std::vector<double> eta;
    CMcmcBlock block = Design(n, {-0.3, 0.8, -0.5, 0.4, 0.2}, eta, state);
    for (size_t i = 0; i < eta.size(); ++i)
        block.y[i] = bench::Uniform(state) < 1.0 / (1.0 + std::exp(-eta[i])) ? 1.0 : 0.0;
    return block;
}

// Conway-Maxwell Poisson counts, nu = 1.5, eta = 1 + 0.5 x1 - 0.4 x2, by inversion.
CMcmcBlock ComPoissonBlock(int n)
{
    std::uint64_t state = 20261213;
    std::vector<double> eta;
    CMcmcBlock block = Design(n, {1.0, 0.5, -0.4}, eta, state);
    CComPoissonNormaliser normaliser;
    normaliser.SetNu(1.5);
    for (size_t i = 0; i < eta.size(); ++i) {
        const double logS = normaliser.LogS(eta[i]);
        const double u = bench::Uniform(state);
        double cumulative = 0.0;
        int m = 0;
        for (; m < 1000; ++m) {
            cumulative += std::exp(1.5 * (m * eta[i] - normaliser.LogFactorial(m)) - logS);
            if (cumulative >= u)
                break;
        }
        block.y[i] = m;
    }
    return block;
}

template <class Model> void Chain(benchmark::State& state, const CMcmcBlock& block, int iterations, int threads)
{
    long long evaluations = 0, chainIterations = 0, allocations = 0;
    for (auto _ : state) {
        CExecutor poolWorkers(threads);
        CDensityPool pool(poolWorkers);
        Model model(pool);
        CSliceUniformStream uniform;
        CSliceChain chain(model, uniform);
        model.SetBlock(block);
        CBlockDraws draws;
        // The draws' storage is made before the chain; the chain itself
        // allocates for the slice sampler's function objects only.
        const long long before = bench::Allocations();
        RunBlockChain(model, chain, iterations, iterations / 5, draws, nullptr);
        allocations = bench::Allocations() - before;
        evaluations += model.DensityEvaluations();
        chainIterations += iterations + CSliceChain::kTuningIterations;
        benchmark::DoNotOptimize(draws.logLikelihoodSum);
    }
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(chainIterations), benchmark::Counter::kIsRate);
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    state.counters["allocs/chain"] = static_cast<double>(allocations);
    state.counters["peak_MB"] = static_cast<double>(bench::PeakMemoryKb()) / 1024.0;
}

void BM_LogitChain(benchmark::State& state)
{
    Chain<CLogitModel>(state, LogitBlock(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)),
                       static_cast<int>(state.range(2)));
}

void BM_ComPoissonChain(benchmark::State& state)
{
    Chain<CComPoissonModel>(state, ComPoissonBlock(static_cast<int>(state.range(0))),
                            static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
}

// ln S at 4,096 linear predictors spread over mu = e^eta in [0.05, 50].
void BM_ComPoissonNormaliser(benchmark::State& state)
{
    CComPoissonNormaliser normaliser;
    normaliser.SetNu(static_cast<double>(state.range(0)) / 10.0);
    std::vector<double> eta(4096);
    for (size_t i = 0; i < eta.size(); ++i)
        eta[i] = std::log(0.05) + (std::log(50.0) - std::log(0.05)) * static_cast<double>(i) / eta.size();
    long long evaluations = 0;
    const long long before = bench::Allocations();
    double check = 0.0;
    for (int r = 0; r < 50; ++r)
        for (double e : eta)
            check += normaliser.LogS(e);
    benchmark::DoNotOptimize(check);
    state.counters["allocs/evaluation"] = static_cast<double>(bench::Allocations() - before) / (50.0 * eta.size());
    for (auto _ : state) {
        double sum = 0.0;
        for (double e : eta)
            sum += normaliser.LogS(e);
        benchmark::DoNotOptimize(sum);
        evaluations += static_cast<long long>(eta.size());
    }
    state.counters["lnS/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
}

// One coefficient's density pass alone (a pass is one evaluation).
template <class Model> void DensityPass(benchmark::State& state, const CMcmcBlock& block)
{
    CExecutor poolWorkers(static_cast<int>(state.range(1)));
    CDensityPool pool(poolWorkers);
    Model model(pool);
    model.SetBlock(block);
    model.ResetParameters();
    double v = 0.1;
    // Warm-up: every worker's first chunk makes its own tables.
    for (int r = 0; r < 20; ++r)
        benchmark::DoNotOptimize(model.LogCondDensity(1, v));
    const long long before = bench::Allocations();
    for (int r = 0; r < 200; ++r)
        benchmark::DoNotOptimize(model.LogCondDensity(1, v + r * 1e-9));
    state.counters["allocs/evaluation"] = static_cast<double>(bench::Allocations() - before) / 200.0;
    for (auto _ : state) {
        v += 1e-9;
        benchmark::DoNotOptimize(model.LogCondDensity(1, v));
    }
    const double passes = static_cast<double>(state.iterations());
    state.counters["evaluations/s"] = benchmark::Counter(passes, benchmark::Counter::kIsRate);
    state.counters["records/s"] = benchmark::Counter(passes * block.n, benchmark::Counter::kIsRate);
}

void BM_LogitDensityPass(benchmark::State& state)
{
    static const CMcmcBlock block = LogitBlock(200000);
    DensityPass<CLogitModel>(state, block);
}

void BM_ComPoissonDensityPass(benchmark::State& state)
{
    static const CMcmcBlock block = ComPoissonBlock(200000);
    DensityPass<CComPoissonModel>(state, block);
}

} // namespace

BENCHMARK(BM_LogitChain)->Args({2000, 5000, 1})->Args({2000, 5000, 2})->Args({2000, 5000, 8})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ComPoissonNormaliser)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComPoissonChain)->Args({1000, 2000, 1})->Args({1000, 2000, 2})->Args({1000, 2000, 8})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LogitDensityPass)->Args({200000, 1})->Args({200000, 2})->Args({200000, 8})
    ->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComPoissonDensityPass)->Args({200000, 1})->Args({200000, 2})->Args({200000, 8})
    ->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
