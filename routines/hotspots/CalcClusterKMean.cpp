#include "routines/hotspots/CalcClusterKMean.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <span>

#include <sys/mman.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/PointSource.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"
#include "data/geometry/StdDevEllipse.h"
#include "platform/Executor.h"
#include "platform/LargePages.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/hotspots/ClusterLayers.h"

namespace {
// "    Sample size .......: 12"
const CReportStyle kReportStyle{19, true, " "};
constexpr double kRadiansToDegrees = 57.29581234117545;
constexpr int kNetworkDistance = 2;
constexpr int kMaxClusters = 10000;
constexpr int kMaxIterations = 50;
constexpr double kSettled = 0.01;
constexpr int kShapefile = 2;
// Points per block of the parallel steps; at most kMaxBlocks blocks (more
// points make larger blocks). Both depend on the number of points only.
constexpr int kBlockPoints = 2048;
constexpr int kMaxBlocks = 256;

int BlockSize(int n)
{
    return std::max(kBlockPoints, (n + kMaxBlocks - 1) / kMaxBlocks);
}

// The column (or row) of a coordinate in a grid of cells of the given size
// from the given origin, clamped to the grid.
int CellOf(double value, double origin, double size, int cells)
{
    if (!(size > 0.0))
        return 0;
    const double cell = std::floor((value - origin) / size);
    if (!(cell >= 0.0))
        return 0;
    if (cell > cells - 1)
        return cells - 1;
    return static_cast<int>(cell);
}

// Writes nothing but makes the whole pages of [data, data + bytes) present
// at once where the system can (one call instead of a fault per page; on a
// virtual machine each fault is dear). A hint only.
void PrefaultForWrite(void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const std::uintptr_t page = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (begin + page - 1) & ~(page - 1), to = (begin + bytes) & ~(page - 1);
    if (data && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

// The records of one cluster, handed to its set at once; the set takes the
// model's codes, column flags and network.
class CClusterSource : public CPointSource {
public:
    CClusterSource(const CPointSet& model, CPointList&& records)
        : CPointSource(model.GetCoordinateCode(), model.GetDistanceType(), model.GetDataUnit(), model.GetTimeUnit()),
          m_records(std::move(records))
    {
        m_hasXY = model.HasXY() ? 1 : 0;
        m_hasWeight = model.HasWeight() ? 1 : 0;
        m_hasIntensity = model.HasIntensity() ? 1 : 0;
        m_hasDirection = model.HasDirection() ? 1 : 0;
        m_hasDistance = model.HasDistance() ? 1 : 0;
        m_network = model.GetNetwork();
    }
    long GetRecordCount() override { return static_cast<long>(m_records.size()); }
    bool ReadRemainingPoints(DistanceFunc func, CPointList& points, CPointSummary* summary) override
    {
        for (CDataPoint& record : m_records) {
            record.distanceFunc = func;
            if (summary)
                summary->Add(record.x, record.y, record.time);
        }
        if (points.empty())
            points.swap(m_records);
        else
            points.insert(points.end(), m_records.begin(), m_records.end());
        m_records.clear();
        return true;
    }

private:
    CPointList m_records;
};
} // namespace

// The bounds of a Euclidean set's points between the steps. After Bring,
// nearest[i] is the seed the full search (NearestSeed) would pick for point
// i (its distance to it, the value EuclideanDistance gives, is measured
// anew in each step), and lower[i] lies below its distance to every other
// seed. Only the seed and the distance reach the results; lower decides
// which points skip
// the search, and a point that skips it keeps the seed the search would
// give, so the results do not depend on how tight the bounds are.
//
// The arrays lie in one large block (made once per set and k, on ordinary
// pages: written once, read a few times). Bring takes the points in chunks: the points that keep
// their seed (with their weights over their distances), then the search of
// the others, then the weights summed per seed in point order. Where the
// processor has AVX-512 or AVX2 the first two run eight or four points at a
// time with the same operations in the same order (no fused multiply-adds),
// so every value equals the one-point code's bit for bit.
struct CKMeanBounds {
    // Seeds nearer than the bound by this factor, and by this share of the
    // data's extent, keep their points: far more than the rounding of the
    // distances and of the bounds' updates over the iterations.
    static constexpr double kRelative = 1.0 + 1e-9;
    static constexpr double kAbsolute = 1e-12;
    // Points per chunk of Bring (its scratch arrays lie on the stack).
    static constexpr int kChunk = 256;
    // The seed tables hold at least this many entries (zeros past k): the
    // eight-lane code looks seeds up in two registers when k is no larger.
    static constexpr std::size_t kTable = 16;
    // Seeds whose gaps (the distance to the nearest other seed) are measured.
    static constexpr std::size_t kGapSeeds = 128;

    CKMeanBounds(const CPointSet& points, int seedCount)
        : set(&points), k(seedCount), n(static_cast<std::size_t>(points.GetCount()))
    {
        // x, y, lower and (unless every weight is 1) weight, then nearest.
        const std::span<const CDataPoint> records = points.Points();
        const bool unitWeights =
            std::all_of(records.begin(), records.end(), [](const CDataPoint& p) { return p.weight == 1.0; });
        const std::size_t doubles = (unitWeights ? 3 : 4) * n;
        // Not cleared: every value is written before it is read.
        storage.bytes = (doubles + (n + 1) / 2) * sizeof(double);
        storage.data = static_cast<double*>(AllocateLargeArray(storage.bytes));
        x = storage.data;
        y = x + n;
        lower = y + n;
        weight = unitWeights ? nullptr : lower + n;
        nearest = reinterpret_cast<int*>(storage.data + doubles);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = records[i].x;
            y[i] = records[i].y;
        }
        if (weight)
            for (std::size_t i = 0; i < n; ++i)
                weight[i] = records[i].weight;
        double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
        points.GetBounds(minX, minY, maxX, maxY);
        Widen(minX, minY);
        Widen(maxX, maxY);
    }

    void Widen(double px, double py) { extent = std::max({extent, std::fabs(px), std::fabs(py)}); }

    // Takes the new seeds: how far each moved, how far the lower bound of
    // its points falls (the largest move among the other seeds) and how far
    // it lies from the nearest other seed.
    void Prepare(const std::vector<CKMeanSeed>& seeds)
    {
        const std::size_t count = static_cast<std::size_t>(k);
        const std::size_t table = std::max(count, kTable);
        sx.assign(table, 0.0);
        sy.assign(table, 0.0);
        drop.assign(table, 0.0);
        gap.assign(table, 0.0);
        for (std::size_t c = 0; c < count; ++c) {
            sx[c] = seeds[c].x;
            sy[c] = seeds[c].y;
            Widen(sx[c], sy[c]);
        }
        if (!measured)
            return;
        // A point nearer to its seed than half the seed's gap keeps it, and
        // its distance to every other seed is at least the gap less its own
        // distance (the gap shrunk by the same factor as the bounds). Many
        // seeds: no gaps (every seed pair would be measured each step).
        if (count <= kGapSeeds) {
            for (std::size_t c = 0; c < count; ++c) {
                double nearestSquare = std::numeric_limits<double>::infinity();
                for (std::size_t o = 0; o < count; ++o) {
                    const double dx = sx[c] - sx[o], dy = sy[c] - sy[o];
                    if (o != c)
                        nearestSquare = std::min(nearestSquare, dx * dx + dy * dy);
                }
                gap[c] = std::sqrt(nearestSquare) / kRelative;
            }
        }
        move.resize(count);
        double largest = 0.0, second = 0.0;
        std::size_t largestAt = 0;
        for (std::size_t c = 0; c < count; ++c) {
            const double dx = sx[c] - last[c].x, dy = sy[c] - last[c].y;
            move[c] = std::sqrt(dx * dx + dy * dy) * kRelative;
            if (!(move[c] <= largest)) {
                second = largest;
                largest = move[c];
                largestAt = c;
            } else if (move[c] > second) {
                second = move[c];
            }
        }
        for (std::size_t c = 0; c < count; ++c)
            drop[c] = c == largestAt ? second : largest;
        // A seed moving off by a non-finite amount: every point measures.
        if (!std::isfinite(largest))
            measured = false;
    }

    // Points begin..end-1 to the seeds of Prepare; with sums (k x 4: the
    // weight, weighted x, weighted y and 0 per seed) each point's weight over
    // its distance (1 at distance 0) added to its seed's, in point order.
    void Bring(int begin, int end, double* sums);

    // The seeds of Prepare are those the bounds now refer to.
    void Finish(const std::vector<CKMeanSeed>& seeds)
    {
        last.assign(seeds.begin(), seeds.begin() + k);
        measured = true;
    }

    // The points of from..to-1 that keep their seed get their lower bound,
    // their distance in d (at i - from) and with tuples their weights (the
    // four at 4 (i - from), see Weigh); the others are listed in misses (all
    // of them before the first measure). Returns their number.
    int KeepSeeds(int from, int to, int* misses, double* d, double* tuples);
    // Every seed measured for the listed points of the chunk from: their
    // seed, their lower bound and their distance (in d at i - from).
    void Search(const int* misses, int count, int from, double* d);
    // Point i's weight over its distance d (1 at distance 0), that times x
    // and times y, and 0: the four values its seed's sums take.
    void Weigh(int i, double d, double* tuple) const
    {
        const double w = d == 0.0 ? 1.0 : (weight ? weight[i] : 1.0) / d;
        tuple[0] = w;
        tuple[1] = w * x[i];
        tuple[2] = w * y[i];
        tuple[3] = 0.0;
    }

    const CPointSet* set;
    int k;
    std::size_t n;
    // The block of the arrays (AllocateLargeArray).
    struct Block {
        double* data = nullptr;
        std::size_t bytes = 0;
        Block() = default;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block()
        {
            if (data)
                FreeLargeArray(data, bytes);
        }
    } storage;
    double* x = nullptr;
    double* y = nullptr;
    double* weight = nullptr; // none when every weight is 1
    double* lower = nullptr;
    int* nearest = nullptr;
    std::vector<CKMeanSeed> last; // the seeds the bounds refer to
    bool measured = false;
    double extent = 0.0; // the largest coordinate's magnitude, points and seeds
    std::vector<double> sx, sy, drop, gap, move;
};

namespace {
// The widest vectors the steps may use (tests narrow it to reach each path).
std::atomic<int> g_vectorLanes{8};

#if defined(__x86_64__)
#define KMEAN_VECTORS 1
int VectorLanes()
{
    static const int supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") ? 8
                                 : __builtin_cpu_supports("avx2")                                        ? 4
                                                                                                         : 1;
    return std::min(supported, g_vectorLanes.load(std::memory_order_relaxed));
}

// One point of KeepSeeds: whether it keeps its seed.
inline bool KeepOne(CKMeanBounds& b, int i, double slack, double* dist, double* tuples, int from)
{
    const std::size_t a = static_cast<std::size_t>(b.nearest[i]);
    const double l = b.lower[i] - b.drop[a];
    const double dx = b.x[i] - b.sx[a], dy = b.y[i] - b.sy[a];
    const double d = std::sqrt(dx * dx + dy * dy);
    const double t = d * CKMeanBounds::kRelative + slack;
    const double h = b.gap[a] - t;
    if (!(t < l) && !(t < h))
        return false;
    dist[i - from] = d;
    b.lower[i] = l < h ? h : l;
    if (tuples)
        b.Weigh(i, d, tuples + 4 * (i - from));
    return true;
}

// The four points' tuples (w, wx, wy, 0) from the rows of their values,
// stored one after the other.
__attribute__((target("avx2"))) inline void StoreTuples4(double* out, __m256d w, __m256d wx, __m256d wy)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d t0 = _mm256_unpacklo_pd(w, wx), t1 = _mm256_unpackhi_pd(w, wx);
    const __m256d t2 = _mm256_unpacklo_pd(wy, zero), t3 = _mm256_unpackhi_pd(wy, zero);
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(t0, t2, 0x20));
    _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(t1, t3, 0x20));
    _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(t0, t2, 0x31));
    _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(t1, t3, 0x31));
}

