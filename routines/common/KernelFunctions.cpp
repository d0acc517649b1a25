#include "routines/common/KernelFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "data/PointSet.h"
#include "data/distance/DistanceRow.h"
#include "data/distance/RowSource.h"

namespace {

const char* const kKernelNames[] = {"Normal", "Uniform", "Quartic", "Triangular", "Negative exponential", nullptr};

// The multiplier of point i: its weight, its intensity, both or 1.
struct NoMultiplier {
    double operator()(int) const { return 1.0; }
};
struct ArrayMultiplier {
    const double* m;
    double operator()(int i) const { return m[i]; }
};
template <bool Weight, bool Intensity>
struct RecordMultiplier {
    const CDataPoint* p;
    double operator()(int i) const
    {
        double m = 1.0;
        if constexpr (Weight)
            m *= p[i].weight;
        if constexpr (Intensity)
            m *= p[i].intensity;
        return m;
    }
};

// The positions k < n (n at most kChunk) with |d[k]| <= limit, ascending,
// into out; returns their number. The vector forms compare four or eight
// values at once (a NaN is never within the limit) and go through the
// positions of a block only when it has one.
constexpr int kChunk = 4096;

// The vector forms' pieces: the positions of a block's mask (bit j is value
// k + j), and the largest of a vector's lanes taken into top.
[[gnu::always_inline]] inline int AppendPositions(unsigned mask, int k, int* out, int found)
{
    for (; mask != 0; mask &= mask - 1)
        out[found++] = k + __builtin_ctz(mask);
    return found;
}

[[gnu::always_inline]] inline void RaiseTop(const double* lanes, int count, double& top)
{
    for (int l = 0; l < count; ++l)
        top = lanes[l] > top ? lanes[l] : top;
}

[[gnu::always_inline]] inline int AtMostBody(const double* d, int from, int n, double limit, int* out, int found)
{
    for (int k = from; k < n; ++k)
        if (std::fabs(d[k]) <= limit)
            out[found++] = k;
    return found;
}

int AtMostBaseline(const double* d, int n, double limit, int* out)
{
    return AtMostBody(d, 0, n, limit, out, 0);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZENTRAFEL_AT_MOST_X86 1  // also the scans below the K-th kept
[[gnu::target("avx2")]] int AtMostAvx2(const double* d, int n, double limit, int* out)
{
    const __m256d bound = _mm256_set1_pd(limit), sign = _mm256_set1_pd(-0.0);
    int found = 0, k = 0;
    for (; k + 16 <= n; k += 16) {
        unsigned mask = 0;
        for (int q = 0; q < 4; ++q) {
            const __m256d x = _mm256_andnot_pd(sign, _mm256_loadu_pd(d + k + 4 * q));
            mask |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, bound, _CMP_LE_OQ))) << (4 * q);
        }
        found = AppendPositions(mask, k, out, found);
    }
    return AtMostBody(d, k, n, limit, out, found);
}

[[gnu::target("avx512f")]] int AtMostAvx512(const double* d, int n, double limit, int* out)
{
    const __m512d bound = _mm512_set1_pd(limit);
    int found = 0, k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512d a = _mm512_abs_pd(_mm512_loadu_pd(d + k));
        const __m512d b = _mm512_abs_pd(_mm512_loadu_pd(d + k + 8));
        unsigned mask = static_cast<unsigned>(_mm512_cmp_pd_mask(a, bound, _CMP_LE_OQ))
                        | static_cast<unsigned>(_mm512_cmp_pd_mask(b, bound, _CMP_LE_OQ)) << 8;
        found = AppendPositions(mask, k, out, found);
    }
    return AtMostBody(d, k, n, limit, out, found);
}
#endif

using AtMost = int (*)(const double*, int, double, int*);

