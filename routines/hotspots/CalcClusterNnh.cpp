#include "routines/hotspots/CalcClusterNnh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/RowScan.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ReferenceGrid.h"
#include "data/geometry/ResultShape.h"
#include "data/geometry/StdDevEllipse.h"
#include "data/statistics/Distributions.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/common/ReportLines.h"
#include "routines/common/SquaredLimit.h"
#include "routines/common/TableOutput.h"
#include "routines/hotspots/ClusterLayers.h"

namespace {
constexpr double kRadiansToDegrees = 57.29581234117545;
constexpr int kNetworkDistance = 2;
// "    Sample size..................: 12"
const CReportStyle kReportStyle{29, false, " "};
} // namespace

// --- pairs on a grid ------------------------------------------------------------

namespace {
// A run of simulated points is not worth a grid of more cells than this per point.
constexpr double kGridCellsPerPoint = 4.0;
// Fewer points than this are searched on the calling thread: their search
// costs less than starting workers.
constexpr int kParallelGridPoints = 1 << 16;
// Cells a worker takes at a time.
constexpr int kCellChunk = 256;

// A class that no matrix row visits: a simulation run's pairs were found on a
// grid, so its pass has no rows and ends at once.
class CNoNnhRows : public CRowIterator {
public:
    CNoNnhRows() : CRowIterator(kDistanceMatrixCaption) {}
    int RowCount() const override { return 0; }
    std::unique_ptr<CDistanceRow> MakeRow(int) override { return nullptr; }
};
} // namespace

namespace {
// Memory whose pages are made present when it is taken, in one call to the
// system instead of a fault for each page as it is first written (faults are
// dear, on a virtual machine above all). Kept while large enough.
class CPresentMemory {
public:
    CPresentMemory() = default;
    CPresentMemory(const CPresentMemory&) = delete;
    CPresentMemory& operator=(const CPresentMemory&) = delete;
    ~CPresentMemory() { Release(); }

    // At least `bytes`, aligned for doubles, contents undefined.
    void* Reserve(std::size_t bytes)
    {
        if (bytes <= m_bytes && m_data)
            return m_data;
        Release();
        const std::size_t size = (std::max<std::size_t>(bytes, 1) + 4095) / 4096 * 4096;
        void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (data == MAP_FAILED) {
            data = std::malloc(size);
            if (!data)
                throw std::bad_alloc();
            m_mapped = false;
        } else {
            m_mapped = true;
        }
        m_data = data;
        m_bytes = size;
        return data;
    }

private:
    void Release() noexcept
    {
        if (m_data && m_mapped)
            ::munmap(m_data, m_bytes);
        else if (m_data)
            std::free(m_data);
        m_data = nullptr;
        m_bytes = 0;
    }

    void* m_data = nullptr;
    std::size_t m_bytes = 0;
    bool m_mapped = false;
};

#if defined(__SSE2__)
// The squares of the distances from (vx, vy) to the points q and q + 1.
inline __m128d Squares2(__m128d vx, __m128d vy, const double* xs, const double* ys, int q)
{
    const __m128d dx = _mm_sub_pd(vx, _mm_loadu_pd(xs + q));
    const __m128d dy = _mm_sub_pd(vy, _mm_loadu_pd(ys + q));
    return _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
}
#endif

// The squares of the distances from (px, py) to the points [from, to) of xs,
// ys, two at a time where the processor has the instructions (the same
// operations in the same order, so the same values): calls
// f(q, square) for each within the limit.
template <class F>
inline void ScanRun(const double* xs, const double* ys, int from, int to, double px, double py, double limit, F&& f)
{
    int q = from;
#if defined(__SSE2__)
    const __m128d vx = _mm_set1_pd(px), vy = _mm_set1_pd(py), vl = _mm_set1_pd(limit);
    for (; q + 2 <= to; q += 2) {
        const __m128d sq = Squares2(vx, vy, xs, ys, q);
        const int mask = _mm_movemask_pd(_mm_cmple_pd(sq, vl));
        if (mask == 0)
            continue;
        alignas(16) double squares[2];
        _mm_store_pd(squares, sq);
        if (mask & 1)
            f(q, squares[0]);
        if (mask & 2)
            f(q + 1, squares[1]);
    }
#endif
    for (; q < to; ++q) {
        const double dx = px - xs[q];
        const double dy = py - ys[q];
        const double square = dx * dx + dy * dy;
        if (square <= limit)
            f(q, square);
    }
}

// How many of the points [from, to) of xs, ys lie within the limit of (px,
// py), each of them counted in tally too; without branches.
inline int CountRun(const double* xs, const double* ys, int* tally, int from, int to, double px, double py, double limit)
{
    int found = 0;
    int q = from;
#if defined(__SSE2__)
    const __m128d vx = _mm_set1_pd(px), vy = _mm_set1_pd(py), vl = _mm_set1_pd(limit);
    for (; q + 4 <= to; q += 4) {
        const __m128d sq0 = Squares2(vx, vy, xs, ys, q);
        const __m128d sq1 = Squares2(vx, vy, xs, ys, q + 2);
        const int mask = _mm_movemask_pd(_mm_cmple_pd(sq0, vl)) | _mm_movemask_pd(_mm_cmple_pd(sq1, vl)) << 2;
        tally[q] += mask & 1;
        tally[q + 1] += (mask >> 1) & 1;
        tally[q + 2] += (mask >> 2) & 1;
        tally[q + 3] += mask >> 3;
        found += __builtin_popcount(static_cast<unsigned>(mask));
    }
#endif
    for (; q < to; ++q) {
        const double dx = px - xs[q];
        const double dy = py - ys[q];
        const int inside = dx * dx + dy * dy <= limit ? 1 : 0;
        found += inside;
        tally[q] += inside;
    }
    return found;
}
} // namespace

// The points of a pass on a grid of square cells a little wider than the
// threshold (two points within it lie in one cell or in neighbouring ones),
// in cell order: rows of cells upwards, cells rightwards, points by index
// within a cell. Only the occupied cells are listed. Pairs are decided on
// squares against the largest square whose root is within the threshold: the
// same decisions as the distances, whose values are the roots of the squares
// (the pairwise function's, its difference negated, bit for bit).
class CNnhGrid {
public:
    // False, with an empty grid, when a grid does not apply (another
    // measure, no positive finite threshold, or too many cells for the points).
    bool Build(const CPointSet& points, double threshold);
    int Size() const { return m_n; }
    double Threshold() const { return m_threshold; }
    int CellCount() const { return static_cast<int>(m_cells.size()) - 1; }
    int PointAt(int position) const { return m_order[static_cast<std::size_t>(position)]; }
    // n values of the grid's, free for the caller's use until the next Build.
    int* Spare() { return m_scratch; }
    // n values for the caller's counts, until the next Build.
    int* Counts() { return m_counts; }

