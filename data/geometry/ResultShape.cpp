/*
 * Builds the outlines of result shapes as flat x, y arrays and hands them to a CFileOutput.
 * Ellipses, point-set polygons, rectangles and convex hulls go through WriteRing, which orients a
 * copy of the ring, opens the output and writes it; points and attributed shapes open the output
 * and write directly. The ellipse computes its vertices on request or at the first write, whereas
 * the hull is found in its constructor. The write methods pass on the result of the output's write
 * call.
 */
#include "data/geometry/ResultShape.h"

#include <cmath>

#include "data/geometry/ConvexHull.h"
#include "data/DataPoint.h"
#include "data/formats/FileOutput.h"
#include "data/PointSet.h"
#include "data/geometry/Ring.h"

namespace {
constexpr double kPi = 3.1415927;                         // the program's value of pi for shapes
constexpr double kDegreesToRadians = 0.01745329277777778; // kPi / 180

// Gives x0, y0, x1, y1 and so on, the layout the output's write calls take. For a count of 0 or
// less the arrays are not read.
std::vector<double> Interleave(const double* xValues, const double* yValues, int count)
{
    std::vector<double> points;
    if (count <= 0)
        return points;
    points.reserve(2 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        points.push_back(xValues[i]);
        points.push_back(yValues[i]);
    }
    return points;
}

int PointCount(const std::vector<double>& points)
{
    return static_cast<int>(points.size() / 2);
}
} // namespace

int CShape::WriteRing(CFileOutput& output, bool withFrequency, const std::vector<double>& ring, int frequency) const
{
    // OrientClockwise works in place, so it gets a copy and the caller's ring keeps its order.
    std::vector<double> clockwise = ring;
    OrientClockwise(clockwise);
    output.Open(5, false, false, withFrequency);
    return output.WriteShape(m_name, PointCount(clockwise), clockwise.data(), frequency);
}

// ---------------------------------------------------------------------------
// CEllipseShape

CEllipseShape::CEllipseShape(double axis1, double axis2, double centreX, double centreY, double rotationDegrees)
    : m_axis1(axis1), m_axis2(axis2), m_centreX(centreX), m_centreY(centreY), m_rotation(rotationDegrees)
{
}

// The centre is kept twice: m_centreX and m_centreY are what ComputeVertices projects, m_longitude
// and m_latitude the reference for converting back. Vertices already computed are not touched, so
// this has to come before ComputeVertices.
void CEllipseShape::SetCentre(double longitude, double latitude)
{
    m_geographic = true;
    m_longitude = longitude;
    m_latitude = latitude;
    m_centreX = longitude;
    m_centreY = latitude;
}

// Fills m_vertices with n + 1 points, the last repeating the first. Returns 0 and leaves the shape
// as it was when n is below 1, else 1.
int CEllipseShape::ComputeVertices(int n, const std::string& name)
{
    if (n < 1)
        return 0;
    const double s = m_rotation * kDegreesToRadians;
    // The axes are full lengths, so an axis of 10 reaches 5 from the centre.
    const double a = m_axis1 / 2;
    const double b = m_axis2 / 2;
    double centreX = m_centreX, centreY = m_centreY;
    // A geographic ellipse is laid out in metres around the projected centre, so its axes count as
    // metres, and each vertex is then converted back.
    if (m_geographic)
        LonLatToMetres(m_centreX, m_centreY, centreX, centreY);
    std::vector<double> vertices(2 * (static_cast<std::size_t>(n) + 1));
    for (int k = 0; k <= n; ++k) {
        double t = 0.0;
        // The first and last vertices both use t = 0, so the ring closes exactly; the sine of 2 *
        // kPi is not quite 0. With n = 4, t runs 0, kPi / 2, kPi, 3 kPi / 2, 0, and m_direction
        // swaps the second and fourth.
        if (k > 0 && k < n)
            t = 2 * kPi * (m_direction ? n - k : k) / n;
        // A positive rotation turns the ellipse clockwise with y upwards: at t = 0 and 90 degrees
        // the vertex lies at about (0, -a) from the centre.
        double x = std::cos(t) * std::cos(s) * a + std::sin(t) * std::sin(s) * b + centreX;
        double y = std::sin(t) * std::cos(s) * b - std::cos(t) * std::sin(s) * a + centreY;
        if (m_geographic)
            MetresToLonLat(m_longitude, m_latitude, centreX, centreY, x, y, x, y);
        vertices[2 * static_cast<std::size_t>(k)] = x;
        vertices[2 * static_cast<std::size_t>(k) + 1] = y;
    }
    m_vertices.swap(vertices);
    // The closing vertex is not counted here, while WriteRing takes its count from the array and
    // includes it.
    m_vertexCount = n;
    m_name = name;
    m_computed = true;
    return 1;
}

