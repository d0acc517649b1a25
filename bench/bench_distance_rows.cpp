// Pair distances over rows of 100,000 points: the row kernels (for each
// instruction set they are built for, on 1 and 8 threads) against a call of
// the distance function per pair, and beside them hand-written AVX-512 loops
// of the same arithmetic: the machine's limit. The great-circle rows measure
// through CDistanceTargets (terms of each location computed once).
// tools/bench/kernels_bench.py times numpy's vectorised haversine on the same
// locations (--export DIR writes them as raw doubles); --rows FILE [REPEAT]
// times the great-circle rows in a process of their own, beside
// tools/bench/haversine_numpy.py FILE [REPEAT].
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <vector>

#include "data/distance/DistanceRow.h"

namespace {
constexpr std::size_t kPoints = 100000;
constexpr std::size_t kRows = 16;

struct Points {
    std::vector<double> xs, ys;
    Points(bool spherical)
    {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> ux(spherical ? -120.0 : 0.0, spherical ? -70.0 : 100000.0);
        std::uniform_real_distribution<double> uy(spherical ? 25.0 : 0.0, spherical ? 50.0 : 100000.0);
        xs.resize(kPoints);
        ys.resize(kPoints);
        for (std::size_t k = 0; k < kPoints; ++k) {
            xs[k] = ux(rng);
            ys[k] = uy(rng);
        }
    }
};

const Points& Projected()
{
    static Points p(false);
    return p;
}
const Points& Spherical()
{
    static Points p(true);
    return p;
}

void RunRows(benchmark::State& state, DistanceFunc func, const Points& p)
{
    std::vector<double> out(kPoints);
    const CDistanceTargets targets(func, p.xs.data(), p.ys.data(), kPoints);
    std::size_t r = static_cast<std::size_t>(state.thread_index()) * kRows;
    for (auto _ : state) {
        for (std::size_t k = 0; k < kRows; ++k, ++r)
            targets.Row(p.xs[r % kPoints], p.ys[r % kPoints], out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows * kPoints));
}

// The planar rows at one instruction-set level (range 0: 0 baseline, 1 AVX2, 2 AVX-512).
void RunLevel(benchmark::State& state, DistanceFunc func)
{
    const auto wanted = static_cast<RowKernelLevel>(state.range(0));
    if (static_cast<int>(wanted) > static_cast<int>(SupportedRowKernelLevel())) {
        state.SkipWithError("instruction set not supported here");
        return;
    }
    if (state.thread_index() == 0)
        SetRowKernelLevel(wanted);
    RunRows(state, func, Projected());
    if (state.thread_index() == 0)
        SetRowKernelLevel(SupportedRowKernelLevel());
}

#if defined(__x86_64__)
// GCC 12's intrinsics header leaves a pass-through operand undefined on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The limit: the same arithmetic written with AVX-512 intrinsics, eight pairs
// per instruction, n a multiple of 8.
[[gnu::target("avx512f")]] void LimitEuclidean(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    const __m512d vx = _mm512_set1_pd(x), vy = _mm512_set1_pd(y);
    for (std::size_t k = 0; k < n; k += 8) {
        const __m512d dx = _mm512_sub_pd(vx, _mm512_loadu_pd(xs + k));
        const __m512d dy = _mm512_sub_pd(vy, _mm512_loadu_pd(ys + k));
        _mm512_storeu_pd(out + k, _mm512_sqrt_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy))));
    }
}
[[gnu::target("avx512f")]] void LimitManhattan(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    const __m512d vx = _mm512_set1_pd(x), vy = _mm512_set1_pd(y);
    const __m512i noSign = _mm512_set1_epi64(0x7fffffffffffffffll);
    for (std::size_t k = 0; k < n; k += 8) {
        const __m512i dx = _mm512_castpd_si512(_mm512_sub_pd(vx, _mm512_loadu_pd(xs + k)));
        const __m512i dy = _mm512_castpd_si512(_mm512_sub_pd(vy, _mm512_loadu_pd(ys + k)));
        _mm512_storeu_pd(out + k, _mm512_add_pd(_mm512_castsi512_pd(_mm512_and_epi64(dx, noSign)),
                                                _mm512_castsi512_pd(_mm512_and_epi64(dy, noSign))));
    }
}

#pragma GCC diagnostic pop

