#include "routines/traveldemand/Gravity.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZENTRAFEL_GRAVITY_AVX512 1
#endif

#include "platform/Executor.h"

void PrepareImpedanceRow(
    double* distances, int n, double intraZonal, bool externalRow, bool externalLastColumn, double external)
{
    for (int k = 0; k < n; ++k)
        if (distances[k] == 0.0)
            distances[k] = intraZonal;
    if (externalRow)
        std::fill(distances, distances + n, external);
    else if (externalLastColumn && n > 0)
        distances[n - 1] = external;
}

double SingleConstraintCoefficient(double total, double exponent, const double* f, const double* otherTotals, int n)
{
    if (total == 0.0)
        return 0.0;
    double sum = 0.0;
    for (int k = 0; k < n; ++k)
        sum += f[k] * otherTotals[k];
    sum *= std::pow(total, exponent);
    return sum == 0.0 ? 1.0 : total / sum;
}

CGravityBalance::CGravityBalance(
    std::vector<double> origins, std::vector<double> destinations, double originExponent, double destinationExponent)
    : m_O(std::move(origins)), m_D(std::move(destinations)), m_alpha(originExponent), m_beta(destinationExponent)
{
    for (double o : m_O)
        m_Oa.push_back(std::pow(o, m_alpha));
    for (double d : m_D)
        m_Db.push_back(std::pow(d, m_beta));
    m_F.assign(m_O.size() * m_D.size(), 0.0);
    m_A.assign(m_O.size(), 1.0);
    m_B.assign(m_D.size(), 1.0);
}

double CGravityBalance::Trips(int i, int j) const
{
    const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
    return m_A[a] * m_Oa[a] * m_B[b] * m_Db[b] * Row(i)[j];
}

namespace {

constexpr int kTile = 8; // rows of the vector kernels
constexpr int kStep = 32; // rows passed from block to block at a time
constexpr int kMinColumns = 64; // the fewest columns a worker holds
constexpr int kLead = 8; // steps a worker may read ahead of its column sums

std::atomic<bool> g_vectorKernels {true};

// A worker that must stop waiting because another failed.
struct CPassAborted { };

// A worker's bell: rung when something it may wait for has happened. The
// worker looks at its condition, spinning for a while (the steps are short:
// what it waits for is mostly a few microseconds away), then sleeps until the
// bell is rung again (a busy machine gives the processor to the worker it
// waits for). A ring wakes the system only when someone sleeps.
struct alignas(64) Bell {
    std::atomic<unsigned> rings {0};
    std::atomic<int> sleepers {0};
    void Ring()
    {
        rings.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers.load(std::memory_order_seq_cst) > 0)
            rings.notify_all();
    }
    template <class Ready> void WaitUntil(const std::atomic<bool>& abort, Ready ready)
    {
        for (int spin = 0;; ++spin) {
            if (ready())
                return;
            if (abort.load(std::memory_order_relaxed))
                throw CPassAborted();
            if (spin < 200) {
#if ZENTRAFEL_GRAVITY_AVX512
                _mm_pause();
#endif
                continue;
            }
            // Sleep unless a ring came after the look: the ringer sees the
            // sleeper, or the sleeper sees the ring.
            const unsigned seen = rings.load(std::memory_order_seq_cst);
            sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (!ready() && !abort.load(std::memory_order_seq_cst))
                rings.wait(seen, std::memory_order_seq_cst);
            sleepers.fetch_sub(1, std::memory_order_seq_cst);
        }
    }
};

// What one pass over the matrix reads and writes. A sweep makes the origin
// coefficients from w (the destination coefficients times their totals'
// powers) and the destinations' sums from the new ones; the change adds
// (t2 - t1)^2 along each row for t = x_i b_j Db_j F_ij.
struct Pass {
    const double* F = nullptr;
    int nO = 0, nD = 0;
    bool sweep = false, change = false;
    const double *w = nullptr, *O = nullptr, *Oa = nullptr, *oldA = nullptr;
    double *newA = nullptr, *v = nullptr, *colSums = nullptr;
    const double *x1 = nullptr, *x2 = nullptr, *b1 = nullptr, *b2 = nullptr, *Db = nullptr;
    double* rowChange = nullptr;
    double *dot = nullptr, *chg = nullptr; // the rows' sums so far