int CEllipseShape::WriteFeature(CFileOutput& output, bool withFrequency, int frequency)
{
    // Without an earlier ComputeVertices the ellipse gets 100 vertices, and its name becomes
    // "Ell".
    if (!m_computed)
        ComputeVertices(100, "Ell");
    return WriteRing(output, withFrequency, m_vertices, frequency);
}

int CEllipseShape::Write(CFileOutput& output)
{
    return WriteFeature(output, false, 0);
}

int CEllipseShape::WriteWithRecord(CFileOutput& output, int frequency)
{
    return WriteFeature(output, true, frequency);
}

// ---------------------------------------------------------------------------
// CPointShape

CPointShape::CPointShape(const std::string& name, double x, double y) : CShape(name), m_point{x, y}
{
}

int CPointShape::Write(CFileOutput& output)
{
    output.Open(1, false, false, false);
    return output.WriteShape(m_name, 1, m_point, 0);
}

// The second flag given to Open is set here and not in Write, to go with the attributes written
// after it.
int CPointShape::WriteWithRecord(CFileOutput& output, const std::string& originId, const std::string& destinationId,
                                 double trips, double value)
{
    output.Open(1, true, false, false);
    return output.WriteShapeWithAttributes(m_name, 1, m_point, value, originId, destinationId, trips);
}

// ---------------------------------------------------------------------------
// CPointSetPolygonShape

CPointSetPolygonShape::CPointSetPolygonShape(const std::string& name, const double* xValues, const double* yValues,
                                             int count)
    : CShape(name), m_points(Interleave(xValues, yValues, count))
{
}

// Closes the ring by repeating the first point, so 3 points give 4 vertices. The constructor from
// arrays adds no such vertex; there the caller's points are kept as given. An empty set has no
// first point to repeat and leaves the ring empty.
CPointSetPolygonShape::CPointSetPolygonShape(const std::string& name, const CPointSet& set) : CShape(name)
{
    const int n = set.GetCount();
    if (n == 0)
        return;
    m_points.reserve(2 * (static_cast<std::size_t>(n) + 1));
    for (const CDataPoint& p : set.Points()) {
        m_points.push_back(p.x);
        m_points.push_back(p.y);
    }
    m_points.push_back(set.GetPoint(0)->x);
    m_points.push_back(set.GetPoint(0)->y);
}

int CPointSetPolygonShape::Write(CFileOutput& output)
{
    return WriteRing(output, false, m_points, 0);
}

// ---------------------------------------------------------------------------
// CRectangleShape

CRectangleShape::CRectangleShape(const std::string& name, double x, double y, double width, double height)
    : CShape(name), m_vertices(10)
{
    // The ring is written through a raw pointer, so m_vertices is sized beforehand to 10 numbers,
    // five x, y pairs. The call takes two opposite corners, not a width and height.
    MakeRectangleRing(x, y, x + width, y + height, m_vertices.data());
    OrientClockwise(m_vertices);
}

int CRectangleShape::Write(CFileOutput& output)
{
    return WriteRing(output, false, m_vertices, 0);
}

// ---------------------------------------------------------------------------
// CAttributedShape

CAttributedShape::CAttributedShape(const std::string& name, const double* xValues, const double* yValues, int count)
    : CShape(name), m_points(Interleave(xValues, yValues, count))
{
}

int CAttributedShape::WritePolyline(CFileOutput& output)
{
    output.Open(3, true, false, false);
    return output.WriteShape(m_name, GetPointCount(), m_points.data(), 0);
}

// withDistance goes only to Open; value is passed on either way.
int CAttributedShape::Write(CFileOutput& output, const std::string& originId, const std::string& destinationId,
                            double trips, double value, bool withDistance)
{
    output.Open(3, true, withDistance, false);
    return output.WriteShapeWithAttributes(m_name, GetPointCount(), m_points.data(), value, originId, destinationId,
                                           trips);
}

// ---------------------------------------------------------------------------
// CConvexHullShape

CConvexHullShape::CConvexHullShape(const CPointSet* set, const std::string& name) : CShape(name)
{
    // The hull is a new set owned by this shape, so the input set is not needed after
    // construction. A null set leaves m_hull empty.
    if (set)
        m_hull = ConvexHull(*set);
}

// Defined here, where CPointSet is a complete type, as deleting the hull requires.
CConvexHullShape::~CConvexHullShape() = default;

int CConvexHullShape::WriteFeature(CFileOutput& output, bool withFrequency, int frequency)
{
    // Returns before the output is opened when there is no hull to write.
    if (!m_hull || m_hull->GetCount() == 0)
        return 0;
    // Used only to interleave and close the hull's points. A hull of two points A and B becomes
    // the ring A, B, A.
    CPointSetPolygonShape ring(m_name, *m_hull);
    return WriteRing(output, withFrequency, ring.GetPoints(), frequency);
}

int CConvexHullShape::Write(CFileOutput& output)
{
    return WriteFeature(output, false, 0);
}

int CConvexHullShape::WriteWithRecord(CFileOutput& output, int frequency)
{
    return WriteFeature(output, true, frequency);
}
