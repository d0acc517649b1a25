// The mode split of 300 x 300 zones over five modes: two bound to street
// networks (the 400 x 250-node grid of bench_network, 100,000 nodes, links
// both ways: Drive by distance in miles, Bus by travel time in minutes from
// a TIME column) and three on straight lines (Walk, Bicycle, Train). One
// workload per run, so that a run can be timed whole:
//
//   --routine [THREADS]   the routine's statistic (kModeSplitRoutine: its
//                         set-up reading the zone and trip tables, the
//                         networks built from the shapefile, then every row
//                         on THREADS workers (default: all processors), the
//                         final step); the tables and layers are not written
//   --boost               the same two skims (distances with access and
//                         egress legs, and path node counts) with Boost
//                         Graph's Dijkstra on one thread
//   --export DIR          the two networks' links, the nodes and zones, for
//                         tools/bench/mode_split_bench.py (scipy and numpy)
//
// The input tables and the shapefile are written to a temporary folder
// before the clock starts. Each workload prints its time, checksums of the
// skims (and of the split trips) and the peak resident memory.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/Network.h"
#include "data/distance/NetworkBuild.h"
#include "data/distance/NetworkSkims.h"
#include "data/distance/RowSource.h"
#include "data/distance/ShortestPathTree.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "platform/Exceptions.h"
#include "platform/Executor.h"
#include "platform/System.h"
#include "routines/traveldemand/CalcModeSplit.h"
#include "tests/support/RoutineRun.h"

namespace {
namespace fs = std::filesystem;
// Writes a jittered street lattice and the zone and trip tables to a temporary folder, then runs
// the one workload named on the command line: the mode split routine, Boost's Dijkstra on the same
// two networks, or a binary export of them. Each workload draws the zones, calls WriteInputs and
// only then uses Settings, which describes those files both to the routine and to BuildNetworks.
// Fixed seeds give the same inputs in each run, so checksums can be compared between workloads and
// runs.
constexpr int kColumns = 400, kRows = 250;
constexpr int kZones = 300;
constexpr double kMile = 1609.344;

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so differences stay meaningful.
double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Linux gives ru_maxrss in kilobytes, hence the division. It is the high-water mark since the
// process started, so memory used for writing the inputs counts too.
double PeakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The grid of bench_network: 100 m between nodes, jittered.
void LatticeNodes(std::vector<double>& xs, std::vector<double>& ys)
{
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> jitter(-30.0, 30.0);
    // Nodes are numbered row by row: column 3 of row 2 is node 2 x 400 + 3 = 803. WriteInputs
    // relies on this numbering to find neighbours.
    xs.assign(static_cast<std::size_t>(kColumns * kRows), 0.0);
    ys.assign(static_cast<std::size_t>(kColumns * kRows), 0.0);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // A jitter of at most 30 m each way leaves neighbours at least 40 m apart along their
            // axis, so no link has zero length. Changing the order of the draws would change the
            // whole grid.
            xs[static_cast<std::size_t>(r * kColumns + c)] = c * 100.0 + jitter(rng);
            ys[static_cast<std::size_t>(r * kColumns + c)] = r * 100.0 + jitter(rng);
        }
}

// A link's travel time in minutes: 30, 45, 60 or 75 km/h by its row.
double LinkMinutes(double length, int row)
{
    // The speed repeats every four rows. Row 1 has 45 km/h, or 750 metres per minute, so a 100 m
    // link there takes about 0.133 minutes.
    const double metresPerMinute = (30.0 + 15.0 * (row % 4)) * 1000.0 / 60.0;
    return length / metresPerMinute;
}

// The zones fall uniformly over the grid and a narrow margin around it, so they seldom lie on a
// node and need an access leg.
void ZoneLocations(std::vector<double>& zx, std::vector<double>& zy)
{
    std::mt19937_64 rng(2027);
    std::uniform_real_distribution<double> ux(-50.0, kColumns * 100.0), uy(-50.0, kRows * 100.0);
    zx.resize(kZones);
    zy.resize(kZones);
    for (int k = 0; k < kZones; ++k) {
        zx[static_cast<std::size_t>(k)] = ux(rng);
        zy[static_cast<std::size_t>(k)] = uy(rng);
    }
}

// Whole numbers from 1 to 10: i = 2 and j = 3 give 53 % 10 = 3, so 4 trips. Since 13 and 10 share
// no factor, ten successive destinations take each value once; an origin's 300 destinations add up
// to 1650 and the full table to 495,000.
double PredictedTrips(int i, int j)
{
    return 1.0 + (i * 7 + j * 13) % 10;
}

