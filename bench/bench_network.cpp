// Street-network searches on a 100,000-node grid network (400 x 250 nodes,
// jittered positions, links both ways weighted by their length):
//  * a full shortest-path tree from one origin: the program's heap search, the
//    frontier scan written out step by step, and the Boost Graph Library's
//    Dijkstra on the same links;
//  * 1,000 snapped point-to-point network distances (CNetwork::Distance: two
//    snaps and a search that stops at the target), against BGL's Dijkstra
//    stopped at the target with the same snapped nodes;
//  * snapping 1,000 locations with the grid index against a scan of all nodes.
// The setup checks that the program's costs equal BGL's to the last bit.
// Building the network (nodes keyed by location, links) is timed too.
// tools/bench/kernels_bench.py runs scipy.sparse.csgraph.dijkstra on the same
// links: with --export DIR this program writes them (from, to as int32 and
// the weights as doubles) and the origin, and ends.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "data/distance/Network.h"

namespace {
// Nodes are numbered row by row as r * kColumns + c, so row 2, column 3 is 2 * 400 + 3 = 803. The
// setup, both builders and the snapping ranges take their sizes from these two values.
constexpr int kColumns = 400, kRows = 250;
constexpr int kQueries = 1000;

// Bundled edge property: BGL reads the link length through boost::get(&EdgeProps::weight, graph).
struct EdgeProps {
    double weight;
};
using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeProps>;

// The jittered lattice's node locations.
void LatticeNodes(std::vector<double>& xs, std::vector<double>& ys)
{
    // The fixed seed gives the same lattice on each call, so BM_BuildNetwork times the very
    // network that the Fixture searches. Jitter stays within 30 of a 100-unit spacing, so
    // neighbouring columns or rows remain at least 40 apart and no two nodes share a location,
    // which matters because the network keys nodes by location.
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> jitter(-30.0, 30.0);
    xs.assign(kColumns * kRows, 0.0);
    ys.assign(kColumns * kRows, 0.0);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            xs[static_cast<std::size_t>(r * kColumns + c)] = c * 100.0 + jitter(rng);
            ys[static_cast<std::size_t>(r * kColumns + c)] = r * 100.0 + jitter(rng);
        }
}

// The lattice's streets, both ways, weighted by their length.
std::unique_ptr<CNetworkPointSet> BuildLattice(const std::vector<double>& xs, const std::vector<double>& ys)
{
    auto nodes = std::make_unique<CNetworkPointSet>(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, 0, 1.0, 1.0);
    // Ends are passed as coordinates, not as a and b, so the network assigns its own node numbers.
    // An index into xs or ys must therefore not be used as a network node number.
    auto edge = [&](int a, int b) {
        nodes->AddEdge(xs[static_cast<std::size_t>(a)], ys[static_cast<std::size_t>(a)], xs[static_cast<std::size_t>(b)],
                       ys[static_cast<std::size_t>(b)], 0, 0);
    };
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // Linking just to the right and to the next row names each street once: 399 * 250 +
            // 400 * 249 = 199,350 calls. Without this bound, node 399 at the end of row 0 would be
            // joined to node 400, the start of row 1.
            if (c + 1 < kColumns)
                edge(r * kColumns + c, r * kColumns + c + 1);
            if (r + 1 < kRows)
                edge(r * kColumns + c, (r + 1) * kColumns + c);
        }
    nodes->finishAdd();
    return nodes;
}

// Everything the benchmarks share: the network, the same links as a BGL graph, the query locations
// and one origin. It is filled once by the constructor and read through a const reference
// afterwards.
struct Fixture {
    std::unique_ptr<CNetworkPointSet> nodes;
    // Borrowed from nodes and never deleted here, so nodes has to outlive it.
    CNetwork* network = nullptr;
    std::unique_ptr<Graph> graph;
    // Parallel arrays: entry q of the four holds the two ends of query q.
    std::vector<double> qx1, qy1, qx2, qy2;
    // A node number of the network, which is also the vertex number in graph.
    int origin = 0;