// The tuples added to their seeds' sums, point after point.
__attribute__((target("avx2"))) void SumTuples4(const int* nearest, const double* tuples, double* sums, int from, int to)
{
    for (int i = from; i < to; ++i) {
        double* s = sums + static_cast<std::size_t>(nearest[i]) * 4;
        _mm256_storeu_pd(s, _mm256_add_pd(_mm256_loadu_pd(s), _mm256_loadu_pd(tuples + 4 * (i - from))));
    }
}

// ---- AVX-512: eight points at a time ----
// (The masked forms with every lane set: the plain ones start from an
// undefined register, which this compiler takes for an uninitialised one.)

// The lower (0) or upper (1) four doubles of a register.
template <int kUpper>
__attribute__((target("avx512f"))) inline __m256d Half(__m512d v)
{
    return _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xF, v, kUpper);
}

// Seeds looked up in two registers (k up to kTable) or gathered.
template <bool kInRegisters>
__attribute__((target("avx512f,avx512vl"))) int KeepSeeds8(CKMeanBounds& b, int from, int to, int* misses,
                                                           double* pd, double* tuples)
{
    const double* const px = b.x;
    const double* const py = b.y;
    const double* const pw = b.weight;
    const int* const pn = b.nearest;
    double* const pl = b.lower;
    const __m512d sxLow = _mm512_loadu_pd(b.sx.data()), sxHigh = _mm512_loadu_pd(b.sx.data() + 8);
    const __m512d syLow = _mm512_loadu_pd(b.sy.data()), syHigh = _mm512_loadu_pd(b.sy.data() + 8);
    const __m512d dropLow = _mm512_loadu_pd(b.drop.data()), dropHigh = _mm512_loadu_pd(b.drop.data() + 8);
    const __m512d gapLow = _mm512_loadu_pd(b.gap.data()), gapHigh = _mm512_loadu_pd(b.gap.data() + 8);
    const __m512d relative = _mm512_set1_pd(CKMeanBounds::kRelative);
    const double slackValue = CKMeanBounds::kAbsolute * b.extent;
    const __m512d slack = _mm512_set1_pd(slackValue);
    const __m512d one = _mm512_set1_pd(1.0), zero = _mm512_setzero_pd();
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int count = 0;
    int i = from;
    for (; i + 8 <= to; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pn + i));
        __m512d sxa, sya, dropa, gapa;
        if constexpr (kInRegisters) {
            const __m512i at = _mm512_maskz_cvtepu32_epi64(0xFF, a);
            sxa = _mm512_permutex2var_pd(sxLow, at, sxHigh);
            sya = _mm512_permutex2var_pd(syLow, at, syHigh);
            dropa = _mm512_permutex2var_pd(dropLow, at, dropHigh);
            gapa = _mm512_permutex2var_pd(gapLow, at, gapHigh);
        } else {
            sxa = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, a, b.sx.data(), 8);
            sya = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, a, b.sy.data(), 8);
            dropa = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, a, b.drop.data(), 8);
            gapa = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, a, b.gap.data(), 8);
        }
        const __m512d x = _mm512_loadu_pd(px + i), y = _mm512_loadu_pd(py + i);
        const __m512d dx = _mm512_sub_pd(x, sxa), dy = _mm512_sub_pd(y, sya);
        const __m512d d = _mm512_maskz_sqrt_pd(0xFF, _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)));
        const __m512d l = _mm512_sub_pd(_mm512_loadu_pd(pl + i), dropa);
        const __m512d t = _mm512_add_pd(_mm512_mul_pd(d, relative), slack);
        const __m512d h = _mm512_sub_pd(gapa, t);
        const __mmask8 keep = _mm512_cmp_pd_mask(t, l, _CMP_LT_OQ) | _mm512_cmp_pd_mask(t, h, _CMP_LT_OQ);
        // The points searched below get both values and their weights anew.
        _mm512_storeu_pd(pd + (i - from), d);
        _mm512_storeu_pd(pl + i, _mm512_mask_blend_pd(_mm512_cmp_pd_mask(l, h, _CMP_LT_OQ), l, h));
        if (tuples) {
            const __m512d v = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(d, zero, _CMP_EQ_OQ),
                                                   _mm512_div_pd(pw ? _mm512_loadu_pd(pw + i) : one, d), one);
            const __m512d vx = _mm512_mul_pd(v, x), vy = _mm512_mul_pd(v, y);
            double* const out = tuples + 4 * (i - from);
            StoreTuples4(out, Half<0>(v), Half<0>(vx), Half<0>(vy));
            StoreTuples4(out + 16, Half<1>(v), Half<1>(vx), Half<1>(vy));
        }
        // The indices of the others appended without a branch.
        const __mmask8 miss = static_cast<__mmask8>(~keep);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(misses + count),
                            _mm256_maskz_compress_epi32(miss, _mm256_add_epi32(_mm256_set1_epi32(i), step)));
        count += __builtin_popcount(static_cast<unsigned>(miss));
    }
    for (; i < to; ++i)
        if (!KeepOne(b, i, slackValue, pd, tuples, from))
            misses[count++] = i;
    return count;
}

