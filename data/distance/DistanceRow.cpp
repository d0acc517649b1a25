#include "data/distance/DistanceRow.h"

#include <cmath>

#include "data/SpatialException.h"

DistanceKind KindOfDistance(DistanceFunc func)
{
    if (func == EuclideanDistance)
        return DistanceKind::Euclidean;
    if (func == ManhattanDistance)
        return DistanceKind::Manhattan;
    if (func == GreatCircleDistance)
        return DistanceKind::GreatCircle;
    if (func == SphericalManhattanDistance)
        return DistanceKind::SphericalManhattan;
    return DistanceKind::Other;
}

namespace {
void EuclideanRow(double x, double y, const double* __restrict xs, const double* __restrict ys, std::size_t n, double* __restrict out)
{
    for (std::size_t k = 0; k < n; ++k) {
        const double dx = x - xs[k];
        const double dy = y - ys[k];
        out[k] = std::sqrt(dx * dx + dy * dy);
    }
}

void ManhattanRow(double x, double y, const double* __restrict xs, const double* __restrict ys, std::size_t n, double* __restrict out)
{
    for (std::size_t k = 0; k < n; ++k)
        out[k] = std::fabs(x - xs[k]) + std::fabs(y - ys[k]);
}

// Checks every target once (a reduction without branches in the loop), so
// the distance loop itself needs no tests; a bad coordinate is then reported
// through the pairwise function, which raises the proper error.
bool AllOnTheSphere(const double* xs, const double* ys, std::size_t n)
{
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool nan = false;
    for (std::size_t k = 0; k < n; ++k) {
        minX = std::fmin(minX, xs[k]);
        maxX = std::fmax(maxX, xs[k]);
        minY = std::fmin(minY, ys[k]);
        maxY = std::fmax(maxY, ys[k]);
        nan |= std::isnan(xs[k]) | std::isnan(ys[k]);
    }
    return !nan && minX >= -360.0 && maxX <= 360.0 && minY >= -90.0 && maxY <= 90.0;
}

double Radians(double lon)
{
    return (lon < 0.0 ? lon + 360.0 : lon) * DEGREES_TO_RADIANS;
}

void GreatCircleRow(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    GreatCircleDistance(x, y, x, y); // validates the origin
    if (!AllOnTheSphere(xs, ys, n)) {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = GreatCircleDistance(x, y, xs[k], ys[k]);
        return;
    }
    const double lon1 = Radians(x);
    const double lat1 = y * DEGREES_TO_RADIANS;
    const double cosLat1 = std::cos(lat1);
    for (std::size_t k = 0; k < n; ++k) {
        const double lon2 = Radians(xs[k]);
        const double lat2 = ys[k] * DEGREES_TO_RADIANS;
        const double s1 = std::sin((lon2 - lon1) * 0.5);
        const double s2 = std::sin((lat2 - lat1) * 0.5);
        const double h = std::fmin(1.0, s1 * s1 * std::cos(lat2) * cosLat1 + s2 * s2);
        out[k] = 2.0 * std::asin(std::sqrt(h)) * EARTH_RADIUS_METRES;
    }
}

void GenericRow(DistanceFunc func, double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    for (std::size_t k = 0; k < n; ++k)
        out[k] = func(x, y, xs[k], ys[k]);
}
} // namespace

void DistanceRow(DistanceFunc func, double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    switch (KindOfDistance(func)) {
    case DistanceKind::Euclidean: EuclideanRow(x, y, xs, ys, n, out); break;
    case DistanceKind::Manhattan: ManhattanRow(x, y, xs, ys, n, out); break;
    case DistanceKind::GreatCircle: GreatCircleRow(x, y, xs, ys, n, out); break;
    default: GenericRow(func, x, y, xs, ys, n, out); break;
    }
}
