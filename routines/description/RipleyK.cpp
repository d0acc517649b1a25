#include "routines/description/RipleyK.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

#include "data/PointSet.h"
#include "data/distance/DistanceRow.h"
#include "data/geometry/StudyBorder.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/common/SquaredLimit.h"

std::vector<double> RipleyBinLimits(double w, int bins)
{
    std::vector<double> t(static_cast<std::size_t>(std::max(bins, 0)));
    for (int b = 0; b < bins; ++b)
        t[static_cast<std::size_t>(b)] = (b + 1) * w;
    return t;
}

double RipleyL(double area, double total, int n, double totalWeight)
{
    return std::sqrt(area * total / (n * totalWeight * 3.1415927));
}

namespace {
// Points in a sum of fixed blocks (the order in which weighted sums are
// taken, whatever the number of workers).
constexpr int kChunk = 16;

// The points in cells of a grid over their bounding box, in cell order (cells
// row by row), so the cells of one row of a point's neighbourhood are one
// run of the arrays. Two points whose distance (direct or Manhattan) is at
// most `reach` lie at most `radius` cells apart in x and in y.
struct RipleyGrid {
    int columns = 0, rows = 0, radius = 1;
    std::vector<int> start; // first position of each cell; one more at the end
    std::vector<int> cellOf; // by position
    std::vector<int> position; // by point index
    std::vector<double> x, y; // by position

    // False when a coordinate is not finite or the reach gives no grid.
    bool Make(const std::vector<double>& xs, const std::vector<double>& ys, double reach)
    {
        const std::size_t n = xs.size();
        double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
                return false;
            x0 = std::min(x0, xs[i]);
            x1 = std::max(x1, xs[i]);
            y0 = std::min(y0, ys[i]);
            y1 = std::max(y1, ys[i]);
        }
        // A margin over the reach for the rounding of the coordinates'
        // differences and of the cell positions.
        const double magnitude = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
        const double wide = reach * (1.0 + 1e-9) + magnitude * 1e-12;
        if (!(wide > 0.0) || !std::isfinite(wide))
            return false;
        // Cells of a quarter of the reach leave out more of the square about a
        // point than cells of the reach, as long as they are not too many.
        const double limit = 2.0 * static_cast<double>(n) + 64.0;
        double cell = wide;
        double nc = 0.0, nr = 0.0;
        for (radius = 4; radius >= 1; --radius) {
            cell = wide / radius * (1.0 + 1e-12);
            nc = std::floor((x1 - x0) / cell) + 1.0;
            nr = std::floor((y1 - y0) / cell) + 1.0;
            if (nc * nr <= limit)
                break;
        }
        if (radius < 1) {
            radius = 1;
            while (!(nc * nr <= limit)) {
                cell *= 2.0;
                nc = std::floor((x1 - x0) / cell) + 1.0;
                nr = std::floor((y1 - y0) / cell) + 1.0;
            }
        }
        columns = static_cast<int>(nc);
        rows = static_cast<int>(nr);
        const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
        start.assign(cells + 1, 0);
        std::vector<int> cellOfPoint(n);
        for (std::size_t i = 0; i < n; ++i) {
            const int cx = std::clamp(static_cast<int>((xs[i] - x0) / cell), 0, columns - 1);
            const int cy = std::clamp(static_cast<int>((ys[i] - y0) / cell), 0, rows - 1);
            cellOfPoint[i] = cy * columns + cx;
            ++start[static_cast<std::size_t>(cellOfPoint[i]) + 1];
        }
        for (std::size_t c = 1; c <= cells; ++c)
            start[c] += start[c - 1];
        std::vector<int> fill(start.begin(), start.end() - 1);
        position.resize(n);
        cellOf.resize(n);
        x.resize(n);
        y.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const int p = fill[static_cast<std::size_t>(cellOfPoint[i])]++;
            position[i] = p;
            cellOf[static_cast<std::size_t>(p)] = cellOfPoint[i];
            x[static_cast<std::size_t>(p)] = xs[i];
            y[static_cast<std::size_t>(p)] = ys[i];
        }
        return true;
    }

    // The run of positions of the cells within the radius of column cx in
    // the given row.
    void Run(int row, int cx, int& lo, int& hi) const
    {
        const std::size_t base = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
        lo = start[base + static_cast<std::size_t>(std::max(cx - radius, 0))];
        hi = start[base + static_cast<std::size_t>(std::min(cx + radius, columns - 1)) + 1];
    }
};

