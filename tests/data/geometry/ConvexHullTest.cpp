// The convex hull: the defined small cases, degenerate sets, and agreement
// with a brute-force hull on random sets full of collinear and repeated points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------
// The hull as it was first built: every point walks the whole hull found so
// far (turns by their exact sign). The located search and the sorted chain
// must give exactly its records in its order.
namespace {
struct OracleVertex {
    int previous, next;
    const CDataPoint* point;
};

std::vector<const CDataPoint*> WalkingHull(const CPointSet& set)
{
    std::vector<const CDataPoint*> out;
    const int n = set.GetCount();
    if (n < 4) {
        for (int i = 0; i < n; ++i)
            out.push_back(set.GetPoint(i));
        return out;
    }
    const CDataPoint& first = *set.GetPoint(0);
    int second = -1;
    for (int i = 1; i < n && second < 0; ++i)
        if (!(first.x == set.GetPoint(i)->x && first.y == set.GetPoint(i)->y))
            second = i;
    if (second < 0)
        return {&first};
    int third = -1;
    for (int i = second + 1; i < n && third < 0; ++i)
        if (OrientationSign(first, *set.GetPoint(second), *set.GetPoint(i)) != 0)
            third = i;
    if (third < 0)
        return {}; // the line case is not the walk's; the tests above pin it
    std::vector<OracleVertex> nodes;
    int size = 1;
    auto add = [&](const CDataPoint* p) {
        nodes.push_back({static_cast<int>(nodes.size()), static_cast<int>(nodes.size()), p});
        return static_cast<int>(nodes.size()) - 1;
    };
    auto linkAfter = [&](int a, int node) {
        const int b = nodes[static_cast<std::size_t>(a)].next;
        nodes[static_cast<std::size_t>(node)].previous = a;
        nodes[static_cast<std::size_t>(node)].next = b;
        nodes[static_cast<std::size_t>(a)].next = node;
        nodes[static_cast<std::size_t>(b)].previous = node;
        ++size;
    };
    auto unlink = [&](int node) {
        const int a = nodes[static_cast<std::size_t>(node)].previous, b = nodes[static_cast<std::size_t>(node)].next;
        nodes[static_cast<std::size_t>(a)].next = b;
        nodes[static_cast<std::size_t>(b)].previous = a;
        --size;
    };
    auto at = [&](int node) -> const CDataPoint& { return *nodes[static_cast<std::size_t>(node)].point; };
    auto next = [&](int node) { return nodes[static_cast<std::size_t>(node)].next; };
    auto previous = [&](int node) { return nodes[static_cast<std::size_t>(node)].previous; };
    int start = add(&first);
    const int b = add(set.GetPoint(second));
    linkAfter(start, b);
    const int c = add(set.GetPoint(third));
    if (OrientationSign(first, at(b), at(c)) > 0)
        linkAfter(b, c);
    else
        linkAfter(start, c);
    for (int i = 1; i < n; ++i) {
        const CDataPoint& p = *set.GetPoint(i);
        int u = start;
        do {
            int following = next(u);
            if (OrientationSign(at(u), at(following), p) < 0) {
                const int added = add(&p);
                linkAfter(u, added);
                while (size > 3 && OrientationSign(at(previous(u)), p, at(u)) >= 0) {
                    const int before = previous(u);
                    unlink(u);
                    if (u == start)
                        start = added;
                    u = before;
                }
                while (size > 3 && OrientationSign(p, at(next(following)), at(following)) >= 0) {
                    const int after = next(following);
                    unlink(following);
                    if (following == start)
                        start = after;
                    following = after;
                }
                break;
            }
            u = following;
        } while (u != start);
    }
    for (int v = previous(start); v != start; v = previous(v))
        out.push_back(&at(v));
    out.push_back(&at(start));
    return out;
}

// The hull's records (by their weight, which numbers them) against the walk's.
void ExpectSameAsWalk(const std::vector<XY>& xy, const std::string& label)
{
    auto set = Set(xy);
    const std::vector<const CDataPoint*> want = WalkingHull(*set);
    if (want.empty())
        return;
    auto hull = ConvexHull(*set);
    ASSERT_EQ(hull->GetCount(), static_cast<int>(want.size())) << label;
    for (int k = 0; k < hull->GetCount(); ++k) {
        const CDataPoint& got = *hull->GetPoint(k);
        ASSERT_EQ(got.weight, want[static_cast<std::size_t>(k)]->weight) << label << " vertex " << k;
        ASSERT_EQ(got.x, want[static_cast<std::size_t>(k)]->x) << label;
        ASSERT_EQ(got.y, want[static_cast<std::size_t>(k)]->y) << label;
    }
}
} // namespace