__attribute__((target("avx512f,avx512vl"))) void Search8(CKMeanBounds& b, const int* misses, int count, int from, double* dist)
{
    const std::size_t k = static_cast<std::size_t>(b.k);
    const double* const sx = b.sx.data();
    const double* const sy = b.sy.data();
    for (int g = 0; g < count; g += 8) {
        const int lanes = std::min(8, count - g);
        // A short last group repeats its last point.
        alignas(32) int at[8];
        for (int j = 0; j < 8; ++j)
            at[j] = misses[g + std::min(j, lanes - 1)];
        const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
        const __m512d px = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, index, b.x, 8);
        const __m512d py = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, index, b.y, 8);
        __m512d dx = _mm512_sub_pd(px, _mm512_set1_pd(sx[0]));
        __m512d dy = _mm512_sub_pd(py, _mm512_set1_pd(sy[0]));
        __m512d best = _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy));
        __m512d second = _mm512_set1_pd(std::numeric_limits<double>::infinity());
        __m512d bestAt = _mm512_setzero_pd();
        for (std::size_t c = 1; c < k; ++c) {
            dx = _mm512_sub_pd(px, _mm512_set1_pd(sx[c]));
            dy = _mm512_sub_pd(py, _mm512_set1_pd(sy[c]));
            const __m512d q = _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy));
            const __mmask8 nearer = _mm512_cmp_pd_mask(q, best, _CMP_LT_OQ);
            const __mmask8 nearerSecond = _mm512_cmp_pd_mask(q, second, _CMP_LT_OQ);
            second = _mm512_mask_blend_pd(nearer, _mm512_mask_blend_pd(nearerSecond, second, q), best);
            best = _mm512_mask_blend_pd(nearer, best, q);
            bestAt = _mm512_mask_blend_pd(nearer, bestAt, _mm512_set1_pd(static_cast<double>(c)));
        }
        alignas(64) double d[8], l[8], c[8];
        _mm512_store_pd(d, _mm512_maskz_sqrt_pd(0xFF, best));
        _mm512_store_pd(l, _mm512_maskz_sqrt_pd(0xFF, second));
        _mm512_store_pd(c, bestAt);
        for (int j = 0; j < lanes; ++j) {
            const int i = at[j];
            b.nearest[i] = static_cast<int>(c[j]);
            dist[i - from] = d[j];
            b.lower[i] = l[j];
        }
    }
}

