// Reading a delimited file of 1,000,000 incidents (id, x, y, weight, time):
// the text reader's rows, the multi-file record source, and (with point sets)
// the whole point set. tools/bench/read_csv_pandas.py times pandas.read_csv
// and tools/bench/read_csv_fread.R data.table's fread on the same file for
// comparison (--points FILE THREADS reads it in a process of its own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "data/formats/DataFileInfo.h"
#include "data/formats/InputFileSet.h"
#include "data/PointSet.h"
#include "data/formats/TableSource.h"

namespace {
constexpr int kRows = 1000000;

// The same bytes as tools/bench/read_csv_pandas.py writes.
const std::string& PointsFile()
{
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "zentrafel-bench-points.csv").string();
        if (std::filesystem::exists(p) && std::filesystem::file_size(p) > 1000)
            return p;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::fputs("id,x,y,weight,time\n", f);
        for (int i = 0; i < kRows; ++i) {
            long a = (static_cast<long>(i) * 7919) % 1000003;
            long b = (static_cast<long>(i) * 104729) % 999983;
            std::fprintf(f, "%d,%.6f,%.6f,%.3f,%.4f\n", i + 1, 500000.0 + a * 0.731, 4000000.0 + b * 0.419, 1 + (i % 7) * 0.5,
                         (i % 1000) * 0.25);
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

CInputFileSet Declaration()
{
    CDataFileInfo info;
    info.DescribeText(PointsFile(), ",", 5, 1);
    CInputFileSet set;
    set.AddFile(&info);
    set.SetVariable(VAR_X, 0, 1, "<Blank>");
    set.SetVariable(VAR_Y, 0, 2, "<Blank>");
    set.SetVariable(VAR_WEIGHT, 0, 3, "<None>");
    set.SetVariable(VAR_TIME, 0, 4, "<None>");
    return set;
}

void BM_TextTableSourceRows(benchmark::State& state)
{
    const std::string& path = PointsFile();
    for (auto _ : state) {
        CTextTableSource source(path, 1, 1);
        for (int c = 0; c < 5; ++c)
            source.SetColumnFilter(c, 5, "<None>");
        double values[5];
        long rows = 0;
        while (source.ReadRecord(values, 0, 5, ","))
            ++rows;
        if (rows != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_TextTableSourceRows)->Unit(benchmark::kMillisecond);

void BM_MultiFileSourceRecords(benchmark::State& state)
{
    const CInputFileSet set = Declaration();
    for (auto _ : state) {
        CMultiFileSource source(set, 0, 0, 1, 1);
        double x, y, i, w, t, sum = 0;
        long rows = 0;
        try {
            for (;;) {
                source.Next(x, y, i, w, t);
                sum += x;
                ++rows;
            }
        } catch (const std::exception&) {
        }
        if (rows != kRows)
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MultiFileSourceRecords)->Unit(benchmark::kMillisecond);

// The whole path of the program: the declaration read into a point set.
void BM_PointSetFromFile(benchmark::State& state)
{
    const CInputFileSet set = Declaration();
    for (auto _ : state) {
        CMultiFileSource source(set, 0, 0, 1, 1);
        CPointSet points(source);
        if (points.GetCount() != kRows)
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(points.GetSignature());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PointSetFromFile)->Unit(benchmark::kMillisecond);

// The same on 1 thread (record by record) and on 8 (blocks of the file on
// every thread); tools/bench/kernels_bench.py sets data.table's fread beside
// them with the same thread counts.
void BM_PointSetFromText(benchmark::State& state)
{
    const CInputFileSet set = Declaration();
    SetTextReadingThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CMultiFileSource source(set, 0, 0, 1, 1);
        CPointSet points(source);
        if (points.GetCount() != kRows)
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(points.GetSignature());
    }
    SetTextReadingThreads(0);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PointSetFromText)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on 1 thread into a list whose memory is kept from one read to
// the next (the records' pages written before): the copy of the file out of
// the page cache, the lines' parsing and the records' making, without the
// first writes of fresh pages.
void BM_PointListFromTextReused(benchmark::State& state)
{
    const CInputFileSet set = Declaration();
    SetTextReadingThreads(1);
    CPointList list;
    for (auto _ : state) {
        state.PauseTiming();
        list.clear(); // (each record destroyed: not the reading)
        state.ResumeTiming();
        CMultiFileSource source(set, 0, 0, 1, 1);
        CPointSummary summary; // as a point set sums its records
        if (!source.ReadRemainingPoints(EuclideanDistance, list, &summary) || list.size() != kRows)
            state.SkipWithError("wrong record count");
        benchmark::DoNotOptimize(summary.signature);
    }
    SetTextReadingThreads(0);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PointListFromTextReused)->Unit(benchmark::kMillisecond);

// --points FILE THREADS [REPEAT [BLOCK_KIB]]: the file (the columns of
// PointsFile) read into a point set in a process of its own, timed whole
// beside tools/bench/read_csv_fread.R FILE THREADS [REPEAT]; threads 1 reads
// in one pass on the calling thread, more in blocks on that many threads, 0
// on one per processor; BLOCK_KIB the blocks' size (the reader's own by
// default).
int ReadPointsOnce(const char* path, int threads, int repeat, std::size_t blockKib)
{
    CDataFileInfo info;
    info.DescribeText(path, ",", 5, 1);
    CInputFileSet set;
    set.AddFile(&info);
    set.SetVariable(VAR_X, 0, 1, "<Blank>");
    set.SetVariable(VAR_Y, 0, 2, "<Blank>");
    set.SetVariable(VAR_WEIGHT, 0, 3, "<None>");
    set.SetVariable(VAR_TIME, 0, 4, "<None>");
    if (blockKib > 0)
        SetTextReadingThreads(threads, std::size_t(4) << 20, blockKib << 10);
    else
        SetTextReadingThreads(threads);
    double best = 1e300;
    int count = 0;
    double signature = 0;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        CMultiFileSource source(set, 0, 0, 1, 1);
        CPointSet points(source);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        count = points.GetCount();
        signature = points.GetSignature();
    }
    std::printf("point set (%d threads): %d rows, best %.1f ms; signature %.6e\n", threads, count, best * 1e3, signature);
    return count > 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--points") == 0)
        return ReadPointsOnce(argv[2], std::atoi(argv[3]), argc >= 5 ? std::max(1, std::atoi(argv[4])) : 1,
            argc >= 6 ? static_cast<std::size_t>(std::max(0, std::atoi(argv[5]))) : 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
