// The memory of point lists: the latest large list a reader marked is kept
// when freed and given to the next list it holds, so that reading the same
// file again writes no fresh memory; a list it cannot hold gets fresh memory
// only after the kept one is given back; other lists are freed as before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "data/PointSet.h"
#include "data/PointSource.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "tests/support/TableTestUtil.h"

#if !defined(__SANITIZE_ADDRESS__) // (AddressSanitizer sees every list freed: none is kept)
namespace {
constexpr std::size_t kMiB = std::size_t(1) << 20;

CPointList ListOf(std::size_t capacity, std::size_t records, bool marked = true)
{
    CPointList list;
    list.reserve(capacity);
    for (std::size_t i = 0; i < records; ++i)
        list.emplace_back(EuclideanDistance, double(i), 2.0 * double(i), 1.0, 0.0, 0.0);
    if (marked)
        ReusePointListMemory(list);
    return list;
}
} // namespace

TEST(PointList, TheLatestMarkedListFreedIsGivenToTheNextListItHolds)
{
    ReleaseKeptPointList();
    {
        // A list no reader marked (a routine's copy) is freed as before.
        CPointList copy = ListOf(300000, 10, false);
    }
    EXPECT_EQ(KeptPointListBytes(), 0u);
    const CDataPoint* first = nullptr;
    {
        // 300,000 records of 64 bytes: 18.3 MiB, whole blocks of 2 MiB on
        // their boundary.
        CPointList list = ListOf(300000, 1000);
        first = list.data();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % (2 * kMiB), 0u);
        EXPECT_EQ(KeptPointListBytes(), 0u);
    }
    EXPECT_EQ(KeptPointListBytes(), 20 * kMiB);
    {
        CPointList again = ListOf(300000, 300000, false);
        EXPECT_EQ(again.data(), first); // the same memory, written before
        EXPECT_EQ(KeptPointListBytes(), 0u);
        EXPECT_EQ(again[299999].x, 299999.0);
    }
    EXPECT_EQ(KeptPointListBytes(), 0u); // not marked this time: freed
    first = ListOf(300000, 1).data(); // marked, freed and kept
    {
        // A smaller list takes it too, and gives back all of it.
        CPointList smaller = ListOf(270000, 10);
        EXPECT_EQ(smaller.data(), first);
        EXPECT_EQ(smaller[9].y, 18.0);
    }
    EXPECT_EQ(KeptPointListBytes(), 20 * kMiB);
    {
        // A larger one: the kept memory is given back before fresh memory
        // is taken, so that no more is held than without keeping.
        CPointList larger = ListOf(400000, 10);
        EXPECT_EQ(KeptPointListBytes(), 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(larger.data()) % (2 * kMiB), 0u);
    }
    EXPECT_EQ(KeptPointListBytes(), 26 * kMiB);
    {
        // Lists below 16 MiB are LargeArray's to keep (or not): this one is untouched.
        CPointList small = ListOf(1000, 1000);
    }
    EXPECT_EQ(KeptPointListBytes(), 26 * kMiB);
    ReleaseKeptPointList();
    EXPECT_EQ(KeptPointListBytes(), 0u);
}

TEST(PointList, ATextFileReadAgainTakesTheMemoryOfItsFormerRecords)
{
    // 300,000 records (18.3 MiB of them), read on one thread and on three:
    // the second read's records lie where the first's did, the same records.
    TempDir dir;
    const std::string path = dir.Path("points.csv");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("x,y\n", f);
        for (int i = 0; i < 300000; ++i)
            std::fprintf(f, "%d.5,%d\n", i % 977, i % 1013);
        std::fclose(f);
    }
    for (int threads : {1, 3}) {
        SetTextReadingThreads(threads, 0); // read at once, however small the file
        ReleaseKeptPointList();
        CDataFileInfo info;
        info.DescribeText(path, ",", 2, 1);
        CInputFileSet files;
        files.AddFile(&info);
        files.SetVariable(VAR_X, 0, 0, "<Blank>");
        files.SetVariable(VAR_Y, 0, 1, "<Blank>");
        const CDataPoint* first = nullptr;
        double signature = 0.0;
        {
            CMultiFileSource source(files, 0, 0, 1, 1);
            CPointSet set(source);
            ASSERT_EQ(set.GetCount(), 300000) << threads;
            first = set.Points().data();
            signature = set.GetSignature();
        }
        EXPECT_GT(KeptPointListBytes(), 16 * kMiB) << threads;
        CMultiFileSource source(files, 0, 0, 1, 1);
        CPointSet set(source);
        ASSERT_EQ(set.GetCount(), 300000) << threads;
        EXPECT_EQ(set.Points().data(), first) << threads;
        EXPECT_EQ(set.GetSignature(), signature) << threads;
        EXPECT_EQ(set.Points()[299999].x, double(299999 % 977) + 0.5) << threads;
    }
    SetTextReadingThreads(0);
    ReleaseKeptPointList();
}
#endif