// ---- AVX2: four points at a time ----

// The four doubles base[index[j]] (a gather with every lane taken).
__attribute__((target("avx2"))) inline __m256d Gather4(const double* base, __m128i index)
{
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, index, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}

__attribute__((target("avx2"))) int KeepSeeds4(CKMeanBounds& b, int from, int to, int* misses, double* pd,
                                               double* tuples)
{
    const double* const px = b.x;
    const double* const py = b.y;
    const double* const pw = b.weight;
    const int* const pn = b.nearest;
    double* const pl = b.lower;
    const double* const sx = b.sx.data();
    const double* const sy = b.sy.data();
    const double* const drop = b.drop.data();
    const double* const gap = b.gap.data();
    const __m256d relative = _mm256_set1_pd(CKMeanBounds::kRelative);
    const double slackValue = CKMeanBounds::kAbsolute * b.extent;
    const __m256d slack = _mm256_set1_pd(slackValue);
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    int count = 0;
    int i = from;
    for (; i + 4 <= to; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pn + i));
        const __m256d x = _mm256_loadu_pd(px + i), y = _mm256_loadu_pd(py + i);
        const __m256d dx = _mm256_sub_pd(x, Gather4(sx, a)), dy = _mm256_sub_pd(y, Gather4(sy, a));
        const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
        const __m256d l = _mm256_sub_pd(_mm256_loadu_pd(pl + i), Gather4(drop, a));
        const __m256d t = _mm256_add_pd(_mm256_mul_pd(d, relative), slack);
        const __m256d h = _mm256_sub_pd(Gather4(gap, a), t);
        const __m256d keep = _mm256_or_pd(_mm256_cmp_pd(t, l, _CMP_LT_OQ), _mm256_cmp_pd(t, h, _CMP_LT_OQ));
        _mm256_storeu_pd(pd + (i - from), d);
        _mm256_storeu_pd(pl + i, _mm256_blendv_pd(l, h, _mm256_cmp_pd(l, h, _CMP_LT_OQ)));
        if (tuples) {
            const __m256d v = _mm256_blendv_pd(_mm256_div_pd(pw ? _mm256_loadu_pd(pw + i) : one, d), one,
                                               _mm256_cmp_pd(d, zero, _CMP_EQ_OQ));
            StoreTuples4(tuples + 4 * (i - from), v, _mm256_mul_pd(v, x), _mm256_mul_pd(v, y));
        }
        for (unsigned miss = ~static_cast<unsigned>(_mm256_movemask_pd(keep)) & 15u; miss != 0; miss &= miss - 1)
            misses[count++] = i + __builtin_ctz(miss);
    }
    for (; i < to; ++i)
        if (!KeepOne(b, i, slackValue, pd, tuples, from))
            misses[count++] = i;
    return count;
}

__attribute__((target("avx2"))) void Search4(CKMeanBounds& b, const int* misses, int count, int from, double* dist)
{
    const std::size_t k = static_cast<std::size_t>(b.k);
    const double* const sx = b.sx.data();
    const double* const sy = b.sy.data();
    for (int g = 0; g < count; g += 4) {
        const int lanes = std::min(4, count - g);
        alignas(16) int at[4];
        for (int j = 0; j < 4; ++j)
            at[j] = misses[g + std::min(j, lanes - 1)];
        const __m128i index = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
        const __m256d px = Gather4(b.x, index);
        const __m256d py = Gather4(b.y, index);
        __m256d dx = _mm256_sub_pd(px, _mm256_set1_pd(sx[0]));
        __m256d dy = _mm256_sub_pd(py, _mm256_set1_pd(sy[0]));
        __m256d best = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
        __m256d second = _mm256_set1_pd(std::numeric_limits<double>::infinity());
        __m256d bestAt = _mm256_setzero_pd();
        for (std::size_t c = 1; c < k; ++c) {
            dx = _mm256_sub_pd(px, _mm256_set1_pd(sx[c]));
            dy = _mm256_sub_pd(py, _mm256_set1_pd(sy[c]));
            const __m256d q = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
            const __m256d nearer = _mm256_cmp_pd(q, best, _CMP_LT_OQ);
            const __m256d nearerSecond = _mm256_cmp_pd(q, second, _CMP_LT_OQ);
            second = _mm256_blendv_pd(_mm256_blendv_pd(second, q, nearerSecond), best, nearer);
            best = _mm256_blendv_pd(best, q, nearer);
            bestAt = _mm256_blendv_pd(bestAt, _mm256_set1_pd(static_cast<double>(c)), nearer);
        }
        alignas(32) double d[4], l[4], c[4];
        _mm256_store_pd(d, _mm256_sqrt_pd(best));
        _mm256_store_pd(l, _mm256_sqrt_pd(second));
        _mm256_store_pd(c, bestAt);
        for (int j = 0; j < lanes; ++j) {
            const int i = at[j];
            b.nearest[i] = static_cast<int>(c[j]);
            dist[i - from] = d[j];
            b.lower[i] = l[j];
        }
    }
}
#else
int VectorLanes()
{
    return 1;
}
#endif
} // namespace

void CKMeanSteps::LimitVectorLanes(int lanes)
{
    g_vectorLanes.store(lanes, std::memory_order_relaxed);
}

int CKMeanBounds::KeepSeeds(int from, int to, int* misses, double* dist, double* tuples)
{
    int count = 0;
    if (!measured) {
        for (int i = from; i < to; ++i)
            misses[count++] = i;
        return count;
    }
#ifdef KMEAN_VECTORS
    switch (VectorLanes()) {
    case 8:
        return static_cast<std::size_t>(k) <= kTable ? KeepSeeds8<true>(*this, from, to, misses, dist, tuples)
                                                     : KeepSeeds8<false>(*this, from, to, misses, dist, tuples);
    case 4: return KeepSeeds4(*this, from, to, misses, dist, tuples);
    default: break;
    }
#endif
    const double slack = kAbsolute * extent;
    for (int i = from; i < to; ++i) {
        const std::size_t a = static_cast<std::size_t>(nearest[i]);
        const double l = lower[i] - drop[a];
        const double dx = x[i] - sx[a], dy = y[i] - sy[a];
        const double d = std::sqrt(dx * dx + dy * dy);
        const double t = d * kRelative + slack;
        const double h = gap[a] - t;
        if (t < l || t < h) {
            dist[i - from] = d;
            lower[i] = l < h ? h : l;
            if (tuples)
                Weigh(i, d, tuples + 4 * (i - from));
        } else {
            misses[count++] = i;
        }
    }
    return count;
}

