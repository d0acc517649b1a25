#pragma once
// Result geometry: the shapes with which routines describe a point pattern
// (the mean centre as a point, circles and ellipses, hulls, rectangles, zone
// polygons, trip lines). Each carries its feature name and vertices and writes
// itself as one feature of a GIS layer: it opens the layer output with its own
// shape type and hands over its points as (x, y) pairs.
//
// Polygon rings reach the layer clockwise (y upwards), whatever order the
// vertices were made in, so every layer format gets its outer rings in one
// orientation.
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFileOutput;
class CPointSet;

class CShape {
public:
    explicit CShape(std::string name = std::string()) : m_name(std::move(name)) {}
    virtual ~CShape() = default;

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

protected:
    // Opens the output for polygons (shape type 5) and writes the ring,
    // turned clockwise when it runs the other way.
    int WriteRing(CFileOutput& output, bool withFrequency, const std::vector<double>& ring, int frequency) const;

    std::string m_name;
};

// An ellipse (or circle) of two axis lengths about a centre, axis 1 turned
// clockwise from the x axis by the rotation in degrees.
class CEllipseShape : public CShape {
public:
    CEllipseShape(double axis1, double axis2, double centreX, double centreY, double rotationDegrees);

    // The ellipse is geographic from now on: its centre is the longitude and
    // latitude given, its axes are in metres and its vertices are carried
    // back to longitude and latitude.
    void SetCentre(double longitude, double latitude);
    // Set (the default): the vertices run clockwise for positive axes.
    void SetDirection(bool clockwise) { m_direction = clockwise; }
    // The n + 1 vertices (the last repeats the first) and the feature name;
    // 0 for n below 1 (nothing changes), else 1. Throws CSpatialException for
    // a geographic centre that is no longitude and latitude.
    int ComputeVertices(int n, const std::string& name);
    // 100 vertices named "Ell" unless computed already, then one polygon
    // feature (shape type 5).
    int Write(CFileOutput& output);
    // As Write, in a layer with a frequency column.
    int WriteWithRecord(CFileOutput& output, int frequency);

    bool AreVerticesComputed() const { return m_computed; }
    int GetVertexCount() const { return m_vertexCount; }
    // (x, y) pairs, n + 1 of them once computed.
    const std::vector<double>& GetVertices() const { return m_vertices; }
    bool IsGeographic() const { return m_geographic; }
    double GetAxis1() const { return m_axis1; }
    double GetAxis2() const { return m_axis2; }
    double GetCentreX() const { return m_centreX; }
    double GetCentreY() const { return m_centreY; }
    double GetRotation() const { return m_rotation; }

private:
    int WriteFeature(CFileOutput& output, bool withFrequency, int frequency);

    bool m_direction = true;
    double m_axis1;
    double m_axis2;
    double m_centreX;
    double m_centreY;
    double m_rotation;
    bool m_geographic = false;
    double m_longitude = 0.0;
    double m_latitude = 0.0;
    bool m_computed = false;
    int m_vertexCount = 0;
    std::vector<double> m_vertices;
};

class CPointShape : public CShape {
public:
    CPointShape(const std::string& name, double x, double y);

    // One point feature (shape type 1).
    int Write(CFileOutput& output);
    // One point feature with a value and trip attributes (a layer opened with value).
    int WriteWithRecord(CFileOutput& output, const std::string& originId, const std::string& destinationId,
                        double trips, double value);

    double GetX() const { return m_point[0]; }
    double GetY() const { return m_point[1]; }

private:
    double m_point[2];
};

// A polygon through given points or through the records of a point set.
class CPointSetPolygonShape : public CShape {
public:
    // The count points as given (not closed).
    CPointSetPolygonShape(const std::string& name, const double* xValues, const double* yValues, int count);
    // Every record of the set in set order and the first again.
    CPointSetPolygonShape(const std::string& name, const CPointSet& set);

    // One polygon feature (shape type 5).
    int Write(CFileOutput& output);

    int GetPointCount() const { return static_cast<int>(m_points.size() / 2); }
    const std::vector<double>& GetPoints() const { return m_points; }

private:
    std::vector<double> m_points;
};

class CRectangleShape : public CShape {
public:
    // The closed ring of the rectangle from (x, y) spanning width and height,
    // clockwise: (x, y), (x, y + height), (x + width, y + height),
    // (x + width, y), (x, y) for a positive width and height.
    CRectangleShape(const std::string& name, double x, double y, double width, double height);

    // One polygon feature (shape type 5) of the five vertices.
    int Write(CFileOutput& output);

    const std::vector<double>& GetVertices() const { return m_vertices; }

private:
    std::vector<double> m_vertices;
};

// A line with trip attributes (origin-destination layers).
class CAttributedShape : public CShape {
public:
    CAttributedShape(const std::string& name, const double* xValues, const double* yValues, int count);

    // One polyline feature (shape type 3, a layer with value).
    int WritePolyline(CFileOutput& output);
    // One polyline feature with its ids, trips and value (the distance in
    // layers opened with distance).
    int Write(CFileOutput& output, const std::string& originId, const std::string& destinationId, double trips,
              double value, bool withDistance);

    int GetPointCount() const { return static_cast<int>(m_points.size() / 2); }
    const std::vector<double>& GetPoints() const { return m_points; }

private:
    std::vector<double> m_points;
};

// The convex hull of a point set as a polygon.
class CConvexHullShape : public CShape {
public:
    // With a set, the hull is ConvexHull(set); without one there is none.
    explicit CConvexHullShape(const CPointSet* set = nullptr, const std::string& name = "Hull");
    ~CConvexHullShape() override;

    // One polygon feature through the hull's vertices (closed); 0 without a
    // hull or with an empty one.
    int Write(CFileOutput& output);
    // As Write, in a layer with a frequency column.
    int WriteWithRecord(CFileOutput& output, int frequency);

    const CPointSet* GetHull() const { return m_hull.get(); }

private:
    int WriteFeature(CFileOutput& output, bool withFrequency, int frequency);

    std::unique_ptr<CPointSet> m_hull;
};