    const double* Row(int i) const { return F + static_cast<std::size_t>(i) * static_cast<std::size_t>(nD); }
};

// The rows' sums over columns [j0, j1), one row after another.
void RowsPlain(const Pass& p, int i0, int rows, int j0, int j1)
{
    for (int i = i0; i < i0 + rows; ++i) {
        const double* f = p.Row(i);
        if (p.sweep) {
            double d = p.dot[i];
            for (int j = j0; j < j1; ++j)
                d += f[j] * p.w[j];
            p.dot[i] = d;
        }
        if (p.change) {
            double c = p.chg[i];
            const double x1 = p.x1[i], x2 = p.x2[i];
            for (int j = j0; j < j1; ++j) {
                const double t1 = x1 * p.b1[j] * p.Db[j] * f[j];
                const double t2 = x2 * p.b2[j] * p.Db[j] * f[j];
                c += (t2 - t1) * (t2 - t1);
            }
            p.chg[i] = c;
        }
    }
}

// The columns' sums over rows [i0, i0 + rows), row after row.
void ColumnsPlain(const Pass& p, int i0, int rows, int j0, int j1)
{
    for (int j = j0; j < j1; ++j) {
        double s = p.colSums[j];
        for (int i = i0; i < i0 + rows; ++i)
            s += p.Row(i)[j] * p.v[i];
        p.colSums[j] = s;
    }
}

#if ZENTRAFEL_GRAVITY_AVX512
// GCC 12's intrinsics header leaves a variable it never reads uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Eight rows at once, a lane a row: the columns of an 8 x 8 block are made
// from its rows and added in column order, each lane with the plain loop's
// operations (multiplications and additions apart, none fused), so the sums
// are the same bit for bit.
template <bool Sweep, bool Change> [[gnu::target("avx512f")]] void RowsAvx512(const Pass& p, int i0, int j0, int j1)
{
    const double* f0 = p.Row(i0);
    const std::size_t stride = static_cast<std::size_t>(p.nD);
    __m512d d = Sweep ? _mm512_loadu_pd(p.dot + i0) : _mm512_setzero_pd();
    __m512d c = Change ? _mm512_loadu_pd(p.chg + i0) : _mm512_setzero_pd();
    const __m512d x1 = Change ? _mm512_loadu_pd(p.x1 + i0) : _mm512_setzero_pd();
    const __m512d x2 = Change ? _mm512_loadu_pd(p.x2 + i0) : _mm512_setzero_pd();
    const __m512i lo2 = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i hi2 = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    const int jv = j0 + ((j1 - j0) / 8) * 8;
    for (int j = j0; j < jv; j += 8) {
        __m512d r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = _mm512_loadu_pd(f0 + k * stride + j);
        // Transpose: col[m] lane k = row k's value at column j + m.
        const __m512d t0 = _mm512_unpacklo_pd(r[0], r[1]), t1 = _mm512_unpackhi_pd(r[0], r[1]);
        const __m512d t2 = _mm512_unpacklo_pd(r[2], r[3]), t3 = _mm512_unpackhi_pd(r[2], r[3]);
        const __m512d t4 = _mm512_unpacklo_pd(r[4], r[5]), t5 = _mm512_unpackhi_pd(r[4], r[5]);
        const __m512d t6 = _mm512_unpacklo_pd(r[6], r[7]), t7 = _mm512_unpackhi_pd(r[6], r[7]);
        const __m512d u0 = _mm512_permutex2var_pd(t0, lo2, t2), u2 = _mm512_permutex2var_pd(t0, hi2, t2);
        const __m512d u1 = _mm512_permutex2var_pd(t1, lo2, t3), u3 = _mm512_permutex2var_pd(t1, hi2, t3);
        const __m512d u4 = _mm512_permutex2var_pd(t4, lo2, t6), u6 = _mm512_permutex2var_pd(t4, hi2, t6);
        const __m512d u5 = _mm512_permutex2var_pd(t5, lo2, t7), u7 = _mm512_permutex2var_pd(t5, hi2, t7);
        __m512d col[8];
        col[0] = _mm512_shuffle_f64x2(u0, u4, 0x44);
        col[4] = _mm512_shuffle_f64x2(u0, u4, 0xEE);
        col[1] = _mm512_shuffle_f64x2(u1, u5, 0x44);
        col[5] = _mm512_shuffle_f64x2(u1, u5, 0xEE);
        col[2] = _mm512_shuffle_f64x2(u2, u6, 0x44);
        col[6] = _mm512_shuffle_f64x2(u2, u6, 0xEE);
        col[3] = _mm512_shuffle_f64x2(u3, u7, 0x44);
        col[7] = _mm512_shuffle_f64x2(u3, u7, 0xEE);
        for (int m = 0; m < 8; ++m) {
            if constexpr (Sweep)
                d = _mm512_add_pd(d, _mm512_mul_pd(col[m], _mm512_set1_pd(p.w[j + m])));
            if constexpr (Change) {
                const __m512d db = _mm512_set1_pd(p.Db[j + m]);
                const __m512d t1v
                    = _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(x1, _mm512_set1_pd(p.b1[j + m])), db), col[m]);
                const __m512d t2v
                    = _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(x2, _mm512_set1_pd(p.b2[j + m])), db), col[m]);
                const __m512d e = _mm512_sub_pd(t2v, t1v);
                c = _mm512_add_pd(c, _mm512_mul_pd(e, e));
            }
        }
    }
    if constexpr (Sweep)
        _mm512_storeu_pd(p.dot + i0, d);
    if constexpr (Change)
        _mm512_storeu_pd(p.chg + i0, c);
    if (jv < j1)
        RowsPlain(p, i0, kTile, jv, j1);
}

