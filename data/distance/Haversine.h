#pragma once
// The haversine of two locations on the sphere from terms of each location
// worked out once (its radians, the cosine of its latitude, the sines and
// cosines of its half longitude and half latitude): a pair then costs a few
// products and the arcsine, which is a rational function here, with no call
// into the mathematics library. The pairwise great-circle function and the
// row kernels share these lines and the terms (GreatCircleTerms), so a row
// gives the pairwise values bit for bit whether the compiler vectorises it
// or not (the files that use them are built without contraction into fused
// multiply-adds). The selections are written as conditional values, not
// branches, so a loop over targets vectorises.
//
// Against the library's sine and arcsine of the same haversine the distances
// agree to a few units in the 14th digit; only within a few kilometres of
// the antipode, where the haversine's arcsine itself loses digits, do they
// part further (by millimetres at most).
#include <cmath>

namespace haversine {
// pi as the sum of two doubles, and half of it.
constexpr double kPiHi = 3.141592653589793116e+00;
constexpr double kPiLo = 1.224646799147353207e-16;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kHalfPiLo = 6.12323399573676603587e-17;

// The terms of a location: longitude in [0, 2 pi] and latitude in
// [-pi/2, pi/2], in radians.
struct Terms {
    double lon, lat, cosLat;
    double sinHalfLon, cosHalfLon;
    double sinHalfLat, cosHalfLat;
};

// Below this half difference the sine comes from its series; above it from
// the difference of the half angles, whose rounding then stays below a few
// units in the 14th digit of the sine.
constexpr double kSeriesBelow = 0.01;

// |sin((v2 - v1) / 2)| for two angles in [0, 2 pi] with the sines and
// cosines of their halves. Near 0 (and near pi, folded to pi minus the
// angle: the subtraction from the high part of pi is exact there) the series
// to the 9th power, whose next term is below 1e-17 of the sine; elsewhere
// sin(b - a) = sin b cos a - cos b sin a.
[[gnu::always_inline]] inline double HalfDifferenceSine(double v1, double v2, double sin1, double cos1, double sin2,
                                                        double cos2)
{
    double a = std::fabs((v2 - v1) * 0.5);
    a = a > kHalfPi ? (kPiHi - a) + kPiLo : a;
    const double z = a * a;
    const double series =
        a + a * (z * (-1.0 / 6.0 + z * (1.0 / 120.0 + z * (-1.0 / 5040.0 + z * (1.0 / 362880.0)))));
    const double fromHalves = std::fabs(sin2 * cos1 - cos2 * sin1);
    return a < kSeriesBelow ? series : fromHalves;
}

// asin(sqrt(t)) - sqrt(t) over sqrt(t) for 0 <= t <= 1/4: t P(t) / Q(t), the
// rational approximation of the classic C library (error below 2^-58).
[[gnu::always_inline]] inline double AsinRatio(double t)
{
    const double p = t * (1.66666666666666657415e-01 +
                          t * (-3.25565818622400915405e-01 +
                               t * (2.01212532134862925881e-01 +
                                    t * (-4.00555345006794114027e-02 +
                                         t * (7.91534994289814532176e-04 + t * 3.47933107596021167570e-05)))));
    const double q = 1.0 + t * (-2.40339491173441421878e+00 +
                                t * (2.02094576023350569471e+00 +
                                     t * (-6.88283971605453293030e-01 + t * 7.70381505559019352791e-02)));
    return p / q;
}

// asin(sqrt(h)) for 0 <= h <= 1. Below h = 1/4 the series of the arcsine
// about 0; above it asin(r) = pi/2 - 2 asin(sqrt((1 - r) / 2)), whose
// argument again lies below 1/2.
[[gnu::always_inline]] inline double ArcsineOfRoot(double h)
{
    const double r = std::sqrt(h);
    const bool small = h < 0.25;
    const double t = small ? h : (1.0 - r) * 0.5;
    const double s = small ? r : std::sqrt(t);
    const double a = s + s * AsinRatio(t);
    return small ? a : (kHalfPi - 2.0 * a) + kHalfPiLo;
}

// The central angle of two locations: 2 asin(sqrt(h)), h the haversine
// bounded by 1 (rounding can push antipodal points just past it).
[[gnu::always_inline]] inline double CentralAngle(const Terms& p, const Terms& q)
{
    const double s1 = HalfDifferenceSine(p.lon, q.lon, p.sinHalfLon, p.cosHalfLon, q.sinHalfLon, q.cosHalfLon);
    const double s2 = HalfDifferenceSine(p.lat, q.lat, p.sinHalfLat, p.cosHalfLat, q.sinHalfLat, q.cosHalfLat);
    double h = s1 * s1 * q.cosLat * p.cosLat + s2 * s2;
    h = h > 1.0 ? 1.0 : h;
    return 2.0 * ArcsineOfRoot(h);
}
} // namespace haversine

// The terms of a location given in radians, by the library's sine and
// cosine; one definition (data/DataPoint.cpp) for the pairwise function and
// the row kernels alike.
haversine::Terms GreatCircleTerms(double lonRadians, double latRadians);