    // The order matters: the network has to exist before the origin is snapped and its links
    // copied, and Check needs both the graph and the queries. A failed check aborts, so no
    // benchmark runs on costs that disagree.
    Fixture()
    {
        std::mt19937_64 rng(2025);
        std::vector<double> xs, ys;
        LatticeNodes(xs, ys);
        nodes = BuildLattice(xs, ys);
        network = nodes->GetNetwork();
        double access = 0;
        // The middle of the grid: 400 * 50 = 20,000 by 250 * 50 = 12,500. The call fills origin;
        // the access leg is not used.
        network->SnapToNode(kColumns * 50.0, kRows * 50.0, origin, access);

        // The same directed links for BGL.
        const CNetworkLinks& links = network->GetTree().Links();
        std::vector<std::pair<int, int>> pairs;
        std::vector<EdgeProps> weights;
        // The links of node u are arcs[first[u]] up to, but not including, arcs[first[u + 1]], so
        // first has one entry more than there are nodes. Pairs and weights are pushed together to
        // keep position k the same link in both.
        for (int u = 0; u < network->GetNodeCount(); ++u)
            for (int k = links.first[static_cast<std::size_t>(u)]; k < links.first[static_cast<std::size_t>(u) + 1]; ++k) {
                pairs.emplace_back(u, links.arcs[static_cast<std::size_t>(k)].neighbour);
                weights.push_back({links.arcs[static_cast<std::size_t>(k)].length});
            }
        // Vertices keep the network's node numbers, so costs can be compared index by index. This
        // constructor goes over the pairs more than once, which vector iterators allow.
        graph = std::make_unique<Graph>(boost::edges_are_unsorted_multi_pass, pairs.begin(), pairs.end(), weights.begin(),
                                        static_cast<std::size_t>(network->GetNodeCount()));

        // The last column lies near x = 39,900 and the last row near y = 24,900, so some locations
        // fall a little outside the grid and have to snap inwards.
        std::uniform_real_distribution<double> ux(-50.0, kColumns * 100.0), uy(-50.0, kRows * 100.0);
        for (int q = 0; q < kQueries; ++q) {
            qx1.push_back(ux(rng));
            qy1.push_back(uy(rng));
            qx2.push_back(ux(rng));
            qy2.push_back(uy(rng));
        }
        Check();
    }

    // Costs from source, indexed by node. With target -1 no vertex matches and the whole tree is
    // computed; otherwise the search ends at the target, and entries of nodes not yet examined may
    // be provisional or still BGL's infinity.
    std::vector<double> BglFrom(int source, int target) const
    {
        std::vector<double> distance(boost::num_vertices(*graph));
        struct Found {};
        struct Stop : boost::default_dijkstra_visitor {
            int target;
            explicit Stop(int t) : target(t) {}
            // BGL calls this when a vertex leaves the queue, when its distance is final because
            // lengths are not negative. Throwing is the usual way to end a BGL search early; the
            // catch below turns it into a normal return.
            void examine_vertex(Graph::vertex_descriptor v, const Graph&) const
            {
                if (static_cast<int>(v) == target)
                    throw Found();
            }
        };
        try {
            boost::dijkstra_shortest_paths(*graph, static_cast<Graph::vertex_descriptor>(source),
                                           boost::weight_map(boost::get(&EdgeProps::weight, *graph))
                                               .distance_map(boost::make_iterator_property_map(distance.begin(), boost::get(boost::vertex_index, *graph)))
                                               .visitor(Stop(target)));
        } catch (const Found&) {
        }
        return distance;
    }

    // Costs are compared with != and no tolerance. A change in the order in which lengths are
    // added along a path can alter the last bit and so make the program abort here.
    void Check() const
    {
        CPathSearch search(network->GetTree());
        search.Run(origin, -1, false);
        CCostSearch costs(network->GetTree());
        costs.Run(origin, -1, false);
        const std::vector<double> bgl = BglFrom(origin, -1);
        for (int v = 0; v < network->GetNodeCount(); ++v) {
            // Starting from 0 means that a GetCost call which left the value untouched would still
            // show up as a difference at every node but the origin.
            double cost = 0;
            costs.GetCost(v, cost);
            if (search.GetCostOf(v) != bgl[static_cast<std::size_t>(v)] || cost != bgl[static_cast<std::size_t>(v)]) {
                std::fprintf(stderr, "cost of node %d differs from BGL\n", v);
                std::abort();
            }
        }
        for (int q = 0; q < kQueries; ++q) {
            int s, t;
            double a, e;
            network->SnapToNode(qx1[static_cast<std::size_t>(q)], qy1[static_cast<std::size_t>(q)], s, a);
            network->SnapToNode(qx2[static_cast<std::size_t>(q)], qy2[static_cast<std::size_t>(q)], t, e);
            // With true as the last argument the result is the bare node-to-node cost, so the legs
            // a and e play no part in this comparison.
            const double d = network->Distance(qx1[static_cast<std::size_t>(q)], qy1[static_cast<std::size_t>(q)],
                                               qx2[static_cast<std::size_t>(q)], qy2[static_cast<std::size_t>(q)], true);
            // Only the target's entry is read, since the stopped search guarantees no more than
            // the nodes it examined.
            if (d != BglFrom(s, t)[static_cast<std::size_t>(t)]) {
                std::fprintf(stderr, "query %d differs from BGL\n", q);
                std::abort();
            }
        }
    }
};

