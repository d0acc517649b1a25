// Result geometry written as layer features: the points each shape hands to
// the layer (read back from BNA text, which keeps them as given), clockwise
// outer rings in every format, names and attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "data/geometry/ConvexHull.h"
#include "data/DataPoint.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"
#include "data/geometry/Ring.h"
#include "data/formats/ShapeFile.h"
#include "data/SpatialException.h"
#include "platform/NumberText.h"
#include "tests/support/PointSources.h"
#include "tests/support/TestFolder.h"

namespace {
// The list holds x and y in turn, so a feature with a count of 5 or -5 has ten numbers, provided
// the file was not cut short.
struct Feature {
    std::string name;
    int count = 0; // as written: negative for polylines
    std::vector<double> points;
};

// The features of a BNA file.
std::vector<Feature> ReadBna(const std::string& path)
{
    // Each pass takes one header line and the vertex lines it announces. Any line that is not a
    // quoted header ends the reading and returns what was gathered, so callers assert the number
    // of features before they index them.
    std::vector<Feature> features;
    std::istringstream in(ReadFileBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Feature f;
        // The search runs from the end, so a name that itself contains a quote and comma stays
        // whole. For "RBox",5 the closing quote is at 5: the name is the 4 characters from 1 and
        // the count starts at 7.
        const std::size_t close = line.rfind("\",");
        if (line.empty() || line[0] != '"' || close == std::string::npos)
            break;
        f.name = line.substr(1, close - 1);
        f.count = std::stoi(line.substr(close + 2));
        // The count is tested before getline runs, so the next feature's header is not swallowed
        // after the last vertex. A file that ends early leaves fewer points than the count says.
        for (int i = 0; i < std::abs(f.count) && std::getline(in, line); ++i) {
            double x = 0, y = 0;
            const std::size_t comma = line.find(',');
            ScanDouble(line.substr(0, comma), x);
            ScanDouble(line.substr(comma + 1), y);
            f.points.push_back(x);
            f.points.push_back(y);
        }
        features.push_back(f);
    }
    return features;
}

// Twice the signed area, positive for a counter-clockwise ring and negative for a clockwise one.
// The ring may be open or closed, as a repeated first vertex adds nothing to the sum.
double Area2(const std::vector<double>& ring)
{
    return RingArea2(ring.data(), 0, static_cast<int>(ring.size() / 2));
}

// Every record gets weight and intensity 1, so only the coordinates and their units differ between
// sets.
std::unique_ptr<CPointSet> Set(const std::vector<std::pair<double, double>>& xy, int coordinateCode = COORD_PROJECTED,
                               int dataUnit = DATA_METRES)
{
    std::vector<TestRecord> records;
    for (auto [x, y] : xy)
        records.push_back({x, y, 1.0, 1.0, 0.0});
    TestSource source(records, coordinateCode, DISTANCE_DIRECT, dataUnit, TIME_DAYS);
    return std::make_unique<CPointSet>(source);
}
} // namespace

TEST(Ring, AreaOrientationAndRectangles)
{
    std::vector<double> ring = {0, 0, 2, 0, 2, 1, 0, 1};
    // The ring runs counter-clockwise around a 2 by 1 rectangle: twice the area of 2, with a
    // positive sign.
    EXPECT_DOUBLE_EQ(Area2(ring), 4.0);
    // The result tells whether the ring was turned. Vertices are reversed as x, y pairs, so (0, 1)
    // comes first; the second call finds a clockwise ring and changes nothing.
    EXPECT_TRUE(OrientClockwise(ring));
    EXPECT_EQ(ring, (std::vector<double>{0, 1, 2, 1, 2, 0, 0, 0}));
    EXPECT_FALSE(OrientClockwise(ring));
    // Points on one line enclose no area and so have no direction: they must stay in their order.
    std::vector<double> flat = {0, 0, 1, 1, 2, 2};
    EXPECT_FALSE(OrientClockwise(flat));
    EXPECT_EQ(flat, (std::vector<double>{0, 0, 1, 1, 2, 2}));
    // Five vertices, since the first corner is repeated at the end. The ring climbs the left side
    // first, from (1, 2) to (1, 8), which makes it clockwise.
    double r[10];
    MakeRectangleRing(1, 2, 4, 8, r);
    EXPECT_EQ(std::vector<double>(r, r + 10), (std::vector<double>{1, 2, 1, 8, 4, 8, 4, 2, 1, 2}));
    EXPECT_LT(RingArea2(r, 0, 5), 0.0);
}