// The bin of a measure (the squared distance for direct distance, the
// distance for Manhattan) against the bins' limits in the same measure: the
// first bin whose limit the measure does not exceed, or `bins` beyond the
// last. Measures are capped at twice the last limit and cut into slots; a
// table gives each slot's bin, or marks the few slots a limit may fall in
// (with a margin for the rounding of the slot's ends), whose measures the
// limits themselves decide.
class RipleyBinner {
public:
    // A slot's entry: its bin; or, with kOneLimit, the bin of the one limit
    // within it (the measure's bin is that or the next); kUndecided: more
    // limits (the limits decide by search).
    static constexpr std::uint16_t kOneLimit = 0x8000;
    static constexpr std::uint16_t kUndecided = 0xFFFF;

    RipleyBinner(const std::vector<double>& limits, std::size_t slotsPerRange) : m_limits(limits)
    {
        const std::size_t B = limits.size();
        m_bins = static_cast<int>(B);
        const double last = limits.back();
        m_cap = 2.0 * last;
        m_scale = static_cast<double>(slotsPerRange) / last;
        m_table.resize(2 * slotsPerRange + 3);
        std::size_t b = 0;
        for (std::size_t g = 0; g < m_table.size(); ++g) {
            const double low = static_cast<double>(g) / m_scale * (1.0 - 1e-12);
            const double high = static_cast<double>(g + 1) / m_scale * (1.0 + 1e-12);
            while (b < B && m_limits[b] < low)
                ++b;
            // b: the first limit not below the slot.
            if (b >= B || m_limits[b] > high)
                m_table[g] = static_cast<std::uint16_t>(b);
            else if (b + 1 >= B || m_limits[b + 1] > high)
                m_table[g] = static_cast<std::uint16_t>(b | kOneLimit);
            else
                m_table[g] = kUndecided;
        }
        m_limits.push_back(HUGE_VAL);
    }
    int Bins() const { return m_bins; }
    double Cap() const { return m_cap; }
    double Scale() const { return m_scale; }
    const std::uint16_t* Table() const { return m_table.data(); }
    // The limits, +inf after the last.
    const double* Limits() const { return m_limits.data(); }

    // The bin by the limits alone.
    std::size_t Decide(double v) const
    {
        return static_cast<std::size_t>(std::lower_bound(m_limits.begin(), m_limits.end() - 1, v) - m_limits.begin());
    }

private:
    std::vector<double> m_limits;
    std::vector<std::uint16_t> m_table;
    double m_cap = 0.0, m_scale = 0.0;
    int m_bins = 0;
};

