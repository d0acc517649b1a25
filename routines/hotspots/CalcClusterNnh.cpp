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
#include "data/geometry/ResultShape.h"
#include "data/geometry/StdDevEllipse.h"
#include "data/statistics/Distributions.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/common/ReportLines.h"
#include "routines/common/SquaredLimit.h"
#include "routines/hotspots/ClusterLayers.h"

namespace {
constexpr double kRadiansToDegrees = 57.29581234117545;
constexpr int kNetworkDistance = 2;
// "    Sample size..................: 12"
const CReportStyle kReportStyle{29, false, " "};
} // namespace

CCalcClusterNNH::CCalcClusterNNH(const CNnhSettings& settings, const CRunContext& context) : m_nnh(settings)
{
    SetRunContext(context);
}

CCalcClusterNNH::~CCalcClusterNNH()
{
    if (m_passSource)
        m_passSource->RemoveConsumer(this);
    // A table still open belongs to a run that never ended its chain: it
    // replaces nothing.
    if (m_table)
        m_table->Abandon();
}

void CCalcClusterNNH::GetName(std::string& shortName, std::string& longName)
{
    shortName = "NNH";
    longName = "Nearest Neighbor Hierarchical Clustering";
}

void CCalcClusterNNH::OnInit()
{
    m_nFirstMinimum = static_cast<unsigned>(m_nnh.minPoints);
    if (m_nFirstMinimum < 3)
        m_nFirstMinimum = 3;
    else if (m_nFirstMinimum > 10000)
        m_nFirstMinimum = 10;
    m_dP = m_nnh.significance;
    m_dZ = ProbabilityClassValue(m_dP);
    m_dMultiplier = EllipseMultiplier(std::clamp(m_nnh.clusterMult, 1, 3));
    const CPointSet* data = GetData();
    m_dUnitFactor = data ? data->GetUnitFactor(static_cast<int>(m_nnh.outputUnit)) : 1.0;
    m_nOrder = 1;
    m_nNextCluster = 1;
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_pairs.clear();
        m_bPairsOnGrid = false;
        m_bGridPass = false;
    }
    m_clusters.clear();
    // The row source is chosen with the threshold known (above).
    CCalcThreadRow::OnInit();
    if (SaveOutput(m_nnh.out, false, TablePrefix()) != 0)
        m_table = TakeKeptTable();
    m_nNextRecord = 0;
    SetSimulationRuns(m_nnh.simulations);
}

void CCalcClusterNNH::Cleanup()
{
    if (m_passSource) {
        m_passSource->RemoveConsumer(this);
        m_passSource.reset();
    }
    m_centres.reset();
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_pairs.clear();
        m_pairs.shrink_to_fit();
        m_bGridPass = false;
    }
    m_pointGrid.reset();
    m_count = std::vector<int>();
    m_seeds = std::vector<int>();
    m_members = std::vector<int>();
    m_centreXY = std::vector<double>();
    CloseLayers();
    m_clusters.clear();
    // A table still open here belongs to a run that never finished its chain
    // (refused, stopped or failed): the file it would replace stays as it was.
    if (m_table) {
        m_table->Abandon();
        m_table.reset();
    }
    m_simulationResult.reset();
    CCalcThreadRow::Cleanup();
}

bool CCalcClusterNNH::RequestStop()
{
    const bool first = CCalcThreadRow::RequestStop();
    {
        // Row workers waiting for a threshold give up.
        std::lock_guard<std::mutex> guard(m_thresholdMutex);
    }
    m_thresholdChanged.notify_all();
    return first;
}

int CCalcClusterNNH::WriteDbf(CDbfFile& table)
{
    table.AddField("Order", CDbfFile::FIELD_INTEGER, 5, 0);
    table.AddField("Cluster", CDbfFile::FIELD_INTEGER, 7, 0);
    for (const char* name : {"Mean X", "Mean Y", "Rotation", "X-Axis", "Y-Axis", "Area"})
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Points", CDbfFile::FIELD_INTEGER, 7, 0);
    return 1;
}