// Presents the zone coordinates as a point source. It keeps references to the two vectors, not
// copies, so they must outlive it and keep their size while it is read.
class ZoneSource : public CPointSource {
public:
    ZoneSource(const std::vector<double>& xs, const std::vector<double>& ys)
        : CPointSource(COORD_PROJECTED, DISTANCE_DIRECT, DATA_METRES, TIME_HOURS), m_xs(xs), m_ys(ys)
    {
        m_hasXY = 1;
    }
    // Returns one zone per call and signals the end by throwing endOfFile, as there is no return
    // value to do it. The position is not reset, so a source can be read through once.
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        if (m_next >= m_xs.size())
            throw CArchiveException(CArchiveException::endOfFile);
        x = m_xs[m_next];
        y = m_ys[m_next];
        ++m_next;
        intensity = weight = 1.0;
        time = 0.0;
    }
    // Equals the number of Next calls that succeed on a new source.
    long GetRecordCount() override { return static_cast<long>(m_xs.size()); }

private:
    const std::vector<double>& m_xs;
    const std::vector<double>& m_ys;
    std::size_t m_next = 0;
};

// The inputs: zones.dbf, trips.dbf (PREDTRIPS, pair order), streets.shp
// (every grid link, with its TIME).
void WriteInputs(const fs::path& dir, const std::vector<double>& zx, const std::vector<double>& zy)
{
    std::vector<double> xs, ys;
    LatticeNodes(xs, ys);
    CShapeFile shp;
    // TIME is the only attribute added here, so it is column 0 when the records are written below.
    if (!shp.CreateWithFields((dir / "streets.shp").string(), SHAPE_POLYLINE, {{"TIME", CDbfFile::FIELD_DECIMAL, 14, 8}}))
        throw std::runtime_error("cannot write streets.shp");
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            for (int dir2 = 0; dir2 < 2; ++dir2) {
                // Direction 0 links a node to its right neighbour and direction 1 to the one in
                // the next row; the last column and row have none. Each street is thus written
                // once, 399 x 250 + 400 x 249 = 199,350 in all.
                if ((dir2 == 0 && c + 1 >= kColumns) || (dir2 == 1 && r + 1 >= kRows))
                    continue;
                const std::size_t a = static_cast<std::size_t>(r * kColumns + c);
                // One step right is the next number, one row on is kColumns numbers further.
                const std::size_t b = dir2 == 0 ? a + 1 : a + kColumns;
                const double points[4] = {xs[a], ys[a], xs[b], ys[b]};
                // WriteGeometry returns the record number, which ties the TIME value to the same
                // link.
                const int rec = shp.WriteGeometry(2, 0, nullptr, points);
                shp.GetTable().WriteDouble(rec, 0, LinkMinutes(EuclideanDistance(xs[a], ys[a], xs[b], ys[b]), r));
            }
    // Closed here, because the networks are later built from this file by its path.
    shp.Close();
    CDbfFile zones;
    if (!zones.Create((dir / "zones.dbf").string()) || !zones.AddField("ZONE", CDbfFile::FIELD_TEXT, 8, 0))
        throw std::runtime_error("cannot write zones.dbf");
    // The identifiers run from Z1 to Z300 in the order of the zone coordinates, so record k
    // belongs to point k.
    for (int k = 0; k < kZones; ++k)
        zones.WriteText(k, 0, "Z" + std::to_string(k + 1));
    zones.Close();
    CDbfFile trips;
    if (!trips.Create((dir / "trips.dbf").string()) || !trips.AddField("PREDTRIPS", CDbfFile::FIELD_DECIMAL, 15, 6))
        throw std::runtime_error("cannot write trips.dbf");
    // The record number is origin x 300 + destination, so origin 1 and destination 2 land in
    // record 302. The table carries no identifiers, so only this order tells which pair a value
    // belongs to.
    for (int i = 0; i < kZones; ++i)
        for (int j = 0; j < kZones; ++j)
            trips.WriteDouble(i * kZones + j, 0, PredictedTrips(i, j));
    trips.Close();
    (void)zx;
    (void)zy;
}

