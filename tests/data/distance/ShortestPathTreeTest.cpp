#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "data/distance/ShortestPathTree.h"
#include "data/SpatialException.h"

namespace {
struct Link {
    int from, to;
    double length;
    int id;
};

// The label-setting search written out step by step: every step scans the
// whole frontier in order and each frontier node's links in the order added,
// takes the smallest candidate (the first one found on equal costs), puts the
// new node in the place of the node it came from when that one has nothing
// left to offer (else at the end), and compacts the frontier every 5 steps.
// The heap search of the program must label exactly like this.
class FrontierSearch {
public:
    struct Adj {
        int to;
        double length;
        int id;
    };

    explicit FrontierSearch(int n) : adj(static_cast<std::size_t>(n)) {}
    void AddLink(int from, int to, double length, int id) { adj[static_cast<std::size_t>(from)].push_back({to, length, id}); }

    void Run(int origin, int target)
    {
        const std::size_t n = adj.size();
        pred.assign(n, -1);
        link.assign(n, -1);
        cost.assign(n, 0.0);
        order.clear();
        pred[static_cast<std::size_t>(origin)] = origin;
        std::vector<int> frontier{origin};
        int steps = 0;
        while (origin != target) {
            int bestPos = -1, bestTo = -1, bestId = -1;
            double bestCost = 0;
            for (std::size_t f = 0; f < frontier.size(); ++f) {
                const int u = frontier[f];
                for (const Adj& a : adj[static_cast<std::size_t>(u)]) {
                    if (pred[static_cast<std::size_t>(a.to)] != -1)
                        continue;
                    const double c = cost[static_cast<std::size_t>(u)] + a.length;
                    if (bestPos < 0 || c < bestCost) {
                        bestPos = static_cast<int>(f);
                        bestTo = a.to;
                        bestId = a.id;
                        bestCost = c;
                    }
                }
            }
            if (bestPos < 0)
                break;
            const int u = frontier[static_cast<std::size_t>(bestPos)];
            pred[static_cast<std::size_t>(bestTo)] = u;
            link[static_cast<std::size_t>(bestTo)] = bestId;
            cost[static_cast<std::size_t>(bestTo)] = bestCost;
            order.push_back(bestTo);
            if (!HasOpen(u))
                frontier[static_cast<std::size_t>(bestPos)] = bestTo;
            else
                frontier.push_back(bestTo);
            if (bestTo == target)
                break;
            if (++steps % 5 == 0) {
                std::vector<int> kept;
                for (int v : frontier)
                    if (HasOpen(v))
                        kept.push_back(v);
                frontier.swap(kept);
            }
        }
        pred[static_cast<std::size_t>(origin)] = -1;
    }

    bool HasOpen(int u) const
    {
        for (const Adj& a : adj[static_cast<std::size_t>(u)])
            if (pred[static_cast<std::size_t>(a.to)] == -1)
                return true;
        return false;
    }

    std::vector<std::vector<Adj>> adj;
    std::vector<int> pred, link, order;
    std::vector<double> cost;
};

struct Graph {
    int n;
    std::vector<Link> links;
};

Graph RandomGraph(std::mt19937& rng)
{
    std::uniform_int_distribution<int> nodes(2, 40);
    Graph g{nodes(rng), {}};
    std::uniform_int_distribution<int> node(0, g.n - 1), weight(0, 3), extra(0, 3 * g.n);
    const int count = extra(rng);
    for (int k = 0; k < count; ++k)
        g.links.push_back({node(rng), node(rng), static_cast<double>(weight(rng)) * 0.5, k});
    return g;
}

void Load(const Graph& g, CShortestPathTree& tree, FrontierSearch& literal)
{
    for (const Link& l : g.links) {
        tree.AddLink(l.from, l.to, l.length, l.id);
        literal.AddLink(l.from, l.to, l.length, l.id);
    }
}

void ExpectSameLabels(const CShortestPathTree& tree, const FrontierSearch& literal, const char* what)
{
    for (int v = 0; v < static_cast<int>(literal.pred.size()); ++v) {
        ASSERT_EQ(tree.GetPredecessor(v), literal.pred[static_cast<std::size_t>(v)]) << what << " node " << v;
        double cost = -1;
        const bool reached = tree.GetCost(v, cost);
        ASSERT_EQ(reached, literal.pred[static_cast<std::size_t>(v)] >= 0) << what << " node " << v;
        ASSERT_EQ(cost, literal.cost[static_cast<std::size_t>(v)]) << what << " node " << v;
        ASSERT_EQ(tree.GetLinkId(v), literal.link[static_cast<std::size_t>(v)]) << what << " node " << v;
    }
}
} // namespace

