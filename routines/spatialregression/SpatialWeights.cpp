#include "routines/spatialregression/SpatialWeights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "data/statistics/Distributions.h"
#include "platform/Executor.h"
#include "platform/System.h"
#include "routines/common/SpatialRegParams.h"
#include "routines/spatialregression/DenseMatrix.h"

namespace {

// SafeExp(x), with the common case (|x| <= 700) calling exp here in the loop.
inline double DecayExp(double x)
{
    if (x < -700.0 || x > 700.0)
        return SafeExp(x);
    return std::exp(x);
}

// Calls f with the weight of a distance under the decay (a distance of 0
// already replaced by the zero distance): one function per decay, so that
// the loops over a row hold no switch.
template <class F>
void WithDecay(const CWeightDecay& decay, F f)
{
    const double alpha = decay.alpha, factor = decay.alphaFactor, search = decay.searchDistance;
    switch (decay.decay) {
    case SR_DECAY_NEGATIVE_EXPONENTIAL:
        f([=](double v) { return DecayExp(alpha * v / factor); });
        break;
    case SR_DECAY_RESTRICTED_NEGATIVE_EXPONENTIAL:
        f([=](double v) { return v <= search ? DecayExp(alpha * v / factor) : 0.0; });
        break;
    case SR_DECAY_CONTIGUITY:
        f([=](double v) { return v <= search ? 1.0 : 0.0; });
        break;
    default:
        f([](double v) { return v; });
        break;
    }
}

// put(j, weight) for j in [from, to): the weight of value j of the row, the
// values from count on counting as distance 0.
template <class WeightOf, class Put>
void RowWeights(const double* d, std::size_t from, std::size_t to, std::size_t count, double zero, WeightOf weight,
                Put put)
{
    const std::size_t last = std::min(to, std::max(from, count));
    for (std::size_t j = from; j < last; ++j) {
        double v = d[j];
        if (v == 0.0)
            v = zero;
        put(j, weight(v));
    }
    if (last < to) {
        const double v = weight(zero);
        for (std::size_t j = last; j < to; ++j)
            put(j, v);
    }
}

// Stores that bypass the caches, for a matrix too large to stay in them:
// each row is written once and read back only after all of them.
#if defined(__x86_64__)
inline void StreamStore(double* p, double v)
{
    long long bits;
    std::memcpy(&bits, &v, sizeof bits);
    _mm_stream_si64(reinterpret_cast<long long*>(p), bits);
}
inline void StreamFence()
{
    _mm_sfence();
}
#else
inline void StreamStore(double* p, double v)
{
    *p = v;
}
inline void StreamFence() {}
#endif

// Matrices of more bytes than this are written with StreamStore.
constexpr std::size_t kStreamBytes = std::size_t{8} << 20;

// Row i complete from its own values, W(i, i) = 0, and its sum in the order
// of j; written with StreamStore when stream is set.
template <bool stream>
double FullRow(const double* d, std::size_t count, std::size_t i, std::size_t N, const CWeightDecay& decay,
               double* wi)
{
    double sum = 0.0;
    auto put = [&](std::size_t j, double v) {
        sum += v;
        if constexpr (stream)
            StreamStore(wi + j, v);
        else
            wi[j] = v;
    };
    const double zero = decay.zeroDistance;
    WithDecay(decay, [&](auto weight) {
        RowWeights(d, 0, i, count, zero, weight, put);
        put(i, 0.0);
        RowWeights(d, i + 1, N, count, zero, weight, put);
    });
    return sum;
}

// Rows [i0, i1) (at most kGroup) below the diagonal from the columns above
// it, and their sums in the order of j: the columns before the group, those
// inside it, then the rows' own values after it.
constexpr std::size_t kGroup = 8;

void MirrorGroup(double* w, std::size_t N, std::size_t i0, std::size_t i1, double* sums)
{
    const std::size_t G = i1 - i0;
    double sum[kGroup] = {};
    for (std::size_t j = 0; j < i0; ++j) {
        const double* column = w + j * N + i0;
        for (std::size_t r = 0; r < G; ++r) {
            const double v = column[r];
            w[(i0 + r) * N + j] = v;
            sum[r] += v;
        }
    }
    for (std::size_t r = 0; r < G; ++r) {
        const std::size_t i = i0 + r;
        double* row = w + i * N;
        double s = sum[r];
        for (std::size_t j = i0; j < i; ++j) {
            const double v = w[j * N + i];
            row[j] = v;
            s += v;
        }
        for (std::size_t j = i; j < i1; ++j)
            s += row[j];
        sum[r] = s;
    }
    for (std::size_t j = i1; j < N; ++j)
        for (std::size_t r = 0; r < G; ++r)
            sum[r] += w[(i0 + r) * N + j];
    if (sums)
        for (std::size_t r = 0; r < G; ++r)
            sums[i0 + r] = sum[r];
}

}  // namespace

void DistanceRowToWeights(const double* d, int count, int i, int n, const CWeightDecay& decay, double* wi)
{
    if (i < 0 || i >= n)
        return;
    const auto N = static_cast<std::size_t>(n);
    const auto last = static_cast<std::size_t>(std::clamp(count, 0, n));
    WithDecay(decay, [&](auto weight) {
        RowWeights(d, static_cast<std::size_t>(i) + 1, N, last, decay.zeroDistance, weight,
                   [wi](std::size_t j, double v) { wi[j] = v; });
    });
    wi[i] = 0.0;
}

void MirrorWeights(double* w, int n, CExecutor& executor, double* sums)
{
    if (n <= 0)
        return;
    const auto N = static_cast<std::size_t>(n);
    const int groups = static_cast<int>((N + kGroup - 1) / kGroup);
    executor.For(groups, [&](int task) {
        const std::size_t i0 = static_cast<std::size_t>(task) * kGroup;
        MirrorGroup(w, N, i0, std::min(N, i0 + kGroup), sums);
    });
}