[[gnu::target("avx512f")]] void ColumnsAvx512(const Pass& p, int i0, int rows, int j0, int j1)
{
    const int jv = j0 + ((j1 - j0) / 8) * 8;
    for (int j = j0; j < jv; j += 8) {
        __m512d s = _mm512_loadu_pd(p.colSums + j);
        for (int i = i0; i < i0 + rows; ++i)
            s = _mm512_add_pd(s, _mm512_mul_pd(_mm512_loadu_pd(p.Row(i) + j), _mm512_set1_pd(p.v[i])));
        _mm512_storeu_pd(p.colSums + j, s);
    }
    if (jv < j1)
        ColumnsPlain(p, i0, rows, jv, j1);
}

bool HasAvx512()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
}
#pragma GCC diagnostic pop
#endif

// A pass's kernels, chosen once for the processor.
struct Kernels {
    bool vector = false;
    void Rows(const Pass& p, int i0, int rows, int j0, int j1) const
    {
#if ZENTRAFEL_GRAVITY_AVX512
        if (vector && rows == kTile) {
            if (p.sweep && p.change)
                RowsAvx512<true, true>(p, i0, j0, j1);
            else if (p.sweep)
                RowsAvx512<true, false>(p, i0, j0, j1);
            else
                RowsAvx512<false, true>(p, i0, j0, j1);
            return;
        }
#endif
        RowsPlain(p, i0, rows, j0, j1);
    }
    void Columns(const Pass& p, int i0, int rows, int j0, int j1) const
    {
#if ZENTRAFEL_GRAVITY_AVX512
        if (vector) {
            ColumnsAvx512(p, i0, rows, j0, j1);
            return;
        }
#endif
        ColumnsPlain(p, i0, rows, j0, j1);
    }
};

Kernels ChooseKernels()
{
    Kernels k;
#if ZENTRAFEL_GRAVITY_AVX512
    k.vector = g_vectorKernels.load() && HasAvx512();
#endif
    return k;
}

