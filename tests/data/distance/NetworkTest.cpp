#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/DataPoint.h"
#include "data/distance/Network.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "tests/support/TestPointSets.h"

namespace {
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CSpatialException& e) {
        return e.what();
    }
    return "(no error)";
}

std::unique_ptr<CNetworkPointSet> Projected(double accessFactor = 1.0, int weightMode = 0, double divisor = 1.0)
{
    return std::make_unique<CNetworkPointSet>(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, weightMode, divisor,
                                              accessFactor);
}

// The nearest node by a scan of all nodes in index order (first of equal distances).
int ScanNearest(const CPointSet& set, double x, double y, double& distance)
{
    int best = -1;
    for (int k = 0; k < set.GetCount(); ++k) {
        const double d = std::fabs(set.Distance(x, y, set.GetPoint(k)->x, set.GetPoint(k)->y));
        if (best < 0 || d < distance) {
            best = k;
            distance = d;
        }
    }
    return best;
}

// A side x side lattice of unit links both ways, nodes at integer locations.
std::unique_ptr<CNetworkPointSet> Lattice(int side)
{
    auto net = Projected();
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side)
                net->AddEdge(c, r, c + 1, r, 0, 0);
            if (r + 1 < side)
                net->AddEdge(c, r, c, r + 1, 0, 0);
        }
    net->finishAdd();
    return net;
}
} // namespace

TEST(Network, TwoSegmentsMakeThreeNodes)
{
    auto net = Projected();
    net->AddEdge(0, 0, 1, 0, 0, 0);
    net->AddEdge(1, 0, 2, 0, 0, 0);
    net->finishAdd();
    EXPECT_EQ(net->GetCount(), 3);
    EXPECT_EQ(net->GetEdgeCount(), 2);
    EXPECT_EQ(net->GetEdgeFrom(1), 1);
    EXPECT_EQ(net->GetEdgeTo(1), 2);
    CNetwork* network = net->GetNetwork();
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->Distance(0, 0, 2, 0, false), 2.0);
    EXPECT_EQ(network->Distance(0, 0, 2, 0, true), 2.0);
    double x, y;
    network->GetNodeLocation(2, x, y);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 0.0);
}