void CKMeanBounds::Search(const int* misses, int count, int from, double* dist)
{
#ifdef KMEAN_VECTORS
    switch (VectorLanes()) {
    case 8: Search8(*this, misses, count, from, dist); return;
    case 4: Search4(*this, misses, count, from, dist); return;
    default: break;
    }
#endif
    // Every seed, the squared distances as NearestSeed computes them.
    const std::size_t seeds = static_cast<std::size_t>(k);
    for (int m = 0; m < count; ++m) {
        const int i = misses[m];
        const double px = x[i], py = y[i];
        std::size_t best = 0;
        double dx = px - sx[0], dy = py - sy[0];
        double bestSquare = dx * dx + dy * dy, secondSquare = std::numeric_limits<double>::infinity();
        for (std::size_t c = 1; c < seeds; ++c) {
            dx = px - sx[c];
            dy = py - sy[c];
            const double q = dx * dx + dy * dy;
            if (q < bestSquare) {
                secondSquare = bestSquare;
                bestSquare = q;
                best = c;
            } else if (q < secondSquare) {
                secondSquare = q;
            }
        }
        nearest[i] = static_cast<int>(best);
        dist[i - from] = std::sqrt(bestSquare);
        lower[i] = std::sqrt(secondSquare);
    }
}

void CKMeanBounds::Bring(int begin, int end, double* sums)
{
    int misses[kChunk + 8]; // room for a full vector of indices at the end
    double d[kChunk];
    alignas(64) double tuples[4 * kChunk];
    for (int from = begin; from < end; from += kChunk) {
        const int to = std::min(end, from + kChunk);
        const int count = KeepSeeds(from, to, misses, d, sums ? tuples : nullptr);
        Search(misses, count, from, d);
        if (!sums)
            continue;
        for (int m = 0; m < count; ++m) {
            const int i = misses[m];
            Weigh(i, d[i - from], tuples + 4 * (i - from));
        }
#ifdef KMEAN_VECTORS
        if (VectorLanes() >= 4) {
            SumTuples4(nearest, tuples, sums, from, to);
            continue;
        }
#endif
        for (int i = from; i < to; ++i) {
            double* s = sums + static_cast<std::size_t>(nearest[i]) * 4;
            const double* t = tuples + 4 * (i - from);
            s[0] += t[0];
            s[1] += t[1];
            s[2] += t[2];
        }
    }
}

CKMeanMembers::CKMeanMembers() = default;
CKMeanMembers::~CKMeanMembers() = default;

CKMeanSteps::CKMeanSteps(const CPointSet& set, CExecutor& executor, CProgress* progress)
    : m_set(set), m_executor(executor), m_progress(progress)
{
}

CKMeanSteps::~CKMeanSteps() = default;

CKMeanBounds* CKMeanSteps::BoundsFor(int k, const std::vector<CKMeanSeed>& seeds)
{
    const CPointSet& set = m_set;
    if (set.GetDistanceFunc() != EuclideanDistance || k < 1 || static_cast<int>(seeds.size()) != k) {
        m_bounds.reset();
        return nullptr;
    }
    if (!m_bounds || m_bounds->set != &set || m_bounds->k != k || m_bounds->n != static_cast<std::size_t>(set.GetCount()))
        m_bounds = std::make_unique<CKMeanBounds>(set, k);
    m_bounds->Prepare(seeds);
    return m_bounds.get();
}

void CKMeanSteps::ShowProgress(int worker, long long done, int n)
{
    // The calling thread (worker 0) alone moves the bar.
    if (!m_progress || worker != 0 || n <= 0)
        return;
    for (const int percent = static_cast<int>(done * 100 / n); m_shown < percent; ++m_shown)
        m_progress->Step();
}

// --- the steps ---------------------------------------------------------------

