/*
 * Checks distance matrices and the mapped files that can back them, mostly by exact equality with
 * the pairwise distance of the same points. Small point sets go in, a matrix is built directly or
 * through the shared cache, and rows are read back. The file tests create a file, may fill it,
 * close the registry, then reopen the file or read its raw bytes. Cache and registry are
 * process-wide and their keys hold the addresses of the point sets, so a matrix uses a file only
 * if one is registered for those same two objects when the matrix is made.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "data/distance/DistanceMatrix.h"
#include "data/distance/MappedDistanceFile.h"
#include "data/distance/Network.h"
#include "data/SpatialException.h"
#include "data/SyncFactories.h"
#include "platform/TempFiles.h"
#include "tests/support/TestPointSets.h"

using testpoints::MakeSet;

namespace {
// Turns a thrown CSpatialException into its message, so a test can compare which check refused the
// input. Exceptions of other types pass through, and a call that succeeds gives a text that
// matches no expected message.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CSpatialException& e) {
        return e.what();
    }
    return "(no error)";
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Formats an address as the keys do: lower-case hex, padded with zeros to at least eight digits.
// Longer addresses are printed in full, since the width is only a minimum.
std::string Hex(const void* p)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%08llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return buffer;
}

// The sets of tools/verify/read_dist.py.
std::unique_ptr<CPointSet> ThreeFrom()
{
    return MakeSet({{1.5, 2.25}, {-3.0, 4.75}, {10.125, -7.5}});
}
std::unique_ptr<CPointSet> FiveTo()
{
    return MakeSet({{0.0, 0.0}, {2.5, 1.0}, {-1.25, 3.5}, {7.0, -2.0}, {100.0, 50.5}});
}

// Owns a file name for one test. Declared first in a test, it is destroyed last, after the
// matrices and mappings that use the file.
struct TempPath {
    std::string path = CTemporaryFiles::Instance().NewFileName("matrixtest", ".dist");
    ~TempPath() { ::unlink(path.c_str()); }
};
} // namespace

// Without a registered file for the pair, rows are computed, hence not attached. An index outside
// 0 to 2 gives a null row rather than an exception.
TEST(DistanceMatrix, RowsHoldTheDistancesFromEachFromPoint)
{
    auto from = ThreeFrom();
    auto to = FiveTo();
    auto matrix = NewDistanceMatrix(*from, *to);
    EXPECT_EQ(matrix->GetCaption(), "Processing data...");
    EXPECT_EQ(matrix->RowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        auto row = matrix->MakeRow(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetIndex(), i);
        EXPECT_EQ(row->GetSource(), matrix.get());
        ASSERT_EQ(row->GetCount(), 5);
        EXPECT_FALSE(row->IsAttached());
        EXPECT_FALSE(row->HasTimeDifferences());
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(row->GetValue(j), from->GetPoint(i)->Distance(*to->GetPoint(j)));
    }
    EXPECT_EQ(matrix->MakeRow(3), nullptr);
    EXPECT_EQ(matrix->MakeRow(-1), nullptr);
}

// MakeRowBefore(i) stops short of the diagonal and so holds i values: row 2 has the distances to
// points 0 and 1 only. Row 0 is an empty row, not null; null is kept for an index past the last
// row.
TEST(DistanceMatrix, RowsBeforeTheIndexAreTheWholeRowsFirstValues)
{
    auto set = MakeSet({{1.5, 2.25, 1.0}, {-3.0, 4.75, 4.0}, {10.125, -7.5, 2.5}, {0.1, 0.2, 9.0}});
    auto matrix = NewDistanceMatrix(*set, *set);
    // Has to come before the rows are made, as rows carry time differences only once the matrix
    // has them enabled. The third coordinate of each point is its time.
    matrix->EnableTimeDifferences();
    for (int i = 0; i < 4; ++i) {
        auto whole = matrix->MakeRow(i);
        auto before = matrix->MakeRowBefore(i);
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(before->GetIndex(), i);
        ASSERT_EQ(before->GetCount(), i);
        ASSERT_TRUE(before->HasTimeDifferences());
        for (int j = 0; j < i; ++j) {
            EXPECT_EQ(before->GetValue(j), whole->GetValue(j)) << i << " " << j;
            EXPECT_EQ(before->GetTimeDifferences()[j], whole->GetTimeDifferences()[j]) << i << " " << j;
        }
    }
    EXPECT_EQ(matrix->MakeRowBefore(4), nullptr);
}

TEST(DistanceMatrix, OnlyStraightAndManhattanMatricesOfOneSetAreSymmetric)
{
    struct Case {
        int code;
        int distanceType;
        bool twoSets;
        bool symmetric;
    };
    // The third case uses two sets with equal coordinates: symmetry depends on both sides being
    // the same set object, not on equal values.
    const Case cases[] = {{COORD_PROJECTED, DISTANCE_DIRECT, false, true},
                          {COORD_PROJECTED, DISTANCE_INDIRECT, false, true},
                          {COORD_PROJECTED, DISTANCE_DIRECT, true, false},
                          {COORD_SPHERICAL, DISTANCE_DIRECT, false, false}};
    for (const Case& c : cases) {
        auto a = MakeSet({{1.5, 2.25}, {-3.0, 4.75}, {10.125, -7.5}}, c.code, c.distanceType);
        auto b = MakeSet({{1.5, 2.25}, {-3.0, 4.75}, {10.125, -7.5}}, c.code, c.distanceType);
        auto matrix = NewDistanceMatrix(*a, c.twoSets ? *b : *a);
        EXPECT_EQ(matrix->IsSymmetric(), c.symmetric) << c.code << " " << c.distanceType << " " << c.twoSets;
        // A matrix that reports false promises nothing about mirrored values, so they are not
        // compared.
        if (!c.symmetric)
            continue;
        // Value j of row i is value i of row j, bit for bit.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(matrix->MakeRow(i)->GetValue(j), matrix->MakeRow(j)->GetValue(i));
    }
}

// Time differences carry no sign: times 2 and 7 give 5 from either row, and a point gives 0 with
// itself.
TEST(DistanceMatrix, TimeDifferencesRunBothWays)
{
    auto a = MakeSet({{0, 0, 2.0}, {1, 1, 7.0}});
    auto matrix = NewDistanceMatrix(*a, *a);
    EXPECT_FALSE(matrix->HasTimeDifferences());
    matrix->EnableTimeDifferences();
    auto first = matrix->MakeRow(0);
    auto second = matrix->MakeRow(1);
    ASSERT_TRUE(first->HasTimeDifferences());
    EXPECT_EQ(first->GetTimeDifferences()[0], 0.0);
    EXPECT_EQ(first->GetTimeDifferences()[1], 5.0);
    EXPECT_EQ(second->GetTimeDifferences()[0], 5.0);
}

// A network distance is the straight leg from the point to its node, the shortest way along the
// streets, and the straight leg from the other node. The diagonal is therefore not zero for a
// point that sits off its node.
TEST(DistanceMatrix, NetworkSetsGiveRowsOfNetworkDistances)
{
    // Streets A(0,0) - M(0,4) - B(3,4); the points sit 0.5 off the nodes.
    CNetworkPointSet streets(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, 0, 1.0, 1.0);
    streets.AddEdge(0, 0, 0, 4, 0, 0);
    streets.AddEdge(0, 4, 3, 4, 0, 0);
    streets.finishAdd();
    auto set = MakeSet({{-0.5, 0}, {3, 4.5}, {0.5, 4}}, COORD_PROJECTED, DISTANCE_NETWORK, streets.GetNetwork());
    auto matrix = NewDistanceMatrix(*set, *set);
    auto row = matrix->MakeRow(0);
    EXPECT_EQ(row->GetValue(0), 0.5 + 0.5);           // same node: straight there and back
    EXPECT_EQ(row->GetValue(1), 0.5 + 7.0 + 0.5);     // along both streets
    EXPECT_EQ(row->GetValue(2), 0.5 + 4.0 + 0.5);     // up to M
    // The third point lies on the street from M to B, yet it is reached through node M: 3 along
    // the whole street, then 0.5 back. Joining the street at the point itself would give 0.5 + 2.5
    // = 3 instead of 4.
    EXPECT_EQ(matrix->MakeRow(1)->GetValue(2), 0.5 + 3.0 + 0.5);
}

// GetDistanceMatrix hands out one shared matrix per ordered pair, while NewDistanceMatrix makes a
// separate, numbered one on each call, even when a shared one exists.
TEST(DistanceMatrix, TheCacheSharesOneMatrixPerPair)
{
    auto from = ThreeFrom();
    auto to = FiveTo();
    auto shared = GetDistanceMatrix(*from, *to);
    EXPECT_EQ(GetDistanceMatrix(*from, *to), shared);
    EXPECT_EQ(shared->GetKey(), "MatrixFrom" + Hex(from.get()) + "To" + Hex(to.get()));
    EXPECT_EQ(FindDistanceMatrix(shared->GetKey()), shared);
    // The pair is ordered: swapping the sets asks for the transposed matrix, which has its own
    // entry.
    EXPECT_NE(GetDistanceMatrix(*to, *from), shared);

    auto first = NewDistanceMatrix(*from, *to);
    auto second = NewDistanceMatrix(*from, *to);
    EXPECT_NE(first, second);
    EXPECT_NE(first, shared);
    const std::string tail = "From" + Hex(from.get()) + "To" + Hex(to.get());
    // Skips the six letters of "Matrix"; atoi then stops at the "F" of "From". The number is read
    // from the key because it depends on how many matrices were made earlier in the process. The
    // second must follow directly, so no other matrix may be made between the two.
    const int n1 = std::atoi(first->GetKey().c_str() + 6);
    EXPECT_EQ(first->GetKey(), "Matrix" + std::to_string(n1) + tail);
    EXPECT_EQ(second->GetKey(), "Matrix" + std::to_string(n1 + 1) + tail);

    // A matrix leaves the cache with its last holder.
    const std::string key = shared->GetKey();
    // The weak pointer shows that the cache itself does not keep the matrix alive: dropping the
    // one strong reference destroys it, and its key is then no longer found.
    std::weak_ptr<CDistanceMatrix> watch = shared;
    shared.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(FindDistanceMatrix(key), nullptr);
    EXPECT_NE(GetDistanceMatrix(*from, *to), nullptr);
}

TEST(DistanceMatrix, ConcurrentRequestsForOnePairGetOneMatrix)
{
    auto from = ThreeFrom();
    auto to = FiveTo();
    // Sized before the threads start, so each thread writes its own element without a lock and
    // nothing is reallocated. The stored pointers also keep the matrix alive until the comparison;
    // otherwise a late thread could rightly get a new one.
    std::vector<std::shared_ptr<CDistanceMatrix>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] { got[t] = GetDistanceMatrix(*from, *to); });
    for (auto& th : threads)
        th.join();
    for (const auto& m : got)
        EXPECT_EQ(m, got[0]);
}

// The inner block releases the matrix before the registry is emptied. The next request has to set
// the cache up again by itself.
TEST(DistanceMatrix, TheCacheComesBackAfterTheRegistryIsEmptied)
{
    auto from = ThreeFrom();
    {
        auto m = GetDistanceMatrix(*from, *from);
        EXPECT_EQ(m->RowCount(), 3);
    }
    DeleteSyncObjects();
    auto again = GetDistanceMatrix(*from, *from);
    EXPECT_EQ(again->RowCount(), 3);
    EXPECT_EQ(MappedDistanceFileCount(), 0);
}

// Covers the layout of a created file and the checks made on opening. The values are not filled in
// here, so only the size and the padding around them are compared.
TEST(DistanceFile, ThreeByFiveFileAndItsChecks)
{
    TempPath file;
    auto from = ThreeFrom();
    auto to = FiveTo();
    {
        auto created = CreateDistanceFile(file.path, *from, *to);
        EXPECT_EQ(FindMappedDistanceFile(*from, *to), created);
        EXPECT_EQ(created->GetKey(), "MapFrom" + Hex(from.get()) + "To" + Hex(to.get()));
        // Takes the file out of the registry; the end of the block then drops the last reference
        // held here, before the bytes are read.
        CloseMappedDistances();
    }
    const auto bytes = ReadBytes(file.path);
    ASSERT_EQ(bytes.size(), 65536u);
    for (std::size_t k = 40; k < 4096; ++k)
        ASSERT_EQ(bytes[k], 0xA5);
    // The values start at 4096 and take 3 * 5 * 8 = 120 bytes, so padding resumes at 4216 and runs
    // to the end.
    for (std::size_t k = 4216; k < bytes.size(); ++k)
        ASSERT_EQ(bytes[k], 0xA5);

    // Swapped sets differ in both shape and coordinates; the message shows that the shape is what
    // gets reported.
    EXPECT_EQ(ErrorOf([&] { OpenDistanceFile(file.path, *to, *from); }), kDistanceFileMatrixError);
    // Same number of points with one y changed by 0.25, so only the coordinates can tell this set
    // from the one the file was made for.
    auto otherFrom = MakeSet({{1.5, 2.25}, {-3.0, 4.75}, {10.125, -7.25}});
    EXPECT_EQ(ErrorOf([&] { OpenDistanceFile(file.path, *otherFrom, *to); }), kDistanceFileSignatureError);
    EXPECT_EQ(MappedDistanceFileCount(), 0); // refused files are not registered
    // The returned object is dropped at the end of this statement, yet the count stays at 1: the
    // registry keeps the file until it is closed.
    EXPECT_NE(OpenDistanceFileRow(file.path, *from, *to), nullptr);
    EXPECT_EQ(MappedDistanceFileCount(), 1);
    CloseMappedDistances();
}

TEST(DistanceFile, TruncatedFileIsRefusedWithAMessage)
{
    TempPath file;
    auto from = ThreeFrom();
    auto to = FiveTo();
    {
        auto created = CreateDistanceFile(file.path, *from, *to);
        FillDistanceFile(*created, *from, *to);
        CloseMappedDistances();
    }
    // Leaves the header whole but only 64 / 8 = 8 of the 15 values, so the length of the file is
    // what gives it away. It must be caught on opening, since a mapping does not report a short
    // file when it is read.
    ASSERT_EQ(::truncate(file.path.c_str(), 4096 + 64), 0);
    EXPECT_EQ(ErrorOf([&] { OpenDistanceFile(file.path, *from, *to); }), kDistanceFileMatrixError);
    EXPECT_EQ(FindMappedDistanceFile(*from, *to), nullptr);
}

TEST(DistanceFile, MatrixRowsComeFromTheRegisteredFileInPlace)
{
    TempPath file;
    auto from = ThreeFrom();
    auto to = FiveTo();
    {
        auto created = CreateDistanceFile(file.path, *from, *to);
        FillDistanceFile(*created, *from, *to);
        // Must follow FillDistanceFile, which would write the true distance of about 2.15 over it.
        // Reading 1234.5 later proves that the value came from the file.
        created->Set(1, 2, 1234.5); // a value no computation gives
        CloseMappedDistances();
    }
    // Opening registers the file, so it has to happen before the matrix is made.
    auto opened = OpenDistanceFile(file.path, *from, *to);
    auto matrix = NewDistanceMatrix(*from, *to);
    EXPECT_EQ(matrix->GetMappedFile(), opened);
    auto row = matrix->MakeRow(1);
    EXPECT_TRUE(row->IsAttached());
    // Equal addresses: the row points into the mapping and copies nothing.
    EXPECT_EQ(row->GetValues(), opened->GetRow(1));
    EXPECT_EQ(row->GetValue(2), 1234.5);
    EXPECT_EQ(row->GetValue(0), from->GetPoint(1)->Distance(*to->GetPoint(0)));
    // The file stays mapped while the matrix holds it, even once closed.
    CloseMappedDistances();
    opened.reset();
    EXPECT_EQ(matrix->MakeRow(1)->GetValue(2), 1234.5);
    // A matrix made now computes its rows again.
    EXPECT_FALSE(NewDistanceMatrix(*from, *to)->MakeRow(1)->IsAttached());
}

TEST(DistanceFile, WrittenFileReadsBackWithNumpy)
{
    // The file that tools/verify/read_dist.py reads (ZENTRAFEL_DIST_OUT keeps
    // it). The values below are what the script confirmed with numpy and
    // scipy's cdist (largest difference 0 ulp).
    TempPath temp;
    const char* keep = std::getenv("ZENTRAFEL_DIST_OUT");
    // An empty variable counts as unset. TempPath removes only its own name, so a file written to
    // the given path stays.
    const std::string path = keep && *keep ? keep : temp.path;
    auto from = ThreeFrom();
    auto to = FiveTo();
    {
        auto created = CreateDistanceFile(path, *from, *to);
        FillDistanceFile(*created, *from, *to);
        CloseMappedDistances();
    }
    const auto bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 65536u);
    // Reads a double at a byte offset, in the machine's own byte order. Copying the bytes avoids
    // reading a char buffer through a double pointer.
    auto f64 = [&](std::size_t at) {
        double v;
        std::memcpy(&v, bytes.data() + at, 8);
        return v;
    };
    // The header keeps the sum of x * y over each set. For the from set: 1.5 * 2.25 - 3 * 4.75 -
    // 10.125 * 7.5 = 3.375 - 14.25 - 75.9375 = -86.8125. The to set follows at offset 24.
    EXPECT_EQ(f64(16), -86.8125);
    EXPECT_EQ(f64(24), 5034.125);
    const double expected[3][5] = {
        {2.704163456597992, 1.6007810593582121, 3.020761493398643, 6.950719387228922, 109.68278123753062},
        {5.618051263561058, 6.656763477847174, 2.1505813167606567, 12.064928512013655, 112.70342718835128},
        {12.600223212308581, 11.41887144160928, 15.823736126465203, 6.325790464439997, 106.96502056747336},
    };
    // Values are stored row by row, one row per from point: value (1, 2) is number 7 and sits at
    // 4096 + 56 = 4152.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 5; ++j)
            EXPECT_EQ(f64(4096 + (i * 5 + j) * 8), expected[i][j]) << i << ", " << j;
    EXPECT_EQ(std::memcmp(bytes.data(), "DIST", 4), 0);
    for (std::size_t k = 4096 + 120; k < bytes.size(); ++k)
        ASSERT_EQ(bytes[k], 0xA5);
}
