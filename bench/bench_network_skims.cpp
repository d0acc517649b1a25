// Skims on the street-network benchmark's 100,000-node grid (400 x 250 nodes,
// jittered, links both ways weighted by their length; the grid of
// bench_network), one workload per run so that a run can be timed whole:
//
//   --trees [THREADS]       1,000 origins (nodes) to every node, one search
//                           per origin on THREADS workers (default: all)
//   --boost-trees           Boost Graph's Dijkstra from the same 1,000 origins
//                           on one thread
//   --zones [THREADS]       the rows of a 300 x 300 zone matrix (random zone
//                           locations, snapped, with access and egress legs),
//                           consumed row by row: no 300 x 300 array is held
//   --write-shapefile PATH  a 1000 x 501-node lattice as a polyline shapefile
//                           of 1,000,499 links, and PATH.links (the same edge
//                           list as node numbers and lengths)
//   --build-shapefile PATH  the street network built from that shapefile
//   --boost-build PATH      Boost's compressed_sparse_row_graph from PATH.links
//   --export DIR            the grid's links, origins, node and zone locations
//                           for tools/bench/network_skims_bench.py (scipy)
//
// Each workload prints a checksum (the sum of the distances) to compare with
// the peer's.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "data/DataPoint.h"
#include "data/distance/Network.h"
#include "data/distance/NetworkBuild.h"
#include "data/distance/NetworkSkims.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "platform/Executor.h"
#include "platform/System.h"

namespace {
// The grid's size has to stay equal to that in bench_network for the two programs to work on the
// same network.
constexpr int kColumns = 400, kRows = 250;
constexpr int kOrigins = 1000;
constexpr int kZones = 300;

struct EdgeProps {
    double weight;
};
using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeProps>;

// Fills coordinates in row order, x drawn before y for each node. The fixed seed makes equal sizes
// give equal lattices, which lets separate runs be compared; another column count spreads the same
// draws differently, so a larger lattice is not an extension of a smaller one.
void LatticeNodes(int columns, int rows, std::vector<double>& xs, std::vector<double>& ys)
{
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> jitter(-30.0, 30.0);
    xs.assign(static_cast<std::size_t>(columns * rows), 0.0);
    ys.assign(static_cast<std::size_t>(columns * rows), 0.0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            xs[static_cast<std::size_t>(r * columns + c)] = c * 100.0 + jitter(rng);
            ys[static_cast<std::size_t>(r * columns + c)] = r * 100.0 + jitter(rng);
        }
}

// Calls edge(a, b) once per street with a < b, and leaves the reverse direction to the caller. For
// 3 columns and 2 rows the calls are 0-1, 0-3, 1-2, 1-4, 2-5, 3-4 and 4-5: 2 * 2 + 3 * 1 = 7
// links.
template <typename Edge>
void ForEachLatticeLink(int columns, int rows, Edge edge)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            if (c + 1 < columns)
                edge(r * columns + c, r * columns + c + 1);
            if (r + 1 < rows)
                edge(r * columns + c, (r + 1) * columns + c);
        }
}

// Returns the finished network and leaves the lattice's coordinates in xs and ys. These are in
// lattice order, while the network numbers nodes itself, so callers pass from one to the other by
// location.
std::unique_ptr<CNetworkPointSet> BuildGrid(std::vector<double>& xs, std::vector<double>& ys)
{
    LatticeNodes(kColumns, kRows, xs, ys);
    auto nodes = std::make_unique<CNetworkPointSet>(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, 0, 1.0, 1.0);
    ForEachLatticeLink(kColumns, kRows, [&](int a, int b) {
        nodes->AddEdge(xs[static_cast<std::size_t>(a)], ys[static_cast<std::size_t>(a)], xs[static_cast<std::size_t>(b)],
                       ys[static_cast<std::size_t>(b)], 0, 0);
    });
    nodes->finishAdd();
    return nodes;
}

