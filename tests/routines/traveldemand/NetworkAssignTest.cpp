// "Network assignment": all-or-nothing loads, the top routes, the route
// points, the VOL and one-way copies, the LOAD and TNET layers, the failures
// and the validity messages, on a small directed street network whose
// shortest paths have no equal-cost alternatives. The reference values come
// from tools/verify/assignment_reference.py (numpy and scipy.sparse.csgraph
// on the same network).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "data/DataPoint.h"
#include "data/StringUtil.h"
#include "data/distance/Network.h"
#include "data/distance/NetworkBuild.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "platform/HostServices.h"
#include "routines/traveldemand/CalcNetworkAssign.h"
#include "routines/traveldemand/NetworkLoads.h"
#include "tests/support/RoutineRun.h"
#include "tests/support/ExecutorFailures.h"
#include "tests/support/TableTestUtil.h"
#include "tests/support/TestPointSets.h"
#include "tests/support/RoutineView.h"

namespace {

// One row of the route reference. `vertices` is flat, x then y, so its size is twice the number of
// points; the first pair is the origin's own location and the last pair the destination's, with
// the network's nodes and bends between them.
struct ExpectedRoute {
    const char* origin;
    const char* dest;
    double trips;
    double dist;
    std::vector<double> vertices;
};

// --- reference values (tools/verify/assignment_reference.py) ---
const std::vector<double> kVolumes = {42.9, 7.35, 0, 0, 4.76, 0, 0, 22.74, 0, 0, 19.02, 17.51, 0, 0, 0, 24.1, 30.79,
    14.82, 7.35, 18.93, 52.57, 0, 0, 0, 0, 15.81, 18.68, 11.45, 6.02, 0, 0};
// Derived from the node ids and not from the flags: record 0 is open both ways (flags 0, 0) but
// still gets 1, because no second record joins N10 back to N00. The zeros stand at 3, 7, 11, 15,
// 19 and 23 and at their reversed twins, 24 to 29.
const std::vector<int> kOneWay
    = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1};
// In rank order, trips descending, because the ROUTE layer is compared row by row. The trip table
// has 28 records and 21 appear here: the five pairs within a zone, Z6 to Z1 (one place) and Z8 to
// Z1 (no path) draw no line. Pairs with 0 and -2 trips are still ranked and drawn, although they
// load nothing.
const std::vector<ExpectedRoute> kRoutes = {
    {"Z5", "Z1", 8.9, 457.0536612372,
        {250, 180, 213.59999999999999, 204.59999999999999, 117, 200, 114.14999999999999, 149.25, 105.09999999999999,
            106.90000000000001, 106.5, 61.700000000000003, 111.90000000000001, 11.5, 73.100000000000009,
            11.666666666666668, 39.800000000000004, 0.33333333333333348, 0, 0, 12, 8}},
    {"Z4", "Z5", 8.84, 259.9928213126,
        {95, 305, 110.2, 306.89999999999998, 165.84999999999999, 299.25, 215.30000000000001, 300, 217.54999999999998,
            248.10000000000002, 213.59999999999999, 204.59999999999999, 250, 180}},
    {"Z3", "Z2", 8.71, 318.3118513576,
        {310, 290, 306.80000000000001, 309.19999999999999, 259.05000000000001, 307.10000000000002, 215.30000000000001,
            300, 217.54999999999998, 248.10000000000002, 213.59999999999999, 204.59999999999999, 211.90000000000001,
            106.90000000000001, 205, 95}},
    {"Z1", "Z3", 8.52, 619.9618664537,
        {12, 8, 0, 0, 39.800000000000004, 0.33333333333333348, 73.100000000000009, 11.666666666666668,
            111.90000000000001, 11.5, 105.09999999999999, 106.90000000000001, 114.14999999999999, 149.25, 117, 200,
            163.30000000000001, 204.80000000000001, 213.59999999999999, 204.59999999999999, 217.54999999999998,
            248.10000000000002, 215.30000000000001, 300, 306.80000000000001, 309.19999999999999, 310, 290}},
    {"Z5", "Z3", 7.67, 250.7744672286,
        {250, 180, 213.59999999999999, 204.59999999999999, 217.54999999999998, 248.10000000000002, 215.30000000000001,
            300, 306.80000000000001, 309.19999999999999, 310, 290}},
    {"Z3", "Z4", 7.48, 425.9851462891,
        {310, 290, 306.80000000000001, 309.19999999999999, 259.05000000000001, 307.10000000000002, 215.30000000000001,
            300, 217.54999999999998, 248.10000000000002, 213.59999999999999, 204.59999999999999, 117, 200, 110.2,
            306.89999999999998, 95, 305}},
    {"Z2", "Z1", 7.35, 339.0893282617,
        {205, 95, 211.90000000000001, 106.90000000000001, 209.83333333333334, 77.566666666666677, 213.26666666666665,
            36.733333333333334, 210.19999999999999, 6.8999999999999995, 111.90000000000001, 11.5, 73.100000000000009,
            11.666666666666668, 39.800000000000004, 0.33333333333333348, 0, 0, 12, 8}},
    {"Z1", "Z5", 7.29, 457.0536612372,
        {12, 8, 0, 0, 39.800000000000004, 0.33333333333333348, 73.100000000000009, 11.666666666666668,
            111.90000000000001, 11.5, 105.09999999999999, 106.90000000000001, 114.14999999999999, 149.25, 117, 200,
            163.30000000000001, 204.80000000000001, 213.59999999999999, 204.59999999999999, 250, 180}},
    {"Z4", "Z2", 6.31, 327.5302054416,
        {95, 305, 110.2, 306.89999999999998, 165.84999999999999, 299.25, 215.30000000000001, 300, 217.54999999999998,
            248.10000000000002, 213.59999999999999, 204.59999999999999, 211.90000000000001, 106.90000000000001, 205,
            95}},
    {"Z7", "Z1", 5.5, 31.0655220789, {14, 9, 0, 0, 12, 8}},
    {"Z2", "Z5", 4.89, 155.4036461412,
        {205, 95, 211.90000000000001, 106.90000000000001, 210.75, 158.25, 213.59999999999999, 204.59999999999999, 250,
            180}},
    {"Z1", "Z2", 4.76, 343.1093494238,
        {12, 8, 0, 0, 39.800000000000004, 0.33333333333333348, 73.100000000000009, 11.666666666666668,
            111.90000000000001, 11.5, 105.09999999999999, 106.90000000000001, 161.59999999999999, 102.7,
            211.90000000000001, 106.90000000000001, 205, 95}},
    {"Z5", "Z2", 3.91, 155.4036461412,
        {250, 180, 213.59999999999999, 204.59999999999999, 211.90000000000001, 106.90000000000001, 205, 95}},
    {"Z1", "Z4", 3.53, 438.8454167147,
        {12, 8, 0, 0, 39.800000000000004, 0.33333333333333348, 73.100000000000009, 11.666666666666668,
            111.90000000000001, 11.5, 105.09999999999999, 106.90000000000001, 114.14999999999999, 149.25, 117, 200,
            110.2, 306.89999999999998, 95, 305}},
    {"Z5", "Z4", 2.68, 263.0769410727,
        {250, 180, 213.59999999999999, 204.59999999999999, 117, 200, 110.2, 306.89999999999998, 95, 305}},
    {"Z4", "Z1", 2.55, 629.1802205376,
        {95, 305, 110.2, 306.89999999999998, 165.84999999999999, 299.25, 215.30000000000001, 300, 217.54999999999998,
            248.10000000000002, 213.59999999999999, 204.59999999999999, 117, 200, 114.14999999999999, 149.25,
            105.09999999999999, 106.90000000000001, 106.5, 61.700000000000003, 111.90000000000001, 11.5,
            73.100000000000009, 11.666666666666668, 39.800000000000004, 0.33333333333333348, 0, 0, 12, 8}},
    {"Z3", "Z5", 2.49, 250.7744672286,
        {310, 290, 306.80000000000001, 309.19999999999999, 259.05000000000001, 307.10000000000002, 215.30000000000001,
            300, 217.54999999999998, 248.10000000000002, 213.59999999999999, 204.59999999999999, 250, 180}},
    {"Z4", "Z3", 1.32, 232.0707354325,
        {95, 305, 110.2, 306.89999999999998, 165.84999999999999, 299.25, 215.30000000000001, 300, 306.80000000000001,
            309.19999999999999, 310, 290}},
    {"Z2", "Z4", 1.13, 330.6143252017,
        {205, 95, 211.90000000000001, 106.90000000000001, 210.75, 158.25, 213.59999999999999, 204.59999999999999, 117,
            200, 110.2, 306.89999999999998, 95, 305}},
    {"Z2", "Z3", 0, 318.3118513576,
        {205, 95, 211.90000000000001, 106.90000000000001, 210.75, 158.25, 213.59999999999999, 204.59999999999999,
            217.54999999999998, 248.10000000000002, 215.30000000000001, 300, 306.80000000000001, 309.19999999999999,
            310, 290}},
    {"Z3", "Z1", -2, 619.9618664537,
        {310, 290, 306.80000000000001, 309.19999999999999, 259.05000000000001, 307.10000000000002, 215.30000000000001,
            300, 217.54999999999998, 248.10000000000002, 213.59999999999999, 204.59999999999999, 117, 200,
            114.14999999999999, 149.25, 105.09999999999999, 106.90000000000001, 106.5, 61.700000000000003,
            111.90000000000001, 11.5, 73.100000000000009, 11.666666666666668, 39.800000000000004, 0.33333333333333348,
            0, 0, 12, 8}},
};

// --- the fixture, as the reference script builds it ---
struct NetRecord {
    // Flat x, y pairs in stored order, from the from-node to the to-node, with any bends between.
    std::vector<double> points;
    std::string fromId, toId;
    // Flags 0, 1 let traffic run in stored order only, and 1, 0 only against it; 0, 0 opens both
    // ways. Record 10 is stored from N23 to N13 with 1, 0, and its 19.02 trips are those leaving
    // Z4 from N13 towards N23: 8.84 + 6.31 + 2.55 + 1.32.
    int fromFlag, toFlag;
};

