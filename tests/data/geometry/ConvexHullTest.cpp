// The convex hull: the defined small cases, degenerate sets, and agreement
// with a brute-force hull on random sets full of collinear and repeated points.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "data/geometry/ConvexHull.h"
#include "tests/support/PointSources.h"

namespace {
using XY = std::pair<double, double>;

std::unique_ptr<CPointSet> Set(const std::vector<XY>& xy)
{
    std::vector<TestRecord> records;
    for (std::size_t k = 0; k < xy.size(); ++k)
        records.push_back({xy[k].first, xy[k].second, 1.0 + static_cast<double>(k), 0.5, 0.0});
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}

std::vector<XY> Locations(const CPointSet& set)
{
    std::vector<XY> out;
    for (const CDataPoint& p : set.Points())
        out.emplace_back(p.x, p.y);
    return out;
}

std::vector<XY> Hull(const std::vector<XY>& xy)
{
    return Locations(*ConvexHull(*Set(xy)));
}

// The hull's vertices found by brute force: a location starts a clockwise hull
// edge to another location when every point lies right of the edge or on the
// segment itself. No edge at all: one location.
std::set<XY> BruteForceHull(const std::vector<XY>& xy)
{
    std::set<XY> vertices;
    for (const XY& a : xy) {
        for (const XY& b : xy) {
            if (a == b)
                continue;
            bool edge = true;
            for (const XY& r : xy) {
                const double o = Orientation(a.first, a.second, b.first, b.second, r.first, r.second);
                if (o > 0) {
                    edge = false;
                } else if (o == 0) {
                    const double t = (r.first - a.first) * (b.first - a.first) + (r.second - a.second) * (b.second - a.second);
                    const double length = (b.first - a.first) * (b.first - a.first) + (b.second - a.second) * (b.second - a.second);
                    if (t < 0 || t > length)
                        edge = false;
                }
                if (!edge)
                    break;
            }
            if (edge)
                vertices.insert(a);
        }
    }
    if (vertices.empty() && !xy.empty())
        vertices.insert(xy[0]);
    return vertices;
}
} // namespace

TEST(ConvexHull, OrientationIsTwiceTheSignedArea)
{
    EXPECT_EQ(Orientation(0, 0, 1, 0, 0, 1), 1.0);
    EXPECT_EQ(Orientation(0, 0, 0, 1, 1, 0), -1.0);
    EXPECT_EQ(Orientation(0, 0, 1, 1, 3, 3), 0.0);
    EXPECT_EQ(Orientation(1, 1, 5, 1, 1, 4), 12.0);
}

