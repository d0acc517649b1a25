// Reading an .xls workbook of 65,000 incidents x 4 numeric columns (x, y,
// weight, time; BIFF 8, written by tools/bench/xls_read_xlrd.py --write):
// the workbook reader behind type code 7, row by row through the table
// reader as a data set reads it, the file read anew each time
// (`BM_XlsRows`) and the sheet kept from the last read (`BM_XlsRowsKept`, as
// a session opens an unchanged workbook again). `--read FILE` reads the file
// once in a process of its own (the peer: tools/bench/xls_read_xlrd.py FILE,
// xlrd).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/formats/TableSource.h"
#include "data/formats/WorkbookCache.h"

namespace {
constexpr long kRows = 65000;

std::string BenchFile()
{
    const char* set = std::getenv("ZENTRAFEL_XLS_BENCH_FILE");
    if (set && *set)
        return set;
    return (std::filesystem::temp_directory_path() / "zentrafel-bench-65000x4.xls").string();
}

// The rows and the sum of the first column; -1 rows when the file cannot be read.
long ReadRows(const std::string& path, double& sum)
{
    CExcelTableSource source(path);
    if (!source.IsOpen())
        return -1;
    for (int c = 0; c < 4; ++c)
        source.SetColumnFilter(c, 4, "<None>");
    double values[4];
    long rows = 0;
    sum = 0.0;
    while (source.ReadRecord(values, 0, 4, " ")) {
        sum += values[0];
        ++rows;
    }
    return rows;
}

void XlsRows(benchmark::State& state, bool kept)
{
    const std::string path = BenchFile();
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("missing " + path + ": run tools/bench/xls_read_xlrd.py --write").c_str());
        return;
    }
    CWorkbookCache::Clear();
    for (auto _ : state) {
        if (!kept)
            CWorkbookCache::Clear();
        double sum = 0.0;
        if (ReadRows(path, sum) != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    CWorkbookCache::Clear();
}

void BM_XlsRows(benchmark::State& state)
{
    XlsRows(state, false);
}
BENCHMARK(BM_XlsRows)->Unit(benchmark::kMillisecond);

void BM_XlsRowsKept(benchmark::State& state)
{
    XlsRows(state, true);
}
BENCHMARK(BM_XlsRowsKept)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--read") == 0) {
        double sum = 0.0;
        const long rows = ReadRows(argv[2], sum);
        std::printf("%ld %.17g\n", rows, sum);
        return rows == kRows ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