TEST(ConvexHull, SameRecordsInTheSameOrderAsTheWalkOnSmallGrids)
{
    // Integer grids: ties, repeated locations, collinear runs, every start.
    std::mt19937 random(1919);
    for (int trial = 0; trial < 4000; ++trial) {
        const int span = 1 + static_cast<int>(random() % 10);
        const int n = 4 + static_cast<int>(random() % 120);
        std::vector<XY> xy;
        for (int k = 0; k < n; ++k) {
            const double a = static_cast<double>(random() % (span + 1));
            const double b = static_cast<double>(random() % (span + 1));
            switch (trial % 5) {
            case 0: xy.emplace_back(a, b); break;
            case 1: xy.emplace_back(a, k % 7 == 6 ? b : a); break;
            case 2: xy.emplace_back(a, (a == 0 || a == span) ? b : (k % 2 ? 0.0 : span)); break; // on the box
            case 3: xy.emplace_back(std::min(a, 2.0), std::min(b, 2.0)); break;
            default: xy.emplace_back(a - span / 2.0, (b - span / 2.0) * 0.5); break;      // through the centre
            }
        }
        ExpectSameAsWalk(xy, "grid trial " + std::to_string(trial));
    }
}

TEST(ConvexHull, SameRecordsInTheSameOrderAsTheWalkOnLargeSets)
{
    std::mt19937_64 random(20260101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    constexpr double kTurn = 6.283185307179586;
    for (const int n : {50, 500, 5000, 20000}) {
        std::vector<XY> disc, circle, clustered, lattice, square, offset, ulp;
        for (int k = 0; k < n; ++k) {
            const double r = std::sqrt(unit(random)), t = kTurn * unit(random);
            disc.emplace_back(r * std::cos(t), r * std::sin(t));
            circle.emplace_back(1000.0 * std::cos(t), 1000.0 * std::sin(t));
            const double cx = 100.0 * static_cast<double>(k % 5), cy = 50.0 * static_cast<double>(k % 3);
            clustered.emplace_back(cx + 5.0 * normal(random), cy + 5.0 * normal(random));
            lattice.emplace_back(static_cast<double>(random() % 50), static_cast<double>(random() % 50));
            // Many points exactly on the square's sides.
            const double s = std::floor(unit(random) * 1000.0);
            switch (k % 4) {
            case 0: square.emplace_back(s, 0.0); break;
            case 1: square.emplace_back(1000.0, s); break;
            case 2: square.emplace_back(s, 1000.0); break;
            default: square.emplace_back(s * 0.5 + 250.0, s * 0.25 + 300.0); break;
            }
            // Far from the origin: larger rounding in every orientation.
            offset.emplace_back(2.5e6 + 300.0 * std::cos(t) * r, 7.1e6 + 300.0 * std::sin(t) * r);
            // On a circle and nudged by an ulp or two: nearly collinear runs.
            const double x = std::cos(kTurn * k / n), y = std::sin(kTurn * k / n);
            ulp.emplace_back(std::nextafter(x, (k % 3) ? 2.0 : -2.0), k % 2 ? std::nextafter(y, 2.0) : y);
        }
        // Points of the circle repeated, and the same sets in sorted order.
        std::vector<XY> repeated = circle;
        repeated.insert(repeated.end(), circle.begin(), circle.begin() + n / 2);
        std::vector<XY> sorted = disc;
        std::sort(sorted.begin(), sorted.end());
        std::vector<XY> sortedCircle = circle;
        std::sort(sortedCircle.begin(), sortedCircle.end());
        const std::pair<const char*, const std::vector<XY>*> sets[] = {
            {"disc", &disc},         {"circle", &circle},   {"clustered", &clustered},     {"lattice", &lattice},
            {"square", &square},     {"offset", &offset},   {"ulp", &ulp},                 {"repeated", &repeated},
            {"sorted", &sorted},     {"sortedCircle", &sortedCircle}};
        for (const auto& [name, xy] : sets)
            ExpectSameAsWalk(*xy, std::string(name) + " " + std::to_string(n));
    }
}

TEST(ConvexHull, SameAsTheWalkWhenTheFirstTriangleIsThin)
{
    // The first triangle nearly a line, then points all round.
    std::vector<XY> xy = {{0, 0}, {1e6, 1e-9}, {2e6, 0}};
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(-1e6, 3e6);
    for (int k = 0; k < 2000; ++k)
        xy.emplace_back(u(random), u(random) * 1e-3);
    ExpectSameAsWalk(xy, "thin");
}

// ---------------------------------------------------------------------------
// Exact signs, and the sorted chain against the walk and a plain reference.
namespace {
// Coordinates that are integers times 2^-30: the orientation in 128-bit
// integers is exact.
int IntegerSign(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t x3, std::int64_t y3)
{
    const __int128 o = static_cast<__int128>(x1) * (y2 - y3) + static_cast<__int128>(x2) * (y3 - y1) +
                       static_cast<__int128>(x3) * (y1 - y2);
    return o > 0 ? 1 : o < 0 ? -1 : 0;
}
} // namespace

TEST(ConvexHull, OrientationSignIsExact)
{
    std::mt19937_64 random(99);
    const double unit = std::ldexp(1.0, -30);
    int floatWrong = 0;
    for (int trial = 0; trial < 200000; ++trial) {
        // a and b anywhere (up to 2^49 units), c on their line beyond b and
        // nudged by at most two units: signs of all three kinds.
        const std::int64_t span = std::int64_t{1} << (20 + trial % 30);
        auto draw = [&] { return static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span)) - span / 2; };
        const std::int64_t ax = draw(), ay = draw(), bx = draw(), by = draw();
        const std::int64_t cx = 2 * bx - ax + static_cast<std::int64_t>(random() % 5) - 2;
        const std::int64_t cy = 2 * by - ay + static_cast<std::int64_t>(random() % 5) - 2;
        const double d[6] = {ax * unit, ay * unit, bx * unit, by * unit, cx * unit, cy * unit};
        const int want = IntegerSign(ax, ay, bx, by, cx, cy);
        ASSERT_EQ(OrientationSign(d[0], d[1], d[2], d[3], d[4], d[5]), want) << "trial " << trial;
        // Every order of the three points: the sign turns with the order.
        ASSERT_EQ(OrientationSign(d[2], d[3], d[0], d[1], d[4], d[5]), -want) << "trial " << trial;
        ASSERT_EQ(OrientationSign(d[4], d[5], d[0], d[1], d[2], d[3]), want) << "trial " << trial;
        const double o = Orientation(d[0], d[1], d[2], d[3], d[4], d[5]);
        floatWrong += (o > 0 ? 1 : o < 0 ? -1 : 0) != want;
    }
    // The floating-point formula alone gets many of these wrong.
    EXPECT_GT(floatWrong, 1000);
}