// Location of grid node (i, j): a 100-foot grid with an offset from integer remainders, at most 17
// in x and 13.8 in y, so that path lengths differ without any random numbers. Node (2, 1) has 51 %
// 11 = 7 and 17 % 7 = 3, which gives 200 + 11.9 and 100 + 6.9, the point (211.9, 106.9) seen in
// several reference routes.
std::pair<double, double> Node(int i, int j)
{
    return {100.0 * i + ((i * i * 7 + j * 13 + i * j * 5) % 11) * 1.7,
        100.0 * j + ((i * 5 + j * j * 3 + i * j * 2) % 7) * 2.3};
}

// Builds 31 records whose order is part of the reference: the index of a record is its link number
// in `kVolumes` and `kOneWay`. Records 0 to 23 are the grid, 24 to 29 the reversed twins and 30 an
// isolated link. Inserting or reordering a record shifts the expected values that follow it.
std::vector<NetRecord> FixtureRecords()
{
    // Pairs of grid nodes to be joined, for a grid of four by four nodes.
    std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> pairs;
    // Links along i come first, with index 3 * j + i: link 4 joins (1, 1) and (2, 1).
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i)
            pairs.push_back({{i, j}, {i + 1, j}});
    // Links along j follow, with index 12 + 3 * i + j: link 15 joins (1, 0) and (1, 1).
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            pairs.push_back({{i, j}, {i, j + 1}});
    // The twins are collected apart and appended at the end, so that they do not disturb the
    // numbers of the 24 grid links.
    std::vector<NetRecord> records, extra;
    auto name = [](std::pair<int, int> n) { return "N" + std::to_string(n.first) + std::to_string(n.second); };
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        auto [a, b] = pairs[k];
        // Every third link is stored from its far node to its near one. Routes then have to cross
        // some records against their stored order, which tests that the bends are reversed along
        // with the ends.
        const auto p = k % 3 == 1 ? b : a;
        const auto q = k % 3 == 1 ? a : b;
        const auto [px, py] = Node(p.first, p.second);
        const auto [qx, qy] = Node(q.first, q.second);
        std::vector<double> pts = {px, py};
        // Even links are bent, so that a drawn route shows more than its nodes. Links 0, 6, 12 and
        // 18 get two uneven bends, which would show a wrong order: link 18 runs from (210.2, 6.9)
        // through (213.267, 36.733) and (209.833, 77.567) to (211.9, 106.9), and the route from Z2
        // to Z1 lists these points backwards.
        if (k % 6 == 0) {
            pts.insert(pts.end(),
                {px + (qx - px) / 3 + 2.5, py + (qy - py) / 3 - 3.5, px + 2 * (qx - px) / 3 - 1.5,
                    py + 2 * (qy - py) / 3 + 4.0});
        } else if (k % 2 == 0) {
            // The other even links get a single bend beside their midpoint: link 4 has (158.5 +
            // 3.1, 106.9 - 4.2) = (161.6, 102.7).
            pts.insert(pts.end(), {(px + qx) / 2 + 3.1, (py + qy) / 2 - 4.2});
        }
        pts.insert(pts.end(), {qx, qy});
        // The pattern repeats every four links while the reversal above repeats every three, so
        // over twelve links each flag pattern meets both stored directions.
        static const int kFlags[4][2] = {{0, 0}, {0, 1}, {1, 0}, {0, 1}};
        records.push_back({pts, name(p), name(q), kFlags[k % 4][0], kFlags[k % 4][1]});
        // Links 3, 7, 11, 15, 19 and 23 are one-way and get a second record for the other
        // direction, with the node ids exchanged. The twin has a bend and its odd-numbered partner
        // is straight, so a drawn route tells which of the two it used. Volumes separate too: link
        // 15 carries the 24.1 trips leaving Z1, and its twin 27 carries 8.9 + 2.55 = 11.45 towards
        // Z1.
        if (k % 4 == 3)
            extra.push_back({{qx, qy, (px + qx) / 2 - 2.0, (py + qy) / 2 + 2.5, px, py}, name(q), name(p), 0, 1});
    }
    // A link joined to nothing else. Z8 lies beside it and so has no path to Z1, and its volume
    // stays 0.
    extra.push_back({{500.0, 500.0, 520.0, 505.0}, "N90", "N91", 0, 1});
    records.insert(records.end(), extra.begin(), extra.end());
    return records;
}

// One origin-destination record: the two ids, the two locations and the trips between them.
struct TripRow {
    std::string origin, dest;
    double ox, oy, dx, dy, trips;
};

// Five zones against one another give rows o * 5 + d, followed by three special rows. The
// positions are relied on elsewhere: the tests blank record 1 (Z1 to Z2) by number, and the route
// points are expected in row order.
std::vector<TripRow> FixtureTrips()
{
    const struct {
        const char* id;
        double x, y;
    } zones[5] = {{"Z1", 12, 8}, {"Z2", 205, 95}, {"Z3", 310, 290}, {"Z4", 95, 305}, {"Z5", 250, 180}};
    std::vector<TripRow> rows;
    for (int o = 0; o < 5; ++o)
        for (int d = 0; d < 5; ++d) {
            // The o and d terms help keep the amounts distinct, so the ranking has no ties. Z1 to
            // Z2 has (3 % 7) * 1.25 = 3.75, plus 1 and 0.01, so 4.76. Rounding to four decimals
            // lets the value pass through a table column with six decimals without being cut.
            const double t = std::round((1 + ((o * 5 + d * 3) % 7) * 1.25 + o * 0.1 + d * 0.01) * 1e4) / 1e4;
            rows.push_back({zones[o].id, zones[d].id, zones[o].x, zones[o].y, zones[d].x, zones[d].y, t});
        }
    // Row 0 is Z1 to itself, row 7 is Z2 to Z3 and row 10 is Z3 to Z1. The last two provide a zero
    // and a negative amount, which must be ranked but must add nothing to a link.
    rows[0].trips = 3.0;
    rows[7].trips = 0.0;
    rows[10].trips = -2.0;
    // Three pairs that load no link, each for its own reason. Z6 has the place of Z1 under another
    // id, so it is neither a route nor a route point; Z7 has another place but the same nearest
    // node, N00, and draws three points; Z8 sits on the isolated link.
    rows.push_back({"Z6", "Z1", 12, 8, 12, 8, 4.4});
    rows.push_back({"Z7", "Z1", 14, 9, 12, 8, 5.5});
    rows.push_back({"Z8", "Z1", 503, 501, 12, 8, 6.0});
    return rows;
}

// The fixture network with FNODE, TNODE, FFLAG, TFLAG and, when given, one
// more field of each record (name, kind, value per record).
struct ExtraField {
    std::string name;
    // Also decides the column's size in `WriteNetwork`: 10 wide with 3 decimals for a decimal
    // field, 4 wide without decimals for another kind.
    int kind = CDbfFile::FIELD_DECIMAL;
    // Called with the record's index. The result is written as a double for integer columns too.
    std::function<double(int)> value;
};
void WriteNetwork(
    const std::string& path, const std::vector<NetRecord>& records, const std::vector<ExtraField>& extra = {})
{
    // The order matters to `FixtureDescription`, which names these columns by their position
    // counted from 1, and to the column numbers used for writing below.
    std::vector<CShapeField> fields = {{"FNODE", CDbfFile::FIELD_TEXT, 8, 0}, {"TNODE", CDbfFile::FIELD_TEXT, 8, 0},
        {"FFLAG", CDbfFile::FIELD_INTEGER, 2, 0}, {"TFLAG", CDbfFile::FIELD_INTEGER, 2, 0}};
    for (const ExtraField& e : extra)
        fields.push_back(
            {e.name, e.kind, e.kind == CDbfFile::FIELD_DECIMAL ? 10 : 4, e.kind == CDbfFile::FIELD_DECIMAL ? 3 : 0});
    CShapeFile shp;
    // A failed ASSERT in a helper returns from the helper alone. The calling test is marked as
    // failed but goes on, so later errors in the same test may only be consequences of this one.
    ASSERT_TRUE(shp.CreateWithFields(path, 3, fields));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const NetRecord& r = records[i];
        // The vertex count is half the array, which holds x and y. The returned index `k` is used
        // for the table row, which keeps shape and attributes of a record together.
        const int k = shp.WriteGeometry(static_cast<int>(r.points.size() / 2), 0, nullptr, r.points.data());
        ASSERT_GE(k, 0);
        shp.GetTable().WriteText(k, 0, r.fromId);
        shp.GetTable().WriteText(k, 1, r.toId);
        shp.GetTable().WriteInt(k, 2, r.fromFlag);
        shp.GetTable().WriteInt(k, 3, r.toFlag);
        // The optional columns start at 4, behind the four fixed ones.
        for (std::size_t e = 0; e < extra.size(); ++e)
            shp.GetTable().WriteDouble(k, static_cast<int>(4 + e), extra[e].value(static_cast<int>(i)));
    }
    shp.Close();
}

// Writes the table with ids in columns 0 and 1, coordinates in 2 to 5 and trips in 6. The routine
// is given column names, so the numbers matter only here; the names must match those that
// `AssignRun` puts into its settings.
void WriteTrips(const std::string& path, const std::vector<TripRow>& rows, const char* tripsName = "PREDTRIPS")
{
    CDbfFile t;
    ASSERT_TRUE(t.Create(path));
    t.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 8, 0);
    t.AddField("DEST", CDbfFile::FIELD_TEXT, 8, 0);
    for (const char* f : {"ORIGINX", "ORIGINY", "DESTX", "DESTY"})
        t.AddField(f, CDbfFile::FIELD_DECIMAL, 15, 6);
    t.AddField(tripsName, CDbfFile::FIELD_DECIMAL, 15, 6);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int k = static_cast<int>(r);
        t.WriteText(k, 0, rows[r].origin);
        t.WriteText(k, 1, rows[r].dest);
        t.WriteDouble(k, 2, rows[r].ox);
        t.WriteDouble(k, 3, rows[r].oy);
        t.WriteDouble(k, 4, rows[r].dx);
        t.WriteDouble(k, 5, rows[r].dy);
        t.WriteDouble(k, 6, rows[r].trips);
    }
    t.Close();
}

