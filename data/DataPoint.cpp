#include "data/DataPoint.h"

#include <algorithm>
#include <cmath>

#include "data/PointSource.h"
#include "data/distance/Haversine.h"
#include "data/SpatialException.h"

CDataPoint::CDataPoint(DistanceFunc func, double x_, double y_, double weight_, double intensity_, double time_)
    : x(x_), y(y_), intensity(intensity_), weight(weight_), time(time_), distanceFunc(func)
{
}

CDataPoint::CDataPoint(DistanceFunc func, CPointSource& source)
    : x(0.0), y(0.0), intensity(1.0), weight(1.0), time(0.0), distanceFunc(func)
{
    source.Next(x, y, intensity, weight, time);
}

int CDataPoint::IsValidLocation() const
{
    try {
        distanceFunc(x, y, x, y);
    } catch (const CSpatialException&) {
        return 0;
    }
    return 1;
}

CProjectedPoint::CProjectedPoint(double x_, double y_, double weight_, double intensity_)
    : CDataPoint(EuclideanDistance, x_, y_, weight_, intensity_, 0.0)
{
}

bool CompareByX(const CDataPoint* a, const CDataPoint* b)
{
    return a->x < b->x;
}

// The row kernels call these in tight loops: plain arithmetic, no branches
// beyond what the definitions need.
double EuclideanDistance(double x1, double y1, double x2, double y2)
{
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

double ManhattanDistance(double x1, double y1, double x2, double y2)
{
    return std::fabs(x1 - x2) + std::fabs(y1 - y2);
}

namespace {
double LongitudeRadians(double lon)
{
    if (lon < 0.0)
        lon += 360.0;
    if (!(lon >= 0.0 && lon <= 360.0))
        throw CSpatialException("longtitude/latitude mismatch");
    return lon * DEGREES_TO_RADIANS;
}

double LatitudeRadians(double lat)
{
    if (!(lat >= -90.0 && lat <= 90.0))
        throw CSpatialException("latitude/longtitude mismatch");
    return lat * DEGREES_TO_RADIANS;
}
} // namespace

double GreatCircleDistance(double x1, double y1, double x2, double y2)
{
    const double lon1 = LongitudeRadians(x1);
    const double lon2 = LongitudeRadians(x2);
    const double lat1 = LatitudeRadians(y1);
    const double lat2 = LatitudeRadians(y2);
    // The row kernels of data/distance share the terms and the arithmetic
    // (bit for bit).
    return haversine::CentralAngle(GreatCircleTerms(lon1, lat1), GreatCircleTerms(lon2, lat2)) * EARTH_RADIUS_METRES;
}

haversine::Terms GreatCircleTerms(double lon, double lat)
{
    return {lon, lat, std::cos(lat), std::sin(lon * 0.5), std::cos(lon * 0.5), std::sin(lat * 0.5), std::cos(lat * 0.5)};
}

double SphericalManhattanDistance(double x1, double y1, double x2, double y2)
{
    return 0.5 * (GreatCircleDistance(x1, y1, x2, y1) + GreatCircleDistance(x1, y2, x2, y2) +
                  GreatCircleDistance(x1, y1, x1, y2) + GreatCircleDistance(x2, y1, x2, y2));
}

namespace {
[[noreturn]] void NoNetwork()
{
    throw CSpatialException("Network distance requires a street network: none has been set up.");
}
} // namespace

double NetworkDistanceFunc(double, double, double, double)
{
    NoNetwork();
}

double NetworkPathLengthFunc(double, double, double, double)
{
    NoNetwork();
}

DistanceFunc ChooseDistanceFunc(int coordinateCode, int distanceType, CNetworkDistanceSource* network)
{
    if (distanceType == DISTANCE_NETWORK)
        return DistanceFunc(NetworkDistanceFunc, network);
    if (distanceType == DISTANCE_DIRECT)
        return coordinateCode == COORD_PROJECTED ? EuclideanDistance : GreatCircleDistance;
    return coordinateCode == COORD_PROJECTED ? ManhattanDistance : SphericalManhattanDistance;
}

namespace {
// Data units in one output unit; rows by data unit, columns by output unit.
// Spherical distances are in metres, so the degrees row is the metres row.
constexpr double kDistanceFactors[6][5] = {
    {1609.344, 1852.0, 0.3048, 1000.0, 1.0},
    {5280.0, 6076.1155, 1.0, 3280.839895013123, 3.280839895013123},
    {1609.344, 1852.0, 0.3048, 1000.0, 1.0},
    {1.0, 1.1507794480235425, 0.0001893939393939394, 0.621371192237334, 0.0006213711922373339},
    {1.609344, 1.852, 0.00030480000000000004, 1.0, 0.001},
    {0.8689762419006479, 1.0, 0.00016457883369330455, 0.5399568034557235, 0.0005399568034557236},
};
constexpr double kHoursPerUnit[5] = {1.0, 24.0, 168.0, 720.0, 8760.0};
} // namespace

double DistanceUnitFactor(int dataUnit, int outputUnit)
{
    if (dataUnit < 0 || dataUnit > 5 || outputUnit < 0 || outputUnit > 4)
        throw CSpatialException("Unknown unit type");
    return kDistanceFactors[dataUnit][outputUnit];
}

double TimeUnitHours(int unit)
{
    if (unit < 0 || unit > 4)
        throw CSpatialException("Unknown unit type");
    return kHoursPerUnit[unit];
}

double TimeUnitFactor(int fromUnit, int toUnit)
{
    const double from = TimeUnitHours(fromUnit);
    const double to = TimeUnitHours(toUnit);
    return to / from;
}

void LonLatToMetres(double lon, double lat, double& east, double& north)
{
    east = GreatCircleDistance(lon, lat, 0.0, lat);
    north = GreatCircleDistance(lon, lat, lon, 0.0);
}

namespace {
// Brings a value into -limit..limit by whole turns of 360 without looping on
// huge or infinite input.
double ReduceTurns(double value)
{
    if (!std::isfinite(value))
        return value;
    if (value > 360.0 || value < -360.0) {
        double r = std::fmod(value, 360.0); // exact; keeps the sign
        // The stepwise rule stops inside -360..360 with the same remainder,
        // except that an exact multiple stays at +-360.
        if (r == 0.0)
            r = value > 0 ? 360.0 : -360.0;
        value = r;
    }
    return value;
}
} // namespace

double NormaliseLatitude(double latitude, double& longitudeShift)
{
    longitudeShift = 0.0;
    if (!std::isfinite(latitude))
        return latitude;
    latitude = ReduceTurns(latitude);
    if (latitude > 180.0) {
        latitude = 180.0 - latitude;
        longitudeShift += 180.0;
    } else if (latitude < -180.0) {
        latitude = -180.0 - latitude;
        longitudeShift += 180.0;
    }
    if (latitude > 90.0) {
        latitude = 180.0 - latitude;
        longitudeShift += 180.0;
    } else if (latitude < -90.0) {
        latitude = -180.0 - latitude;
        longitudeShift += 180.0;
    }
    return latitude;
}

double NormaliseLongitude(double longitude)
{
    if (!std::isfinite(longitude))
        return longitude;
    longitude = ReduceTurns(longitude);
    if (longitude > 180.0)
        longitude -= 360.0;
    else if (longitude < -180.0)
        longitude += 360.0;
    return longitude;
}

void AddLonLatOffset(double& longitude, double& latitude)
{
    double shift = 0.0;
    latitude = NormaliseLatitude(latitude, shift);
    longitude = NormaliseLongitude(longitude + shift);
}

void MetresToLonLat(double originLon, double originLat, double fromX, double fromY, double toX, double toY,
                    double& outLon, double& outLat)
{
    outLat = originLat + (toY - fromY) * 8.998235446029034e-06;
    double shift = 0.0;
    outLat = NormaliseLatitude(outLat, shift);
    outLon = originLon + shift +
             (toX - fromX) / (std::cos(outLat * 0.01745328251994) * 6366707.019494 * 6.2831854 / 360.0);
    outLon = NormaliseLongitude(outLon);
}

void CheckLonLat(double lon, double lat)
{
    LongitudeRadians(lon);
    LatitudeRadians(lat);
}

namespace {
// Radians of the program's degree factor back to degrees, latitudes kept
// inside -90..90 (a right angle in radians is a little over 90 of its
// degrees).
double LatitudeDegrees(double radians)
{
    return std::clamp(radians / DEGREES_TO_RADIANS, -90.0, 90.0);
}
} // namespace

void GreatCircleDestination(double lon, double lat, double direction, double distance, double& outLon, double& outLat)
{
    CheckLonLat(lon, lat);
    // The start at longitude 0: (cos lat, 0, sin lat), east (0, 1, 0), north
    // (-sin lat, 0, cos lat); the destination is start cos d + (east cos t +
    // north sin t) sin d for the central angle d and the direction t.
    const double phi = lat * DEGREES_TO_RADIANS;
    const double d = distance / EARTH_RADIUS_METRES;
    const double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double sinD = std::sin(d), cosD = std::cos(d);
    const double x = cosPhi * cosD - sinPhi * std::sin(direction) * sinD;
    const double y = std::cos(direction) * sinD;
    const double z = sinPhi * cosD + cosPhi * std::sin(direction) * sinD;
    outLat = LatitudeDegrees(std::atan2(z, std::hypot(x, y)));
    outLon = NormaliseLongitude(NormaliseLongitude(lon) + std::atan2(y, x) / DEGREES_TO_RADIANS);
}

CAzimuthalEquidistant::CAzimuthalEquidistant(double centreLon, double centreLat)
    : m_lon(NormaliseLongitude(centreLon)), m_lat(centreLat)
{
    CheckLonLat(centreLon, centreLat);
    m_sinLat = std::sin(m_lat * DEGREES_TO_RADIANS);
    m_cosLat = std::cos(m_lat * DEGREES_TO_RADIANS);
}

void CAzimuthalEquidistant::Project(double lon, double lat, double& east, double& north) const
{
    CheckLonLat(lon, lat);
    // The longitude from the centre's, across the antimeridian when shorter.
    const double lambda = NormaliseLongitude(NormaliseLongitude(lon) - m_lon) * DEGREES_TO_RADIANS;
    const double phi = lat * DEGREES_TO_RADIANS;
    // The distance by the haversine of GreatCircleDistance, the direction
    // from the centre by the spherical triangle.
    const double rho
        = haversine::CentralAngle(GreatCircleTerms(0.0, m_lat * DEGREES_TO_RADIANS), GreatCircleTerms(lambda, phi))
        * EARTH_RADIUS_METRES;
    const double cosPhi = std::cos(phi);
    const double azimuth
        = std::atan2(std::sin(lambda) * cosPhi, m_cosLat * std::sin(phi) - m_sinLat * cosPhi * std::cos(lambda));
    east = rho * std::sin(azimuth);
    north = rho * std::cos(azimuth);
}
