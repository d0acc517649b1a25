/*
 * Exercises file-backed arrays whose view is shared by reference count, and matrices built from
 * tiles of such arrays. Map hands out the view and adds a user, Unmap removes one, and the view
 * goes with the last user while the data stay in the file. A matrix reaches its elements through
 * row or column accessors, which must be mapped before use and which hold just the tiles they
 * cross.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "data/distance/MappedDistanceFile.h"
#include "data/distance/MemoryMappedArray.h"
#include "data/SpatialException.h"
#include "platform/TempFiles.h"

namespace {
bool Exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Returns -1 for a file that cannot be examined, which differs from the 0 of an empty one.
long long FileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}
} // namespace

TEST(MemoryMappedArray, TemporaryArrayMapsByReferenceAndGoesWhenClosed)
{
    std::string name;
    {
        // Sizes are in bytes and round up to 65536; the 100 bytes asked for hold 12 doubles.
        MemoryMappedArray array(100);
        name = array.GetFileName();
        EXPECT_TRUE(array.IsTemporary());
        EXPECT_EQ(array.GetMappingSize(), 65536);
        EXPECT_EQ(FileSize(name), 65536);
        EXPECT_EQ(array.GetView(), nullptr);
        auto* first = static_cast<double*>(array.Map());
        auto* second = static_cast<double*>(array.Map());
        EXPECT_EQ(first, second);
        EXPECT_EQ(array.GetReferenceCount(), 2);
        first[3] = 2.5;
        // One of two users leaves, so the view must stay at the same address for the other.
        array.Unmap();
        EXPECT_EQ(array.GetView(), first);
        array.Unmap();
        EXPECT_EQ(array.GetView(), nullptr);
        array.Unmap(); // no user left: nothing happens
        EXPECT_EQ(array.GetReferenceCount(), 0);
        // Mapped again, the data are still there (the file keeps them).
        EXPECT_EQ(static_cast<double*>(array.Map())[3], 2.5);
        array.Unmap();
        EXPECT_TRUE(Exists(name));
    }
    EXPECT_FALSE(Exists(name));
}

TEST(MemoryMappedArray, NamedArrayIsKeptAndReadBack)
{
    const std::string name = CTemporaryFiles::Instance().NewFileName("arraytest", ".bin");
    {
        // 80000 bytes are 10000 doubles, so index 9999 below is the last one asked for; the
        // mapping rounds up to two granules.
        MemoryMappedArray array(name, 80000, true);
        EXPECT_EQ(array.GetMappingSize(), 131072);
        auto* v = static_cast<double*>(array.Map());
        v[9999] = 42.0;
        array.Close();
    }
    ASSERT_TRUE(Exists(name));
    {
        MemoryMappedArray array(name, 80000, false);
        EXPECT_FALSE(array.IsWritable());
        EXPECT_EQ(static_cast<const double*>(array.Map())[9999], 42.0);
        array.Unmap();
    }
    // A file shorter than the size asked for is refused, not mapped past its end.
    try {
        // 200000 bytes exceed even the rounded 131072 bytes of the first array.
        MemoryMappedArray tooLong(name, 200000, false);
        FAIL() << "no error";
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), kDistanceFileMapError);
    }
    ::unlink(name.c_str());
    // A read-only array does not create a missing file.
    EXPECT_THROW(MemoryMappedArray(name, 10, false), CSpatialException);
}

// Views come and go while other threads use them, which tests the locking of the count and the
// view. Each thread writes its own element, so the data themselves are not contended.
TEST(MemoryMappedArray, ManyThreadsMapAndUnmap)
{
    MemoryMappedArray array(8 * 1000);
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop changes it while the threads run.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&array, t] {
            for (int k = 0; k < 200; ++k) {
                auto* v = static_cast<double*>(array.Map());
                v[t] = t;
                array.Unmap();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(array.GetReferenceCount(), 0);
    // The view may have been dropped and mapped anew many times; the values must have survived in
    // the file.
    auto* v = static_cast<double*>(array.Map());
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(v[t], t);
    array.Unmap();
}

TEST(MemoryMappedMatrix, TilesRowsAndColumns)
{
    EXPECT_THROW(MemoryMappedMatrix(0, 5), CSpatialException);
    try {
        MemoryMappedMatrix bad(3, -1);
        FAIL() << "no error";
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), kArrayDimensionsError);
    }

    MemoryMappedMatrix m(1500, 1100);
    // Tiles are 1024 x 1024, so 1500 rows and 1100 columns need two tiles each way.
    EXPECT_EQ(m.GetTileRowCount(), 2);
    EXPECT_EQ(m.GetTileColumnCount(), 2);
    // The corner tile covers just 476 x 76 elements of the matrix but has the full size, 1024 *
    // 1024 * 8 bytes.
    EXPECT_EQ(m.Tile(1, 1).GetMappingSize(), 8388608);

    // Write through rows, read through columns.
    for (int i : {0, 1023, 1024, 1499}) {
        // The indices lie at both ends and on either side of the tile boundary between 1023 and
        // 1024.
        MemoryMappedMatrix::Accessor& row = m.Row(i);
        EXPECT_EQ(row.GetLength(), 1100);
        row.Map();
        // Columns stay below 10000, so each value names its element: row 1024, column 1023 holds
        // 10241023.
        for (int j : {0, 1023, 1024, 1099})
            row[j] = i * 10000.0 + j;
        row.Unmap();
    }
    EXPECT_EQ(m.Tile(0, 0).GetReferenceCount(), 0);
    for (int j : {0, 1023, 1024, 1099}) {
        MemoryMappedMatrix::Accessor& column = m.Column(j);
        EXPECT_EQ(column.GetLength(), 1500);
        column.Map();
        // A column crosses both tile rows but stays in one tile column: j / 1024 is 0 for 1023 and
        // 1 for 1024. A count of exactly 1 also shows that the earlier accessors released their
        // tiles.
        EXPECT_EQ(m.Tile(0, j / 1024).GetReferenceCount(), 1);
        EXPECT_EQ(m.Tile(1, j / 1024).GetReferenceCount(), 1);
        EXPECT_EQ(m.Tile(0, 1 - j / 1024).GetReferenceCount(), 0); // the other tile column stays unmapped
        for (int i : {0, 1023, 1024, 1499})
            EXPECT_EQ(column[i], i * 10000.0 + j);
        column.Unmap();
    }
    // An element of an unmapped row is refused, not read from nowhere.
    EXPECT_THROW(m.Row(5)[5], CSpatialException);
}