// Binary mode keeps line ends and control bytes as they are, which the byte-for-byte comparisons
// need. A file that cannot be opened gives an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixture's network description: single directional, the flags in
// FFLAG and TFLAG, node ids in FNODE and TNODE, lengths in feet.
CNetworkDescription FixtureDescription(const std::string& shapefile)
{
    CNetworkDescription d;
    d.inputType = NetworkInput::Shapefile;
    d.shapefile = shapefile;
    // Columns are counted from 1 here, whereas `CDbfFile` counts from 0: FNODE is 1 here and
    // column 0 in `WriteNetwork`, FFLAG is 3 here and column 2 there.
    d.fromNodeField = 1;
    d.toNodeField = 2;
    d.fromFlagField = 3;
    d.toFlagField = 4;
    d.networkType = NetworkDirection::SingleDirection;
    d.measurement = NetworkWeight::Distance;
    d.distanceUnit = MeasureUnit::Feet;
    d.coordinateIndex = 1;
    d.dataUnitIndex = DATA_FEET;
    return d;
}

// A run of the routine on the fixture.
struct AssignRun {
    // Everything a test reads or writes lives under this directory. It is declared first, so it is
    // destroyed last, after the network and the other members.
    TempDir dir;
    CNetworkAssignSettings s;
    HeadlessRun run;
    std::unique_ptr<CNetworkPointSet> mainNetwork; // the run's network (choice 0)
    // Handed to the run's context. The default 2 is measurement along the network; tests set 0 for
    // direct distances, for which the run's own network is refused.
    int distanceType = 2;
    // Worker count for the executor made in `Run`. `Report` does not use it.
    int threads = 0;

    // Writes the default network and trip table and points the settings at them. The network
    // choice and the outputs are left to each test, and a test that wants other input overwrites
    // the files before it runs.
    AssignRun()
    {
        WriteNetwork(dir.Path("net.shp"), FixtureRecords());
        WriteTrips(dir.Path("trips.dbf"), FixtureTrips());
        s.odFile = dir.Path("trips.dbf");
        // The names are assigned by index, so their order has to follow the CTN column constants:
        // four coordinates, two ids, then the trips.
        const char* names[CTN_COLUMN_COUNT] = {"ORIGINX", "ORIGINY", "DESTX", "DESTY", "ORIGIN", "DEST", "PREDTRIPS"};
        for (int c = 0; c < CTN_COLUMN_COUNT; ++c)
            s.columnName[c] = names[c];
        s.assign = true;
        // More than the 28 records of the fixture, so by default the limit cuts no route off.
        s.linkNum = 40;
        s.network = FixtureDescription(dir.Path("net.shp"));
        s.wantNodeIds = true;
    }
    // Reads the network file at once and keeps the result in memory. A test that replaces net.shp
    // must do so before this call, as the one-way test does; a test that damages the file
    // afterwards still has its links for the loads.
    void UseMainNetwork()
    {
        s.networkChoice = NetworkSource::MeasurementPage;
        mainNetwork = BuildStreetNetwork(s.network, DATA_FEET, true);
    }
    // Describes the run as it stands at the moment of the call, so changes to `distanceType` or
    // `mainNetwork` take effect in the next `Run` or `Report`. The context holds a plain pointer
    // to the network, which `mainNetwork` continues to own.
    CRunContext Context() const
    {
        CRunContext context;
        context.coordinateType = COORD_PROJECTED;
        context.coordinateIndex = 1;
        context.dataUnit = DATA_FEET;
        context.distanceType = distanceType;
        context.network = mainNetwork ? mainNetwork->GetNetwork() : nullptr;
        return context;
    }
    // The run's primary set: the one given, or a point of no interest (the
    // assignment reads its own tables).
    CPointSet& Primary(CPointSet* primary)
    {
        if (primary)
            return *primary;
        // Created at first need and kept as a member, so the returned reference remains valid
        // after this call.
        if (!anyPoint)
            anyPoint = testpoints::MakeSet({{0, 0}});
        return *anyPoint;
    }
    // The statistic on `threads` workers and the outputs it writes.
    CNetworkAssignResult Run(CPointSet* primary = nullptr)
    {
        // A named local, because the inputs are given its address and are used until the outputs
        // have been written.
        const CRunContext context = Context();
        const CRoutineInputs inputs = RoutineInputsOf(Primary(primary), {.context = &context});
        CExecutor executor(threads);
        CProgress progress;
        CNetworkAssignResult result = NetworkAssign(inputs, s, executor, progress);
        // The same result object goes through the calculation and the writing before it is
        // returned, so a test can check flags such as `volWritten` along with the volumes.
        WriteOutputs(kNetworkAssignRoutine, inputs, s, result, executor);
        return result;
    }
    // The routine as a run runs it: its report, or the messages that stand
    // for it (an exception becomes the error banner, as on the routine's
    // thread).
    std::vector<std::string> Report(CPointSet* primary = nullptr)
    {
        // A fresh routine does the whole work again, outputs included. A test that calls both
        // `Run` and `Report` therefore writes its files twice.
        auto routine = MakeRoutine(kNetworkAssignRoutine, s, Context());
        routine->Init(&Primary(primary), nullptr, &run);
        try {
            routine->Calculate();
        } catch (const std::exception& e) {
            routine->HandleException(&e, false);
        }
        // Messages take the place of the report: if there are any, the output lines are not
        // returned. Errors that the routine prints within its report, such as the network file
        // error, come back among the output lines.
        return routine->HasMessages() ? routine->GetMessageLines() : routine->GetOutputLines();
    }
    std::unique_ptr<CPointSet> anyPoint;
};

// Looks for a whole line, equal in every character, leading blanks included.
bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line == text)
            return true;
    return false;
}

bool StartsWithText(const std::vector<std::string>& lines, const std::string& text)
{
    // `rfind` with position 0 can match only at the start of the line, so it is a prefix test that
    // does not search the rest.
    for (const std::string& line : lines)
        if (line.rfind(text, 0) == 0)
            return true;
    return false;
}

void ExpectVolumes(const std::vector<double>& got, const std::vector<double>& want)
{
    // Stops here when the sizes differ, since the loop indexes both vectors by the expected size.
    ASSERT_EQ(got.size(), want.size());
    // The tolerance is relative above 1 and absolute below it: about 5.3e-8 for the 52.57 trips of
    // link 20, and 1e-9 for a link that should carry nothing.
    for (std::size_t j = 0; j < want.size(); ++j)
        EXPECT_NEAR(got[j], want[j], 1e-9 * std::max(1.0, std::fabs(want[j]))) << "link " << j;
}

// A side x side grid 100 feet apart, the nodes moved by up to `jitter` (0:
// links of equal lengths, whose paths tie), every fifth link in one
// direction one-way; the number of links.
int BuildGrid(CNetworkPointSet& set, int side, double jitter, std::mt19937& rng)
{
    std::uniform_real_distribution<double> moved(-jitter, jitter);
    // Node (i, j) is kept at i * side + j, so both links that meet in a node use exactly the same
    // coordinates. Moving the node separately for each link would leave their ends apart.
    std::vector<std::pair<double, double>> at(static_cast<std::size_t>(side * side));
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            at[static_cast<std::size_t>(i * side + j)] = {i * 100.0 + moved(rng), j * 100.0 + moved(rng)};
    // Counts the links as they are added. The total is 2 * side * (side - 1), so 1740 for side 30,
    // and the loads need it as the length of their volume vector.
    int links = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const auto& a = at[static_cast<std::size_t>(i * side + j)];
            if (i + 1 < side) {
                const auto& b = at[static_cast<std::size_t>((i + 1) * side + j)];
                // The last argument makes the link one-way when i + j is a multiple of 5. Only
                // links along i are affected; those along j stay open both ways, which leaves
                // detours around the one-way ones.
                set.AddEdge(a.first, a.second, b.first, b.second, 0, (i + j) % 5 == 0 ? 1 : 0);
                ++links;
            }
            if (j + 1 < side) {
                const auto& b = at[static_cast<std::size_t>(i * side + j + 1)];
                set.AddEdge(a.first, a.second, b.first, b.second, 0, 0);
                ++links;
            }
        }
    // Comes after the last edge and before any path is asked of the network.
    set.finishAdd();
    return links;
}

// 60 origins with 40 destinations each over the grid, trips from -1 to 10.
std::vector<CTripPair> GridPairs(int side, std::mt19937& rng)
{
    // For side 30 the range is -50 to 3000 while the unmoved grid ends at 2900, so some places lie
    // outside the grid and still have to find a nearest node.
    std::uniform_real_distribution<double> place(-50.0, side * 100.0);
    std::uniform_real_distribution<double> amount(-1.0, 10.0);
    std::vector<CTripPair> pairs;
    for (int o = 0; o < 60; ++o) {
        // Drawn once per origin, so 40 consecutive pairs share one location and pair k belongs to
        // origin k / 40. The coordinates are drawn in separate, ordered steps, which keeps the
        // sequence the same for a given seed.
        const double ox = place(rng), oy = place(rng);
        for (int d = 0; d < 40; ++d)
            pairs.push_back({ox, oy, place(rng), place(rng), amount(rng)});
    }
    return pairs;
}
} // namespace