void CCalcClusterNNH::OnSimulationData()
{
    {
        std::lock_guard<std::mutex> guard(m_thresholdMutex);
        m_bThresholdReady = false;
        m_bRowsWanted.store(false);
    }
    m_nOrder = 1;
    m_bChainEnded.store(false);
    m_simulationResult = std::make_unique<CNnhResult>();
}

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
    void CountNeighbours(int* count);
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

void CNnhGrid::CountNeighbours(int* count)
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
    ParallelChunks(cells, m_n < kParallelGridPoints ? 1 : 0, kCellChunk, [&](int firstCell, int endCell) {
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
    });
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

bool NnhPairsOnGrid(const CPointSet& points, double threshold, CNnhPairs& pairs)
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
    ParallelChunks(cells, workers, kCellChunk, [&](int first, int end) {
        std::size_t found = 0;
        grid.ForEachLaterPair(first, end, [&found](int, int, double) { ++found; });
        offset[static_cast<std::size_t>(first / kCellChunk) + 1] = found;
    });
    for (std::size_t b = 1; b < offset.size(); ++b)
        offset[b] += offset[b - 1];
    pairs.resize(offset.back());
    ParallelChunks(cells, workers, kCellChunk, [&](int first, int end) {
        CNnhPair* out = pairs.data() + offset[static_cast<std::size_t>(first / kCellChunk)];
        grid.ForEachLaterPair(first, end, [&](int p, int q, double square) {
            const int a = grid.PointAt(p), b = grid.PointAt(q);
            *out++ = CNnhPair{static_cast<unsigned>(std::max(a, b)), static_cast<unsigned>(std::min(a, b)), std::sqrt(square)};
        });
    });
    return true;
}