    // count[i] (zero on entry) becomes the number of other points within the
    // threshold of point i.
    void CountNeighbours(int* count, CExecutor& executor);
    // f(j, square) for every point j other than `point` (at x, y) within the
    // threshold, with the square of their distance.
    template <class F>
    void ForEachNeighbour(double x, double y, int point, F&& f) const;
    // f(p, q, square) for the pairs of positions p < q within the threshold
    // whose first lies in cells [firstCell, endCell): each pair once.
    template <class F>
    void ForEachLaterPair(int firstCell, int endCell, F&& f) const;

private:
    struct Cell {
        std::uint32_t id; // row x columns + column
        int first;        // its first position
    };
    int ColumnOf(double x) const { return std::min(m_nc - 1, static_cast<int>((x - m_x0) * m_inverse)); }
    int RowOf(double y) const { return std::min(m_nr - 1, static_cast<int>((y - m_y0) * m_inverse)); }
    bool Within(double square) const { return square <= m_limit && (m_exactLimit || std::sqrt(square) <= m_threshold); }
    // The positions [begin, end) of the cells from column `from` to `to` of a row.
    void RowRange(int row, int from, int to, int& begin, int& end) const;
    // The cells a position's later pairs lie in: the rest of its cell and the
    // next one in its row ([p + 1, ownEnd)), and the three above ([aboveBegin, aboveEnd)).
    void LaterRanges(int cell, int& ownEnd, int& aboveBegin, int& aboveEnd) const;

    int m_n = 0;
    int m_nc = 0;
    int m_nr = 0;
    double m_x0 = 0.0, m_y0 = 0.0, m_inverse = 0.0;
    double m_threshold = 0.0;
    double m_limit = 0.0;
    bool m_exactLimit = false;
    // In m_memory: x and y by position, the point at each position, the
    // sort's array (then the counts by position), and the caller's counts.
    CPresentMemory m_memory;
    double* m_x = nullptr;
    double* m_y = nullptr;
    int* m_order = nullptr;
    std::vector<Cell> m_cells;  // occupied cells ascending, then {UINT32_MAX, n}
    std::vector<int> m_rowCell; // per row of cells its first entry in m_cells; one more at the end
    int* m_scratch = nullptr;
    int* m_counts = nullptr;
};

