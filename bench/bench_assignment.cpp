// All-or-nothing network assignment on the street-network benchmark's
// 100,000-node grid (400 x 250 nodes, jittered, links both ways weighted by
// their length; the grid of bench_network): a 500 x 500 trip table (250,000
// pairs between 500 random zone locations, trips drawn from 0 to 10, one
// pair in twenty without trips), loaded onto the links, and the routes of
// the 100 pairs with the most trips. One workload per run, so that a run can
// be timed whole (tools/bench/assignment_bench.py runs them all):
//
//   --export DIR        the grid's links (from, to, link id, length), the
//                       pairs with their snapped nodes, and the trip table as
//                       DIR/trips.dbf, for the routine and the peers
//   --routine DIR [T]   the network assignment routine itself on T threads
//                       (default: every core): reading DIR/trips.dbf, the
//                       top 100 routes, the loads, the LOAD layer
//                       (DIR/out/LOADassign.shp)
//   --loads DIR [T]     the loads alone (LoadTripsOnNetwork) on T threads
//   --check DIR N       the loads of the first N pairs, and the same pair by
//                       pair with FindPathCached
//   --boost DIR         Boost Graph: dijkstra_shortest_paths from each
//                       origin node with a predecessor map, the predecessors
//                       walked per pair, on one thread
//
// Each workload prints the time of its work (the grid's building and the
// snapping excluded), a checksum (the sum over links of volume x length, and
// the sum of the volumes) and the peak resident memory.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/distance/Network.h"
#include "data/formats/DbfFile.h"
#include "platform/System.h"
#include "routines/traveldemand/CalcNetworkAssign.h"
#include "routines/traveldemand/NetworkLoads.h"
#include "tests/support/PointSources.h"
#include "tests/support/RoutineRun.h"

namespace {
constexpr int kColumns = 400, kRows = 250;
constexpr int kZones = 500;
constexpr int kTop = 100;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long PeakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void LatticeNodes(std::vector<double>& xs, std::vector<double>& ys)
{
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> jitter(-30.0, 30.0);
    xs.assign(static_cast<std::size_t>(kColumns * kRows), 0.0);
    ys.assign(static_cast<std::size_t>(kColumns * kRows), 0.0);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            xs[static_cast<std::size_t>(r * kColumns + c)] = c * 100.0 + jitter(rng);
            ys[static_cast<std::size_t>(r * kColumns + c)] = r * 100.0 + jitter(rng);
        }
}

template <typename Edge>
void ForEachLatticeLink(Edge edge)
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            if (c + 1 < kColumns)
                edge(r * kColumns + c, r * kColumns + c + 1);
            if (r + 1 < kRows)
                edge(r * kColumns + c, (r + 1) * kColumns + c);
        }
}

// The grid as the program builds it: link k is the k-th lattice link.
std::unique_ptr<CNetworkPointSet> BuildGrid(std::vector<double>& xs, std::vector<double>& ys)
{
    LatticeNodes(xs, ys);
    auto set = std::make_unique<CNetworkPointSet>(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, 0, 1.0, 1.0);
    ForEachLatticeLink([&](int a, int b) {
        set->AddEdge(xs[static_cast<std::size_t>(a)], ys[static_cast<std::size_t>(a)], xs[static_cast<std::size_t>(b)],
                     ys[static_cast<std::size_t>(b)], 0, 0);
    });
    set->finishAdd();
    return set;
}

std::vector<CTripPair> TripTable()
{
    std::mt19937_64 rng(2028);
    std::uniform_real_distribution<double> ux(-50.0, kColumns * 100.0), uy(-50.0, kRows * 100.0), amount(0.0, 10.0);
    std::vector<double> zx(kZones), zy(kZones);
    for (int k = 0; k < kZones; ++k) {
        zx[static_cast<std::size_t>(k)] = ux(rng);
        zy[static_cast<std::size_t>(k)] = uy(rng);
    }
    std::vector<CTripPair> pairs;
    pairs.reserve(static_cast<std::size_t>(kZones) * kZones);
    for (int o = 0; o < kZones; ++o)
        for (int d = 0; d < kZones; ++d) {
            const double t = amount(rng);
            pairs.push_back({zx[static_cast<std::size_t>(o)], zy[static_cast<std::size_t>(o)], zx[static_cast<std::size_t>(d)],
                             zy[static_cast<std::size_t>(d)], (o * kZones + d) % 20 == 7 ? 0.0 : t});
        }
    return pairs;
}