// The bins of one point's measures against a run of points, added to four
// interleaved histograms (bins + 1 slots each, the last for measures beyond
// the last limit). The measures and their slots are taken first, in a loop
// the compiler vectorises; coordinates are finite, so no measure is NaN.
void AddRun(const RipleyBinner& binner, bool manhattan, double px, double py, const double* __restrict xs,
            const double* __restrict ys, std::size_t count, double* __restrict measures, std::int32_t* __restrict slots,
            std::uint32_t* histograms)
{
    const double cap = binner.Cap(), scale = binner.Scale();
    if (manhattan) {
        for (std::size_t k = 0; k < count; ++k) {
            const double v = std::fabs(px - xs[k]) + std::fabs(py - ys[k]);
            measures[k] = v;
            slots[k] = static_cast<std::int32_t>(std::min(v, cap) * scale);
        }
    } else {
        for (std::size_t k = 0; k < count; ++k) {
            const double dx = px - xs[k];
            const double dy = py - ys[k];
            const double v = dx * dx + dy * dy;
            measures[k] = v;
            slots[k] = static_cast<std::int32_t>(std::min(v, cap) * scale);
        }
    }
    const std::size_t stride = static_cast<std::size_t>(binner.Bins()) + 1;
    const std::uint16_t* table = binner.Table();
    const double* limits = binner.Limits();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t entry = table[slots[k]];
        std::size_t b = entry & (RipleyBinner::kOneLimit - 1);
        if (entry == RipleyBinner::kUndecided) [[unlikely]]
            b = binner.Decide(measures[k]);
        else
            b += (entry >> 15) & static_cast<std::size_t>(measures[k] > limits[b]);
        ++histograms[(k & 3) * stride + b];
    }
}

// The per-point totals (as the rows give them) from counts below each limit.
void AddPointSums(const CDataPoint& p, const std::vector<double>& t, const long long* histogram,
                  const CRipleyWeights* weights, bool useWeight, bool useIntensity, double* sums)
{
    double multiplier = 1.0;
    if (useWeight)
        multiplier *= p.weight;
    if (useIntensity)
        multiplier *= p.intensity;
    long long below = 0;
    for (std::size_t b = 0; b < t.size(); ++b) {
        below += histogram[b];
        double c = static_cast<double>(below);
        if (weights)
            c *= 1.0 + std::log(weights->Weight(p, t[b]));
        if (useWeight || useIntensity)
            c *= multiplier;
        sums[b] += c;
    }
}

