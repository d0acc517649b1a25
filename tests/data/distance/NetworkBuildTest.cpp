#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/DataPoint.h"
#include "data/SpatialException.h"
#include "data/distance/Network.h"
#include "data/distance/NetworkBuild.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/formats/ShapeFile.h"
#include "tests/support/TestFolder.h"

namespace {
// One line of a layer: its points, weight, one-way flags and node ids.
struct Line {
    std::vector<double> points; // (x, y) pairs; fewer than two points: no line
    double weight;
    int fromFlag, toFlag;
    std::string fromId, toId;
};

void WriteLayer(const std::string& path, int shapeType, const std::vector<Line>& lines)
{
    CShapeFile shp;
    ASSERT_TRUE(shp.CreateWithFields(path, shapeType,
                                     {{"COST", CDbfFile::FIELD_DECIMAL, 14, 4},
                                      {"FFLAG", CDbfFile::FIELD_INTEGER, 4, 0},
                                      {"TFLAG", CDbfFile::FIELD_INTEGER, 4, 0},
                                      {"FNODE", CDbfFile::FIELD_TEXT, 8, 0},
                                      {"TNODE", CDbfFile::FIELD_TEXT, 8, 0}}));
    for (const Line& line : lines) {
        const int r = shp.WriteGeometry(static_cast<int>(line.points.size() / 2), 0, nullptr, line.points.data());
        ASSERT_GE(r, 0);
        shp.GetTable().WriteDouble(r, 0, line.weight);
        shp.GetTable().WriteDouble(r, 1, line.fromFlag);
        shp.GetTable().WriteDouble(r, 2, line.toFlag);
        shp.GetTable().WriteText(r, 3, line.fromId);
        shp.GetTable().WriteText(r, 4, line.toId);
    }
    shp.Close();
}

void WriteTable(const std::string& path, const std::vector<std::string>& names, const std::vector<std::vector<double>>& rows)
{
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Create(path));
    for (const std::string& name : names)
        ASSERT_TRUE(dbf.AddField(name, CDbfFile::FIELD_DECIMAL, 14, 4));
    for (const auto& row : rows) {
        const int r = dbf.AppendRecord();
        for (std::size_t c = 0; c < row.size(); ++c)
            dbf.WriteDouble(r, static_cast<int>(c), row[c]);
    }
    dbf.Close();
}

void WriteTextTable(const std::string& path, const std::vector<std::string>& names,
                    const std::vector<std::vector<std::string>>& rows)
{
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Create(path));
    for (const std::string& name : names)
        ASSERT_TRUE(dbf.AddField(name, CDbfFile::FIELD_TEXT, 10, 0));
    for (const auto& row : rows) {
        const int r = dbf.AppendRecord();
        for (std::size_t c = 0; c < row.size(); ++c)
            dbf.WriteText(r, static_cast<int>(c), row[c]);
    }
    dbf.Close();
}

std::string ErrorOf(const CNetworkDescription& d, bool wantIds, const std::string& notAShapefile = kNotAShapefileText)
{
    try {
        BuildStreetNetwork(d, d.dataUnitIndex, wantIds, notAShapefile);
    } catch (const CSpatialException& e) {
        return e.what();
    }
    return "no error";
}

// A projected network in metres measured in metres.
CNetworkDescription Projected()
{
    CNetworkDescription d;
    d.coordinateIndex = 1;
    d.dataUnitIndex = DATA_METRES;
    d.distanceUnit = MeasureUnit::Metres;
    return d;
}

bool Reaches(CNetwork& network, double x1, double y1, double x2, double y2)
{
    std::vector<int> nodes, links;
    return network.FindPath(x1, y1, x2, y2, nodes, links);
}

// Five lines around a 4 x 3 rectangle and a record without a line:
// (0,0)-(4,0) both ways, five points; (4,0)-(4,3) from-to only, five points;
// no line; (4,3)-(0,3) to-from only; (0,3)-(0,0) neither way.
const std::vector<Line> kRectangle = {
    {{0, 0, 1, 0.5, 2, -0.5, 3, 0.5, 4, 0}, 10, 0, 0, "A", "B"},
    {{4, 0, 4.5, 1, 4, 1.5, 3.5, 2, 4, 3}, 20, 0, 1, "B", "C"},
    {{}, 99, 0, 0, "X", "Y"},
    {{4, 3, 0, 3}, 30, 1, 0, "C", "D"},
    {{0, 3, 0, 0}, 40, 1, 1, "D", "A"},
};
} // namespace

class NetworkBuildShapeTypes : public ::testing::TestWithParam<int> {};