std::vector<int> NnhNeighbourCountsOnGrid(const CPointSet& points, double threshold)
{
    CNnhGrid grid;
    if (!grid.Build(points, threshold))
        return {};
    std::vector<int> count(static_cast<std::size_t>(grid.Size()), 0);
    grid.CountNeighbours(count.data());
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

// --- thresholds -------------------------------------------------------------

double CCalcClusterNNH::ThresholdDistance(double area, int n) const
{
    if (n <= 0)
        return 0.0;
    double base = 0.0;
    if (m_nnh.searchRadius == SearchRadius::FixedDistance && !m_nnh.riskAdjusted) {
        const CPointSet* data = GetRealData() ? GetRealData() : GetData();
        base = m_nnh.fixedDistValue * (data ? data->GetUnitFactor(static_cast<int>(m_nnh.fixedDistUnit)) : 1.0);
    } else {
        base = 0.5 * std::sqrt(area / n);
    }
    const double nn = static_cast<double>(n);
    return base - m_dZ * 0.26136 / std::sqrt(nn * nn / area);
}

double CCalcClusterNNH::PairThreshold(int, int)
{
    return m_dThreshold;
}

double CCalcClusterNNH::PointThreshold(int)
{
    return m_dThreshold;
}

std::string CCalcClusterNNH::LayerPrefix() const
{
    return "NNH";
}

void CCalcClusterNNH::OnOrdersFinished()
{
}

std::string CCalcClusterNNH::TablePrefix() const
{
    return "NNH";
}

double CCalcClusterNNH::SeedScore(const CPointSet&, int, int count) const
{
    return count;
}

int CCalcClusterNNH::PassMinimum() const
{
    return m_nOrder == 1 ? static_cast<int>(m_nFirstMinimum) : 3;
}

bool CCalcClusterNNH::AcceptGroup(const CPointSet&, const std::vector<int>& members, int minimum) const
{
    return static_cast<int>(members.size()) >= minimum;
}

void CCalcClusterNNH::OnClusterAdded(const CPointSet&, const std::vector<int>&)
{
}

void CCalcClusterNNH::Publish(bool refused)
{
    {
        std::lock_guard<std::mutex> guard(m_thresholdMutex);
        if (refused)
            m_bRefused = true;
        else
            m_bThresholdReady = true;
        m_bRowsWanted.store(m_bThresholdReady && !m_bRefused);
    }
    m_thresholdChanged.notify_all();
}

bool CCalcClusterNNH::IsThresholdReady() const
{
    std::lock_guard<std::mutex> guard(m_thresholdMutex);
    return m_bThresholdReady;
}

bool CCalcClusterNNH::IsRefused() const
{
    std::lock_guard<std::mutex> guard(m_thresholdMutex);
    return m_bRefused;
}

const CPointSet& CCalcClusterNNH::PassSet() const
{
    return m_nOrder > 1 && m_centres ? *m_centres : *GetData();
}

// --- the pass -----------------------------------------------------------------

void CCalcClusterNNH::StartPass()
{
    const CPointSet* data = GetData();
    const int n = data ? data->GetCount() : 0;
    if (n < 5) {
        MessagePrintf("Too few points (%d, need at least 5)!", n);
        Flush();
        Publish(true);
        return;
    }
    const CRunContext& context = GetRunContext();
    if (context.distanceType == kNetworkDistance && context.networkWeightKind != 0) {
        MessagePrintf("This routine can only work with network distance.");
        Flush();
        Publish(true);
        return;
    }
    m_nNextCluster = 1;
    m_dArea = GetStudyArea();
    m_dThreshold = ThresholdDistance(m_dArea, n);
    if (!IsSimulating())
        m_dFirstThreshold = m_dThreshold;
    if (IsSimulating()) {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_pairs.clear();
        // A run's random points are put on a grid once instead of measured
        // in the rows of a matrix made for the run alone.
        m_bGridPass = SimulationPairsOnGrid() && Grid().Build(*data, m_dThreshold);
        m_bPairsOnGrid = m_bGridPass;
    } else if (m_bPairsOnGrid && m_dThreshold != m_dGridThreshold) {
        // The first order's grid was made for another threshold (the pass
        // has no rows): made again for this one, or every pair measured.
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_pairs.clear();
        m_bGridPass = Grid().Build(*data, m_dThreshold);
        if (!m_bGridPass)
            m_pairs = NnhPairsByMeasure(*data, m_dThreshold);
        m_dGridThreshold = m_dThreshold;
    }
    Publish(false);
}

void CCalcClusterNNH::ResetRowsDone(CRowIterator* source)
{
    CCalcThreadRow::ResetRowsDone(source);
    std::unique_lock<std::mutex> lock(m_thresholdMutex);
    m_thresholdChanged.wait(lock, [this] { return m_bThresholdReady || m_bRefused || IsStopRequested(); });
}

void CCalcClusterNNH::AddRow(CDistanceRow& row)
{
    if (!m_bRowsWanted.load(std::memory_order_acquire))
        return;
    const int i = row.GetIndex();
    const double threshold = PointThreshold(i);
    const double* d = row.GetValues();
    const int count = std::max(0, std::min(i, row.GetCount()));
    // The row's pairs within the threshold (few of the row's values) by a
    // branch-free scan; the worker's buffer is kept from row to row.
    thread_local std::vector<std::uint32_t> positions;
    if (positions.size() < static_cast<std::size_t>(count))
        positions.resize(static_cast<std::size_t>(count));
    const std::size_t found = PositionsAtMost(d, static_cast<std::size_t>(count), threshold, positions.data());
    if (found == 0)
        return;
    std::lock_guard<std::mutex> guard(m_pairMutex);
    for (std::size_t k = 0; k < found; ++k) {
        const std::uint32_t j = positions[k];
        m_pairs.push_back(CNnhPair{static_cast<unsigned>(i), static_cast<unsigned>(j), d[j]});
    }
}

CNnhGrid& CCalcClusterNNH::Grid()
{
    if (!m_pointGrid)
        m_pointGrid = std::make_unique<CNnhGrid>();
    return *m_pointGrid;
}

std::shared_ptr<CRowIterator> CCalcClusterNNH::GetRowSource()
{
    CPointSet* data = GetData();
    if (!data)
        return nullptr;
    if (!IsSimulating() && m_nOrder == 1 && FirstOrderPairsOnGrid()) {
        // The first order's pairs of a straight measure come from a grid of
        // the points, not the rows of their matrix.
        const double threshold = ThresholdDistance(GetStudyArea(), data->GetCount());
        std::lock_guard<std::mutex> guard(m_pairMutex);
        if (data->GetCount() >= 5 && Grid().Build(*data, threshold)) {
            m_pairs.clear();
            m_bPairsOnGrid = true;
            m_bGridPass = true;
            m_dGridThreshold = threshold;
        }
    }
    if (m_bPairsOnGrid) {
        if (m_passSource)
            m_passSource->RemoveConsumer(this);
        m_passSource = std::make_shared<CNoNnhRows>();
        return m_passSource;
    }
    m_passSource = IsSimulating() ? NewDistanceMatrix(*data, *data) : GetDistanceMatrix(*data, *data);
    return m_passSource;
}

void CCalcClusterNNH::ComputeStatistic()
{
    if (IsStopRequested() || IsRefused())
        return;
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_bReductionPending = true;
    }
    StopSimulationChain();
    PostThreadMsg(WM_CALC_NEXT_ORDER);
}

