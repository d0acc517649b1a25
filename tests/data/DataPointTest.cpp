// Point records, distance functions and unit conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/DataPoint.h"
#include "data/PointSource.h"
#include "data/SpatialException.h"

namespace {
// Gives the text of the CSpatialException that f throws, or an empty string when it returns
// normally, so one table can hold both refused and accepted input. Other exception types pass
// through and fail the test.
std::string ErrorOf(DistanceFunc f, double x1, double y1, double x2, double y2)
{
    try {
        f(x1, y1, x2, y2);
    } catch (const CSpatialException& e) {
        return e.what();
    }
    return "";
}
} // namespace

TEST(DistanceFunctions, PlaneDistances)
{
    // Steps of (3, 4) and (-3, -4) both give 5, so the sign of a difference doesn't matter; the
    // Manhattan distance adds the sizes, 3 + 4 = 7.
    EXPECT_DOUBLE_EQ(EuclideanDistance(0, 0, 3, 4), 5.0);
    EXPECT_DOUBLE_EQ(EuclideanDistance(-1, -1, -4, -5), 5.0);
    EXPECT_DOUBLE_EQ(ManhattanDistance(0, 0, 3, -4), 7.0);
    EXPECT_DOUBLE_EQ(EuclideanDistance(2, 2, 2, 2), 0.0);
}

// One degree is the radius times the program's own degree factor, 111132.90 m. With pi / 180 it
// would be 111132.96, outside the 0.05 allowed. The same factor makes half the circumference about
// 11.5 m shorter than pi times the radius, which is why the antipodes are given 20 m.
TEST(DistanceFunctions, GreatCircleUsesTheProgramsConstants)
{
    EXPECT_DOUBLE_EQ(GreatCircleDistance(0, 0, 1, 0), 6367449.783330617 * 0.01745328251994);
    EXPECT_NEAR(GreatCircleDistance(0, 0, 1, 0), 111132.9, 0.05);
    EXPECT_NEAR(GreatCircleDistance(0, 0, 0, 1), 111132.9, 0.05);
    // -190 is taken as 170.
    EXPECT_DOUBLE_EQ(GreatCircleDistance(-190, 10, 170, 10), 0.0);
    // On a sphere a degree of latitude is as long at the pole as at the equator.
    EXPECT_NEAR(GreatCircleDistance(0, 90.0, 0, 89.0), GreatCircleDistance(0, 0, 0, 1), 1e-6);
    // Antipodes: half the circumference, no NaN from rounding.
    EXPECT_NEAR(GreatCircleDistance(0, 0, 180, 0), M_PI * 6367449.783330617, 20.0);
    EXPECT_FALSE(std::isnan(GreatCircleDistance(-180, 0, 0, 0)));
}