// Lattice indices, with repeats possible. The same nodeCount has to be passed in each workload,
// because the draws depend on it; --trees and --boost-trees both pass 100,000 and so start from
// the same nodes.
std::vector<int> OriginNodes(int nodeCount)
{
    std::mt19937_64 rng(2026);
    std::uniform_int_distribution<int> pick(0, nodeCount - 1);
    std::vector<int> origins(kOrigins);
    for (int& o : origins)
        o = pick(rng);
    return origins;
}

void ZoneLocations(std::vector<double>& zx, std::vector<double>& zy)
{
    std::mt19937_64 rng(2027);
    // The ranges reach slightly beyond the outermost nodes, so a zone may lie outside the grid as
    // well as between streets.
    std::uniform_real_distribution<double> ux(-50.0, kColumns * 100.0), uy(-50.0, kRows * 100.0);
    zx.resize(kZones);
    zy.resize(kZones);
    for (int k = 0; k < kZones; ++k) {
        zx[static_cast<std::size_t>(k)] = ux(rng);
        zy[static_cast<std::size_t>(k)] = uy(rng);
    }
}

int Threads(int argc, char** argv)
{
    // A missing argument gives 0, which stands for the default number of workers; atoi also gives
    // 0 for text that is not a number.
    return argc > 2 ? std::atoi(argv[2]) : 0;
}

int Trees(int threads)
{
    std::vector<double> xs, ys;
    auto set = BuildGrid(xs, ys);
    CNetwork& net = *set->GetNetwork();
    const std::vector<int> origins = OriginNodes(net.GetNodeCount());
    std::vector<double> ox, oy;
    // The skims take locations rather than node numbers, so the lattice indices are turned into
    // coordinates here.
    for (int o : origins) {
        ox.push_back(xs[static_cast<std::size_t>(o)]);
        oy.push_back(ys[static_cast<std::size_t>(o)]);
    }
    // Every lattice node is a destination, in the order of xs. BoostTrees adds its distances in
    // that same order.
    CNetworkSkims skims(net, xs, ys);
    // One slot per origin: rows may be handled on different workers, and each callback writes just
    // the slot of its own row, so no lock is needed. Adding the slots afterwards in index order
    // keeps the total independent of which worker finished first.
    std::vector<double> sums(kOrigins, 0.0);
    CExecutor executor(threads);
    // The row is reduced to its sum inside the callback, so the 1,000 x 100,000 distances are
    // never held together. Reading sums below relies on this call returning after the last row.
    skims.ForEachDistanceRow(ox.data(), oy.data(), kOrigins, true, executor, [&](int i, const double* row) {
        double sum = 0;
        for (int j = 0; j < skims.GetDestinationCount(); ++j)
            sum += row[j];
        sums[static_cast<std::size_t>(i)] = sum;
    });
    double total = 0;
    for (double s : sums)
        total += s;
    // WorkerCount is printed instead of threads, which may be 0 for the default.
    std::printf("trees: %d origins x %d nodes on %d workers, sum %.10e\n", kOrigins, net.GetNodeCount(),
                CNetworkSkims::WorkerCount(threads, kOrigins), total);
    return 0;
}

int BoostTrees()
{
    std::vector<double> xs, ys;
    LatticeNodes(kColumns, kRows, xs, ys);
    std::vector<std::pair<int, int>> pairs;
    std::vector<EdgeProps> weights;
    // The graph is directed, so each street is entered in both directions with the same weight.
    // Vertices keep their lattice indices, which lets OriginNodes be used without translation.
    ForEachLatticeLink(kColumns, kRows, [&](int a, int b) {
        const double w = EuclideanDistance(xs[static_cast<std::size_t>(a)], ys[static_cast<std::size_t>(a)],
                                           xs[static_cast<std::size_t>(b)], ys[static_cast<std::size_t>(b)]);
        pairs.emplace_back(a, b);
        weights.push_back({w});
        pairs.emplace_back(b, a);
        weights.push_back({w});
    });
    const Graph graph(boost::edges_are_unsorted_multi_pass, pairs.begin(), pairs.end(), weights.begin(), xs.size());
    // Reused for all origins: without a custom initialisation, BGL resets every entry at the start
    // of each search.
    std::vector<double> distance(xs.size());
    double total = 0;
    for (int origin : OriginNodes(static_cast<int>(xs.size()))) {
        boost::dijkstra_shortest_paths(graph, static_cast<Graph::vertex_descriptor>(origin),
                                       boost::weight_map(boost::get(&EdgeProps::weight, graph))
                                           .distance_map(boost::make_iterator_property_map(distance.begin(), boost::get(boost::vertex_index, graph))));
        double sum = 0;
        // An unreachable node would hold BGL's infinity and swamp the sum; the lattice is
        // connected, so there is none.
        for (double d : distance)
            sum += d;
        total += sum;
    }
    std::printf("boost trees: %d origins x %zu nodes on 1 thread, sum %.10e\n", kOrigins, xs.size(), total);
    return 0;
}