// Loads on the run's network and on the alternative one: the reference
// volumes, one search state per thread, the same on any number of threads.
TEST(NetworkAssign, LoadsMatchTheReference)
{
    // Choice 0 hands the routine a network built beforehand; choice 1 lets it build one from the
    // description in the settings. Both read the same file, so every expectation below holds for
    // both.
    for (int choice = 0; choice < 2; ++choice) {
        AssignRun r;
        if (choice == 0)
            r.UseMainNetwork();
        else
            r.s.networkChoice = NetworkSource::Alternative;
        r.s.outputs[CTN_OUT_LOAD] = COutputSelection(2, r.dir.Path("net.shp"));
        const CNetworkAssignResult res = r.Run();
        const CNetworkAssignResult& result = res;
        EXPECT_TRUE(result.error.empty()) << result.error;
        EXPECT_EQ(result.linkCount, 31);
        EXPECT_EQ(result.records, 28);
        ExpectVolumes(result.volumes, kVolumes);
        EXPECT_TRUE(result.volWritten);

        // The VOL copy: every field of the network and "Trips" last, the
        // copied .shp and .shx byte for byte.
        CDbfFile vol;
        ASSERT_TRUE(vol.Open(r.dir.Path("VOLnet.dbf"), true));
        ASSERT_EQ(vol.GetRecordCount(), 31);
        ASSERT_EQ(vol.GetFieldCount(), 5);
        const struct {
            const char* name;
            // Kinds 0, 1 and 2 are text, integer and decimal. The fixture's widths of 8 and 2 come
            // back as 32 and 12: the copy keeps the names, kinds and values but not the column
            // widths.
            int kind, width, decimals;
        } fields[5]
            = {{"FNODE", 0, 32, 0}, {"TNODE", 0, 32, 0}, {"FFLAG", 1, 12, 0}, {"TFLAG", 1, 12, 0}, {"TRIPS", 2, 15, 6}};
        for (int f = 0; f < 5; ++f) {
            std::string name;
            int width = 0, decimals = 0;
            EXPECT_EQ(vol.GetFieldInfo(f, name, width, decimals), fields[f].kind) << f;
            EXPECT_EQ(name, fields[f].name);
            EXPECT_EQ(width, fields[f].width);
            EXPECT_EQ(decimals, fields[f].decimals);
        }
        const std::vector<NetRecord> records = FixtureRecords();
        for (int j = 0; j < 31; ++j) {
            // The column stores six decimals, so the comparison is coarser than the 1e-9 used for
            // the volumes in memory.
            EXPECT_NEAR(vol.ReadDouble(j, 4), kVolumes[static_cast<std::size_t>(j)], 1e-6) << j;
            EXPECT_EQ(TrimWhitespace(vol.ReadText(j, 0)), records[static_cast<std::size_t>(j)].fromId);
            EXPECT_EQ(vol.ReadDouble(j, 3), records[static_cast<std::size_t>(j)].toFlag);
        }
        EXPECT_EQ(ReadBytes(r.dir.Path("VOLnet.shp")), ReadBytes(r.dir.Path("net.shp")));
        EXPECT_EQ(ReadBytes(r.dir.Path("VOLnet.shx")), ReadBytes(r.dir.Path("net.shx")));
        // Report: the header and the times only.
        const std::vector<std::string> lines = r.Report();
        // Guards the fixed line numbers that follow. The times themselves change from run to run,
        // so their lines are matched by their beginnings.
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[0], " Network assignment:");
        EXPECT_EQ(lines[1], " " + std::string(57, '-'));
        EXPECT_EQ(lines[3], " Origin-destination file: " + r.dir.Path("trips.dbf"));
        EXPECT_TRUE(StartsWithText(lines, " Start time...................:   "));
        EXPECT_TRUE(StartsWithText(lines, " End time..................:   "));
    }
}

// The loads of many pairs on a larger grid: the same bit for bit on any
// number of threads, and equal to loading pair by pair with FindPathCached
// in the order of the origins.
TEST(NetworkAssign, LoadsAreTheSameOnAnyNumberOfThreadsAndMatchPairByPair)
{
    CNetworkPointSet set(COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, 0, 1.0, 1.0);
    // A fixed seed, so a failure can be repeated with the same grid and pairs.
    std::mt19937 rng(17);
    const int links = BuildGrid(set, 30, 20.0, rng);
    CNetwork& network = *set.GetNetwork();
    const std::vector<CTripPair> pairs = GridPairs(30, rng);
    std::vector<double> one;
    CLoadOptions options;
    CExecutor oneWorker(1);
    ASSERT_TRUE(LoadTripsOnNetwork(network, links, pairs, one, oneWorker, options));
    // The comparison is exact. Floating-point addition depends on its order, so equality here
    // means that the order of the additions does not depend on how the work was divided.
    for (int threads : {2, 3, 8}) {
        std::vector<double> many;
        CExecutor executor(threads);
        ASSERT_TRUE(LoadTripsOnNetwork(network, links, pairs, many, executor, options));
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t j = 0; j < one.size(); ++j)
            ASSERT_EQ(many[j], one[j]) << "link " << j << " on " << threads << " threads";
    }
    // Pair by pair, the origins in coordinate order.
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Sorting by location brings the pairs of one origin together, so that `FindPathCached` can go
    // on using its search for that origin. The sort is stable, which keeps the pairs of an origin
    // in record order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pairs[a].ox != pairs[b].ox ? pairs[a].ox < pairs[b].ox : pairs[a].oy < pairs[b].oy;
    });
    std::vector<double> single(static_cast<std::size_t>(links), 0.0);
    // Forgets the origin of any earlier search, so the loop starts without a remembered state.
    network.ResetOrigin();
    std::vector<int> nodes, ids;
    double total = 0;
    for (std::size_t k : order) {
        const CTripPair& p = pairs[k];
        // Written as a negation so that a value that is not a number is skipped too, along with
        // zero and negative trips.
        if (!(p.trips > 0))
            continue;
        // A path needs two nodes to contain a link. A pair whose ends share their nearest node is
        // found but loads nothing.
        if (network.FindPathCached(p.ox, p.oy, p.dx, p.dy, nodes, ids) && nodes.size() >= 2)
            for (int id : ids) {
                single[static_cast<std::size_t>(id)] += p.trips;
                total += p.trips;
            }
    }
    // Without this check, two vectors of zeros would pass the comparison below.
    EXPECT_GT(total, 0.0);
    // Compared with a tolerance: this loop adds pair by pair in coordinate order, while the loads
    // sum by origin node, so the last digits may differ.
    ExpectVolumes(one, single);
}

// A table whose origins are shuffled over many blocks of records: each
// origin node's pairs are summed per link in record order and the origins
// added in node order, bit for bit, on any number of threads (trips of very
// different sizes, so that another order would round differently).
TEST(NetworkAssign, ShuffledPairsAreAddedByOriginNodeInRecordOrder)
{
    CNetworkPointSet set(COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, 0, 1.0, 1.0);
    std::mt19937 rng(29);
    const int links = BuildGrid(set, 30, 20.0, rng);
    CNetwork& network = *set.GetNetwork();
    std::uniform_real_distribution<double> place(-50.0, 3000.0);
    std::vector<std::pair<double, double>> origins(20);
    for (auto& o : origins)
        o = {place(rng), place(rng)};
    std::vector<CTripPair> pairs;
    for (int k = 0; k < 12000; ++k) {
        // The 20 origins take turns, which gives each of them 600 records, scattered over the
        // table by the shuffle below.
        const auto& o = origins[static_cast<std::size_t>(k) % origins.size()];
        // Mixes amounts whose sum depends on the order: k = 6 gives 1e15 + 6 and k = 1 gives
        // 0.101. Doubles near 1e15 are 0.125 apart, so each small amount added to a large sum is
        // rounded. Records with k % 7 == 3 get -1 and must leave no trace in the sums.
        const double trips = k % 7 == 3 ? -1.0 : (k % 3 == 0 ? 1e15 + k : 0.1 + 1e-3 * k);
        pairs.push_back({o.first, o.second, place(rng), place(rng), trips});
    }
    std::shuffle(pairs.begin(), pairs.end(), rng);

    // By origin node, then record; each group's sums added in node order.
    std::map<int, std::vector<std::size_t>> groups;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        int node = -1;
        double leg = 0;
        // Groups are formed by nearest node and not by location, since two origins can share a
        // node and are then summed as one group.
        network.SnapToNode(pairs[k].ox, pairs[k].oy, node, leg);
        groups[node].push_back(k);
    }
    std::vector<double> want(static_cast<std::size_t>(links), 0.0);
    network.ResetOrigin();
    std::vector<int> nodes, ids;
    for (const auto& [node, records] : groups) {
        // Each group has its own sums per link, which are added to the total once at the end.
        // Adding every pair straight to the total would round differently and fail the exact
        // comparison below.
        std::map<int, double> row;
        for (std::size_t k : records) {
            const CTripPair& p = pairs[k];
            if (p.trips > 0 && network.FindPathCached(p.ox, p.oy, p.dx, p.dy, nodes, ids) && nodes.size() >= 2)
                for (int id : ids)
                    row[id] += p.trips;
        }
        // The outer map runs through the nodes in ascending order, so each link receives the sums
        // of its groups in node order.
        for (const auto& [link, sum] : row)
            want[static_cast<std::size_t>(link)] += sum;
    }
    for (int threads : {1, 4}) {
        std::vector<double> got;
        CLoadOptions options;
        CExecutor executor(threads);
        ASSERT_TRUE(LoadTripsOnNetwork(network, links, pairs, got, executor, options));
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t j = 0; j < want.size(); ++j)
            ASSERT_EQ(got[j], want[j]) << "link " << j << " on " << threads << " threads";
    }
}