TEST(ShortestPathTree, EqualPathsGoToTheFirstInFrontierOrder)
{
    // Diamond 0 -> {1, 2} -> 3, all links 1. Node 1 is labelled first (first
    // link of 0); node 2 then takes node 0's place at the head of the frontier
    // (0 has nothing left), so its link to 3 is found before node 1's.
    CShortestPathTree tree(4);
    tree.AddLink(0, 1, 1, 10);
    tree.AddLink(0, 2, 1, 11);
    tree.AddLink(1, 3, 1, 12);
    tree.AddLink(2, 3, 1, 13);
    tree.BuildFrom(0);
    EXPECT_EQ(tree.GetPredecessor(3), 2);
    EXPECT_EQ(tree.GetPath(3), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(tree.GetLinks(3, 2), (std::vector<int>{11, 13}));

    // With a third link from 0 still open, node 1 stays ahead in the frontier.
    CShortestPathTree open(5);
    open.AddLink(0, 1, 1, 0);
    open.AddLink(0, 2, 1, 1);
    open.AddLink(0, 4, 5, 2);
    open.AddLink(1, 3, 1, 3);
    open.AddLink(2, 3, 1, 4);
    open.BuildFrom(0);
    EXPECT_EQ(open.GetPredecessor(3), 1);

    // Within one node, the link added first wins.
    CShortestPathTree twin(2);
    twin.AddLink(0, 1, 2, 7);
    twin.AddLink(0, 1, 2, 8);
    twin.BuildFrom(0);
    EXPECT_EQ(twin.GetLinkId(1), 7);
}

TEST(ShortestPathTree, SearchStopsAtTheTargetAndReportsPaths)
{
    // A line 0 - 1 - 2 - 3 (links both ways) and an unreachable node 4.
    CShortestPathTree tree(5);
    for (int k = 0; k < 3; ++k) {
        tree.AddLink(k, k + 1, 1.5, k);
        tree.AddLink(k + 1, k, 1.5, k);
    }
    tree.Search(0, 1);
    EXPECT_FALSE(tree.IsComplete());
    double cost = -1;
    EXPECT_TRUE(tree.GetCost(1, cost));
    EXPECT_EQ(cost, 1.5);
    EXPECT_FALSE(tree.GetCost(3, cost)); // not labelled yet
    EXPECT_EQ(cost, 0.0);
    EXPECT_EQ(tree.GetPath(3), std::vector<int>{3});

    tree.BuildFrom(0);
    EXPECT_TRUE(tree.IsComplete());
    EXPECT_TRUE(tree.GetCost(3, cost));
    EXPECT_EQ(cost, 4.5);
    EXPECT_EQ(tree.GetPath(3), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(tree.GetLinks(3, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(tree.GetLinks(3, 1), std::vector<int>{2});
    EXPECT_EQ(tree.GetLinks(3, 9), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(tree.GetCost(4, cost));
    EXPECT_EQ(tree.GetPath(4), std::vector<int>{4});
    // The origin has no predecessor: its path is itself, at cost 0.
    EXPECT_FALSE(tree.GetCost(0, cost));
    EXPECT_EQ(cost, 0.0);
    EXPECT_EQ(tree.GetPath(0), std::vector<int>{0});

    // A complete tree from the same origin answers a search as it is.
    tree.Search(0, 2);
    EXPECT_TRUE(tree.IsComplete());
    EXPECT_TRUE(tree.GetCost(3, cost));

    // Origin equal to target labels nothing.
    tree.Search(2, 2);
    EXPECT_FALSE(tree.IsComplete());
    EXPECT_FALSE(tree.GetCost(1, cost));
    EXPECT_FALSE(tree.GetCost(3, cost));

    // A new link makes the tree incomplete again.
    tree.BuildFrom(0);
    tree.AddLink(3, 4, 1, 9);
    EXPECT_FALSE(tree.IsComplete());
    tree.BuildFrom(0);
    EXPECT_TRUE(tree.GetCost(4, cost));
    EXPECT_EQ(cost, 5.5);
}

TEST(ShortestPathTree, NodesOutOfRangeAreRefused)
{
    CShortestPathTree tree(3);
    EXPECT_THROW(tree.AddLink(0, 3, 1, 0), CSpatialException);
    EXPECT_THROW(tree.AddLink(-1, 0, 1, 0), CSpatialException);
    EXPECT_THROW(tree.BuildFrom(3), CSpatialException);
    CShortestPathTree empty(0);
    EXPECT_THROW(empty.BuildFrom(0), CSpatialException);
}

TEST(ShortestPathTree, LabelsLikeTheFrontierScanOnRandomGraphs)
{
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 3000; ++trial) {
        const Graph g = RandomGraph(rng);
        CShortestPathTree tree(g.n);
        FrontierSearch literal(g.n);
        Load(g, tree, literal);
        std::uniform_int_distribution<int> node(0, g.n - 1);
        const int origin = node(rng);

        tree.BuildFrom(origin);
        literal.Run(origin, -1);
        ExpectSameLabels(tree, literal, "full tree");
        if (HasFatalFailure())
            return;

        const int target = node(rng);
        tree.Search(origin == 0 ? 1 : 0, target); // a different origin first
        tree.Search(origin, target);
        literal.Run(origin, target);
        ExpectSameLabels(tree, literal, "search");
        if (HasFatalFailure())
            return;
    }
}

TEST(ShortestPathTree, LatticeTiesFollowTheFrontierScan)
{
    // A 15 x 15 lattice of equal links both ways: ties everywhere.
    const int side = 15, n = side * side;
    CShortestPathTree tree(n);
    FrontierSearch literal(n);
    int id = 0;
    auto both = [&](int a, int b) {
        tree.AddLink(a, b, 1.0, id);
        literal.AddLink(a, b, 1.0, id);
        tree.AddLink(b, a, 1.0, id);
        literal.AddLink(b, a, 1.0, id);
        ++id;
    };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            if (c + 1 < side)
                both(r * side + c, r * side + c + 1);
            if (r + 1 < side)
                both(r * side + c, (r + 1) * side + c);
        }
    for (int origin : {0, 7, 112, 224}) {
        tree.BuildFrom(origin);
        literal.Run(origin, -1);
        ExpectSameLabels(tree, literal, "lattice");
    }
}

TEST(PathSearch, ResumedSearchesGiveTheFreshSearchResults)
{
    std::mt19937 rng(99);
    for (int trial = 0; trial < 1000; ++trial) {
        const Graph g = RandomGraph(rng);
        CShortestPathTree tree(g.n);
        FrontierSearch literal(g.n);
        Load(g, tree, literal);
        CPathSearch search(tree);
        std::uniform_int_distribution<int> node(0, g.n - 1);
        const int origin = node(rng);
        for (int q = 0; q < 6; ++q) {
            const int target = node(rng);
            search.Run(origin, target, true);
            literal.Run(origin, target);
            const auto t = static_cast<std::size_t>(target);
            double cost = -1;
            ASSERT_EQ(search.GetCost(target, cost), literal.pred[t] >= 0);
            ASSERT_EQ(cost, literal.cost[t]);
            ASSERT_EQ(search.GetPredecessor(target), literal.pred[t]);
            std::vector<int> path{target};
            for (int p = literal.pred[t]; p >= 0; p = literal.pred[static_cast<std::size_t>(p)])
                path.insert(path.begin(), p);
            ASSERT_EQ(search.GetPath(target), path);
        }
    }
}

namespace {
// Random graphs whose link lengths round differently along different
// routes (0.1 + 0.2 is not 0.3), with zero and infinite lengths, repeated
// links and loops.
Graph RoundingGraph(std::mt19937& rng)
{
    std::uniform_int_distribution<int> nodes(2, 60);
    Graph g{nodes(rng), {}};
    const double lengths[] = {0.0, 0.1, 0.2, 0.3, 0.7, 1e-17, 1e16, 3.0, std::numeric_limits<double>::infinity()};
    std::uniform_int_distribution<int> node(0, g.n - 1), pick(0, 8), extra(0, 4 * g.n);
    std::uniform_real_distribution<double> real(0.0, 2.0);
    const int count = extra(rng);
    for (int k = 0; k < count; ++k) {
        const int p = pick(rng);
        g.links.push_back({node(rng), node(rng), k % 3 == 0 ? real(rng) : lengths[p], k});
    }
    return g;
}
} // namespace

TEST(CostSearch, CostsAndReachAreThoseOfThePathSearchBitForBit)
{
    std::mt19937 rng(1919);
    for (int trial = 0; trial < 4000; ++trial) {
        const Graph g = trial % 2 ? RandomGraph(rng) : RoundingGraph(rng);
        CShortestPathTree tree(g.n);
        FrontierSearch literal(g.n);
        Load(g, tree, literal);
        CPathSearch paths(tree);
        CCostSearch costs(tree);
        std::uniform_int_distribution<int> node(0, g.n - 1);
        const int origin = node(rng);
        // Full trees.
        paths.Run(origin, -1, false);
        costs.Run(origin, -1, false);
        literal.Run(origin, -1);
        ASSERT_TRUE(costs.IsComplete());
        for (int v = 0; v < g.n; ++v) {
            double a = -1, b = -2;
            const bool reachedA = paths.GetCost(v, a), reachedB = costs.GetCost(v, b);
            ASSERT_EQ(reachedA, reachedB) << "trial " << trial << " node " << v;
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "trial " << trial << " node " << v << ": " << a << " vs " << b;
            ASSERT_EQ(b, literal.cost[static_cast<std::size_t>(v)]);
            ASSERT_EQ(costs.IsLabelled(v), paths.IsLabelled(v));
        }
        // Searches stopping at targets, resumed from the same origin and
        // started afresh from others.
        for (int q = 0; q < 6; ++q) {
            const int from = q % 3 == 2 ? node(rng) : origin;
            const int target = node(rng);
            paths.Run(from, target, true);
            costs.Run(from, target, true);
            double a = -1, b = -2;
            ASSERT_EQ(paths.GetCost(target, a), costs.GetCost(target, b)) << "trial " << trial;
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "trial " << trial << ": " << a << " vs " << b;
        }
    }
    CShortestPathTree tree(3);
    CCostSearch search(tree);
    EXPECT_THROW(search.Run(3, -1, false), CSpatialException);
    EXPECT_THROW(search.Run(0, 3, false), CSpatialException);
}

namespace {
// Graphs whose links are all longer than zero and within a few thousand
// times one another, so that the cost search labels by buckets of cost:
// lengths that round differently along different routes, equal lengths,
// links spanning many buckets (the ring of buckets goes round many times on
// long chains) and lengths so large that sums overflow (the search then
// starts again on the heap).
Graph BucketGraph(std::mt19937& rng, int shape)
{
    std::uniform_int_distribution<int> nodes(2, 300);
    Graph g{nodes(rng), {}};
    std::uniform_int_distribution<int> node(0, g.n - 1), extra(0, 4 * g.n), pick(0, 5);
    const double rounding[] = {0.1, 0.2, 0.3, 0.7, 0.30000000000000004, 0.6};
    std::uniform_real_distribution<double> near(1.0, 1.5), wide(1.0, 3000.0);
    // A chain through every node, then random links.
    for (int k = 0; k + 1 < g.n; ++k)
        g.links.push_back({k, k + 1, shape == 2 ? wide(rng) : shape == 3 ? 2e307 : 1.0, static_cast<int>(g.links.size())});
    const int count = extra(rng);
    for (int k = 0; k < count; ++k) {
        double length = 1.0;
        switch (shape) {
        case 0: length = rounding[pick(rng)]; break;
        case 1: length = near(rng); break;
        case 2: length = wide(rng); break;
        case 3: length = pick(rng) % 2 ? 1e308 : 2e307; break;
        default: length = static_cast<double>(pick(rng) + 1); break;
        }
        g.links.push_back({node(rng), node(rng), length, k});
    }
    return g;
}
} // namespace

TEST(CostSearch, BucketsOfCostGiveTheCostsOfTheLiteralSearch)
{
    std::mt19937 rng(4242);
    for (int trial = 0; trial < 2500; ++trial) {
        const Graph g = BucketGraph(rng, trial % 5);
        CShortestPathTree tree(g.n);
        FrontierSearch literal(g.n);
        Load(g, tree, literal);
        CCostSearch costs(tree);
        std::uniform_int_distribution<int> node(0, g.n - 1);
        const int origin = node(rng);
        costs.Run(origin, -1, false);
        literal.Run(origin, -1);
        ASSERT_TRUE(costs.IsComplete());
        for (int v = 0; v < g.n; ++v) {
            double cost = -2;
            ASSERT_EQ(costs.GetCost(v, cost), literal.pred[static_cast<std::size_t>(v)] >= 0) << "trial " << trial;
            ASSERT_EQ(std::memcmp(&cost, &literal.cost[static_cast<std::size_t>(v)], sizeof cost), 0)
                << "trial " << trial << " node " << v << ": " << cost << " vs " << literal.cost[static_cast<std::size_t>(v)];
        }
        // Stopped at targets and resumed, from the same origin and others.
        for (int q = 0; q < 6; ++q) {
            const int from = q % 3 == 2 ? node(rng) : origin;
            const int target = node(rng);
            costs.Run(from, target, true);
            literal.Run(from, target);
            double cost = -2;
            ASSERT_EQ(costs.GetCost(target, cost), literal.pred[static_cast<std::size_t>(target)] >= 0) << "trial " << trial;
            ASSERT_EQ(std::memcmp(&cost, &literal.cost[static_cast<std::size_t>(target)], sizeof cost), 0)
                << "trial " << trial << ": " << cost << " vs " << literal.cost[static_cast<std::size_t>(target)];
        }
    }
}

TEST(PathSearch, WholeTreesFromCostsKeepTheLiteralLabels)
{
    // Graphs the cost search labels by buckets: most have no equal
    // candidates and are labelled from their costs; those with them (equal
    // lengths, parallel links) go to the frontier order. Either way every
    // predecessor, link and cost is the literal search's.
    std::mt19937 rng(777);
    int byCost = 0;
    for (int trial = 0; trial < 2500; ++trial) {
        const Graph g = BucketGraph(rng, trial % 5);
        CShortestPathTree tree(g.n);
        FrontierSearch literal(g.n);
        Load(g, tree, literal);
        std::uniform_int_distribution<int> node(0, g.n - 1);
        CPathSearch search(tree);
        const bool wasByCost = search.LabelsWholeTreesByCost();
        for (int q = 0; q < 3; ++q) {
            const int origin = node(rng);
            search.Run(origin, -1, false);
            literal.Run(origin, -1);
            ASSERT_TRUE(search.IsComplete());
            for (int v = 0; v < g.n; ++v) {
                const auto k = static_cast<std::size_t>(v);
                ASSERT_EQ(search.GetPredecessor(v), literal.pred[k]) << "trial " << trial << " node " << v;
                ASSERT_EQ(search.GetLinkId(v), literal.link[k]) << "trial " << trial << " node " << v;
                double cost = -2;
                ASSERT_EQ(search.GetCost(v, cost), literal.pred[k] >= 0) << "trial " << trial;
                ASSERT_EQ(std::memcmp(&cost, &literal.cost[k], sizeof cost), 0) << "trial " << trial << " node " << v;
            }
            // A target after the whole tree, and a fresh targeted search.
            const int target = node(rng);
            search.Run(origin, target, true);
            ASSERT_EQ(search.GetPath(target).back(), target);
        }
        byCost += wasByCost && search.LabelsWholeTreesByCost() ? 1 : 0;
    }
    // Most of the graphs were labelled from their costs.
    EXPECT_GT(byCost, 500);
}

TEST(PathSearch, WalksBackGiveThePathsLinks)
{
    // Whole trees labelled from their costs and by the heap, and searches
    // stopped at a target: the walk back from every node gives the links of
    // its path, last first; nodes not labelled and the origin give none.
    std::mt19937 rng(91);
    for (int trial = 0; trial < 600; ++trial) {
        const Graph g = trial % 2 ? BucketGraph(rng, trial % 5) : RandomGraph(rng);
        CShortestPathTree tree(g.n);
        FrontierSearch literal(g.n);
        Load(g, tree, literal);
        std::uniform_int_distribution<int> node(0, g.n - 1);
        CPathSearch search(tree);
        const int origin = node(rng);
        search.Run(origin, trial % 3 == 0 ? node(rng) : -1, false);
        for (int v = 0; v < g.n; ++v) {
            std::vector<int> back;
            search.ForEachLinkBack(v, [&back](int link) { back.push_back(link); });
            std::vector<int> want;
            if (search.IsLabelled(v))
                want = search.GetLinks(v, g.n);
            std::reverse(want.begin(), want.end());
            ASSERT_EQ(back, want) << "trial " << trial << " node " << v;
        }
    }
}
