// The regression work-file path: 1,000,000 records of 5 independent variables
// and a dependent one written as the work text file, converted into a
// regression data set and read back in blocks. Peer: tools/bench/regfile_reference.py
// (pandas.read_csv on the same text).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "mle/RegFile.h"
#include "platform/Executor.h"
#include "routines/regression/RegressionWorkFiles.h"

namespace {

constexpr int Rows = 1000000;
constexpr int Independents = 5;

// The same values as the reference script: exact rational formulas.
const std::vector<double>& Data()
{
    static const std::vector<double> data = [] {
        std::vector<double> d(static_cast<size_t>(Rows) * (Independents + 1));
        for (long i = 0; i < Rows; ++i)
            for (long j = 0; j <= Independents; ++j)
                d[static_cast<size_t>(i * (Independents + 1) + j)] =
                    static_cast<double>((i * (37 + 2 * j) + 11 * j) % 1009) / (7.0 + j) - 50.0;
        return d;
    }();
    return data;
}

double ReadBack(const std::string& base, int bufferRows)
{
    MLE::RegFile r(base, bufferRows);
    double sum = 0.0;
    while (!r.DataAtEnd()) {
        const size_t floats = r.ReadBlock();
        const float* b = r.GetBuffer().Data();
        for (size_t k = 0; k < floats; ++k)
            sum += b[k];
    }
    return sum;
}

// Writing the work text file, converting it and reading the data set back.
void BM_WorkFileRoundTrip(benchmark::State& state)
{
    const std::vector<double>& d = Data();
    for (auto _ : state) {
        CExecutor executor;
        CRegressionWorkFiles work({"X1", "X2", "X3", "X4", "X5"}, "Y", executor);
        for (long i = 0; i < Rows; ++i)
            work.AddRecord(&d[static_cast<size_t>(i * (Independents + 1))], d[static_cast<size_t>(i * 6 + 5)]);
        const std::string& base = work.Convert(10000);
        benchmark::DoNotOptimize(ReadBack(base, 10000));
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_WorkFileRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts: writing the text, converting it, reading the blocks.
void BM_WriteText(benchmark::State& state)
{
    const std::vector<double>& d = Data();
    for (auto _ : state) {
        CExecutor executor;
        CRegressionWorkFiles work({"X1", "X2", "X3", "X4", "X5"}, "Y", executor);
        for (long i = 0; i < Rows; ++i)
            work.AddRecord(&d[static_cast<size_t>(i * (Independents + 1))], d[static_cast<size_t>(i * 6 + 5)]);
        state.PauseTiming();
        work.DeleteFiles();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertAndRead(benchmark::State& state)
{
    const std::vector<double>& d = Data();
    CExecutor executor;
    CRegressionWorkFiles work({"X1", "X2", "X3", "X4", "X5"}, "Y", executor);
    for (long i = 0; i < Rows; ++i)
        work.AddRecord(&d[static_cast<size_t>(i * (Independents + 1))], d[static_cast<size_t>(i * 6 + 5)]);
    // Converts the peer's text file (written by BM_PeerText).
    const std::string peer = (std::filesystem::temp_directory_path() / "zentrafel_bench_regfile.txt").string();
    work.Convert(0);
    for (auto _ : state) {
        MLE::ASCIItoRegFile(peer, work.BaseName() + "_c", work.NameList(), -1, 500);
        benchmark::DoNotOptimize(ReadBack(work.BaseName() + "_c", 10000));
    }
}

void BM_ReadBlocks(benchmark::State& state)
{
    const std::vector<double>& d = Data();
    CExecutor executor;
    CRegressionWorkFiles work({"X1", "X2", "X3", "X4", "X5"}, "Y", executor);
    for (long i = 0; i < Rows; ++i)
        work.AddRecord(&d[static_cast<size_t>(i * (Independents + 1))], d[static_cast<size_t>(i * 6 + 5)]);
    const std::string& base = work.Convert(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadBack(base, 10000));
}
BENCHMARK(BM_ReadBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes the text file for the peer script (not timed as a benchmark).
void BM_PeerText(benchmark::State& state)
{
    const std::vector<double>& d = Data();
    const std::string peer = (std::filesystem::temp_directory_path() / "zentrafel_bench_regfile.txt").string();
    for (auto _ : state) {
        CExecutor executor;
        CRegressionWorkFiles work({"X1", "X2", "X3", "X4", "X5"}, "Y", executor);
        for (long i = 0; i < Rows; ++i)
            work.AddRecord(&d[static_cast<size_t>(i * (Independents + 1))], d[static_cast<size_t>(i * 6 + 5)]);
        work.Convert(0); // flushes and closes the text; the conversion removes it afterwards
    }
    // Write the same text where the peer reads it.
    std::FILE* f = std::fopen(peer.c_str(), "wb");
    char line[256];
    for (long i = 0; i < Rows; ++i) {
        int n = 0;
        for (int j = 0; j < Independents; ++j)
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%.9g ", d[static_cast<size_t>(i * 6 + j)]);
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%.9g\n", d[static_cast<size_t>(i * 6 + 5)]);
        std::fwrite(line, 1, static_cast<size_t>(n), f);
    }
    std::fclose(f);
}
BENCHMARK(BM_PeerText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
