// The spatial Poisson-Gamma regression: iterations per second of the chain of
// one block (CAR and SAR, n = 400 and 2,000; each iteration is O(n^2), no
// n x n matrix besides W), and the eigenvalues of D^-1/2 W D^-1/2 for n = 500
// to 2,000 (Householder-QL on one thread; compare numpy.linalg.eigvalsh on
// one thread: tools/verify/spatial_eigen_timing.py). The same model in JAGS:
// tools/verify/spatial_jags.R. The variants on the precision path (normal,
// Poisson-lognormal and logit for CAR and SAR, Conway-Maxwell Poisson for
// CAR) on the same layouts; their JAGS models: tools/verify/spatial_variants_reference.R.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "routines/spatialregression/SpatialChain.h"
#include "routines/spatialregression/SpatialModelChain.h"
#include "routines/spatialregression/SpatialWeights.h"
#include "bench/BenchSupport.h"

namespace {

// n records on a jittered square grid one mile apart, weights exp(-d).
struct Layout {
    std::vector<double> w;
    CSpatialBlock block;

    explicit Layout(int n)
    {
        std::uint64_t state = 20261213;
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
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
        DistancesToWeights(w, n, decay);
        block.n = n;
        block.w = w.data();
        block.s = RowSums(w, n);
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
        for (double& y : layout.block.y)
            y = y > 0.0 ? 1.0 : 0.0;
    CSpatialChainSettings settings;
    settings.form = form;
    settings.precisionForm = true;
    settings.iterations = iterations;
    settings.burnIn = iterations / 2;
    long long done = 0;
    for (auto _ : state) {
        CRandomGenerator gamma(3949293);
        CSliceUniformStream uniform;
        Chain chain(gamma, uniform);
        std::vector<double> beta(3, 0.0);
        CSpatialDraws draws;
        chain.Run(layout.block, settings, beta, draws, [](int) { return true; });
        benchmark::DoNotOptimize(draws.chains[0][0]);
        done += iterations + Chain::kTuningIterations;
    }
    state.counters["iterations/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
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

BENCHMARK_MAIN();