int CKMeanSteps::NearestSeed(
    const CPointSet& set, const CDataPoint& point, const std::vector<CKMeanSeed>& seeds, double* distance)
{
    int best = 0;
    double bestDistance = 0.0;
    const int k = static_cast<int>(seeds.size());
    if (set.GetDistanceFunc() == EuclideanDistance) {
        // Squared distances pick the same seed; the root is taken once.
        for (int c = 0; c < k; ++c) {
            const double dx = point.x - seeds[static_cast<std::size_t>(c)].x;
            const double dy = point.y - seeds[static_cast<std::size_t>(c)].y;
            const double d = dx * dx + dy * dy;
            if (c == 0 || d < bestDistance) {
                best = c;
                bestDistance = d;
            }
        }
        if (distance)
            *distance = EuclideanDistance(point.x, point.y, seeds[static_cast<std::size_t>(best)].x,
                                          seeds[static_cast<std::size_t>(best)].y);
        return best;
    }
    for (int c = 0; c < k; ++c) {
        const double d = point.Distance(seeds[static_cast<std::size_t>(c)].x, seeds[static_cast<std::size_t>(c)].y);
        if (c == 0 || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    if (distance)
        *distance = bestDistance;
    return best;
}

std::vector<CKMeanSeed> CKMeanSteps::UpdateSeeds(int k, const std::vector<CKMeanSeed>& seeds)
{
    const CPointSet& set = m_set;
    const int n = set.GetCount();
    const int block = BlockSize(n);
    const int blocks = (n + block - 1) / block;
    // Per block and seed: sum of weights, of weighted x and of weighted y
    // (and a 0, for the four-lane sums).
    std::vector<double> partial(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(k) * 4, 0.0);
    CKMeanBounds* bounds = BoundsFor(k, seeds);
    m_shown = 0;
    m_executor.For(blocks, [&](int b, int worker) {
        // Summed in the worker's own array, then stored: blocks of other
        // workers lie next to this one.
        std::vector<double> sums(static_cast<std::size_t>(k) * 4, 0.0);
        const int end = std::min(n, (b + 1) * block);
        // The same sums in the same order from the bounds' nearest seeds
        // and distances.
        if (bounds)
            bounds->Bring(b * block, end, sums.data());
        for (int i = bounds ? end : b * block; i < end; ++i) {
            const CDataPoint& p = *set.GetPoint(i);
            double d = 0.0;
            const int c = NearestSeed(set, p, seeds, &d);
            const double w = d == 0.0 ? 1.0 : p.weight / d;
            double* s = sums.data() + static_cast<std::size_t>(c) * 4;
            s[0] += w;
            s[1] += w * p.x;
            s[2] += w * p.y;
        }
        std::copy(sums.begin(), sums.end(),
            partial.begin()
                + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(b) * static_cast<std::size_t>(k) * 4));
        ShowProgress(worker, end, n);
    });
    if (bounds)
        bounds->Finish(seeds);
    std::vector<CKMeanSeed> moved(seeds.begin(), seeds.begin() + k);
    for (int c = 0; c < k; ++c) {
        double w = 0.0, x = 0.0, y = 0.0;
        for (int b = 0; b < blocks; ++b) {
            const double* s = partial.data()
                + (static_cast<std::size_t>(b) * static_cast<std::size_t>(k) + static_cast<std::size_t>(c)) * 4;
            w += s[0];
            x += s[1];
            y += s[2];
        }
        if (w != 0.0) {
            moved[static_cast<std::size_t>(c)].x = x / w;
            moved[static_cast<std::size_t>(c)].y = y / w;
        }
    }
    return moved;
}

std::shared_ptr<CKMeanMembers> CKMeanSteps::AssignClusters(int k, const std::vector<CKMeanSeed>& seeds)
{
    const CPointSet& set = m_set;
    const int n = set.GetCount();
    const int block = BlockSize(n);
    const int blocks = (n + block - 1) / block;
    CKMeanBounds* bounds = BoundsFor(k, seeds);
    std::vector<int> measured(bounds ? 0 : static_cast<std::size_t>(n)); // the seeds without bounds
    m_shown = 0;
    m_executor.For(blocks, [&](int b, int worker) {
        const int end = std::min(n, (b + 1) * block);
        if (bounds)
            bounds->Bring(b * block, end, nullptr);
        else
            for (int i = b * block; i < end; ++i)
                measured[static_cast<std::size_t>(i)] = NearestSeed(set, *set.GetPoint(i), seeds);
        ShowProgress(worker, end, n);
    });
    const int* const nearest = bounds ? bounds->nearest : measured.data();
    // Each cluster's records (x, y, weight and intensity as a builder adds
    // them, time 0) in one array made at its size, taken by its set.
    std::vector<std::size_t> sizes(static_cast<std::size_t>(k), 0);
    for (int i = 0; i < n; ++i)
        ++sizes[static_cast<std::size_t>(nearest[i])];
    std::vector<CPointList> lists(static_cast<std::size_t>(k));
    for (std::size_t c = 0; c < lists.size(); ++c) {
        lists[c].reserve(sizes[c]);
        PrefaultForWrite(lists[c].data(), sizes[c] * sizeof(CDataPoint));
    }
    // Copies of the records with time 0 (the set's distance function is
    // theirs already, and the cluster's set gives them its own).
    const std::span<const CDataPoint> records = set.Points();
    for (int i = 0; i < n; ++i) {
        CPointList& list = lists[static_cast<std::size_t>(nearest[i])];
        list.push_back(records[static_cast<std::size_t>(i)]);
        list.back().time = 0.0;
    }
    // The bounds are given back too (a later step measures afresh).
    m_bounds.reset();
    auto members = std::make_shared<CKMeanMembers>();
    members->ellipses.reserve(static_cast<std::size_t>(k));
    for (CPointList& list : lists) {
        CClusterSource source(set, std::move(list));
        members->sets.push_back(std::make_unique<CPointSet>(source));
        members->ellipses.push_back(std::make_unique<CStdDevEllipse>(*members->sets.back(), false));
    }
    for (auto& cluster : members->ellipses) {
        const CPointSet* clusterSet = cluster->GetSet();
        const_cast<CPointSet*>(clusterSet)->SetShowProgress(false);
        cluster->Compute(nullptr);
    }
    return members;
}

namespace {
std::vector<int> SeedPass(const CPointSet& set, int grid, int k, double radius, double width, double height)
{
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    set.GetBounds(minX, minY, maxX, maxY);
    const double cellWidth = (maxX - minX) / grid, cellHeight = (maxY - minY) / grid;
    std::vector<int> counts(static_cast<std::size_t>(grid) * static_cast<std::size_t>(grid), 0);
    for (const CDataPoint& p : set.Points()) {
        const int column = CellOf(p.x, minX, cellWidth, grid);
        const int row = CellOf(p.y, minY, cellHeight, grid);
        ++counts[static_cast<std::size_t>(row) * static_cast<std::size_t>(grid) + static_cast<std::size_t>(column)];
    }
    // Half-widths of the excluded block in cells; a box without width or
    // height excludes its whole extent in that direction.
    auto halfWidth = [grid, radius](double extent) {
        if (!(extent > 0.0))
            return grid;
        const double cells = std::ceil(grid * radius / extent);
        return cells >= grid ? grid : static_cast<int>(std::max(0.0, cells));
    };
    const int rx = halfWidth(width), ry = halfWidth(height);
    std::vector<int> found;
    for (int s = 0; s < k; ++s) {
        const auto largest = std::max_element(counts.begin(), counts.end()); // the first of equal counts
        if (*largest < 2)
            break;
        const int cell = static_cast<int>(largest - counts.begin());
        found.push_back(cell);
        const int row = cell / grid, column = cell % grid;
        for (int r = std::max(0, row - ry); r <= std::min(grid - 1, row + ry); ++r)
            for (int c = std::max(0, column - rx); c <= std::min(grid - 1, column + rx); ++c)
                counts[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid) + static_cast<std::size_t>(c)] = 0;
    }
    return found;
}

} // namespace

