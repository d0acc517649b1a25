/*
 * Fills arrays with the distances from one location to many. DistanceRow identifies the measure
 * from its function pointer and runs the matching loop: planar and great-circle rows go through a
 * kernel chosen by the process-wide level in g_level, and other functions are called pair by pair.
 * CDistanceTargets keeps the great-circle terms of a fixed set of targets, so repeated rows over
 * them go straight to the same sphere kernels. The level is detected at first use and can be
 * lowered through SetRowKernelLevel.
 */
#include "data/distance/DistanceRow.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "data/SpatialException.h"
#include "data/distance/Haversine.h"

// Functions are recognised by address, so a wrapper around EuclideanDistance counts as Other. Its
// results are still right, because DistanceRow then calls the wrapper itself for each pair.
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

// Forced inlining puts this loop inside each target-specific caller, which is what lets the
// compiler vectorise it for that caller's instruction set. The __restrict qualifiers promise that
// out overlaps neither coordinate array, and callers must keep that promise.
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
// Later blocks test this macro, so the AVX kernels are named only in builds that define them.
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

// Tries the widest set first. All three AVX-512 subsets are required because the kernels are
// compiled for all three, and a processor without one of them could stop on an illegal
// instruction.
RowKernelLevel DetectLevel()
{
#ifdef ZENTRAFEL_ROW_KERNELS_X86
    // The support queries read data filled in by this call. It matters when a row is computed
    // during static initialisation, before the runtime has filled that data itself; repeating it
    // is harmless.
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

// Baseline leaves the switch for the shared return at the end, which also serves builds without
// the x86 kernels.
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

// Holds a RowKernelLevel as an int, or -1 while no level has been chosen.
std::atomic<int> g_level{-1};

// Threads that meet here at first use all compute the same supported level. Relaxed order is
// enough because the number stands alone and publishes no other data.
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
// Great circle: the pairwise function's haversine (data/distance/Haversine.h,
// polynomials only, so the loop vectorises and gives the same bits) with the
// terms of each location computed once: radians and the cosine of the
// latitude. One copy of the loop per instruction set, as for the planar rows.

// Checks every target once (a reduction without branches in the loop), so
// the distance loop itself needs no tests; a bad coordinate is then reported
// through the pairwise function, which raises the proper error.
bool AllOnTheSphere(const double* xs, const double* ys, std::size_t n)
{
    // The extremes start at 0, which lies inside both ranges, so the start value cannot fail the
    // test and an empty row passes.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool nan = false;
    for (std::size_t k = 0; k < n; ++k) {
        minX = std::fmin(minX, xs[k]);
        maxX = std::fmax(maxX, xs[k]);
        minY = std::fmin(minY, ys[k]);
        maxY = std::fmax(maxY, ys[k]);
        // fmin and fmax skip a NaN operand, so a NaN would leave no trace in the extremes and
        // needs its own flag. The bitwise operators avoid the branches of a short-circuit test.
        nan |= std::isnan(xs[k]) | std::isnan(ys[k]);
    }
    return !nan && minX >= -360.0 && maxX <= 360.0 && minY >= -90.0 && maxY <= 90.0;
}

// The pairwise function's radians of a longitude and a latitude on the sphere.
double LongitudeRadians(double lon)
{
    // Brings the longitude into [0, 360] degrees, as the haversine terms expect: -90 becomes 270,
    // or 3 pi / 2 radians.
    return (lon < 0.0 ? lon + 360.0 : lon) * DEGREES_TO_RADIANS;
}
double LatitudeRadians(double lat)
{
    return lat * DEGREES_TO_RADIANS;
}

// The targets' terms, one array per term.
struct TermArrays {
    // Element k of each array belongs to the same target. The fields stand in the order of
    // haversine::Terms, and the brace initialisers that fill this struct go by position, so a
    // reordering must be carried through to them.
    const double* lon;
    const double* lat;
    const double* cosLat;
    const double* sinHalfLon;
    const double* cosHalfLon;
    const double* sinHalfLat;
    const double* cosHalfLat;
};

using SphereKernel = void (*)(const haversine::Terms& origin, const TermArrays& targets, std::size_t n, double* out);

[[gnu::always_inline]] inline void SphereBody(const haversine::Terms& origin, const TermArrays& t, std::size_t n,
                                              double* __restrict out)
{
    // With a local copy of the origin, the compiler can treat its terms as constant across the
    // writes to out.
    const haversine::Terms p = origin;
    // The struct's members carry no __restrict, so the pointers are copied into locals that do;
    // without this, possible overlap with out could hinder vectorising.
    const double* __restrict lon = t.lon;
    const double* __restrict lat = t.lat;
    const double* __restrict cosLat = t.cosLat;
    const double* __restrict sinHalfLon = t.sinHalfLon;
    const double* __restrict cosHalfLon = t.cosHalfLon;
    const double* __restrict sinHalfLat = t.sinHalfLat;
    const double* __restrict cosHalfLat = t.cosHalfLat;
    for (std::size_t k = 0; k < n; ++k) {
        const haversine::Terms q{lon[k], lat[k], cosLat[k], sinHalfLon[k], cosHalfLon[k], sinHalfLat[k], cosHalfLat[k]};
        out[k] = haversine::CentralAngle(p, q) * EARTH_RADIUS_METRES;
    }
}

void SphereBaseline(const haversine::Terms& origin, const TermArrays& targets, std::size_t n, double* out)
{
    SphereBody(origin, targets, n, out);
}

#ifdef ZENTRAFEL_ROW_KERNELS_X86
[[gnu::target("avx2")]] void SphereAvx2(const haversine::Terms& origin, const TermArrays& targets, std::size_t n,
                                        double* out)
{
    SphereBody(origin, targets, n, out);
}
[[gnu::target("avx512f,avx512vl,avx512dq,prefer-vector-width=512")]] void
SphereAvx512(const haversine::Terms& origin, const TermArrays& targets, std::size_t n, double* out)
{
    SphereBody(origin, targets, n, out);
}
#endif

SphereKernel SphereKernelOf(RowKernelLevel level)
{
#ifdef ZENTRAFEL_ROW_KERNELS_X86
    switch (level) {
    case RowKernelLevel::Avx512: return SphereAvx512;
    case RowKernelLevel::Avx2: return SphereAvx2;
    case RowKernelLevel::Baseline: break;
    }
#else
    (void)level;
#endif
    return SphereBaseline;
}

void GreatCircleRow(double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    // This comes before the targets are looked at, so the origin is checked even when n is 0. The
    // distance itself is discarded.
    GreatCircleDistance(x, y, x, y); // validates the origin
    if (!AllOnTheSphere(xs, ys, n)) {
        // If the pairwise function raises at some target, the entries before it have already been
        // written to out.
        for (std::size_t k = 0; k < n; ++k)
            out[k] = GreatCircleDistance(x, y, xs[k], ys[k]);
        return;
    }
    const haversine::Terms origin = GreatCircleTerms(LongitudeRadians(x), LatitudeRadians(y));
    const SphereKernel kernel = SphereKernelOf(Level());
    // The targets' terms a short piece at a time, then the kernel over them.
    constexpr std::size_t kPiece = 128;
    // A fixed buffer of 7 * 128 doubles, 7168 bytes, keeps the row free of heap allocation
    // whatever n is.
    double terms[7][kPiece];
    const TermArrays arrays{terms[0], terms[1], terms[2], terms[3], terms[4], terms[5], terms[6]};
    for (std::size_t from = 0; from < n; from += kPiece) {
        // The last piece may be short: n = 300 gives pieces of 128, 128 and 44.
        const std::size_t m = std::min(kPiece, n - from);
        for (std::size_t k = 0; k < m; ++k) {
            const haversine::Terms q = GreatCircleTerms(LongitudeRadians(xs[from + k]), LatitudeRadians(ys[from + k]));
            terms[0][k] = q.lon;
            terms[1][k] = q.lat;
            terms[2][k] = q.cosLat;
            terms[3][k] = q.sinHalfLon;
            terms[4][k] = q.cosHalfLon;
            terms[5][k] = q.sinHalfLat;
            terms[6][k] = q.cosHalfLat;
        }
        // The term arrays are refilled from index 0 for each piece, so only the output pointer
        // moves on by from.
        kernel(origin, arrays, m, out + from);
    }
}

// Takes the spherical Manhattan measure and functions not recognised by address, at the cost of an
// indirect call per pair.
void GenericRow(DistanceFunc func, double x, double y, const double* xs, const double* ys, std::size_t n, double* out)
{
    for (std::size_t k = 0; k < n; ++k)
        out[k] = func(x, y, xs[k], ys[k]);
}
} // namespace