template <void (*Kernel)(double, double, const double*, const double*, std::size_t, double*)>
void RunLimit(benchmark::State& state)
{
    if (SupportedRowKernelLevel() != RowKernelLevel::Avx512) {
        state.SkipWithError("no AVX-512 here");
        return;
    }
    const Points& p = Projected();
    std::vector<double> out(kPoints);
    std::size_t r = static_cast<std::size_t>(state.thread_index()) * kRows;
    for (auto _ : state) {
        for (std::size_t k = 0; k < kRows; ++k, ++r)
            Kernel(p.xs[r % kPoints], p.ys[r % kPoints], p.xs.data(), p.ys.data(), kPoints, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows * kPoints));
}
#endif

void RunPairwise(benchmark::State& state, DistanceFunc func, const Points& p)
{
    std::vector<double> out(kPoints);
    DistanceFunc::Plain volatile f = func.Function(); // a call through a pointer per pair, as a naive loop would make
    for (auto _ : state) {
        for (std::size_t r = 0; r < kRows; ++r)
            for (std::size_t k = 0; k < kPoints; ++k)
                out[k] = f(p.xs[r], p.ys[r], p.xs[k], p.ys[k]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows * kPoints));
}
} // namespace

static void BM_RowEuclidean(benchmark::State& s) { RunLevel(s, EuclideanDistance); }
static void BM_RowManhattan(benchmark::State& s) { RunLevel(s, ManhattanDistance); }
static void BM_RowHaversine(benchmark::State& s) { RunRows(s, GreatCircleDistance, Spherical()); }
static void BM_PairwiseEuclidean(benchmark::State& s) { RunPairwise(s, EuclideanDistance, Projected()); }
static void BM_PairwiseHaversine(benchmark::State& s) { RunPairwise(s, GreatCircleDistance, Spherical()); }
BENCHMARK(BM_RowEuclidean)->ArgName("level")->DenseRange(0, 2)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_RowManhattan)->ArgName("level")->DenseRange(0, 2)->Threads(1)->Threads(8)->UseRealTime();
#if defined(__x86_64__)
BENCHMARK(RunLimit<LimitEuclidean>)->Name("BM_LimitEuclideanAvx512")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(RunLimit<LimitManhattan>)->Name("BM_LimitManhattanAvx512")->Threads(1)->Threads(8)->UseRealTime();
#endif
BENCHMARK(BM_RowHaversine)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_PairwiseEuclidean);
BENCHMARK(BM_PairwiseHaversine);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0) {
        // The spherical locations, longitudes then latitudes.
        const std::string path = std::string(argv[2]) + "/haversine_" + std::to_string(kPoints) + ".f64";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const Points& p = Spherical();
        if (!f || std::fwrite(p.xs.data(), sizeof(double), kPoints, f) != kPoints ||
            std::fwrite(p.ys.data(), sizeof(double), kPoints, f) != kPoints) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--rows") == 0) {
        // One process, timed whole beside tools/bench/haversine_numpy.py: the
        // exported locations (longitudes then latitudes), the targets' terms
        // once, then 16 great-circle rows against all of them, repeated.
        const int repeat = argc >= 4 ? std::atoi(argv[3]) : 100;
        std::FILE* f = std::fopen(argv[2], "rb");
        std::vector<double> xy;
        if (f) {
            double v;
            while (std::fread(&v, sizeof v, 1, f) == 1)
                xy.push_back(v);
            std::fclose(f);
        }
        const std::size_t n = xy.size() / 2;
        if (n < kRows || repeat < 1) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const double* xs = xy.data();
        const double* ys = xy.data() + n;
        std::vector<double> out(n);
        double sum = 0, best = 1e300;
        const auto start = std::chrono::steady_clock::now();
        const CDistanceTargets targets(GreatCircleDistance, xs, ys, n);
        for (int r = 0; r < repeat; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            for (std::size_t k = 0; k < kRows; ++k) {
                targets.Row(xs[k], ys[k], out.data());
                sum += out[n / 2];
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("great-circle rows: %zu x %zu pairs, %d times: %.1f ms in all, best %.3f ms (%.0f M pairs/s); check %.6f\n",
                    kRows, n, repeat, total * 1e3, best * 1e3, kRows * n / best / 1e6, sum);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