// The paths the loads read off their trees for the pairs asked for are
// those each pair's own search gives (nodes, links and distance bit for bit),
// pairs without trips, on one node, on one place and without a path included,
// on grids with and without equal paths and on any number of threads; the
// volumes stay those of the loads alone.
TEST(NetworkAssign, PathsFromTheLoadsTreesAreThoseOfTheirOwnSearches)
{
    // With jitter 20 the shortest paths differ in length. With 0 many are equal, and the test then
    // requires the loads to break ties exactly as a single search does.
    for (double jitter : {20.0, 0.0}) {
        CNetworkPointSet set(COORD_PROJECTED, DISTANCE_DIRECT, DATA_FEET, 0, 1.0, 1.0);
        std::mt19937 rng(23);
        const int links = BuildGrid(set, 30, jitter, rng);
        CNetwork& network = *set.GetNetwork();
        std::vector<CTripPair> pairs = GridPairs(30, rng);
        // A pair on one place, one on one node, one far along a column (maybe
        // against a one-way link).
        pairs[40].dx = pairs[40].ox, pairs[40].dy = pairs[40].oy;
        pairs[41].dx = pairs[41].ox + 1.0, pairs[41].dy = pairs[41].oy;
        pairs[43].dx = pairs[43].ox, pairs[43].dy = pairs[43].oy + 2900.0;
        std::vector<int> routed;
        // Every seventh of the 2400 pairs gives 343 requests. The four special pairs follow behind
        // them, out of ascending order, so the paths must be returned in the order of the request
        // and not of the records.
        for (int k = 0; k < static_cast<int>(pairs.size()); k += 7)
            routed.push_back(k);
        for (int k : {40, 41, 43, 44})
            routed.push_back(k);
        std::vector<CTripPair> ends;
        for (int k : routed)
            ends.push_back(pairs[static_cast<std::size_t>(k)]);
        // The yardstick: each pair searched for itself, without any loading.
        std::vector<CPairPath> own;
        CExecutor two(2);
        FindPathsOnNetwork(network, ends, own, two);
        // Volumes of a load that is not asked for paths. Collecting paths must not change them by
        // a single bit.
        std::vector<double> alone;
        CLoadOptions plain;
        CExecutor single(1);
        ASSERT_TRUE(LoadTripsOnNetwork(network, links, pairs, alone, single, plain));
        int found = 0;
        for (int threads : {1, 3}) {
            std::vector<CPairPath> paths;
            std::vector<double> volumes;
            CLoadOptions options;
            CExecutor executor(threads);
            options.routed = routed;
            // The loads write the paths through this pointer, so the vector has to live until the
            // call returns.
            options.paths = &paths;
            ASSERT_TRUE(LoadTripsOnNetwork(network, links, pairs, volumes, executor, options));
            ASSERT_EQ(volumes, alone) << jitter << " on " << threads;
            ASSERT_EQ(paths.size(), own.size());
            for (std::size_t k = 0; k < own.size(); ++k) {
                EXPECT_EQ(paths[k].found, own[k].found) << k;
                EXPECT_EQ(paths[k].nodes, own[k].nodes) << k;
                EXPECT_EQ(paths[k].links, own[k].links) << k;
                // Compares the bytes, so the distance of a pair without a path must agree in its
                // representation too; `==` would treat two equal not-a-number values as different.
                EXPECT_EQ(std::memcmp(&paths[k].distance, &own[k].distance, sizeof(double)), 0) << k;
                // The distance is CNetwork::Distance's.
                const CTripPair& p = ends[k];
                const double want = network.Distance(p.ox, p.oy, p.dx, p.dy, false);
                EXPECT_EQ(std::memcmp(&paths[k].distance, &want, sizeof(double)), 0) << k;
                found += paths[k].found ? 1 : 0;
            }
        }
        // `found` counts over both thread counts, so at most 2 * 347 = 694. The bound makes sure
        // that the comparisons were not made mainly on pairs without paths.
        EXPECT_GT(found, 300);
    }
}

// A table of many blocks of records, read on several workers: the same
// trips, IDs, skipped records and volumes as on one.
TEST(NetworkAssign, ManyRecordsReadOnWorkersAreThoseReadOnOne)
{
    AssignRun r;
    r.s.networkChoice = NetworkSource::Alternative;
    r.s.outputs[CTN_OUT_LOAD] = COutputSelection(2, r.dir.Path("net.shp"));
    const std::vector<TripRow> fixture = FixtureTrips();
    std::vector<TripRow> rows;
    // Repeats the 28 fixture rows and gives each origin a suffix with its record number, so that
    // an id read into the wrong record is noticed. The added 1e-4 per record makes the amounts
    // differ as well.
    for (int k = 0; k < 20000; ++k) {
        TripRow row = fixture[static_cast<std::size_t>(k) % fixture.size()];
        row.origin += "-" + std::to_string(k);
        row.trips += k * 1e-4;
        rows.push_back(row);
    }
    WriteTrips(r.dir.Path("trips.dbf"), rows);
    {
        // Blank values in three blocks.
        CDbfFile t;
        ASSERT_TRUE(t.Open(r.dir.Path("trips.dbf"), false));
        // The first, a middle and the last record, so that the counts of skipped records from
        // different blocks have to be put together.
        for (int record : {3, 9000, 19999})
            t.WriteText(record, t.FindField("DESTY"), "");
        t.Close();
    }
    r.threads = 1;
    const CNetworkAssignResult one = r.Run();
    // Skipped records are still counted as read, and they keep their places: record 9001 is valid
    // directly behind the invalid 9000.
    EXPECT_EQ(one.records, 20000);
    EXPECT_EQ(one.skipped, 3);
    EXPECT_FALSE(one.valid[9000]);
    EXPECT_EQ(one.trips[9000].trips, 0.0); // a skipped record loads nothing
    EXPECT_TRUE(one.valid[9001]);
    EXPECT_EQ(one.OriginId(12345), fixture[12345 % fixture.size()].origin + "-12345");
    EXPECT_EQ(one.DestId(19999), fixture[19999 % fixture.size()].dest);
    for (int workers : {2, 5}) {
        r.threads = workers;
        const CNetworkAssignResult many = r.Run();
        EXPECT_EQ(many.records, one.records);
        EXPECT_EQ(many.skipped, one.skipped);
        EXPECT_EQ(many.valid, one.valid);
        ASSERT_EQ(many.trips.size(), one.trips.size());
        for (std::size_t k = 0; k < one.trips.size(); ++k) {
            const CTripPair &a = many.trips[k], &b = one.trips[k];
            ASSERT_TRUE(a.ox == b.ox && a.oy == b.oy && a.dx == b.dx && a.dy == b.dy && a.trips == b.trips
                && many.OriginId(k) == one.OriginId(k) && many.DestId(k) == one.DestId(k))
                << "record " << k << " on " << workers;
        }
        // Exact equality: reading in blocks must neither change a value nor the order in which it
        // is added.
        EXPECT_EQ(many.volumes, one.volumes);
    }
}

// The statistic reads, routes and loads on the executor it is handed: with
// its workers running and every further thread start refused, the volumes
// are those of one worker (the loads used to make executors of their own,
// whose thread starts then failed).
TEST(NetworkAssign, TheLoadsWorkOnTheExecutorTheyAreHanded)
{
    AssignRun r;
    r.s.networkChoice = NetworkSource::Alternative;
    r.s.outputs[CTN_OUT_LOAD] = COutputSelection(2, r.dir.Path("net.shp"));
    r.threads = 1;
    const CNetworkAssignResult one = r.Run();
    ASSERT_FALSE(one.volumes.empty());
    // Its threads are started before the refusal begins, so the work can still be shared among
    // them.
    StartedExecutor started(4);
    const CRunContext context = r.Context();
    // The lambda is called on the spot and limits the refusal to this one statistic; when it
    // returns, threads can be started again for whatever follows.
    const CNetworkAssignResult handed = [&] {
        RefusedThreads refused;
        return CallStatistic(
            NetworkAssign, r.Primary(nullptr), r.s, {.context = &context, .executor = &started.executor});
    }();
    EXPECT_EQ(handed.error, "");
    EXPECT_EQ(handed.volumes, one.volumes);
}

// A stop asked for during the loads ends them.
TEST(NetworkAssign, ProgressCanStopTheLoads)
{
    AssignRun r;
    auto set = BuildStreetNetwork(r.s.network, DATA_FEET, false);
    std::vector<CTripPair> pairs;
    for (const TripRow& t : FixtureTrips())
        pairs.push_back({t.ox, t.oy, t.dx, t.dy, t.trips});
    std::vector<double> volumes;
    CLoadOptions options;
    CExecutor executor(2);
    int calls = 0;
    // Agrees to go on at the first call and asks for the stop at the second.
    options.progress = [&calls](long long) { return ++calls < 2; };
    EXPECT_FALSE(LoadTripsOnNetwork(*set->GetNetwork(), set->GetEdgeCount(), pairs, volumes, executor, options));
    // Exactly two calls: after the refusal the callback is not asked again, although two workers
    // are running.
    EXPECT_EQ(calls, 2);
}

// The top routes: ends, interior vertices in stored or reversed order, ids,
// trips and DIST (CNetwork::Distance), in rank order; a pair on one node
// gets three points; pairs on one place and pairs without a path get none.
TEST(NetworkAssign, RoutesMatchTheReference)
{
    AssignRun r;
    r.s.networkChoice = NetworkSource::Alternative;
    // Both outputs may share a file name, because the layers get the prefixes ROUTE and
    // ROUTEPoints.
    r.s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, r.dir.Path("assign.shp"));
    r.s.outputs[CTN_OUT_POINTS] = COutputSelection(2, r.dir.Path("assign.shp"));
    const CNetworkAssignResult res = r.Run();
    EXPECT_TRUE(res.error.empty()) << res.error;
    // The ranking takes in the whole table, since the limit of 40 exceeds it; `routes` counts the
    // lines actually drawn, seven fewer.
    EXPECT_EQ(res.rankedRoutes, 28);
    EXPECT_EQ(res.routes, static_cast<int>(kRoutes.size()));
    CShapeFile layer;
    ASSERT_TRUE(layer.Open(r.dir.Path("ROUTEassign.shp"), true));
    ASSERT_EQ(layer.GetRecordCount(), static_cast<int>(kRoutes.size()));
    CDbfFile& table = layer.GetTable();
    const int origin = table.FindField("ORIGIN"), dest = table.FindField("DEST");
    const int trips = table.FindField("PREDTRIPS"), dist = table.FindField("DIST");
    ASSERT_GE(dist, 0);
    EXPECT_EQ(table.FindField("Feature"), 1);
    // A second network, built apart from the run, to check the stored distances independently
    // below.
    auto set = BuildStreetNetwork(r.s.network, DATA_FEET, false);
    for (int i = 0; i < layer.GetRecordCount(); ++i) {
        const ExpectedRoute& e = kRoutes[static_cast<std::size_t>(i)];
        int count = 0, parts = 0;
        std::unique_ptr<int[]> starts;
        std::unique_ptr<double[]> xy = layer.ReadShape(i, count, parts, starts);
        // `count` is in points and the reference in single coordinates, hence the factor 2. An
        // ASSERT, because the next loop indexes both arrays.
        ASSERT_EQ(2 * static_cast<std::size_t>(count), e.vertices.size()) << e.origin << "-" << e.dest;
        for (int v = 0; v < 2 * count; ++v)
            EXPECT_NEAR(xy[v], e.vertices[static_cast<std::size_t>(v)], 1e-9) << e.origin << "-" << e.dest << " " << v;
        EXPECT_EQ(TrimWhitespace(table.ReadText(i, origin)), e.origin);
        EXPECT_EQ(TrimWhitespace(table.ReadText(i, dest)), e.dest);
        EXPECT_NEAR(table.ReadDouble(i, trips), e.trips, 1e-6);
        // DIST includes the straight legs between a place and its node. For Z7 to Z1 it is nothing
        // else: sqrt(14 * 14 + 9 * 9) + sqrt(12 * 12 + 8 * 8) = 16.643 + 14.422 = 31.066.
        EXPECT_NEAR(table.ReadDouble(i, dist), e.dist, 1e-6);
        EXPECT_NEAR(set->GetNetwork()->Distance(
                        e.vertices[0], e.vertices[1], e.vertices[e.vertices.size() - 2], e.vertices.back(), false),
            e.dist, 1e-9 * e.dist);
    }
    // Route points: the intrazonal records (one place, one ID).
    CShapeFile points;
    ASSERT_TRUE(points.Open(r.dir.Path("ROUTEPointsassign.shp"), true));
    ASSERT_EQ(points.GetRecordCount(), 5);
    // In record order: rows 0, 6, 12, 18 and 24 of the trip table. The first was set to 3.0 by
    // hand; the second follows the formula, 1 + 1.25 + 0.11 = 2.36.
    const double pointTrips[5] = {3.0, 2.36, 3.72, 5.08, 6.44};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(TrimWhitespace(points.GetTable().ReadText(i, points.GetTable().FindField("ORIGIN"))),
            "Z" + std::to_string(i + 1));
        EXPECT_NEAR(points.GetTable().ReadDouble(i, points.GetTable().FindField("PREDTRIPS")), pointTrips[i], 1e-6);
    }
    // A negative index means that the field does not exist: points have no path and so no distance
    // column.
    EXPECT_LT(points.GetTable().FindField("DIST"), 0);
}

