#include "data/geometry/PointBuckets.h"

#include <cfloat>
#include <functional>

#include "data/PointSet.h"
#include "platform/Executor.h"

namespace {
// Points a task takes at a time in the passes over the points.
constexpr int kPointsPerTask = 1 << 16;

// body(task) for every task, on the executor's workers or, without one, in
// order on this thread.
void Tasks(CExecutor* executor, int tasks, const std::function<void(int)>& body)
{
    if (executor && executor->Workers() > 1 && tasks > 1) {
        executor->For(tasks, body);
        return;
    }
    for (int task = 0; task < tasks; ++task)
        body(task);
}
} // namespace

CPointBuckets::CPointBuckets(const CPointSet& set, double pointsPerCell, CExecutor* executor)
{
    const int n = set.GetCount();
    m_count = n;
    const int workers = executor ? std::max(1, executor->Workers()) : 1;
    const int pointTasks = (n + kPointsPerTask - 1) / kPointsPerTask;
    auto pointRange = [&](int task, int& first, int& last) {
        first = task * kPointsPerTask;
        last = std::min(n, first + kPointsPerTask);
    };

    // The bounding box: the least and greatest of each part, then of the parts.
    const std::span<const CDataPoint> points = set.Points();
    const int boxTasks = (static_cast<int>(points.size()) + kPointsPerTask - 1) / kPointsPerTask;
    std::vector<double> boxes(static_cast<std::size_t>(std::max(boxTasks, 1)) * 4);
    for (std::size_t t = 0; t < boxes.size(); t += 4) {
        boxes[t] = DBL_MAX;
        boxes[t + 1] = DBL_MAX;
        boxes[t + 2] = -DBL_MAX;
        boxes[t + 3] = -DBL_MAX;
    }
    Tasks(executor, boxTasks, [&](int task) {
        double* box = &boxes[static_cast<std::size_t>(task) * 4];
        const std::size_t last = std::min(points.size(), static_cast<std::size_t>(task + 1) * kPointsPerTask);
        for (std::size_t i = static_cast<std::size_t>(task) * kPointsPerTask; i < last; ++i) {
            const CDataPoint& p = points[i];
            box[0] = std::min(box[0], p.x);
            box[1] = std::min(box[1], p.y);
            box[2] = std::max(box[2], p.x);
            box[3] = std::max(box[3], p.y);
        }
    });
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    for (std::size_t t = 0; t < boxes.size(); t += 4) {
        minX = std::min(minX, boxes[t]);
        minY = std::min(minY, boxes[t + 1]);
        maxX = std::max(maxX, boxes[t + 2]);
        maxY = std::max(maxY, boxes[t + 3]);
    }
    m_x0 = minX;
    m_y0 = minY;
    const double width = maxX - minX, height = maxY - minY;
    const double cells = std::max(1.0, n / pointsPerCell);
    double size = width > 0.0 && height > 0.0 ? std::sqrt(width * height / cells) : std::max(width, height) / cells;
    const double longest = std::max(width, height);
    if (size > 0.0 && longest / size > 4.0 * cells)
        size = longest / (4.0 * cells);
    m_size = size > 0.0 ? size : 1.0;
    m_columns = std::max(1, static_cast<int>(std::min(1e7, std::floor(width / m_size)) + 1));
    m_rows = std::max(1, static_cast<int>(std::min(1e7, std::floor(height / m_size)) + 1));
    const std::size_t cellCount = static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows);

    // Each point's cell.
    const std::unique_ptr<int[]> cellOf(new int[static_cast<std::size_t>(n)]);
    Tasks(executor, pointTasks, [&](int task) {
        int first, last;
        pointRange(task, first, last);
        for (int i = first; i < last; ++i) {
            const CDataPoint* p = set.GetPoint(i);
            cellOf[static_cast<std::size_t>(i)] = Cell(p->x, p->y);
        }
    });

    // The points of each cell, counted by ranges of cells: a task goes over
    // every point and counts those in its range.
    m_start.assign(cellCount + 1, 0);
    // (A set of one part's points is counted and filled on this thread.)
    const int rangeTasks = n <= kPointsPerTask
                               ? 1
                               : static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), cellCount));
    Tasks(executor, rangeTasks, [&](int task) {
        const std::size_t from = cellCount * static_cast<std::size_t>(task) / static_cast<std::size_t>(rangeTasks);
        const std::size_t to = cellCount * static_cast<std::size_t>(task + 1) / static_cast<std::size_t>(rangeTasks);
        int* counts = m_start.data() + 1;
        for (int i = 0; i < n; ++i) {
            const auto c = static_cast<std::size_t>(cellOf[static_cast<std::size_t>(i)]);
            if (c >= from && c < to)
                ++counts[c];
        }
    });
    for (std::size_t c = 1; c < m_start.size(); ++c)
        m_start[c] += m_start[c - 1];

    // The points into their cells, in the set's order within each cell: a
    // task fills a range of cells holding about an equal share of the points,
    // m_start[c] serving as cell c's next place (after the filling, the
    // start of cell c + 1).
    m_xs.reset(new double[static_cast<std::size_t>(n)]);
    m_ys.reset(new double[static_cast<std::size_t>(n)]);
    m_index.reset(new int[static_cast<std::size_t>(n)]);
    std::vector<std::size_t> bounds(static_cast<std::size_t>(rangeTasks) + 1, cellCount);
    bounds[0] = 0;
    for (int task = 1; task < rangeTasks; ++task) {
        const long long share = static_cast<long long>(n) * task / rangeTasks;
        bounds[static_cast<std::size_t>(task)] = static_cast<std::size_t>(
            std::lower_bound(m_start.begin(), m_start.end() - 1, share) - m_start.begin());
    }
    Tasks(executor, rangeTasks, [&](int task) {
        const std::size_t from = bounds[static_cast<std::size_t>(task)];
        const std::size_t to = bounds[static_cast<std::size_t>(task) + 1];
        if (from >= to)
            return;
        for (int i = 0; i < n; ++i) {
            const auto c = static_cast<std::size_t>(cellOf[static_cast<std::size_t>(i)]);
            if (c < from || c >= to)
                continue;
            const auto at = static_cast<std::size_t>(m_start[c]++);
            const CDataPoint* p = set.GetPoint(i);
            m_xs[at] = p->x;
            m_ys[at] = p->y;
            m_index[at] = i;
        }
    });
    for (std::size_t c = cellCount; c > 0; --c)
        m_start[c] = m_start[c - 1];
    m_start[0] = 0;
}
