// The record-effect regressions by Markov chain Monte Carlo: the
// Poisson-lognormal and the overdispersed logit chains of one block (N =
// 2,000, k = 4, 5,000 iterations after the 500 tuning ones) on 1, 2 and 8
// threads. The peer is JAGS on the same models and data
// (tools/bench/mcmc_effects_jags.R, run beside this program); the figures are
// chain iterations per second. The heap allocations of a whole chain after
// the draws' storage is made are counted apart from the timing (allocs/chain)
// and so are those of 200 density evaluations of each kind after a warm-up
// (allocs/evaluation).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/Executor.h"
#include "routines/regression/LognormalModel.h"
#include "routines/regression/OverdispersedLogitModel.h"
#include "bench/BenchSupport.h"
#include "bench/CountAllocations.h"



namespace {

// The intercept and three uniform covariates on [-1, 1]; eta = x . b plus a
// normal effect of standard deviation 0.5.
CMcmcBlock Design(int n, std::vector<double>& h, std::uint64_t& state)
{
    const double b[4] = {0.5, 0.8, -0.6, 0.3};
    CMcmcBlock block;
    block.n = n;
    block.columns.assign(4, std::vector<double>(static_cast<size_t>(n), 1.0));
    block.y.resize(static_cast<size_t>(n));
    block.exposure.assign(static_cast<size_t>(n), 1.0);
    h.assign(static_cast<size_t>(n), b[0]);
    for (size_t i = 0; i < h.size(); ++i) {
        for (size_t j = 1; j < 4; ++j) {
            const double x = 2.0 * bench::Uniform(state) - 1.0;
            block.columns[j][i] = x;
            h[i] += b[j] * x;
        }
        h[i] += 0.5 * bench::Gaussian(state);
    }
    return block;
}

// Poisson counts of mean e^h (by counting exponential gaps).
CMcmcBlock LognormalBlock(int n)
{
    std::uint64_t state = 20261213;
    std::vector<double> h;
    CMcmcBlock block = Design(n, h, state);
    for (size_t i = 0; i < h.size(); ++i) {
        const double mean = std::exp(h[i]);
        int count = 0;
        for (double total = -std::log(bench::Uniform(state)); total < mean; total -= std::log(bench::Uniform(state)))
            ++count;
        block.y[i] = count;
    }
    return block;
}

// 0/1 events with probability 1 / (1 + e^-h).
CMcmcBlock LogitBlock(int n)
{
    std::uint64_t state = 20261214;
    std::vector<double> h;
    CMcmcBlock block = Design(n, h, state);
    for (size_t i = 0; i < h.size(); ++i)
        block.y[i] = bench::Uniform(state) < 1.0 / (1.0 + std::exp(-h[i])) ? 1.0 : 0.0;
    return block;
}

template <class Model> void Chain(benchmark::State& state, const CMcmcBlock& block)
{
    const int iterations = static_cast<int>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    long long chainIterations = 0, allocations = 0, evaluations = 0;
    for (auto _ : state) {
        CExecutor poolWorkers(threads);
        CDensityPool pool(poolWorkers);
        CRandomGenerator gammas(3949293);
        Model model(gammas, pool);
        CSliceUniformStream uniform;
        CSliceChain chain(model, uniform);
        model.SetBlock(block);
        CBlockDraws draws;
        const long long before = bench::Allocations();
        RunBlockChain(model, chain, iterations, iterations / 5, draws, nullptr);
        allocations = bench::Allocations() - before;
        chainIterations += iterations + CSliceChain::kTuningIterations;
        evaluations += model.DensityEvaluations();
        benchmark::DoNotOptimize(draws.rows[0].back());
    }
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(chainIterations), benchmark::Counter::kIsRate);
    state.counters["allocs/chain"] = static_cast<double>(allocations);
    // Allocations of 200 evaluations of each density at a fixed state.
    CExecutor poolWorkers(threads);
    CDensityPool pool(poolWorkers);
    CRandomGenerator gammas(1);
    Model model(gammas, pool);
    model.SetBlock(block);
    model.ResetParameters();
    model.ResetEffects();
    double sink = model.LogCondDensity(1, 0.1) + model.LogCondDensityEffect(3, 0.1);
    const long long before = bench::Allocations();
    for (int r = 0; r < 100; ++r)
        sink += model.LogCondDensity(1, 0.1 + r * 1e-6) + model.LogCondDensityEffect(r, 0.1);
    benchmark::DoNotOptimize(sink);
    state.counters["allocs/evaluation"] = static_cast<double>(bench::Allocations() - before) / 200.0;
}

void BM_LognormalChain(benchmark::State& state)
{
    Chain<CLognormalModel>(state, LognormalBlock(static_cast<int>(state.range(0))));
}

void BM_OverdispersedLogitChain(benchmark::State& state)
{
    Chain<COverdispersedLogitModel>(state, LogitBlock(static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(BM_LognormalChain)->Args({2000, 5000, 1})->Args({2000, 5000, 2})->Args({2000, 5000, 8})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_OverdispersedLogitChain)->Args({2000, 5000, 1})->Args({2000, 5000, 2})->Args({2000, 5000, 8})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
