#include "routines/traveldemand/Gravity.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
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
constexpr int kStep = 32; // rows of a step (kept in the cache from its rows' sums to its columns')
constexpr int kMinColumns = 64; // the fewest columns of a block of the destinations' sums
constexpr int kBlocksPerPass = 8; // the most blocks of the destinations' sums
constexpr int kInHand = 3; // summed steps a worker holds before it adds another's
constexpr int kMostInHand = 8; // summed steps a worker holds before it waits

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
    // The same after a store of what a sleeper looks at, without a write
    // when no one sleeps: either the sleeper sees the store, or this sees
    // the sleeper.
    void RingIfSleeping()
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (sleepers.load(std::memory_order_seq_cst) > 0) {
            rings.fetch_add(1, std::memory_order_seq_cst);
            rings.notify_all();
        }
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
            std::atomic_thread_fence(std::memory_order_seq_cst);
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
    const double *O = nullptr, *Oa = nullptr, *oldA = nullptr;
    double *newA = nullptr, *v = nullptr, *colSums = nullptr;
    const double *x1 = nullptr, *x2 = nullptr;
    // A column's four numbers side by side (w, b1, b2, Db), read together
    // along the rows.
    const double* terms = nullptr;
    double* rowChange = nullptr;
    double *dot = nullptr, *chg = nullptr; // the rows' sums so far

    const double* Row(int i) const { return F + static_cast<std::size_t>(i) * static_cast<std::size_t>(nD); }
    double w(int j) const { return terms[4 * j]; }
    double b1(int j) const { return terms[4 * j + 1]; }
    double b2(int j) const { return terms[4 * j + 2]; }
    double Db(int j) const { return terms[4 * j + 3]; }
};

// The rows' sums over columns [j0, j1), one row after another.
void RowsPlain(const Pass& p, int i0, int rows, int j0, int j1)
{
    for (int i = i0; i < i0 + rows; ++i) {
        const double* f = p.Row(i);
        if (p.sweep) {
            double d = p.dot[i];
            for (int j = j0; j < j1; ++j)
                d += f[j] * p.w(j);
            p.dot[i] = d;
        }
        if (p.change) {
            double c = p.chg[i];
            const double x1 = p.x1[i], x2 = p.x2[i];
            for (int j = j0; j < j1; ++j) {
                const double t1 = x1 * p.b1(j) * p.Db(j) * f[j];
                const double t2 = x2 * p.b2(j) * p.Db(j) * f[j];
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
// are the same bit for bit. Tiles blocks of eight rows go side by side, so
// that their sums' chains of additions overlap.
template <bool Sweep, bool Change, int Tiles>
[[gnu::target("avx512f")]] void RowsAvx512(const Pass& p, int i0, int j0, int j1)
{
    const std::size_t stride = static_cast<std::size_t>(p.nD);
    __m512d d[Tiles], c[Tiles], x1[Tiles], x2[Tiles];
    for (int t = 0; t < Tiles; ++t) {
        const int i = i0 + t * kTile;
        d[t] = Sweep ? _mm512_loadu_pd(p.dot + i) : _mm512_setzero_pd();
        c[t] = Change ? _mm512_loadu_pd(p.chg + i) : _mm512_setzero_pd();
        x1[t] = Change ? _mm512_loadu_pd(p.x1 + i) : _mm512_setzero_pd();
        x2[t] = Change ? _mm512_loadu_pd(p.x2 + i) : _mm512_setzero_pd();
    }
    const __m512i lo2 = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i hi2 = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    const int jv = j0 + ((j1 - j0) / 8) * 8;
    for (int j = j0; j < jv; j += 8) {
        for (int t = 0; t < Tiles; ++t) {
            const double* f0 = p.Row(i0 + t * kTile);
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
                    d[t] = _mm512_add_pd(d[t], _mm512_mul_pd(col[m], _mm512_set1_pd(p.w(j + m))));
                if constexpr (Change) {
                    const __m512d db = _mm512_set1_pd(p.Db(j + m));
                    const __m512d t1v
                        = _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(x1[t], _mm512_set1_pd(p.b1(j + m))), db), col[m]);
                    const __m512d t2v
                        = _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(x2[t], _mm512_set1_pd(p.b2(j + m))), db), col[m]);
                    const __m512d e = _mm512_sub_pd(t2v, t1v);
                    c[t] = _mm512_add_pd(c[t], _mm512_mul_pd(e, e));
                }
            }
        }
    }
    for (int t = 0; t < Tiles; ++t) {
        if constexpr (Sweep)
            _mm512_storeu_pd(p.dot + i0 + t * kTile, d[t]);
        if constexpr (Change)
            _mm512_storeu_pd(p.chg + i0 + t * kTile, c[t]);
    }
    if (jv < j1)
        RowsPlain(p, i0, Tiles * kTile, jv, j1);
}