// Describes the files WriteInputs has put in dir; origins and destinations are the same zone
// table. The index into s.modes is fixed: 2 is Drive and 3 is Bus here and in BuildNetworks.
CModeSplitSettings Settings(const fs::path& dir)
{
    CModeSplitSettings s;
    s.split = true;
    s.originTable = s.destTable = (dir / "zones.dbf").string();
    s.originIdName = s.destIdName = "ZONE";
    s.tripFile = (dir / "trips.dbf").string();
    s.tripsName = "PREDTRIPS";
    // Fills in one mode. The meaning of a, b and c depends on the function chosen, and the unit
    // must match the one the parameters were stated for.
    auto formula
        = [](CModeSettings& m, DecayFunctionType distribution, double a, double b, double c, MeasureUnit unit) {
              m.used = true;
              m.useFormula = DecayForm::Formula;
              m.distribution = distribution;
              m.params[0] = a;
              m.params[1] = b;
              m.params[2] = c;
              m.distanceUnit = unit;
          };
    using D = DecayFunctionType;
    formula(s.modes[0], D::NegativeExponential, 0.0366, -4.95, 0, MeasureUnit::Miles); // Walk
    formula(s.modes[1], D::Linear, 0.5, -0.02, 0, MeasureUnit::Kilometres); // Bicycle
    formula(s.modes[2], D::NegativeExponential, 0.05, -0.10656, 0, MeasureUnit::Miles); // Drive
    formula(s.modes[3], D::NegativeExponential, 0.02, -0.05, 0, MeasureUnit::Miles); // Bus
    formula(s.modes[4], D::Lognormal, 6.0, 2.0, 12.31, MeasureUnit::Kilometres); // Train
    // Only these two modes are switched to a network; the other three keep the default impedance
    // source. Both read the same shapefile and differ just in the weights set after the loop.
    for (int k : {2, 3}) {
        CNetworkDescription& d = s.modes[k].network;
        s.modes[k].networkUsed = ImpedanceSource::Network;
        s.modes[k].minimumImpedance = 0.5;
        d.shapefile = (dir / "streets.shp").string();
        d.coordinateIndex = 1;
        d.dataUnitIndex = DATA_METRES;
    }
    s.modes[2].network.measurement = NetworkWeight::Distance;
    s.modes[3].network.measurement = NetworkWeight::TravelTime;
    s.modes[3].network.timeUnit = TravelTimeUnit::Minutes;
    // The shapefile's one attribute, TIME, is column 0 when written but is selected as 1 here.
    s.modes[3].network.weightField = 1;
    return s;
}