// The counts of projected points with direct or Manhattan distance on a grid
// of cells no narrower than a quarter of the last limit. Distances are
// compared by their squares against the largest squares whose roots do not
// exceed the limits, which decides every pair as its distance against the
// limit would. Without weights every pair is measured once (the totals are
// twice the pairs' counts below each limit, integers as the per-point sums
// are); with weights each point's own counts are taken and summed as the rows
// sum them. False when the grid does not apply (the caller takes the rows).
bool CountOnGrid(const CPointSet& set, const std::vector<double>& xs, const std::vector<double>& ys,
    const std::vector<double>& t, const CRipleyWeights* weights, bool useWeight, bool useIntensity, CExecutor* executor,
    CRipleyCounts& result)
{
    const std::size_t n = xs.size();
    const std::size_t B = t.size();
    const double last = t.back();
    // Limits far from the range's ends, bins a table of 16-bit entries can
    // name, and totals that stay exact integers in a double.
    if (!HasSquaredLimit(t.front()) || !HasSquaredLimit(last) || B >= RipleyBinner::kOneLimit || static_cast<double>(n) * n > 9.0e15)
        return false;
    const bool manhattan = KindOfDistance(set.GetPoint(0)->distanceFunc) == DistanceKind::Manhattan;
    std::vector<double> limits(B);
    for (std::size_t b = 0; b < B; ++b)
        limits[b] = manhattan ? t[b] : SquaredLimit(t[b]);
    RipleyGrid grid;
    if (!grid.Make(xs, ys, last))
        return false;
    // Slots narrower than the gaps between limits (the squares' smallest is
    // the first) for up to 181 bins, so a slot holds a limit at most.
    const RipleyBinner binner(limits, std::size_t{1} << 15);
    const std::size_t stride = B + 1;
    const int radius = grid.radius;
    // A run spans 2 radius + 1 cells at most: the buffers' length.
    std::size_t fullest = 1;
    for (std::size_t c = 0; c + 1 < grid.start.size(); ++c)
        fullest = std::max(fullest, static_cast<std::size_t>(grid.start[c + 1] - grid.start[c]));
    const std::size_t longest = std::min(n, fullest * static_cast<std::size_t>(2 * radius + 1));

    if (!weights && !useWeight && !useIntensity) {
        std::vector<std::atomic<unsigned long long>> pairs(B);
        for (auto& c : pairs)
            c.store(0);
        ParallelChunks(static_cast<int>(n), executor, 256, [&](int first, int end) {
            std::vector<double> measures(longest);
            std::vector<std::int32_t> slots(longest);
            std::vector<std::uint32_t> histograms(4 * stride, 0);
            std::size_t pending = 0;
            for (int p = first; p < end; ++p) {
                const double px = grid.x[static_cast<std::size_t>(p)], py = grid.y[static_cast<std::size_t>(p)];
                const int cell = grid.cellOf[static_cast<std::size_t>(p)];
                const int cx = cell % grid.columns, cy = cell / grid.columns;
                // The later points of the point's row of cells, and the rows above.
                for (int row = cy; row <= std::min(cy + radius, grid.rows - 1); ++row) {
                    int lo = 0, hi = 0;
                    grid.Run(row, cx, lo, hi);
                    if (row == cy)
                        lo = p + 1;
                    if (hi <= lo)
                        continue;
                    const std::size_t count = static_cast<std::size_t>(hi - lo);
                    AddRun(binner, manhattan, px, py, grid.x.data() + lo, grid.y.data() + lo, count, measures.data(),
                           slots.data(), histograms.data());
                    pending += count;
                }
                // Flushed before a 32-bit count could wrap.
                if (pending > (std::size_t{1} << 31) || p + 1 == end) {
                    pending = 0;
                    for (std::size_t b = 0; b < B; ++b) {
                        unsigned long long c = 0;
                        for (std::size_t h = 0; h < 4; ++h)
                            c += histograms[h * stride + b];
                        if (c)
                            pairs[b].fetch_add(c, std::memory_order_relaxed);
                    }
                    std::fill(histograms.begin(), histograms.end(), 0u);
                }
            }
        });
        unsigned long long below = 0;
        for (std::size_t b = 0; b < B; ++b) {
            below += pairs[b].load();
            result.totals[b] = 2.0 * static_cast<double>(below);
        }
        return true;
    }

    const int chunks = static_cast<int>((n + kChunk - 1) / kChunk);
    std::vector<double> partial(static_cast<std::size_t>(chunks) * B, 0.0);
    ParallelChunks(static_cast<int>(n), executor, kChunk, [&](int first, int end) {
        std::vector<double> measures(longest);
        std::vector<std::int32_t> slots(longest);
        std::vector<std::uint32_t> histograms(4 * stride);
        std::vector<long long> histogram(stride);
        double* sums = &partial[static_cast<std::size_t>(first / kChunk) * B];
        for (int i = first; i < end; ++i) {
            const int p = grid.position[static_cast<std::size_t>(i)];
            const double px = grid.x[static_cast<std::size_t>(p)], py = grid.y[static_cast<std::size_t>(p)];
            const int cell = grid.cellOf[static_cast<std::size_t>(p)];
            const int cx = cell % grid.columns, cy = cell / grid.columns;
            std::fill(histograms.begin(), histograms.end(), 0u);
            for (int row = std::max(cy - radius, 0); row <= std::min(cy + radius, grid.rows - 1); ++row) {
                int lo = 0, hi = 0;
                grid.Run(row, cx, lo, hi);
                // The point's own row holds the point: the runs on either side.
                const int cuts[2][2] = {{lo, row == cy ? p : hi}, {row == cy ? p + 1 : hi, hi}};
                for (const auto& cut : cuts) {
                    if (cut[1] <= cut[0])
                        continue;
                    const std::size_t count = static_cast<std::size_t>(cut[1] - cut[0]);
                    AddRun(binner, manhattan, px, py, grid.x.data() + cut[0], grid.y.data() + cut[0], count,
                           measures.data(), slots.data(), histograms.data());
                }
            }
            for (std::size_t b = 0; b < B; ++b)
                histogram[b] = static_cast<long long>(histograms[b]) + histograms[stride + b] +
                               histograms[2 * stride + b] + histograms[3 * stride + b];
            AddPointSums(*set.GetPoint(i), t, histogram.data(), weights, useWeight, useIntensity, sums);
        }
    });
    for (int c = 0; c < chunks; ++c)
        for (std::size_t b = 0; b < B; ++b)
            result.totals[b] += partial[static_cast<std::size_t>(c) * B + b];
    return true;
}
} // namespace