bool CCalcClusterNNH::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_NEXT_ORDER) {
        OnNextOrder();
        return true;
    }
    return CCalcThreadRow::OnCalcMessage(message);
}

// --- the clustering step --------------------------------------------------------

void CCalcClusterNNH::OnNextOrder()
{
    CNnhPairs pairs;
    bool onGrid = false;
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        if (!m_bReductionPending || IsStopRequested())
            return;
        m_bReductionPending = false;
        pairs.swap(m_pairs);
        onGrid = m_bGridPass;
    }
    const CPointSet& points = PassSet();
    const int n = points.GetCount();
    if (onGrid && m_pointGrid->Size() != n)
        onGrid = false; // not this pass's grid: no pairs

    // Neighbour counts: from the grid, or from the pairs, with each point's
    // neighbours and their distances.
    int* count = nullptr;
    if (onGrid) {
        count = m_pointGrid->Counts();
        std::fill(count, count + n, 0);
    } else {
        m_count.assign(static_cast<std::size_t>(n), 0);
        count = m_count.data();
    }
    const std::size_t pairCount = pairs.size();
    SetProgress(0);
    if (onGrid) {
        m_pointGrid->CountNeighbours(count);
    } else {
        const std::size_t block = std::max<std::size_t>(1, (pairCount + 99) / 100);
        for (std::size_t k = 0; k < pairCount; ++k) {
            ++count[pairs[k].i];
            ++count[pairs[k].j];
            if ((k + 1) % block == 0)
                StepProgress();
        }
    }
    const bool fromPairs = PairsHoldMembers();
    // Each point's pairs, by their place in the pairs' array (which holds the
    // neighbour and the distance): a quarter of the memory of copies.
    std::vector<std::size_t> first;
    LargeArray<std::uint32_t> pairOf;
    if (fromPairs && !onGrid) {
        first.assign(static_cast<std::size_t>(n) + 1, 0);
        for (int i = 0; i < n; ++i)
            first[static_cast<std::size_t>(i) + 1] = first[static_cast<std::size_t>(i)] + static_cast<std::size_t>(count[i]);
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        pairOf.resize(pairCount * 2);
        for (std::size_t k = 0; k < pairCount; ++k) {
            pairOf[next[pairs[k].i]++] = static_cast<std::uint32_t>(k);
            pairOf[next[pairs[k].j]++] = static_cast<std::uint32_t>(k);
        }
    } else {
        pairs.clear();
        pairs.shrink_to_fit();
    }
    SetProgress(0);

    // Seeds by score, largest first, lower index first among equals. Counts
    // are not lowered when neighbours go to other clusters, so this order is
    // the order in which seeds are chosen; used points are skipped. Scores
    // that are the counts themselves are ordered by counting.
    const int minimum = PassMinimum();
    // (On a grid, in its sorting array, free once the counts are made.)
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
                if (byCount && !(SeedScore(points, i, count[i]) == static_cast<double>(count[i])))
                    byCount = false;
            }
        if (onGrid) {
            seeds = m_pointGrid->Spare();
        } else {
            m_seeds.resize(total);
            seeds = m_seeds.data();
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
                    score[static_cast<std::size_t>(i)] = SeedScore(points, i, count[i]);
                }
            std::stable_sort(seeds, seeds + total, [&score](int a, int b) {
                return score[static_cast<std::size_t>(a)] > score[static_cast<std::size_t>(b)];
            });
        }
    }

    m_centreXY.clear();
    m_nOrderClusters = 0;
    // Each cluster has a seed of its own: room for as many as the seeds
    // (memory is touched only as the clusters come).
    if (!IsSimulating() && m_clusters.capacity() - m_clusters.size() < seedCount)
        m_clusters.reserve(m_clusters.size() + seedCount);
    std::vector<int>& members = m_members;
    const std::size_t seedBlock = std::max<std::size_t>(1, (seedCount + 99) / 100);
    for (std::size_t s = 0; s < seedCount; ++s) {
        if (IsStopRequested())
            break;
        if ((s + 1) % seedBlock == 0)
            StepProgress();
        const int seed = seeds[s];
        if (count[seed] < 0)
            continue;
        members.clear();
        if (fromPairs && onGrid) {
            // The seed's unused neighbours within the pair threshold (the
            // grid's pairs are within its own).
            members.push_back(seed);
            const CDataPoint& s0 = *points.GetPoint(seed);
            const double gridThreshold = m_pointGrid->Threshold();
            m_pointGrid->ForEachNeighbour(s0.x, s0.y, seed, [&](int j, double square) {
                if (count[static_cast<std::size_t>(j)] < 0)
                    return;
                const double limit = PairThreshold(seed, j);
                if (limit >= gridThreshold || std::sqrt(square) <= limit)
                    members.push_back(j);
            });
            std::sort(members.begin(), members.end());
        } else if (fromPairs) {
            members.push_back(seed);
            for (std::size_t k = first[static_cast<std::size_t>(seed)]; k < first[static_cast<std::size_t>(seed) + 1]; ++k) {
                const CNnhPair& pair = pairs[pairOf[k]];
                const int j = static_cast<int>(pair.i) == seed ? static_cast<int>(pair.j) : static_cast<int>(pair.i);
                if (count[j] >= 0 && pair.distance <= PairThreshold(seed, j))
                    members.push_back(j);
            }
            std::sort(members.begin(), members.end());
        } else {
            const CDataPoint& s0 = *points.GetPoint(seed);
            for (int j = 0; j < n; ++j) {
                if (count[j] < 0)
                    continue;
                const CDataPoint& p = *points.GetPoint(j);
                if (j == seed || s0.Distance(p.x, p.y) <= PairThreshold(seed, j))
                    members.push_back(j);
            }
        }
        for (int j : members)
            count[j] = -1;
        if (!AcceptGroup(points, members, minimum))
            continue;
        AddCluster(points, members);
    }
    SetProgress(0);
    pairs.clear();
    pairs.shrink_to_fit();
    pairOf.clear();
    pairOf.shrink_to_fit();

    const bool simulating = IsSimulating();
    if (!simulating) {
        ShowRows(false);
        PostThreadMsg(WM_CALC_FLUSH);
    }
    if (m_nOrderClusters > 4 && !simulating && !IsStopRequested()) {
        // The next order clusters this order's centres.
        auto centres = std::make_unique<CPointCollector>(points);
        centres->Reserve(m_centreXY.size() / 2);
        for (std::size_t k = 0; k + 1 < m_centreXY.size(); k += 2)
            centres->Add(m_centreXY[k], m_centreXY[k + 1], 1.0, 1.0);
        centres->Finish();
        if (m_passSource)
            m_passSource->RemoveConsumer(this);
        m_passSource.reset();
        m_centres = std::move(centres);
        ++m_nOrder;
        m_nNextCluster = 1;
        m_dThreshold = ThresholdDistance(m_dArea, m_centres->GetCount());
        {
            // The centres' neighbours on a grid where one applies (the pass
            // has no rows), else from the rows of their matrix.
            std::lock_guard<std::mutex> guard(m_pairMutex);
            m_pairs.clear();
            m_bGridPass = LaterOrderPairsOnGrid() && Grid().Build(*m_centres, m_dThreshold);
            m_bPairsOnGrid = m_bGridPass;
        }
        if (m_bGridPass)
            m_passSource = std::make_shared<CNoNnhRows>();
        else
            m_passSource = NewDistanceMatrix(*m_centres, *m_centres);
        m_passSource->Restart(GetRowJobHost(), this);
        return;
    }
    EndChain();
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

