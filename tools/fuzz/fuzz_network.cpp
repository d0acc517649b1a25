// Fuzzes the street-network readers: a line shapefile with its one-way flags
// and node ids in its table, and the same table read as the flag and node-id
// file of segment input. The input is three bytes of choices, 8 bytes of two
// lengths (little endian, of the .shp and the .shx), then the .shp, the .shx
// and the .dbf. The choices (a field: 0 none, k the table's field k):
//   byte 0: bits 0-2 the weight field, 3-5 the from-flag field, bit 6
//           one-way streets, bit 7 node ids required;
//   byte 1: bits 0-2 the to-flag field, 3-5 the FromNode field, 6-7 what the
//           weights measure;
//   byte 2: bits 0-2 the ToNode field, 3-4 the coordinate system (3 taken
//           as 2).
// A network that is built is asked for distances, paths and skims between
// some of its nodes; a refusal is a CSpatialException with a text.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "data/SpatialException.h"
#include "data/distance/Network.h"
#include "data/distance/NetworkBuild.h"
#include "data/distance/NetworkSkims.h"
#include "data/formats/DbfFile.h"
#include "platform/Exceptions.h"

namespace {
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "street network: %s\n", what);
        std::abort();
    }
}

// Distances, paths and a row of skims between some of the network's nodes.
void Exercise(CNetworkPointSet& set)
{
    CNetwork* network = set.GetNetwork();
    Check(network != nullptr, "a built network has no graph");
    const int nodes = network->GetNodeCount();
    Check(nodes > 0, "a network without nodes was built");
    const int step = nodes > 8 ? nodes / 8 : 1;
    std::vector<double> xs, ys;
    for (int k = 0; k < nodes; k += step) {
        double x = 0, y = 0;
        network->GetNodeLocation(k, x, y);
        xs.push_back(x);
        ys.push_back(y);
    }
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        (void)network->Distance(xs[i], ys[i], xs[i + 1], ys[i + 1], false);
        std::vector<int> path, links;
        if (network->FindPath(xs[i], ys[i], xs[i + 1], ys[i + 1], path, links))
            Check(!path.empty() && links.size() + 1 == path.size(), "a path's links do not join its nodes");
    }
    const CNetworkSkims skims(*network, xs, ys);
    std::vector<double> row(xs.size());
    (void)skims.DistanceRow(xs[0], ys[0], false, row.data(), static_cast<int>(row.size()));
    for (int e = 0; e < set.GetEdgeCount(); ++e) {
        const int from = set.GetEdgeFrom(e), to = set.GetEdgeTo(e);
        Check(from >= -1 && from < nodes && to >= -1 && to < nodes, "an edge's end is no node");
    }
}

// The table's first two fields read as flag and node-id columns of segment
// input.
void ReadSegmentColumns(const std::string& dbf)
{
    std::string first, second;
    {
        CDbfFile table;
        if (!table.Open(dbf, true) || table.GetFieldCount() < 1)
            return;
        int width = 0, decimals = 0;
        table.GetFieldInfo(0, first, width, decimals);
        table.GetFieldInfo(table.GetFieldCount() > 1 ? 1 : 0, second, width, decimals);
    }
    try {
        const COneWayFlags flags = ReadOneWayFlags(dbf, dbf, first, second);
        Check(!flags.hasFrom || !flags.hasTo || flags.from.size() == flags.to.size(),
            "flag columns of one table differ in length");
        for (int flag : flags.from)
            Check(flag == 0 || flag == 1, "a from flag is neither 0 nor 1");
        for (int flag : flags.to)
            Check(flag == 0 || flag == 1, "a to flag is neither 0 nor 1");
    } catch (const CSpatialException&) {
    }
    try {
        const CNodeIds ids = ReadNodeIds(dbf, dbf, first, second);
        Check(
            !ids.hasFrom || !ids.hasTo || ids.from.size() == ids.to.size(), "id columns of one table differ in length");
    } catch (const CSpatialException&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 11)
        return 0;
    const uint8_t b0 = data[0], b1 = data[1], b2 = data[2];
    static const std::string base = ScratchFile("-net");
    if (!WriteShapefileTrio(data + 3, size - 3, base))
        return 0;

    CNetworkDescription d;
    d.inputType = NetworkInput::Shapefile;
    d.shapefile = base + ".shp";
    d.weightField = b0 & 7;
    d.fromFlagField = (b0 >> 3) & 7;
    d.networkType = static_cast<NetworkDirection>((b0 >> 6) & 1);
    const bool wantIds = (b0 >> 7) & 1;
    d.toFlagField = b1 & 7;
    d.fromNodeField = (b1 >> 3) & 7;
    d.measurement = static_cast<NetworkWeight>((b1 >> 6) & 3);
    d.toNodeField = b2 & 7;
    d.coordinateIndex = std::min((b2 >> 3) & 3, 2);
    d.dataUnitIndex = d.coordinateIndex == 0 ? 0 : 2;
    try {
        std::unique_ptr<CNetworkPointSet> set = BuildStreetNetwork(d, d.dataUnitIndex, wantIds);
        Exercise(*set);
    } catch (const CSpatialException& e) {
        Check(*e.what() != '\0', "a refusal without a text");
    } catch (const CFileException&) {
    }
    ReadSegmentColumns(base + ".dbf");
    return 0;
}