CRipleyCounts CountRipleyPairs(const CPointSet& set, double w, int bins, const CRipleyWeights* weights, bool useWeight,
    bool useIntensity, CExecutor& executor, NearestNeighbourPath path)
{
    CRipleyCounts result;
    const int n = set.GetCount();
    const std::size_t B = static_cast<std::size_t>(std::max(bins, 1));
    result.totals.assign(B, 0.0);
    if (n == 0)
        return result;
    const std::vector<double> t = RipleyBinLimits(w, static_cast<int>(B));
    std::vector<double> xs(static_cast<std::size_t>(n)), ys(xs.size());
    for (int i = 0; i < n; ++i) {
        xs[static_cast<std::size_t>(i)] = set.GetPoint(i)->x;
        ys[static_cast<std::size_t>(i)] = set.GetPoint(i)->y;
    }
    // On projected data with direct or Manhattan distance the pairs within
    // the last limit are found on a grid, and the largest distance from the
    // convex hull (Manhattan: the diagonal extremes) through the same
    // distance function. The counts are the same as from full rows.
    if (path != NearestNeighbourPath::Rows && CanIndexNearestNeighbours(set)
        && CountOnGrid(set, xs, ys, t, weights, useWeight, useIntensity, &executor, result)) {
        result.maxDistance = LargestPointDistance(set, &executor);
        return result;
    }
    const int chunks = (n + kChunk - 1) / kChunk;
    std::vector<double> partial(static_cast<std::size_t>(chunks) * B, 0.0);
    std::vector<double> chunkMax(static_cast<std::size_t>(chunks), 0.0);
    const double last = t.back();
    const double inverseW = 1.0 / w;
    ParallelChunks(n, &executor, kChunk, [&](int first, int end) {
        std::vector<double> row(static_cast<std::size_t>(n));
        std::vector<long long> histogram(B + 1);
        double* sums = &partial[static_cast<std::size_t>(first / kChunk) * B];
        double far = 0.0;
        for (int i = first; i < end; ++i) {
            const CDataPoint* p = set.GetPoint(i);
            DistanceRow(p->distanceFunc, p->x, p->y, xs.data(), ys.data(), static_cast<std::size_t>(n), row.data());
            std::fill(histogram.begin(), histogram.end(), 0);
            for (int j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                const double d = row[static_cast<std::size_t>(j)];
                far = std::max(far, d);
                if (!(d <= last))
                    continue;
                // The first bin whose limit d does not exceed: a guess from
                // d / w (no call into the maths library), then the limits
                // themselves decide.
                const double guess = d * inverseW;
                std::size_t b = guess <= 0.0 ? 0 : std::min(static_cast<std::size_t>(guess), B - 1);
                while (b > 0 && d <= t[b - 1])
                    --b;
                while (b < B && d > t[b])
                    ++b;
                ++histogram[b];
            }
            AddPointSums(*p, t, histogram.data(), weights, useWeight, useIntensity, sums);
        }
        chunkMax[static_cast<std::size_t>(first / kChunk)] = far;
    });
    for (int c = 0; c < chunks; ++c) {
        for (std::size_t b = 0; b < B; ++b)
            result.totals[b] += partial[static_cast<std::size_t>(c) * B + b];
        result.maxDistance = std::max(result.maxDistance, chunkMax[static_cast<std::size_t>(c)]);
    }
    return result;
}