TEST(DistanceFunctions, ImpossibleCoordinatesAreRefused)
{
    struct Case {
        double x1, y1;
        const char* error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits themselves are accepted, 360 and 90 with either sign, and anything beyond them is
    // refused, as is NaN, which a plain "greater than" test would let through. The message names
    // the coordinate that failed and is compared letter for letter, spelling included. The second
    // point is a valid (0, 0) throughout, so the error comes from the first.
    const Case cases[] = {
        {361, 0, "longtitude/latitude mismatch"},  {-361, 0, "longtitude/latitude mismatch"},
        {0, 90.0001, "latitude/longtitude mismatch"}, {0, -90.5, "latitude/longtitude mismatch"},
        {nan, 0, "longtitude/latitude mismatch"},  {0, nan, "latitude/longtitude mismatch"},
        {360, 90, ""},                             {-360, -90, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(GreatCircleDistance, c.x1, c.y1, 0, 0), c.error) << c.x1 << "," << c.y1;
}

TEST(DistanceFunctions, SphericalManhattan)
{
    // On one meridian the two routes are the great circle.
    EXPECT_NEAR(SphericalManhattanDistance(10, 20, 10, 35), GreatCircleDistance(10, 20, 10, 35), 1e-6);
    // The mean of the two routes round the corner: along one parallel and one meridian, or the
    // meridian first. They differ in length because two degrees of longitude are shorter at
    // latitude 40 than at the equator.
    const double expected = 0.5 * (GreatCircleDistance(0, 0, 2, 0) + GreatCircleDistance(0, 40, 2, 40) +
                                   GreatCircleDistance(0, 0, 0, 40) + GreatCircleDistance(2, 0, 2, 40));
    EXPECT_DOUBLE_EQ(SphericalManhattanDistance(0, 0, 2, 40), expected);
    EXPECT_GT(SphericalManhattanDistance(0, 0, 2, 40), GreatCircleDistance(0, 0, 2, 40));
}

TEST(DistanceFunctions, ChoiceByCoordinateCodeAndDistanceType)
{
    struct Case {
        int coord, type;
        DistanceFunc expected;
    };
    // The odd codes fix the fallbacks: coordinate code 7 is treated as spherical, and distance
    // type 5 as indirect. A network distance is chosen whatever the coordinates are.
    const Case cases[] = {
        {COORD_PROJECTED, DISTANCE_DIRECT, EuclideanDistance},     {COORD_SPHERICAL, DISTANCE_DIRECT, GreatCircleDistance},
        {COORD_DIRECTIONS, DISTANCE_DIRECT, GreatCircleDistance},  {7, DISTANCE_DIRECT, GreatCircleDistance},
        {COORD_PROJECTED, DISTANCE_INDIRECT, ManhattanDistance},   {COORD_SPHERICAL, DISTANCE_INDIRECT, SphericalManhattanDistance},
        {COORD_PROJECTED, 5, ManhattanDistance},                   {COORD_DIRECTIONS, 5, SphericalManhattanDistance},
        {COORD_PROJECTED, DISTANCE_NETWORK, NetworkDistanceFunc},  {COORD_SPHERICAL, DISTANCE_NETWORK, NetworkDistanceFunc},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseDistanceFunc(c.coord, c.type), c.expected) << c.coord << "/" << c.type;
}

namespace {
// Ignores y and adds 100 for a path-only request, so the result shows which of the two network
// functions made the call: from x 1 to x 4 it is 3 or 103.
struct FakeNetwork : CNetworkDistanceSource {
    double Distance(double x1, double, double x2, double, bool pathOnly) override { return (pathOnly ? 100 : 0) + x2 - x1; }
};
} // namespace

TEST(DistanceFunctions, NetworkDistanceNeedsANetwork)
{
    // Without a network both functions throw instead of returning a number.
    EXPECT_NE(ErrorOf(NetworkDistanceFunc, 0, 0, 1, 1), "");
    EXPECT_NE(ErrorOf(NetworkPathLengthFunc, 0, 0, 1, 1), "");
    // A measure made with a network measures through it, and carries it.
    FakeNetwork network;
    EXPECT_DOUBLE_EQ(DistanceFunc(NetworkDistanceFunc, &network)(1, 0, 4, 0), 3.0);
    EXPECT_DOUBLE_EQ(DistanceFunc(NetworkPathLengthFunc, &network)(1, 0, 4, 0), 103.0);
    // The chosen measure gives back the same pointer, so whoever supplies the network has to keep
    // it alive as long as the measure is used.
    EXPECT_EQ(ChooseDistanceFunc(COORD_PROJECTED, DISTANCE_NETWORK, &network).Network(), &network);
}

TEST(CDataPoint, ConstructionOrderAndDistances)
{
    // This constructor takes weight before intensity, the reverse of the order in which
    // CPointSource::Next delivers them. The three values differ so that a swap would show.
    CDataPoint p(EuclideanDistance, 1, 2, /*weight*/ 3, /*intensity*/ 4, /*time*/ 5);
    EXPECT_EQ(p.weight, 3);
    EXPECT_EQ(p.intensity, 4);
    EXPECT_EQ(p.time, 5);
    EXPECT_DOUBLE_EQ(p.Distance(4, 6), 5.0);
    // Only the point's measure is used here; its own location (1, 2) plays no part.
    EXPECT_DOUBLE_EQ(p.DistanceBetween(0, 0, 0, 2), 2.0);
    EXPECT_EQ(p.IsValidLocation(), 1);
    // A point with an impossible latitude can be constructed without an exception; IsValidLocation
    // is what reports it.
    CDataPoint bad(GreatCircleDistance, 10, 95, 1, 1, 0);
    EXPECT_EQ(bad.IsValidLocation(), 0);
    CProjectedPoint q(5, 6, 2, 3);
    // A projected point is given neither measure nor time, and gets the plane distance and time 0.
    EXPECT_EQ(q.distanceFunc, &EuclideanDistance);
    EXPECT_EQ(q.time, 0.0);
    EXPECT_TRUE(CompareByX(&p, &q));
    EXPECT_FALSE(CompareByX(&q, &p));
}

namespace {
// Delivers a single record and then throws endOfFile, the way a source reports that it has run
// out. The values 1 to 5 follow the parameter order of Next, so each field shows where its value
// came from.
struct OneRecord : CPointSource {
    int left = 1;
    void Next(double& x, double& y, double& intensity, double& weight, double& time) override
    {
        if (left-- <= 0)
            throw CArchiveException(CArchiveException::endOfFile);
        x = 1, y = 2, intensity = 3, weight = 4, time = 5;
    }
};
} // namespace

TEST(CDataPoint, FromASourceInIntensityWeightOrder)
{
    OneRecord source;
    CDataPoint p(EuclideanDistance, source);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.intensity, 3);
    EXPECT_EQ(p.weight, 4);
    EXPECT_EQ(p.time, 5);
    // The end of the source leaves the point's constructor as an exception, so a reading loop ends
    // by catching it. The base class's own Next behaves like a source with no records.
    EXPECT_THROW(CDataPoint(EuclideanDistance, source), CArchiveException);
    CPointSource plain;
    EXPECT_THROW(CDataPoint(EuclideanDistance, plain), CArchiveException);
}

TEST(UnitFactors, TablesAndRanges)
{
    // A factor is the number of data units in one output unit, so a distance in data units is
    // divided by it: 1609.344 metres or 5280 feet to the mile. Data in degrees has the factor 1000
    // for kilometres because its distances are already in metres.
    EXPECT_DOUBLE_EQ(DistanceUnitFactor(DATA_METRES, OUT_MILES), 1609.344);
    EXPECT_DOUBLE_EQ(DistanceUnitFactor(DATA_DEGREES, OUT_KILOMETRES), 1000.0);
    EXPECT_DOUBLE_EQ(DistanceUnitFactor(DATA_FEET, OUT_MILES), 5280.0);
    EXPECT_DOUBLE_EQ(DistanceUnitFactor(DATA_NAUTICAL_MILES, OUT_NAUTICAL_MILES), 1.0);
    // Each row is consistent: converting via metres gives the same factor.
    for (int data = 1; data <= 5; ++data)
        for (int out = 0; out <= 4; ++out)
            EXPECT_NEAR(DistanceUnitFactor(data, out) / DistanceUnitFactor(data, OUT_METRES),
                        DistanceUnitFactor(DATA_METRES, out), 1e-6 * DistanceUnitFactor(DATA_METRES, out))
                << data << "," << out;
    // Time factors work the same way, through hours: an hour is 1 / 24 of a day, a year 365 * 24 =
    // 8760 hours, and a month of 30 days 720 hours, or 720 / 168 weeks.
    EXPECT_DOUBLE_EQ(TimeUnitFactor(TIME_DAYS, TIME_HOURS), 1.0 / 24.0);
    EXPECT_DOUBLE_EQ(TimeUnitFactor(TIME_HOURS, TIME_YEARS), 8760.0);
    EXPECT_DOUBLE_EQ(TimeUnitFactor(TIME_WEEKS, TIME_MONTHS), 720.0 / 168.0);
    // Each pair has one index just outside its table, on either side; the other index is 0.
    const int bad[][2] = {{6, 0}, {-1, 0}, {0, 5}, {0, -1}};
    for (auto& b : bad) {
        try {
            DistanceUnitFactor(b[0], b[1]);
            ADD_FAILURE() << b[0] << "," << b[1];
        } catch (const CSpatialException& e) {
            EXPECT_STREQ(e.what(), "Unknown unit type");
        }
    }
    EXPECT_THROW(TimeUnitFactor(5, 0), CSpatialException);
    EXPECT_THROW(TimeUnitFactor(0, -1), CSpatialException);
}

TEST(LonLat, Normalisation)
{
    struct Case {
        double in, out;
    };
    // Whole turns are taken off until the value lies within -180 to 180: 725 - 720 = 5, 190 - 360
    // = -170. Both ends are kept as they are, so 180 and -180 are not made one.
    const Case longitudes[] = {{190, -170}, {-540, -180}, {180, 180}, {-180, -180}, {725, 5}, {720, 0}, {-200, 160}, {0, 0}};
    for (const Case& c : longitudes)
        EXPECT_DOUBLE_EQ(NormaliseLongitude(c.in), c.out) << c.in;
    struct LatCase {
        double in, out, shift;
    };
    // A latitude past a pole folds back and reports in shift the degrees to add to the longitude:
    // 100 becomes 80 on the opposite meridian, shift 180. 300 is 300 - 360 = -60 with a shift of
    // 360, a whole turn that leaves the meridian unchanged.
    const LatCase latitudes[] = {{45, 45, 0}, {100, 80, 180}, {-100, -80, 180}, {200, -20, 180}, {300, -60, 360}, {450, 90, 0}, {-95, -85, 180}};
    for (const LatCase& c : latitudes) {
        // Starts at a value that no case expects, so a shift left unset is noticed.
        double shift = -1;
        EXPECT_DOUBLE_EQ(NormaliseLatitude(c.in, shift), c.out) << c.in;
        EXPECT_DOUBLE_EQ(shift, c.shift) << c.in;
    }
}

TEST(LonLat, HugeAndInfiniteInputReturnsPromptly)
{
    // Taking off 360 in a loop would never end here: in a double, 1e300 - 360 is still 1e300, and
    // infinity doesn't shrink either. Infinity and NaN come back as they are, while huge finite
    // values still land in range.
    double shift = 0;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isinf(NormaliseLongitude(inf)));
    EXPECT_TRUE(std::isinf(NormaliseLatitude(-inf, shift)));
    EXPECT_TRUE(std::isnan(NormaliseLongitude(std::nan(""))));
    double v = NormaliseLongitude(1e300);
    EXPECT_LE(std::fabs(v), 180.0);
    v = NormaliseLatitude(-1e300, shift);
    EXPECT_LE(std::fabs(v), 90.0);
}