// The workers of one balancing. The rows come in steps of 32: any worker
// takes the next step and makes its rows' sums over the whole row (and so
// their coefficients and changes); the destinations' sums are kept in blocks
// of columns, and a worker that holds a block adds the steps to it in row
// order, as far as their rows are done. Nothing is bound to one worker: a
// worker the system sets aside holds up at most one step or one block while
// the others go on.
class CPassCrew {
public:
    CPassCrew(int workers, int nO, int nD) : m_workers(workers), m_nO(nO), m_nD(nD)
    {
        m_steps = (nO + kStep - 1) / kStep;
        const int blocks = workers == 1 ? 1 : std::max(1, std::min(4 * workers, nD / kMinColumns));
        const int per = (nD + blocks - 1) / blocks;
        m_width = std::max(8, (per + 7) / 8 * 8);
        m_blocks = (nD + m_width - 1) / m_width;
        m_stepDone = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(std::max(m_steps, 1)));
        m_blockNext = std::make_unique<Slot[]>(static_cast<std::size_t>(std::max(m_blocks, 1)));
    }

    // Another worker failed: every wait ends.
    void Abort()
    {
        m_abort.store(true);
        m_bell.Ring();
        m_meeting.Ring();
    }

    // Everyone waits here until all have come.
    void Meet()
    {
        if (m_workers == 1)
            return;
        const int generation = m_generation.load(std::memory_order_acquire);
        if (m_arrived.fetch_add(1, std::memory_order_acq_rel) == m_workers - 1) {
            m_arrived.store(0, std::memory_order_relaxed);
            m_generation.store(generation + 1, std::memory_order_release);
            m_meeting.Ring();
            return;
        }
        m_meeting.WaitUntil(m_abort, [&] { return m_generation.load(std::memory_order_acquire) != generation; });
    }

    // Before a pass (one thread, between meetings).
    void Reset()
    {
        m_nextStep.store(0, std::memory_order_relaxed);
        for (int k = 0; k < m_steps; ++k)
            m_stepDone[static_cast<std::size_t>(k)].store(0, std::memory_order_relaxed);
        for (int b = 0; b < m_blocks; ++b) {
            m_blockNext[static_cast<std::size_t>(b)].next.store(0, std::memory_order_relaxed);
            m_blockNext[static_cast<std::size_t>(b)].held.store(false, std::memory_order_relaxed);
        }
        m_blocksDone.store(0, std::memory_order_relaxed);
        m_stepsDone.store(0, std::memory_order_relaxed);
    }

    // Worker t's part of the pass: until every step and every block is done.
    void Work(const Pass& p, const Kernels& kernels, int t)
    {
        if (m_steps == 0) {
            // No rows: the destinations' sums are 0.
            if (p.sweep && t == 0)
                std::fill(p.colSums, p.colSums + m_nD, 0.0);
            return;
        }
        const int blocksToDo = p.sweep ? m_blocks : 0;
        for (;;) {
            bool moved = false;
            // Blocks whose next step's rows are done, from a place of its own.
            for (int n = 0; n < blocksToDo; ++n) {
                Slot& slot = m_blockNext[static_cast<std::size_t>((t + n) % m_blocks)];
                if (!Ready(slot))
                    continue;
                bool expected = false;
                if (!slot.held.compare_exchange_strong(expected, true, std::memory_order_acquire))
                    continue;
                const int b = (t + n) % m_blocks;
                const int j0 = b * m_width, j1 = std::min(j0 + m_width, m_nD);
                // (Another holder may have taken the block on since the look.)
                int next = slot.next.load(std::memory_order_relaxed);
                const int first = next;
                if (next == 0)
                    std::fill(p.colSums + j0, p.colSums + j1, 0.0);
                while (next < m_steps && m_stepDone[static_cast<std::size_t>(next)].load(std::memory_order_acquire)) {
                    const int i0 = next * kStep, i1 = std::min(i0 + kStep, m_nO);
                    kernels.Columns(p, i0, i1 - i0, j0, j1);
                    ++next;
                }
                slot.next.store(next, std::memory_order_release);
                slot.held.store(false, std::memory_order_release);
                if (next == m_steps && first < m_steps)
                    m_blocksDone.fetch_add(1, std::memory_order_acq_rel);
                m_bell.Ring();
                moved = true;
            }
            // The next step, when the blocks are not too far behind.
            if (m_nextStep.load(std::memory_order_relaxed) < m_steps
                && (!p.sweep || m_nextStep.load(std::memory_order_relaxed) < SlowestBlock() + kLead * m_workers)) {
                const int k = m_nextStep.fetch_add(1, std::memory_order_acq_rel);
                if (k < m_steps) {
                    const int i0 = k * kStep, i1 = std::min(i0 + kStep, m_nO);
                    if (p.sweep)
                        std::fill(p.dot + i0, p.dot + i1, 0.0);
                    if (p.change)
                        std::fill(p.chg + i0, p.chg + i1, 0.0);
                    for (int i = i0; i < i1; i += kTile)
                        kernels.Rows(p, i, std::min(kTile, i1 - i), 0, m_nD);
                    Finish(p, i0, i1);
                    m_stepDone[static_cast<std::size_t>(k)].store(1, std::memory_order_release);
                    m_stepsDone.fetch_add(1, std::memory_order_acq_rel);
                    m_bell.Ring();
                    moved = true;
                }
            }
            if (Finished(blocksToDo))
                return;
            if (!moved)
                m_bell.WaitUntil(m_abort, [&] { return Finished(blocksToDo) || AnythingToDo(p, blocksToDo); });
        }
    }