int Zones(int threads)
{
    std::vector<double> xs, ys, zx, zy;
    auto set = BuildGrid(xs, ys);
    ZoneLocations(zx, zy);
    // The same 300 locations serve as destinations here and as origins below, giving 300 * 300 =
    // 90,000 distances.
    CNetworkSkims skims(*set->GetNetwork(), zx, zy);
    std::vector<double> sums(kZones, 0.0);
    CExecutor executor(threads);
    // Passes false where Trees passes true: zones lie off the nodes, so their access and egress
    // legs belong in the distances.
    skims.ForEachDistanceRow(zx.data(), zy.data(), kZones, false, executor, [&](int i, const double* row) {
        double sum = 0;
        for (int j = 0; j < kZones; ++j)
            sum += row[j];
        sums[static_cast<std::size_t>(i)] = sum;
    });
    double total = 0;
    for (double s : sums)
        total += s;
    std::printf("zones: %d x %d on %d workers, sum %.10e\n", kZones, kZones, CNetworkSkims::WorkerCount(threads, kZones), total);
    return 0;
}

// 1000 x 501 nodes: 999 x 501 + 1000 x 500 = 1,000,499 links.
constexpr int kBigColumns = 1000, kBigRows = 501;

// Writes the same streets twice, as a shapefile for BuildShapefile and as a plain edge list for
// BoostBuild, so that both builders start from equal data. It returns 1 if the shapefile cannot be
// created or the edge list cannot be written.
int WriteShapefile(const std::string& path)
{
    std::vector<double> xs, ys;
    LatticeNodes(kBigColumns, kBigRows, xs, ys);
    CShapeFile shp;
    if (!shp.CreateWithFields(path, SHAPE_POLYLINE, {{"ID", CDbfFile::FIELD_INTEGER, 8, 0}})) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), shp.GetErrorText().c_str());
        return 1;
    }
    std::vector<std::int32_t> from, to;
    std::vector<double> lengths;
    int id = 0;
    ForEachLatticeLink(kBigColumns, kBigRows, [&](int a, int b) {
        const auto ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
        // The two ends as x, y pairs, in the layout WriteGeometry is given for a two-point line.
        const double points[4] = {xs[ia], ys[ia], xs[ib], ys[ib]};
        const int r = shp.WriteGeometry(2, 0, nullptr, points);
        // The row is the record number WriteGeometry returned, which ties the attribute to its
        // shape. Because id starts at 0 and rises once per link, it ends as the link count printed
        // below.
        shp.GetTable().WriteDouble(r, 0, id++);
        from.push_back(a);
        to.push_back(b);
        lengths.push_back(EuclideanDistance(xs[ia], ys[ia], xs[ib], ys[ib]));
    });
    shp.Close();
    const std::string links = path + ".links";
    std::FILE* out = std::fopen(links.c_str(), "wb");
    // The header holds 501,000 nodes and 1,000,499 links. With 16 bytes per link for from, to and
    // length, the edge list comes to 8 + 16,007,984 = 16,007,992 bytes.
    const std::int32_t header[2] = {static_cast<std::int32_t>(xs.size()), static_cast<std::int32_t>(from.size())};
    bool ok = out && std::fwrite(header, sizeof header, 1, out) == 1 &&
              std::fwrite(from.data(), sizeof(std::int32_t), from.size(), out) == from.size() &&
              std::fwrite(to.data(), sizeof(std::int32_t), to.size(), out) == to.size() &&
              std::fwrite(lengths.data(), sizeof(double), lengths.size(), out) == lengths.size();
    if (out)
        ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", links.c_str());
        return 1;
    }
    std::printf("wrote %d links\n", id);
    return 0;
}