// The columns' sums of rows [i0, i0 + rows), 32 columns at a time, row
// after row (each lane a column's sum in row order).
[[gnu::target("avx512f")]] void ColumnsAvx512(const Pass& p, int i0, int rows, int j0, int j1)
{
    int j = j0;
    for (; j + 32 <= j1; j += 32) {
        __m512d s0 = _mm512_loadu_pd(p.colSums + j), s1 = _mm512_loadu_pd(p.colSums + j + 8);
        __m512d s2 = _mm512_loadu_pd(p.colSums + j + 16), s3 = _mm512_loadu_pd(p.colSums + j + 24);
        for (int i = i0; i < i0 + rows; ++i) {
            const double* f = p.Row(i) + j;
            const __m512d v = _mm512_set1_pd(p.v[i]);
            s0 = _mm512_add_pd(s0, _mm512_mul_pd(_mm512_loadu_pd(f), v));
            s1 = _mm512_add_pd(s1, _mm512_mul_pd(_mm512_loadu_pd(f + 8), v));
            s2 = _mm512_add_pd(s2, _mm512_mul_pd(_mm512_loadu_pd(f + 16), v));
            s3 = _mm512_add_pd(s3, _mm512_mul_pd(_mm512_loadu_pd(f + 24), v));
        }
        _mm512_storeu_pd(p.colSums + j, s0);
        _mm512_storeu_pd(p.colSums + j + 8, s1);
        _mm512_storeu_pd(p.colSums + j + 16, s2);
        _mm512_storeu_pd(p.colSums + j + 24, s3);
    }
    for (; j + 8 <= j1; j += 8) {
        __m512d s = _mm512_loadu_pd(p.colSums + j);
        for (int i = i0; i < i0 + rows; ++i)
            s = _mm512_add_pd(s, _mm512_mul_pd(_mm512_loadu_pd(p.Row(i) + j), _mm512_set1_pd(p.v[i])));
        _mm512_storeu_pd(p.colSums + j, s);
    }
    if (j < j1)
        ColumnsPlain(p, i0, rows, j, j1);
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
    // Rows [i0, i0 + rows) over columns [j0, j1); the vector kernels take
    // whole tiles, two at a time.
    void Rows(const Pass& p, int i0, int rows, int j0, int j1) const
    {
#if ZENTRAFEL_GRAVITY_AVX512
        if (vector) {
            for (; rows >= 2 * kTile; i0 += 2 * kTile, rows -= 2 * kTile)
                RowsVector<2>(p, i0, j0, j1);
            for (; rows >= kTile; i0 += kTile, rows -= kTile)
                RowsVector<1>(p, i0, j0, j1);
        }
#endif
        if (rows > 0)
            RowsPlain(p, i0, rows, j0, j1);
    }
#if ZENTRAFEL_GRAVITY_AVX512
    template <int Tiles> static void RowsVector(const Pass& p, int i0, int j0, int j1)
    {
        if (p.sweep && p.change)
            RowsAvx512<true, true, Tiles>(p, i0, j0, j1);
        else if (p.sweep)
            RowsAvx512<true, false, Tiles>(p, i0, j0, j1);
        else
            RowsAvx512<false, true, Tiles>(p, i0, j0, j1);
    }
#endif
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
// takes the next step, makes its rows' sums over the whole row (and so their
// coefficients and changes), then adds the step's rows to the destinations'
// sums while they are still in its cache. Those sums are kept in blocks of
// columns, and a step adds to a block once the step before has: every sum
// adds its rows in row order, and the steps follow one another through the
// blocks like a wave. A worker keeps a few summed steps in hand when the
// wave has not reached them, adds what it can of another's steps when it
// can do nothing else, and sums steps further ahead rather than wait.
//
// The worker that finishes a pass closes it: it makes the serial steps to
// the next pass (the coefficients, the change) alone, then opens the next
// pass to whoever comes. No worker waits for all the others: nothing is
// bound to one worker, and a worker the system sets aside holds up at most
// the step whose rows it sums (or the serial steps it makes).
class CPassCrew {
public:
    CPassCrew(int workers, int nO, int nD) : m_workers(workers), m_nO(nO), m_nD(nD)
    {
        m_steps = (nO + kStep - 1) / kStep;
        const int blocks = workers == 1 ? 1 : std::max(1, std::min(kBlocksPerPass, nD / kMinColumns));
        const int per = (nD + blocks - 1) / blocks;
        m_width = std::max(8, (per + 7) / 8 * 8);
        m_blocks = (nD + m_width - 1) / m_width;
        m_slots = std::make_unique<StepState[]>(static_cast<std::size_t>(std::max(m_steps, 1)));
    }

    // Another worker failed: every wait ends.
    void Abort()
    {
        m_abort.store(true);
        m_bell.Ring();
    }

    // Opens the first pass (before the workers start).
    void Open(bool sweep, bool change) { OpenPass(0, sweep, change); }

    // A worker's part of the balancing: the passes as they are opened, until
    // between(sweep, change), called by the worker that finishes a pass,
    // returns false. It sets sweep and change for the next pass.
    template <class Between> void Serve(const Pass& p, const Kernels& kernels, Between& between)
    {
        std::uint64_t next = 0; // the first pass this worker has not seen
        for (;;) {
            std::uint64_t ticket = 0;
            m_bell.WaitUntil(m_abort, [&] {
                ticket = m_ticket.load(std::memory_order_seq_cst);
                return (ticket & kStopped) != 0 || (PassOf(ticket) >= next && (ticket & kOpen) != 0);
            });
            if ((ticket & kStopped) != 0)
                return;
            Work(p, kernels, ticket & ~kStepMask, between);
            next = PassOf(ticket) + 1;
        }
    }

private:
    // The ticket: the pass number, whether it is open, its kind, the steps
    // taken so far. A step is taken by adding one to a ticket of its pass.
    static constexpr std::uint64_t kStepMask = 0xFFFFFFFFULL;
    static constexpr std::uint64_t kSweep = 1ULL << 32, kChange = 1ULL << 33, kOpen = 1ULL << 34, kStopped = 1ULL << 35;
    static constexpr int kPassShift = 36;
    static std::uint64_t PassOf(std::uint64_t ticket) { return ticket >> kPassShift; }

    // A step's state in the pass (a line of its own: the next step looks at
    // it while this one writes).
    struct alignas(64) StepState {
        std::atomic<bool> summed {false}; // the rows' sums are made
        std::atomic<bool> held {false}; // a worker is adding the rows
        std::atomic<int> blocks {0}; // the blocks added to, in order
    };

    StepState& State(int k) const { return m_slots[static_cast<std::size_t>(k)]; }
    // The pass is still the one of this ticket (pass, open, kind).
    bool Current(std::uint64_t pass) const { return (m_ticket.load(std::memory_order_seq_cst) & ~kStepMask) == pass; }

    // Before a pass: its slots cleared (by the worker that closed the one
    // before, no other adding to them), then the ticket opened. A slot's
    // hold is left to its holder: a worker late from the pass before may
    // hold it a moment, to let go at once.
    void OpenPass(std::uint64_t number, bool sweep, bool change)
    {
        for (int k = 0; k < m_steps; ++k) {
            StepState& slot = m_slots[static_cast<std::size_t>(k)];
            slot.summed.store(false, std::memory_order_relaxed);
            slot.blocks.store(0, std::memory_order_relaxed);
        }
        m_summed.store(0, std::memory_order_relaxed);
        m_ticket.store(
            (number << kPassShift) | kOpen | (sweep ? kSweep : 0) | (change ? kChange : 0), std::memory_order_seq_cst);
        m_bell.Ring();
    }

    // The pass is done: closed (no step taken, no block added from here on),
    // the serial steps made, the next one opened or the balancing stopped.
    template <class Between> void Close(std::uint64_t pass, Between& between)
    {
        m_ticket.store(pass & ~kOpen, std::memory_order_seq_cst);
        bool sweep = false, change = false;
        if (between(sweep, change))
            OpenPass(PassOf(pass) + 1, sweep, change);
        else {
            m_ticket.store(kStopped, std::memory_order_seq_cst);
            m_bell.Ring();
        }
    }

    // A worker's part of one pass (ticket pass): until it is closed.
    template <class Between> void Work(const Pass& p, const Kernels& kernels, std::uint64_t pass, Between& between)
    {
        const bool sweep = (pass & kSweep) != 0;
        if (m_steps == 0) {
            // No rows: the destinations' sums are 0, made by the one worker
            // that takes the pass's only ticket.
            std::uint64_t ticket = pass;
            if (m_ticket.compare_exchange_strong(ticket, pass + 1, std::memory_order_seq_cst)) {
                if (sweep)
                    std::fill(p.colSums, p.colSums + m_nD, 0.0);
                Close(pass, between);
            }
            return;
        }
        int hand[kMostInHand];
        int held = 0;
        for (;;) {
            if (!Current(pass))
                return;
            // The worker's own steps first, oldest first.
            bool moved = false;
            int kept = 0;
            for (int h = 0; h < held; ++h) {
                moved = TryAdd(p, kernels, hand[h], pass, between) || moved;
                if (State(hand[h]).blocks.load(std::memory_order_relaxed) < m_blocks)
                    hand[kept++] = hand[h];
            }
            held = kept;
            // Then a new step, when the hands have room.
            if (!moved && held < kInHand && TakeStep(p, kernels, pass, hand, held, between))
                continue;
            // Then another's steps.
            if (!moved && sweep)
                for (int k = LowestOpen(), next = Taken(pass); k < next && !moved; ++k)
                    moved = TryAdd(p, kernels, k, pass, between);
            // Then, rather than wait (the wave held up by a worker the
            // system has set aside), more steps, to add from further away.
            if (!moved && held < kMostInHand && TakeStep(p, kernels, pass, hand, held, between))
                continue;
            if (!moved)
                m_bell.WaitUntil(m_abort, [&] { return !Current(pass) || AnythingToDo(pass, held); });
        }
    }

    // Blocks the step before has added to that step k has not.
    bool CanAdd(int k) const
    {
        const StepState& slot = State(k);
        if (!slot.summed.load(std::memory_order_seq_cst) || slot.held.load(std::memory_order_seq_cst))
            return false;
        const int done = slot.blocks.load(std::memory_order_seq_cst);
        return done < (k == 0 ? m_blocks : State(k - 1).blocks.load(std::memory_order_seq_cst));
    }
    // The first step not added to every block.
    int LowestOpen() const
    {
        int lo = 0, hi = m_steps - 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (State(mid).blocks.load(std::memory_order_acquire) == m_blocks)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // The steps taken so far in the pass.
    int Taken(std::uint64_t pass) const
    {
        const std::uint64_t ticket = m_ticket.load(std::memory_order_seq_cst);
        if ((ticket & ~kStepMask) != pass)
            return 0;
        return static_cast<int>(std::min<std::uint64_t>(ticket & kStepMask, static_cast<std::uint64_t>(m_steps)));
    }
    bool AnythingToDo(std::uint64_t pass, int held) const
    {
        if (held < kMostInHand && Taken(pass) < m_steps)
            return true;
        if ((pass & kSweep) != 0)
            for (int k = LowestOpen(), next = Taken(pass); k < next; ++k)
                if (CanAdd(k))
                    return true;
        return false;
    }

    // The next step of the pass summed and, in a sweep, put in hand; false
    // when none is left (or the pass is closed).
    template <class Between>
    bool TakeStep(const Pass& p, const Kernels& kernels, std::uint64_t pass, int* hand, int& held, Between& between)
    {
        std::uint64_t ticket = m_ticket.load(std::memory_order_seq_cst);
        do {
            if ((ticket & ~kStepMask) != pass || (ticket & kStepMask) >= static_cast<std::uint64_t>(m_steps))
                return false;
        } while (!m_ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_seq_cst));
        const int k = static_cast<int>(ticket & kStepMask);
        SumRows(p, kernels, k);
        if ((pass & kSweep) != 0 && m_blocks > 0)
            hand[held++] = k;
        else if (m_summed.fetch_add(1, std::memory_order_seq_cst) == m_steps - 1)
            Close(pass, between); // (no columns: the pass is its rows)
        return true;
    }

    // Step k's rows: their sums, coefficients and changes.
    void SumRows(const Pass& p, const Kernels& kernels, int k)
    {
        const int i0 = k * kStep, i1 = std::min(i0 + kStep, m_nO);
        if (p.sweep)
            std::fill(p.dot + i0, p.dot + i1, 0.0);
        if (p.change)
            std::fill(p.chg + i0, p.chg + i1, 0.0);
        kernels.Rows(p, i0, i1 - i0, 0, m_nD);
        Finish(p, i0, i1);
        State(k).summed.store(true, std::memory_order_seq_cst);
        if (m_workers > 1)
            m_bell.RingIfSleeping();
    }

    // Step k's rows added to the blocks the step before has added to, when
    // no one else is adding them; true when some were. The worker that adds
    // the last step's last block closes the pass.
    template <class Between>
    bool TryAdd(const Pass& p, const Kernels& kernels, int k, std::uint64_t pass, Between& between)
    {
        StepState& slot = State(k);
        bool moved = false;
        while (CanAdd(k)) {
            if (slot.held.exchange(true, std::memory_order_seq_cst))
                return moved;
            // (A worker late from a closed pass must not touch the next one.)
            if (!Current(pass) || !slot.summed.load(std::memory_order_seq_cst)) {
                slot.held.store(false, std::memory_order_seq_cst);
                m_bell.RingIfSleeping();
                return moved;
            }
            const int i0 = k * kStep, i1 = std::min(i0 + kStep, m_nO);
            const int first = slot.blocks.load(std::memory_order_seq_cst);
            int b = first;
            int ready = k == 0 ? m_blocks : State(k - 1).blocks.load(std::memory_order_seq_cst);
            while (b < ready) {
                const int j0 = b * m_width, j1 = std::min(j0 + m_width, m_nD);
                if (k == 0)
                    std::fill(p.colSums + j0, p.colSums + j1, 0.0);
                kernels.Columns(p, i0, i1 - i0, j0, j1);
                ++b;
                moved = true;
                slot.blocks.store(b, std::memory_order_seq_cst);
                if (m_workers > 1)
                    m_bell.RingIfSleeping();
                if (b == ready && k > 0)
                    ready = State(k - 1).blocks.load(std::memory_order_seq_cst);
            }
            slot.held.store(false, std::memory_order_seq_cst);
            if (m_workers > 1)
                m_bell.RingIfSleeping();
            // Only the worker that added the last block closes the pass (one
            // that took hold after it finds nothing to add).
            if (k == m_steps - 1 && b == m_blocks && first < m_blocks) {
                Close(pass, between);
                return true;
            }
            // (The step before may have gone on since the last look.)
        }
        return moved;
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
    std::unique_ptr<StepState[]> m_slots;
    alignas(64) std::atomic<std::uint64_t> m_ticket {0};
    alignas(64) std::atomic<int> m_summed {0}; // steps summed in a pass with nothing to add
    Bell m_bell;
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

    std::vector<double> terms(4 * nd), colSums(nd);
    for (std::size_t j = 0; j < nd; ++j)
        terms[4 * j + 3] = m_Db[j];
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
    p.x1 = x1.data();
    p.x2 = x2.data();
    p.terms = terms.data();
    p.rowChange = rowChange.data();
    p.dot = dot.data();
    p.chg = chg.data();

    // The serial steps between passes (the worker that finished the pass,
    // alone).
    auto prepare = [&](bool sweep, bool change) {
        p.sweep = sweep;
        p.change = change;
        if (sweep)
            for (std::size_t j = 0; j < nd; ++j)
                terms[4 * j] = m_B[j] * m_Db[j];
    };
    auto commit = [&] {
        m_A.assign(newA.begin(), newA.end());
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
    // The coefficients of one sweep for the change (b in the column terms'
    // place 1 or 2).
    auto keep = [&](std::vector<double>& x, std::size_t b) {
        for (std::size_t i = 0; i < no; ++i)
            x[i] = m_A[i] * m_Oa[i];
        for (std::size_t j = 0; j < nd; ++j)
            terms[4 * j + b] = m_B[j];
    };

    // A call: its first sweep, its second, then the pass that measures its
    // change (with the next call's first sweep when one may follow).
    enum class Done { First, Second, Change };
    Done done = Done::First;
    int calls = 1;
    auto between = [&](bool& sweep, bool& change) {
        if (done == Done::Change) {
            double sum = 0.0;
            for (double s : rowChange)
                sum += s;
            m_lastChange = sum;
            if (!p.sweep || !(sum > tolerance))
                return false;
            ++calls; // (the pass held the next call's first sweep)
        }
        commit();
        if (done == Done::Second) {
            keep(x2, 2);
            done = Done::Change;
            sweep = calls < maxCalls;
            change = true;
        } else {
            keep(x1, 1);
            done = Done::Second;
            sweep = true;
            change = false;
        }
        prepare(sweep, change);
        return true;
    };
    prepare(true, false);
    crew.Open(true, false);
    auto body = [&](int) { crew.Serve(p, kernels, between); };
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
