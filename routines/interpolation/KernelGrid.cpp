#include "routines/interpolation/KernelGrid.h"
#include "platform/System.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "routines/common/KernelFunctions.h"

namespace {
// Points per block: the block's column and row factors stay in the cache.
constexpr int kBlock = 256;
} // namespace

void SeparableNormalGrid(const std::vector<double>& columnX, const std::vector<double>& rowY, int n, const double* px,
                         const double* py, const double* m, double h, double u, int threads,
                         std::vector<double>& estimates)
{
    const int columns = static_cast<int>(columnX.size());
    const int rows = static_cast<int>(rowY.size());
    estimates.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0);
    if (rows == 0 || columns == 0)
        return;
    const double H = h / u;
    const double a = 1.0 / (2.0 * H * H);
    const double norm = 1.0 / (2.0 * kKernelPi * H * H);
    if (threads <= 0)
        threads = GetProcessorCount();
    threads = std::min(threads, rows);
    // Each worker owns a band of grid rows: no two write the same cell.
    auto work = [&](int firstRow, int lastRow) {
        const int bandRows = lastRow - firstRow;
        std::vector<double> cx(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(columns));
        std::vector<double> ry(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(bandRows));
        for (int start = 0; start < n; start += kBlock) {
            const int count = std::min(kBlock, n - start);
            for (int k = 0; k < count; ++k) {
                const int i = start + k;
                const double xi = px[i], yi = py[i];
                const double weight = m ? m[i] : 1.0;
                double* c = &cx[static_cast<std::size_t>(k) * static_cast<std::size_t>(columns)];
                for (int j = 0; j < columns; ++j) {
                    const double dx = std::fabs((columnX[static_cast<std::size_t>(j)] - xi) / u);
                    c[j] = std::exp(-dx * dx * a);
                }
                double* r = &ry[static_cast<std::size_t>(k) * static_cast<std::size_t>(bandRows)];
                for (int row = 0; row < bandRows; ++row) {
                    const double dy = std::fabs((rowY[static_cast<std::size_t>(firstRow + row)] - yi) / u);
                    r[row] = weight * std::exp(-dy * dy * a);
                }
            }
            // Four grid rows at a time: each column factor loaded feeds four sums.
            int row = 0;
            for (; row + 4 <= bandRows; row += 4) {
                double* o0 = &estimates[static_cast<std::size_t>(firstRow + row) * static_cast<std::size_t>(columns)];
                double* o1 = o0 + columns;
                double* o2 = o1 + columns;
                double* o3 = o2 + columns;
                for (int k = 0; k < count; ++k) {
                    const double* f = &ry[static_cast<std::size_t>(k) * static_cast<std::size_t>(bandRows) + static_cast<std::size_t>(row)];
                    const double f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3];
                    if (f0 == 0.0 && f1 == 0.0 && f2 == 0.0 && f3 == 0.0)
                        continue;
                    const double* c = &cx[static_cast<std::size_t>(k) * static_cast<std::size_t>(columns)];
                    for (int j = 0; j < columns; ++j) {
                        const double cj = c[j];
                        o0[j] += f0 * cj;
                        o1[j] += f1 * cj;
                        o2[j] += f2 * cj;
                        o3[j] += f3 * cj;
                    }
                }
            }
            for (; row < bandRows; ++row) {
                double* out = &estimates[static_cast<std::size_t>(firstRow + row) * static_cast<std::size_t>(columns)];
                for (int k = 0; k < count; ++k) {
                    const double f = ry[static_cast<std::size_t>(k) * static_cast<std::size_t>(bandRows) + static_cast<std::size_t>(row)];
                    if (f == 0.0)
                        continue;
                    const double* c = &cx[static_cast<std::size_t>(k) * static_cast<std::size_t>(columns)];
                    for (int j = 0; j < columns; ++j)
                        out[j] += f * c[j];
                }
            }
        }
        for (int row = firstRow; row < lastRow; ++row) {
            double* out = &estimates[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns)];
            for (int j = 0; j < columns; ++j)
                out[j] *= norm;
        }
    };
    if (threads == 1) {
        work(0, rows);
        return;
    }
    std::vector<std::thread> workers;
    const int per = (rows + threads - 1) / threads;
    for (int t = 0; t < threads; ++t) {
        const int from = t * per, to = std::min(rows, from + per);
        if (from >= to)
            break;
        workers.emplace_back(work, from, to);
    }
    for (std::thread& w : workers)
        w.join();
}