TEST_P(NetworkBuildShapeTypes, EveryRecordIsOneLinkInItsPlaceWithFlagsIdsAndInteriorVertices)
{
    TestFolder dir;
    WriteLayer(dir / "rect", GetParam(), kRectangle);
    CNetworkDescription d = Projected();
    d.shapefile = dir / "rect.shp";
    d.fromFlagField = 2;
    d.toFlagField = 3;
    d.fromNodeField = 4;
    d.toNodeField = 5;
    auto set = BuildStreetNetwork(d, DATA_METRES, true);
    CNetwork& net = *set->GetNetwork();

    // Link i is record i; the record without a line keeps its place.
    ASSERT_EQ(set->GetEdgeCount(), 5);
    EXPECT_EQ(set->GetCount(), 4);
    EXPECT_EQ(set->GetEdgeFrom(2), -1);
    EXPECT_EQ(set->GetEdgeTo(2), -1);
    double x = 0, y = 0;
    net.GetNodeLocation(set->GetEdgeFrom(3), x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 3);
    net.GetNodeLocation(set->GetEdgeTo(4), x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_EQ(set->GetLinkTable().size(), 5u);
    EXPECT_EQ(set->GetLinkTable()[3].fromId, "C");
    EXPECT_EQ(set->GetLinkTable()[4].toId, "A");

    // Flags (0,0) both ways, (0,1) first to last, (1,0) last to first, (1,1) none.
    EXPECT_TRUE(Reaches(net, 4, 0, 0, 0));
    EXPECT_TRUE(Reaches(net, 0, 0, 4, 3));
    EXPECT_FALSE(Reaches(net, 4, 3, 4, 0));
    EXPECT_TRUE(Reaches(net, 0, 3, 4, 3));
    EXPECT_FALSE(Reaches(net, 0, 3, 0, 0));
    EXPECT_FALSE(Reaches(net, 0, 0, 0, 3));

    // Costs are end to end: 4 + 3, the wiggles do not count.
    EXPECT_DOUBLE_EQ(net.Distance(0, 0, 4, 3, true), 7.0);
    // The interior vertices of the five-point lines are kept for drawing.
    ASSERT_EQ(set->GetShapeCount(), 2);
    EXPECT_EQ(set->GetShapePointCount(1), 5);
    const std::vector<double>& pts = set->GetShapePoints();
    ASSERT_EQ(pts.size(), 16u);
    EXPECT_EQ(pts[2], 1.0);
    EXPECT_EQ(pts[3], 0.5);
    EXPECT_EQ(pts[14], 3.5);

    // The weight column replaces the lengths.
    d.weightField = 1;
    set = BuildStreetNetwork(d, DATA_METRES, false);
    EXPECT_DOUBLE_EQ(set->GetNetwork()->Distance(0, 0, 4, 3, true), 30.0);
}

INSTANTIATE_TEST_SUITE_P(PolyLineAndPolyLineZ, NetworkBuildShapeTypes, ::testing::Values(SHAPE_POLYLINE, SHAPE_POLYLINE_Z));

TEST(NetworkBuild, SingleDirectionalNetworkWithoutFlagColumnsRunsEveryLinkFirstToLast)
{
    TestFolder dir;
    WriteLayer(dir / "rect", SHAPE_POLYLINE, kRectangle);
    CNetworkDescription d = Projected();
    d.shapefile = dir / "rect.shp";
    d.networkType = NetworkDirection::SingleDirection;
    auto set = BuildStreetNetwork(d, DATA_METRES, false);
    CNetwork& net = *set->GetNetwork();
    EXPECT_TRUE(Reaches(net, 0, 0, 4, 3));
    EXPECT_TRUE(Reaches(net, 4, 3, 0, 0)); // (4,3)-(0,3)-(0,0)
    // Back from (4,0) to (0,0) only the long way round: 3 + 4 + 3.
    EXPECT_DOUBLE_EQ(net.Distance(4, 0, 0, 0, true), 10.0);
    // No ids chosen: no link table.
    EXPECT_TRUE(set->GetLinkTable().empty());
}

TEST(NetworkBuild, ShapefileFailuresRaiseTheirTexts)
{
    TestFolder dir;
    {
        CShapeFile points;
        ASSERT_TRUE(points.CreateWithFields(dir / "points", SHAPE_POINT, {{"ID", CDbfFile::FIELD_INTEGER, 4, 0}}));
        const double p[] = {1, 2};
        points.WriteGeometry(1, 0, nullptr, p);
        points.Close();
    }
    WriteLayer(dir / "rect", SHAPE_POLYLINE, kRectangle);
    CNetworkDescription d = Projected();
    d.shapefile = dir / "points.shp";
    EXPECT_EQ(ErrorOf(d, false), kNotPolylineError);
    d.shapefile = dir / "missing.shp";
    EXPECT_EQ(ErrorOf(d, false), kNotAShapefileText);
    EXPECT_EQ(ErrorOf(d, false, "the caller's own text"), "the caller's own text");
    d.shapefile.clear();
    EXPECT_EQ(ErrorOf(d, false), kNotAShapefileText);
    // Ids wanted with a column missing (or out of the table's range).
    d.shapefile = dir / "rect.shp";
    d.fromNodeField = 4;
    EXPECT_EQ(ErrorOf(d, true), kNodeIdsMissingError);
    d.toNodeField = 6;
    EXPECT_EQ(ErrorOf(d, true), kNodeIdsMissingError);
    d.toNodeField = 5;
    EXPECT_EQ(ErrorOf(d, true), "no error");
}

// Link costs and access factors of each measurement, worked out by hand, on
// a one-link layer: 3 data units from (0,0) to (3,0), weight 12.
struct MeasureCase {
    const char* name;
    int dataUnit;
    NetworkWeight measurement;
    int unit; // distance, time or speed unit, or the cost's distance unit
    bool weighted;
    double linkCost;     // the path (0,0) to (3,0)
    double accessFactor; // h
};

class NetworkBuildMeasures : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(NetworkBuildMeasures, LinkCostsAndLegsFollowTheMeasurement)
{
    const MeasureCase& c = GetParam();
    TestFolder dir;
    WriteLayer(dir / "one", SHAPE_POLYLINE, {{{0, 0, 3, 0}, 12, 0, 0, "", ""}});
    CNetworkDescription d;
    d.coordinateIndex = 1;
    d.dataUnitIndex = c.dataUnit;
    d.shapefile = dir / "one.shp";
    d.measurement = c.measurement;
    d.distanceUnit = d.costUnit = static_cast<MeasureUnit>(c.unit);
    d.timeUnit = static_cast<TravelTimeUnit>(c.unit);
    d.speedUnit = static_cast<SpeedUnit>(c.unit);
    d.costPerUnit = 2.5;
    d.weightField = c.weighted ? 1 : 0;
    auto set = BuildStreetNetwork(d, c.dataUnit, false);
    CNetwork& net = *set->GetNetwork();
    EXPECT_NEAR(net.GetAccessFactor(), c.accessFactor, 1e-12 * c.accessFactor);
    EXPECT_NEAR(net.Distance(0, 0, 3, 0, true), c.linkCost, 1e-12 * c.linkCost);
    // Legs of 1 data unit at both ends.
    EXPECT_NEAR(net.Distance(0, -1, 3, 1, false), c.linkCost + 2 * c.accessFactor, 1e-12 * (c.linkCost + 2 * c.accessFactor));
}

constexpr double kFeetPerMile = 5280.0;
constexpr double kMetresPerMile = 1609.344;

INSTANTIATE_TEST_SUITE_P(ByHand, NetworkBuildMeasures,
    ::testing::Values(
        // Distance in miles over feet: f = 5280, h = 1 / 5280.
        MeasureCase {"DistanceMilesOverFeet", DATA_FEET, NetworkWeight::Distance, OUT_MILES, false, 3 / kFeetPerMile,
            1 / kFeetPerMile},
        // A weighted distance is the weight as it is.
        MeasureCase {"DistanceWeighted", DATA_METRES, NetworkWeight::Distance, OUT_KILOMETRES, true, 12, 0.001},
        // Travel time in seconds at 25 mph over miles: h = 3600 / 25 = 144.
        MeasureCase {"TimeSecondsWeighted", DATA_MILES, NetworkWeight::TravelTime, 2, true, 12, 144},
        // Without a weight the length becomes a time too: 3 miles x 144.
        MeasureCase {"TimeSecondsUnweighted", DATA_MILES, NetworkWeight::TravelTime, 2, false, 432, 144},
        // Minutes over feet: h = 60 / (25 x 5280).
        MeasureCase {"TimeMinutesOverFeet", DATA_FEET, NetworkWeight::TravelTime, 1, false,
            3 * 60 / (25 * kFeetPerMile), 60 / (25 * kFeetPerMile)},
        // Speed in mph over miles: 3 miles at 12 mph = 0.25 hours; h = 1 / 25.
        MeasureCase {"SpeedMphWeighted", DATA_MILES, NetworkWeight::Speed, 0, true, 0.25, 1.0 / 25},
        // Speed in km/h over metres: 3 m / (12 km/h x 1000) hours.
        MeasureCase {
            "SpeedKmhWeighted", DATA_METRES, NetworkWeight::Speed, 1, true, 3 / 12000.0, 1 / (25 * kMetresPerMile)},
        // Speed without a weight stays a distance, in kilometres here.
        MeasureCase {
            "SpeedKmhUnweighted", DATA_METRES, NetworkWeight::Speed, 1, false, 0.003, 1 / (25 * kMetresPerMile)},
        // Cost 2.5 per kilometre over metres: h = 0.0025; unweighted 3 m cost 0.0075.
        MeasureCase {"CostUnweighted", DATA_METRES, NetworkWeight::TravelCost, OUT_KILOMETRES, false, 0.0075, 0.0025},
        MeasureCase {"CostWeighted", DATA_METRES, NetworkWeight::TravelCost, OUT_KILOMETRES, true, 12, 0.0025}),
    [](const ::testing::TestParamInfo<MeasureCase>& info) { return std::string(info.param.name); });

TEST(NetworkBuild, UnitsOutsideTheirListsLeaveTheFactorsAtOne)
{
    CNetworkDescription d;
    double f = 0, h = 0;
    d.measurement = NetworkWeight::TravelTime;
    d.timeUnit = static_cast<TravelTimeUnit>(7);
    d.ComputeFactors(DATA_FEET, f, h);
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(h, 1.0);
    d.measurement = NetworkWeight::Speed;
    d.speedUnit = static_cast<SpeedUnit>(5);
    d.ComputeFactors(DATA_FEET, f, h);
    EXPECT_EQ(f, 1.0);
    EXPECT_DOUBLE_EQ(h, 1 / (25 * kFeetPerMile));
}

namespace {
// Eleven segments in a row, (k, 0) to (k + 1, 0), weight k + 1.
struct Segments {
    TestFolder dir;
    CNetworkDescription d = Projected();
    Segments()
    {
        std::vector<std::vector<double>> rows;
        for (int k = 0; k < 11; ++k)
            rows.push_back({double(k), 0, double(k + 1), 0, double(k + 1)});
        WriteTable(dir / "segs.dbf", {"FX", "FY", "TX", "TY", "W"}, rows);
        CDataFileInfo info;
        EXPECT_TRUE(info.DescribeDbf(dir / "segs.dbf"));
        d.inputType = NetworkInput::SegmentFiles;
        d.segmentFiles.AddFile(&info);
        d.segmentFiles.SetVariable(VAR_X, 0, 0, "");
        d.segmentFiles.SetVariable(VAR_Y, 0, 1, "");
        d.segmentFiles.SetVariable(VAR_WEIGHT, 0, 2, "");
        d.segmentFiles.SetVariable(VAR_INTENSITY, 0, 3, "");
    }
};

std::vector<std::vector<double>> Column(int count, double value)
{
    return std::vector<std::vector<double>>(static_cast<std::size_t>(count), std::vector<double>{value});
}
} // namespace

TEST(NetworkBuild, SegmentFilesBuildOneLinkPerRecordWithWeightsFlagsAndIds)
{
    Segments s;
    auto set = BuildStreetNetwork(s.d, DATA_METRES, false);
    EXPECT_EQ(set->GetEdgeCount(), 11);
    EXPECT_EQ(set->GetCount(), 12);
    EXPECT_DOUBLE_EQ(set->GetNetwork()->Distance(0, 0, 11, 0, true), 11.0);
    s.d.segmentFiles.SetVariable(VAR_TIME, 0, 4, "");
    set = BuildStreetNetwork(s.d, DATA_METRES, false);
    EXPECT_DOUBLE_EQ(set->GetNetwork()->Distance(0, 0, 11, 0, true), 66.0);

    // Flags in one file (named in another letter case): every link to-from only.
    WriteTable(s.dir / "flags.dbf", {"FF", "TF"}, std::vector<std::vector<double>>(11, {1, 0}));
    s.d.fromFlagFile = s.dir / "flags.dbf";
    s.d.toFlagFile = s.dir / "FLAGS.dbf";
    s.d.fromFlagColumn = " FF ";
    s.d.toFlagColumn = "TF";
    // Names that differ in letter case only are one file, opened once.
    set = BuildStreetNetwork(s.d, DATA_METRES, false);
    EXPECT_FALSE(Reaches(*set->GetNetwork(), 0, 0, 11, 0));
    EXPECT_TRUE(Reaches(*set->GetNetwork(), 11, 0, 0, 0));

    // Ids from two files of the segments' length.
    WriteTextTable(s.dir / "from.dbf", {"ID"}, std::vector<std::vector<std::string>>(11, {" n1 "}));
    WriteTextTable(s.dir / "to.dbf", {"ID"}, std::vector<std::vector<std::string>>(11, {"n2"}));
    s.d.fromNodeFile = s.dir / "from.dbf";
    s.d.fromNodeColumn = "ID";
    s.d.toNodeFile = s.dir / "to.dbf";
    s.d.toNodeColumn = "ID";
    set = BuildStreetNetwork(s.d, DATA_METRES, true);
    ASSERT_EQ(set->GetLinkTable().size(), 11u);
    EXPECT_EQ(set->GetLinkTable()[10].fromId, "n1");
    EXPECT_EQ(set->GetLinkTable()[10].toId, "n2");
}

TEST(NetworkBuild, FlagAndIdTablesOfOtherLengthsAreRefused)
{
    struct Case {
        const char* what;
        int fromFlags, toFlags;  // records of each flag file (0: not named)
        int fromIds, toIds;      // records of each id file (0: not named)
        bool wantIds;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"ten flags for eleven segments", 10, 0, 0, 0, false, kFlagCountError},
        {"ten to flags alone", 0, 10, 0, 0, false, kFlagCountError},
        {"eleven from flags, ten to flags in another file", 11, 10, 0, 0, false, kFlagCountError},
        {"twelve flags of each", 12, 12, 0, 0, false, kFlagCountError},
        {"eleven of each", 11, 11, 0, 0, false, "no error"},
        {"ten ids of each", 0, 0, 10, 10, false, kNodeIdCountError},
        {"eleven from ids, ten to ids", 0, 0, 11, 10, false, kNodeIdCountError},
        {"twelve ids of each", 0, 0, 12, 12, true, "no error"},
        {"ids wanted, none named", 0, 0, 0, 0, true, kNodeIdsMissingError},
        {"ids wanted, one named", 0, 0, 11, 0, true, kNodeIdsMissingError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Segments s;
        if (c.fromFlags) {
            WriteTable(s.dir / "ff.dbf", {"F"}, Column(c.fromFlags, 0));
            s.d.fromFlagFile = s.dir / "ff.dbf";
            s.d.fromFlagColumn = "F";
        }
        if (c.toFlags) {
            WriteTable(s.dir / "tf.dbf", {"T"}, Column(c.toFlags, 0));
            s.d.toFlagFile = s.dir / "tf.dbf";
            s.d.toFlagColumn = "T";
        }
        if (c.fromIds) {
            WriteTextTable(s.dir / "fi.dbf", {"ID"}, std::vector<std::vector<std::string>>(static_cast<std::size_t>(c.fromIds), {"a"}));
            s.d.fromNodeFile = s.dir / "fi.dbf";
            s.d.fromNodeColumn = "ID";
        }
        if (c.toIds) {
            WriteTextTable(s.dir / "ti.dbf", {"ID"}, std::vector<std::vector<std::string>>(static_cast<std::size_t>(c.toIds), {"b"}));
            s.d.toNodeFile = s.dir / "ti.dbf";
            s.d.toNodeColumn = "ID";
        } else if (c.wantIds && c.fromIds) {
            s.d.toNodeFile = "<none>";
            s.d.toNodeColumn = "<NONE>";
        }
        EXPECT_EQ(ErrorOf(s.d, c.wantIds), c.error);
    }
}

TEST(NetworkBuild, ReadersTakeBothColumnsFromOneFileOrEachFromItsOwn)
{
    TestFolder dir;
    WriteTable(dir / "both.dbf", {"FF", "TF"}, {{0, 1}, {1, 0}, {1.9, -0.5}});
    COneWayFlags flags = ReadOneWayFlags(dir / "both.dbf", dir / "both.dbf", "FF", "TF");
    EXPECT_TRUE(flags.hasFrom && flags.hasTo);
    EXPECT_EQ(flags.count, 3);
    EXPECT_EQ(flags.from, (std::vector<int>{0, 1, 1})); // truncated
    EXPECT_EQ(flags.to, (std::vector<int>{1, 0, 0}));

    // To flags alone, from a file of their own; "<None>" names nothing.
    flags = ReadOneWayFlags("<None>", dir / "both.dbf", "<None>", "TF");
    EXPECT_FALSE(flags.hasFrom);
    EXPECT_TRUE(flags.hasTo);
    EXPECT_EQ(flags.count, 3);

    // A column that is not there is named in the message.
    try {
        ReadOneWayFlags(dir / "both.dbf", "", "ONEWAY", "");
        FAIL();
    } catch (const CSpatialException& e) {
        EXPECT_NE(std::string(e.what()).find("ONEWAY"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ReadOneWayFlags(dir / "nothere.dbf", "", "FF", ""), CSpatialException);

    WriteTextTable(dir / "ids.dbf", {"FN", "TN"}, {{" 17", "18 "}, {"a b", "c"}});
    CNodeIds ids = ReadNodeIds(dir / "ids.dbf", dir / "ids.dbf", "FN", "TN");
    EXPECT_EQ(ids.count, 2);
    EXPECT_EQ(ids.from, (std::vector<std::string>{"17", "a b"}));
    EXPECT_EQ(ids.to, (std::vector<std::string>{"18", "c"}));
}

namespace {
std::string Fixture(const std::string& name)
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/network/" + name;
}
} // namespace

// Layers and tables written by another writer (tools/fixtures/networks.py, pyshp).
class NetworkBuildFixtureLayers : public ::testing::TestWithParam<const char*> {};

TEST_P(NetworkBuildFixtureLayers, LinksKeepTheirRecordsPlacesAcrossTheNullRecord)
{
    CNetworkDescription d = Projected();
    d.shapefile = Fixture(GetParam());
    d.weightField = 1;
    d.fromFlagField = 2;
    d.toFlagField = 3;
    d.fromNodeField = 4;
    d.toNodeField = 5;
    auto set = BuildStreetNetwork(d, DATA_METRES, true);
    CNetwork& net = *set->GetNetwork();
    ASSERT_EQ(set->GetEdgeCount(), 5);
    EXPECT_EQ(set->GetCount(), 4);
    EXPECT_EQ(set->GetEdgeFrom(2), -1);
    double x = 0, y = 0;
    net.GetNodeLocation(set->GetEdgeFrom(3), x, y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    ASSERT_EQ(set->GetLinkTable().size(), 5u);
    EXPECT_EQ(set->GetLinkTable()[2].fromId, "N9");
    EXPECT_EQ(set->GetLinkTable()[3].fromId, "N2");
    EXPECT_EQ(set->GetLinkTable()[4].toId, "N0");
    // Weights: 5 then 6 from (0,0) to (40,30); back only the long way round
    // is closed ((40,30) has no way out), and (0,30) reaches (40,30) by 7.
    EXPECT_DOUBLE_EQ(net.Distance(0, 0, 40, 30, true), 11.0);
    EXPECT_FALSE(Reaches(net, 40, 30, 0, 0));
    EXPECT_DOUBLE_EQ(net.Distance(0, 30, 40, 30, true), 7.0);
    EXPECT_FALSE(Reaches(net, 0, 30, 0, 0));
    // Three five-vertex lines keep four vertices each.
    EXPECT_EQ(set->GetShapeCount(), 3);
    EXPECT_EQ(set->GetShapePoints().size(), 24u);

    // Without the weight column the costs are the end-to-end lengths.
    d.weightField = 0;
    set = BuildStreetNetwork(d, DATA_METRES, false);
    EXPECT_DOUBLE_EQ(set->GetNetwork()->Distance(0, 0, 40, 30, true), 70.0);
}

INSTANTIATE_TEST_SUITE_P(PolyLineAndPolyLineZ, NetworkBuildFixtureLayers, ::testing::Values("lines.shp", "lines_z.shp"));

TEST(NetworkBuild, FixtureSegmentFilesWithFlagAndIdTablesOfOtherLengths)
{
    CNetworkDescription d = Projected();
    d.shapefile = Fixture("points.shp");
    EXPECT_EQ(ErrorOf(d, false), kNotPolylineError);

    d.inputType = NetworkInput::SegmentFiles;
    CDataFileInfo info;
    ASSERT_TRUE(info.DescribeDbf(Fixture("segs.dbf")));
    d.segmentFiles.AddFile(&info);
    d.segmentFiles.SetVariable(VAR_X, 0, 0, "");
    d.segmentFiles.SetVariable(VAR_Y, 0, 1, "");
    d.segmentFiles.SetVariable(VAR_WEIGHT, 0, 2, "");
    d.segmentFiles.SetVariable(VAR_INTENSITY, 0, 3, "");
    d.segmentFiles.SetVariable(VAR_TIME, 0, 4, "");
    d.fromFlagFile = d.toFlagFile = Fixture("flags10.dbf");
    d.fromFlagColumn = "FF";
    d.toFlagColumn = "TF";
    EXPECT_EQ(ErrorOf(d, false), kFlagCountError);
    d.fromFlagFile = d.toFlagFile = Fixture("flags11.dbf");
    d.fromNodeFile = d.toNodeFile = Fixture("ids10.dbf");
    d.fromNodeColumn = "FN";
    d.toNodeColumn = "TN";
    EXPECT_EQ(ErrorOf(d, true), kNodeIdCountError);
    d.fromNodeFile = d.toNodeFile = Fixture("ids11.dbf");
    auto set = BuildStreetNetwork(d, DATA_METRES, true);
    ASSERT_EQ(set->GetEdgeCount(), 11);
    EXPECT_DOUBLE_EQ(set->GetNetwork()->Distance(0, 0, 11, 0, true), 66.0);
    EXPECT_FALSE(Reaches(*set->GetNetwork(), 11, 0, 0, 0)); // flags (0, 1): first to last only
    EXPECT_EQ(set->GetLinkTable()[7].fromId, "A7");
    EXPECT_EQ(set->GetLinkTable()[7].toId, "A8");
}

TEST(NetworkBuild, TheExampleStreetsBuildWithIdsOneWayStreetsAndSpeeds)
{
    CNetworkDescription d;
    d.coordinateIndex = 1;
    d.dataUnitIndex = DATA_FEET;
    d.shapefile = std::string(ZENTRAFEL_TEST_DATA) + "/../../examples/streets.shp";
    d.fromNodeField = 1;
    d.toNodeField = 2;
    d.fromFlagField = 3;
    d.toFlagField = 4;
    d.weightField = 5;
    d.measurement = NetworkWeight::Speed;
    d.networkType = NetworkDirection::SingleDirection;
    auto set = BuildStreetNetwork(d, DATA_FEET, true);
    EXPECT_EQ(set->GetEdgeCount(), 480);
    EXPECT_EQ(set->GetCount(), 256);
    ASSERT_EQ(set->GetLinkTable().size(), 480u);
    EXPECT_EQ(set->GetLinkTable()[0].fromId, "N0_0");
    EXPECT_EQ(set->GetLinkTable()[0].toId, "N0_1");
    CNetwork& net = *set->GetNetwork();
    // Along the one-way street of row 2 eastward: 2,000 feet at 35 mph.
    const double x0 = 2'135'000, y2 = 605'000 + 2 * 2'000;
    EXPECT_NEAR(net.Distance(x0, y2, x0 + 2'000, y2, true), 2'000 / 5'280.0 / 35, 1e-12);
    // Westward it takes a detour over two-way streets at 25 mph.
    EXPECT_GT(net.Distance(x0 + 2'000, y2, x0, y2, true), 2'000 / 5'280.0 / 25);
}

namespace {
// A layer whose attributes are texts, so that any value can be written: the
// lines' points, then per line COST, FFLAG and TFLAG; with tableRows below
// the lines' count the table is written again with that many records.
struct TextLine {
    std::vector<double> points;
    const char* cost;
    const char* fromFlag;
    const char* toFlag;
};

void WriteTextLayer(const std::string& base, const std::vector<TextLine>& lines, int tableRows)
{
    const std::vector<CShapeField> fields = {{"COST", CDbfFile::FIELD_TEXT, 12, 0},
        {"FFLAG", CDbfFile::FIELD_TEXT, 12, 0}, {"TFLAG", CDbfFile::FIELD_TEXT, 12, 0}};
    CShapeFile shp;
    ASSERT_TRUE(shp.CreateWithFields(base + ".shp", SHAPE_POLYLINE, fields));
    for (const TextLine& line : lines) {
        const int r = shp.WriteGeometry(static_cast<int>(line.points.size() / 2), 0, nullptr, line.points.data());
        ASSERT_GE(r, 0);
        shp.GetTable().WriteText(r, 0, line.cost);
        shp.GetTable().WriteText(r, 1, line.fromFlag);
        shp.GetTable().WriteText(r, 2, line.toFlag);
    }
    shp.Close();
    if (tableRows < 0 || tableRows >= static_cast<int>(lines.size()))
        return;
    CDbfFile dbf;
    ASSERT_TRUE(dbf.Create(base + ".dbf"));
    for (const CShapeField& f : fields)
        ASSERT_TRUE(dbf.AddField(f.name, f.kind, f.width, f.decimals));
    for (int r = 0; r < tableRows; ++r)
        dbf.WriteText(dbf.AppendRecord(), 0, "1");
    dbf.Close();
}

const double kNan = std::nan("");

// Writes the text over the start of a record's first field, as another
// program may have written it (this program's writer keeps numbers valid).
void PatchFirstField(const std::string& path, int record, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    unsigned char header[12];
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    const long headerLength = header[8] | header[9] << 8, recordLength = header[10] | header[11] << 8;
    ASSERT_EQ(std::fseek(f, headerLength + record * recordLength + 1, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
}
} // namespace

// Layers that cannot make a network: each is refused naming the file and what
// is wrong, where it used to be taken (flags of 1e99 or nan, a short table,
// coordinates too large, no line at all) or refused without a name.
TEST(NetworkBuild, LayersThatCannotMakeANetworkAreRefusedNamingTheFile)
{
    struct Case {
        const char* what;
        std::vector<TextLine> lines;
        int tableRows; // -1: one per line
        const char* file; // ".shp" or ".dbf"
        std::string reason;
    };
    const std::vector<TextLine> good
        = {{{0, 0, 10, 0}, "1", "0", "0"}, {{10, 0, 10, 10}, "2", "0", "1"}, {{10, 10, 0, 10}, "3", "1", "1"}};
    auto with = [&good](int record, TextLine line) {
        std::vector<TextLine> lines = good;
        lines[static_cast<std::size_t>(record)] = line;
        return lines;
    };
    const std::vector<Case> cases = {
        {"a from flag of 1e99", with(1, {{10, 0, 10, 10}, "2", "1e99", "0"}), -1, ".dbf",
            "the one-way flag FFLAG of record 2 is 1e+99, not 0 or 1"},
        {"a to flag of nan", with(0, {{0, 0, 10, 0}, "1", "0", "nan"}), -1, ".dbf",
            "the one-way flag TFLAG of record 1 is nan, not 0 or 1"},
        {"a flag of 2", with(2, {{10, 10, 0, 10}, "3", "2", "0"}), -1, ".dbf",
            "the one-way flag FFLAG of record 3 is 2, not 0 or 1"},
        {"a flag of -1", with(2, {{10, 10, 0, 10}, "3", "0", "-1"}), -1, ".dbf",
            "the one-way flag TFLAG of record 3 is -1, not 0 or 1"},
        {"a weight of nan", with(2, {{10, 10, 0, 10}, "nan", "0", "0"}), -1, ".dbf",
            "the weight COST of record 3 is nan, not a finite number"},
        {"a weight of -inf", with(1, {{10, 0, 10, 10}, "-inf", "0", "0"}), -1, ".dbf",
            "the weight COST of record 2 is -inf, not a finite number"},
        {"a vertex of nan", with(1, {{10, 0, kNan, 5, 10, 10}, "2", "0", "0"}), -1, ".shp",
            "a vertex of record 2 is not a finite number"},
        {"a table of 1 record for 3 lines", good, 1, ".dbf",
            "the table has fewer records (1) than the layer has lines (3)"},
        {"coordinates of 1e290", {{{1e290, 0, 2e290, 0}, "1", "0", "0"}, {{2e290, 0, 2e290, 1e290}, "1", "0", "0"}}, -1,
            ".shp", kCoordinateOverflowMessage},
        {"no line at all", {}, -1, ".shp", kEmptyNetworkError},
        {"records without lines only", {{{}, "1", "0", "0"}, {{5, 5}, "1", "0", "0"}}, -1, ".shp", kEmptyNetworkError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder dir;
        WriteTextLayer(dir / "net", c.lines, c.tableRows);
        CNetworkDescription d = Projected();
        d.shapefile = dir / "net.shp";
        d.weightField = 1;
        d.fromFlagField = 2;
        d.toFlagField = 3;
        EXPECT_EQ(ErrorOf(d, false), "'" + (dir / "net") + c.file + "': " + c.reason);
    }
    TestFolder dir;
    WriteTextLayer(dir / "net", good, -1);
    CNetworkDescription d = Projected();
    d.shapefile = dir / "net.shp";
    d.weightField = 1;
    d.fromFlagField = 2;
    d.toFlagField = 3;
    EXPECT_EQ(ErrorOf(d, false), "no error");
}

TEST(NetworkBuild, SegmentsThatCannotBeReadAndFlagsThatAreNotZeroOrOneAreRefused)
{
    {
        Segments s;
        WriteTable(s.dir / "flags.dbf", {"FF", "TF"}, std::vector<std::vector<double>>(11, {0, 0}));
        CDbfFile flags;
        ASSERT_TRUE(flags.Open(s.dir / "flags.dbf", false));
        ASSERT_TRUE(flags.WriteText(4, 1, "1e99"));
        flags.Close();
        s.d.fromFlagFile = s.d.toFlagFile = s.dir / "flags.dbf";
        s.d.fromFlagColumn = "FF";
        s.d.toFlagColumn = "TF";
        EXPECT_EQ(ErrorOf(s.d, false),
            "'" + (s.dir / "flags.dbf") + "': the one-way flag TF of record 5 is 1e+99, not 0 or 1");
    }
    {
        // A segment whose end is no number ("nan" is none) is skipped on
        // reading: the flags and ids after it would fall on the wrong
        // segments.
        Segments s;
        PatchFirstField(s.dir / "segs.dbf", 6, "nan");
        const std::string error = ErrorOf(s.d, false);
        EXPECT_EQ(error,
            "'" + (s.dir / "segs.dbf") + "': segment records that cannot be read: 7. The network needs every segment.");
    }
}