TEST(LonLat, MetresConversions)
{
    double east = 0, north = 0;
    LonLatToMetres(-1, -1, east, north);
    // East is measured along the point's own parallel to meridian 0, and north from the equator.
    // Both are lengths, positive even for the coordinates -1, -1.
    EXPECT_NEAR(east, GreatCircleDistance(-1, -1, 0, -1), 1e-9);
    EXPECT_NEAR(north, 111132.9, 0.05);
    EXPECT_GT(east, 0);
    double lon = 0, lat = 0;
    MetresToLonLat(0, 0, 0, 0, 0, 111132.9, lon, lat);
    EXPECT_NEAR(lat, 1.0, 1e-6);
    EXPECT_NEAR(lon, 0.0, 1e-12);
    // Across the pole: the latitude folds back below 90 on the meridian 180 degrees away.
    MetresToLonLat(0, 89.999, 0, 0, 0, 1000, lon, lat);
    // The start is about 111 m short of the pole, so 1000 m north ends some 889 m beyond it, near
    // latitude 89.992.
    EXPECT_LT(lat, 90.0);
    EXPECT_GT(lat, 89.99);
    EXPECT_DOUBLE_EQ(lon, 180.0);
    // East along the equator by one degree's worth of metres.
    MetresToLonLat(10, 0, 0, 0, 6366707.019494 * 6.2831854 / 360, 0, lon, lat);
    // East steps use a radius of their own: a degree on the equator is about 111120 m here,
    // against 111132.9 m for a degree to the north.
    EXPECT_NEAR(lon, 11.0, 1e-9);
    double x = 179.5, y = 91;
    AddLonLatOffset(x, y);
    // Both arguments are changed in place: 91 folds to 89 with a shift of 180, and 179.5 + 180 =
    // 359.5 is brought back to -0.5.
    EXPECT_DOUBLE_EQ(y, 89);
    EXPECT_DOUBLE_EQ(x, -0.5);
}

