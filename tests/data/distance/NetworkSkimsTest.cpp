/*
 * Checks that network distances and path node counts computed for many origins and destinations at
 * once agree with stored reference values and with CNetwork's own single-pair calls. The helpers
 * first build a network, either from a fixture or as a seeded random lattice, and each test then
 * asks CNetworkSkims for results and compares them pair by pair. Results are laid out origin by
 * origin, so pair (i, j) sits at i * n + j for n destinations. Edges must all be added and
 * finishAdd called before the network is used, and the point set is kept alive as long as its
 * network is in use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "data/DataPoint.h"
#include "data/SpatialException.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/Network.h"
#include "data/distance/NetworkSkims.h"
#include "data/distance/ShortestPathTree.h"
#include "platform/Executor.h"
#include "tests/support/TestPointSets.h"

namespace {
// One street segment as AddEdgeWeighted takes it. A fromFlag of 1 closes the direction from (x1,
// y1) to (x2, y2) and a toFlag of 1 closes the way back, so flags 0, 1 make a one-way link in
// drawing order.
struct SkimEdge {
    double x1, y1, x2, y2, weight;
    int fromFlag, toFlag;
};
struct SkimPoint {
    double x, y;
};
// A network, origins and destinations, and the reference skims of
// tools/verify/network_skims_reference.py (scipy's and networkx's shortest
// paths, snapping by brute force), origin-major; node count -1 where shortest
// paths of different node counts tie.
struct SkimFixture {
    const char* name;
    // Multiplies the straight legs between a location and the node it snaps to; the path between
    // the nodes is not scaled.
    double accessFactor;
    std::vector<SkimEdge> edges;
    std::vector<SkimPoint> origins, destinations;
    // distance includes the access legs, while pathOnly is the network path alone and is 0 where
    // no path exists.
    std::vector<double> distance, pathOnly;
    // Besides -1, two values are special: 0 means no path, and 1 means that both ends snap to the
    // same node.
    std::vector<int> nodeCounts;
};

const std::vector<SkimFixture>& Fixtures()
{
    // Built once, on the first call. The included text has to be a complete initializer, since the
    // semicolon follows it here.
    static const std::vector<SkimFixture> fixtures =
#include "tests/data/distance/NetworkSkimsReference.inc"
        ;
    return fixtures;
}

std::unique_ptr<CNetworkPointSet> Build(const SkimFixture& f)
{
    // Weight mode 0 takes each fixture weight as the link's cost, with no conversion from speed.
    auto set = std::make_unique<CNetworkPointSet>(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, 0, 1.0, f.accessFactor);
    for (const SkimEdge& e : f.edges)
        set->AddEdgeWeighted(e.x1, e.y1, e.x2, e.y2, e.weight, e.fromFlag, e.toFlag);
    set->finishAdd();
    return set;
}

void Split(const std::vector<SkimPoint>& points, std::vector<double>& xs, std::vector<double>& ys)
{
    // Clearing first lets a caller pass vectors that already hold values; xs and ys always end up
    // equal in length.
    xs.clear();
    ys.clear();
    for (const SkimPoint& p : points) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
}

bool SameBits(double a, double b)
{
    // Stricter than ==: 0.0 and -0.0 differ here, and a NaN equals a copy of itself with the same
    // bits.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Returns 0 without a path, the same mark PathNodeCounts uses, so the two can be compared
// directly. Two locations on one node give 1, the node itself.
int FindPathNodeCount(CNetwork& net, double x1, double y1, double x2, double y2)
{
    std::vector<int> nodes, links;
    return net.FindPath(x1, y1, x2, y2, nodes, links) ? static_cast<int>(nodes.size()) : 0;
}

// A jittered lattice of columns x rows with random one-way flags, a few
// zero-cost links and a cut between two halves.
std::unique_ptr<CNetworkPointSet> RandomLattice(int columns, int rows, unsigned seed)
{
    // The generator's sequence is fixed by the standard but the distributions' output is not, so a
    // seed repeats a lattice only with the same standard library.
    std::mt19937_64 rng(seed);
    // Nodes are 100 apart and move less than about 20 each way, so neighbours keep their order and
    // stay roughly 60 or more apart along the row or column.
    std::uniform_real_distribution<double> jitter(-20, 20), unit(0, 1);
    std::vector<double> xs, ys;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            xs.push_back(c * 100.0 + jitter(rng));
            ys.push_back(r * 100.0 + jitter(rng));
        }
    auto set = std::make_unique<CNetworkPointSet>(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, 0, 1.0, 1.0);
    auto edge = [&](int a, int b) {
        const double u = unit(rng);
        // One draw picks the direction: below 0.1 only b to a stays open, from 0.1 to 0.2 or above
        // 0.97 only a to b, otherwise both. For example, u = 0.98 gives flags 0, 1. Both flags are
        // never set together, so no edge is closed altogether.
        const int fromFlag = u < 0.1 ? 1 : 0, toFlag = (u >= 0.1 && u < 0.2) || u > 0.97 ? 1 : 0;
        const auto ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
        if (unit(rng) < 0.05)
            set->AddEdgeWeighted(xs[ia], ys[ia], xs[ib], ys[ib], 0.0, fromFlag, toFlag);
        else
            set->AddEdge(xs[ia], ys[ia], xs[ib], ys[ib], fromFlag, toFlag);
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Leaves out the link into column columns / 2 in every row. With 60 columns that is
            // the one from 29 to 30, and as the other links run within a column, nothing joins the
            // two halves.
            if (c + 1 < columns && c + 1 != columns / 2)
                edge(r * columns + c, r * columns + c + 1);
            if (r + 1 < rows)
                edge(r * columns + c, (r + 1) * columns + c);
        }
    set->finishAdd();
    return set;
}

std::vector<double> RandomCoordinates(std::size_t count, double high, unsigned seed)
{
    std::mt19937_64 rng(seed);
    // Starting at -50 puts some points outside the lattice, so snapping from beyond its edge is
    // covered too.
    std::uniform_real_distribution<double> u(-50, high);
    std::vector<double> v(count);
    for (double& x : v)
        x = u(rng);
    return v;
}
} // namespace

TEST(NetworkSkims, SkimsEqualTheReferenceShortestPathsAndTheOneAtATimeDistances)
{
    // Without this an empty fixture list would let the loop pass having checked nothing.
    ASSERT_EQ(Fixtures().size(), 3u);
    for (const SkimFixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        auto set = Build(f);
        CNetwork& net = *set->GetNetwork();
        std::vector<double> ox, oy, dx, dy;
        Split(f.origins, ox, oy);
        Split(f.destinations, dx, dy);
        const auto m = static_cast<int>(ox.size());
        const auto n = dx.size();
        ASSERT_EQ(f.distance.size(), ox.size() * n);
        CNetworkSkims skims(net, dx, dy);
        // Different thread counts for the two kinds of distance; neither may influence the values.
        CExecutor four(4), three(3);
        const std::vector<double> full = skims.Distances(ox.data(), oy.data(), m, false, four);
        const std::vector<double> path = skims.Distances(ox.data(), oy.data(), m, true, three);
        const std::vector<int> counts = skims.PathNodeCounts(ox.data(), oy.data(), m, four);
        // Counted afresh for each fixture, so each one must contain a shared node and an
        // unreachable pair by itself.
        int tied = 0, shared = 0, unreachable = 0;
        for (int i = 0; i < m; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                SCOPED_TRACE(testing::Message() << "origin " << i << ", destination " << j);
                const std::size_t k = static_cast<std::size_t>(i) * n + j;
                // Allows a few units in the last place, because the reference adds up its costs in
                // other software. The comparison with Distance below allows none.
                EXPECT_DOUBLE_EQ(full[k], f.distance[k]);
                EXPECT_DOUBLE_EQ(path[k], f.pathOnly[k]);
                // Bit for bit what one distance at a time gives.
                EXPECT_TRUE(SameBits(full[k], net.Distance(ox[i], oy[i], dx[j], dy[j], false)));
                EXPECT_TRUE(SameBits(path[k], net.Distance(ox[i], oy[i], dx[j], dy[j], true)));
                // The node count of FindPath's own path; the reference's where
                // no paths of other counts tie.
                EXPECT_EQ(counts[k], FindPathNodeCount(net, ox[i], oy[i], dx[j], dy[j]));
                if (f.nodeCounts[k] >= 0) {
                    EXPECT_EQ(counts[k], f.nodeCounts[k]);
                }
                tied += f.nodeCounts[k] < 0;
                shared += f.nodeCounts[k] == 1;
                unreachable += f.nodeCounts[k] == 0;
            }
        // The fixtures hold every case.
        EXPECT_GT(shared, 0);
        EXPECT_GT(unreachable, 0);
        (void)tied;
    }
}

TEST(NetworkSkims, OneSearchGivesBothTheDistancesAndThePathNodeCounts)
{
    for (const SkimFixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        auto set = Build(f);
        CNetwork& net = *set->GetNetwork();
        std::vector<double> ox, oy, dx, dy;
        Split(f.origins, ox, oy);
        Split(f.destinations, dx, dy);
        const std::size_t n = dx.size();
        CNetworkSkims skims(net, dx, dy);
        // One search object serves all origins in turn, so anything left over from the previous
        // origin would show up as a wrong row.
        CPathSearch search(net.GetTree());
        std::vector<double> distances(n);
        std::vector<int> counts(n);
        for (std::size_t i = 0; i < ox.size(); ++i) {
            // Fills both buffers with one value per destination, so each must have room for n.
            skims.DistanceAndPathNodeCountRow(search, ox[i], oy[i], distances.data(), counts.data());
            for (std::size_t j = 0; j < n; ++j) {
                SCOPED_TRACE(testing::Message() << "origin " << i << ", destination " << j);
                EXPECT_TRUE(SameBits(distances[j], net.Distance(ox[i], oy[i], dx[j], dy[j], false)));
                EXPECT_EQ(counts[j], FindPathNodeCount(net, ox[i], oy[i], dx[j], dy[j]));
            }
        }
    }
}

TEST(NetworkSkims, EightThreadsGiveTheSerialResults)
{
    auto set = RandomLattice(60, 50, 7);
    CNetwork& net = *set->GetNetwork();
    const std::vector<double> dx = RandomCoordinates(400, 6000, 1), dy = RandomCoordinates(400, 5000, 2);
    const std::vector<double> ox = RandomCoordinates(64, 6000, 3), oy = RandomCoordinates(64, 5000, 4);
    CNetworkSkims skims(net, dx, dy);
    CExecutor one(1), eight(8);
    const auto serial = skims.Distances(ox.data(), oy.data(), 64, false, one);
    const auto parallel = skims.Distances(ox.data(), oy.data(), 64, false, eight);
    ASSERT_EQ(serial.size(), parallel.size());
    // ASSERT stops at the first difference instead of reporting up to 25600 of them.
    for (std::size_t k = 0; k < serial.size(); ++k)
        ASSERT_TRUE(SameBits(serial[k], parallel[k])) << k;
    const auto serialCounts = skims.PathNodeCounts(ox.data(), oy.data(), 64, one);
    EXPECT_EQ(skims.PathNodeCounts(ox.data(), oy.data(), 64, eight), serialCounts);
    // And what one distance at a time gives, for a sample of pairs.
    int unreached = 0;
    // Steps of 7 and 13 take 10 origins and 31 destinations, 310 pairs, which keeps the slow
    // single-pair calls few.
    for (int i = 0; i < 64; i += 7)
        for (std::size_t j = 0; j < dx.size(); j += 13) {
            const std::size_t k = static_cast<std::size_t>(i) * dx.size() + j;
            ASSERT_TRUE(SameBits(serial[k], net.Distance(ox[static_cast<std::size_t>(i)], oy[static_cast<std::size_t>(i)], dx[j], dy[j], false)));
            ASSERT_EQ(serialCounts[k], FindPathNodeCount(net, ox[static_cast<std::size_t>(i)], oy[static_cast<std::size_t>(i)], dx[j], dy[j]));
            unreached += serialCounts[k] == 0;
        }
    EXPECT_GT(unreached, 0) << "the cut leaves parts that cannot be reached";
}

TEST(NetworkSkims, RowsStreamToTheConsumerAndFailuresStopTheWorkers)
{
    auto set = RandomLattice(20, 20, 11);
    CNetwork& net = *set->GetNetwork();
    const std::vector<double> dx = RandomCoordinates(50, 2000, 5), dy = RandomCoordinates(50, 2000, 6);
    const std::vector<double> ox = RandomCoordinates(40, 2000, 7), oy = RandomCoordinates(40, 2000, 8);
    CNetworkSkims skims(net, dx, dy);
    CExecutor one(1), five(5), four(4), eight(8);
    const auto whole = skims.Distances(ox.data(), oy.data(), 40, false, one);
    // The consumer runs on the worker threads, so the counters and the flag must be atomic. Rows
    // may arrive in any order; the index i tells which one it is.
    std::vector<std::atomic<int>> seen(40);
    std::atomic<bool> differs{false};
    skims.ForEachDistanceRow(ox.data(), oy.data(), 40, false, five, [&](int i, const double* row) {
        seen[static_cast<std::size_t>(i)]++;
        for (std::size_t j = 0; j < dx.size(); ++j)
            if (!SameBits(row[j], whole[static_cast<std::size_t>(i) * dx.size() + j]))
                differs = true;
    });
    EXPECT_FALSE(differs.load());
    for (const auto& s : seen)
        EXPECT_EQ(s.load(), 1);

    // A failing consumer: the failure comes back, and the workers stop.
    std::atomic<int> calls{0};
    EXPECT_THROW(skims.ForEachDistanceRow(ox.data(), oy.data(), 40, false, four,
                     [&](int, const double*) {
                         ++calls;
                         throw std::runtime_error("consumer failed");
                     }),
        std::runtime_error);
    // Each of the four workers can be inside at most one call when the failures happen, and its
    // own throw ends it, so a fifth call would mean a worker had gone on to another row.
    EXPECT_LE(calls.load(), 4);

    // No origins: nothing to do; more threads than origins: one row each.
    EXPECT_TRUE(skims.Distances(ox.data(), oy.data(), 0, false, eight).empty());
    // Eight threads for three origins come down to three workers.
    EXPECT_EQ(CNetworkSkims::WorkerCount(8, 3), 3);
    EXPECT_EQ(CNetworkSkims::WorkerCount(0, 1), 1);
    // With 0 as the first argument the number for many rows is left open; only a lower bound is
    // checked.
    EXPECT_GE(CNetworkSkims::WorkerCount(0, 1000), 1);

    // A row cut short: its first values only.
    std::vector<double> part(10, -1.0);
    // The buffer holds exactly 10 of the 50 destinations, so the last argument must limit what is
    // written. Its -1 filling can't pass for a distance, and origin 0's row starts at index 0 of
    // whole.
    skims.DistanceRow(ox[0], oy[0], false, part.data(), 10);
    for (std::size_t j = 0; j < 10; ++j)
        EXPECT_TRUE(SameBits(part[j], whole[j]));
}

TEST(NetworkSkims, AnEmptyNetworkIsRefused)
{
    CNetworkPointSet empty(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, 0, 1.0, 1.0);
    // Finishing without any edge gives a network that exists but has no nodes.
    empty.finishAdd();
    EXPECT_THROW(CNetworkSkims(*empty.GetNetwork(), {1.0}, {2.0}), CSpatialException);
    EXPECT_THROW(CNetworkSkims(*empty.GetNetwork(), {1.0}, {}), CSpatialException);
}

TEST(NetworkSkims, DistanceMatrixRowsOverANetworkAreOneSearchEach)
{
    auto streets = RandomLattice(15, 12, 21);
    CNetwork& net = *streets->GetNetwork();
    std::vector<testpoints::Record> records;
    const std::vector<double> xs = RandomCoordinates(30, 1500, 9), ys = RandomCoordinates(30, 1200, 10);
    for (std::size_t k = 0; k < xs.size(); ++k)
        records.push_back({xs[k], ys[k]});
    // The set gets a pointer to the network, so streets must outlive both the set and the matrix.
    auto set = testpoints::MakeSet(records, COORD_PROJECTED, DISTANCE_NETWORK, &net);
    auto matrix = NewDistanceMatrix(*set, *set);
    for (int i = 0; i < set->GetCount(); ++i) {
        auto row = matrix->MakeRow(i);
        // Holds only the columns before i: none for row 0, and 0 to 4 for row 5.
        auto before = matrix->MakeRowBefore(i);
        ASSERT_EQ(row->GetCount(), set->GetCount());
        ASSERT_EQ(before->GetCount(), i);
        for (int j = 0; j < set->GetCount(); ++j) {
            // Always measured from i to j. One-way links can make the opposite direction differ,
            // so a value can't be taken from the mirrored pair.
            const double expected = net.Distance(xs[static_cast<std::size_t>(i)], ys[static_cast<std::size_t>(i)],
                                                 xs[static_cast<std::size_t>(j)], ys[static_cast<std::size_t>(j)], false);
            ASSERT_TRUE(SameBits(row->GetValue(j), expected)) << i << ", " << j;
            // The shorter row has no column i or beyond, so it is read only below the diagonal.
            if (j < i) {
                ASSERT_TRUE(SameBits(before->GetValue(j), expected));
            }
        }
    }
}