// At the level the distance kernels run at.
AtMost CurrentAtMost()
{
#ifdef ZENTRAFEL_AT_MOST_X86
    switch (CurrentRowKernelLevel()) {
    case RowKernelLevel::Avx512: return AtMostAvx512;
    case RowKernelLevel::Avx2: return AtMostAvx2;
    case RowKernelLevel::Baseline: break;
    }
#endif
    return AtMostBaseline;
}

// The largest value t with t / u <= H (as computed): |d| / u <= H exactly
// when |d| <= t, the rounded quotient growing with |d| for a positive u.
// False when u or H is not a positive (or zero) finite number, or no such
// value is found next to H u.
bool ReachLimit(double u, double H, double& limit)
{
    if (!(u > 0.0) || !std::isfinite(u) || !(H >= 0.0) || !std::isfinite(H))
        return false;
    double t = H * u;
    if (!std::isfinite(t))
        return false;
    const double up = std::numeric_limits<double>::infinity();
    for (int steps = 0; steps < 64 && t / u > H; ++steps)
        t = std::nextafter(t, -up);
    for (int steps = 0; steps < 64 && std::nextafter(t, up) / u <= H; ++steps)
        t = std::nextafter(t, up);
    if (!(t / u <= H) || std::nextafter(t, up) / u <= H)
        return false;
    limit = t;
    return true;
}

// Calls add(i, x) with x = |d[i] / u| for every i, in order, with x <= H.
// The other terms of a sum over every value would be 0, and adding 0 leaves
// a sum that starts at 0 as it is: the sum is the same number.
template <class Add> void WithinReach(int n, const double* d, double u, double H, Add add)
{
    double limit = 0.0;
    if (!ReachLimit(u, H, limit)) {
        for (int i = 0; i < n; ++i) {
            const double x = std::fabs(d[i] / u);
            if (x <= H)
                add(i, x);
        }
        return;
    }
    const AtMost atMost = CurrentAtMost();
    int positions[kChunk];
    for (int from = 0; from < n; from += kChunk) {
        const int count = atMost(d + from, std::min(kChunk, n - from), limit, positions);
        for (int k = 0; k < count; ++k) {
            const int i = from + positions[k];
            add(i, std::fabs(d[i] / u));
        }
    }
}

// One pass over the points; the kernel is chosen once.
template <class Multiplier> double Sum(int type, int n, const double* d, Multiplier m, double h, double u)
{
    const double H = h / u;
    double sum = 0.0;
    switch (type) {
    case KERNEL_NORMAL: {
        const double a = 1.0 / (2.0 * H * H);
        for (int i = 0; i < n; ++i) {
            const double x = std::fabs(d[i] / u);
            sum += m(i) * std::exp(-x * x * a);
        }
        return sum / (2.0 * kKernelPi * H * H);
    }
    case KERNEL_UNIFORM:
        WithinReach(n, d, u, H, [&](int i, double) { sum += 0.1 * m(i); });
        return sum;
    case KERNEL_QUARTIC: {
        const double H2 = H * H;
        WithinReach(n, d, u, H, [&](int i, double x) {
            const double q = 1.0 - x * x / H2;
            sum += m(i) * q * q;
        });
        return 3.0 / (kKernelPi * H2) * sum;
    }
    case KERNEL_TRIANGULAR:
        WithinReach(n, d, u, H, [&](int i, double x) { sum += 0.25 * m(i) * (1.0 - x / H); });
        return sum;
    case KERNEL_NEGATIVE_EXPONENTIAL:
        WithinReach(n, d, u, H, [&](int i, double x) { sum += m(i) * std::exp(-5.0 * x * H); });
        return sum;
    default: return 0.0;
    }
}

// The positions k < n (n at most kChunk) with v[k] < limit, ascending, into
// out, returning their number; top becomes the largest of top and the
// values that are numbers, and unordered is set when a value is no number.
[[gnu::always_inline]] inline int BelowBody(const double* v, int from, int n, double limit, int* out, int found,
                                            double& top, bool& unordered)
{
    for (int k = from; k < n; ++k) {
        const double x = v[k];
        unordered |= x != x;
        top = x > top ? x : top;
        if (x < limit)
            out[found++] = k;
    }
    return found;
}