// N caps the routes; N = 0 draws none.
TEST(NetworkAssign, TopRoutesCount)
{
    for (int n : {0, 3}) {
        AssignRun r;
        r.s.networkChoice = NetworkSource::Alternative;
        r.s.linkNum = n;
        r.s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, r.dir.Path("assign.shp"));
        const CNetworkAssignResult res = r.Run();
        // Ranked and drawn counts agree here because the three largest amounts all belong to pairs
        // with a path. With a higher limit they would part, as in the reference test.
        EXPECT_EQ(res.rankedRoutes, n);
        EXPECT_EQ(res.routes, n);
    }
}

// The one-way check of a shapefile network: a copy with "Oneway" added (1
// when no record runs the other way between the same node ids), or an
// existing "Oneway" field kept as it was.
TEST(NetworkAssign, OneWayCopyOfAShapefileNetwork)
{
    for (bool existing : {false, true}) {
        AssignRun r;
        // Replaces the default network before it is read. The values 7, 8, 9 and so on can never
        // be taken for a computed 0 or 1, so any overwriting shows.
        if (existing)
            WriteNetwork(r.dir.Path("net.shp"), FixtureRecords(),
                {{"ONEWAY", CDbfFile::FIELD_INTEGER, [](int i) { return 7.0 + i; }}});
        r.UseMainNetwork();
        r.s.assign = false;
        r.s.checkOneWay = true;
        r.s.outputs[CTN_OUT_ONEWAY] = COutputSelection(2, r.dir.Path("oneway.shp"));
        const CNetworkAssignResult res = r.Run();
        EXPECT_TRUE(res.oneWayWritten) << res.error;
        EXPECT_EQ(res.records, 0); // the trip table is not read
        // The flags in the result are computed in both cases; an existing field only keeps them
        // from being written to the copy.
        EXPECT_EQ(res.oneWay, kOneWay);
        CDbfFile table;
        ASSERT_TRUE(table.Open(r.dir.Path("oneway.dbf"), true));
        // Five in both cases: the field is either added to the four or already there. The lookup
        // below also finds the existing ONEWAY, so letter case does not matter.
        ASSERT_EQ(table.GetFieldCount(), 5);
        ASSERT_EQ(table.FindField("Oneway"), 4);
        std::string name;
        int width = 0, decimals = 0;
        EXPECT_EQ(table.GetFieldInfo(4, name, width, decimals), 1);
        EXPECT_EQ(width, 12);
        for (int j = 0; j < 31; ++j)
            EXPECT_EQ(table.ReadDouble(j, 4), existing ? 7.0 + j : kOneWay[static_cast<std::size_t>(j)]) << j;
        EXPECT_EQ(ReadBytes(r.dir.Path("oneway.shp")), ReadBytes(r.dir.Path("net.shp")));
        EXPECT_EQ(ReadBytes(r.dir.Path("oneway.shx")), ReadBytes(r.dir.Path("net.shx")));
    }
}

// An existing decimal "trips" field takes the volumes (no second field); an
// integer one keeps its values; records past the network's links get 0.
TEST(NetworkAssign, VolCopyOverAnExistingTripsField)
{
    TempDir dir;
    std::vector<NetRecord> records = FixtureRecords();
    // Two records more than the 31 links passed to the copy, so rows 31 and 32 have no volume.
    records.push_back({{600, 600, 610, 610}, "N95", "N96", 0, 1});
    records.push_back({{700, 700, 710, 710}, "N97", "N98", 0, 1});
    const std::vector<double> volumes(kVolumes.begin(), kVolumes.end());
    for (int kind : {CDbfFile::FIELD_DECIMAL, CDbfFile::FIELD_INTEGER}) {
        WriteNetwork(dir.Path("net.shp"), records, {{"trips", kind, [](int i) { return 100.0 + i; }}});
        std::string why;
        bool fault = false;
        ASSERT_TRUE(WriteNetworkCopy(dir.Path("VOLnet"), dir.Path("net.shp"), 31, &volumes, nullptr, 1, why, fault))
            << why;
        CDbfFile vol;
        ASSERT_TRUE(vol.Open(dir.Path("VOLnet.dbf"), true));
        ASSERT_EQ(vol.GetFieldCount(), 5);
        ASSERT_EQ(vol.GetRecordCount(), 33);
        for (int j = 0; j < 33; ++j) {
            // For row 7 the decimal field must hold the volume 22.74 and the integer field its old
            // 107. For row 32 the decimal field is set to 0, although it held 132 before, and the
            // integer field keeps 132.
            const double want
                = kind == CDbfFile::FIELD_INTEGER ? 100.0 + j : (j < 31 ? kVolumes[static_cast<std::size_t>(j)] : 0.0);
            EXPECT_NEAR(vol.ReadDouble(j, 4), want, 1e-6) << j;
        }
    }
}

// A network shapefile that cannot be copied: the error lines, the old
// outputs left as they were, and the routine goes on to its end line.
TEST(NetworkAssign, NetworkFileErrorKeepsTheOldFiles)
{
    AssignRun r;
    r.UseMainNetwork();
    r.s.outputs[CTN_OUT_LOAD] = COutputSelection(2, r.dir.Path("net.shp"));
    r.dir.Write("VOLnet.dbf", "old table");
    r.dir.Write("VOLnet.shp", "old shapes");
    // Removed after the network was read into memory: the loads still succeed, and it is the
    // copying that fails.
    std::filesystem::remove(r.dir.Path("net.shx"));
    const CNetworkAssignResult res = r.Run();
    EXPECT_TRUE(res.networkFileError);
    EXPECT_FALSE(res.volWritten);
    // The failure concerns the file alone; the computed volumes are still delivered in full.
    ExpectVolumes(res.volumes, kVolumes);
    const std::vector<std::string> lines = r.Report();
    EXPECT_TRUE(Contains(lines, "------------------- ERROR MESSAGE -------------------"));
    EXPECT_TRUE(Contains(lines, "Network file error"));
    EXPECT_TRUE(StartsWithText(lines, " End time..................:   "));
    EXPECT_EQ(ReadBytes(r.dir.Path("VOLnet.dbf")), "old table");
    EXPECT_EQ(ReadBytes(r.dir.Path("VOLnet.shp")), "old shapes");
    EXPECT_FALSE(std::filesystem::exists(r.dir.Path("VOLnet.shx")));

    // A network table with fewer records than links.
    TempDir dir;
    // One record against three links: the opposite of the longer table above, where the surplus
    // rows were accepted. `fault` is set, and no partial output may remain.
    WriteNetwork(dir.Path("short.shp"), {FixtureRecords()[0]});
    std::string why;
    bool fault = false;
    const std::vector<double> volumes(3, 1.0);
    EXPECT_FALSE(WriteNetworkCopy(dir.Path("VOLshort"), dir.Path("short.shp"), 3, &volumes, nullptr, 1, why, fault));
    EXPECT_TRUE(fault);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("VOLshort.dbf")));
}