// Builds the network from the shapefile alone; the .links file is not read.
int BuildShapefile(const std::string& path)
{
    CNetworkDescription d;
    d.coordinateIndex = 1;
    d.dataUnitIndex = DATA_METRES;
    d.distanceUnit = MeasureUnit::Metres;
    d.shapefile = path;
    auto set = BuildStreetNetwork(d, DATA_METRES, false);
    const CNetworkLinks& links = set->GetNetwork()->GetTree().Links();
    double total = 0;
    // The sum runs over directed arcs, so a two-way street counts twice. BoostBuild enters its
    // links in both directions too, which makes the two printed lengths comparable, apart from
    // rounding when the arcs are added in another order.
    for (const CNetworkLinks::Arc& arc : links.arcs)
        total += arc.length;
    std::printf("built %d links, %d nodes, %zu arcs, length %.10e\n", set->GetEdgeCount(), set->GetCount(),
                links.arcs.size(), total);
    return 0;
}

// Needs the .links file that --write-shapefile leaves beside PATH, and reads it in the order it
// was written: header, from, to, lengths.
int BoostBuild(const std::string& path)
{
    const std::string links = path + ".links";
    std::FILE* in = std::fopen(links.c_str(), "rb");
    std::int32_t header[2] = {0, 0};
    if (!in || std::fread(header, sizeof header, 1, in) != 1) {
        std::fprintf(stderr, "cannot read %s\n", links.c_str());
        return 1;
    }
    // The link count from the header sizes the three arrays, and a file that ends before they are
    // full is reported as unreadable.
    const auto m = static_cast<std::size_t>(header[1]);
    std::vector<std::int32_t> from(m), to(m);
    std::vector<double> lengths(m);
    const bool ok = std::fread(from.data(), sizeof(std::int32_t), m, in) == m &&
                    std::fread(to.data(), sizeof(std::int32_t), m, in) == m && std::fread(lengths.data(), sizeof(double), m, in) == m;
    // Closed before ok is looked at, so both outcomes release the file.
    std::fclose(in);
    if (!ok) {
        std::fprintf(stderr, "cannot read %s\n", links.c_str());
        return 1;
    }
    std::vector<std::pair<int, int>> pairs;
    std::vector<EdgeProps> weights;
    // The file lists each street once and the graph needs both directions: 2 * 1,000,499 =
    // 2,000,998 entries, reserved up front so that the vectors do not regrow while they are
    // filled.
    pairs.reserve(2 * m);
    weights.reserve(2 * m);
    for (std::size_t k = 0; k < m; ++k) {
        pairs.emplace_back(from[k], to[k]);
        weights.push_back({lengths[k]});
        pairs.emplace_back(to[k], from[k]);
        weights.push_back({lengths[k]});
    }
    // The vertex count comes from the header, not from the highest number found in the pairs.
    const Graph graph(boost::edges_are_unsorted_multi_pass, pairs.begin(), pairs.end(), weights.begin(),
                      static_cast<std::size_t>(header[0]));
    double total = 0;
    const auto range = boost::edges(graph);
    // Goes over the stored edges and reads each weight back from the graph, so the checksum covers
    // what was built rather than what was read.
    for (auto e = range.first; e != range.second; ++e)
        total += graph[*e].weight;
    std::printf("boost built %zu arcs, %zu nodes, length %.10e\n", static_cast<std::size_t>(boost::num_edges(graph)),
                static_cast<std::size_t>(boost::num_vertices(graph)), total);
    return 0;
}