private:
    struct alignas(64) Slot {
        std::atomic<int> next {0};
        std::atomic<bool> held {false};
    };

    bool Ready(const Slot& slot) const
    {
        const int next = slot.next.load(std::memory_order_acquire);
        return next < m_steps && !slot.held.load(std::memory_order_relaxed)
            && m_stepDone[static_cast<std::size_t>(next)].load(std::memory_order_acquire);
    }
    int SlowestBlock() const
    {
        int slowest = m_steps;
        for (int b = 0; b < m_blocks; ++b)
            slowest = std::min(slowest, m_blockNext[static_cast<std::size_t>(b)].next.load(std::memory_order_relaxed));
        return slowest;
    }
    bool Finished(int blocksToDo) const
    {
        return m_stepsDone.load(std::memory_order_acquire) == m_steps
            && m_blocksDone.load(std::memory_order_acquire) == blocksToDo;
    }
    bool AnythingToDo(const Pass& p, int blocksToDo) const
    {
        for (int b = 0; b < blocksToDo; ++b)
            if (Ready(m_blockNext[static_cast<std::size_t>(b)]))
                return true;
        const int next = m_nextStep.load(std::memory_order_relaxed);
        return next < m_steps && (!p.sweep || next < SlowestBlock() + kLead * m_workers);
    }

    // The rows' coefficients and changes once all columns are in.
    static void Finish(const Pass& p, int i0, int i1)
    {
        for (int i = i0; i < i1; ++i) {
            if (p.sweep) {
                double a = p.oldA[i];
                if (p.O[i] == 0.0) {
                    a = 0.0;
                } else {
                    const double sum = p.dot[i] * p.Oa[i];
                    if (sum != 0.0)
                        a = p.O[i] / sum;
                }
                p.newA[i] = a;
                p.v[i] = a * p.Oa[i];
            }
            if (p.change)
                p.rowChange[i] = p.chg[i];
        }
    }

    int m_workers, m_nO, m_nD;
    int m_width = 0, m_steps = 0, m_blocks = 0;
    std::unique_ptr<std::atomic<int>[]> m_stepDone;
    std::unique_ptr<Slot[]> m_blockNext;
    alignas(64) std::atomic<int> m_nextStep {0};
    alignas(64) std::atomic<int> m_stepsDone {0};
    alignas(64) std::atomic<int> m_blocksDone {0};
    Bell m_bell;
    Bell m_meeting;
    alignas(64) std::atomic<int> m_arrived {0};
    alignas(64) std::atomic<int> m_generation {0};
    std::atomic<bool> m_abort {false};
};

} // namespace