void DistancesToWeights(std::vector<double>& w, int n, const CWeightDecay& decay, CExecutor& executor)
{
    // Each row's values above the diagonal become its weights in place; the
    // rows below the diagonal then take them over, so that (i, j) and (j, i)
    // both come from the distance above the diagonal.
    const auto N = static_cast<std::size_t>(n);
    constexpr int kRows = 16;
    executor.For((n + kRows - 1) / kRows, [&](int task) {
        const int first = task * kRows;
        for (int i = first; i < std::min(n, first + kRows); ++i) {
            double* row = &w[static_cast<std::size_t>(i) * N];
            DistanceRowToWeights(row, n, i, n, decay, row);
        }
    });
    MirrorWeights(w.data(), n, executor);
}

std::vector<double> RowSums(const std::vector<double>& w, int n, CExecutor& executor)
{
    return RowSums(w.data(), n, executor);
}

std::vector<double> RowSums(const double* w, int n, CExecutor& executor)
{
    const auto N = static_cast<size_t>(n);
    std::vector<double> s(N, 0.0);
    constexpr int kRows = 64;
    executor.For((n + kRows - 1) / kRows, [&](int task) {
        const size_t first = static_cast<size_t>(task) * kRows;
        for (size_t i = first; i < std::min(N, first + kRows); ++i) {
            double sum = 0.0;
            const double* row = &w[i * N];
            for (size_t j = 0; j < N; ++j)
                sum += row[j];
            s[i] = sum;
        }
    });
    return s;
}

void CBlockWeights::Reset(int n, const CWeightDecay& decay, int rowWorkers)
{
    m_wholeRows = (rowWorkers > 0 ? rowWorkers : GetProcessorCount()) >= kWholeRowWorkers;
    m_n = std::max(n, 0);
    m_decay = decay;
    const auto N = static_cast<std::size_t>(m_n);
    if (N * N > m_capacity || !m_w) {
        m_w.reset();
        m_w.reset(new double[std::max<std::size_t>(N * N, 1)]);
        m_capacity = N * N;
    }
    m_stream = N * N * sizeof(double) > kStreamBytes;
    m_sums.assign(N, 0.0);
    m_arrived = std::make_unique<std::atomic<int>[]>(std::max<std::size_t>(N, 1));
    for (std::size_t i = 0; i < N; ++i)
        m_arrived[i].store(ROW_MISSING, std::memory_order_relaxed);
}

void CBlockWeights::AddRow(int index, const double* values, int count, bool symmetric)
{
    if (index < 0 || index >= m_n || !m_w)
        return;
    const auto N = static_cast<std::size_t>(m_n);
    const auto i = static_cast<std::size_t>(index);
    double* wi = m_w.get() + i * N;
    if (symmetric && m_wholeRows && count >= m_n) {
        if (m_stream) {
            m_sums[i] = FullRow<true>(values, N, i, N, m_decay, wi);
            StreamFence();
        } else {
            m_sums[i] = FullRow<false>(values, N, i, N, m_decay, wi);
        }
        m_arrived[i].store(ROW_FULL, std::memory_order_release);
    } else {
        DistanceRowToWeights(values, count, index, m_n, m_decay, wi);
        m_arrived[i].store(ROW_UPPER, std::memory_order_release);
    }
}

std::vector<double> CBlockWeights::Finish(CExecutor& executor)
{
    const auto N = static_cast<std::size_t>(m_n);
    if (N == 0 || !m_w)
        return std::vector<double>(N, 0.0);
    bool complete = true;
    for (std::size_t i = 0; i < N; ++i) {
        const int state = m_arrived[i].load(std::memory_order_acquire);
        if (state == ROW_MISSING)
            DistanceRowToWeights(nullptr, 0, static_cast<int>(i), m_n, m_decay, m_w.get() + i * N);
        if (state != ROW_FULL)
            complete = false;
    }
    // Rows complete from symmetric distances are the mirror of each other
    // already; any other row takes its part below the diagonal from above it,
    // and so do the rows it meets there.
    if (!complete)
        MirrorWeights(m_w.get(), m_n, executor, m_sums.data());
    return m_sums;
}

void CBlockWeights::Release()
{
    m_w.reset();
    m_arrived.reset();
    std::vector<double>().swap(m_sums);
    m_capacity = 0;
    m_n = 0;
}

CWeightSpectrum WeightSpectrum(const std::vector<double>& w, const std::vector<double>& s, int n)
{
    return WeightSpectrum(w.data(), s, n);
}

CWeightSpectrum WeightSpectrum(const double* w, const std::vector<double>& s, int n)
{
    CWeightSpectrum result;
    if (n <= 0)
        return result;
    const auto N = static_cast<size_t>(n);
    std::vector<double> work(N * N);
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j)
            work[i * N + j] = (s[i] != 0.0 && s[j] != 0.0) ? w[i * N + j] : 0.0;
    result.conditionDistance = ConditionNumber(SymmetricEigenvalues(work, n));
    std::vector<double> root(N, 0.0);
    for (size_t i = 0; i < N; ++i)
        root[i] = s[i] != 0.0 ? 1.0 / std::sqrt(s[i]) : 0.0;
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j)
            work[i * N + j] = w[i * N + j] * root[i] * root[j];
    result.mu = SymmetricEigenvalues(work, n);
    result.conditionCD = ConditionNumber(result.mu);
    return result;
}

double BlockMatrixBytes(int n)
{
    return 2.0 * 8.0 * static_cast<double>(n) * static_cast<double>(n);
}