TEST(CRectangleShape, RingIsClosedAndClockwise)
{
    struct Case {
        double x, y, width, height;
        std::vector<double> ring;
    };
    const Case cases[] = {
        {0, 0, 2, 1, {0, 0, 0, 1, 2, 1, 2, 0, 0, 0}},
        // Negative sizes span the same ground the other way: still clockwise.
        {2, 1, -2, -1, {0, 0, 0, 1, 2, 1, 2, 0, 0, 0}},
        {0, 1, 2, -1, {2, 0, 2, 1, 0, 1, 0, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        CRectangleShape rect("Box", c.x, c.y, c.width, c.height);
        const std::vector<double>& v = rect.GetVertices();
        EXPECT_EQ(v.size(), 10u);
        EXPECT_EQ(v[0], v[8]);
        EXPECT_EQ(v[1], v[9]);
        EXPECT_LT(Area2(v), 0.0);
        // The starting corner is pinned only for positive sizes; for the others the test asks just
        // for a closed ring with negative area.
        if (c.width > 0 && c.height > 0) {
            EXPECT_EQ(v, c.ring);
        }
    }
    TestFolder dir;
    {
        // The writer lives in an inner block so that it is destroyed before the file is read back;
        // the other tests do the same. Format 4 is read here as BNA, while later tests use 8 for
        // MIF/MID and 2 for a shapefile.
        CFileOutput out("R", dir / "rect", 4);
        CRectangleShape rect("Box", 0, 0, 2, 1);
        EXPECT_EQ(rect.Write(out), 1);
        // Types are numbered as in shapefiles, even for BNA output: 5 is a polygon, 3 a polyline
        // and 1 a point.
        EXPECT_EQ(out.GetShapeType(), 5);
    }
    const auto features = ReadBna(dir / "rect.bna");
    ASSERT_EQ(features.size(), 1u);
    // The written name is the layer's name followed by the shape's own: "R" and "Box".
    EXPECT_EQ(features[0].name, "RBox");
    EXPECT_EQ(features[0].count, 5);
    EXPECT_EQ(features[0].points, (std::vector<double>{0, 0, 0, 1, 2, 1, 2, 0, 0, 0}));
}

TEST(CEllipseShape, VerticesOfACircle)
{
    // The constructor takes whole axis lengths, so axes of 2 give a circle of radius 1 with vertex
    // 0 at (1, 0).
    CEllipseShape circle(2, 2, 0, 0, 0);
    EXPECT_FALSE(circle.AreVerticesComputed());
    // A count of 0 is refused and must leave the shape uncomputed, so that a later call can still
    // succeed.
    EXPECT_EQ(circle.ComputeVertices(0, "x"), 0);
    EXPECT_FALSE(circle.AreVerticesComputed());
    ASSERT_EQ(circle.ComputeVertices(100, "C"), 1);
    const std::vector<double>& v = circle.GetVertices();
    // 100 vertices and the repeated first one make 101 pairs, or 202 numbers; GetVertexCount
    // leaves the closing vertex out.
    ASSERT_EQ(v.size(), 202u);
    EXPECT_EQ(circle.GetVertexCount(), 100);
    EXPECT_DOUBLE_EQ(v[0], 1.0);
    EXPECT_DOUBLE_EQ(v[1], 0.0);
    // A quarter turn clockwise from (1, 0) is (0, -1). Here an angle off by 1e-6 moves x by 1e-6
    // but y only by about 5e-13, hence the two tolerances.
    EXPECT_NEAR(v[50], 0.0, 1e-6); // vertex 25
    EXPECT_NEAR(v[51], -1.0, 1e-12);
    EXPECT_EQ(v[200], v[0]);
    EXPECT_EQ(v[201], v[1]);
    EXPECT_LT(Area2(v), 0.0); // clockwise
    EXPECT_EQ(circle.GetName(), "C");
}

TEST(CEllipseShape, AxesRotationAndDirection)
{
    struct Case {
        double axis1, axis2, rotation;
        // Both vertices are offsets from the centre (10, 20). With axes 4 and 2 turned by 90
        // degrees, half of axis 1 points down to (0, -2), and a quarter turn further clockwise
        // half of axis 2 reaches (-1, 0).
        double x0, y0;   // vertex 0
        double xq, yq;   // vertex n / 4 with the direction set
    };
    // Axis 1 turns clockwise from the x axis by the rotation.
    const Case cases[] = {
        {4, 2, 0, 2, 0, 0, -1},
        {4, 2, 90, 0, -2, -1, 0},
        {4, 2, 30, 2 * std::cos(0.5235988), -2 * std::sin(0.5235988), -std::sin(0.5235988), -std::cos(0.5235988)},
    };
    for (const Case& c : cases) {
        CEllipseShape e(c.axis1, c.axis2, 10, 20, c.rotation);
        e.ComputeVertices(8, "E");
        const std::vector<double>& v = e.GetVertices();
        EXPECT_NEAR(v[0], 10 + c.x0, 1e-6) << c.rotation;
        EXPECT_NEAR(v[1], 20 + c.y0, 1e-6) << c.rotation;
        // With 8 vertices the quarter turn is vertex 2, stored at indices 4 and 5.
        EXPECT_NEAR(v[4], 10 + c.xq, 1e-6) << c.rotation;
        EXPECT_NEAR(v[5], 20 + c.yq, 1e-6) << c.rotation;
        EXPECT_LT(Area2(v), 0.0);
        CEllipseShape other(c.axis1, c.axis2, 10, 20, c.rotation);
        // The direction is chosen before the vertices are computed. Running the other way puts
        // vertex 2 on the opposite side of the centre, so its offset changes sign.
        other.SetDirection(false);
        other.ComputeVertices(8, "E");
        EXPECT_NEAR(other.GetVertices()[4], 10 - c.xq, 1e-6);
        EXPECT_GT(Area2(other.GetVertices()), 0.0); // counter-clockwise as computed
    }
}

TEST(CEllipseShape, WriteNamesAndOrientsTheRing)
{
    TestFolder dir;
    {
        CFileOutput out("SDE", dir / "ell", 4);
        CEllipseShape plain(2, 1, 5, 5, 0);
        // Write computes the vertices itself when the caller has not: 100 of them, under the name
        // "Ell".
        EXPECT_EQ(plain.Write(out), 1);
        EXPECT_EQ(plain.GetVertexCount(), 100);
        CEllipseShape named(2, 1, 5, 5, 0);
        named.SetDirection(false); // computed counter-clockwise by the caller
        named.ComputeVertices(12, "Mine");
        // Vertices computed earlier are kept, with their number and name; only their order is
        // turned for the file, which is why both features below have negative area.
        EXPECT_EQ(named.Write(out), 1);
    }
    const auto features = ReadBna(dir / "ell.bna");
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(features[0].name, "SDEEll");
    EXPECT_EQ(features[0].count, 101);
    EXPECT_EQ(features[1].name, "SDEMine");
    EXPECT_EQ(features[1].count, 13);
    for (const Feature& f : features) {
        EXPECT_LT(Area2(f.points), 0.0) << f.name;
        EXPECT_EQ(f.points[0], f.points[f.points.size() - 2]);
    }
    {
        // With a frequency column (interchange layer with FREQ).
        CFileOutput out("SDE", dir / "freq", 8);
        CEllipseShape e(2, 1, 5, 5, 0);
        EXPECT_EQ(e.WriteWithRecord(out, 42), 1);
    }
    // The whole record is compared, so the blanks around 42 and the line end are part of what must
    // not change.
    EXPECT_EQ(ReadFileBytes(dir / "freq.mid"), "\"SDEEll\",  42 \r\n");
}

TEST(CEllipseShape, GeographicCentreAndMetres)
{
    // An ellipse of axes 2000 m and 1000 m about (-75, 40): its vertices are
    // longitudes and latitudes whose distances from the centre are the half axes.
    CEllipseShape e(2000, 1000, -75, 40, 0);
    e.SetCentre(-75, 40);
    EXPECT_TRUE(e.IsGeographic());
    // Four vertices fall at east, south, west and north. The half axes are 1000 m and 500 m, and
    // both distance tolerances below are 0.5 percent of them.
    ASSERT_EQ(e.ComputeVertices(4, "G"), 1);
    const std::vector<double>& v = e.GetVertices();
    EXPECT_NEAR(GreatCircleDistance(-75, 40, v[0], v[1]), 1000, 5);   // along the parallel
    EXPECT_NEAR(v[1], 40, 1e-9);
    EXPECT_GT(v[0], -75);
    EXPECT_NEAR(GreatCircleDistance(-75, 40, v[2], v[3]), 500, 2.5); // vertex 1: south (clockwise)
    EXPECT_LT(v[3], 40);
    EXPECT_NEAR(v[2], -75, 1e-9);
    CEllipseShape bad(2, 2, 0, 0, 0);
    // SetCentre accepts the impossible latitude 95; the exception comes only when vertices are
    // computed.
    bad.SetCentre(0, 95);
    EXPECT_THROW(bad.ComputeVertices(4, "G"), CSpatialException);
}

TEST(CPointShape, PlainAndWithTripAttributes)
{
    TestFolder dir;
    {
        CFileOutput out("MC", dir / "mc", 4);
        CPointShape p("Mean", 1.5, -2.5);
        EXPECT_EQ(p.Write(out), 1);
        EXPECT_EQ(out.GetShapeType(), 1);
    }
    const auto features = ReadBna(dir / "mc.bna");
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].name, "MCMean");
    EXPECT_EQ(features[0].points, (std::vector<double>{1.5, -2.5}));
    {
        CFileOutput out("ODTrips", dir / "od", 4);
        CPointShape p("Zone", 3, 4);
        EXPECT_EQ(p.WriteWithRecord(out, "A", "B", 12, 0.5), 1);
    }
    CDbfFile table;
    ASSERT_TRUE(table.Open(dir / "od.dbf", true));
    // Text columns of a DBF table are padded with blanks to a fixed width, so only the start is
    // compared.
    EXPECT_EQ(table.ReadText(0, 0).substr(0, 2), "A ");
    EXPECT_DOUBLE_EQ(table.ReadDouble(0, 2), 3);
    EXPECT_DOUBLE_EQ(table.ReadDouble(0, 6), 12);
}