// Writes one block of bytes and reports failure on stderr. A block of 0 bytes succeeds and leaves
// an empty file.
bool WriteFile(const std::string& path, const void* data, std::size_t bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool ok = out && std::fwrite(data, 1, bytes, out) == bytes;
    // fclose comes first in the expression so that it runs even after a short write; an error
    // while flushing turns the result to false.
    if (out)
        ok = std::fclose(out) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

int Export(const std::string& dir)
{
    std::vector<double> xs, ys, zx, zy;
    auto set = BuildGrid(xs, ys);
    CNetwork& net = *set->GetNetwork();
    const CNetworkLinks& links = net.GetTree().Links();
    // One int32 array holds everything: node count, arc count m, then m start nodes and m end
    // nodes, so 2 + 2 * m values.
    std::vector<std::int32_t> arcs = {net.GetNodeCount(), static_cast<std::int32_t>(links.arcs.size())};
    std::vector<double> lengths;
    // Start nodes are written out in the order of the arc blocks, so entry k belongs to arcs[k].
    // The next loop adds end nodes and lengths in that same order, which keeps the three lists
    // aligned.
    for (int u = 0; u < net.GetNodeCount(); ++u)
        for (int k = links.first[static_cast<std::size_t>(u)]; k < links.first[static_cast<std::size_t>(u) + 1]; ++k)
            arcs.push_back(u);
    for (const CNetworkLinks::Arc& arc : links.arcs) {
        arcs.push_back(arc.neighbour);
        lengths.push_back(arc.length);
    }
    ZoneLocations(zx, zy);
    std::vector<double> nodes;
    // Locations are asked of the network rather than copied from xs and ys, so that pair k belongs
    // to the node the arcs call k.
    for (int k = 0; k < net.GetNodeCount(); ++k) {
        double x = 0, y = 0;
        net.GetNodeLocation(k, x, y);
        nodes.push_back(x);
        nodes.push_back(y);
    }
    std::vector<double> zones;
    for (int k = 0; k < kZones; ++k) {
        zones.push_back(zx[static_cast<std::size_t>(k)]);
        zones.push_back(zy[static_cast<std::size_t>(k)]);
    }
    // The origins as the network numbers its nodes (in the order the links
    // met them), which is not the lattice's order.
    std::vector<std::int32_t> origins;
    for (int o : OriginNodes(net.GetNodeCount())) {
        int snapped = -1;
        double leg = 0;
        // The location is exactly that of a node, so the nearest node is the node itself, now
        // under the network's number; the leg is not used.
        net.SnapToNode(xs[static_cast<std::size_t>(o)], ys[static_cast<std::size_t>(o)], snapped, leg);
        origins.push_back(snapped);
    }
    // The sizes are in bytes, 4 per int32 and 8 per double. The chain stops at the first file that
    // fails, leaving those before it on disk.
    const bool ok = WriteFile(dir + "/skim_arcs.i32", arcs.data(), arcs.size() * 4) &&
                    WriteFile(dir + "/skim_lengths.f64", lengths.data(), lengths.size() * 8) &&
                    WriteFile(dir + "/skim_nodes.f64", nodes.data(), nodes.size() * 8) &&
                    WriteFile(dir + "/skim_zones.f64", zones.data(), zones.size() * 8) &&
                    WriteFile(dir + "/skim_origins.i32", origins.data(), origins.size() * 4);
    return ok ? 0 : 1;
}
} // namespace

// Runs one workload and returns its result: 0 for success, 1 for a file that could not be read or
// written. An unknown mode, or one that needs a path and has none, prints the usage and returns 2.
int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string arg = argc > 2 ? argv[2] : "";
    if (mode == "--trees")
        return Trees(Threads(argc, argv));
    if (mode == "--boost-trees")
        return BoostTrees();
    if (mode == "--zones")
        return Zones(Threads(argc, argv));
    if (mode == "--write-shapefile" && !arg.empty())
        return WriteShapefile(arg);
    if (mode == "--build-shapefile" && !arg.empty())
        return BuildShapefile(arg);
    if (mode == "--boost-build" && !arg.empty())
        return BoostBuild(arg);
    if (mode == "--export" && !arg.empty())
        return Export(arg);
    std::fprintf(stderr,
                 "usage: %s --trees [THREADS] | --boost-trees | --zones [THREADS] | --write-shapefile PATH |"
                 " --build-shapefile PATH | --boost-build PATH | --export DIR\n",
                 argv[0]);
    return 2;
}