TEST(ConvexHull, SmallSetsInSetOrder)
{
    const std::vector<std::vector<XY>> cases = {
        {},
        {{1, 2}},
        {{1, 2}, {1, 2}},
        {{0, 0}, {1, 1}, {2, 2}},
        {{0, 0}, {0, 1}, {1, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hull(c), c);
}

TEST(ConvexHull, SquareWithCentreAndEdgePoint)
{
    EXPECT_EQ(Hull({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}}), (std::vector<XY>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    EXPECT_EQ(Hull({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}, {0.5, 0}}),
              (std::vector<XY>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
}

TEST(ConvexHull, RecordsKeepTheirAttributesAndTheSetItsCodes)
{
    auto set = Set({{0, 0}, {4, 0}, {2, 1}, {4, 4}, {0, 4}});
    auto hull = ConvexHull(*set);
    ASSERT_EQ(hull->GetCount(), 4);
    EXPECT_EQ(hull->GetDataUnit(), DATA_FEET);
    EXPECT_EQ(hull->GetCoordinateCode(), COORD_PROJECTED);
    // (0, 4) is record 4 of the input: weight 5.
    EXPECT_EQ(hull->GetPoint(0)->x, 0);
    EXPECT_EQ(hull->GetPoint(0)->y, 4);
    EXPECT_EQ(hull->GetPoint(0)->weight, 5.0);
    EXPECT_EQ(hull->GetPoint(0)->intensity, 0.5);
}

TEST(ConvexHull, SetsWithoutATriangle)
{
    struct Case {
        std::vector<XY> points;
        std::vector<XY> hull;
    };
    const Case cases[] = {
        // Points 0, 1 and 2 at one place: the hull is the segment to the fourth.
        {{{2, 2}, {2, 2}, {2, 2}, {5, 6}}, {{2, 2}, {5, 6}}},
        // One place only.
        {{{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, {{1, 1}}},
        // One line: its two ends, whichever points they are, in the order of
        // the direction from the first point to the first point elsewhere.
        {{{3, 3}, {1, 1}, {5, 5}, {0, 0}, {2, 2}}, {{5, 5}, {0, 0}}},
        {{{0, 0}, {0, 2}, {0, -1}, {0, 7}, {0, 3}}, {{0, -1}, {0, 7}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hull(c.points), c.hull);
}

TEST(ConvexHull, PointsOnTheFirstLineBeforeTheTriangleIsKnown)
{
    // The first three points lie on one line and the farthest point of that
    // line comes before the first point off it.
    EXPECT_EQ(Hull({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}}), (std::vector<XY>{{0, 1}, {3, 0}, {0, 0}}));
    EXPECT_EQ(Hull({{0, 0}, {0, 0}, {2, 0}, {1, 0}, {-3, 0}, {0, -1}, {5, 0}}),
              (std::vector<XY>{{5, 0}, {0, -1}, {-3, 0}}));
}

TEST(ConvexHull, AgreesWithBruteForceOnRandomSets)
{
    std::mt19937 random(20240611);
    int trials = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // Small integer grids give many repeated and collinear points, and
        // exact arithmetic for the brute force.
        const int span = 1 + static_cast<int>(random() % 8);
        const int n = 4 + static_cast<int>(random() % 40);
        const int kind = trial % 4;
        std::vector<XY> xy;
        for (int k = 0; k < n; ++k) {
            const double a = static_cast<double>(random() % (span + 1));
            const double b = static_cast<double>(random() % (span + 1));
            switch (kind) {
            case 0: xy.emplace_back(a, b); break;
            case 1: xy.emplace_back(a, 2 * a - 3); break;                // one line
            case 2: xy.emplace_back(a, k % 5 == 4 ? b : a); break;        // mostly one line
            default: xy.emplace_back(std::min(a, 2.0), std::min(b, 2.0)); // heavily repeated
            }
        }
        const std::set<XY> want = BruteForceHull(xy);
        const std::vector<XY> got = Hull(xy);
        const std::set<XY> gotSet(got.begin(), got.end());
        ASSERT_EQ(gotSet.size(), got.size()) << "a vertex repeated, trial " << trial;
        ASSERT_EQ(gotSet, want) << "trial " << trial;
        if (got.size() >= 3) {
            // Clockwise with every turn a strict right turn.
            for (std::size_t k = 0; k < got.size(); ++k) {
                const XY& p = got[k];
                const XY& q = got[(k + 1) % got.size()];
                const XY& r = got[(k + 2) % got.size()];
                ASSERT_LT(Orientation(p.first, p.second, q.first, q.second, r.first, r.second), 0.0) << "trial " << trial;
            }
        }
        ++trials;
    }
    EXPECT_EQ(trials, 3000);
}

TEST(ConvexHull, RandomRealCoordinates)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1000.0, 1000.0);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<XY> xy;
        const int n = 4 + trial;
        for (int k = 0; k < n; ++k)
            xy.emplace_back(uniform(random), uniform(random));
        const std::vector<XY> got = Hull(xy);
        const std::set<XY> want = BruteForceHull(xy);
        ASSERT_EQ(std::set<XY>(got.begin(), got.end()), want) << "trial " << trial;
        ASSERT_EQ(got.size(), want.size());
    }
}