// Destinations on the sphere of the great-circle distance against PROJ's
// geodesic on it (tools/verify/lonlat_reference.py): near 87.6 W 41.9 N,
// near 151 E 34 S, across the antimeridian and over the North Pole; on the
// sphere in true degrees, and on the program's own (its degree factor
// 0.01745328251994 is 5.7e-7 below pi / 180: its latitude 90 lies 5.7 m
// short of the pole).
TEST(LonLat, GreatCircleDestinationsMatchTheReference)
{
    const struct {
        double lon, lat, compass, metres, toLon, toLat, programLon, programLat;
    } cases[] = {
        {-87.60812, 41.865707, 91.37, 1170.02, -87.59398692481295, 41.865454419912275, -87.59398692201312,
            41.86545441991249},
        {-87.6298, 41.8781, 0.0, 5000.0, -87.6298, 41.923091151452084, -87.62979994557831, 41.92309117723012},
        {-87.65, 41.9, 225.0, 12000.0, -87.7524588981659, 41.823601914756644, -87.7524587799701, 41.82360176806933},
        {-87.6, 41.9, 315.5, 250.0, -87.60211843463922, 41.90160447848231, -87.60211843991758, 41.901604475845986},
        {151.2093, -33.8688, 45.0, 3000.0, 151.23228385785632, -33.84970973776089, 151.2322838761492,
            -33.849709735412276},
        {151.0, -34.0, 180.0, 20000.0, 151.0, -34.17996460580837, 151.00000019578442, -34.17996470892051},
        {151.3, -33.9, 270.0, 800.0, 151.29132713533946, -33.899999696126514, 151.29132713234463, -33.89999970908403},
        {179.99, -16.5, 90.0, 5000.0, -179.96307652835608, -16.49999476753418, -179.96307650376423,
            -16.499994767534346},
        {-179.995, 65.0, 270.0, 2000.0, 179.9624167529227, 64.9999939389346, 179.96241678793393, 64.99999390654777},
        {179.9, 0.0, 60.0, 30000.0, -179.86621868692905, 0.134973079840226, -179.86621851249038, 0.13497308703990535},
        {10.0, 89.99, 0.0, 5000.0, -170.0, 89.96500884854791, -169.9999632685326, 89.96511195526604},
        {0.0, 90.0, 90.0, 1000.0, 90.0, 89.99100176970958, 89.67170966804531, 89.99105318304775},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << ", " << c.lat << " at " << c.compass << " for " << c.metres);
        double lon = 0, lat = 0;
        // The function takes its angle in radians counterclockwise from east, so compass 0 becomes
        // a quarter turn and 270 becomes -180 degrees. With the program's degree factor the
        // quarter turn is about 9e-7 short of pi / 2, which is why programLon for a course due
        // north lies slightly east of the start.
        GreatCircleDestination(c.lon, c.lat, (90.0 - c.compass) * DEGREES_TO_RADIANS, c.metres, lon, lat);
        EXPECT_LE(lon, 180.0);
        EXPECT_GE(lon, -180.0);
        EXPECT_LT(GreatCircleDistance(lon, lat, c.programLon, c.programLat), 1e-3) << lon << ", " << lat;
        // Away from the poles the two spheres part by 5.7e-7 of the length.
        if (std::fabs(c.lat) < 89.0) {
            // The allowance is over three times the expected gap, plus a millimetre: 11 mm for
            // 5000 m, where the spheres part by about 3 mm.
            EXPECT_LT(GreatCircleDistance(lon, lat, c.toLon, c.toLat), 2e-6 * c.metres + 1e-3) << lon << ", " << lat;
        }
        // The program's own distance gives the length back.
        EXPECT_NEAR(GreatCircleDistance(c.lon, c.lat, lon, lat), c.metres, 1e-9 * c.metres + 1e-6);
    }
}

