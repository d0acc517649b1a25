// The haversine lines the great-circle function and its row kernels share
// (polynomials, no library calls) against the library's sine and arcsine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "data/DataPoint.h"
#include "data/distance/Haversine.h"

namespace {
double Relative(double got, double expected)
{
    return expected == 0 ? std::fabs(got) : std::fabs(got - expected) / std::fabs(expected);
}

// The great-circle distance as the library's functions give it.
double LibraryGreatCircle(double x1, double y1, double x2, double y2)
{
    auto lon = [](double v) { return (v < 0 ? v + 360.0 : v) * DEGREES_TO_RADIANS; };
    const double lon1 = lon(x1), lon2 = lon(x2), lat1 = y1 * DEGREES_TO_RADIANS, lat2 = y2 * DEGREES_TO_RADIANS;
    const double s1 = std::sin((lon2 - lon1) * 0.5);
    const double s2 = std::sin((lat2 - lat1) * 0.5);
    const double h = std::min(1.0, s1 * s1 * std::cos(lat2) * std::cos(lat1) + s2 * s2);
    return 2.0 * std::asin(std::sqrt(h)) * EARTH_RADIUS_METRES;
}
} // namespace

TEST(Haversine, SineAndArcsineAreTheLibrarys)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI), unit(0.0, 1.0);
    double worstSine = 0, worstArcsine = 0;
    for (int i = 0; i < 400000; ++i) {
        // Any two angles; then near ones (down to 1e-12 apart), near ones
        // across the turn (0 and 2 pi), and some about the series' bound.
        const double v1 = angle(rng);
        double v2 = angle(rng);
        switch (i % 4) {
        case 1: v2 = std::clamp(v1 + (unit(rng) - 0.5) * std::pow(10.0, -12.0 * unit(rng)), 0.0, 2.0 * M_PI); break;
        case 2: v2 = v1 < M_PI ? 2.0 * M_PI - v1 * std::pow(10.0, -6.0 * unit(rng)) : v2; break;
        case 3: v2 = std::clamp(v1 + 2.0 * haversine::kSeriesBelow * (0.9 + 0.2 * unit(rng)), 0.0, 2.0 * M_PI); break;
        default: break;
        }
        const haversine::Terms a = GreatCircleTerms(v1, 0.0), b = GreatCircleTerms(v2, 0.0);
        const double got = haversine::HalfDifferenceSine(v1, v2, a.sinHalfLon, a.cosHalfLon, b.sinHalfLon, b.cosHalfLon);
        worstSine = std::max(worstSine, Relative(got, std::fabs(std::sin((v2 - v1) * 0.5))));
        const double h = i % 3 ? unit(rng) : (i % 2 ? std::pow(10.0, -20.0 * unit(rng)) : 1.0 - std::pow(10.0, -15.0 * unit(rng)));
        worstArcsine = std::max(worstArcsine, Relative(haversine::ArcsineOfRoot(h), std::asin(std::sqrt(h))));
    }
    EXPECT_LT(worstSine, 1e-13);
    EXPECT_LT(worstArcsine, 1e-15);
    // The ends.
    EXPECT_EQ(haversine::ArcsineOfRoot(0.0), 0.0);
    EXPECT_DOUBLE_EQ(haversine::ArcsineOfRoot(1.0), M_PI / 2);
    EXPECT_DOUBLE_EQ(haversine::ArcsineOfRoot(0.25), M_PI / 6);
}

TEST(Haversine, GreatCircleDistancesAreTheLibraryFormulasWithin1e12)
{
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> lon(-360, 360), lat(-90, 90), near(-1e-3, 1e-3), unit(0, 1);
    double worst = 0, worstMetres = 0;
    for (int i = 0; i < 300000; ++i) {
        const double x1 = lon(rng), y1 = lat(rng);
        double x2, y2;
        if (i % 3 == 0) {
            x2 = lon(rng);
            y2 = lat(rng);
        } else {
            // Near neighbours: from a few metres down to micrometres.
            const double scale = std::pow(10.0, -4.0 * unit(rng));
            x2 = std::clamp(x1 + near(rng) * scale, -360.0, 360.0);
            y2 = std::clamp(y1 + near(rng) * scale, -90.0, 90.0);
        }
        const double got = GreatCircleDistance(x1, y1, x2, y2);
        const double expected = LibraryGreatCircle(x1, y1, x2, y2);
        worstMetres = std::max(worstMetres, std::fabs(got - expected));
        // Near the antipode the haversine itself loses digits (its arcsine's
        // slope grows without bound), for the library as for these lines.
        if (expected < 0.99 * M_PI * EARTH_RADIUS_METRES)
            worst = std::max(worst, Relative(got, expected));
    }
    EXPECT_LT(worst, 1e-12);
    EXPECT_LT(worstMetres, 0.01);
    EXPECT_EQ(GreatCircleDistance(12.5, -33.25, 12.5, -33.25), 0.0);
    EXPECT_EQ(GreatCircleDistance(-10.0, 20.0, 350.0, 20.0), 0.0);
}