int Routine(int threads)
{
    // The process number in the name keeps runs that overlap from writing to the same folder.
    const fs::path dir = fs::temp_directory_path() / ("bench_mode_split_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    std::vector<double> zx, zy;
    ZoneLocations(zx, zy);
    WriteInputs(dir, zx, zy);
    ZoneSource source(zx, zy);
    CPointSet zones(source);
    // No argument arrives as 0, and any count that is not positive falls back to the clamped
    // number of processors.
    const int workers = threads > 0 ? threads : ClampProcessorCount(GetProcessorCount());
    // The inputs and the point set exist by now; starting the executor's workers and the routine's
    // set-up are timed.
    const Clock::time_point start = Clock::now();
    const CRunContext context;
    CExecutor executor(workers);
    CProgress progress;
    const CModeSplitResult result = RowStatistic(
        kModeSplitRoutine, RowInputsOf(&zones, {.context = &context}), Settings(dir), executor, progress);
    // A failed set-up comes back as text in the result and not as an exception, so it is tested
    // before the trips are read.
    if (!result.error.empty()) {
        std::fprintf(stderr, "set-up: %s\n", result.error.c_str());
        return 1;
    }
    // Taken before the sums, which are only a checksum, so that adding them up is not timed.
    const double total = Seconds(start);
    double sums[5] = {};
    for (int k = 0; k < 5; ++k)
        for (double t : result.modes[static_cast<std::size_t>(k)].trips)
            sums[k] += t;
    std::printf("routine: %d x %d zones, 5 modes (2 networks of %d nodes), %d workers: %.3f s, peak RSS %.0f MB\n",
        kZones, kZones, kColumns * kRows, workers, total, PeakMegabytes());
    std::printf("trips per mode: %.6f %.6f %.6f %.6f %.6f\n", sums[0], sums[1], sums[2], sums[3], sums[4]);
    fs::remove_all(dir);
    return 0;
}

// The two networks as the routine builds them, for the peers.
struct Networks {
    std::unique_ptr<CNetworkPointSet> drive, bus;
};

// Uses the routine's own settings for modes 2 and 3, so a change in Settings reaches the peers as
// well. The caller owns both networks.
Networks BuildNetworks(const fs::path& dir)
{
    const CModeSplitSettings s = Settings(dir);
    Networks n;
    n.drive = BuildStreetNetwork(s.modes[2].network, DATA_METRES, false);
    n.bus = BuildStreetNetwork(s.modes[3].network, DATA_METRES, false);
    return n;
}

struct EdgeProps {
    double weight;
};
using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeProps>;

// The clock starts once the networks are built, so the figure covers copying them into Boost's
// graph, snapping the zones and the searches, but not reading the shapefile.
int Boost()
{
    const fs::path dir = fs::temp_directory_path() / ("bench_mode_split_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    std::vector<double> zx, zy;
    ZoneLocations(zx, zy);
    WriteInputs(dir, zx, zy);
    Networks nets = BuildNetworks(dir);
    const Clock::time_point start = Clock::now();
    // Adds up the results of both networks, distances from one and travel times from the other, so
    // the total has no unit and serves as a checksum only.
    double distanceSum = 0;
    long long countSum = 0;
    for (CNetworkPointSet* set : {nets.drive.get(), nets.bus.get()}) {
        CNetwork& net = *set->GetNetwork();
        const CNetworkLinks& links = net.GetTree().Links();
        std::vector<std::pair<int, int>> pairs;
        std::vector<EdgeProps> weights;
        // The arcs of node u occupy positions first[u] up to, but not including, first[u + 1], so
        // first has one entry more than there are nodes.
        for (int u = 0; u < net.GetNodeCount(); ++u)
            for (int k = links.first[static_cast<std::size_t>(u)]; k < links.first[static_cast<std::size_t>(u) + 1]; ++k) {
                pairs.emplace_back(u, links.arcs[static_cast<std::size_t>(k)].neighbour);
                weights.push_back({links.arcs[static_cast<std::size_t>(k)].length});
            }
        // The multi-pass tag lets Boost go through the pairs more than once, which vectors allow.
        // Weights are matched to pairs by position, so both must be filled together.
        const Graph graph(boost::edges_are_unsorted_multi_pass, pairs.begin(), pairs.end(), weights.begin(),
                          static_cast<std::size_t>(net.GetNodeCount()));
        std::vector<int> nodes(kZones);
        std::vector<double> legs(kZones);
        for (int k = 0; k < kZones; ++k)
            net.SnapToNode(zx[static_cast<std::size_t>(k)], zy[static_cast<std::size_t>(k)], nodes[static_cast<std::size_t>(k)],
                           legs[static_cast<std::size_t>(k)]);
        // Allocated once per network and reused: Boost sets both maps anew at the start of each
        // search.
        std::vector<double> distance(static_cast<std::size_t>(net.GetNodeCount()));
        std::vector<Graph::vertex_descriptor> pred(static_cast<std::size_t>(net.GetNodeCount()));
        const double h = net.GetAccessFactor();
        for (int i = 0; i < kZones; ++i) {
            const auto s = static_cast<Graph::vertex_descriptor>(nodes[static_cast<std::size_t>(i)]);
            boost::dijkstra_shortest_paths(
                graph, s,
                boost::weight_map(boost::get(&EdgeProps::weight, graph))
                    .distance_map(boost::make_iterator_property_map(distance.begin(), boost::get(boost::vertex_index, graph)))
                    .predecessor_map(boost::make_iterator_property_map(pred.begin(), boost::get(boost::vertex_index, graph))));
            for (int j = 0; j < kZones; ++j) {
                const auto t = static_cast<Graph::vertex_descriptor>(nodes[static_cast<std::size_t>(j)]);
                // Two zones can snap to the same node, a zone paired with itself included. No
                // network distance applies then, and the origin's leg is worked out as h times its
                // straight distance to the node.
                if (t != s) {
                    distanceSum += legs[static_cast<std::size_t>(i)] + distance[t] + legs[static_cast<std::size_t>(j)];
                } else {
                    double nx = 0, ny = 0;
                    net.GetNodeLocation(static_cast<int>(t), nx, ny);
                    distanceSum += h * EuclideanDistance(zx[static_cast<std::size_t>(i)], zy[static_cast<std::size_t>(i)], nx, ny) +
                                   legs[static_cast<std::size_t>(j)];
                }
                // Counts nodes, not links: a path of three links gives 4, and a pair on one node
                // gives 1. The walk back ends because the lattice is connected; Boost leaves an
                // unreached node as its own predecessor, which would never lead to s.
                int count = 1;
                for (auto v = t; v != s; v = pred[v])
                    ++count;
                countSum += count;
            }
        }
    }
    std::printf("boost: two skims of %d x %d zones on 1 thread: %.3f s, distance sum %.10e, node counts %lld, "
                "peak RSS %.0f MB\n",
                kZones, kZones, Seconds(start), distanceSum, countSum, PeakMegabytes());
    fs::remove_all(dir);
    return 0;
}

// Writes the bytes as they lie in memory, in the machine's byte order, and returns false after a
// message if any step fails.
bool WriteFile(const fs::path& path, const void* data, std::size_t bytes)
{
    std::FILE* out = std::fopen(path.string().c_str(), "wb");
    bool ok = out && std::fwrite(data, 1, bytes, out) == bytes;
    // Closing comes first in the condition so that it happens even after a short write. Its result
    // matters, because buffered data may fail only at this point.
    if (out)
        ok = std::fclose(out) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    return ok;
}

int Export(const fs::path& out)
{
    const fs::path dir = fs::temp_directory_path() / ("bench_mode_split_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    std::vector<double> zx, zy;
    ZoneLocations(zx, zy);
    WriteInputs(dir, zx, zy);
    Networks nets = BuildNetworks(dir);
    bool ok = true;
    const char* names[2] = {"drive", "bus"};
    int n = 0;
    for (CNetworkPointSet* set : {nets.drive.get(), nets.bus.get()}) {
        CNetwork& net = *set->GetNetwork();
        const CNetworkLinks& links = net.GetTree().Links();
        // The file is one run of integers: node count, arc count, the start node of each arc, then
        // the end node of each arc. Two nodes joined both ways give 2, 2, 0, 1, 1, 0.
        std::vector<std::int32_t> arcs = {net.GetNodeCount(), static_cast<std::int32_t>(links.arcs.size())};
        std::vector<double> lengths, nodes;
        // All start nodes go in before the end nodes that the next loop adds. Both loops follow
        // the order of links.arcs, so arc k has the same position in either half and in the
        // lengths.
        for (int u = 0; u < net.GetNodeCount(); ++u)
            for (int k = links.first[static_cast<std::size_t>(u)]; k < links.first[static_cast<std::size_t>(u) + 1]; ++k)
                arcs.push_back(u);
        for (const CNetworkLinks::Arc& arc : links.arcs) {
            arcs.push_back(arc.neighbour);
            lengths.push_back(arc.length);
        }
        for (int k = 0; k < net.GetNodeCount(); ++k) {
            double x = 0, y = 0;
            net.GetNodeLocation(k, x, y);
            nodes.push_back(x);
            nodes.push_back(y);
        }
        const double access = net.GetAccessFactor();
        // n advances with the loop, so the names must stand in the same order as the sets: drive,
        // then bus.
        const std::string name = names[n++];
        // The first failure stops the chain, and ok then skips the files of the next network and
        // the zones as well.
        ok = ok && WriteFile(out / (name + "_arcs.i32"), arcs.data(), arcs.size() * 4) &&
             WriteFile(out / (name + "_lengths.f64"), lengths.data(), lengths.size() * 8) &&
             WriteFile(out / (name + "_nodes.f64"), nodes.data(), nodes.size() * 8) &&
             WriteFile(out / (name + "_access.f64"), &access, sizeof access);
    }
    // Stored as x, y pairs, the same layout as the nodes.
    std::vector<double> zones;
    for (int k = 0; k < kZones; ++k) {
        zones.push_back(zx[static_cast<std::size_t>(k)]);
        zones.push_back(zy[static_cast<std::size_t>(k)]);
    }
    ok = ok && WriteFile(out / "zones.f64", zones.data(), zones.size() * 8);
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    // Missing arguments become empty strings, so the tests below need no check of argc.
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string arg = argc > 2 ? argv[2] : "";
    try {
        // Text that does not begin with a number turns into 0, which Routine takes as the default
        // worker count.
        if (mode == "--routine")
            return Routine(arg.empty() ? 0 : std::atoi(arg.c_str()));
        if (mode == "--boost")
            return Boost();
        // Without a directory the call falls through to the usage text and exit code 2, apart from
        // the 1 returned when a workload fails.
        if (mode == "--export" && !arg.empty())
            return Export(arg);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: %s --routine [THREADS] | --boost | --export DIR\n", argv[0]);
    return 2;
}
