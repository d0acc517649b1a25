#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "data/distance/DistanceRow.h"
#include "data/SpatialException.h"

namespace {
double Far(double x1, double y1, double x2, double y2)
{
    return 1000 + EuclideanDistance(x1, y1, x2, y2);
}
} // namespace

TEST(DistanceRow, EqualsThePairwiseFunctionBitForBit)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(-200, 200), lat(-90, 90);
    const std::size_t n = 1003;
    std::vector<double> xs(n), ys(n), out(n);
    for (std::size_t k = 0; k < n; ++k) {
        xs[k] = lon(rng);
        ys[k] = lat(rng);
    }
    xs[5] = -360, ys[5] = 90; // range ends
    const DistanceFunc funcs[] = {EuclideanDistance, ManhattanDistance, GreatCircleDistance, SphericalManhattanDistance, Far};
    for (DistanceFunc f : funcs) {
        DistanceRow(f, 12.5, -33.25, xs.data(), ys.data(), n, out.data());
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(out[k], f(12.5, -33.25, xs[k], ys[k])) << k;
    }
    EXPECT_EQ(KindOfDistance(Far), DistanceKind::Other);
    EXPECT_EQ(KindOfDistance(GreatCircleDistance), DistanceKind::GreatCircle);
}

TEST(DistanceRow, ImpossibleCoordinatesRaiseTheSameErrors)
{
    std::vector<double> xs{0, 10, 400}, ys{0, 10, 0}, out(3);
    EXPECT_THROW(DistanceRow(GreatCircleDistance, 0, 0, xs.data(), ys.data(), 3, out.data()), CSpatialException);
    xs[2] = 0;
    ys[1] = std::nan("");
    EXPECT_THROW(DistanceRow(GreatCircleDistance, 0, 0, xs.data(), ys.data(), 3, out.data()), CSpatialException);
    ys[1] = 0;
    EXPECT_THROW(DistanceRow(GreatCircleDistance, 0, 95, xs.data(), ys.data(), 3, out.data()), CSpatialException);
    EXPECT_NO_THROW(DistanceRow(GreatCircleDistance, 0, 0, xs.data(), ys.data(), 0, out.data()));
}