TEST(CPointSetPolygonShape, FromPointsAndFromASet)
{
    const double xs[] = {0, 1, 1}, ys[] = {0, 0, 1};
    CPointSetPolygonShape given("T", xs, ys, 3);
    EXPECT_EQ(given.GetPoints(), (std::vector<double>{0, 0, 1, 0, 1, 1})); // as given, not closed
    auto set = Set({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Built from a set, the polygon repeats the first point at the end, so 4 points become 5; an
    // empty set has nothing to repeat and stays at 0.
    CPointSetPolygonShape closed("Zone", *set);
    EXPECT_EQ(closed.GetPointCount(), 5);
    EXPECT_EQ(closed.GetPoints(), (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1, 0, 0}));
    auto none = Set({});
    EXPECT_EQ(CPointSetPolygonShape("E", *none).GetPointCount(), 0);

    TestFolder dir;
    {
        CFileOutput out("P", dir / "poly", 4);
        EXPECT_EQ(given.Write(out), 1);
        EXPECT_EQ(closed.Write(out), 1);
    }
    const auto features = ReadBna(dir / "poly.bna");
    ASSERT_EQ(features.size(), 2u);
    // Writing reverses the order but does not close the ring: the three given points remain three.
    EXPECT_EQ(features[0].points, (std::vector<double>{1, 1, 1, 0, 0, 0})); // turned clockwise
    EXPECT_EQ(features[1].points, (std::vector<double>{0, 0, 0, 1, 1, 1, 1, 0, 0, 0}));
}

TEST(CAttributedShape, LinesWithTripAttributes)
{
    TestFolder dir;
    const double xs[] = {0, 10, 20}, ys[] = {0, 5, 0};
    CAttributedShape line("1", xs, ys, 3);
    EXPECT_EQ(line.GetPoints(), (std::vector<double>{0, 0, 10, 5, 20, 0}));
    {
        CFileOutput out("ODTrips", dir / "trips", 8);
        EXPECT_EQ(line.Write(out, "Z1", "Z2", 40, 22.5, true), 1);
        // The same line without trip attributes still fills a record, with empty texts, so the
        // table keeps one row for each line.
        EXPECT_EQ(line.WritePolyline(out), 1);
        EXPECT_EQ(out.GetShapeType(), 3);
    }
    EXPECT_EQ(ReadFileBytes(dir / "trips.mid"), "\"ODTrips1\",\"Z1\",\"Z2\",  40.0000000000,  22.5000000000\r\n"
                                                "\"ODTrips1\",\"\",\"\",0.0000000000,\r\n");
    const std::string mif = ReadFileBytes(dir / "trips.mif");
    EXPECT_NE(mif.find("Pline 3\r\n0.0000000000 0.0000000000\r\n10.0000000000 5.0000000000\r\n"), std::string::npos);
    {
        CFileOutput out("Path", dir / "path", 2);
        EXPECT_EQ(line.WritePolyline(out), 1);
    }
    CShapeFile shp;
    ASSERT_TRUE(shp.Open(dir / "path", true));
    int count, parts;
    std::unique_ptr<int[]> starts;
    auto points = shp.ReadShape(0, count, parts, starts);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<double>(points.get(), points.get() + 6), (std::vector<double>{0, 0, 10, 5, 20, 0}));
}