const Fixture& Get()
{
    // Built on the first call and shared from then on. The benchmarks call Get before their timing
    // loop, which keeps the build and the checks out of the measured time.
    static Fixture f;
    return f;
}

// The label-setting search as a scan of the whole frontier per step.
double FrontierScan(const CNetworkLinks& links, int n, int origin)
{
    // Doubles as the settled mark: -1 means not reached yet, and an entry in cost has a meaning
    // only once pred is set.
    std::vector<int> pred(static_cast<std::size_t>(n), -1);
    std::vector<double> cost(static_cast<std::size_t>(n), 0.0);
    // True while u still has an unsettled neighbour. A node without one cannot extend the tree and
    // may leave the frontier.
    auto open = [&](int u) {
        for (int k = links.first[static_cast<std::size_t>(u)]; k < links.first[static_cast<std::size_t>(u) + 1]; ++k)
            if (pred[static_cast<std::size_t>(links.arcs[static_cast<std::size_t>(k)].neighbour)] == -1)
                return true;
        return false;
    };
    pred[static_cast<std::size_t>(origin)] = origin;
    std::vector<int> frontier{origin};
    // Each pass settles one node. The rule kept throughout is that a settled node with an
    // unsettled neighbour is in the frontier.
    for (int steps = 1;; ++steps) {
        int bestPos = -1, bestTo = -1;
        double bestCost = 0;
        for (std::size_t f = 0; f < frontier.size(); ++f) {
            const int u = frontier[f];
            for (int k = links.first[static_cast<std::size_t>(u)]; k < links.first[static_cast<std::size_t>(u) + 1]; ++k) {
                const int w = links.arcs[static_cast<std::size_t>(k)].neighbour;
                if (pred[static_cast<std::size_t>(w)] != -1)
                    continue;
                const double c = cost[static_cast<std::size_t>(u)] + links.arcs[static_cast<std::size_t>(k)].length;
                // The cheapest extension wins: a node at cost 200 with a link of 90 offers 290 and
                // loses to one at 150 with a link of 120, which offers 270. On a tie the first one
                // found stays.
                if (bestPos < 0 || c < bestCost)
                    bestPos = static_cast<int>(f), bestTo = w, bestCost = c;
            }
        }
        // No link leads out of the settled set, so the tree is complete.
        if (bestPos < 0)
            break;
        const int u = frontier[static_cast<std::size_t>(bestPos)];
        pred[static_cast<std::size_t>(bestTo)] = u;
        cost[static_cast<std::size_t>(bestTo)] = bestCost;
        // The new node must be marked in pred before this test; otherwise it would still count as
        // unsettled and u would look open. A closed u gives its slot to the new node, an open one
        // stays beside it.
        if (!open(u))
            frontier[static_cast<std::size_t>(bestPos)] = bestTo;
        else
            frontier.push_back(bestTo);
        // Settling a node can close others in the frontier besides u. Such entries do no harm to
        // the result, as their links are skipped above, but they lengthen the scan, so they are
        // dropped every fifth step.
        if (steps % 5 == 0) {
            std::vector<int> kept;
            for (int v : frontier)
                if (open(v))
                    kept.push_back(v);
            frontier.swap(kept);
        }
    }
    return cost[static_cast<std::size_t>(n - 1)];
}
} // namespace

static void BM_FullTreeHeapSearch(benchmark::State& state)
{
    const Fixture& f = Get();
    // Made once outside the loop, so the timing covers repeated runs of one search object and not
    // its construction.
    CPathSearch search(f.network->GetTree());
    for (auto _ : state) {
        search.Run(f.origin, -1, false);
        benchmark::DoNotOptimize(search.GetCostOf(0));
    }
    state.SetItemsProcessed(state.iterations() * f.network->GetNodeCount());
}

// The costs alone (what network distances need): no paths, no frontier order.
static void BM_FullTreeCostSearch(benchmark::State& state)
{
    const Fixture& f = Get();
    CCostSearch search(f.network->GetTree());
    for (auto _ : state) {
        search.Run(f.origin, -1, false);
        double cost = 0;
        benchmark::DoNotOptimize(search.GetCost(0, cost));
    }
    state.SetItemsProcessed(state.iterations() * f.network->GetNodeCount());
}

static void BM_FullTreeFrontierScan(benchmark::State& state)
{
    const Fixture& f = Get();
    for (auto _ : state)
        benchmark::DoNotOptimize(FrontierScan(f.network->GetTree().Links(), f.network->GetNodeCount(), f.origin));
    state.SetItemsProcessed(state.iterations() * f.network->GetNodeCount());
}

static void BM_FullTreeBglDijkstra(benchmark::State& state)
{
    const Fixture& f = Get();
    // The distance vector is allocated and filled anew in each call, and that is part of the
    // measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(f.BglFrom(f.origin, -1));
    state.SetItemsProcessed(state.iterations() * f.network->GetNodeCount());
}