std::optional<std::vector<CKMeanSeed>> FindKMeanSeeds(
    const CPointSet& set, double studyArea, int& k, double separation, std::vector<int>& grids)
{
    grids.clear();
    const int n = set.GetCount();
    if (n <= 0 || k <= 0)
        return std::nullopt;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    set.GetBounds(minX, minY, maxX, maxY);
    const double radius = 0.5 * std::sqrt(studyArea / n) * separation;
    const double width = (set.Distance(minX, minY, maxX, minY) + set.Distance(minX, maxY, maxX, maxY)) / 2;
    const double height = (set.Distance(minX, minY, minX, maxY) + set.Distance(maxX, minY, maxX, maxY)) / 2;

    const int requested = k;
    int grid = 100;
    bool growing = true;
    int bestCount = 0, bestGrid = 0;
    std::vector<int> cells;
    for (;;) {
        grids.push_back(grid);
        cells = SeedPass(set, grid, requested, radius, width, height);
        const int found = static_cast<int>(cells.size());
        if (found > bestCount) {
            bestCount = found;
            bestGrid = grid;
        }
        if (found == 0)
            growing = false;
        else if (found == requested)
            break;
        if (growing && grid < 400) {
            grid *= 2;
            continue;
        }
        if (!growing && grid > 10) {
            grid /= 2;
            continue;
        }
        // At the limit.
        if (found == 0)
            return std::nullopt;
        if (bestCount > found) {
            grid = bestGrid;
            grids.push_back(grid);
            cells = SeedPass(set, grid, requested, radius, width, height);
        }
        break;
    }
    if (cells.empty())
        return std::nullopt;
    const double cellWidth = (maxX - minX) / grid, cellHeight = (maxY - minY) / grid;
    std::vector<CKMeanSeed> seeds;
    for (int cell : cells)
        seeds.push_back(CKMeanSeed{minX + (cell % grid) * cellWidth, minY + (cell / grid) * cellHeight});
    k = static_cast<int>(seeds.size());
    return seeds;
}

namespace {
// The secondary file's points, k their number; none without a secondary
// file holding locations.
std::optional<std::vector<CKMeanSeed>> SecondarySeeds(const CPointSet* second, int& k)
{
    if (!second || second->GetCoordinateCode() == COORD_DIRECTIONS || second->GetCount() < 1)
        return std::nullopt;
    std::vector<CKMeanSeed> seeds;
    seeds.reserve(static_cast<std::size_t>(second->GetCount()));
    for (const CDataPoint& p : second->Points())
        seeds.push_back(CKMeanSeed{p.x, p.y});
    k = static_cast<int>(seeds.size());
    return seeds;
}

// One cluster as reported, from its ellipse (none without points).
CKMeanCluster DescribeCluster(
    const CPointSet& data, int number, CStdDevEllipse& ellipse, const CKMeanSeed& seed, double multiplier)
{
    const double u = data.GetUnitFactor(0);
    const double m = multiplier;
    const CPointSet* set = ellipse.GetSet();
    const int points = set ? set->GetCount() : 0;
    CKMeanCluster cluster;
    cluster.number = number;
    cluster.seedX = seed.x;
    cluster.seedY = seed.y;
    cluster.points = points;
    if (points > 0) {
        // An axis shorter than 0.00001 mile counts as 0.1 mile.
        ellipse.SetMinimum(0.00001, 0.1);
        double angle = 0.0, sx = 0.0, sy = 0.0, area = 0.0, ss = 0.0, mse = 0.0;
        ellipse.GetAxes(angle, sx, sy, area);
        ellipse.GetSumSquares(ss, mse);
        double sumWeights = 0.0;
        set->GetMean(cluster.meanX, cluster.meanY, sumWeights, true, false);
        sx *= m;
        sy *= m;
        cluster.rotation = angle * kRadiansToDegrees;
        cluster.xAxis = sx / u;
        cluster.yAxis = sy / u;
        cluster.area = area * m * m / (u * u);
        cluster.sumSquares = ss / (u * u);
        cluster.meanSquareError = mse / (u * u);
        cluster.ellipseX = 2 * sx;
        cluster.ellipseY = 2 * sy;
    } else {
        // A seed that kept no point: its place, nothing to describe.
        cluster.meanX = seed.x;
        cluster.meanY = seed.y;
    }
    return cluster;
}
} // namespace

// --- the statistic -------------------------------------------------------------

CKMeanResult KMeanWith(
    const CRoutineInputs& inputs, const CHotSpot2Settings& settings, CKMeanSteps& steps, CProgress& progress)
{
    CKMeanResult result;
    result.multiplier = EllipseMultiplier(std::clamp(settings.kMeanClusterMult, 1, 3));
    const CRunContext& context = inputs.context;
    const CPointSet& data = inputs.data;
    if (context.distanceType == kNetworkDistance && context.networkWeightKind != NetworkWeight::Distance) {
        result.refusal = "This routine can only work with network distance.";
        return result;
    }
    int k = static_cast<int>(std::min<unsigned>(static_cast<unsigned>(settings.kMeanClusters), 2147483647u));
    std::vector<CKMeanSeed> seeds;
    if (settings.kMeanUseSec) {
        auto read = SecondarySeeds(inputs.secondData, k);
        if (!read) {
            result.refusal = "    Unable to read initial seeds from secondary file !";
            return result;
        }
        seeds = std::move(*read);
    }
    if (k < 2) {
        result.refusal = Format("Too few clusters (%d)!", k);
        return result;
    }
    if (k > kMaxClusters) {
        k = kMaxClusters;
        if (seeds.size() > static_cast<std::size_t>(k))
            seeds.resize(static_cast<std::size_t>(k));
    }
    const int n = data.GetCount();
    if (k >= n) {
        result.refusal = Format("There are less points (%d) than clusters (%d)!", n, k);
        return result;
    }
    result.sampleSize = n;
    result.requested = k;
    result.seedsFromSecondary = settings.kMeanUseSec;
    if (!settings.kMeanUseSec) {
        progress.Phase("Identifying initial seeds...");
        auto found = FindKMeanSeeds(data, inputs.studyArea, k, settings.kMeanClusterSep, result.seedGrids);
        if (!found) {
            result.refusal = "    Unable to find clusters!";
            return result;
        }
        seeds = std::move(*found);
    }
    result.found = k;
    result.initialSeeds = seeds;

    double change = 0.0;
    do {
        ++result.iterations;
        progress.Phase(Format("Iteration #%d...", result.iterations));
        if (progress.IsStopped())
            return result;
        std::vector<CKMeanSeed> moved = steps.UpdateSeeds(k, seeds);
        change = 0.0;
        for (int c = 0; c < k; ++c)
            change += std::fabs(moved[static_cast<std::size_t>(c)].x - seeds[static_cast<std::size_t>(c)].x) +
                      std::fabs(moved[static_cast<std::size_t>(c)].y - seeds[static_cast<std::size_t>(c)].y);
        seeds = std::move(moved);
    } while (change >= kSettled && result.iterations < kMaxIterations);
    result.finalSeeds = seeds;

    progress.Phase("Calculating standard deviational ellipses...");
    std::shared_ptr<CKMeanMembers> members = steps.AssignClusters(k, seeds);
    for (int c = 0; c < k; ++c) {
        const CKMeanCluster cluster = DescribeCluster(data, c + 1, *members->ellipses[static_cast<std::size_t>(c)],
            seeds[static_cast<std::size_t>(c)], result.multiplier);
        result.totalSumSquares += cluster.sumSquares;
        result.clusters.push_back(cluster);
    }
    result.totalMeanSquaredError = result.totalSumSquares / n;
    result.members = std::move(members);
    return result;
}