void Report(const char* what, double seconds, int threads, const std::vector<double>& volumes, const std::vector<double>& lengths)
{
    double weighted = 0, total = 0;
    for (std::size_t j = 0; j < volumes.size(); ++j) {
        weighted += volumes[j] * lengths[j];
        total += volumes[j];
    }
    std::printf("%s: %.3f s on %d threads, volume x length %.10e, volumes %.10e, peak %ld MB\n", what, seconds, threads,
                weighted, total, PeakMegabytes());
}

std::vector<double> LinkLengths(const std::vector<double>& xs, const std::vector<double>& ys)
{
    std::vector<double> lengths;
    ForEachLatticeLink([&](int a, int b) {
        lengths.push_back(EuclideanDistance(xs[static_cast<std::size_t>(a)], ys[static_cast<std::size_t>(a)],
                                            xs[static_cast<std::size_t>(b)], ys[static_cast<std::size_t>(b)]));
    });
    return lengths;
}

template <typename T>
void WriteArray(const std::string& path, const std::vector<T>& values)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
}

template <typename T>
std::vector<T> ReadArray(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<std::size_t>(in.tellg());
    std::vector<T> values(bytes / sizeof(T));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(bytes));
    return values;
}

int Export(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    std::vector<double> xs, ys;
    auto set = BuildGrid(xs, ys);
    CNetwork& network = *set->GetNetwork();
    std::vector<std::int32_t> from, to;
    ForEachLatticeLink([&](int a, int b) {
        from.push_back(a);
        to.push_back(b);
    });
    WriteArray(dir + "/assign_from.i32", from);
    WriteArray(dir + "/assign_to.i32", to);
    WriteArray(dir + "/assign_lengths.f64", LinkLengths(xs, ys));
    std::vector<double> nodes;
    for (std::size_t k = 0; k < xs.size(); ++k) {
        nodes.push_back(xs[k]);
        nodes.push_back(ys[k]);
    }
    WriteArray(dir + "/assign_nodes.f64", nodes);
    // The network numbers its nodes as it meets them; the peers number them
    // as the lattice does.
    std::vector<std::int32_t> latticeOf(static_cast<std::size_t>(network.GetNodeCount()), -1);
    {
        std::vector<std::size_t> byX(xs.size());
        for (std::size_t k = 0; k < byX.size(); ++k)
            byX[k] = k;
        std::sort(byX.begin(), byX.end(), [&](std::size_t a, std::size_t b) { return xs[a] != xs[b] ? xs[a] < xs[b] : ys[a] < ys[b]; });
        for (int k = 0; k < network.GetNodeCount(); ++k) {
            double x = 0, y = 0;
            network.GetNodeLocation(k, x, y);
            const auto at = std::lower_bound(byX.begin(), byX.end(), 0, [&](std::size_t a, int) {
                return xs[a] != x ? xs[a] < x : ys[a] < y;
            });
            if (at != byX.end() && xs[*at] == x && ys[*at] == y)
                latticeOf[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(*at);
        }
    }
    const std::vector<CTripPair> pairs = TripTable();
    std::vector<double> flat;
    std::vector<std::int32_t> snapped;
    CDbfFile table;
    if (!table.Create(dir + "/trips.dbf"))
        return 1;
    table.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 8, 0);
    table.AddField("DEST", CDbfFile::FIELD_TEXT, 8, 0);
    for (const char* name : {"ORIGINX", "ORIGINY", "DESTX", "DESTY", "PREDTRIPS"})
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 19, 10);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const CTripPair& p = pairs[k];
        // The values as the table holds them, so that every workload loads
        // the same trips.
        char text[64];
        double v[5] = {p.ox, p.oy, p.dx, p.dy, p.trips};
        for (double& x : v) {
            CDbfFile::FormatNumber(x, 19, 10, text);
            x = std::strtod(text, nullptr);
        }
        flat.insert(flat.end(), v, v + 5);
        int s = -1, t = -1;
        double leg = 0;
        network.SnapToNode(v[0], v[1], s, leg);
        network.SnapToNode(v[2], v[3], t, leg);
        snapped.push_back(latticeOf[static_cast<std::size_t>(s)]);
        snapped.push_back(latticeOf[static_cast<std::size_t>(t)]);
        const int r = static_cast<int>(k);
        table.WriteText(r, 0, "Z" + std::to_string(k / kZones));
        table.WriteText(r, 1, "Z" + std::to_string(k % kZones));
        for (int f = 0; f < 5; ++f)
            table.WriteDouble(r, 2 + f, v[f]);
    }
    table.Close();
    WriteArray(dir + "/assign_pairs.f64", flat);
    WriteArray(dir + "/assign_snapped.i32", snapped);
    std::printf("exported %zu nodes, %zu links, %zu pairs to %s\n", xs.size(), from.size(), pairs.size(), dir.c_str());
    return 0;
}