bool CNnhGrid::Build(const CPointSet& points, double threshold)
{
    m_n = 0;
    m_cells.clear();
    const int n = points.GetCount();
    if (n < 2 || !(threshold > 0.0) || !std::isfinite(threshold) || points.GetDistanceFunc() != EuclideanDistance)
        return false;
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (int i = 0; i < n; ++i) {
        const CDataPoint& p = *points.GetPoint(i);
        if (p.distanceFunc != EuclideanDistance || !std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Cells wider than the threshold by more than the rounding of the
    // coordinates' differences and of their scaling to cells: two points
    // within the threshold lie in one cell or in neighbouring ones.
    const double magnitude = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
    const double cell = threshold * (1.0 + 1e-9) + magnitude * 1e-12;
    const double columns = std::floor((x1 - x0) / cell) + 1.0;
    const double rows = std::floor((y1 - y0) / cell) + 1.0;
    if (!(columns * rows <= kGridCellsPerPoint * n + 1024.0) || !(columns * rows < 4294967295.0))
        return false;
    m_nc = static_cast<int>(columns);
    m_nr = static_cast<int>(rows);
    m_x0 = x0;
    m_y0 = y0;
    m_inverse = 1.0 / cell;
    m_threshold = threshold;
    m_exactLimit = HasSquaredLimit(threshold);
    m_limit = m_exactLimit ? SquaredLimit(threshold) : HUGE_VAL;

    // By column, then stably by row: points by index within a cell.
    const auto size = static_cast<std::size_t>(n);
    auto* block = static_cast<double*>(m_memory.Reserve(size * (2 * sizeof(double) + 3 * sizeof(int))));
    m_x = block;
    m_y = block + size;
    m_order = reinterpret_cast<int*>(m_y + size);
    m_scratch = m_order + size;
    m_counts = m_scratch + size;
    // Each point's column and row, once, in arrays free until the counts
    // and the coordinates are written.
    int* columnOf = m_counts;
    int* rowOf = reinterpret_cast<int*>(m_y);
    std::vector<int> start(static_cast<std::size_t>(std::max(m_nc, m_nr)) + 1, 0);
    for (std::size_t i = 0; i < size; ++i) {
        const CDataPoint& p = *points.GetPoint(static_cast<int>(i));
        columnOf[i] = ColumnOf(p.x);
        rowOf[i] = RowOf(p.y);
        ++start[static_cast<std::size_t>(columnOf[i]) + 1];
    }
    for (int c = 1; c <= m_nc; ++c)
        start[static_cast<std::size_t>(c)] += start[static_cast<std::size_t>(c) - 1];
    for (std::size_t i = 0; i < size; ++i)
        m_scratch[static_cast<std::size_t>(start[static_cast<std::size_t>(columnOf[i])]++)] = static_cast<int>(i);
    std::fill(start.begin(), start.begin() + m_nr + 1, 0);
    for (std::size_t i = 0; i < size; ++i)
        ++start[static_cast<std::size_t>(rowOf[i]) + 1];
    for (int r = 1; r <= m_nr; ++r)
        start[static_cast<std::size_t>(r)] += start[static_cast<std::size_t>(r) - 1];
    for (std::size_t k = 0; k < size; ++k) {
        const int i = m_scratch[k];
        m_order[static_cast<std::size_t>(start[static_cast<std::size_t>(rowOf[i])]++)] = i;
    }

    // The occupied cells, their list made at its size at once.
    auto cellId = [&](int i) {
        return static_cast<std::uint32_t>(rowOf[i]) * static_cast<std::uint32_t>(m_nc) + static_cast<std::uint32_t>(columnOf[i]);
    };
    std::size_t occupied = 0;
    for (std::size_t k = 0; k < size; ++k)
        occupied += k == 0 || cellId(m_order[k]) != cellId(m_order[k - 1]) ? 1 : 0;
    m_cells.reserve(occupied + 1);
    m_rowCell.assign(static_cast<std::size_t>(m_nr) + 1, 0);
    for (std::size_t k = 0; k < size; ++k) {
        const int i = m_order[k];
        if (k == 0 || cellId(i) != cellId(m_order[k - 1])) {
            m_cells.push_back(Cell{cellId(i), static_cast<int>(k)});
            ++m_rowCell[static_cast<std::size_t>(rowOf[i]) + 1];
        }
    }
    // The coordinates by position (over the rows).
    for (std::size_t k = 0; k < size; ++k) {
        const CDataPoint& p = *points.GetPoint(m_order[k]);
        m_x[k] = p.x;
        m_y[k] = p.y;
    }
    m_cells.push_back(Cell{UINT32_MAX, n});
    for (int r = 1; r <= m_nr; ++r)
        m_rowCell[static_cast<std::size_t>(r)] += m_rowCell[static_cast<std::size_t>(r) - 1];
    m_n = n;
    return true;
}

void CNnhGrid::RowRange(int row, int from, int to, int& begin, int& end) const
{
    const auto base = static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(m_nc);
    const auto lo = base + static_cast<std::uint32_t>(from), hi = base + static_cast<std::uint32_t>(to);
    const Cell* first = m_cells.data() + m_rowCell[static_cast<std::size_t>(row)];
    const Cell* last = m_cells.data() + m_rowCell[static_cast<std::size_t>(row) + 1];
    const Cell* a = std::lower_bound(first, last, lo, [](const Cell& c, std::uint32_t id) { return c.id < id; });
    const Cell* b = a;
    while (b != last && b->id <= hi)
        ++b;
    begin = a->first;
    end = b->first;
}

void CNnhGrid::LaterRanges(int cell, int& ownEnd, int& aboveBegin, int& aboveEnd) const
{
    const Cell& c = m_cells[static_cast<std::size_t>(cell)];
    const int row = static_cast<int>(c.id / static_cast<std::uint32_t>(m_nc));
    const int column = static_cast<int>(c.id % static_cast<std::uint32_t>(m_nc));
    const Cell& next = m_cells[static_cast<std::size_t>(cell) + 1];
    ownEnd = column + 1 < m_nc && next.id == c.id + 1 ? m_cells[static_cast<std::size_t>(cell) + 2].first : next.first;
    aboveBegin = aboveEnd = 0;
    if (row + 1 < m_nr)
        RowRange(row + 1, std::max(column - 1, 0), std::min(column + 1, m_nc - 1), aboveBegin, aboveEnd);
}

void CNnhGrid::CountNeighbours(int* count, CExecutor& executor)
{
    const int cells = CellCount();
    const int* order = m_order;
    const double* xs = m_x;
    const double* ys = m_y;
    if (m_n < kParallelGridPoints && m_exactLimit) {
        // Each pair once, counted at both ends by position (the later ends
        // in runs of positions, a loop without branches), then by point.
        int* tally = m_scratch;
        std::fill(tally, tally + m_n, 0);
        const double limit = m_limit;
        for (int k = 0; k < cells; ++k) {
            int ownEnd = 0, aboveBegin = 0, aboveEnd = 0;
            LaterRanges(k, ownEnd, aboveBegin, aboveEnd);
            for (int p = m_cells[static_cast<std::size_t>(k)].first; p < m_cells[static_cast<std::size_t>(k) + 1].first; ++p) {
                const double px = xs[p], py = ys[p];
                tally[p] += CountRun(xs, ys, tally, p + 1, ownEnd, px, py, limit) +
                            CountRun(xs, ys, tally, aboveBegin, aboveEnd, px, py, limit);
            }
        }
        for (int p = 0; p < m_n; ++p)
            count[order[p]] = tally[p];
        return;
    }
    // Many points (or a threshold without a square limit): each point counts
    // its whole neighbourhood, on the workers when they are many (every
    // count written by one worker only).
    const auto countCells = [&](int firstCell, int endCell) {
        for (int k = firstCell; k < endCell; ++k) {
            const Cell& c = m_cells[static_cast<std::size_t>(k)];
            const int row = static_cast<int>(c.id / static_cast<std::uint32_t>(m_nc));
            const int column = static_cast<int>(c.id % static_cast<std::uint32_t>(m_nc));
            int begin[3] = {0, 0, 0}, end[3] = {0, 0, 0};
            for (int r = std::max(row - 1, 0), k3 = 0; r <= std::min(row + 1, m_nr - 1); ++r, ++k3)
                RowRange(r, std::max(column - 1, 0), std::min(column + 1, m_nc - 1), begin[k3], end[k3]);
            for (int p = c.first; p < m_cells[static_cast<std::size_t>(k) + 1].first; ++p) {
                const double px = xs[p], py = ys[p];
                int found = 0;
                for (int k3 = 0; k3 < 3; ++k3)
                    for (int q = begin[k3]; q < end[k3]; ++q) {
                        const double dx = px - xs[q];
                        const double dy = py - ys[q];
                        found += Within(dx * dx + dy * dy) && q != p ? 1 : 0;
                    }
                count[order[p]] = found;
            }
        }
    };
    ParallelChunks(cells, &executor, kCellChunk, countCells, m_n < kParallelGridPoints ? 1 : 0);
}

template <class F>
void CNnhGrid::ForEachNeighbour(double x, double y, int point, F&& f) const
{
    const int column = ColumnOf(x), row = RowOf(y);
    for (int r = std::max(row - 1, 0); r <= std::min(row + 1, m_nr - 1); ++r) {
        int begin = 0, end = 0;
        RowRange(r, std::max(column - 1, 0), std::min(column + 1, m_nc - 1), begin, end);
        if (m_exactLimit) {
            ScanRun(m_x, m_y, begin, end, x, y, m_limit, [&](int q, double square) {
                const int j = m_order[static_cast<std::size_t>(q)];
                if (j != point)
                    f(j, square);
            });
            continue;
        }
        for (int q = begin; q < end; ++q) {
            const double dx = x - m_x[static_cast<std::size_t>(q)];
            const double dy = y - m_y[static_cast<std::size_t>(q)];
            const double square = dx * dx + dy * dy;
            const int j = m_order[static_cast<std::size_t>(q)];
            if (j != point && Within(square))
                f(j, square);
        }
    }
}

template <class F>
void CNnhGrid::ForEachLaterPair(int firstCell, int endCell, F&& f) const
{
    for (int k = firstCell; k < endCell; ++k) {
        int ownEnd = 0, aboveBegin = 0, aboveEnd = 0;
        LaterRanges(k, ownEnd, aboveBegin, aboveEnd);
        for (int p = m_cells[static_cast<std::size_t>(k)].first; p < m_cells[static_cast<std::size_t>(k) + 1].first; ++p) {
            const double px = m_x[static_cast<std::size_t>(p)], py = m_y[static_cast<std::size_t>(p)];
            auto run = [&](int from, int to) {
                for (int q = from; q < to; ++q) {
                    const double dx = px - m_x[static_cast<std::size_t>(q)];
                    const double dy = py - m_y[static_cast<std::size_t>(q)];
                    const double square = dx * dx + dy * dy;
                    if (Within(square))
                        f(p, q, square);
                }
            };
            run(p + 1, ownEnd);
            run(aboveBegin, aboveEnd);
        }
    }
}

bool NnhPairsOnGrid(const CPointSet& points, double threshold, CNnhPairs& pairs, CExecutor& executor)
{
    pairs.clear();
    CNnhGrid grid;
    if (!grid.Build(points, threshold))
        return false;
    // The pairs are counted first and then recorded into an array of their
    // number at each chunk's place (fresh memory is dear to touch); chunks
    // of cells on the workers when the points are many.
    const int cells = grid.CellCount();
    const int chunks = (cells + kCellChunk - 1) / kCellChunk;
    const int workers = grid.Size() >= kParallelGridPoints ? 0 : 1;
    std::vector<std::size_t> offset(static_cast<std::size_t>(chunks) + 1, 0);
    const auto countPairs = [&](int first, int end) {
        std::size_t found = 0;
        grid.ForEachLaterPair(first, end, [&found](int, int, double) { ++found; });
        offset[static_cast<std::size_t>(first / kCellChunk) + 1] = found;
    };
    ParallelChunks(cells, &executor, kCellChunk, countPairs, workers);
    for (std::size_t b = 1; b < offset.size(); ++b)
        offset[b] += offset[b - 1];
    pairs.resize(offset.back());
    const auto recordPairs = [&](int first, int end) {
        CNnhPair* out = pairs.data() + offset[static_cast<std::size_t>(first / kCellChunk)];
        grid.ForEachLaterPair(first, end, [&](int p, int q, double square) {
            const int a = grid.PointAt(p), b = grid.PointAt(q);
            *out++ = CNnhPair{static_cast<unsigned>(std::max(a, b)), static_cast<unsigned>(std::min(a, b)), std::sqrt(square)};
        });
    };
    ParallelChunks(cells, &executor, kCellChunk, recordPairs, workers);
    return true;
}

std::vector<int> NnhNeighbourCountsOnGrid(const CPointSet& points, double threshold, CExecutor& executor)
{
    CNnhGrid grid;
    if (!grid.Build(points, threshold))
        return {};
    std::vector<int> count(static_cast<std::size_t>(grid.Size()), 0);
    grid.CountNeighbours(count.data(), executor);
    return count;
}

CNnhPairs NnhPairsByMeasure(const CPointSet& points, double threshold)
{
    CNnhPairs pairs;
    const int n = points.GetCount();
    for (int i = 1; i < n; ++i) {
        const CDataPoint& p = *points.GetPoint(i);
        for (int j = 0; j < i; ++j) {
            const double d = p.Distance(points.GetPoint(j)->x, points.GetPoint(j)->y);
            if (d <= threshold)
                pairs.push_back(CNnhPair{static_cast<unsigned>(i), static_cast<unsigned>(j), d});
        }
    }
    return pairs;
}
CNnhClusterShape NnhClusterShape(const CPointSet& points, const std::vector<int>& members)
{
    CNnhClusterShape shape;
    // The means by weight (the centre) and by weight x intensity (the
    // ellipse's), each summed in member order.
    double sumX1 = 0.0, sumY1 = 0.0, sumM1 = 0.0, sumX3 = 0.0, sumY3 = 0.0, sumM3 = 0.0;
    for (const int j : members) {
        const CDataPoint& p = *points.GetPoint(j);
        const double both = p.weight * p.intensity;
        sumX1 += p.x * p.weight;
        sumY1 += p.y * p.weight;
        sumM1 += p.weight;
        sumX3 += p.x * both;
        sumY3 += p.y * both;
        sumM3 += both;
    }
    if (members.empty())
        return shape;
    shape.meanX = sumX1 / sumM1;
    shape.meanY = sumY1 / sumM1;
    const double meanX = sumX3 / sumM3, meanY = sumY3 / sumM3, sumWeights = sumM3;
    const int code = points.GetCoordinateCode();
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    if (code == COORD_PROJECTED || code == COORD_SPHERICAL)
        for (const int j : members)
            StdDevEllipseMath::AddSquares(code, *points.GetPoint(j), meanX, meanY, sxx, syy, sxy);
    double theta = 0.0, axis1 = 0.0, axis2 = 0.0;
    StdDevEllipseMath::Axes(sxx, syy, sxy, sumWeights, theta, axis1, axis2);
    // An axis shorter than 0.00001 mile counts as 0.1 mile.
    const double f = points.GetUnitFactor(OUT_MILES);
    if (axis1 < f * 0.00001)
        axis1 = f * 0.1;
    if (axis2 < f * 0.00001)
        axis2 = f * 0.1;
    shape.angle = theta;
    shape.axis1 = axis1;
    shape.axis2 = axis2;
    shape.area = axis1 * axis2 * StdDevEllipseMath::kPi;
    return shape;
}

// --- the options ----------------------------------------------------------------

CNnhRoutineSettings NnhSettingsOf(const CNnhSettings& nnh)
{
    CNnhRoutineSettings settings;
    settings.nnh = nnh;
    return settings;
}

CNnhRoutineSettings NnhSettingsOf(const CHotSpot1Settings& settings)
{
    return NnhSettingsOf(settings.nnh);
}

unsigned NnhFirstMinimum(const CNnhSettings& nnh)
{
    const auto minimum = static_cast<unsigned>(nnh.minPoints);
    if (minimum < 3)
        return 3;
    return minimum > 10000 ? 10 : minimum;
}

double NnhThresholdDistance(const CNnhSettings& nnh, const CPointSet* data, double area, int n)
{
    if (n <= 0)
        return 0.0;
    const double z = ProbabilityClassValue(nnh.significance);
    double base = 0.0;
    if (nnh.searchRadius == SearchRadius::FixedDistance && !nnh.riskAdjusted)
        base = nnh.fixedDistValue * (data ? data->GetUnitFactor(static_cast<int>(nnh.fixedDistUnit)) : 1.0);
    else
        base = 0.5 * std::sqrt(area / n);
    const double nn = static_cast<double>(n);
    return base - z * 0.26136 / std::sqrt(nn * nn / area);
}

namespace {
double Multiplier(const CNnhSettings& nnh)
{
    return EllipseMultiplier(std::clamp(nnh.clusterMult, 1, 3));
}

// A zone's value: its weight or its intensity.
double NnhZoneValue(const CNnhRoutineSettings& settings, const CPointSet& points, int point)
{
    const CDataPoint* p = points.GetPoint(point);
    return settings.zoneWeight ? p->weight : p->intensity;
}

// The zones of a simulation run carrying the real zones' values in turn
// (zone k the value of zone k), so that their scores and points compare
// with the real run's.
std::unique_ptr<CPointSet> ZonesWithRealValues(
    const CPointSet& simulated, const CPointSet& real, const CNnhRoutineSettings& settings)
{
    auto zones = std::make_unique<CPointCollector>(simulated);
    zones->Reserve(static_cast<std::size_t>(simulated.GetCount()));
    for (int i = 0; i < simulated.GetCount(); ++i) {
        CDataPoint p = *simulated.GetPoint(i);
        const double value = NnhZoneValue(settings, real, i % real.GetCount());
        if (settings.zoneWeight)
            p.weight = value;
        else
            p.intensity = value;
        zones->Add(p);
    }
    zones->Finish();
    return zones;
}

// Why the zones cannot be clustered (empty when they can).
std::string ZoneRefusal(const CPointSet* data, const CNnhRoutineSettings& settings)
{
    const bool weight = data && data->HasWeight();
    const bool intensity = data && data->HasIntensity();
    if (!weight && !intensity)
        return "This routine requires a weighting variable, either Intensity or Weight (but not both)";
    if (!settings.zoneWeight && !intensity)
        return "Please define intensity variable";
    if (settings.zoneWeight && !weight)
        return "Please define weight variable";
    return std::string();
}
} // namespace

CNnhState::CNnhState() = default;
CNnhState::~CNnhState() = default;
CNnhState::CNnhState(CNnhState&&) noexcept = default;
CNnhState& CNnhState::operator=(CNnhState&&) noexcept = default;

namespace {
// The pass over the risk rows: from every cell of the surface's grid to
// every risk point (the run's shared matrix for the real data).
void StartRiskPass(CNnhState& state)
{
    state.riskPass = true;
    const CGridPointSet& grid = *state.surface->grid;
    state.densities.assign(state.surface->densities.size(), 0.0);
    state.source = state.simulation ? NewDistanceMatrix(grid, *state.risk) : GetDistanceMatrix(grid, *state.risk);
}

// The pass of an order over its points: their neighbours on a grid where one
// applies (and is asked for; the pass then has no rows), else from the rows
// of their matrix (the real data's first order from the one the run
// shares).
void StartOrder(CNnhState& state, const CPointSet& points, int order, double threshold)
{
    const NnhKind kind = state.variant->kind;
    state.riskPass = false;
    state.order = order;
    state.points = &points;
    state.threshold = threshold;
    state.cellLimits = order == 1 && kind == NnhKind::RiskAdjusted && !state.limits.empty();
    {
        std::lock_guard<std::mutex> guard(*state.pairMutex);
        state.pairs.clear();
    }
    if (!state.grid)
        state.grid = std::make_unique<CNnhGrid>();
    state.onGrid = state.settings.gridPairs && !state.cellLimits && state.grid->Build(points, threshold);
    if (state.onGrid)
        state.source = std::make_shared<CNoNnhRows>();
    else if (order == 1 && !state.simulation && kind != NnhKind::RiskAdjusted)
        state.source = GetDistanceMatrix(points, points);
    else
        state.source = NewDistanceMatrix(points, points);
}
} // namespace

CNnhState PrepareNnh(const CNnhVariant& variant, const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings)
{
    CNnhState state;
    state.variant = &variant;
    state.settings = settings;
    state.simulation = inputs.simulationRun >= 0;
    state.data = inputs.data;
    CNnhRealRun& real = *settings.real;
    if (!state.simulation) {
        real.data = inputs.data;
        real.surface.reset();
    }
    if (variant.kind == NnhKind::Zonal) {
        if (!state.simulation) {
            const std::string refusal = ZoneRefusal(inputs.data, settings);
            if (!refusal.empty())
                throw CRoutineRefusal(refusal);
        } else if (real.data && inputs.data && real.data != inputs.data && real.data->GetCount() > 0) {
            state.ownData = ZonesWithRealValues(*inputs.data, *real.data, settings);
            state.data = state.ownData.get();
        }
    }
    if (variant.kind == NnhKind::RiskAdjusted) {
        state.risk = settings.risk.source == InputFile::Primary ? state.data : inputs.secondData;
        if (state.simulation && real.surface) {
            // The real run's surface; with the incidents as risk set, every
            // simulation run estimates the surface of its own points.
            state.surface = real.surface;
            state.riskPass = settings.risk.source == InputFile::Primary;
        } else {
            state.surface = NnhRiskGrid(state.risk, settings);
            state.riskPass = true;
        }
    }
    const CPointSet* data = state.data;
    const int n = data ? data->GetCount() : 0;
    if (n < 5)
        throw CRoutineRefusal(Format("Too few points (%d, need at least 5)!", n));
    if (inputs.context.distanceType == kNetworkDistance && inputs.context.networkWeightKind != NetworkWeight::Distance)
        throw CRoutineRefusal("This routine can only work with network distance.");
    const CNnhSettings& nnh = settings.nnh;
    state.studyArea = inputs.studyArea;
    state.z = ProbabilityClassValue(nnh.significance);
    state.multiplier = Multiplier(nnh);
    state.unitFactor = data->GetUnitFactor(static_cast<int>(nnh.outputUnit));
    state.firstMinimum = NnhFirstMinimum(nnh);
    state.result.variant = &variant;
    state.result.firstMinimum = state.firstMinimum;
    state.result.firstThreshold = NnhThresholdDistance(nnh, data, state.studyArea, n);
    if (variant.kind == NnhKind::Zonal)
        for (int i = 0; i < n; ++i)
            state.result.totalValue += NnhZoneValue(settings, *data, i);
    if (state.riskPass)
        StartRiskPass(state);
    else
        StartOrder(state, *data, 1, state.result.firstThreshold);
    return state;
}

// --- the passes -------------------------------------------------------------------

namespace {
// Row i's pairs j < i (the values before its index) within the order's
// threshold, or, with each incident's limit, within the smaller of the two
// limits (so the counts do not depend on which row holds a pair).
void AddPairs(CNnhState& state, const CDistanceRow& row)
{
    const int i = row.GetIndex();
    const double* d = row.GetValues();
    const auto count = static_cast<std::size_t>(std::max(0, std::min(i, row.GetCount())));
    // The worker's buffer is kept from row to row.
    thread_local std::vector<std::uint32_t> positions;
    if (positions.size() < count)
        positions.resize(count);
    std::size_t found = 0;
    if (state.cellLimits) {
        if (i < 0 || static_cast<std::size_t>(i) >= state.limits.size())
            return;
        const double own = state.limits[static_cast<std::size_t>(i)];
        for (std::size_t j = 0; j < count; ++j)
            if (d[j] <= std::min(own, state.limits[j]))
                positions[found++] = static_cast<std::uint32_t>(j);
    } else {
        found = PositionsAtMost(d, count, state.threshold, positions.data());
    }
    if (found == 0)
        return;
    std::lock_guard<std::mutex> guard(*state.pairMutex);
    for (std::size_t k = 0; k < found; ++k) {
        const std::uint32_t j = positions[k];
        state.pairs.push_back(CNnhPair {static_cast<unsigned>(i), static_cast<unsigned>(j), d[j]});
    }
}

// The seed order: points with a higher score seed first (the lower index
// among equals); the neighbour count, for zones value x count.
double SeedScore(const CNnhState& state, const CPointSet& points, int point, int count)
{
    if (state.variant->kind == NnhKind::Zonal)
        return NnhZoneValue(state.settings, points, point) * count;
    return count;
}

// The smallest neighbour count of a seed: the first-order minimum in order
// 1, 3 above; 3 for zones.
int PassMinimum(const CNnhState& state, int order)
{
    if (state.variant->kind == NnhKind::Zonal)
        return 3;
    return order == 1 ? static_cast<int>(state.firstMinimum) : 3;
}

// Whether a seed's group is a cluster: at least the minimum of members; for
// zones at least 3 and, in the first order, at least the first-order
// minimum of points (the sum of their values).
bool AcceptGroup(
    const CNnhState& state, const CPointSet& points, const std::vector<int>& members, int minimum, int order)
{
    if (state.variant->kind != NnhKind::Zonal)
        return static_cast<int>(members.size()) >= minimum;
    if (members.size() < 3)
        return false;
    if (order > 1)
        return true;
    double sum = 0.0;
    for (int j : members)
        sum += NnhZoneValue(state.settings, points, j);
    return sum >= static_cast<double>(state.firstMinimum);
}

// Records the cluster (a simulation run: its size and area) and its centre
// (the centres of the order's clusters in turn, x and y).
void AddCluster(CNnhState& state, const CPointSet& points, const std::vector<int>& members, int order, int number,
    std::vector<double>& centreXY)
{
    const CNnhClusterShape shape = NnhClusterShape(points, members);
    const double m = state.multiplier, u = state.unitFactor;
    const int size = static_cast<int>(members.size());
    if (state.simulation) {
        state.result.extremes->AddCluster(size, shape.area * m * m / (u * u));
    } else {
        CNnhCluster cluster;
        cluster.order = order;
        cluster.number = number;
        cluster.meanX = shape.meanX;
        cluster.meanY = shape.meanY;
        cluster.rotation = shape.angle * kRadiansToDegrees;
        cluster.xAxis = shape.axis1 * m / u;
        cluster.yAxis = shape.axis2 * m / u;
        cluster.area = shape.area * m * m / (u * u);
        cluster.points = size;
        cluster.axis1 = shape.axis1;
        cluster.axis2 = shape.axis2;
        cluster.members.reserve(members.size());
        for (const int j : members) {
            const CDataPoint& p = *points.GetPoint(j);
            cluster.members.push_back(CNnhMember {p.x, p.y, p.weight, p.intensity});
            cluster.value += state.variant->kind == NnhKind::Zonal ? NnhZoneValue(state.settings, points, j) : 1.0;
        }
        state.result.clusters.push_back(std::move(cluster));
    }
    centreXY.push_back(shape.meanX);
    centreXY.push_back(shape.meanY);
}

// One order's clustering of the points from their pairs (or their grid):
// the number of clusters found; their centres are appended.
int ClusterOrder(CNnhState& state, const CPointSet& points, int order, double threshold,
    const std::vector<double>* limits, CNnhPairs& pairs, CNnhGrid* grid, std::vector<double>& centreXY,
    CExecutor& executor, CProgress& progress)
{
    const int n = points.GetCount();
    // Neighbour counts: from the grid, or from the pairs, with each point's
    // neighbours and their distances.
    std::vector<int> counts;
    int* count = nullptr;
    if (grid) {
        count = grid->Counts();
        std::fill(count, count + n, 0);
        grid->CountNeighbours(count, executor);
    } else {
        counts.assign(static_cast<std::size_t>(n), 0);
        count = counts.data();
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            ++count[pairs[k].i];
            ++count[pairs[k].j];
        }
    }
    if (order == 1 && limits && !state.simulation)
        state.result.neighbourCounts.assign(count, count + n);
    const std::size_t pairCount = pairs.size();
    // Each point's pairs, by their place in the pairs' array (which holds the
    // neighbour and the distance): a quarter of the memory of copies.
    std::vector<std::size_t> first;
    LargeArray<std::uint32_t> pairOf;
    if (!grid) {
        first.assign(static_cast<std::size_t>(n) + 1, 0);
        for (int i = 0; i < n; ++i)
            first[static_cast<std::size_t>(i) + 1]
                = first[static_cast<std::size_t>(i)] + static_cast<std::size_t>(count[i]);
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        pairOf.resize(pairCount * 2);
        for (std::size_t k = 0; k < pairCount; ++k) {
            pairOf[next[pairs[k].i]++] = static_cast<std::uint32_t>(k);
            pairOf[next[pairs[k].j]++] = static_cast<std::uint32_t>(k);
        }
    }

    // Seeds by score, largest first, lower index first among equals. Counts
    // are not lowered when neighbours go to other clusters, so this order is
    // the order in which seeds are chosen; used points are skipped. Scores
    // that are the counts themselves are ordered by counting.
    const int minimum = PassMinimum(state, order);
    // (On a grid, in its sorting array, free once the counts are made.)
    std::vector<int> seedStore;
    int* seeds = nullptr;
    std::size_t seedCount = 0;
    {
        bool byCount = true;
        int most = minimum;
        std::size_t total = 0;
        for (int i = 0; i < n; ++i)
            if (count[i] >= minimum) {
                ++total;
                most = std::max(most, count[i]);
                if (byCount && !(SeedScore(state, points, i, count[i]) == static_cast<double>(count[i])))
                    byCount = false;
            }
        if (grid) {
            seeds = grid->Spare();
        } else {
            seedStore.resize(total);
            seeds = seedStore.data();
        }
        seedCount = total;
        if (byCount && total > 0) {
            // place[c] (from the largest count down): where the next seed of count c goes.
            std::vector<std::size_t> place(static_cast<std::size_t>(most - minimum) + 2, 0);
            for (int i = 0; i < n; ++i)
                if (count[i] >= minimum)
                    ++place[static_cast<std::size_t>(most - count[i]) + 1];
            for (std::size_t c = 1; c < place.size(); ++c)
                place[c] += place[c - 1];
            for (int i = 0; i < n; ++i)
                if (count[i] >= minimum)
                    seeds[place[static_cast<std::size_t>(most - count[i])]++] = i;
        } else if (total > 0) {
            std::vector<double> score(static_cast<std::size_t>(n), 0.0);
            std::size_t next = 0;
            for (int i = 0; i < n; ++i)
                if (count[i] >= minimum) {
                    seeds[next++] = i;
                    score[static_cast<std::size_t>(i)] = SeedScore(state, points, i, count[i]);
                }
            std::stable_sort(seeds, seeds + total, [&score](int a, int b) {
                return score[static_cast<std::size_t>(a)] > score[static_cast<std::size_t>(b)];
            });
        }
    }

    // The distance within which the candidate joins the seed's cluster.
    auto pairLimit = [&](int seed, int candidate) {
        return limits
            ? std::min((*limits)[static_cast<std::size_t>(seed)], (*limits)[static_cast<std::size_t>(candidate)])
            : threshold;
    };
    int clusters = 0;
    // Each cluster has a seed of its own: room for as many as the seeds
    // (memory is touched only as the clusters come).
    if (!state.simulation)
        state.result.clusters.reserve(state.result.clusters.size() + seedCount);
    std::vector<int> members;
    const std::size_t seedBlock = std::max<std::size_t>(1, (seedCount + 99) / 100);
    for (std::size_t s = 0; s < seedCount; ++s) {
        if (progress.IsStopped())
            break;
        if ((s + 1) % seedBlock == 0)
            progress.Step();
        const int seed = seeds[s];
        if (count[seed] < 0)
            continue;
        members.clear();
        members.push_back(seed);
        if (grid) {
            // The seed's unused neighbours within the pair threshold (the
            // grid's pairs are within its own).
            const CDataPoint& s0 = *points.GetPoint(seed);
            const double gridThreshold = grid->Threshold();
            grid->ForEachNeighbour(s0.x, s0.y, seed, [&](int j, double square) {
                if (count[static_cast<std::size_t>(j)] < 0)
                    return;
                const double limit = pairLimit(seed, j);
                if (limit >= gridThreshold || std::sqrt(square) <= limit)
                    members.push_back(j);
            });
        } else {
            for (std::size_t k = first[static_cast<std::size_t>(seed)]; k < first[static_cast<std::size_t>(seed) + 1];
                 ++k) {
                const CNnhPair& pair = pairs[pairOf[k]];
                const int j = static_cast<int>(pair.i) == seed ? static_cast<int>(pair.j) : static_cast<int>(pair.i);
                if (count[j] >= 0 && pair.distance <= pairLimit(seed, j))
                    members.push_back(j);
            }
        }
        std::sort(members.begin(), members.end());
        for (int j : members)
            count[j] = -1;
        if (!AcceptGroup(state, points, members, minimum, order))
            continue;
        ++clusters;
        AddCluster(state, points, members, order, clusters, centreXY);
    }
    return clusters;
}

} // namespace

std::vector<std::shared_ptr<CRowIterator>> NnhSources(const CNnhState& state)
{
    return {state.source};
}

void CNnhState::StartRows(const CRowIterator&, int)
{
    if (riskPass)
        return;
    std::lock_guard<std::mutex> guard(*pairMutex);
    pairs.clear();
}

bool CNnhState::ReadsEarlierColumnsOnly(const CRowIterator&) const
{
    return !riskPass;
}

void NnhAddRow(CNnhState& state, CDistanceRow& row, int)
{
    if (state.riskPass)
        NnhRiskRow(state, row);
    else
        AddPairs(state, row);
}

bool NnhNextPass(
    CNnhState& state, const CRowRoutineInputs&, const CNnhRoutineSettings&, CExecutor& executor, CProgress& progress)
{
    if (state.riskPass) {
        // The surface of the densities; then the first order with each
        // incident's threshold.
        NnhRiskSurface(state);
        if (!state.simulation)
            state.settings.real->surface = state.surface;
        const CPointSet& data = *state.data;
        state.limits.resize(static_cast<std::size_t>(data.GetCount()));
        for (int i = 0; i < data.GetCount(); ++i) {
            const CDataPoint& p = *data.GetPoint(i);
            state.limits[static_cast<std::size_t>(i)] = NnhPairThreshold(*state.surface, p, p);
        }
        StartOrder(state, data, 1, state.result.firstThreshold);
        return true;
    }
    CNnhPairs pairs;
    {
        std::lock_guard<std::mutex> guard(*state.pairMutex);
        pairs.swap(state.pairs);
    }
    const CPointSet& points = *state.points;
    std::vector<double> centreXY;
    const int found
        = ClusterOrder(state, points, state.order, state.threshold, state.cellLimits ? &state.limits : nullptr, pairs,
            state.onGrid ? state.grid.get() : nullptr, centreXY, executor, progress);
    // Five clusters of the real data at least: the next order clusters
    // their centres.
    if (found <= 4 || state.simulation || progress.IsStopped())
        return false;
    auto centres = std::make_unique<CPointCollector>(points);
    centres->Reserve(centreXY.size() / 2);
    for (std::size_t k = 0; k + 1 < centreXY.size(); k += 2)
        centres->Add(centreXY[k], centreXY[k + 1], 1.0, 1.0);
    centres->Finish();
    const CPointSet& next = *centres;
    state.centres.push_back(std::move(centres));
    StartOrder(state, next, state.order + 1,
        NnhThresholdDistance(state.settings.nnh, state.data, state.studyArea, next.GetCount()));
    return true;
}

CNnhClusters NnhFinish(CNnhState& state, const CRowRoutineInputs&, const CNnhRoutineSettings&, CProgress&)
{
    state.result.surface = state.surface;
    return std::move(state.result);
}

// --- the outputs ----------------------------------------------------------------------

bool NnhTable(CDbfFile& table, const CNnhClusters& result)
{
    table.AddField("Order", CDbfFile::FIELD_INTEGER, 5, 0);
    table.AddField("Cluster", CDbfFile::FIELD_INTEGER, 7, 0);
    for (const char* name : {"Mean X", "Mean Y", "Rotation", "X-Axis", "Y-Axis", "Area"})
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Points", CDbfFile::FIELD_INTEGER, 7, 0);
    for (std::size_t k = 0; k < result.clusters.size(); ++k) {
        const CNnhCluster& cluster = result.clusters[k];
        const int r = static_cast<int>(k);
        table.WriteInt(r, 0, cluster.order);
        table.WriteInt(r, 1, cluster.number);
        table.WriteDouble(r, 2, cluster.meanX);
        table.WriteDouble(r, 3, cluster.meanY);
        table.WriteDouble(r, 4, cluster.rotation);
        table.WriteDouble(r, 5, cluster.xAxis);
        table.WriteDouble(r, 6, cluster.yAxis);
        table.WriteDouble(r, 7, cluster.area);
        table.WriteInt(r, 8, cluster.points);
    }
    return true;
}

namespace {
void WriteNnhOutputs(CReportSink& report, const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings,
    const CNnhClusters& result)
{
    const CNnhSettings& nnh = settings.nnh;
    const char* prefix = result.variant ? result.variant->shortName : "NNH";
    // The table; one that cannot be written is said in the report.
    WriteResultTable(CReportWriter(report), nnh.out, prefix, [&](CDbfFile& table) { return NnhTable(table, result); });
    // The ellipse and hull layers of each order that found clusters.
    if (!inputs.data)
        return;
    const CPointSet& data = *inputs.data;
    const double m = Multiplier(nnh);
    const bool spherical = data.GetCoordinateCode() == COORD_SPHERICAL;
    for (std::size_t k = 0; k < result.clusters.size();) {
        const int order = result.clusters[k].order;
        std::unique_ptr<CFileOutput> ellipses
            = OpenClusterLayer(inputs.context, nnh.ellipses, Format("%s%d", prefix, order).c_str());
        std::unique_ptr<CFileOutput> hulls
            = OpenClusterLayer(inputs.context, nnh.hulls, Format("C%s%d", prefix, order).c_str());
        for (; k < result.clusters.size() && result.clusters[k].order == order; ++k) {
            const CNnhCluster& cluster = result.clusters[k];
            WriteClusterEllipse(ellipses, 2 * cluster.axis1 * m, 2 * cluster.axis2 * m, cluster.meanX, cluster.meanY,
                cluster.rotation, spherical, Format("Ell%d", cluster.number), cluster.points);
            if (!hulls)
                continue;
            // The hull of a set of the members' records.
            CPointCollector set(data);
            set.Reserve(cluster.members.size());
            for (const CNnhMember& p : cluster.members)
                set.Add(p.x, p.y, p.weight, p.intensity);
            set.Finish();
            set.SetShowProgress(false);
            WriteClusterHull(hulls, &set, Format("Hull%d", cluster.number), cluster.points);
        }
        CloseClusterLayers({&ellipses, &hulls});
    }
}

} // namespace

std::vector<std::string> NnhOutputs(CRunOutputs& outputs, const CRowRoutineInputs& inputs,
    const CNnhRoutineSettings& settings, const CNnhClusters& result)
{
    // What the outputs could not write is a line of the report (the run's
    // handlers write a layer refused, a folder that does not exist), which
    // the page shows under its header.
    WriteNnhOutputs(outputs, inputs, settings, result);
    return {};
}

// --- the page -----------------------------------------------------------------------

namespace {
// The header's rows from the level of grouping on: the pairs are of `what`
// ("points", "zones").
void AddClusterRows(
    CReportLines& report, const CPointSet* data, const CNnhSettings& nnh, const char* what, const CNnhClusters* result)
{
    const char* unit = MeasureUnitName(nnh.outputUnit, false);
    const double p = nnh.significance;
    // Two rows of a label on two lines.
    CReportLines second = report.Styled(CReportStyle {27, false, " ", "      "});
    report.Line("    Likelihood of grouping");
    second.Row(Format("pair of %s by chance", what), "%.5f (%.3f%%)", p, 100.0 * p);
    report.Line("    Z-value for confidence");
    second.Row("interval", "%5.3f", 0.0 - ProbabilityClassValue(p));
    report.Row("Measurement type", "%s", data ? data->GetDistanceTypeName() : "");
    report.Row("Output units", "%s, Square %s, Points per Square %s", unit, unit, unit);
    report.Styled(CReportStyle {29, true, " "}).Row("Standard Deviations", "%3.1f", Multiplier(nnh));
    report.Row("Clusters found", "%d", result ? static_cast<int>(result->clusters.size()) : 0);
    report.Row("Simulation runs", "%d", nnh.simulations);
}
} // namespace

void NnhHeader(std::vector<std::string>& lines, const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings,
    const CNnhClusters* result, const CNnhVariant& variant)
{
    const CPointSet* data = inputs.data;
    if (variant.kind != NnhKind::Zonal) {
        CReportLines report(lines, kReportStyle);
        report.Title(variant.title);
        report.SampleSize(data ? data->GetCount() : 0, data);
        AddClusterRows(report, data, settings.nnh, "points", result);
        return;
    }
    double total = 0.0;
    if (result)
        total = result->totalValue;
    else if (data)
        for (int i = 0; i < data->GetCount(); ++i)
            total += NnhZoneValue(settings, *data, i);
    CReportLines report(lines, kReportStyle);
    report.Line(variant.title);
    report.Rule(48);
    report.Blank();
    report.Row("Number of zones", "%d", data ? data->GetCount() : 0);
    report.Row("Number of points", "%.0f", total);
    // The rule applied: 3 zones, and in the first order the minimum of points.
    report.Row("Minimum zones per clusters", "%d", 3);
    report.Row("Minimum points per clusters", "%d", static_cast<int>(NnhFirstMinimum(settings.nnh)));
    AddClusterRows(report, data, settings.nnh, "zones", result);
}

namespace {
bool IsZonal(const CNnhClusters& result)
{
    return result.variant && result.variant->kind == NnhKind::Zonal;
}
} // namespace

void NnhWindowHeader(std::vector<std::string>& lines, const CNnhClusters& result, int first, int last)
{
    lines.push_back(Format("    Displaying %d ellipse(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    if (IsZonal(result)) {
        lines.push_back("    Order Cluster          Mean X          Mean Y     Rotation       X-Axis       Y-Axis  "
                        "      Area        Points   Zones    Density");
        lines.push_back(ColumnRuleText("    ", {5, 7, 15, 15, 12, 12, 12, 12, 13, 7, 10}));
        return;
    }
    lines.push_back("    Order Cluster          Mean X          Mean Y     Rotation       X-Axis       Y-Axis       "
                    "  Area Points      Density");
    lines.push_back(ColumnRuleText("    ", {5, 7, 15, 15, 12, 12, 12, 12, 6, 12}));
}

std::string NnhRow(const CNnhClusters& result, int row)
{
    if (row < 0 || row >= static_cast<int>(result.clusters.size()))
        return std::string();
    const CNnhCluster& c = result.clusters[static_cast<std::size_t>(row)];
    if (IsZonal(result)) {
        const double density = c.area > 0.0 ? c.value / c.area : 0.0;
        return Format("    %4d  %7d %15.5f %15.5f %12.5f %12.5f %12.5f %12.5f %12.0f %6d %12.6f", c.order, c.number,
            c.meanX, c.meanY, c.rotation, c.xAxis, c.yAxis, c.area, c.value, c.points, density);
    }
    return Format("    %4d  %7d %15.5f %15.5f %12.5f %12.5f %12.5f %12.5f %6d %12.6f", c.order, c.number, c.meanX,
        c.meanY, c.rotation, c.xAxis, c.yAxis, c.area, c.points, c.Density());
}

// --- the simulation runs -------------------------------------------------------------

int NnhSimulationRuns(const CNnhRoutineSettings& settings)
{
    return settings.nnh.simulations;
}

std::vector<double> NnhSimulationValues(const CNnhClusters& result)
{
    if (result.extremes->GetClusterCount() <= 0)
        return {};
    return ValuesOfClusters(*result.extremes);
}

void NnhTakeRuns(const CRowRoutineInputs&, const CNnhRoutineSettings&, CNnhClusters& result, CSimulationSummary runs)
{
    result.simulation = std::move(runs);
}

std::vector<std::string> NnhSimulationTable(const CNnhClusters& real)
{
    if (!real.simulation)
        return {};
    if (real.simulation->values.empty())
        return {"    No clusters found in simulation."};
    // Each value of the runs at the labels' percentiles.
    std::vector<std::vector<double>> atRanks;
    for (std::vector<double> values : real.simulation->values)
        atRanks.push_back(ValuesAtRanks(values, kSimulationPercentiles, CRankRule::FromEachEnd));
    std::vector<std::string> lines = ClusterSimulationTable(atRanks, kSimulationLabels);
    // The zones' smallest and largest clusters are counted in zones.
    if (IsZonal(real) && lines.size() > 1)
        lines[1] = "    Percentile Clusters            Area        Zones          Density";
    return lines;
}

// --- the view ---------------------------------------------------------------------------

CRowView NnhView(const CNnhVariant& variant, const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings,
    const CNnhClusters* result)
{
    CRowView view;
    NnhHeader(view.header, inputs, settings, result, variant);
    if (!result)
        return view;
    view.rows = static_cast<int>(result->clusters.size());
    view.windowHeader = [result](int first, int last) {
        std::vector<std::string> lines;
        NnhWindowHeader(lines, *result, first, last);
        return lines;
    };
    view.row = [result](int row) { return NnhRow(*result, row); };
    view.dbf = [result](CDbfFile& table) { return NnhTable(table, *result); };
    view.simulationTable = NnhSimulationTable(*result);
    return view;
}

// --- the plain clustering --------------------------------------------------------------

namespace {
constexpr CNnhVariant kPlainVariant {
    NnhKind::Plain, "NNH", "Nearest Neighbor Hierarchical Clustering", "Nearest Neighbor Hierarchical Clustering:"};
} // namespace

const CNnhDefinition kNnhRoutine = NnhRoutine<kPlainVariant>();

CNnhClusters ClusterNnh(
    const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kNnhRoutine, inputs, settings, executor, progress);
}
