// The bucket grid of a point set: built on any number of workers it is the
// grid built on one thread, its points in cell order and, within a cell, in
// the set's order; the ring search finds what a scan of every point finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "data/PointSet.h"
#include "data/geometry/PointBuckets.h"
#include "platform/Executor.h"
#include "tests/support/PointSources.h"

namespace {
struct BucketCase {
    const char* name;
    long count;
    int kind; // 0 clustered, 1 on one vertical line, 2 every point the same, 3 on a grid (ties on cell edges)
};

// The fixed seed makes every call with the same case yield the same points in the same order, so a
// failure can be repeated.
std::unique_ptr<CPointSet> MakeSet(const BucketCase& c)
{
    std::mt19937_64 rng(79);
    std::normal_distribution<double> spread(0.0, 400.0);
    std::uniform_real_distribution<double> uniform(0.0, 30000.0);
    std::vector<TestRecord> records;
    for (long i = 0; i < c.count; ++i) {
        double x = 0.0, y = 0.0;
        switch (c.kind) {
        case 0:
            // A quarter of the points scatter over the whole square; the rest fall around one of
            // five centres on the line y = x / 2. Point 7, for example, has 7 % 5 = 2 and lands
            // near (15000, 7500).
            if (i % 4 == 0) {
                x = uniform(rng);
                y = uniform(rng);
            } else {
                const double cx = 5000.0 + 5000.0 * static_cast<double>(i % 5);
                x = cx + spread(rng);
                y = cx / 2.0 + spread(rng);
            }
            break;
        // x stays 0, which gives the set an extent of zero width.
        case 1: y = uniform(rng); break;
        case 2:
            x = 12.5;
            y = -3.0;
            break;
        default:
            // Only 300 x 300 = 90000 places exist, so a larger count stacks points: 301 and 90301
            // both land on (10, 10). Such ties leave the set's order as the only thing that can
            // rank them.
            x = static_cast<double>(i % 300) * 10.0;
            y = static_cast<double>(i / 300 % 300) * 10.0;
            break;
        }
        records.push_back({x, y, 1.0, 1.0, 0.0});
    }
    TestSource source(records);
    return std::make_unique<CPointSet>(source);
}
} // namespace

TEST(PointBuckets, AnyNumberOfWorkersBuildsTheSameGridInCellAndSetOrder)
{
    const BucketCase cases[] = {
        {"clustered, several parts", 150000, 0},
        {"clustered, small", 37, 0},
        {"one vertical line", 70000, 1},
        {"every point the same", 1000, 2},
        {"on a lattice", 200000, 3},
        {"one point", 1, 0},
    };
    for (const BucketCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CPointSet> set = MakeSet(c);
        const int n = set->GetCount();
        ASSERT_EQ(n, c.count);
        // Built without an executor, this grid is the reference for the slot-by-slot comparison
        // below, so both must get the same second argument.
        const CPointBuckets alone(*set, 2.0);
        ASSERT_EQ(alone.Count(), n);
        // Cell order, then the set's order; each point once, with its own
        // coordinates.
        std::vector<char> seen(static_cast<std::size_t>(n), 0);
        for (int k = 0; k < n; ++k) {
            const int i = alone.Index(k);
            // Stops the test before a bad index reaches seen or GetPoint.
            ASSERT_TRUE(i >= 0 && i < n);
            // The old count must be 0. With n slots, indexes in range and no repeats, no point can
            // be missing either.
            EXPECT_EQ(seen[static_cast<std::size_t>(i)]++, 0);
            EXPECT_EQ(alone.X(k), set->GetPoint(i)->x);
            EXPECT_EQ(alone.Y(k), set->GetPoint(i)->y);
            if (k > 0) {
                // Tuples compare from the left: row, then column, then index in the set. (2, 7,
                // 40) comes before (3, 0, 5) because the row decides.
                const auto before = std::make_tuple(alone.Row(alone.Y(k - 1)), alone.Column(alone.X(k - 1)),
                                                    alone.Index(k - 1));
                const auto here = std::make_tuple(alone.Row(alone.Y(k)), alone.Column(alone.X(k)), i);
                EXPECT_LT(before, here) << k;
            }
        }
        for (int workers : {1, 2, 3, 8}) {
            SCOPED_TRACE(workers);
            CExecutor executor(workers);
            const CPointBuckets built(*set, 2.0, &executor);
            ASSERT_EQ(built.Count(), n);
            // Mismatches are counted so that a wrong grid reports one number and not a message per
            // point.
            int differ = 0;
            for (int k = 0; k < n; ++k)
                differ += built.Index(k) != alone.Index(k) || built.X(k) != alone.X(k) || built.Y(k) != alone.Y(k);
            EXPECT_EQ(differ, 0);
            // The rings visit the same points in the same order.
            const CDataPoint* p = set->GetPoint(n / 2);
            // The second callback ends the search once 20 points are in. In the one-point case it
            // never returns true, so the search must also end when the grid runs out.
            std::vector<int> a, b;
            alone.SearchRings(p->x, p->y, [&](int k) { a.push_back(alone.Index(k)); },
                              [&](double) { return a.size() >= 20; });
            built.SearchRings(p->x, p->y, [&](int k) { b.push_back(built.Index(k)); },
                              [&](double) { return b.size() >= 20; });
            EXPECT_EQ(a, b);
        }
    }
}

TEST(PointBuckets, TheRingsFindTheNearestPointsAScanFinds)
{
    const std::unique_ptr<CPointSet> set = MakeSet({"clustered", 20000, 0});
    const int n = set->GetCount();
    CExecutor executor(4);
    const CPointBuckets buckets(*set, 2.0, &executor);
    // Point 0 is a scattered one; the other four belong to clusters.
    for (int q : {0, 1, 777, 12345, n - 1}) {
        const CDataPoint* p = set->GetPoint(q);
        std::vector<double> all;
        for (int i = 0; i < n; ++i)
            if (i != q)
                all.push_back(std::hypot(set->GetPoint(i)->x - p->x, set->GetPoint(i)->y - p->y));
        std::sort(all.begin(), all.end());
        std::vector<double> found;
        buckets.SearchRings(
            p->x, p->y,
            [&](int k) {
                // The query point is left out by index and not by distance, as in the scan, so a
                // duplicate at its place would still count with distance 0.
                if (buckets.Index(k) != q)
                    found.push_back(std::hypot(buckets.X(k) - p->x, buckets.Y(k) - p->y));
            },
            [&](double bound) {
                // Stopping is right only if no unvisited point is nearer than bound. With
                // distances 3, 4, 5, 7, 9 found, a bound of 8 goes on and a bound of 9 stops.
                if (found.size() < 5)
                    return false;
                std::vector<double> sorted = found;
                std::sort(sorted.begin(), sorted.end());
                return sorted[4] <= bound;
            });
        std::sort(found.begin(), found.end());
        ASSERT_GE(found.size(), 5u);
        // Distances are compared, not indexes, so ties cannot fail the test. Exact equality works
        // because both sides pass the same differences to hypot.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(found[static_cast<std::size_t>(k)], all[static_cast<std::size_t>(k)]) << q << " " << k;
    }
}
