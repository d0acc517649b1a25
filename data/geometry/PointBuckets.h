#pragma once
// Points of a set bucketed in square cells (a chosen number of points per
// cell on average), with the search in growing square rings that the
// nearest-neighbour searches share. No Qt here.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

class CExecutor;
class CPointSet;

class CPointBuckets {
public:
    // The cells cover the set's bounding box; very long, thin sets get
    // larger cells so that the grid's sides stay within reason. With an
    // executor the grid is built on its workers: the same grid, each cell's
    // points in the set's order, on any number of workers.
    CPointBuckets(const CPointSet& set, double pointsPerCell, CExecutor* executor = nullptr);

    int Column(double x) const { return std::clamp(static_cast<int>(std::floor((x - m_x0) / m_size)), 0, m_columns - 1); }
    int Row(double y) const { return std::clamp(static_cast<int>(std::floor((y - m_y0) / m_size)), 0, m_rows - 1); }

    // Stored point k (in cell order): its coordinates and its index in the set.
    double X(int k) const { return m_xs[static_cast<std::size_t>(k)]; }
    double Y(int k) const { return m_ys[static_cast<std::size_t>(k)]; }
    int Index(int k) const { return m_index[static_cast<std::size_t>(k)]; }
    int Count() const { return m_count; }

    // Visits the stored points ring by ring around (x, y): ring 0 is the
    // point's own cell, ring r the cells at r cells' distance; in a ring, row
    // by row and column by column. After each ring, done(bound) is asked
    // whether to stop, bound being a little less than the least distance
    // along x or y from (x, y) to any point outside the searched square. The
    // search ends once every cell is searched.
    template <class Visit, class Done>
    void SearchRings(double x, double y, Visit visit, Done done) const
    {
        const int cx = Column(x), cy = Row(y);
        const int most = std::max(m_columns, m_rows);
        for (int r = 0; r <= most; ++r) {
            const int x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
            for (int row = std::max(0, y0); row <= std::min(m_rows - 1, y1); ++row) {
                const bool edgeRow = row == y0 || row == y1;
                for (int col = std::max(0, x0); col <= std::min(m_columns - 1, x1); ++col) {
                    if (!edgeRow && col != x0 && col != x1) {
                        col = std::max(col, x1 - 1);
                        continue;
                    }
                    const std::size_t c = static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
                                          static_cast<std::size_t>(col);
                    for (int k = m_start[c]; k < m_start[c + 1]; ++k)
                        visit(k);
                }
            }
            if (x0 <= 0 && y0 <= 0 && x1 >= m_columns - 1 && y1 >= m_rows - 1)
                return; // every cell searched
            double bound = std::min({x - (m_x0 + x0 * m_size), m_x0 + (x1 + 1) * m_size - x, y - (m_y0 + y0 * m_size),
                                     m_y0 + (y1 + 1) * m_size - y});
            bound -= m_size * 1e-9 + std::fabs(bound) * 1e-12;
            if (done(bound))
                return;
        }
    }

private:
    int Cell(double x, double y) const { return Row(y) * m_columns + Column(x); }

    double m_x0 = 0.0, m_y0 = 0.0, m_size = 1.0;
    int m_columns = 1, m_rows = 1;
    int m_count = 0;
    std::vector<int> m_start;
    // Written once each in the filling (no clearing first).
    std::unique_ptr<double[]> m_xs, m_ys;
    std::unique_ptr<int[]> m_index;
};