TEST(CConvexHullShape, ClosedClockwiseHull)
{
    TestFolder dir;
    // The last two points lie inside the rectangle, so the hull keeps four corners, not counting
    // the closing one.
    auto set = Set({{0, 0}, {4, 0}, {4, 3}, {0, 3}, {2, 1}, {1, 2}});
    {
        CFileOutput out("CH", dir / "hull", 4);
        CConvexHullShape none;
        // A hull without points writes nothing and must not open the output either.
        EXPECT_EQ(none.Write(out), 0);
        EXPECT_FALSE(out.IsOpen());
        CConvexHullShape hull(set.get());
        EXPECT_EQ(hull.GetName(), "Hull");
        ASSERT_NE(hull.GetHull(), nullptr);
        EXPECT_EQ(hull.GetHull()->GetCount(), 4);
        EXPECT_EQ(hull.Write(out), 1);
        auto empty = Set({});
        CConvexHullShape nothing(empty.get(), "Empty");
        EXPECT_EQ(nothing.Write(out), 0);
    }
    const auto features = ReadBna(dir / "hull.bna");
    ASSERT_EQ(features.size(), 1u);
    EXPECT_EQ(features[0].name, "CHHull");
    // The ring starts at the top left corner and runs right along the top, with the first corner
    // repeated as the fifth vertex.
    EXPECT_EQ(features[0].points, (std::vector<double>{0, 3, 4, 3, 4, 0, 0, 0, 0, 3}));
    {
        // The shapefile gets the same clockwise ring.
        CFileOutput out("CH", dir / "hull", 2);
        CConvexHullShape hull(set.get(), "H2");
        EXPECT_EQ(hull.WriteWithRecord(out, 6), 1);
    }
    CShapeFile shp;
    ASSERT_TRUE(shp.Open(dir / "hull", true));
    int count, parts;
    std::unique_ptr<int[]> starts;
    auto points = shp.ReadShape(0, count, parts, starts);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(std::vector<double>(points.get(), points.get() + 10), (std::vector<double>{0, 3, 4, 3, 4, 0, 0, 0, 0, 3}));
    EXPECT_EQ(shp.ReadAttributeValue(0, 2), 6); // FREQ
}