void CGravityBalance::UseVectorKernels(bool use)
{
    g_vectorKernels.store(use);
}

double CGravityBalance::Balance(CExecutor& executor)
{
    Run(1, 0.0, executor);
    return m_lastChange;
}

int CGravityBalance::Run(int maxCalls, double tolerance, CExecutor& executor)
{
    const int nO = OriginCount(), nD = DestinationCount();
    const std::size_t no = static_cast<std::size_t>(nO), nd = static_cast<std::size_t>(nD);
    const int workers = std::max(1, std::min(executor.Workers(), nD / kMinColumns));
    const Kernels kernels = ChooseKernels();
    CPassCrew crew(workers, nO, nD);

    std::vector<double> w(nd), colSums(nd), b1(nd), b2(nd);
    std::vector<double> newA(no), v(no), x1(no), x2(no), rowChange(no), dot(no), chg(no);
    Pass p;
    p.F = m_F.data();
    p.nO = nO;
    p.nD = nD;
    p.O = m_O.data();
    p.Oa = m_Oa.data();
    p.oldA = m_A.data();
    p.newA = newA.data();
    p.v = v.data();
    p.colSums = colSums.data();
    p.w = w.data();
    p.x1 = x1.data();
    p.x2 = x2.data();
    p.b1 = b1.data();
    p.b2 = b2.data();
    p.Db = m_Db.data();
    p.rowChange = rowChange.data();
    p.dot = dot.data();
    p.chg = chg.data();

    // The serial steps between passes (worker 0 alone).
    auto prepare = [&](bool sweep, bool change) {
        p.sweep = sweep;
        p.change = change;
        if (sweep)
            for (std::size_t j = 0; j < nd; ++j)
                w[j] = m_B[j] * m_Db[j];
        crew.Reset();
    };
    auto commit = [&] {
        m_A = newA;
        for (std::size_t j = 0; j < nd; ++j) {
            if (m_D[j] == 0.0) {
                m_B[j] = 0.0;
                continue;
            }
            const double sum = colSums[j] * m_Db[j];
            if (sum != 0.0)
                m_B[j] = m_D[j] / sum;
        }
    };
    auto keep = [&](std::vector<double>& x, std::vector<double>& b) {
        for (std::size_t i = 0; i < no; ++i)
            x[i] = m_A[i] * m_Oa[i];
        b = m_B;
    };

    int calls = 1;
    bool more = true;
    // Every worker runs the same steps; worker 0 does the serial ones while
    // the others wait at the next meeting.
    auto body = [&](int t) {
        auto pass = [&] {
            crew.Meet();
            crew.Work(p, kernels, t);
            crew.Meet();
        };
        if (t == 0)
            prepare(true, false);
        pass();
        if (t == 0) {
            commit();
            keep(x1, b1);
            prepare(true, false);
        }
        pass();
        for (;;) {
            if (t == 0) {
                commit();
                keep(x2, b2);
                more = calls < maxCalls;
                prepare(more, true);
            }
            pass();
            if (t == 0) {
                double change = 0.0;
                for (double s : rowChange)
                    change += s;
                m_lastChange = change;
                more = more && change > tolerance;
                if (more) {
                    ++calls;
                    commit();
                    keep(x1, b1);
                    prepare(true, false);
                }
            }
            crew.Meet();
            if (!more)
                return;
            pass();
        }
    };
    if (workers == 1) {
        body(0);
        return calls;
    }
    try {
        CExecutor::Together(workers, body, [&crew] { crew.Abort(); });
    } catch (const CPassAborted&) {
        // Only the workers that stopped for another's failure throw this,
        // and Together passes on the first failure.
        throw CExecutorError("a worker of the balancing failed");
    }
    return calls;
}