int BelowBaseline(const double* v, int n, double limit, int* out, double& top, bool& unordered)
{
    return BelowBody(v, 0, n, limit, out, 0, top, unordered);
}

// After the vector blocks: their lanes' largest and values that are no
// number, then the values past the last whole block one by one.
[[gnu::always_inline]] inline int BelowTail(const double* lanes, int count, bool odd, const double* v, int k, int n,
                                            double limit, int* out, int found, double& top, bool& unordered)
{
    RaiseTop(lanes, count, top);
    unordered |= odd;
    return BelowBody(v, k, n, limit, out, found, top, unordered);
}

#ifdef ZENTRAFEL_AT_MOST_X86
// The maximum of numbers does not depend on their order; a lane takes a
// value only when it is greater (never one that is no number).
[[gnu::target("avx2")]] int BelowAvx2(const double* v, int n, double limit, int* out, double& top, bool& unordered)
{
    const __m256d bound = _mm256_set1_pd(limit);
    __m256d most = _mm256_set1_pd(top);
    unsigned odd = 0;
    int found = 0, k = 0;
    for (; k + 16 <= n; k += 16) {
        unsigned mask = 0;
        for (int q = 0; q < 4; ++q) {
            const __m256d x = _mm256_loadu_pd(v + k + 4 * q);
            mask |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, bound, _CMP_LT_OQ))) << (4 * q);
            odd |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(x, x, _CMP_UNORD_Q)));
            most = _mm256_blendv_pd(most, x, _mm256_cmp_pd(x, most, _CMP_GT_OQ));
        }
        found = AppendPositions(mask, k, out, found);
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, most);
    return BelowTail(lanes, 4, odd != 0, v, k, n, limit, out, found, top, unordered);
}

[[gnu::target("avx512f")]] int BelowAvx512(const double* v, int n, double limit, int* out, double& top,
                                           bool& unordered)
{
    const __m512d bound = _mm512_set1_pd(limit);
    __m512d most = _mm512_set1_pd(top);
    unsigned odd = 0;
    int found = 0, k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m512d a = _mm512_loadu_pd(v + k);
        const __m512d b = _mm512_loadu_pd(v + k + 8);
        unsigned mask = static_cast<unsigned>(_mm512_cmp_pd_mask(a, bound, _CMP_LT_OQ))
                        | static_cast<unsigned>(_mm512_cmp_pd_mask(b, bound, _CMP_LT_OQ)) << 8;
        // Unordered when either is no number; the maximum keeps its second
        // operand, the lane so far, unless the value is greater.
        odd |= static_cast<unsigned>(_mm512_cmp_pd_mask(a, b, _CMP_UNORD_Q));
        most = _mm512_mask_max_pd(most, 0xFF, a, most);
        most = _mm512_mask_max_pd(most, 0xFF, b, most);
        found = AppendPositions(mask, k, out, found);
    }
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, most);
    return BelowTail(lanes, 8, odd != 0, v, k, n, limit, out, found, top, unordered);
}
#endif

using Below = int (*)(const double*, int, double, int*, double&, bool&);

Below CurrentBelow()
{
#ifdef ZENTRAFEL_AT_MOST_X86
    switch (CurrentRowKernelLevel()) {
    case RowKernelLevel::Avx512: return BelowAvx512;
    case RowKernelLevel::Avx2: return BelowAvx2;
    case RowKernelLevel::Baseline: break;
    }
#endif
    return BelowBaseline;
}

// The K-th smallest and the largest of n values in one pass over them,
// without a copy: the K smallest seen so far are kept in order, and only
// the values below the K-th kept when their chunk began are looked at one by
// one. A value equal to the K-th kept changes neither. False (nothing found)
// when K is above kMostKept or an eighth of n, or a value is no number; the
// caller then selects on a copy, as the order of values that are no number
// decides there.
constexpr int kMostKept = 256;