std::vector<CTripPair> ReadPairs(const std::string& dir)
{
    const std::vector<double> flat = ReadArray<double>(dir + "/assign_pairs.f64");
    std::vector<CTripPair> pairs(flat.size() / 5);
    for (std::size_t k = 0; k < pairs.size(); ++k)
        pairs[k] = {flat[5 * k], flat[5 * k + 1], flat[5 * k + 2], flat[5 * k + 3], flat[5 * k + 4]};
    return pairs;
}

int Loads(const std::string& dir, int threads)
{
    std::vector<double> xs, ys;
    auto set = BuildGrid(xs, ys);
    const std::vector<CTripPair> pairs = ReadPairs(dir);
    std::vector<double> volumes;
    CExecutor executor(threads);
    const auto start = Clock::now();
    LoadTripsOnNetwork(*set->GetNetwork(), set->GetEdgeCount(), pairs, volumes, executor);
    Report("loads", Seconds(start), executor.Workers(), volumes, LinkLengths(xs, ys));
    return 0;
}

int Routine(const std::string& dir, int threads)
{
    std::vector<double> xs, ys;
    auto set = BuildGrid(xs, ys);
    std::filesystem::create_directories(dir + "/out");
    CNetworkAssignSettings s;
    s.odFile = dir + "/trips.dbf";
    const char* names[CTN_COLUMN_COUNT] = {"ORIGINX", "ORIGINY", "DESTX", "DESTY", "ORIGIN", "DEST", "PREDTRIPS"};
    for (int c = 0; c < CTN_COLUMN_COUNT; ++c)
        s.columnName[c] = names[c];
    s.assign = true;
    s.linkNum = kTop;
    s.network.inputType = NetworkInput::SegmentFiles;
    s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, dir + "/out/assign.shp");
    s.outputs[CTN_OUT_CONSTRUCTED] = COutputSelection(2, dir + "/out/assign.shp");
    CRunContext context;
    context.coordinateType = COORD_PROJECTED;
    context.coordinateIndex = 1;
    context.dataUnit = DATA_METRES;
    context.distanceType = 2;
    context.network = set->GetNetwork();
    // The run's primary set: the routine reads its own tables.
    TestSource source({{0, 0, 1, 1, 0}}, COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_DAYS);
    const CPointSet primary(source);
    const CRoutineInputs inputs = RoutineInputsOf(primary, {.context = &context});
    CExecutor executor(threads);
    CProgress progress;
    const auto start = Clock::now();
    CNetworkAssignResult result = NetworkAssign(inputs, s, executor, progress);
    const double computed = Seconds(start);
    CReportLineList noted;
    CReportWriter writer(noted);
    kNetworkAssignRoutine.outputs(writer, inputs, s, result, executor);
    const double seconds = Seconds(start);
    if (!result.error.empty()) {
        std::printf("routine failed: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("routine: %d records, %d routes; computed in %.3f s, outputs written in %.3f s\n", result.records,
        result.routes, computed, seconds - computed);
    Report("routine", seconds, executor.Workers(), result.volumes, LinkLengths(xs, ys));
    return 0;
}