// Validity and reading failures.
TEST(NetworkAssign, Failures)
{
    {
        AssignRun r; // the run's network asked for, but distances are direct
        // Direct distances, while the network choice is left at its default.
        r.distanceType = 0;
        r.s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, r.dir.Path("assign.shp"));
        EXPECT_EQ(r.Run().error, kNotNetworkError);
        const std::vector<std::string> lines = r.Report();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], "    Error! Measurement type is not network.");
    }
    {
        AssignRun r;
        r.s.networkChoice = NetworkSource::Alternative;
        // Blanks alone count as no file name.
        r.s.odFile = "  ";
        r.s.outputs[CTN_OUT_POINTS] = COutputSelection(2, r.dir.Path("assign.shp"));
        EXPECT_EQ(r.Run().error, kEmptyODFileError);
        const std::vector<std::string> lines = r.Report();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "    Error! Predicted origin-destination file is empty.");
    }
    {
        AssignRun r; // a table that cannot be opened: the line and nothing further
        r.s.networkChoice = NetworkSource::Alternative;
        r.s.odFile = r.dir.Path("missing.dbf");
        r.s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, r.dir.Path("assign.shp"));
        EXPECT_EQ(r.Run().error, kCannotOpenODError);
        const std::vector<std::string> lines = r.Report();
        EXPECT_EQ(lines.back(), "    Error! Can't open predicted origin-destination file.");
        // An unreadable trip table ends the run without the end line, unlike the network file
        // error, after which the routine carries on.
        EXPECT_FALSE(StartsWithText(lines, " End time"));
        EXPECT_FALSE(std::filesystem::exists(r.dir.Path("ROUTEassign.shp")));
    }
    {
        AssignRun r; // ID columns not in the table read as empty text
        r.s.networkChoice = NetworkSource::Alternative;
        r.s.columnName[CTN_ORIGIN_ID] = "NOSUCH";
        r.s.columnName[CTN_DEST_ID] = "NOSUCH";
        // One route is enough to look at the id written, which is blank and not an error.
        r.s.linkNum = 1;
        r.s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, r.dir.Path("assign.shp"));
        const CNetworkAssignResult res = r.Run();
        ASSERT_EQ(res.routes, 1);
        CDbfFile table;
        ASSERT_TRUE(table.Open(r.dir.Path("ROUTEassign.dbf"), true));
        EXPECT_EQ(TrimWhitespace(table.ReadText(0, table.FindField("ORIGIN"))), "");
    }
    {
        AssignRun r; // a network file that is none: the user's data, said as it is
        r.s.networkChoice = NetworkSource::Alternative;
        r.s.network.shapefile = r.dir.Path("nothing.shp");
        r.s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, r.dir.Path("assign.shp"));
        // `Run` lets the exception through, while `Report` catches it and turns it into messages,
        // so the two are checked in different ways.
        EXPECT_ANY_THROW(r.Run());
        EXPECT_TRUE(StartsWithText(r.Report(), kNotAShapefileText));
    }
}

// A record with a blank coordinate is skipped, and the report says so.
TEST(NetworkAssign, BlankValuesAreSkipped)
{
    AssignRun r;
    r.s.networkChoice = NetworkSource::Alternative;
    r.s.outputs[CTN_OUT_LOAD] = COutputSelection(2, r.dir.Path("net.shp"));
    {
        CDbfFile t;
        ASSERT_TRUE(t.Open(r.dir.Path("trips.dbf"), false));
        // Blanks a numeric column by writing text, which leaves a value that cannot be read as a
        // number. Row 1 is chosen because it is the sole user of a link.
        t.WriteText(1, t.FindField("ORIGINX"), "");
        t.Close();
    }
    const CNetworkAssignResult res = r.Run();
    EXPECT_EQ(res.skipped, 1);
    EXPECT_TRUE(Contains(r.Report(), " Records skipped (a value missing or not a number): 1"));
    // Record 1 (Z1 -> Z2, 4.76 trips) no longer loads its links.
    EXPECT_NEAR(res.volumes[4], kVolumes[4] - 4.76, 1e-9);
}

// The LOAD layer and the routes of a network read from segment files, and
// the one-way table of such a network.
TEST(NetworkAssign, SegmentNetwork)
{
    AssignRun r;
    // The fixture's records as segments: From X, From Y, To X, To Y and the
    // flags and ids.
    const std::vector<NetRecord> records = FixtureRecords();
    {
        CDbfFile t;
        ASSERT_TRUE(t.Create(r.dir.Path("segments.dbf")));
        for (const char* f : {"FX", "FY", "TX", "TY"})
            t.AddField(f, CDbfFile::FIELD_DECIMAL, 15, 6);
        t.AddField("FNODE", CDbfFile::FIELD_TEXT, 8, 0);
        t.AddField("TNODE", CDbfFile::FIELD_TEXT, 8, 0);
        t.AddField("FFLAG", CDbfFile::FIELD_INTEGER, 2, 0);
        t.AddField("TFLAG", CDbfFile::FIELD_INTEGER, 2, 0);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const int k = static_cast<int>(i);
            const std::vector<double>& p = records[i].points;
            // The segment takes the first and the last point of the record. The bends are dropped,
            // since a segment has two ends and nothing between.
            t.WriteDouble(k, 0, p[0]);
            t.WriteDouble(k, 1, p[1]);
            t.WriteDouble(k, 2, p[p.size() - 2]);
            t.WriteDouble(k, 3, p.back());
            t.WriteText(k, 4, records[i].fromId);
            t.WriteText(k, 5, records[i].toId);
            t.WriteInt(k, 6, records[i].fromFlag);
            t.WriteInt(k, 7, records[i].toFlag);
        }
        t.Close();
    }
    CNetworkDescription& d = r.s.network;
    // `d` refers to the settings of the run, so this clears the shapefile description that the
    // constructor put there before the segment description is filled in.
    d = CNetworkDescription();
    d.inputType = NetworkInput::SegmentFiles;
    CDataFileInfo info;
    info.DescribeDbf(r.dir.Path("segments.dbf"));
    d.segmentFiles.AddFile(&info);
    // Slots 0 to 3 take columns 0 to 3 of the single file, the from and to coordinates in the
    // order in which the table was created.
    for (int slot = 0; slot < 4; ++slot)
        d.segmentFiles.SetVariable(slot, 0, slot, "<None>");
    d.fromFlagFile = d.toFlagFile = d.fromNodeFile = d.toNodeFile = r.dir.Path("segments.dbf");
    d.fromFlagColumn = "FFLAG";
    d.toFlagColumn = "TFLAG";
    d.fromNodeColumn = "FNODE";
    d.toNodeColumn = "TNODE";
    d.networkType = NetworkDirection::SingleDirection;
    d.distanceUnit = MeasureUnit::Feet;
    d.coordinateIndex = 1;
    d.dataUnitIndex = DATA_FEET;
    r.s.networkChoice = NetworkSource::Alternative;
    r.s.checkOneWay = true;
    r.s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, r.dir.Path("assign.shp"));
    r.s.outputs[CTN_OUT_CONSTRUCTED] = COutputSelection(2, r.dir.Path("assign.shp"));
    r.s.outputs[CTN_OUT_ONEWAY] = COutputSelection(OUTPUT_DBF, r.dir.Path("oneway.dbf"));
    const CNetworkAssignResult res = r.Run();
    EXPECT_TRUE(res.error.empty()) << res.error;
    // The same links, so the same volumes.
    ExpectVolumes(res.volumes, kVolumes);
    CShapeFile load;
    ASSERT_TRUE(load.Open(r.dir.Path("LOADassign.shp"), true));
    ASSERT_EQ(load.GetRecordCount(), 31); // zero volumes included
    const int trips = load.GetTable().FindField("TRIPS");
    ASSERT_GE(trips, 0);
    for (int j = 0; j < 31; ++j) {
        EXPECT_NEAR(load.GetTable().ReadDouble(j, trips), kVolumes[static_cast<std::size_t>(j)], 1e-6);
        int count = 0, parts = 0;
        std::unique_ptr<int[]> starts;
        std::unique_ptr<double[]> xy = load.ReadShape(j, count, parts, starts);
        // Two points per link, so `xy[0]` is the x of the start and `xy[3]` the y of the end.
        ASSERT_EQ(count, 2);
        const std::vector<double>& p = records[static_cast<std::size_t>(j)].points;
        EXPECT_DOUBLE_EQ(xy[0], p[0]);
        EXPECT_DOUBLE_EQ(xy[3], p.back());
    }
    // Routes: c + 2 vertices, the nodes alone.
    CShapeFile routes;
    ASSERT_TRUE(routes.Open(r.dir.Path("ROUTEassign.shp"), true));
    ASSERT_EQ(routes.GetRecordCount(), static_cast<int>(kRoutes.size()));
    for (int i = 0; i < routes.GetRecordCount(); ++i) {
        int count = 0, parts = 0;
        std::unique_ptr<int[]> starts;
        routes.ReadShape(i, count, parts, starts);
        // The same DIST as for the shapefile network, although the bends are gone: lengths are
        // measured between the nodes, and the bends affect only what is drawn.
        EXPECT_NEAR(routes.GetTable().ReadDouble(i, routes.GetTable().FindField("DIST")),
            kRoutes[static_cast<std::size_t>(i)].dist, 1e-6);
        // At most as many points as in the reference, fewer wherever the reference route passes a
        // bend.
        EXPECT_LE(count, static_cast<int>(kRoutes[static_cast<std::size_t>(i)].vertices.size() / 2));
    }
    // The one-way table: the segment table's fields and "Oneway".
    CDbfFile oneway;
    ASSERT_TRUE(oneway.Open(r.dir.Path("oneway.dbf"), true));
    // Eight columns of the segment table and the added one, which is therefore column 8.
    ASSERT_EQ(oneway.GetFieldCount(), 9);
    for (int j = 0; j < 31; ++j)
        EXPECT_EQ(oneway.ReadDouble(j, 8), kOneWay[static_cast<std::size_t>(j)]) << j;
}