namespace {
// The hull's locations by a plain monotone chain over sorted locations.
std::set<XY> ReferenceHull(std::vector<XY> xy)
{
    std::sort(xy.begin(), xy.end());
    xy.erase(std::unique(xy.begin(), xy.end()), xy.end());
    if (xy.size() < 3)
        return std::set<XY>(xy.begin(), xy.end());
    std::vector<XY> h(2 * xy.size());
    std::size_t k = 0;
    auto turn = [&](const XY& a, const XY& b, const XY& c) { return OrientationSign(a.first, a.second, b.first, b.second, c.first, c.second); };
    for (const XY& p : xy) {
        while (k >= 2 && turn(h[k - 2], h[k - 1], p) <= 0)
            --k;
        h[k++] = p;
    }
    for (std::size_t i = xy.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(h[k - 2], h[k - 1], xy[i]) <= 0)
            --k;
        h[k++] = xy[i];
    }
    return std::set<XY>(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(k - 1));
}

enum class Shape { Circle, Disc, Clustered, Lines, Repeated, Arms };

std::vector<XY> ShapeSet(Shape shape, int n, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    constexpr double kTurn = 6.283185307179586;
    std::vector<XY> xy;
    xy.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double t = kTurn * unit(random);
        switch (shape) {
        case Shape::Circle: // far from the origin: many nearly collinear runs
            xy.emplace_back(500000.0 + 50000.0 * std::cos(t), 4000000.0 + 50000.0 * std::sin(t));
            break;
        case Shape::Disc: {
            const double r = 50000.0 * std::sqrt(unit(random));
            xy.emplace_back(500000.0 + r * std::cos(t), 4000000.0 + r * std::sin(t));
            break;
        }
        case Shape::Clustered: {
            const int c = static_cast<int>(unit(random) * 20);
            xy.emplace_back(5000.0 + 4500.0 * (c % 5) + 600.0 * normal(random), 5000.0 + 4500.0 * (c / 5) + 600.0 * normal(random));
            break;
        }
        case Shape::Lines: { // a triangle's sides in whole feet, and points inside
            const double s = std::floor(unit(random) * 10000.0);
            switch (k % 4) {
            case 0: xy.emplace_back(s, 0.0); break;
            case 1: xy.emplace_back(s, 10000.0 - s); break;
            case 2: xy.emplace_back(0.0, s); break;
            default: xy.emplace_back(s * 0.25 + 100.0, (10000.0 - s) * 0.5); break;
            }
            break;
        }
        case Shape::Repeated: // every location three times, in random places
            if (k % 3 == 0) {
                const double r = 1000.0 * std::sqrt(unit(random));
                xy.emplace_back(r * std::cos(t), r * std::sin(t));
            } else {
                xy.push_back(xy[static_cast<std::size_t>(random() % xy.size())]);
            }
            break;
        case Shape::Arms: { // three turning arms, each point farther out
            // than all before it: the walk's start is swallowed again and again
            const double a = kTurn * (k % 3) / 3.0 + 0.001 * k, r = 1.0 + k;
            xy.emplace_back(r * std::cos(a), r * std::sin(a));
            break;
        }
        }
    }
    return xy;
}
} // namespace

