#include "data/geometry/PointBuckets.h"

#include <cfloat>

#include "data/PointSet.h"

CPointBuckets::CPointBuckets(const CPointSet& set, double pointsPerCell)
{
    const int n = set.GetCount();
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    for (const CDataPoint& p : set.Points()) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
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
    m_start.assign(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows) + 1, 0);
    std::vector<int> cellOf(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = set.GetPoint(i);
        cellOf[static_cast<std::size_t>(i)] = Cell(p->x, p->y);
        ++m_start[static_cast<std::size_t>(cellOf[static_cast<std::size_t>(i)]) + 1];
    }
    for (std::size_t c = 1; c < m_start.size(); ++c)
        m_start[c] += m_start[c - 1];
    std::vector<int> fill(m_start.begin(), m_start.end() - 1);
    m_xs.resize(static_cast<std::size_t>(n));
    m_ys.resize(static_cast<std::size_t>(n));
    m_index.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(fill[static_cast<std::size_t>(cellOf[static_cast<std::size_t>(i)])]++);
        const CDataPoint* p = set.GetPoint(i);
        m_xs[at] = p->x;
        m_ys[at] = p->y;
        m_index[at] = i;
    }
}