CKMeanResult KMean(
    const CRoutineInputs& inputs, const CHotSpot2Settings& settings, CExecutor& executor, CProgress& progress)
{
    CKMeanSteps steps(inputs.data, executor, &progress);
    return KMeanWith(inputs, settings, steps, progress);
}

// --- the report and the outputs ------------------------------------------------------

namespace {
void ReportKMean(
    CReportWriter& writer, const CRoutineInputs& inputs, const CHotSpot2Settings&, const CKMeanResult& result)
{
    CReportWriter report = writer.WithStyle(kReportStyle);
    const CPointSet& data = inputs.data;
    report.Title("K-Means Clustering:");
    report.SampleSize(result.sampleSize, &data);
    report.Row("Clusters", "%d", result.requested);
    report.MeasurementType(data);
    report.Row("Standard Deviations", "%3.1f", result.multiplier);
    report.StartTimeAt(inputs.startTime);
    if (!result.seedsFromSecondary && result.found < result.requested)
        report.Line("    Only found %d cluster(s)!", result.found);
    report.Row("Iterations", "%d", result.iterations);
    report.EndTime();
    report.Blank();
    report.Line(
        "    Cluster       Mean X       Mean Y     Rotation  X-Axis(mi.)  Y-Axis(mi.) Area(sq mi.)  SumOfSquare "
        "MeanSqrError Points");
    report.Line("%s", ColumnRuleText("    ", {7, 12, 12, 12, 12, 12, 12, 12, 12, 6}).c_str());
    for (const CKMeanCluster& c : result.clusters)
        report.Line("    %7d %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f %12.5f %6d", c.number, c.seedX, c.seedY,
            c.rotation, c.xAxis, c.yAxis, c.area, c.sumSquares, c.meanSquareError, c.points);
    report.Blank();
    CReportWriter totals = report.WithStyle(CReportStyle {27, false, " "});
    totals.Row("Total sum of squares", "%12.5f", result.totalSumSquares);
    totals.Row("Total mean squared error", "%12.5f", result.totalMeanSquaredError);
}

// The clusters' table: a record per cluster, in the clusters' order.
bool KMeanTable(CDbfFile& table, const CKMeanResult& result)
{
    bool ok = table.AddField("Cluster", CDbfFile::FIELD_INTEGER, 7, 0);
    for (const char* name : {"Mean X", "Mean Y", "Rotation", "X-Axis", "Y-Axis", "Area", "SumOfSqr", "MeanSqrErr"})
        ok = ok && table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
    ok = ok && table.AddField("Points", CDbfFile::FIELD_INTEGER, 7, 0);
    for (const CKMeanCluster& cluster : result.clusters) {
        if (!ok)
            break;
        const int r = cluster.number - 1;
        ok = table.WriteInt(r, 0, cluster.number);
        const double values[] = {cluster.meanX, cluster.meanY, cluster.rotation, cluster.xAxis, cluster.yAxis,
            cluster.area, cluster.sumSquares, cluster.meanSquareError};
        for (int f = 0; ok && f < 8; ++f)
            ok = table.WriteDouble(r, f + 1, values[f]);
        ok = ok && table.WriteInt(r, 9, cluster.points);
    }
    return ok;
}

void WriteKMeanOutputs(
    CReportWriter& report, const CRoutineInputs& inputs, const CHotSpot2Settings& settings, const CKMeanResult& result)
{
    // The table, when its selection names one; one that cannot be written
    // fails the run (and so keeps its layers back too).
    const COutputSelection& out = settings.kmeanOut;
    const bool withTable = out.code == OUTPUT_DBF || out.code == OUTPUT_DBF_DAT;
    WriteResultTable(report, out, "KM", [&](CDbfFile& table) { return KMeanTable(table, result); });
    // The table and the ellipse layer share their prefix: a shapefile layer
    // of the table's name would replace the table by its attribute table.
    const COutputSelection& ellipses = settings.kmeanEllipse;
    const bool clash = withTable && ellipses.code == kShapefile && !ellipses.fileName.empty()
        && std::filesystem::path(PrefixFileName(out.fileName, "KM")).replace_extension()
            == std::filesystem::path(PrefixFileName(ellipses.fileName, "KM")).replace_extension();
    std::unique_ptr<CFileOutput> ellipseWriter, hullWriter;
    if (clash)
        ReportLayerFailure(PrefixFileName(ellipses.fileName, "KM")
            + ": the layer's attribute table would replace the K-means table of the same name");
    else
        ellipseWriter = OpenClusterLayer(inputs.context, ellipses, "KM");
    hullWriter = OpenClusterLayer(inputs.context, settings.kmeanHull, "CKM");

    const bool spherical = inputs.data.GetCoordinateCode() == COORD_SPHERICAL;
    for (std::size_t k = 0; k < result.clusters.size(); ++k) {
        const CKMeanCluster& cluster = result.clusters[k];
        if (cluster.points == 0)
            continue;
        WriteClusterEllipse(ellipseWriter, cluster.ellipseX, cluster.ellipseY, cluster.meanX, cluster.meanY,
            cluster.rotation, spherical, Format("Ell%d", cluster.number), cluster.points);
        WriteClusterHull(
            hullWriter, result.members->ellipses[k]->GetSet(), Format("Hull%d", cluster.number), cluster.points);
    }
    CloseClusterLayers({&ellipseWriter, &hullWriter});
}

std::string KMeanRefusal(const CKMeanResult& result)
{
    return result.refusal;
}
} // namespace

namespace {
CRoutineView KMeanView(const CRoutineInputs& inputs, const CHotSpot2Settings& settings, const CKMeanResult& result)
{
    CRoutineView view;
    view.refusal = KMeanRefusal(result);
    if (view.refusal.empty())
        view = ReportView<&ReportKMean>(inputs, settings, result);
    return view;
}
} // namespace

const CRoutineDefinition<CHotSpot2Settings, CKMeanResult> kKMeanRoutine {
    .shortName = "KMeans",
    .longName = "K-Means Clustering",
    .statistic = &KMean,
    .view = &KMeanView,
    .outputs = OutputsOf<&WriteKMeanOutputs>,
};