bool SmallestAndLargest(const double* v, int n, int K, double& kth, double& largest)
{
    if (K > kMostKept || K > n / 8)
        return false;
    double kept[kMostKept];
    int size = 0;
    auto insert = [&](double x) {
        int at = size < K ? size++ : K - 1;
        while (at > 0 && kept[at - 1] > x) {
            kept[at] = kept[at - 1];
            --at;
        }
        kept[at] = x;
    };
    double top = v[0];
    bool unordered = false;
    for (int i = 0; i < K; ++i) {
        const double x = v[i];
        unordered |= x != x;
        top = x > top ? x : top;
        insert(x);
    }
    double limit = kept[K - 1];
    const Below below = CurrentBelow();
    int positions[kChunk];
    for (int from = K; from < n; from += kChunk) {
        const int count = below(v + from, std::min(kChunk, n - from), limit, positions, top, unordered);
        for (int k = 0; k < count; ++k) {
            const double x = v[from + positions[k]];
            if (x < limit) {
                insert(x);
                limit = kept[K - 1];
            }
        }
    }
    if (unordered)
        return false;
    kth = kept[K - 1];
    largest = top;
    return true;
}

} // namespace

const char* const* GetKernelNames()
{
    return kKernelNames;
}

double KernelEstimate(int type, const CPointSet& points, const double* distances, double bandwidth, double divisor,
                      bool useWeight, bool useIntensity)
{
    const int n = points.GetCount();
    if (n == 0)
        return 0.0;
    const CDataPoint* p = points.Points().data();
    if (useWeight && useIntensity)
        return Sum(type, n, distances, RecordMultiplier<true, true>{p}, bandwidth, divisor);
    if (useWeight)
        return Sum(type, n, distances, RecordMultiplier<true, false>{p}, bandwidth, divisor);
    if (useIntensity)
        return Sum(type, n, distances, RecordMultiplier<false, true>{p}, bandwidth, divisor);
    return Sum(type, n, distances, NoMultiplier{}, bandwidth, divisor);
}

double KernelEstimate(int type, int n, const double* distances, const double* multipliers, double bandwidth,
                      double divisor)
{
    if (n <= 0)
        return 0.0;
    if (multipliers)
        return Sum(type, n, distances, ArrayMultiplier{multipliers}, bandwidth, divisor);
    return Sum(type, n, distances, NoMultiplier{}, bandwidth, divisor);
}

double AdaptiveBandwidth(const double* values, int n, double k)
{
    // K = k truncated toward zero, at most the number of values.
    const double truncated = std::trunc(k);
    if (!(truncated >= 1.0) || n <= 0)
        return 1.0;
    const int K = truncated >= static_cast<double>(n) ? n : static_cast<int>(truncated);
    // The K-th smallest value: the first radius r with at least K values not
    // above it is the first accumulated step not below that value. Found
    // without sorting the row; the radius is still accumulated step by step,
    // so it is the same number.
    double wanted = 0.0, largest = 0.0;
    if (!SmallestAndLargest(values, n, K, wanted, largest)) {
        // Many neighbours, or a value that is no number: selection on a copy.
        thread_local std::vector<double> buffer;
        buffer.assign(values, values + n);
        largest = *std::max_element(buffer.begin(), buffer.end());
        std::nth_element(buffer.begin(), buffer.begin() + (K - 1), buffer.end());
        wanted = buffer[static_cast<std::size_t>(K - 1)];
    }
    const double step = 0.005 * largest;
    double r = 0.0;
    // The radius passes the largest value after about 200 steps; a value
    // that is no number (or a step of 0 below a positive value) stops there.
    for (int steps = 0; steps < 1000; ++steps) {
        r += step;
        if (r >= wanted)
            break;
    }
    return r == 0.0 ? 1.0 : r;
}

double AdaptiveBandwidth(CDistanceRow& row, double k)
{
    return AdaptiveBandwidth(row.GetValues(), row.GetCount(), k);
}
