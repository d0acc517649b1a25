// The convex hull of clustered, uniform-disc and on-a-circle sets of 20,000,
// 200,000 and 1,000,000 points, and the median of 200,000 and 1,000,000
// values. tools/bench/kernels_bench.py runs scipy.spatial.ConvexHull and
// numpy.median on the same data: with --export DIR this program writes each
// data set there as raw doubles (x, y interleaved for the hull sets) and ends;
// with --hull FILE it reads such a file, computes its hull once, prints the
// vertex count and the hull's time and ends (tools/bench/hull_peer.py is the
// same for scipy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/PointListSource.h"
#include "data/geometry/ConvexHull.h"
#include "data/statistics/Samples.h"
#include "data/statistics/Sorting.h"

namespace {
// The value of a shape does three jobs: it indexes kShapeNames, it enters the seed in HullData,
// and it is part of the cache key in HullSet. Reordering the shapes therefore changes the
// generated points as well as the names, so files exported earlier would no longer match.
enum Shape { Clustered, Disc, Circle };
const char* const kShapeNames[] = {"clustered", "disc", "circle"};

// Returns n points as x, y pairs in one vector of 2n doubles. The seed depends on shape and n
// alone, so an export and a benchmark run of the same build get identical points.
std::vector<double> HullData(Shape shape, int n)
{
    // For Disc and n = 20,000 the seed is 1000 + 7 + 20000 = 21007.
    std::mt19937_64 rng(1000u + static_cast<unsigned>(shape) * 7u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    constexpr double kTurn = 6.283185307179586;
    std::vector<double> xy(2 * static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        double x = 0, y = 0;
        // Drawn for every shape, though Clustered does not use it. Skipping it there would shift
        // the random stream and change that data set.
        const double t = kTurn * unit(rng);
        switch (shape) {
        case Clustered: {
            // Twenty clusters over a 100 km square.
            const int c = static_cast<int>(unit(rng) * 20);
            // c runs from 0 to 19 and is split into a column (c % 5) and a row (c / 5, integer
            // division). For c = 13 that is column 3, row 2, so the centre is (18500, 14000).
            x = 5000.0 + 4500.0 * (c % 5) + 600.0 * normal(rng);
            y = 5000.0 + 4500.0 * (c / 5) + 600.0 * normal(rng);
            break;
        }
        case Disc: {
            // The square root spreads the points evenly over the area: a draw of 0.25 gives r =
            // 25,000, and half the radius encloses a quarter of the disc. Without it they would
            // crowd at the centre.
            const double r = 50000.0 * std::sqrt(unit(rng));
            x = 500000.0 + r * std::cos(t);
            y = 4000000.0 + r * std::sin(t);
            break;
        }
        case Circle:
            // Every point lies on the circle up to rounding, so hardly any can be discarded as
            // interior, unlike in the other two shapes.
            x = 500000.0 + 50000.0 * std::cos(t);
            y = 4000000.0 + 50000.0 * std::sin(t);
            break;
        }
        xy[2 * static_cast<std::size_t>(k)] = x;
        xy[2 * static_cast<std::size_t>(k) + 1] = y;
    }
    return xy;
}

std::vector<double> MedianData(int n)
{
    std::mt19937_64 rng(77u + static_cast<unsigned>(n));
    std::normal_distribution<double> normal(500000.0, 20000.0);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v)
        x = normal(rng);
    return v;
}

// Builds each set on first use and keeps it until the program ends, because the library may call a
// benchmark function several times while it settles the iteration count. The returned reference
// stays valid, as the map owns the set and entries are never erased.
const CPointSet& HullSet(Shape shape, int n)
{
    static std::map<std::pair<int, int>, std::unique_ptr<CPointSet>> sets;
    auto& slot = sets[{shape, n}];
    if (!slot) {
        const std::vector<double> xy = HullData(shape, n);
        CPointListSource source(n, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
        for (int k = 0; k < n; ++k)
            source.Add(xy[2 * static_cast<std::size_t>(k)], xy[2 * static_cast<std::size_t>(k) + 1], 1.0, 1.0);
        source.Clear();
        slot = std::make_unique<CPointSet>(source);
    }
    return *slot;
}

void BM_ConvexHull(benchmark::State& state, Shape shape)
{
    const CPointSet& set = HullSet(shape, static_cast<int>(state.range(0)));
    int vertices = 0;
    bool chain = false;
    for (auto _ : state) {
        auto hull = ConvexHull(set, &chain);
        vertices = hull->GetCount();
        benchmark::DoNotOptimize(hull);
    }
    state.counters["vertices"] = vertices;
    // Holds the flag from the last iteration. The --hull mode prints "(walked)" when the same flag
    // is false.
    state.counters["sorted_chain"] = chain ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Median(benchmark::State& state)
{
    const std::vector<double> data = MedianData(static_cast<int>(state.range(0)));
    std::vector<double> work(data.size());
    for (auto _ : state) {
        state.PauseTiming();
        // Median gets a writable buffer, so each iteration starts again from the unsorted data.
        // The copy reuses the buffer's storage and is kept off the clock.
        work = data;
        state.ResumeTiming();
        benchmark::DoNotOptimize(Median(work.data(), static_cast<int>(work.size()), true, false));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The median as it was: a full sort first.
void BM_MedianBySort(benchmark::State& state)
{
    const std::vector<double> data = MedianData(static_cast<int>(state.range(0)));
    std::vector<double> work(data.size());
    for (auto _ : state) {
        state.PauseTiming();
        work = data;
        state.ResumeTiming();
        SortDoubles(work.data(), static_cast<int>(work.size()));
        // With an even count this reads the upper of the two middle values, index 100,000 of
        // 200,000, without averaging.
        benchmark::DoNotOptimize(work[work.size() / 2]);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A failure ends the whole process with status 1, so an export stops at the first file it cannot
// write.
void Write(const std::string& path, const std::vector<double>& v)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(v.data(), sizeof(double), v.size(), f) != v.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}
} // namespace

BENCHMARK_CAPTURE(BM_ConvexHull, clustered, Clustered)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvexHull, disc, Disc)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvexHull, circle, Circle)->Arg(20000)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianBySort)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The two file modes need exactly two arguments and return before the benchmark library sees the
// command line. Anything else goes to the library.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0) {
        const std::string dir = argv[2];
        // These sizes repeat those registered above, so keep both in step. A hull file holds 2n
        // doubles: hull_disc_20000.f64 has 40,000.
        for (const Shape shape : {Clustered, Disc, Circle})
            for (const int n : {20000, 200000, 1000000})
                Write(dir + "/hull_" + kShapeNames[shape] + "_" + std::to_string(n) + ".f64", HullData(shape, n));
        for (const int n : {200000, 1000000})
            Write(dir + "/median_" + std::to_string(n) + ".f64", MedianData(n));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--hull") == 0) {
        // One hull of a file of x, y doubles (as --export writes them), for
        // timing whole processes beside a peer reading the same file.
        std::FILE* f = std::fopen(argv[2], "rb");
        if (!f) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        std::vector<double> xy;
        double buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, sizeof(double), 4096, f)) > 0;)
            xy.insert(xy.end(), buffer, buffer + got);
        std::fclose(f);
        // Two doubles make one point; an odd value left at the end is dropped.
        const int n = static_cast<int>(xy.size() / 2);
        CPointListSource source(n, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
        for (int k = 0; k < n; ++k)
            source.Add(xy[2 * static_cast<std::size_t>(k)], xy[2 * static_cast<std::size_t>(k) + 1], 1.0, 1.0);
        source.Clear();
        const CPointSet set(source);
        // The clock starts after the file is read and the set is built, so the printed time covers
        // the hull alone.
        const auto start = std::chrono::steady_clock::now();
        bool chain = false;
        const auto hull = ConvexHull(set, &chain);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%d points, %d vertices, hull %.2f ms%s\n", n, hull->GetCount(), ms, chain ? "" : " (walked)");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