void CCalcClusterNNH::AddCluster(const CPointSet& points, const std::vector<int>& members)
{
    const CNnhClusterShape shape = NnhClusterShape(points, members);
    const double angle = shape.angle, sx = shape.axis1, sy = shape.axis2, area = shape.area;
    const double meanX = shape.meanX, meanY = shape.meanY;
    const double m = m_dMultiplier, u = m_dUnitFactor;
    const int size = static_cast<int>(members.size());
    ++m_nOrderClusters;
    if (IsSimulating()) {
        if (m_simulationResult)
            m_simulationResult->AddCluster(size, area * m * m / (u * u));
    } else {
        CNnhCluster cluster;
        cluster.order = m_nOrder;
        cluster.number = m_nNextCluster;
        cluster.meanX = meanX;
        cluster.meanY = meanY;
        cluster.rotation = angle * kRadiansToDegrees;
        cluster.xAxis = sx * m / u;
        cluster.yAxis = sy * m / u;
        cluster.area = area * m * m / (u * u);
        cluster.points = size;
        m_clusters.push_back(cluster);
        OnClusterAdded(points, members);
        if (m_nNextCluster == 1)
            OpenLayers();
        if (m_table) {
            const int r = m_nNextRecord++;
            m_table->WriteInt(r, 0, cluster.order);
            m_table->WriteInt(r, 1, cluster.number);
            m_table->WriteDouble(r, 2, cluster.meanX);
            m_table->WriteDouble(r, 3, cluster.meanY);
            m_table->WriteDouble(r, 4, cluster.rotation);
            m_table->WriteDouble(r, 5, cluster.xAxis);
            m_table->WriteDouble(r, 6, cluster.yAxis);
            m_table->WriteDouble(r, 7, cluster.area);
            m_table->WriteInt(r, 8, cluster.points);
        }
        if (m_ellipseWriter)
            WriteClusterEllipse(m_ellipseWriter, 2 * sx * m, 2 * sy * m, meanX, meanY, cluster.rotation,
                                points.GetCoordinateCode() == COORD_SPHERICAL, Format("Ell%d", cluster.number), size);
        if (m_hullWriter) {
            // The hull of a set of the members' records.
            CPointCollector set(points);
            set.Reserve(members.size());
            for (const int j : members) {
                const CDataPoint& p = *points.GetPoint(j);
                set.Add(p.x, p.y, p.weight, p.intensity);
            }
            set.Finish();
            set.SetShowProgress(false);
            WriteClusterHull(m_hullWriter, &set, Format("Hull%d", cluster.number), size);
        }
    }
    m_centreXY.push_back(meanX);
    m_centreXY.push_back(meanY);
    ++m_nNextCluster;
}