TEST(LonLat, GreatCircleDestinationsStayOnTheGlobe)
{
    double lon = 0, lat = 0;
    // Due north onto the pole: a latitude of 90 at most, which the distance
    // functions accept.
    GreatCircleDestination(
        -87.6, 89.99, 3.141592653589793 / 2, 0.01 * DEGREES_TO_RADIANS * EARTH_RADIUS_METRES, lon, lat);
    EXPECT_LE(lat, 90.0);
    EXPECT_NEAR(lat, 90.0, 1e-9);
    // A latitude even slightly above 90 from rounding would be refused here.
    EXPECT_NO_THROW(GreatCircleDistance(lon, lat, 0, 0));
    // Once round the globe: back at the start.
    GreatCircleDestination(151.2, -33.9, 0.3, 2 * 3.141592653589793 * EARTH_RADIUS_METRES, lon, lat);
    EXPECT_NEAR(GreatCircleDistance(151.2, -33.9, lon, lat), 0.0, 1e-3);
    // No step, and a step back.
    GreatCircleDestination(-179.99, 10, 1.0, 0.0, lon, lat);
    // A step of zero returns the start itself, not merely a point near it.
    EXPECT_DOUBLE_EQ(lon, -179.99);
    EXPECT_DOUBLE_EQ(lat, 10.0);
    GreatCircleDestination(179.99, 10, 0.0, -3000.0, lon, lat);
    // Angle 0 is east, so -3000 m goes west to about 179.963; a step east would have crossed the
    // antimeridian and come out negative.
    EXPECT_GT(lon, 179.9);
    EXPECT_NEAR(GreatCircleDistance(179.99, 10, lon, lat), 3000.0, 1e-6);
    // A location the distance functions refuse.
    EXPECT_THROW(GreatCircleDestination(10, 95, 0.0, 100.0, lon, lat), CSpatialException);
}