TEST(ConvexHull, SortedChainGivesTheWalksRecordsOnSetsOfManyShapes)
{
    struct Case {
        Shape shape;
        const char* name;
        std::vector<int> sizes;
        bool chain; // the sorted chain finds the hull (no walk)
    };
    const Case cases[] = {
        {Shape::Circle, "circle", {1000, 20000, 1000000}, true},
        {Shape::Disc, "disc", {1000, 20000, 1000000}, true},
        {Shape::Clustered, "clustered", {1000, 20000, 1000000}, true},
        {Shape::Repeated, "repeated", {1000, 20000, 1000000}, true},
        {Shape::Lines, "lines", {1000, 20000}, false},
        {Shape::Arms, "arms", {1000, 20000}, false},
    };
    std::uint64_t seed = 5;
    for (const Case& c : cases) {
        for (const int n : c.sizes) {
            const std::string label = std::string(c.name) + " " + std::to_string(n);
            const std::vector<XY> xy = ShapeSet(c.shape, n, ++seed);
            auto set = Set(xy);
            bool chain = false;
            auto hull = ConvexHull(*set, &chain);
            EXPECT_EQ(chain, c.chain) << label;
            auto walked = ConvexHullByWalk(*set);
            ASSERT_EQ(hull->GetCount(), walked->GetCount()) << label;
            for (int k = 0; k < hull->GetCount(); ++k) {
                // The same record (weights number them) at every place.
                ASSERT_EQ(hull->GetPoint(k)->weight, walked->GetPoint(k)->weight) << label << " vertex " << k;
                ASSERT_EQ(hull->GetPoint(k)->x, walked->GetPoint(k)->x) << label;
                ASSERT_EQ(hull->GetPoint(k)->y, walked->GetPoint(k)->y) << label;
            }
            const std::vector<XY> got = Locations(*hull);
            ASSERT_EQ(std::set<XY>(got.begin(), got.end()), ReferenceHull(xy)) << label;
        }
    }
}
