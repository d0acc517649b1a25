#include "data/distance/DistanceRow.h"

#include <atomic>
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

// ---------------------------------------------------------------------------
// Planar kernels, one copy per instruction set. The bodies are the pairwise
// functions' arithmetic in the same order; the compiler vectorises them for
// each target, and since this file is built without floating-point
// contraction the results are the scalar ones.

namespace {
using RowKernel = void (*)(double x, double y, const double* xs, const double* ys, std::size_t n, double* out);

[[gnu::always_inline]] inline void EuclideanBody(double x, double y, const double* __restrict xs,
                                                 const double* __restrict ys, std::size_t n, double* __restrict out)
{
    for (std::size_t k = 0; k < n; ++k) {
        const double dx = x - xs[k];
        const double dy = y - ys[k];
        out[k] = std::sqrt(dx * dx + dy * dy);
    }
}

[[gnu::always_inline]] inline void ManhattanBody(double x, double y, const double* __restrict xs,
                                                 const double* __restrict ys, std::size_t n, double* __restrict out)
{
    for (std::size_t k = 0; k < n; ++k)
        out[k] = std::fabs(x - xs[k]) + std::fabs(y - ys[k]);
}

void EuclideanBaseline(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    EuclideanBody(x, y, xs, ys, n, out);
}
void ManhattanBaseline(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    ManhattanBody(x, y, xs, ys, n, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZENTRAFEL_ROW_KERNELS_X86 1
[[gnu::target("avx2")]] void EuclideanAvx2(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    EuclideanBody(x, y, xs, ys, n, out);
}
[[gnu::target("avx2")]] void ManhattanAvx2(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    ManhattanBody(x, y, xs, ys, n, out);
}
[[gnu::target("avx512f,avx512vl,avx512dq,prefer-vector-width=512")]] void
EuclideanAvx512(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    EuclideanBody(x, y, xs, ys, n, out);
}
[[gnu::target("avx512f,avx512vl,avx512dq,prefer-vector-width=512")]] void
ManhattanAvx512(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    ManhattanBody(x, y, xs, ys, n, out);
}
#endif

RowKernelLevel DetectLevel()
{
#ifdef ZENTRAFEL_ROW_KERNELS_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
        return RowKernelLevel::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return RowKernelLevel::Avx2;
#endif
    return RowKernelLevel::Baseline;
}

struct Kernels {
    RowKernel euclidean;
    RowKernel manhattan;
};

Kernels KernelsOf(RowKernelLevel level)
{
#ifdef ZENTRAFEL_ROW_KERNELS_X86
    switch (level) {
    case RowKernelLevel::Avx512: return {EuclideanAvx512, ManhattanAvx512};
    case RowKernelLevel::Avx2: return {EuclideanAvx2, ManhattanAvx2};
    case RowKernelLevel::Baseline: break;
    }
#else
    (void)level;
#endif
    return {EuclideanBaseline, ManhattanBaseline};
}

std::atomic<int> g_level{-1};

RowKernelLevel Level()
{
    int level = g_level.load(std::memory_order_relaxed);
    if (level < 0) {
        level = static_cast<int>(SupportedRowKernelLevel());
        g_level.store(level, std::memory_order_relaxed);
    }
    return static_cast<RowKernelLevel>(level);
}

void EuclideanRow(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    KernelsOf(Level()).euclidean(x, y, xs, ys, n, out);
}

void ManhattanRow(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    KernelsOf(Level()).manhattan(x, y, xs, ys, n, out);
}

// ---------------------------------------------------------------------------
// Great circle: the haversine of the pairwise function with the terms of each
// location computed once. The sines and the arcsine are the library's, as in
// the pairwise function (a vector approximation would change the last bits).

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

// The pairwise function's radians of a longitude and a latitude on the sphere.
double LongitudeRadians(double lon)
{
    return (lon < 0.0 ? lon + 360.0 : lon) * DEGREES_TO_RADIANS;
}
double LatitudeRadians(double lat)
{
    return lat * DEGREES_TO_RADIANS;
}

double Haversine(double lon1, double lat1, double cosLat1, double lon2, double lat2, double cosLat2)
{
    const double s1 = std::sin((lon2 - lon1) * 0.5);
    const double s2 = std::sin((lat2 - lat1) * 0.5);
    double h = s1 * s1 * cosLat2 * cosLat1 + s2 * s2;
    if (h > 1.0)
        h = 1.0; // as the pairwise function bounds it
    return 2.0 * std::asin(std::sqrt(h)) * EARTH_RADIUS_METRES;
}

void GreatCircleRow(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    GreatCircleDistance(x, y, x, y); // validates the origin
    if (!AllOnTheSphere(xs, ys, n)) {
        for (std::size_t k = 0; k < n; ++k)
            out[k] = GreatCircleDistance(x, y, xs[k], ys[k]);
        return;
    }
    const double lon1 = LongitudeRadians(x);
    const double lat1 = LatitudeRadians(y);
    const double cosLat1 = std::cos(lat1);
    for (std::size_t k = 0; k < n; ++k) {
        const double lat2 = LatitudeRadians(ys[k]);
        out[k] = Haversine(lon1, lat1, cosLat1, LongitudeRadians(xs[k]), lat2, std::cos(lat2));
    }
}

void GenericRow(DistanceFunc func, double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    for (std::size_t k = 0; k < n; ++k)
        out[k] = func(x, y, xs[k], ys[k]);
}
} // namespace

RowKernelLevel SupportedRowKernelLevel()
{
    static const RowKernelLevel level = DetectLevel();
    return level;
}

RowKernelLevel CurrentRowKernelLevel()
{
    return Level();
}

RowKernelLevel SetRowKernelLevel(RowKernelLevel level)
{
    if (static_cast<int>(level) > static_cast<int>(SupportedRowKernelLevel()))
        level = SupportedRowKernelLevel();
    g_level.store(static_cast<int>(level), std::memory_order_relaxed);
    return level;
}

void DistanceRow(DistanceFunc func, double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    switch (KindOfDistance(func)) {
    case DistanceKind::Euclidean: EuclideanRow(x, y, xs, ys, n, out); break;
    case DistanceKind::Manhattan: ManhattanRow(x, y, xs, ys, n, out); break;
    case DistanceKind::GreatCircle: GreatCircleRow(x, y, xs, ys, n, out); break;
    default: GenericRow(func, x, y, xs, ys, n, out); break;
    }
}

// ---------------------------------------------------------------------------

CDistanceTargets::CDistanceTargets(DistanceFunc func, const double* xs, const double* ys, std::size_t n)
    : m_func(func), m_xs(xs), m_ys(ys), m_n(n)
{
    if (KindOfDistance(func) != DistanceKind::GreatCircle || !AllOnTheSphere(xs, ys, n))
        return;
    m_sphere = true;
    m_lon.resize(n);
    m_lat.resize(n);
    m_cosLat.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        m_lon[k] = LongitudeRadians(xs[k]);
        m_lat[k] = LatitudeRadians(ys[k]);
        m_cosLat[k] = std::cos(m_lat[k]);
    }
}

void CDistanceTargets::Row(DistanceFunc func, double x, double y, std::size_t begin, std::size_t count, double* out) const
{
    if (!m_sphere || func != m_func) {
        DistanceRow(func, x, y, m_xs + begin, m_ys + begin, count, out);
        return;
    }
    GreatCircleDistance(x, y, x, y); // validates the origin
    const double lon1 = LongitudeRadians(x);
    const double lat1 = LatitudeRadians(y);
    const double cosLat1 = std::cos(lat1);
    const double* lon = m_lon.data() + begin;
    const double* lat = m_lat.data() + begin;
    const double* cosLat = m_cosLat.data() + begin;
    for (std::size_t k = 0; k < count; ++k)
        out[k] = Haversine(lon1, lat1, cosLat1, lon[k], lat[k], cosLat[k]);
}
