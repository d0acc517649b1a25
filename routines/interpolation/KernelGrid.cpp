#include "routines/interpolation/KernelGrid.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "platform/Executor.h"
#include "platform/System.h"
#include "routines/common/KernelFunctions.h"

namespace {
// Points per block of the product: the block's column and row factors stay
// in the cache.
constexpr int kBlock = 256;
// Blocks whose column factors the workers compute together before each
// takes them into its band of rows.
constexpr int kBlocksPerChunk = 8;

// The workers meet once a chunk: the chunk's column factors are complete
// when every worker has passed.
class CChunkBarrier {
public:
    explicit CChunkBarrier(int workers) : m_workers(workers) {}
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const long long generation = m_generation;
        if (++m_arrived == m_workers) {
            m_arrived = 0;
            ++m_generation;
            m_changed.notify_all();
            return;
        }
        m_changed.wait(lock, [&] { return m_broken || m_generation != generation; });
        if (m_broken)
            throw std::runtime_error("a grid worker failed");
    }
    // A worker failed: the others waiting, or coming, leave.
    void Break()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_broken = true;
        }
        m_changed.notify_all();
    }

private:
    const int m_workers;
    int m_arrived = 0;
    long long m_generation = 0;
    bool m_broken = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

struct CGridProduct {
    const std::vector<double>& columnX;
    const std::vector<double>& rowY;
    int n;
    const double* px;
    const double* py;
    const double* m;
    double u;
    double a;
    double norm;
    int columns;
    std::vector<double>& estimates;

    // Column factors of the points [start, start + count), every step-th from
    // first, into factors (a row of `columns` per point of the range).
    void ColumnFactors(int start, int count, int first, int step, double* factors) const
    {
        for (int k = first; k < count; k += step) {
            const double xi = px[start + k];
            double* c = &factors[static_cast<std::size_t>(k) * static_cast<std::size_t>(columns)];
            for (int j = 0; j < columns; ++j) {
                const double dx = std::fabs((columnX[static_cast<std::size_t>(j)] - xi) / u);
                c[j] = std::exp(-dx * dx * a);
            }
        }
    }

    // Adds the points [start, start + count) (their column factors in cx, a
    // row a point) into the grid rows [firstRow, lastRow); ry is the band's
    // buffer of row factors (kBlock x band rows). Each cell adds its points
    // in their order.
    void AddBlock(int start, int count, const double* cx, int firstRow, int lastRow, std::vector<double>& ry) const
    {
        const int bandRows = lastRow - firstRow;
        for (int k = 0; k < count; ++k) {
            const int i = start + k;
            const double yi = py[i];
            const double weight = m ? m[i] : 1.0;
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
                const double* f =
                    &ry[static_cast<std::size_t>(k) * static_cast<std::size_t>(bandRows) + static_cast<std::size_t>(row)];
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

    void Scale(int firstRow, int lastRow) const
    {
        for (int row = firstRow; row < lastRow; ++row) {
            double* out = &estimates[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns)];
            for (int j = 0; j < columns; ++j)
                out[j] *= norm;
        }
    }
};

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
    const CGridProduct product{columnX, rowY, n, px, py, m, u, a, 1.0 / (2.0 * kKernelPi * H * H), columns, estimates};
    if (threads <= 0)
        threads = GetProcessorCount();
    threads = std::min(threads, rows);
    const auto rowCapacity = static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(columns);
    if (threads <= 1) {
        std::vector<double> cx(rowCapacity);
        std::vector<double> ry(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(rows));
        for (int start = 0; start < n; start += kBlock) {
            const int count = std::min(kBlock, n - start);
            product.ColumnFactors(start, count, 0, 1, cx.data());
            product.AddBlock(start, count, cx.data(), 0, rows, ry);
        }
        product.Scale(0, rows);
        return;
    }
    // Each worker owns a band of grid rows (no two write the same cell) and
    // computes an equal share of every chunk's column factors, which all
    // bands need: each exponential is taken once. The column factors go to
    // two buffers in turn; the one meeting a chunk makes sure every worker
    // is done with the buffer a chunk earlier before it is written again.
    constexpr int kChunk = kBlock * kBlocksPerChunk;
    std::vector<double> buffers[2] = {std::vector<double>(rowCapacity * kBlocksPerChunk),
                                      std::vector<double>(rowCapacity * kBlocksPerChunk)};
    CChunkBarrier barrier(threads);
    const int per = (rows + threads - 1) / threads;
    // Workers past the last row (rows not a multiple) still share the chunks.
    auto work = [&](int worker) {
        const int firstRow = std::min(rows, worker * per);
        const int lastRow = std::min(rows, firstRow + per);
        std::vector<double> ry(static_cast<std::size_t>(kBlock) * static_cast<std::size_t>(std::max(1, lastRow - firstRow)));
        int turn = 0;
        for (int start = 0; start < n; start += kChunk, turn ^= 1) {
            const int count = std::min(kChunk, n - start);
            double* cx = buffers[turn].data();
            product.ColumnFactors(start, count, worker, threads, cx);
            barrier.Wait();
            if (firstRow >= lastRow)
                continue;
            for (int block = 0; block < count; block += kBlock)
                product.AddBlock(start + block, std::min(kBlock, count - block),
                                 cx + static_cast<std::size_t>(block) * static_cast<std::size_t>(columns), firstRow,
                                 lastRow, ry);
        }
        product.Scale(firstRow, lastRow);
    };
    CExecutor::Together(threads, work, [&] { barrier.Break(); });
}
