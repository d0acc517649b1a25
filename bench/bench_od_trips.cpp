// Observed origin-destination trips: 100,000 trips assigned to the nearest of
// 1,000 origin and 1,000 destination zones (grid index, first zone in file
// order on ties, all cores) and counted; the ranking of the 1,000,000 pairs;
// the OBSERVED table of 1,000,000 records written apart. The points come
// from the generator of tools/bench/od_trips_bench.py, whose peer runs
// scipy's cKDTree queries (workers=-1) and numpy.add.at on the same points.
// Each benchmark prints the counts' checksum once, to compare with the peer's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/DataPoint.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "routines/traveldemand/ODTrips.h"

namespace {

// Holds the fixed input that the three benchmarks share through Data(): two zone sets and the
// trips as four parallel arrays, so trip t runs from (ox[t], oy[t]) to (dx[t], dy[t]). Assign
// turns these into a table of counts, which is what gets timed in one benchmark and is the untimed
// input of the ranking and the writing.
struct Points {
    CODZones origins, dests;
    std::vector<double> ox, oy, dx, dy;
};

// s = (1103515245 s + 12345) mod 2^31, scaled to 0..100,000 feet.
const Points& Data()
{
    // Built on the first call and kept for the whole run; the benchmarks call Data() before their
    // timed loops, so generation is never measured.
    static const Points points = [] {
        Points p;
        std::uint64_t s = 20261213;
        auto draw = [&s] {
            // s stays below 2^31, so the product stays below 2^62 and fits in 64 bits without
            // wrapping.
            s = (1103515245ULL * s + 12345ULL) % 2147483648ULL;
            return static_cast<double>(s) / 2147483648.0 * 100000.0;
        };
        for (CODZones* zones : {&p.origins, &p.dests})
            for (int i = 0; i < 1000; ++i) {
                // The order of draws fixes the data: x before y, all origins before the
                // destinations, then ox, oy, dx, dy for each trip. Reordering any of them changes
                // every later point and the checksum.
                const double x = draw(), y = draw();
                zones->x.push_back(x);
                zones->y.push_back(y);
                zones->ids.push_back("Z" + std::to_string(i + 1));
            }
        for (int t = 0; t < 100000; ++t) {
            p.ox.push_back(draw());
            p.oy.push_back(draw());
            p.dx.push_back(draw());
            p.dy.push_back(draw());
        }
        return p;
    }();
    return points;
}

// Weights each count by its index modulo 9973, so a trip counted in the wrong pair usually changes
// the sum, which a plain total would miss. One trip at k = 9975 adds 2.
long long Checksum(const CODTripTable& table)
{
    long long sum = 0;
    for (std::size_t k = 0; k < table.trips.size(); ++k)
        sum += static_cast<long long>(k % 9973) * table.trips[k];
    return sum;
}

// Entry t of both results belongs to trip t, which lets CountTrips pair them.
CODTripTable Assign(const Points& p, int threads)
{
    const DistanceFunc euclid(&EuclideanDistance);
    CExecutor executor(threads);
    const auto o = NearestZones(p.ox, p.oy, p.origins, euclid, true, executor);
    const auto d = NearestZones(p.dx, p.dy, p.dests, euclid, true, executor);
    return CountTrips(o, d, p.origins.Count(), p.dests.Count());
}

void BM_AssignAndCount(benchmark::State& state)
{
    const Points& p = Data();
    const int threads = static_cast<int>(state.range(0));
    bool printed = false;
    for (auto _ : state) {
        CODTripTable table = Assign(p, threads);
        benchmark::DoNotOptimize(table.trips.data());
        if (!printed) {
            std::fprintf(stderr, "assignment threads=%d: checksum %lld\n", threads, Checksum(table));
            printed = true;
        }
    }
}

void BM_Rank(benchmark::State& state)
{
    // Assigned outside the loop, so only the ranking is timed.
    const CODTripTable table = Assign(Data(), 0);
    for (auto _ : state) {
        auto ranked = RankPairs(table, 100000);
        benchmark::DoNotOptimize(ranked.data());
    }
}

void BM_WriteObservedTable(benchmark::State& state)
{
    const Points& p = Data();
    const CODTripTable table = Assign(p, 0);
    const std::string path = (std::filesystem::temp_directory_path() / "bench_od_trips_OBSERVED.dbf").string();
    for (auto _ : state) {
        CDbfFile dbf;
        dbf.Create(path);
        dbf.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 30, 0);
        dbf.AddField("DEST", CDbfFile::FIELD_TEXT, 30, 0);
        for (const char* name : {"ORIGINX", "ORIGINY", "DESTX", "DESTY"})
            dbf.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
        dbf.AddField("FREQ", CDbfFile::FIELD_INTEGER, 12, 0);
        // Record number, not reset per origin: w = i * nD + j, so i = 2, j = 5 gives record 2005.
        int w = 0;
        for (int i = 0; i < table.nO; ++i)
            for (int j = 0; j < table.nD; ++j, ++w) {
                dbf.WriteText(w, 0, p.origins.ids[static_cast<std::size_t>(i)]);
                dbf.WriteText(w, 1, p.dests.ids[static_cast<std::size_t>(j)]);
                dbf.WriteDouble(w, 2, p.origins.x[static_cast<std::size_t>(i)]);
                dbf.WriteDouble(w, 3, p.origins.y[static_cast<std::size_t>(i)]);
                dbf.WriteDouble(w, 4, p.dests.x[static_cast<std::size_t>(j)]);
                dbf.WriteDouble(w, 5, p.dests.y[static_cast<std::size_t>(j)]);
                dbf.WriteInt(w, 6, table.At(i, j));
            }
        // Closed inside the loop so that finishing the file counts in the time.
        dbf.Close();
    }
    std::filesystem::remove(path);
}

} // namespace

// Wall time, since the main thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_AssignAndCount)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteObservedTable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
