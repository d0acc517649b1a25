// The doubly constrained gravity model's balancing (CGravityBalance) on
// 2,000 x 2,000 zones: 15 calls as the calibration makes them (Run: each
// call balances origins, destinations, both again, and measures the change)
// on 1, 2, 4 and 8 workers.
//
//   bench_gravity_balance                           the Google Benchmark rows
//   bench_gravity_balance --export DIR              DIR/gravity_2000.f64 for the peer
//   bench_gravity_balance --balance FILE WORKERS CALLS [REPEAT]
//       the calls on that file in a process of its own, beside
//       tools/bench/gravity_balance_bench.py FILE CALLS [REPEAT] (numpy)
//   bench_gravity_balance --read FILE WORKERS PASSES [REPEAT]
//       the floor of the calls' passes: the matrix (on large pages, as the
//       balancing holds it) read PASSES times and summed, each worker its
//       own rows (2 passes a call)
//
// tools/bench/gravity_balance_rounds.py runs them in turn.
// The file holds n, then the n origin totals, the n destination totals and
// the n x n impedances, row by row, all as doubles. Both programs print their
// best and median time of the REPEAT runs, the sums of the coefficients and
// the last change, to compare.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/Executor.h"
#include "routines/traveldemand/Gravity.h"

namespace {

struct Zones {
    int n = 0;
    std::vector<double> O, D, F;
};

// 2,000 zones on a square of 100,000 feet, totals 10 to 1,000 trips on each
// side (the destinations scaled to the origins' total), impedance
// exp(-d / 20,000 ft) with the intra-zonal length 500 ft.
Zones Generated(int n)
{
    Zones z;
    z.n = n;
    std::uint64_t s = 20261214;
    std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] = 100000.0 * bench::Uniform(s);
        y[static_cast<std::size_t>(i)] = 100000.0 * bench::Uniform(s);
        z.O.push_back(10.0 + 990.0 * bench::Uniform(s));
        z.D.push_back(10.0 + 990.0 * bench::Uniform(s));
    }
    double so = 0.0, sd = 0.0;
    for (int i = 0; i < n; ++i) {
        so += z.O[static_cast<std::size_t>(i)];
        sd += z.D[static_cast<std::size_t>(i)];
    }
    for (double& d : z.D)
        d *= so / sd;
    z.F.resize(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i) {
        double* row = &z.F[static_cast<std::size_t>(i) * n];
        for (int j = 0; j < n; ++j)
            row[j] = std::hypot(x[static_cast<std::size_t>(i)] - x[static_cast<std::size_t>(j)],
                y[static_cast<std::size_t>(i)] - y[static_cast<std::size_t>(j)]);
        PrepareImpedanceRow(row, n, 500.0, false, false, 0.0);
        for (int j = 0; j < n; ++j)
            row[j] = std::exp(-row[j] / 20000.0);
    }
    return z;
}

CGravityBalance Filled(const Zones& z)
{
    CGravityBalance balance(z.O, z.D, 1.0, 1.0);
    for (int i = 0; i < z.n; ++i)
        std::copy_n(&z.F[static_cast<std::size_t>(i) * z.n], z.n, balance.Row(i));
    return balance;
}

void BM_Balance15(benchmark::State& state)
{
    static const Zones zones = Generated(2000);
    CExecutor executor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        CGravityBalance balance = Filled(zones);
        state.ResumeTiming();
        benchmark::DoNotOptimize(balance.Run(15, -1.0, executor));
    }
}
BENCHMARK(BM_Balance15)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int Export(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    const Zones z = Generated(2000);
    const std::string path = (std::filesystem::path(dir) / "gravity_2000.f64").string();
    std::ofstream out(path, std::ios::binary);
    const double n = z.n;
    out.write(reinterpret_cast<const char*>(&n), sizeof n);
    for (const std::vector<double>* v : {&z.O, &z.D, &z.F})
        out.write(reinterpret_cast<const char*>(v->data()), static_cast<std::streamsize>(v->size() * sizeof(double)));
    std::printf("%s\n", path.c_str());
    return out ? 0 : 1;
}

