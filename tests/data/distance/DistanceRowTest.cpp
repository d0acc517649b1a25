/*
 * Checks that computing a whole row of distances gives the same results as calling the pairwise
 * function for each target. Rows come either straight from coordinate arrays through DistanceRow
 * or from a CDistanceTargets object built once and asked for many rows. The pairwise function is
 * the reference throughout, for values as for errors. The kernel level is a process-wide setting
 * that chooses the instruction set, so the test that changes it puts it back at the end. Random
 * inputs use fixed seeds, which makes a failing index reproducible with the same library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "data/distance/DistanceRow.h"
#include "data/SpatialException.h"

namespace {
// A distance function the row code has no kind for, so it must be called for each target. The
// added 1000 makes a row computed as plain Euclidean stand out.
double Far(double x1, double y1, double x2, double y2)
{
    return 1000 + EuclideanDistance(x1, y1, x2, y2);
}
} // namespace

TEST(DistanceRow, EqualsThePairwiseFunctionBitForBit)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lon(-200, 200), lat(-90, 90);
    // Not a multiple of a vector width: 1003 = 125 * 8 + 3, so some targets are left over after
    // the full vectors.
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

// A row must refuse what the pairwise function refuses. Each step mends the previous bad value
// before adding the next, so one cause is tested at a time: a target longitude of 400, a target
// latitude that is not a number, then an origin latitude of 95.
TEST(DistanceRow, ImpossibleCoordinatesRaiseTheSameErrors)
{
    std::vector<double> xs{0, 10, 400}, ys{0, 10, 0}, out(3);
    EXPECT_THROW(DistanceRow(GreatCircleDistance, 0, 0, xs.data(), ys.data(), 3, out.data()), CSpatialException);
    xs[2] = 0;
    // Not a number compares false with both limits, so a range check written only as "below" or
    // "above" would let it through.
    ys[1] = std::nan("");
    EXPECT_THROW(DistanceRow(GreatCircleDistance, 0, 0, xs.data(), ys.data(), 3, out.data()), CSpatialException);
    ys[1] = 0;
    EXPECT_THROW(DistanceRow(GreatCircleDistance, 0, 95, xs.data(), ys.data(), 3, out.data()), CSpatialException);
    // An empty row with a valid origin is allowed.
    EXPECT_NO_THROW(DistanceRow(GreatCircleDistance, 0, 0, xs.data(), ys.data(), 0, out.data()));
}

namespace {
// Stricter than ==, which takes 0.0 and -0.0 as equal, and looser too, since == never matches a
// NaN with itself. Copying into integers compares the representations directly.
bool SameBits(double a, double b)
{
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Planar locations with the values that trip vector code: infinities, not a
// number, signed zeros, subnormals, huge and tiny magnitudes; then random ones.
// Odd lengths leave tails after every vector width.
void PlanarLocations(std::size_t n, std::vector<double>& xs, std::vector<double>& ys)
{
    // The magnitudes sit at the edges of squaring: 1e154 squared is about 1e308 and still fits,
    // while 1e-160 squared is 1e-320, a subnormal.
    const double special[] = {0.0, -0.0, 1.0, -1.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1e154, -1e154,
                              1.7976931348623157e308, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e-160};
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> u(-1e6, 1e6);
    xs.resize(n);
    ys.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The first 196 locations pair each special x with each special y: k = 17 gives x =
        // special[3] = -1.0 and y = special[1] = -0.0. A shorter row sees only the first of these
        // pairs.
        if (k < 14 * 14) {
            xs[k] = special[k % 14];
            ys[k] = special[k / 14];
        } else {
            xs[k] = u(rng);
            // Every third y is scaled down to at most 1e-3, so that x and y differ widely in size.
            ys[k] = u(rng) * (k % 3 ? 1.0 : 1e-9);
        }
    }
}
} // namespace

// Runs each kernel level up to the highest one supported here, for both planar functions, and
// compares bits with the pairwise result.
TEST(DistanceRow, EveryInstructionSetGivesThePairwiseBitsOnAwkwardValues)
{
    const RowKernelLevel supported = SupportedRowKernelLevel();
    std::vector<double> xs, ys;
    PlanarLocations(1000 + 7, xs, ys);
    // The origin at 1e154 meets targets at -1e154: the difference of 2e154 has a square of 4e308,
    // beyond the range of a double.
    const double origins[][2] = {{0.0, 0.0}, {-0.0, 3.5}, {1e154, -1e154}, {std::numeric_limits<double>::infinity(), 1.0},
                                 {std::numeric_limits<double>::quiet_NaN(), 2.0}, {123.456, -789.25}};
    for (int level = 0; level <= static_cast<int>(supported); ++level) {
        // The call returns the level now in force; without this check a level that was not taken
        // would be tested under the wrong name.
        ASSERT_EQ(SetRowKernelLevel(static_cast<RowKernelLevel>(level)), static_cast<RowKernelLevel>(level));
        for (const DistanceFunc f : {EuclideanDistance, ManhattanDistance}) {
            for (const auto& o : origins) {
                // Every length up to a few vectors, then the whole row.
                for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{7},
                                            std::size_t{8}, std::size_t{9}, std::size_t{17}, std::size_t{33}, xs.size()}) {
                    // One element more than the row, preset to a value no distance can have,
                    // reveals a kernel that writes a full vector past the end.
                    std::vector<double> out(n + 1, -7.0);
                    DistanceRow(f, o[0], o[1], xs.data(), ys.data(), n, out.data());
                    for (std::size_t k = 0; k < n; ++k)
                        ASSERT_TRUE(SameBits(out[k], f(o[0], o[1], xs[k], ys[k])))
                            << "level " << level << " k " << k << ": " << out[k] << " vs " << f(o[0], o[1], xs[k], ys[k]);
                    EXPECT_EQ(out[n], -7.0) << "written past the row";
                }
            }
        }
    }
    SetRowKernelLevel(supported);
    EXPECT_EQ(CurrentRowKernelLevel(), supported);
}

// Terms computed once per target must not change a single bit of the result, whether the whole row
// or a part of it is asked for.
TEST(DistanceRow, TargetsWithPrecomputedTermsGiveThePairwiseBits)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> lon(-360, 360), lat(-90, 90);
    const std::size_t n = 2001;
    std::vector<double> xs(n), ys(n), out(n);
    for (std::size_t k = 0; k < n; ++k) {
        xs[k] = lon(rng);
        ys[k] = lat(rng);
    }
    // The ends of the ranges, antipodes, the poles and repeated locations.
    const double edges[][2] = {{-360, -90}, {360, 90}, {0, 0}, {180, 0}, {-180, 0}, {0, 90}, {0, -90}, {-0.0, -0.0}, {12.5, -33.25}};
    // Overwrites the first nine random locations. The same nine serve as origins below, so each
    // origin also meets itself and, for (0, 0) and (180, 0), its antipode.
    for (std::size_t k = 0; k < std::size(edges); ++k) {
        xs[k] = edges[k][0];
        ys[k] = edges[k][1];
    }
    for (const DistanceFunc f : {GreatCircleDistance, EuclideanDistance, ManhattanDistance, SphericalManhattanDistance}) {
        const CDistanceTargets targets(f, xs.data(), ys.data(), n);
        EXPECT_EQ(targets.Size(), n);
        for (const auto& o : edges) {
            targets.Row(o[0], o[1], out.data());
            for (std::size_t k = 0; k < n; ++k)
                ASSERT_TRUE(SameBits(out[k], f(o[0], o[1], xs[k], ys[k]))) << k;
            // A part of the row.
            targets.Row(f, o[0], o[1], 100, 37, out.data());
            // The part starts at target 100 but is written from out[0], so out[k] belongs to
            // target 100 + k.
            for (std::size_t k = 0; k < 37; ++k)
                ASSERT_TRUE(SameBits(out[k], f(o[0], o[1], xs[100 + k], ys[100 + k]))) << k;
        }
    }
    // Rows by another function than the targets' own are that function's.
    const CDistanceTargets sphere(GreatCircleDistance, xs.data(), ys.data(), n);
    // The function passed here overrides the one the targets were built for, so great-circle terms
    // must not be used.
    sphere.Row(EuclideanDistance, 1.0, 2.0, 0, n, out.data());
    for (std::size_t k = 0; k < n; ++k)
        ASSERT_TRUE(SameBits(out[k], EuclideanDistance(1.0, 2.0, xs[k], ys[k])));
}

TEST(DistanceRow, TargetsOffTheSphereRaiseThePairwiseErrors)
{
    std::vector<double> xs{0, 10, 400}, ys{0, 10, 0}, out(3);
    // Building over a longitude of 400 does not throw. The error comes from a row that includes
    // that target, so a part without it still works.
    const CDistanceTargets bad(GreatCircleDistance, xs.data(), ys.data(), 3);
    EXPECT_THROW(bad.Row(0, 0, out.data()), CSpatialException);
    // Only the first two: on the sphere.
    bad.Row(GreatCircleDistance, 0, 0, 0, 2, out.data());
    EXPECT_EQ(out[1], GreatCircleDistance(0, 0, 10, 10));
    const CDistanceTargets good(GreatCircleDistance, xs.data(), ys.data(), 2);
    // With valid targets the origin is still checked for each row, in latitude and in longitude.
    EXPECT_THROW(good.Row(0, 95, out.data()), CSpatialException);
    EXPECT_THROW(good.Row(-400, 0, out.data()), CSpatialException);
}