RowKernelLevel SupportedRowKernelLevel()
{
    // A function-local static is initialised once even under concurrent calls, so detection runs a
    // single time.
    static const RowKernelLevel level = DetectLevel();
    return level;
}

RowKernelLevel CurrentRowKernelLevel()
{
    return Level();
}

// The comparison relies on the enumerators rising with capability: asking for Avx512 (2) where
// Avx2 (1) is the best stores and returns Avx2. The change reaches every thread, but a row or
// piece loop that has already fetched its kernel finishes with it.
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
    // For another measure, or with a target off the sphere, m_sphere stays false and nothing is
    // precomputed. Construction does not report the bad target; Row passes such sets to
    // DistanceRow, which does.
    if (KindOfDistance(func) != DistanceKind::GreatCircle || !AllOnTheSphere(xs, ys, n))
        return;
    // The terms of each target (data/distance/Haversine.h): m_lon holds the
    // longitudes, then the sines and then the cosines of their halves (n
    // each); m_lat the same of the latitudes; m_cosLat the latitudes'
    // cosines.
    m_sphere = true;
    // Three runs of n share one vector. With n = 4, m_lon holds longitudes at 0 to 3, half-angle
    // sines at 4 to 7 and half-angle cosines at 8 to 11.
    m_lon.resize(3 * n);
    m_lat.resize(3 * n);
    m_cosLat.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const haversine::Terms q = GreatCircleTerms(LongitudeRadians(xs[k]), LatitudeRadians(ys[k]));
        m_lon[k] = q.lon;
        m_lon[n + k] = q.sinHalfLon;
        m_lon[2 * n + k] = q.cosHalfLon;
        m_lat[k] = q.lat;
        m_lat[n + k] = q.sinHalfLat;
        m_lat[2 * n + k] = q.cosHalfLat;
        m_cosLat[k] = q.cosLat;
    }
}

// The caller must keep begin + count within Size(), since the range is not checked here.
void CDistanceTargets::Row(DistanceFunc func, double x, double y, std::size_t begin, std::size_t count, double* out) const
{
    // The stored terms serve only the function given at construction, so any other takes the
    // general route over the original coordinates.
    if (!m_sphere || func != m_func) {
        DistanceRow(func, x, y, m_xs + begin, m_ys + begin, count, out);
        return;
    }
    GreatCircleDistance(x, y, x, y); // validates the origin
    const haversine::Terms origin = GreatCircleTerms(LongitudeRadians(x), LatitudeRadians(y));
    const double* lon = m_lon.data() + begin;
    const double* lat = m_lat.data() + begin;
    // begin is already added to lon and lat, so steps of m_n reach the same target in the next
    // run: with m_n = 1000 and begin = 200, lon + m_n is element 1200, the half-longitude sine of
    // target 200.
    const TermArrays arrays{lon, lat, m_cosLat.data() + begin, lon + m_n, lon + 2 * m_n, lat + m_n, lat + 2 * m_n};
    SphereKernelOf(Level())(origin, arrays, count, out);
}