bool Load(const char* path, Zones& z)
{
    std::ifstream in(path, std::ios::binary);
    double n = 0;
    in.read(reinterpret_cast<char*>(&n), sizeof n);
    z.n = static_cast<int>(n);
    if (!in || z.n <= 0) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return false;
    }
    z.O.resize(static_cast<std::size_t>(z.n));
    z.D.resize(static_cast<std::size_t>(z.n));
    z.F.resize(static_cast<std::size_t>(z.n) * z.n);
    for (std::vector<double>* v : {&z.O, &z.D, &z.F})
        in.read(reinterpret_cast<char*>(v->data()), static_cast<std::streamsize>(v->size() * sizeof(double)));
    if (!in) {
        std::fprintf(stderr, "%s: short file\n", path);
        return false;
    }
    return true;
}

int BalanceFile(const char* path, int workers, int calls, int repeat)
{
    Zones z;
    if (!Load(path, z))
        return 1;
    CExecutor executor(workers);
    std::vector<double> times;
    double sumA = 0.0, sumB = 0.0, change = 0.0;
    for (int r = 0; r < repeat; ++r) {
        CGravityBalance balance = Filled(z);
        const auto start = std::chrono::steady_clock::now();
        balance.Run(calls, -1.0, executor);
        change = balance.LastChange();
        times.push_back(bench::MillisecondsSince(start));
        sumA = sumB = 0.0;
        for (double a : balance.A())
            sumA += a;
        for (double b : balance.B())
            sumB += b;
    }
    std::sort(times.begin(), times.end());
    std::printf("balancing %d x %d, %d calls, %d workers: best %.2f ms, median %.2f ms; sum A %.12e, sum B %.12e, "
                "change %.6e; peak %.1f MB\n",
        z.n, z.n, calls, executor.Workers(), times.front(), times[times.size() / 2], sumA, sumB, change,
        static_cast<double>(bench::PeakMemoryKb()) / 1024.0);
    return 0;
}

// Each pass: every worker sums its share of the rows, eight lanes of
// additions, the matrix streamed once.
int ReadFile(const char* path, int workers, int passes, int repeat)
{
    Zones z;
    if (!Load(path, z))
        return 1;
    CGravityBalance balance = Filled(z);
    const std::size_t n = static_cast<std::size_t>(z.n);
    CExecutor executor(workers);
    const int parts = executor.Workers();
    std::vector<double> sums(static_cast<std::size_t>(parts) * 8);
    std::vector<double> times;
    double total = 0.0;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int pass = 0; pass < passes; ++pass)
            executor.For(parts, [&](int part) {
                const std::size_t i0 = n * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
                const std::size_t i1 = n * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(parts);
                double lanes[8] = {};
                const double* f = balance.Row(static_cast<int>(i0));
                const std::size_t count = (i1 - i0) * n;
                std::size_t k = 0;
                for (; k + 8 <= count; k += 8)
                    for (int l = 0; l < 8; ++l)
                        lanes[l] += f[k + static_cast<std::size_t>(l)];
                for (; k < count; ++k)
                    lanes[0] += f[k];
                std::copy_n(lanes, 8, sums.begin() + static_cast<std::ptrdiff_t>(part) * 8);
            });
        times.push_back(bench::MillisecondsSince(start));
        for (double x : sums)
            total += x;
    }
    std::sort(times.begin(), times.end());
    std::printf("matrix read %d x %d, %d passes, %d workers: best %.2f ms, median %.2f ms (%.1f GB/s at best); "
                "sum %.6e; peak %.1f MB\n",
        z.n, z.n, passes, parts, times.front(), times[times.size() / 2],
        static_cast<double>(passes) * static_cast<double>(n * n * sizeof(double)) / times.front() / 1e6, total,
        static_cast<double>(bench::PeakMemoryKb()) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--export") == 0)
        return Export(argv[2]);
    if (argc >= 5 && std::strcmp(argv[1], "--balance") == 0)
        return BalanceFile(argv[2], std::atoi(argv[3]), std::max(1, std::atoi(argv[4])),
            argc >= 6 ? std::max(1, std::atoi(argv[5])) : 1);
    if (argc >= 5 && std::strcmp(argv[1], "--read") == 0)
        return ReadFile(argv[2], std::atoi(argv[3]), std::max(1, std::atoi(argv[4])),
            argc >= 6 ? std::max(1, std::atoi(argv[5])) : 1);
    return bench::RunBenchmarks(argc, argv);
}