void CCalcClusterNNH::OpenLayers()
{
    CloseLayers();
    const std::string prefix = LayerPrefix();
    try {
        m_ellipseWriter = CreateLayerOutput(GetRunContext(), m_nnh.ellipses, Format("%s%d", prefix.c_str(), m_nOrder));
    } catch (const std::exception& e) {
        ReportLayerFailure(m_nnh.ellipses.fileName + ": " + e.what());
    }
    try {
        m_hullWriter = CreateLayerOutput(GetRunContext(), m_nnh.hulls, Format("C%s%d", prefix.c_str(), m_nOrder));
    } catch (const std::exception& e) {
        ReportLayerFailure(m_nnh.hulls.fileName + ": " + e.what());
    }
}

void CCalcClusterNNH::CloseLayers()
{
    CloseClusterLayers({&m_ellipseWriter, &m_hullWriter});
}

void CCalcClusterNNH::EndChain()
{
    // A refused, failed or stopped run leaves the file it would replace as
    // it was.
    if (m_table) {
        if (HasFailed() || IsStopRequested())
            m_table->Abandon();
        else
            m_table->Close();
        m_table.reset();
    }
    CloseLayers();
    if (IsSimulating() && m_simulationResult) {
        if (m_simulationResult->GetClusterCount() > 0)
            AddResult(std::move(m_simulationResult));
        m_simulationResult.reset();
    }
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_pairs.clear();
    }
    if (m_passSource)
        m_passSource->RemoveConsumer(this);
    m_passSource.reset();
    m_centres.reset();
    OnOrdersFinished();
    m_bChainEnded.store(true);
    ContinueSimulations(true);
}