// The loads of the first `count` pairs by LoadTripsOnNetwork and pair by
// pair with FindPathCached (a check of the workloads' agreement).
int Check(const std::string& dir, int count)
{
    std::vector<double> xs, ys;
    auto set = BuildGrid(xs, ys);
    CNetwork& network = *set->GetNetwork();
    std::vector<CTripPair> pairs = ReadPairs(dir);
    pairs.resize(static_cast<std::size_t>(std::min<int>(count, static_cast<int>(pairs.size()))));
    std::vector<double> volumes, single(static_cast<std::size_t>(set->GetEdgeCount()), 0.0);
    CExecutor executor;
    LoadTripsOnNetwork(network, set->GetEdgeCount(), pairs, volumes, executor);
    std::vector<int> nodes, links;
    for (const CTripPair& p : pairs)
        if (p.trips > 0 && network.FindPathCached(p.ox, p.oy, p.dx, p.dy, nodes, links) && nodes.size() >= 2)
            for (int id : links)
                single[static_cast<std::size_t>(id)] += p.trips;
    const std::vector<double> lengths = LinkLengths(xs, ys);
    Report("loads", 0, 0, volumes, lengths);
    Report("pair by pair", 0, 1, single, lengths);
    return 0;
}

struct EdgeProps {
    double weight;
    int link;
};
using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeProps>;

int Boost(const std::string& dir)
{
    const std::vector<std::int32_t> from = ReadArray<std::int32_t>(dir + "/assign_from.i32");
    const std::vector<std::int32_t> to = ReadArray<std::int32_t>(dir + "/assign_to.i32");
    const std::vector<double> lengths = ReadArray<double>(dir + "/assign_lengths.f64");
    const std::size_t nodes = ReadArray<double>(dir + "/assign_nodes.f64").size() / 2;
    const std::vector<CTripPair> pairs = ReadPairs(dir);
    const std::vector<std::int32_t> snapped = ReadArray<std::int32_t>(dir + "/assign_snapped.i32");
    std::vector<std::pair<int, int>> arcs;
    std::vector<EdgeProps> props;
    for (std::size_t k = 0; k < from.size(); ++k) {
        arcs.emplace_back(from[k], to[k]);
        props.push_back({lengths[k], static_cast<int>(k)});
        arcs.emplace_back(to[k], from[k]);
        props.push_back({lengths[k], static_cast<int>(k)});
    }
    const Graph graph(boost::edges_are_unsorted_multi_pass, arcs.begin(), arcs.end(), props.begin(), nodes);
    const auto start = Clock::now();
    // Pairs by origin node (the order of the table: origin-major).
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return snapped[2 * a] < snapped[2 * b]; });
    std::vector<double> distance(nodes);
    std::vector<Graph::vertex_descriptor> predecessor(nodes);
    std::vector<double> volumes(from.size(), 0.0);
    int origin = -1;
    for (std::size_t k : order) {
        const CTripPair& p = pairs[k];
        if (!(p.trips > 0))
            continue;
        const int s = snapped[2 * k], t = snapped[2 * k + 1];
        if (s != origin) {
            origin = s;
            boost::dijkstra_shortest_paths(
                graph, static_cast<Graph::vertex_descriptor>(s),
                boost::weight_map(boost::get(&EdgeProps::weight, graph))
                    .distance_map(boost::make_iterator_property_map(distance.begin(), boost::get(boost::vertex_index, graph)))
                    .predecessor_map(boost::make_iterator_property_map(predecessor.begin(), boost::get(boost::vertex_index, graph))));
        }
        for (auto v = static_cast<Graph::vertex_descriptor>(t); static_cast<int>(v) != s;) {
            const Graph::vertex_descriptor u = predecessor[v];
            if (u == v)
                break; // not reached
            // The link from u to v (at most four links leave a node).
            auto [e, end] = boost::out_edges(u, graph);
            for (; e != end; ++e)
                if (boost::target(*e, graph) == v) {
                    volumes[static_cast<std::size_t>(graph[*e].link)] += p.trips;
                    break;
                }
            v = u;
        }
    }
    Report("boost", Seconds(start), 1, volumes, lengths);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string dir = argc > 2 ? argv[2] : "";
    const int threads = argc > 3 ? std::atoi(argv[3]) : 0;
    if (mode == "--export" && !dir.empty())
        return Export(dir);
    if (mode == "--routine" && !dir.empty())
        return Routine(dir, threads);
    if (mode == "--loads" && !dir.empty())
        return Loads(dir, threads);
    if (mode == "--check" && !dir.empty())
        return Check(dir, threads);
    if (mode == "--boost" && !dir.empty())
        return Boost(dir);
    std::fprintf(stderr, "usage: bench_assignment --export DIR | --routine DIR [THREADS] | --loads DIR [THREADS] | --boost DIR\n");
    return 2;
}