// The transit network: consecutive primary points joined while their line
// ID stays the same; without an ID column one chain; a table of another
// length gives the error line and no line.
TEST(NetworkAssign, TransitNetwork)
{
    const std::vector<testpoints::Record> points = {{0, 0}, {10, 0}, {20, 5}, {30, 5}, {40, 0}, {50, 0}};
    // Point 5 returns to line A, but its neighbour is on B, so it joins nothing. The lines are
    // 0-1, 1-2 and 3-4; point 5 is not linked back to point 2.
    const std::vector<std::string> lines = {"A", "A", "A", "B", "B", "A"};
    // Variant 0 uses the id column, variant 1 none, and variant 2 a table that is one row too
    // short.
    for (int variant = 0; variant < 3; ++variant) {
        AssignRun r;
        auto primary = testpoints::MakeSet(points);
        {
            CDbfFile t;
            ASSERT_TRUE(t.Create(r.dir.Path("primary.dbf")));
            t.AddField("LINE", CDbfFile::FIELD_TEXT, 4, 0);
            const std::size_t n = variant == 2 ? lines.size() - 1 : lines.size();
            for (std::size_t i = 0; i < n; ++i)
                t.WriteText(static_cast<int>(i), 0, lines[i]);
            t.Close();
        }
        r.distanceType = 0; // no network needed
        r.s.assign = false;
        r.s.createTransit = true;
        r.s.primaryFile = r.dir.Path("primary.dbf");
        r.s.transitColumn = variant == 1 ? "<None>" : "LINE";
        r.s.outputs[CTN_OUT_TRANSIT] = COutputSelection(2, r.dir.Path("transit.shp"));
        const CNetworkAssignResult res = r.Run(primary.get());
        if (variant == 2) {
            EXPECT_EQ(res.error, kTransitMismatchError);
            EXPECT_EQ(r.Report(primary.get()).back(), "    Error! Number mismatch or no selected field.");
            EXPECT_FALSE(std::filesystem::exists(r.dir.Path("TNETtransit.shp")));
            continue;
        }
        EXPECT_EQ(res.transitLines, variant == 1 ? 5 : 3);
        EXPECT_TRUE(StartsWithText(r.Report(primary.get()), " End time"));
        CShapeFile layer;
        ASSERT_TRUE(layer.Open(r.dir.Path("TNETtransit.shp"), true));
        // Index of the first point of each expected line; the second is the next point. Without
        // ids the six points give five lines, with ids three.
        const std::vector<int> starts = variant == 1 ? std::vector<int> {0, 1, 2, 3, 4} : std::vector<int> {0, 1, 3};
        ASSERT_EQ(layer.GetRecordCount(), static_cast<int>(starts.size()));
        for (int i = 0; i < layer.GetRecordCount(); ++i) {
            int count = 0, parts = 0;
            std::unique_ptr<int[]> partStarts;
            std::unique_ptr<double[]> xy = layer.ReadShape(i, count, parts, partStarts);
            ASSERT_EQ(count, 2);
            const auto& a = points[static_cast<std::size_t>(starts[static_cast<std::size_t>(i)])];
            const auto& b = points[static_cast<std::size_t>(starts[static_cast<std::size_t>(i)] + 1)];
            EXPECT_EQ(xy[0], a.x);
            EXPECT_EQ(xy[2], b.x);
            EXPECT_EQ(xy[3], b.y);
            EXPECT_EQ(layer.GetTable().ReadDouble(i, layer.GetTable().FindField("PREDTRIPS")), 0.0);
        }
    }
}

// The wait windows of the network build and of saving.
TEST(NetworkAssign, WaitWindows)
{
    // Declared before the scope that refers to it, so it outlives the scope at the end of the
    // test.
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    AssignRun r;
    // Makes the routine build its network during the run, which is what brings up the first of the
    // two windows.
    r.s.networkChoice = NetworkSource::Alternative;
    r.s.outputs[CTN_OUT_LOAD] = COutputSelection(2, r.dir.Path("net.shp"));
    r.Run();
    std::vector<std::string> waits;
    for (const auto& e : host.Events())
        if (e.kind == "wait")
            waits.push_back(e.text);
    EXPECT_EQ(waits,
        (std::vector<std::string> {"Building network... Please wait...", "Saving output network... Please wait..."}));
    // Both windows must be closed again, one end for each start.
    EXPECT_EQ(host.Count("endwait"), 2);
}

// The file names derived from the selectors.
TEST(NetworkAssign, FileNames)
{
    // The prefix goes in front of the file name and not of the directory, and a .shp ending is
    // dropped in either letter case. An empty name stays empty and does not become a bare prefix.
    EXPECT_EQ(VolFileName("out/net.shp"), "out/VOLnet");
    EXPECT_EQ(VolFileName("out/net.SHP"), "out/VOLnet");
    EXPECT_EQ(VolFileName("net"), "VOLnet");
    EXPECT_EQ(VolFileName(""), "");
    // The ending is removed only if it belongs to the chosen format: code 2 removes .shp and 128
    // removes .dbf. With code 2 the name one.dbf is kept whole.
    EXPECT_EQ(OneWayFileName("a/one.shp", 2), "a/one");
    EXPECT_EQ(OneWayFileName("a/one.dbf", 128), "a/one");
    EXPECT_EQ(OneWayFileName("a/one.dbf", 2), "a/one.dbf");
}

// Every layer format the selectors offer: the same features in BNA, MIF and
// KML as in the shapefile.
TEST(NetworkAssign, LayersInEveryFormat)
{
    const std::vector<testpoints::Record> stops = {{0, 0}, {10, 0}, {20, 5}, {30, 5}};
    auto primary = testpoints::MakeSet(stops);
    const struct {
        int code;
        const char* extension;
        const char* feature; // what begins each feature
    } formats[] = {{4, ".bna", "\""}, {8, ".mif", ""}, {16, ".kml", "<Placemark"}};
    for (const auto& format : formats) {
        AssignRun r;
        r.s.networkChoice = NetworkSource::Alternative;
        r.s.createTransit = true;
        r.s.transitColumn = "<None>";
        // One name for three outputs is enough, since the layers differ in their prefixes and the
        // format supplies the ending.
        for (int output : {CTN_OUT_ROUTES, CTN_OUT_POINTS, CTN_OUT_TRANSIT})
            r.s.outputs[output] = COutputSelection(format.code, r.dir.Path("assign.shp"));
        const CNetworkAssignResult res = r.Run(primary.get());
        EXPECT_TRUE(res.error.empty()) << format.code << ": " << res.error;
        EXPECT_EQ(res.routes, static_cast<int>(kRoutes.size()));
        EXPECT_EQ(res.routePoints, 5);
        EXPECT_EQ(res.transitLines, 3);
        const struct {
            const char* layer;
            int features;
        } layers[] = {{"ROUTEassign", static_cast<int>(kRoutes.size())}, {"ROUTEPointsassign", 5}, {"TNETassign", 3}};
        for (const auto& layer : layers) {
            const std::string text = ReadBytes(r.dir.Path(std::string(layer.layer) + format.extension));
            ASSERT_FALSE(text.empty()) << layer.layer << format.extension;
            int count = 0;
            std::size_t at = 0;
            if (format.code == 8) {
                // MIF: one "Pline", "Line" or "Point" statement per feature.
                for (std::size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
                    // `compare` is tied to the start of the line, so "Line" does not match within
                    // a "Pline" statement, and leaving the loop after a match counts each
                    // statement once.
                    for (const char* kind : {"Pline", "Line", "Point"})
                        if (text.compare(line, std::strlen(kind), kind) == 0) {
                            ++count;
                            break;
                        }
                    // Needed for a last line without a line end: `find` would return npos, npos +
                    // 1 is 0, and the loop would start again from the top without ever ending.
                    if (text.find('\n', line) == std::string::npos)
                        break;
                }
            } else if (format.code == 4) {
                // BNA: one quoted header line per feature.
                for (std::size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
                    if (text[line] == '"')
                        ++count;
                    if (text.find('\n', line) == std::string::npos)
                        break;
                }
            } else {
                // The search resumes one character behind the last match, so that it cannot find
                // the same one again.
                for (at = text.find(format.feature); at != std::string::npos; at = text.find(format.feature, at + 1))
                    ++count;
            }
            EXPECT_EQ(count, layer.features) << layer.layer << format.extension;
        }
    }
}

// The routine's report: the header and the times only (the line on the
// records skipped: BlankValuesAreSkipped).
TEST(NetworkAssign, Report)
{
    AssignRun r;
    r.s.networkChoice = NetworkSource::Alternative;
    r.s.outputs[CTN_OUT_LOAD] = COutputSelection(2, r.dir.Path("net.shp"));
    std::vector<std::string> lines = r.Report();
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t k : {4u, 6u}) {
        // Skips past the colon of the label and the blanks behind it to where the time begins. The
        // first colon of the line is the right one, since the label stands in front of the time.
        const std::size_t time = lines[k].find_first_not_of(' ', lines[k].find(':') + 1);
        ASSERT_NE(time, std::string::npos) << lines[k];
        // Cuts off the time and puts a fixed text there, so that the whole report can be compared
        // at once, blanks and empty lines included.
        lines[k] = lines[k].substr(0, time) + "<time>";
    }
    EXPECT_EQ(lines,
        (std::vector<std::string> {" Network assignment:", " " + std::string(57, '-'), "",
            " Origin-destination file: " + r.dir.Path("trips.dbf"), " Start time...................:   <time>", "",
            " End time..................:   <time>"}));
}

// The routes and loads are the same on any number of workers; a worker that
// fails, or a worker thread that cannot start, ends the run with the error
// banner instead of ending the program.
TEST(NetworkAssign, TheSameOnAnyNumberOfWorkersAndAWorkerFailureIsReported)
{
    AssignRun r;
    r.s.networkChoice = NetworkSource::Alternative;
    r.s.outputs[CTN_OUT_ROUTES] = COutputSelection(2, r.dir.Path("assign.shp"));
    r.s.outputs[CTN_OUT_LOAD] = COutputSelection(2, r.dir.Path("net.shp"));
    r.threads = 1;
    const CNetworkAssignResult one = r.Run();
    for (int workers : {2, 5}) {
        r.threads = workers;
        const CNetworkAssignResult many = r.Run();
        EXPECT_EQ(many.volumes, one.volumes) << workers;
        EXPECT_EQ(many.routes, one.routes) << workers;
    }
    // Kind 0 makes a task fail, kind 1 the start of a thread. Both must end in the same kind of
    // message.
    for (int kind = 0; kind < 2; ++kind) {
        r.threads = 2;
        if (kind == 0)
            CExecutor::FailTasksAfter(0);
        else
            CExecutor::FailThreadStartsAfter(0);
        const std::vector<std::string> lines = r.Report();
        // These switches are static and outlast the test, so both are turned off before the first
        // assertion: a failing ASSERT returns at once and would leave them set for the tests that
        // follow.
        CExecutor::FailTasksAfter(-1);
        CExecutor::FailThreadStartsAfter(-1);
        // The banner alone: the header that the report had begun is not returned with it.
        ASSERT_EQ(lines.size(), 1u) << kind;
        EXPECT_EQ(lines[0].rfind("Irrecoverable error: ", 0), 0u) << lines[0];
    }
}