// --- the report -------------------------------------------------------------------

int CCalcClusterNNH::RowCount()
{
    return static_cast<int>(m_clusters.size());
}

std::string CCalcClusterNNH::ReportTitle() const
{
    return "Nearest Neighbor Hierarchical Clustering:";
}

int CCalcClusterNNH::HeaderLines(std::vector<std::string>& lines)
{
    const CPointSet* data = GetRealData() ? GetRealData() : GetData();
    CReportLines report(*this, lines, kReportStyle);
    report.Title(ReportTitle());
    report.SampleSize(data ? data->GetCount() : 0, data);
    AddClusterRows(report, data, "points", m_dP);
    return 13;
}

void CCalcClusterNNH::AddClusterRows(CReportLines& report, const CPointSet* data, const char* what, double p) const
{
    const char* unit = MeasureUnitName(m_nnh.outputUnit, false);
    // Two rows of a label on two lines.
    CReportLines second = report.Styled(CReportStyle{27, false, " ", "      "});
    report.Line("    Likelihood of grouping");
    second.Row(Format("pair of %s by chance", what), "%.5f (%.3f%%)", p, 100.0 * p);
    report.Line("    Z-value for confidence");
    second.Row("interval", "%5.3f", 0.0 - m_dZ);
    report.Row("Measurement type", "%s", data ? data->GetDistanceTypeName() : "");
    report.Row("Output units", "%s, Square %s, Points per Square %s", unit, unit, unit);
    report.Styled(CReportStyle{29, true, " "}).Row("Standard Deviations", "%3.1f", m_dMultiplier);
    report.Row("Clusters found", "%d", static_cast<int>(m_clusters.size()));
    report.Row("Simulation runs", "%d", GetSimulationRuns());
}

int CCalcClusterNNH::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    lines.push_back(Format("    Displaying %d ellipse(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back("    Order Cluster          Mean X          Mean Y     Rotation       X-Axis       Y-Axis         Area "
                    "Points      Density");
    lines.push_back(ColumnRuleText("    ", {5, 7, 15, 15, 12, 12, 12, 12, 6, 12}));
    return 4;
}

void CCalcClusterNNH::FormatRow(std::string& text, int row)
{
    if (row < 0 || row >= static_cast<int>(m_clusters.size())) {
        text.clear();
        return;
    }
    const CNnhCluster& c = m_clusters[static_cast<std::size_t>(row)];
    text = Format("    %4d  %7d %15.5f %15.5f %12.5f %12.5f %12.5f %12.5f %6d %12.6f", c.order, c.number, c.meanX, c.meanY,
                  c.rotation, c.xAxis, c.yAxis, c.area, c.points, c.Density());
}

void CCalcClusterNNH::FormatFileRow(std::string& text, int row)
{
    FormatRow(text, row);
}

int CCalcClusterNNH::FormatSimulationTable(std::vector<std::string>& lines, std::span<CCalcResult*> results,
                                           std::span<const char* const> labels)
{
    if (results.empty()) {
        lines.push_back("    No clusters found in simulation.");
        return 1;
    }
    for (std::string& line : ClusterSimulationTable(results, labels))
        lines.push_back(std::move(line));
    return static_cast<int>(lines.size());
}
