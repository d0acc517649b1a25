// Reading a Jet database table through the database reader (the MDB Tools
// ODBC driver behind the table store): every field of every row as a
// number, as an input file is read. No Debian package writes Jet files, so
// the table is the largest of the test fixtures ("Asset Items" of
// tests/data/fixtures/jet/AssetItems.accdb, 65 records x 13 fields).
//
// --read FILE TABLE [REPEAT]: the table read in a process of its own, timed
// whole beside tools/bench/jet_read_peer.sh FILE TABLE (mdb-export piped
// into a CSV read); both print the sum of every field.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/formats/DataFileInfo.h"
#include "data/formats/TableSource.h"

namespace {
const char* const kTable = "Asset Items";

std::string Fixture()
{
    return std::string(ZENTRAFEL_SOURCE_DIR) + "/tests/data/fixtures/jet/AssetItems.accdb";
}

// Reads every field of every row; the number of rows, the sum in *total.
long ReadTable(const std::string& file, const std::string& table, int columns, double* total)
{
    CDaoTableSource source(file, table);
    for (int c = 0; c < columns; ++c)
        source.SetColumnFilter(c, columns, "<None>");
    std::vector<double> values(static_cast<std::size_t>(columns));
    long rows = 0;
    double sum = 0;
    while (source.ReadRecord(values.data(), 0, columns, " ")) {
        ++rows;
        for (double v : values)
            sum += v;
    }
    *total = sum;
    return rows;
}

void BM_JetTable(benchmark::State& state)
{
    CDataFileInfo info;
    if (!info.DescribeDaoTable(Fixture(), kTable)) {
        state.SkipWithError("the fixture cannot be read");
        return;
    }
    long rows = 0;
    for (auto _ : state) {
        double total = 0;
        rows = ReadTable(Fixture(), kTable, info.GetColumnCount(), &total);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_JetTable)->Unit(benchmark::kMillisecond)->UseRealTime();

int ReadOnce(const char* file, const char* table, int repeat)
{
    CDataFileInfo info;
    if (!info.DescribeDaoTable(file, table))
        return 1;
    double best = 1e300, total = 0;
    long rows = 0;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        rows = ReadTable(file, table, info.GetColumnCount(), &total);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%ld rows x %d fields, sum %.4f, best %.2f ms\n", rows, info.GetColumnCount(), total, best * 1e3);
    return rows > 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--read") == 0)
        return ReadOnce(argv[2], argv[3], argc >= 5 ? std::max(1, std::atoi(argv[4])) : 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