TEST(Network, OneWaySegmentsHaveNoPathBack)
{
    // A -> M -> B one way (flags 0, 1): 4 up, then 3 across.
    auto net = Projected();
    net->AddEdge(0, 0, 0, 4, 0, 1);
    net->AddEdge(0, 4, 3, 4, 0, 1);
    net->finishAdd();
    CNetwork& network = *net->GetNetwork();
    std::vector<int> nodes, links;
    EXPECT_TRUE(network.FindPath(0, 0, 3, 4, nodes, links));
    EXPECT_EQ(nodes, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(links, (std::vector<int>{0, 1}));
    EXPECT_EQ(network.Distance(0, 0, 3, 4, false), 7.0);

    EXPECT_FALSE(network.FindPath(3, 4, 0, 0, nodes, links));
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(links.empty());
    // No path from B to A: straight from B's location to node A.
    EXPECT_EQ(network.Distance(3, 4, 0, 0, false), 5.0);
    EXPECT_EQ(network.Distance(3, 4, 0, 0, true), 0.0);

    // Flags (1, 0) run the edge the other way; (1, 1) adds nothing.
    auto back = Projected();
    back->AddEdge(0, 0, 10, 0, 1, 0);
    back->AddEdge(0, 0, 0, 10, 1, 1);
    back->finishAdd();
    EXPECT_EQ(back->GetNetwork()->Distance(10, 0, 0, 0, true), 10.0);
    EXPECT_EQ(back->GetNetwork()->Distance(0, 0, 10, 0, true), 0.0);
    EXPECT_EQ(back->GetNetwork()->Distance(0, 0, 0, 10, true), 0.0);
    EXPECT_EQ(back->GetNetwork()->Distance(0, 10, 0, 0, true), 0.0);
}

TEST(Network, AccessLegsAreScaledByTheAccessFactor)
{
    auto net = Projected(2.0);
    net->AddEdge(0, 0, 10, 0, 0, 0);
    net->finishAdd();
    EXPECT_DOUBLE_EQ(net->GetNetwork()->Distance(0, 0.4, 10, 0.4, false), 0.8 + 10 + 0.8);
    int node;
    double access;
    net->GetNetwork()->SnapToNode(9, -0.4, node, access);
    EXPECT_EQ(node, 1);
    EXPECT_DOUBLE_EQ(access, 2 * std::hypot(1, 0.4));
    // Both locations at one node: straight from the first to that node.
    EXPECT_DOUBLE_EQ(net->GetNetwork()->Distance(0, 0.4, 0.1, 0.3, false), 2 * 0.4 + 2 * std::hypot(0.1, 0.3));
}

TEST(Network, LocationsThatPrintAlikeShareANode)
{
    auto net = Projected();
    const int a = net->getOrAddPoint(1.0, 2.0);
    EXPECT_EQ(net->getOrAddPoint(1.00000000001, 2.0), a);
    EXPECT_EQ(net->getOrAddPoint(1.0, 1.99999999999), a);
    EXPECT_NE(net->getOrAddPoint(1.0000000002, 2.0), a);
    // Zero prints with or without a sign; either way it is one place.
    const int zero = net->getOrAddPoint(0.0, 0.0);
    EXPECT_EQ(net->getOrAddPoint(-0.0, 0.0), zero);
    EXPECT_EQ(net->getOrAddPoint(0.0, -0.00000000001), zero);
    net->finishAdd();
    EXPECT_EQ(net->GetCount(), 3);
    EXPECT_EQ(net->GetPoint(a)->x, 1.0); // the first location stays the node's
    EXPECT_EQ(net->GetPoint(a)->weight, 1.0);
    EXPECT_EQ(net->GetPoint(a)->intensity, 1.0);
    EXPECT_EQ(net->GetPoint(a)->time, 0.0);
}

namespace {
// The node key as it was first made: both coordinates printed with "%20.10f",
// a negative zero's sign dropped.
std::string PrintedKey(double x, double y)
{
    std::string xText = Format("%20.10f", x), yText = Format("%20.10f", y);
    for (std::string* text : {&xText, &yText}) {
        const std::size_t minus = text->find("-0.0000000000");
        if (minus != std::string::npos && minus + 13 == text->size())
            (*text)[minus] = ' ';
    }
    return xText + "," + yText;
}

// Coordinates at the edges of what ten decimals tell apart: exact ties half
// way between two printed values (which round to the even one), the doubles
// next to them, values on both sides of the units' range, zeros of both
// signs, subnormals, infinities and not-a-numbers of both signs.
std::vector<double> AwkwardCoordinates()
{
    std::vector<double> v = {0.0, -0.0, 5e-324, -5e-324, 1e-300, 5e-11, -5e-11, 1.5e-10, 2.5e-10, -2.5e-10,
                             0x1p-11, -0x1p-11, 3 * 0x1p-11, 0x1p-12, 0x1p-20, 1.0, -1.0, 99999999.99999999, 1e8,
                             -1e8, 1e8 + 1, 123456789.0123456789, 1e15, -1e300, 1.7976931348623157e308,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    const std::size_t fixed = v.size();
    for (std::size_t k = 0; k < fixed; ++k) {
        if (!std::isfinite(v[k]))
            continue;
        v.push_back(std::nextafter(v[k], 1e300));
        v.push_back(std::nextafter(v[k], -1e300));
    }
    // Exact ties: odd multiples of 2^-11 .. 2^-30 scaled up into metres.
    for (int e = 11; e <= 30; ++e)
        for (const double m : {1.0, 3.0, 12345.0, 987654321.0})
            v.push_back(std::ldexp(m, -e));
    std::mt19937_64 rng(108);
    std::uniform_real_distribution<double> metres(-5e6, 5e6), tenth(0.0, 1.0);
    for (int k = 0; k < 2000; ++k) {
        // Near a half unit of the tenth decimal.
        const double base = std::round(metres(rng) * 1e4) * 1e-4;
        const double nearHalf = base + (std::floor(tenth(rng) * 1e6) + 0.5) * 1e-10;
        v.push_back(nearHalf);
        v.push_back(std::nextafter(nearHalf, 1e300));
        v.push_back(std::nextafter(nearHalf, -1e300));
        v.push_back(metres(rng));
        v.push_back(tenth(rng) * 1e-9);
    }
    return v;
}
} // namespace

TEST(Network, PrintedUnitsAreTheTenDecimalsPrinted)
{
    for (const double value : AwkwardCoordinates()) {
        long long units = 0;
        const bool inRange = CNetworkPointSet::PrintedUnits(value, units);
        ASSERT_EQ(inRange, std::fabs(value) < 1e8) << value;
        if (!inRange)
            continue;
        // "%.10f" without its point is the number of units.
        std::string text = Format("%.10f", value);
        text.erase(text.find('.'), 1);
        long long printed = std::stoll(text);
        ASSERT_EQ(units, printed) << Format("%.17g", value);
    }
}

TEST(Network, NodesAreThoseOfThePrintedKeys)
{
    const std::vector<double> values = AwkwardCoordinates();
    std::mt19937_64 rng(1108);
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    auto net = Projected();
    std::map<std::string, int> oracle;
    for (int k = 0; k < 60000; ++k) {
        // Pairs from the awkward values, with many repeats of each.
        const std::size_t a = pick(rng) % (k < 30000 ? values.size() : 200);
        const std::size_t b = pick(rng) % (k < 30000 ? values.size() : 200);
        const double x = values[a], y = values[b];
        const auto [it, added] = oracle.try_emplace(PrintedKey(x, y), static_cast<int>(oracle.size()));
        ASSERT_EQ(net->getOrAddPoint(x, y), it->second) << Format("%.17g %.17g", x, y);
        (void)added;
    }
    net->finishAdd();
    EXPECT_EQ(net->GetCount(), static_cast<int>(oracle.size()));
}

TEST(Network, SpeedsBecomeTravelTimes)
{
    // Weight mode 2: a 10-unit segment at speed 5 takes 2.
    auto net = Projected(1.0, NETWORK_WEIGHT_SPEED, 1.0);
    net->AddEdgeWeighted(0, 0, 10, 0, 5, 0, 0);
    // Without a weight an edge keeps its length, whatever the mode.
    net->AddEdge(10, 0, 10, 3, 0, 0);
    net->finishAdd();
    EXPECT_EQ(net->GetNetwork()->Distance(0, 0, 10, 0, true), 2.0);
    EXPECT_EQ(net->GetNetwork()->Distance(10, 0, 10, 3, true), 3.0);

    // Other modes take the weight as it is (its absolute value), divided by
    // nothing; AddEdge divides the length by the unit divisor.
    auto cost = Projected(1.0, 0, 4.0);
    cost->AddEdgeWeighted(0, 0, 10, 0, -7, 0, 0);
    cost->AddEdge(10, 0, 10, 8, 0, 0);
    cost->finishAdd();
    EXPECT_EQ(cost->GetNetwork()->Distance(0, 0, 10, 0, true), 7.0);
    EXPECT_EQ(cost->GetNetwork()->Distance(10, 0, 10, 8, true), 2.0);
}

TEST(Network, EqualPathsGoToTheFirstFound)
{
    // A unit square from (0,0) to (1,1): both ways round are 2 long. The
    // edge to (1,0) is added first, so that way is found first.
    auto net = Projected();
    net->AddEdge(0, 0, 1, 0, 0, 0); // link 0
    net->AddEdge(0, 0, 0, 1, 0, 0); // link 1
    net->AddEdge(1, 0, 1, 1, 0, 0); // link 2
    net->AddEdge(0, 1, 1, 1, 0, 0); // link 3
    net->finishAdd();
    std::vector<int> nodes, links;
    ASSERT_TRUE(net->GetNetwork()->FindPath(0, 0, 1, 1, nodes, links));
    // (0,1) replaces (0,0) at the head of the frontier once (0,0) has
    // nothing left, so its link to (1,1) is found before (1,0)'s.
    EXPECT_EQ(links, (std::vector<int>{1, 3}));
    ASSERT_TRUE(net->GetNetwork()->FindPathCached(0, 0, 1, 1, nodes, links));
    EXPECT_EQ(links, (std::vector<int>{1, 3}));
}

TEST(Network, CachedPathsFollowTheOrigin)
{
    auto net = Lattice(5);
    CNetwork& network = *net->GetNetwork();
    std::vector<int> nodes, links, plainNodes, plainLinks;
    for (auto [x1, y1, x2, y2] : std::vector<std::array<double, 4>>{
             {0, 0, 4, 4}, {0, 0, 2, 3}, {0.1, 0, 4, 0}, {3, 3, 0, 1}, {3, 3, 3, 3}}) {
        ASSERT_TRUE(network.FindPathCached(x1, y1, x2, y2, nodes, links));
        ASSERT_TRUE(network.FindPath(x1, y1, x2, y2, plainNodes, plainLinks));
        EXPECT_EQ(nodes, plainNodes);
        EXPECT_EQ(links, plainLinks);
        EXPECT_EQ(links.size() + 1, nodes.size());
    }
    network.ResetOrigin();
    ASSERT_TRUE(network.FindPathCached(4, 4, 0, 0, nodes, links));
    EXPECT_EQ(nodes.size(), 9u);
}

TEST(Network, ZeroCostPathsStillRunOverTheNetwork)
{
    // Two nodes 3 apart joined by a link of weight 0 (a connector): the
    // distance runs over it (access + 0 + egress), not straight to the node.
    auto net = Projected();
    net->AddEdgeWeighted(0, 0, 3, 0, 0.0, 0, 0);
    net->AddEdgeWeighted(3, 0, 3, 100, 50.0, 0, 0);
    net->finishAdd();
    EXPECT_EQ(net->GetNetwork()->Distance(0, 1, 3, -1, false), 1.0 + 0.0 + 1.0);
    EXPECT_EQ(net->GetNetwork()->Distance(0, 1, 3, -1, true), 0.0);
}

TEST(Network, BuildingErrors)
{
    auto net = Projected();
    net->AddEdge(0, 0, 1, 0, 0, 0);
    net->finishAdd();
    EXPECT_EQ(ErrorOf([&] { net->getOrAddPoint(5, 5); }), kAddAfterFinishError);
    EXPECT_EQ(ErrorOf([&] { net->AddEdge(0, 0, 5, 5, 0, 0); }), kAddAfterFinishError);
    EXPECT_EQ(ErrorOf([&] { net->finishAdd(); }), kFinishTwiceError);
    CNetwork& network = *net->GetNetwork();
    EXPECT_EQ(ErrorOf([&] { network.AddEdge(0, 1, -0.5, 0, 0, 9); }), kNegativeWeightError);
    EXPECT_EQ(ErrorOf([&] { network.AddEdge(0, 1, std::nan(""), 0, 0, 9); }), kWeightNotANumberError);
    EXPECT_EQ(ErrorOf([&] { network.AddEdge(0, 2, 1, 0, 0, 9); }), kNodeOutOfRangeError);

    // A speed of 0 on a segment of length 0 gives no weight at all.
    auto speeds = Projected(1.0, NETWORK_WEIGHT_SPEED);
    speeds->AddEdgeWeighted(1, 1, 1, 1, 0.0, 0, 0);
    EXPECT_EQ(ErrorOf([&] { speeds->finishAdd(); }), kWeightNotANumberError);
}

TEST(Network, ChangeMark)
{
    auto net = Lattice(2);
    CNetwork& network = *net->GetNetwork();
    EXPECT_FALSE(network.IsInvalidated());
    network.Invalidate();
    EXPECT_TRUE(network.IsInvalidated());
    network.AddEdge(0, 3, 1.0, 0, 0, 99);
    EXPECT_FALSE(network.IsInvalidated());
    // The new link is used by the next distance.
    EXPECT_EQ(network.Distance(0, 0, 1, 1, true), 1.0);
}

TEST(Network, NetworkDistanceNeedsANetworkWithNodes)
{
    {
        EXPECT_THROW(NetworkDistanceFunc(0, 0, 1, 1), CSpatialException);
        EXPECT_THROW(NetworkPathLengthFunc(0, 0, 1, 1), CSpatialException);
    }
    auto empty = Projected();
    empty->finishAdd();
    const DistanceFunc throughEmpty(NetworkDistanceFunc, empty->GetNetwork());
    EXPECT_EQ(ErrorOf([&] { throughEmpty(0, 0, 1, 1); }), kEmptyNetworkError);
    int node;
    double d;
    EXPECT_EQ(ErrorOf([&] { empty->GetNetwork()->SnapToNode(0, 0, node, d); }), kEmptyNetworkError);
    std::vector<int> nodes, links;
    EXPECT_EQ(ErrorOf([&] { empty->GetNetwork()->FindPath(0, 0, 1, 1, nodes, links); }), kEmptyNetworkError);
}

TEST(Network, PointSetsOfTheNetworkTypeMeasureThroughTheirNetwork)
{
    auto net = Projected();
    net->AddEdge(0, 0, 0, 4, 0, 0);
    net->AddEdge(0, 4, 3, 4, 0, 0);
    net->finishAdd();
    auto set = testpoints::MakeSet({{0, 0}, {3, 4}}, COORD_PROJECTED, DISTANCE_NETWORK, net->GetNetwork());
    EXPECT_EQ(set->GetPoint(0)->Distance(*set->GetPoint(1)), 7.0);
    EXPECT_EQ(DistanceFunc(NetworkPathLengthFunc, net->GetNetwork())(0, 0.5, 3, 4.5), 7.0);
    EXPECT_EQ(DistanceFunc(NetworkDistanceFunc, net->GetNetwork())(0, 0.5, 3, 4.5), 8.0);

    // A node set asked for the network type is measured directly.
    CNetworkPointSet odd(COORD_PROJECTED, DISTANCE_NETWORK, DATA_METRES, 0, 1.0, 1.0);
    EXPECT_EQ(odd.GetDistanceFunc(), EuclideanDistance);
}

TEST(Network, SnappingFindsTheFirstNearestNode)
{
    std::mt19937 rng(5);
    // Planar measures (the grid index) on random nodes and on a lattice with
    // queries at exactly equal distances from several nodes; a spherical
    // measure (scan) on random nodes.
    struct Case {
        int coordinateCode, distanceType;
        bool lattice;
        double spread;
    };
    for (const Case c : {Case{COORD_PROJECTED, DISTANCE_DIRECT, false, 1000.0},
                         Case{COORD_PROJECTED, DISTANCE_INDIRECT, false, 1000.0},
                         Case{COORD_PROJECTED, DISTANCE_DIRECT, true, 0},
                         Case{COORD_PROJECTED, DISTANCE_INDIRECT, true, 0},
                         Case{COORD_SPHERICAL, DISTANCE_DIRECT, false, 10.0}}) {
        CNetworkPointSet net(c.coordinateCode, c.distanceType, DATA_METRES, 0, 1.0, 1.5);
        std::uniform_real_distribution<double> u(0, c.spread);
        if (c.lattice) {
            for (int r = 0; r < 12; ++r)
                for (int k = 0; k < 12; ++k)
                    net.getOrAddPoint(k, r);
        } else {
            for (int k = 0; k < 3000; ++k)
                net.getOrAddPoint(u(rng), u(rng));
            net.getOrAddPoint(5, 5); // twice the same location is one node
            net.getOrAddPoint(5, 5);
        }
        net.finishAdd();
        std::uniform_real_distribution<double> q(c.lattice ? -3 : -0.2 * c.spread, c.lattice ? 15 : 1.2 * c.spread);
        for (int k = 0; k < 2000; ++k) {
            double x = q(rng), y = q(rng);
            if (c.lattice && k % 2 == 0) {
                x = std::round(x * 2) / 2; // halfway between nodes: ties
                y = std::round(y * 2) / 2;
            }
            int node = -1;
            double distance = -1, expected = 0;
            net.GetNetwork()->SnapToNode(x, y, node, distance);
            const int want = ScanNearest(net, x, y, expected);
            ASSERT_EQ(node, want) << "case " << c.coordinateCode << "/" << c.distanceType << " at " << x << ", " << y;
            ASSERT_EQ(distance, 1.5 * expected);
        }
    }
}

TEST(Network, ConcurrentDistancesEqualSerialOnes)
{
    // 8 threads measuring on one lattice get what one thread gets, call by call.
    auto net = Lattice(30);
    // Cut a few links one way to make paths uneven.
    CNetwork& network = *net->GetNetwork();
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 30);
    const int queries = 400;
    std::vector<std::array<double, 4>> q(queries);
    for (auto& a : q)
        a = {u(rng), u(rng), u(rng), u(rng)};
    // Several queries from each origin, so searches resume.
    for (int k = 1; k < queries; k += 3)
        q[static_cast<std::size_t>(k)][0] = q[static_cast<std::size_t>(k - 1)][0],
        q[static_cast<std::size_t>(k)][1] = q[static_cast<std::size_t>(k - 1)][1];

    std::vector<double> serial(queries);
    for (int k = 0; k < queries; ++k) {
        const auto& a = q[static_cast<std::size_t>(k)];
        serial[static_cast<std::size_t>(k)] = network.Distance(a[0], a[1], a[2], a[3], k % 2 == 0);
    }
    // A fresh network, so no search is warm.
    auto fresh = Lattice(30);
    CNetwork& shared = *fresh->GetNetwork();
    const DistanceFunc pathLength(NetworkPathLengthFunc, &shared);
    const DistanceFunc distance(NetworkDistanceFunc, &shared);
    std::vector<std::vector<double>> results(8, std::vector<double>(queries));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int pass = 0; pass < queries; ++pass) {
                const int k = (pass + t * 37) % queries; // each thread in its own order
                const auto& a = q[static_cast<std::size_t>(k)];
                results[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)] =
                    k % 2 == 0 ? pathLength(a[0], a[1], a[2], a[3]) : distance(a[0], a[1], a[2], a[3]);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < queries; ++k)
            ASSERT_EQ(results[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)], serial[static_cast<std::size_t>(k)])
                << "thread " << t << " query " << k;
}

