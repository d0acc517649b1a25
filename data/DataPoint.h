#pragma once
// One incident (or zone): location, intensity, weight and time, with the
// distance function of the point set that made it; the distance functions by
// coordinate system and distance type; unit conversions.
#include <string>

class CPointSource;

// What the network distances measure through: a street network.
class CNetworkDistanceSource {
public:
    virtual ~CNetworkDistanceSource() = default;
    virtual double Distance(double x1, double y1, double x2, double y2, bool pathOnly) = 0;
};

// The functions of the network measures: access leg + shortest path +
// egress leg, and the shortest-path part alone. A DistanceFunc made of one
// and a network measures through the network; called as plain functions
// they refuse (CSpatialException): there is no network to measure through.
double NetworkDistanceFunc(double x1, double y1, double x2, double y2);
double NetworkPathLengthFunc(double x1, double y1, double x2, double y2);

// Distance between two locations in a point set's measurement: a function of
// the coordinates, or, for the network distance type, the street network the
// set measures through (which the measure carries, so that nothing measures
// through a network it was not given).
class DistanceFunc {
public:
    using Plain = double (*)(double x1, double y1, double x2, double y2);

    constexpr DistanceFunc() = default;
    constexpr DistanceFunc(Plain plain) : m_plain(plain) {}
    // NetworkDistanceFunc or NetworkPathLengthFunc through the network (none:
    // every distance throws, as the plain function does).
    constexpr DistanceFunc(Plain networkFunc, CNetworkDistanceSource* network) : m_plain(networkFunc), m_network(network) {}

    double operator()(double x1, double y1, double x2, double y2) const
    {
        if (m_network)
            return m_network->Distance(x1, y1, x2, y2, m_plain == NetworkPathLengthFunc);
        return m_plain(x1, y1, x2, y2);
    }
    // The function (for a network measure the plain network function, which
    // knows no network) and the network.
    Plain Function() const { return m_plain; }
    CNetworkDistanceSource* Network() const { return m_network; }
    explicit operator bool() const { return m_plain != nullptr; }
    friend bool operator==(const DistanceFunc&, const DistanceFunc&) = default;

private:
    Plain m_plain = nullptr;
    CNetworkDistanceSource* m_network = nullptr;
};

// Coordinate codes.
enum : int { COORD_PROJECTED = 0, COORD_SPHERICAL = 1, COORD_DIRECTIONS = 2 };
// Distance types.
enum : int { DISTANCE_DIRECT = 0, DISTANCE_INDIRECT = 1, DISTANCE_NETWORK = 2 };
// Data units.
enum : int { DATA_DEGREES = 0, DATA_FEET = 1, DATA_METRES = 2, DATA_MILES = 3, DATA_KILOMETRES = 4, DATA_NAUTICAL_MILES = 5 };
// Output units.
enum : int { OUT_MILES = 0, OUT_NAUTICAL_MILES = 1, OUT_FEET = 2, OUT_KILOMETRES = 3, OUT_METRES = 4 };
// Time units.
enum : int { TIME_HOURS = 0, TIME_DAYS = 1, TIME_WEEKS = 2, TIME_MONTHS = 3, TIME_YEARS = 4 };

class CDataPoint {
public:
    // Note the order: weight before intensity.
    CDataPoint(DistanceFunc distanceFunc, double x, double y, double weight, double intensity, double time);
    // Takes the source's next record; the source's exception passes through.
    CDataPoint(DistanceFunc distanceFunc, CPointSource& source);
    virtual ~CDataPoint() = default;

    double Distance(double toX, double toY) const { return distanceFunc(x, y, toX, toY); }
    double Distance(const CDataPoint& other) const { return distanceFunc(x, y, other.x, other.y); }
    double DistanceBetween(double x1, double y1, double x2, double y2) const { return distanceFunc(x1, y1, x2, y2); }
    // 0 when the distance function refuses the record's own location (an
    // impossible longitude or latitude), else 1.
    int IsValidLocation() const;

    double x;
    double y;
    double intensity;
    double weight;
    double time;
    DistanceFunc distanceFunc;
};

// A record of a projected copy: always Euclidean, time 0.
class CProjectedPoint : public CDataPoint {
public:
    CProjectedPoint(double x, double y, double weight, double intensity);
};

// Ascending by x, for std::sort of record pointers.
bool CompareByX(const CDataPoint* a, const CDataPoint* b);

double EuclideanDistance(double x1, double y1, double x2, double y2);
double ManhattanDistance(double x1, double y1, double x2, double y2);
double GreatCircleDistance(double x1, double y1, double x2, double y2);
double SphericalManhattanDistance(double x1, double y1, double x2, double y2);
// The distance function of a point set's coordinate code and distance type;
// the network distance type measures through the network given (none: it
// refuses every distance).
DistanceFunc ChooseDistanceFunc(int coordinateCode, int distanceType, CNetworkDistanceSource* network = nullptr);

// Number of data units in one output unit; "Unknown unit type" outside the tables.
double DistanceUnitFactor(int dataUnit, int outputUnit);
// hours(to) / hours(from): the number of from-units in one to-unit.
double TimeUnitFactor(int fromUnit, int toUnit);
// Hours in one time unit.
double TimeUnitHours(int unit);

// The program's own value of the degrees-to-radians factor and Earth radius.
constexpr double DEGREES_TO_RADIANS = 0.01745328251994;
constexpr double EARTH_RADIUS_METRES = 6367449.783330617;

// Metres along the great circles to the prime meridian and to the equator:
// not a projection. Only an offset about one location means anything: its
// values go back to MetresToLonLat with that location as the origin. To
// compare two locations in metres, project both with one
// CAzimuthalEquidistant.
void LonLatToMetres(double lon, double lat, double& east, double& north);
void MetresToLonLat(double originLon, double originLat, double fromX, double fromY, double toX, double toY,
                    double& outLon, double& outLat);
// Throws GreatCircleDistance's exception for a longitude or latitude it
// refuses.
void CheckLonLat(double lon, double lat);
// The location reached from (lon, lat) by `distance` metres along the great
// circle that leaves it in the direction given (radians anticlockwise from
// east, as atan2(north, east)), on the sphere of GreatCircleDistance, which
// measures the distance back; normalised. From a pole, east is the
// direction of the meridian 90 degrees east of the longitude given.
void GreatCircleDestination(double lon, double lat, double direction, double distance, double& outLon, double& outLat);

// The azimuthal equidistant projection about a centre on the sphere of
// GreatCircleDistance: east and north in metres, each location at its
// great-circle distance from the centre in its direction from it. Distances
// between two other locations within r kilometres of the centre are kept to
// about (r / 6367)^2 / 6 of their length (0.1 % at 500 km). Longitudes wrap
// across the antimeridian; the centre may be a pole (east then points along
// the meridian 90 degrees east of the centre's longitude).
class CAzimuthalEquidistant {
public:
    CAzimuthalEquidistant(double centreLon, double centreLat);
    // East and north of a location; GreatCircleDistance's exception for a
    // longitude or latitude it refuses.
    void Project(double lon, double lat, double& east, double& north) const;
    double CentreLon() const { return m_lon; }
    double CentreLat() const { return m_lat; }

private:
    double m_lon, m_lat;
    double m_sinLat, m_cosLat;
};
// Folds a latitude over the poles into -90..90; the shift (0, 180, 360...) is
// for the caller to add to the longitude.
double NormaliseLatitude(double latitude, double& longitudeShift);
double NormaliseLongitude(double longitude);
void AddLonLatOffset(double& longitude, double& latitude);