static void BM_Snapped1000Distances(benchmark::State& state)
{
    const Fixture& f = Get();
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t q = 0; q < kQueries; ++q)
            sum += f.network->Distance(f.qx1[q], f.qy1[q], f.qx2[q], f.qy2[q], false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

static void BM_Snapped1000BglDijkstra(benchmark::State& state)
{
    const Fixture& f = Get();
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t q = 0; q < kQueries; ++q) {
            int s, t;
            double a, e;
            // Both ends are snapped with the program's own index, so this differs from
            // BM_Snapped1000Distances in the search and not in the snapping.
            f.network->SnapToNode(f.qx1[q], f.qy1[q], s, a);
            f.network->SnapToNode(f.qx2[q], f.qy2[q], t, e);
            sum += a + f.BglFrom(s, t)[static_cast<std::size_t>(t)] + e;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

static void BM_Snap1000GridIndex(benchmark::State& state)
{
    const Fixture& f = Get();
    for (auto _ : state) {
        // Summing node numbers keeps the snaps from being optimised away; 1,000 numbers below
        // 100,000 stay under 100 million and fit an int.
        int sum = 0;
        for (std::size_t q = 0; q < kQueries; ++q) {
            int node;
            double d;
            f.network->SnapToNode(f.qx1[q], f.qy1[q], node, d);
            sum += node;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

static void BM_Snap1000ScanAllNodes(benchmark::State& state)
{
    const Fixture& f = Get();
    const CPointSet& set = f.network->GetNodeSet();
    for (auto _ : state) {
        int sum = 0;
        for (std::size_t q = 0; q < kQueries; ++q) {
            int best = -1;
            double bestD = 0;
            // Each iteration measures 1,000 * 100,000 = 100 million distances. The first node is
            // taken unconditionally, and on a tie the lowest index stays.
            for (int k = 0; k < set.GetCount(); ++k) {
                const double d = std::fabs(set.Distance(f.qx1[q], f.qy1[q], set.GetPoint(k)->x, set.GetPoint(k)->y));
                if (best < 0 || d < bestD)
                    best = k, bestD = d;
            }
            sum += best;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

static void BM_BuildNetwork(benchmark::State& state)
{
    std::vector<double> xs, ys;
    LatticeNodes(xs, ys);
    int nodes = 0;
    for (auto _ : state) {
        // The set is destroyed at the end of each pass, so tearing the network down is timed along
        // with building it.
        auto set = BuildLattice(xs, ys);
        nodes = set->GetCount();
        benchmark::DoNotOptimize(set);
    }
    state.counters["nodes"] = nodes;
}

BENCHMARK(BM_BuildNetwork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTreeHeapSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTreeCostSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTreeBglDijkstra)->Unit(benchmark::kMillisecond);
// The scan is fixed at one iteration, as a full tree takes one frontier scan per settled node; the
// other benchmarks let the library choose the count.
BENCHMARK(BM_FullTreeFrontierScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Snapped1000Distances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snapped1000BglDijkstra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snap1000GridIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snap1000ScanAllNodes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Handled before benchmark::Initialize sees the arguments. Any other argument count or first
    // word goes on to the benchmark library.
    if (argc == 3 && std::string(argv[1]) == "--export") {
        const Fixture& f = Get();
        const CNetworkLinks& links = f.network->GetTree().Links();
        std::vector<std::int32_t> from, to;
        std::vector<double> lengths;
        for (int u = 0; u < f.network->GetNodeCount(); ++u)
            for (int k = links.first[static_cast<std::size_t>(u)]; k < links.first[static_cast<std::size_t>(u) + 1]; ++k) {
                from.push_back(u);
                to.push_back(links.arcs[static_cast<std::size_t>(k)].neighbour);
                lengths.push_back(links.arcs[static_cast<std::size_t>(k)].length);
            }
        const std::string path = std::string(argv[2]) + "/network_links.bin";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        // Node count, arc count m and origin come first, so a reader can size the three arrays
        // that follow: 12 + 16 * m bytes in all, in the machine's byte order.
        const std::int32_t header[3] = {f.network->GetNodeCount(), static_cast<std::int32_t>(from.size()), f.origin};
        bool ok = out && std::fwrite(header, sizeof header, 1, out) == 1 &&
                  std::fwrite(from.data(), sizeof(std::int32_t), from.size(), out) == from.size() &&
                  std::fwrite(to.data(), sizeof(std::int32_t), to.size(), out) == to.size() &&
                  std::fwrite(lengths.data(), sizeof(double), lengths.size(), out) == lengths.size();
        // fclose stands first so that the file is closed even after a failed write, and an error
        // while flushing the last data also counts as failure.
        if (out)
            ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