TEST(Network, LinkTableTellsOneWayFromTwoWayLinks)
{
    auto net = Projected();
    net->AddLinkRecord("A", "B", 0);
    net->AddLinkRecord("B", "A", 1);
    net->AddLinkRecord("C", "D", 2);
    net->AddLinkRecord("A", "B", 3); // a second A -> B has no B -> A left to pair with
    net->AddLinkRecord("E", "E", 4); // its own swapped copy
    net->AddLinkRecord("D", "E", 5);
    EXPECT_EQ(net->GetLinkTable()[2].mark, 2); // the edge index until built
    net->BuildLinkTable();
    std::vector<int> marks;
    for (const auto& r : net->GetLinkTable())
        marks.push_back(r.mark);
    EXPECT_EQ(marks, (std::vector<int>{0, 0, 1, 1, 0, 1}));
    EXPECT_EQ(net->GetLinkTable()[5].fromId, "D");
}

// The distance read from a path search already run is Distance's, bit for
// bit: on a lattice of equal links (the path search keeps the frontier order)
// and on a jittered one (whole trees labelled from their costs), for pairs on
// one node, pairs without a path (a piece of street apart) and searches that
// stopped at the target; a search from another node is refused.
TEST(Network, DistancesFromAPathSearchAreThoseOfDistance)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2), u(-1, 20);
    for (int jittered = 0; jittered < 2; ++jittered) {
        auto net = Projected(1.5);
        std::vector<double> xs(400), ys(400);
        for (int k = 0; k < 400; ++k) {
            xs[static_cast<std::size_t>(k)] = k % 20 + (jittered ? jitter(rng) : 0.0);
            ys[static_cast<std::size_t>(k)] = k / 20 + (jittered ? jitter(rng) : 0.0);
        }
        auto edge = [&](int a, int b) {
            net->AddEdge(xs[static_cast<std::size_t>(a)], ys[static_cast<std::size_t>(a)],
                xs[static_cast<std::size_t>(b)], ys[static_cast<std::size_t>(b)], 0, 0);
        };
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 20; ++c) {
                if (c + 1 < 20)
                    edge(r * 20 + c, r * 20 + c + 1);
                if (r + 1 < 20)
                    edge(r * 20 + c, (r + 1) * 20 + c);
            }
        net->AddEdge(100, 100, 101, 100, 0, 0);
        net->finishAdd();
        CNetwork& network = *net->GetNetwork();
        CPathSearch search(network.GetTree());
        for (int q = 0; q < 300; ++q) {
            const double x1 = u(rng), y1 = u(rng);
            double x2 = u(rng), y2 = u(rng);
            if (q % 10 == 3)
                x2 = 100.3, y2 = 100.1; // no path
            if (q % 10 == 5)
                x2 = x1 + 0.01, y2 = y1; // most likely the same node
            int s = -1, t = -1;
            double leg = 0;
            network.SnapToNode(x1, y1, s, leg);
            network.SnapToNode(x2, y2, t, leg);
            if (q % 2 == 0)
                search.Run(s, -1, false);
            else
                search.Run(s, t, false);
            const double want = network.Distance(x1, y1, x2, y2, false);
            const double got = network.DistanceFromSearch(x1, y1, x2, y2, search);
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << jittered << " query " << q << ": " << got << " vs " << want;
        }
        // The equal links of the plain lattice tie; the jittered ones do not.
        EXPECT_EQ(search.LabelsWholeTreesByCost(), jittered == 1);
        int s = -1;
        double leg = 0;
        network.SnapToNode(0, 0, s, leg);
        search.Run(s, -1, false);
        EXPECT_THROW(network.DistanceFromSearch(5, 5, 6, 6, search), std::logic_error);
    }
}
