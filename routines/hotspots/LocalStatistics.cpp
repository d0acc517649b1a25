#include "routines/hotspots/LocalStatistics.h"

#include <algorithm>
#include <cmath>

double LocalMoranVariance(int n, double b2, double w, double v2)
{
    if (n < 3)
        return 0.0;
    const double nn = n;
    const double a = (nn - b2) / (nn - 1.0);
    const double b = (2.0 * b2 - nn) / ((nn - 1.0) * (nn - 2.0));
    const double e = w / (nn - 1.0);
    return a * v2 + b * (w * w - v2) - e * e;
}

CLocalGResult LocalG(int n, int w, double s, double xi, double t1, double t2)
{
    CLocalGResult r;
    if (n < 3)
        return r;
    const double nn = n, ww = w;
    const double y1 = t1 - xi;
    const double y2 = t2 - xi * xi;
    r.g = w == 0 ? 0.0 : s / y1;
    r.expected = ww / (nn - 1.0);
    const double e2 = ww * (ww - 1.0) / ((nn - 1.0) * (nn - 2.0)) +
                      ww * (nn - 1.0 - ww) * y2 / ((nn - 1.0) * (nn - 2.0) * y1 * y1);
    r.variance = e2 - r.expected * r.expected;
    if (w == 0)
        r.variance = 0.0;
    if (r.variance > 0.0)
        r.sd = std::sqrt(r.variance);
    if (r.sd != 0.0)
        r.z = (r.g - r.expected) / r.sd;
    if (!std::isfinite(r.z))
        r.z = 0.0;
    return r;
}

namespace {
// Eight doubles, loaded from and stored to any double's address.
typedef double Vec8 __attribute__((vector_size(64), aligned(8)));

// The AVX-512, AVX2 and plain clones are chosen by a resolver that runs while
// the program is loaded, before a thread sanitizer's runtime exists: an
// instrumented resolver crashes there, so that build keeps the plain code.
#if defined(__SANITIZE_THREAD__)
#define WEIGHTED_RUNS_CLONES
#else
#define WEIGHTED_RUNS_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

// Zones taken together: their runs (stride doubles each) stay in the
// second-level cache while every block of rows and runs goes over them.
constexpr std::size_t kZoneBlock = 128;

// Four rows by eight runs held in registers over a block of zones [j0, j1).
// Each lane adds its products in the order of j, as the plain loop does.
WEIGHTED_RUNS_CLONES void WeightedRunsTile(const double* w0, const double* w1, const double* w2, const double* w3,
                                           std::size_t j0, std::size_t j1, const double* z, std::size_t stride,
                                           double* acc)
{
    Vec8 a0, a1, a2, a3;
    __builtin_memcpy(&a0, acc, sizeof(Vec8));
    __builtin_memcpy(&a1, acc + stride, sizeof(Vec8));
    __builtin_memcpy(&a2, acc + 2 * stride, sizeof(Vec8));
    __builtin_memcpy(&a3, acc + 3 * stride, sizeof(Vec8));
    for (std::size_t j = j0; j < j1; ++j) {
        Vec8 zj;
        __builtin_memcpy(&zj, z + j * stride, sizeof(Vec8));
        a0 += w0[j] * zj;
        a1 += w1[j] * zj;
        a2 += w2[j] * zj;
        a3 += w3[j] * zj;
    }
    __builtin_memcpy(acc, &a0, sizeof(Vec8));
    __builtin_memcpy(acc + stride, &a1, sizeof(Vec8));
    __builtin_memcpy(acc + 2 * stride, &a2, sizeof(Vec8));
    __builtin_memcpy(acc + 3 * stride, &a3, sizeof(Vec8));
}
#undef WEIGHTED_RUNS_CLONES
} // namespace

void AddWeightedRuns(const double* w, std::size_t rows, std::size_t n, const double* z, std::size_t stride,
                     double* acc)
{
    for (std::size_t j0 = 0; j0 < n; j0 += kZoneBlock) {
        const std::size_t j1 = std::min(n, j0 + kZoneBlock);
        for (std::size_t b = 0; b + kWeightedRowsStep <= rows; b += kWeightedRowsStep) {
            const double* wb = w + b * n;
            for (std::size_t r = 0; r + kWeightedRunsStep <= stride; r += kWeightedRunsStep)
                WeightedRunsTile(wb, wb + n, wb + 2 * n, wb + 3 * n, j0, j1, z + r, stride, acc + b * stride + r);
        }
    }
}
