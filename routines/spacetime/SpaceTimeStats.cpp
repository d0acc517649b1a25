/*
 * Does the arithmetic of the space-time routines on plain arrays, samples and point sets. Knox
 * counting sorts pairs into a 2 x 2 table, by rows or on a grid, and the table goes on to the
 * chi-square. Mantel gathers moments row by row and merges them into a correlation. Exact medians
 * come from repeated passes over the same values, where Add calls must be finished before EndPass.
 * Parallel work is kept per row, block or run, or summed as integers, so results don't depend on
 * how it is shared out. The walk functions build intervals from time-ordered points.
 */
#include "routines/spacetime/SpaceTimeStats.h"
#include "platform/Executor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <random>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/SpatialException.h"

// --- Knox ------------------------------------------------------------------------

void CountKnoxRow(const double* d, const double* t, int count, double D, double T, CKnoxTable& table)
{
    // The index is 0 for close in both, 1 for close in time only, 2 for close in space only and 3
    // for neither. With D = 3 and T = 2, a pair with d = 5 and t = 1 lands in cell 1. The counts
    // are added to the table, so it can gather several rows.
    std::uint64_t c[4] = {0, 0, 0, 0};
    for (int j = 0; j < count; ++j)
        ++c[2 * (t[j] > T ? 1 : 0) + (d[j] > D ? 1 : 0)];
    for (int i = 0; i < 4; ++i)
        table.count[static_cast<std::size_t>(i)] += c[i];
}

std::optional<CKnoxTest> KnoxChiSquare(const CKnoxTable& table)
{
    const double c0 = static_cast<double>(table.count[0]), c1 = static_cast<double>(table.count[1]);
    const double c2 = static_cast<double>(table.count[2]), c3 = static_cast<double>(table.count[3]);
    const double N = c0 + c1 + c2 + c3;
    const double S = c0 + c2; // close in space
    const double R = c0 + c1; // close in time
    // An empty margin would make an expected count zero, and the sum below divides by each of
    // them.
    if (N <= 0.0 || S <= 0.0 || R <= 0.0 || N - S <= 0.0 || N - R <= 0.0)
        return std::nullopt;
    CKnoxTest test;
    // Same cell order as the table: row total times column total over N. Counts 10, 20, 30, 40
    // give N = 100, S = 40, R = 30 and expected counts 12, 18, 28, 42, for a chi-square of about
    // 0.79.
    test.expected = {S * R / N, (N - S) * R / N, (N - R) * S / N, (N - R) * (N - S) / N};
    const double c[4] = {c0, c1, c2, c3};
    for (int i = 0; i < 4; ++i) {
        const double e = test.expected[static_cast<std::size_t>(i)];
        test.chiSquare += (c[i] - e) * (c[i] - e) / e;
    }
    return test;
}

double KnoxSignificance(double chiSquare)
{
    // The bounds are tested from the strongest class down, so the first match is the strictest one
    // that holds: 12 gives 0.001. A value exactly on a bound falls in the weaker class. The 0.0
    // here means not significant, not a probability of zero.
    if (chiSquare <= 3.841459)
        return 0.0;
    if (chiSquare > 15.13671)
        return 0.0001;
    if (chiSquare > 10.827566)
        return 0.001;
    if (chiSquare > 6.634897)
        return 0.01;
    return 0.05;
}

// --- Mantel ----------------------------------------------------------------------

CPairMoments CPairMoments::OfRow(const double* d, const double* t, int count, bool adjust)
{
    CPairMoments m;
    // Row 0 has no earlier points; returning here keeps the divisions by count away from zero.
    if (count <= 0)
        return m;
    // The transform is applied to the single values before averaging, so with adjust the moments
    // are those of exp(-d) and exp(-t).
    auto dv = [&](int j) { return adjust ? std::exp(-d[j]) : d[j]; };
    auto tv = [&](int j) { return adjust ? std::exp(-t[j]) : t[j]; };
    double sd = 0.0, st = 0.0;
    for (int j = 0; j < count; ++j) {
        sd += dv(j);
        st += tv(j);
    }
    m.n = count;
    m.meanD = sd / count;
    m.meanT = st / count;
    // A second loop sums products of deviations from the finished means, which loses less
    // precision than subtracting large raw sums of squares.
    for (int j = 0; j < count; ++j) {
        const double a = dv(j) - m.meanD, b = tv(j) - m.meanT;
        m.sdd += a * a;
        m.stt += b * b;
        m.sdt += a * b;
    }
    return m;
}

void CPairMoments::Merge(const CPairMoments& o)
{
    if (o.n <= 0.0)
        return;
    // An empty target takes over the other side whole; this is how a running total picks up its
    // first row.
    if (n <= 0.0) {
        *this = o;
        return;
    }
    // Each sum of squares grows by the other side's own sum plus a term for the gap between the
    // means. Merging one value 2 with three values 6 gives dd = 4 and f = 0.75, so sdd grows by 12
    // and the mean becomes 5. n must stay unchanged until the end, because f is built from the old
    // count.
    const double total = n + o.n;
    const double dd = o.meanD - meanD, dt = o.meanT - meanT;
    const double f = n * o.n / total;
    sdd += o.sdd + dd * dd * f;
    stt += o.stt + dt * dt * f;
    sdt += o.sdt + dd * dt * f;
    meanD += dd * o.n / total;
    meanT += dt * o.n / total;
    n = total;
}

std::optional<double> CPairMoments::Correlation() const
{
    // Two points make a single pair, so an index needs at least three points. The negated
    // comparisons also turn away NaN, which a plain <= 0 test would let through.
    if (n < 2.0 || !(sdd > 0.0) || !(stt > 0.0))
        return std::nullopt;
    return sdt / std::sqrt(sdd * stt);
}

// --- rank selection ---------------------------------------------------------------

namespace {
// The bits each histogram pass adds: a wide first level (the median's bin
// then holds few values), narrower ones after it; 64 in all.
constexpr int kLevelWidths[4] = {20, 16, 16, 12};
// As many bins as the widest level needs, so one array serves every level.
constexpr std::size_t kMaxBins = std::size_t{1} << 20;

int BitsAbove(int level)
{
    // Gives 0, 20, 36, 52 and 64 for levels 0 to 4.
    int bits = 0;
    for (int l = 0; l < level; ++l)
        bits += kLevelWidths[l];
    return bits;
}

// The bit patterns of non-negative doubles sort in the same order as the values, which is what
// lets a histogram of leading bits find a rank. Negative values would sort above the positive
// ones, so the input must not contain them.
std::uint64_t BitsOf(double v)
{
    // +0 and -0 count as one value.
    return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v);
}
} // namespace

void CRankSelector::Reset(std::uint64_t total, std::uint64_t rank)
{
    // The rank counts from 0 in ascending order.
    m_rank = rank;
    m_level = 0;
    m_prefix = 0;
    m_done = false;
    m_value = 0.0;
    m_passes = 0;
    m_kept.clear();
    // Few values are kept at once.
    m_collect = total <= kMaxKept;
    // The bins are allocated at the first need and kept for later use, so they must be zeroed
    // here; an earlier selection may have left counts behind.
    if (!m_collect) {
        if (!m_bins)
            m_bins = std::make_unique<std::atomic<std::uint64_t>[]>(kMaxBins);
        for (std::size_t b = 0; b < kMaxBins; ++b)
            m_bins[b].store(0, std::memory_order_relaxed);
    }
}

bool CRankSelector::Matches(std::uint64_t bits) const
{
    // Level 0 has no prefix yet and must be tested first, since shifting a 64-bit value by 64 is
    // undefined.
    return m_level == 0 || (bits >> (64 - BitsAbove(m_level))) == m_prefix;
}

void CRankSelector::Add(const double* values, int count)
{
    // Several workers may call Add at once: it only reads the level and prefix, and it changes
    // shared data under the lock or atomically. EndPass alters that state without a lock, so it
    // must wait until the workers are done.
    if (m_done || count <= 0)
        return;
    if (m_collect) {
        // Matches are gathered in a local vector first, so the lock is held just for one append.
        std::vector<double> kept;
        for (int j = 0; j < count; ++j)
            if (Matches(BitsOf(values[j])))
                kept.push_back(values[j] == 0.0 ? 0.0 : values[j]);
        if (kept.empty())
            return;
        std::lock_guard<std::mutex> guard(m_keptMutex);
        m_kept.insert(m_kept.end(), kept.begin(), kept.end());
        return;
    }
    // Counts of this call first (only the bins it touches), then once each
    // into the shared bins.
    thread_local std::vector<std::uint32_t> local(kMaxBins, 0);
    // Both vectors live on between calls on the same thread. The loop at the end sets the touched
    // counters back to zero, so the next call, even for another selector, starts with clean counts
    // without sweeping a million bins.
    thread_local std::vector<std::uint32_t> touched;
    touched.clear();
    // At level 0 the shift is 44 and the mask keeps 20 bits, the top of the pattern; at level 1
    // the shift is 28 and the mask keeps the next 16.
    const int shift = 64 - BitsAbove(m_level + 1);
    const std::uint64_t mask = (std::uint64_t{1} << kLevelWidths[m_level]) - 1;
    for (int j = 0; j < count; ++j) {
        const std::uint64_t bits = BitsOf(values[j]);
        if (!Matches(bits))
            continue;
        const std::uint32_t bin = static_cast<std::uint32_t>((bits >> shift) & mask);
        if (local[bin]++ == 0)
            touched.push_back(bin);
    }
    for (std::uint32_t bin : touched) {
        // Relaxed order is enough for plain counting, because the totals are read after the pass
        // has ended.
        m_bins[bin].fetch_add(local[bin], std::memory_order_relaxed);
        local[bin] = 0;
    }
}

void CRankSelector::EndPass()
{
    // The two selectors of a median can finish in different passes; the finished one ignores
    // further calls.
    if (m_done)
        return;
    ++m_passes;
    if (m_collect) {
        // The kept values must still include the wanted rank. Fewer of them means that this pass
        // did not deliver the same values as the earlier ones.
        if (m_rank >= m_kept.size())
            throw CSpatialException("The pairs changed between passes.");
        auto nth = m_kept.begin() + static_cast<std::ptrdiff_t>(m_rank);
        // Only the wanted position has to be right, so a partial ordering does instead of a full
        // sort.
        std::nth_element(m_kept.begin(), nth, m_kept.end());
        m_value = *nth;
        m_done = true;
        m_kept.clear();
        // clear alone would hold on to the memory.
        m_kept.shrink_to_fit();
        return;
    }
    const std::size_t bins = std::size_t{1} << kLevelWidths[m_level];
    // Finds the bin that contains the rank by adding up counts from the smallest values. Counts 3,
    // 5, 4 with rank 6 stop at bin 1, since 3 + 5 exceeds 6, with below = 3.
    std::uint64_t below = 0;
    std::size_t bin = 0;
    for (; bin < bins; ++bin) {
        const std::uint64_t c = m_bins[bin].load(std::memory_order_relaxed);
        if (below + c > m_rank)
            break;
        below += c;
    }
    if (bin == bins)
        throw CSpatialException("The pairs changed between passes.");
    const std::uint64_t inBin = m_bins[bin].load(std::memory_order_relaxed);
    // From here on the rank counts within the chosen bin: in that example 6 becomes 3. The bin
    // number is appended to the prefix, so the next pass looks at this bin's values alone.
    m_rank -= below;
    m_prefix = (m_prefix << kLevelWidths[m_level]) | bin;
    ++m_level;
    // Must come before any further use of m_level as an index, as there is no fifth width.
    if (BitsAbove(m_level) == 64) {
        // Every value of the bin has the same bits.
        m_value = std::bit_cast<double>(m_prefix);
        m_done = true;
        return;
    }
    // Once the bin's values are few enough, the next pass collects them and settles the rank
    // directly, instead of refining the histogram further.
    m_collect = inBin <= kMaxKept;
    if (!m_collect)
        for (std::size_t b = 0; b < bins; ++b)
            m_bins[b].store(0, std::memory_order_relaxed);
}

void CPassMedian::Reset(std::uint64_t total)
{
    if (total == 0)
        throw CSpatialException("Looking for median of a zero-sized array.");
    // Ranks count from 0: a total of 7 needs rank 3 alone, a total of 8 needs ranks 3 and 4. The
    // second selector runs just for even totals.
    m_even = total % 2 == 0;
    m_low.Reset(total, (total - 1) / 2);
    if (m_even)
        m_high.Reset(total, total / 2);
}

void CPassMedian::Add(const double* values, int count)
{
    m_low.Add(values, count);
    if (m_even)
        m_high.Add(values, count);
}

void CPassMedian::EndPass()
{
    m_low.EndPass();
    if (m_even)
        m_high.EndPass();
}

// --- plain coordinates ------------------------------------------------------------

void ForEachPairRow(int n, CExecutor& executor, const std::function<void(int row, int worker)>& body)
{
    // Rows are handed out largest first, eight at a time.
    const int tasks = (std::max(0, n - 1) + 7) / 8;
    // Row k holds k pairs, so starting with the long rows leaves short ones to even out the
    // workers at the end. For n = 10 there are two tasks: rows 9 to 2, then row 1. Row 0 has no
    // pairs and is left out.
    executor.For(tasks, [&](int task, int worker) {
        const int k = task * 8;
        for (int r = k; r < std::min(k + 8, n - 1); ++r)
            body(n - 1 - r, worker);
    });
}

namespace {
// Distances and time differences of row k (pairs j < k).
void RowValues(const CSpaceTimeSample& s, int k, double* d, double* t)
{
    // Fills the first k entries of d and t, so the caller's buffers must hold at least that many.
    const double xk = s.x[static_cast<std::size_t>(k)], yk = s.y[static_cast<std::size_t>(k)];
    const double tk = s.t[static_cast<std::size_t>(k)];
    const double* x = s.x.data();
    const double* y = s.y.data();
    const double* tt = s.t.data();
    for (int j = 0; j < k; ++j) {
        const double dx = x[j] - xk, dy = y[j] - yk;
        d[j] = std::sqrt(dx * dx + dy * dy);
        t[j] = std::fabs(tt[j] - tk);
    }
}

// The table of every pair's counts, on the executor's workers (none: on the
// calling thread alone, rows in the same order).
CKnoxTable KnoxCountRows(const CSpaceTimeSample& s, double D, double T, CExecutor* executor)
{
    const int n = s.Count();
    const int workers = executor ? executor->Workers() : 1;
    // Squares are compared with this bound, which saves a square root per pair and still decides
    // as sqrt(...) <= D would.
    const double within = LargestSquareWithin(D);
    struct alignas(64) Counts {
        std::uint64_t space = 0, time = 0, both = 0;
    };
    // One slot per worker, aligned to 64 bytes so that workers don't write to the same cache line.
    // A row adds its local sums once.
    std::vector<Counts> counts(static_cast<std::size_t>(workers));
    const double* x = s.x.data();
    const double* y = s.y.data();
    const double* t = s.t.data();
    auto row = [&](int k, int w) {
        const double xk = x[k], yk = y[k], tk = t[k];
        std::uint64_t space = 0, time = 0, both = 0;
        for (int j = 0; j < k; ++j) {
            const double dx = x[j] - xk, dy = y[j] - yk;
            const std::uint64_t closeS = dx * dx + dy * dy <= within;
            const std::uint64_t closeT = std::fabs(t[j] - tk) <= T;
            space += closeS;
            time += closeT;
            both += closeS & closeT;
        }
        Counts& c = counts[static_cast<std::size_t>(w)];
        c.space += space;
        c.time += time;
        c.both += both;
    };
    if (executor)
        ForEachPairRow(n, *executor, row);
    else
        for (int k = n - 1; k >= 1; --k)
            row(k, 0);
    std::uint64_t space = 0, time = 0, both = 0;
    for (const Counts& c : counts) {
        space += c.space;
        time += c.time;
        both += c.both;
    }
    CKnoxTable table;
    // The cells follow from three counts. With 10 pairs, 4 close in space, 5 in time and 2 in
    // both, they are 2, 3, 2 and 10 - 4 - 5 + 2 = 3. The subtraction may pass below zero on the
    // way, but unsigned arithmetic wraps and the final sum is still right.
    table.count = {both, time - both, space - both, PairCount(static_cast<std::uint64_t>(n)) - space - time + both};
    return table;
}
} // namespace

double LargestSquareWithin(double D)
{
    // A negative or NaN threshold gives -1, which no squared distance can be within.
    if (!(D >= 0.0))
        return -1.0;
    // sqrt is correctly rounded and so monotone: sqrt(s) <= D exactly when
    // s <= the largest c with sqrt(c) <= D.
    double c = D * D;
    // D * D is rounded and may lie on either side of the bound, so the search first steps down
    // while the root is too large, then up while the next value still fits.
    while (std::sqrt(c) > D)
        c = std::nextafter(c, 0.0);
    for (double next = std::nextafter(c, HUGE_VAL); std::sqrt(next) <= D; next = std::nextafter(c, HUGE_VAL))
        c = next;
    return c;
}

CKnoxTable KnoxCount(const CSpaceTimeSample& s, double D, double T, CExecutor& executor)
{
    return KnoxCountRows(s, D, T, &executor);
}

CKnoxTable KnoxCountGrid(const CSpaceTimeSample& s, double D, double T, CExecutor* executor)
{
    const int n = s.Count();
    CKnoxTable table;
    if (n < 2)
        return table;
    const double within = LargestSquareWithin(D);
    const auto [x0, x1] = std::minmax_element(s.x.begin(), s.x.end());
    const auto [y0, y1] = std::minmax_element(s.y.begin(), s.y.end());
    // Cells a little wider than D: a pair within D lies in one cell or in
    // neighbouring ones. Too many cells (or no width): every pair instead.
    const double cell = D * (1.0 + 1e-9);
    const double columns = cell > 0.0 ? std::floor((*x1 - *x0) / cell) + 1.0 : HUGE_VAL;
    const double rows = cell > 0.0 ? std::floor((*y1 - *y0) / cell) + 1.0 : HUGE_VAL;
    // The limit keeps the grid's memory in proportion to the points: 1000 points allow 5024 cells.
    // Written as a negation, the test also sends a NaN extent to the row count.
    if (!(columns * rows <= 4.0 * n + 1024.0))
        return KnoxCountRows(s, D, T, executor);
    const int nc = static_cast<int>(columns), nr = static_cast<int>(rows);
    std::vector<int> cellOf(static_cast<std::size_t>(n));
    // Counts are stored one place to the right, so the running sum turns them into start
    // positions: cells with 2, 0 and 3 points give 0, 2, 2, 5. The extra last entry closes the
    // last cell.
    std::vector<int> start(static_cast<std::size_t>(nc) * static_cast<std::size_t>(nr) + 1, 0);
    for (int i = 0; i < n; ++i) {
        const int cx = std::min(nc - 1, static_cast<int>((s.x[static_cast<std::size_t>(i)] - *x0) / cell));
        const int cy = std::min(nr - 1, static_cast<int>((s.y[static_cast<std::size_t>(i)] - *y0) / cell));
        cellOf[static_cast<std::size_t>(i)] = cy * nc + cx;
        ++start[static_cast<std::size_t>(cy * nc + cx) + 1];
    }
    for (std::size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<int> members(static_cast<std::size_t>(n));
    {
        // A copy serves as the write positions, because start is still needed to find the cells.
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int i = 0; i < n; ++i)
            members[static_cast<std::size_t>(fill[static_cast<std::size_t>(cellOf[static_cast<std::size_t>(i)])]++)] = i;
    }
    // The pairs of points from..to-1 with the earlier points: each pair once.
    struct alignas(64) Counts {
        std::uint64_t space = 0, both = 0;
    };
    // Reads shared arrays and writes just to its own Counts, so blocks can run side by side.
    const auto count = [&](int from, int to, Counts& counts) {
        std::uint64_t space = 0, both = 0;
        for (int i = from; i < to; ++i) {
            const int c = cellOf[static_cast<std::size_t>(i)];
            const int cx = c % nc, cy = c / nc;
            const double xi = s.x[static_cast<std::size_t>(i)], yi = s.y[static_cast<std::size_t>(i)];
            const double ti = s.t[static_cast<std::size_t>(i)];
            for (int dy = -1; dy <= 1; ++dy) {
                const int yy = cy + dy;
                if (yy < 0 || yy >= nr)
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = cx + dx;
                    if (xx < 0 || xx >= nc)
                        continue;
                    const int other = yy * nc + xx;
                    for (int m = start[static_cast<std::size_t>(other)]; m < start[static_cast<std::size_t>(other) + 1];
                         ++m) {
                        const int j = members[static_cast<std::size_t>(m)];
                        if (j >= i)
                            continue; // each pair once
                        const double ex = s.x[static_cast<std::size_t>(j)] - xi,
                                     ey = s.y[static_cast<std::size_t>(j)] - yi;
                        if (ex * ex + ey * ey <= within) {
                            ++space;
                            // Time is tested here for pairs already close in space; the total
                            // close in time is found separately below.
                            both += std::fabs(s.t[static_cast<std::size_t>(j)] - ti) <= T;
                        }
                    }
                }
            }
        }
        counts.space += space;
        counts.both += both;
    };
    std::uint64_t space = 0, both = 0;
    if (!executor) {
        Counts all;
        count(0, n, all);
        space = all.space;
        both = all.both;
    } else {
        // Blocks differ in cost with how crowded their cells are, so there are up to eight per
        // worker. The limits are computed in 64 bits, as n * block could overflow an int. Ten
        // points in four blocks split at 0, 2, 5, 7 and 10.
        const int blocks = std::min(n, executor->Workers() * 8);
        std::vector<Counts> counts(static_cast<std::size_t>(blocks));
        executor->For(blocks, [&](int block) {
            count(static_cast<int>(static_cast<std::int64_t>(n) * block / blocks),
                static_cast<int>(static_cast<std::int64_t>(n) * (block + 1) / blocks),
                counts[static_cast<std::size_t>(block)]);
        });
        for (const Counts& c : counts) {
            space += c.space;
            both += c.both;
        }
    }
    // Pairs close in time from the sorted times (differences grow with the
    // later time and shrink with the earlier one).
    std::vector<double> times = s.t;
    std::sort(times.begin(), times.end());
    std::uint64_t time = 0;
    // j is the first time too late for i and doesn't move back, so the sweep is linear after the
    // sort. Times 1, 2, 4 with T = 2 add 1, 1 and 0: two close pairs. Keeping j at i + 1 or more
    // stops the unsigned j - i - 1 from wrapping when T is negative.
    std::size_t j = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (j < i + 1)
            j = i + 1;
        while (j < times.size() && times[j] - times[i] <= T)
            ++j;
        time += j - i - 1;
    }
    table.count = {both, time - both, space - both, PairCount(static_cast<std::uint64_t>(n)) - space - time + both};
    return table;
}

namespace {
// A random set of the sample's size, uniform in its bounds and time range.
void RandomLike(const CSpaceTimeSample& real, std::uint64_t seed, CSpaceTimeSample& out)
{
    // The sample must not be empty, since the iterators are dereferenced below.
    const auto [x0, x1] = std::minmax_element(real.x.begin(), real.x.end());
    const auto [y0, y1] = std::minmax_element(real.y.begin(), real.y.end());
    const auto [t0, t1] = std::minmax_element(real.t.begin(), real.t.end());
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t n = real.x.size();
    out.x.resize(n);
    out.y.resize(n);
    out.t.resize(n);
    // The draws go x, y, t for one point after another; changing that order would change the set a
    // seed gives.
    for (std::size_t i = 0; i < n; ++i) {
        out.x[i] = *x0 + (*x1 - *x0) * unit(rng);
        out.y[i] = *y0 + (*y1 - *y0) * unit(rng);
        out.t[i] = *t0 + (*t1 - *t0) * unit(rng);
    }
}
} // namespace

std::vector<double> KnoxSimulatedChiSquares(
    const CSpaceTimeSample& real, double D, double T, int runs, std::uint64_t seed, CExecutor& executor)
{
    // NaN marks a run whose chi-square is undefined, so a reader of the vector has to test for it.
    std::vector<double> chi(static_cast<std::size_t>(std::max(runs, 0)), std::nan(""));
    if (runs <= 0 || real.Count() == 0)
        return chi;
    // Each run draws from its own stream (the seed and the run's number).
    std::vector<CSpaceTimeSample> simulated(static_cast<std::size_t>(executor.Workers()));
    // Samples belong to workers and are reused, while results and seeds go by run number, so a run
    // gives the same value on whichever worker it lands.
    executor.For(runs, [&](int run, int worker) {
        CSpaceTimeSample& sample = simulated[static_cast<std::size_t>(worker)];
        RandomLike(real, seed + static_cast<std::uint64_t>(run), sample);
        if (const std::optional<CKnoxTest> test = KnoxChiSquare(KnoxCountGrid(sample, D, T)))
            chi[static_cast<std::size_t>(run)] = test->chiSquare;
    });
    return chi;
}

void KnoxMeanThresholds(const CSpaceTimeSample& s, CExecutor& executor, double& D, double& T)
{
    const int n = s.Count();
    std::vector<double> sumD(static_cast<std::size_t>(std::max(n, 1)), 0.0), sumT(sumD);
    const int workers = executor.Workers();
    // Two buffers per worker: 2w for distances and 2w + 1 for time differences.
    std::vector<std::vector<double>> buffers(static_cast<std::size_t>(workers) * 2,
                                             std::vector<double>(static_cast<std::size_t>(std::max(n, 1))));
    ForEachPairRow(n, executor, [&](int k, int w) {
        double* d = buffers[static_cast<std::size_t>(2 * w)].data();
        double* t = buffers[static_cast<std::size_t>(2 * w + 1)].data();
        RowValues(s, k, d, t);
        sumD[static_cast<std::size_t>(k)] = std::accumulate(d, d + k, 0.0);
        sumT[static_cast<std::size_t>(k)] = std::accumulate(t, t + k, 0.0);
    });
    // The row sums are added in row order after the parallel part, because floating-point sums
    // depend on their order. Without pairs both thresholds are 0.
    const double pairs = static_cast<double>(PairCount(static_cast<std::uint64_t>(n)));
    D = pairs > 0 ? std::accumulate(sumD.begin(), sumD.end(), 0.0) / pairs : 0.0;
    T = pairs > 0 ? std::accumulate(sumT.begin(), sumT.end(), 0.0) / pairs : 0.0;
}

void KnoxMedianThresholds(const CSpaceTimeSample& s, CExecutor& executor, double& D, double& T)
{
    const int n = s.Count();
    const int workers = executor.Workers();
    CPassMedian md, mt;
    md.Reset(PairCount(static_cast<std::uint64_t>(n)));
    mt.Reset(PairCount(static_cast<std::uint64_t>(n)));
    std::vector<std::vector<double>> buffers(static_cast<std::size_t>(workers) * 2,
                                             std::vector<double>(static_cast<std::size_t>(std::max(n, 1))));
    // The pairs are not stored, so each turn measures them all again. One median may be ready
    // earlier and then ignores the extra passes.
    while (!md.IsDone() || !mt.IsDone()) {
        ForEachPairRow(n, executor, [&](int k, int w) {
            double* d = buffers[static_cast<std::size_t>(2 * w)].data();
            double* t = buffers[static_cast<std::size_t>(2 * w + 1)].data();
            RowValues(s, k, d, t);
            md.Add(d, k);
            mt.Add(t, k);
        });
        md.EndPass();
        mt.EndPass();
    }
    D = md.Value();
    T = mt.Value();
}

std::optional<double> MantelIndex(const CSpaceTimeSample& s, bool adjust, CExecutor& executor)
{
    const int n = s.Count();
    std::vector<CPairMoments> rows(static_cast<std::size_t>(std::max(n, 1)));
    const int workers = executor.Workers();
    std::vector<std::vector<double>> buffers(static_cast<std::size_t>(workers) * 2,
                                             std::vector<double>(static_cast<std::size_t>(std::max(n, 1))));
    ForEachPairRow(n, executor, [&](int k, int w) {
        double* d = buffers[static_cast<std::size_t>(2 * w)].data();
        double* t = buffers[static_cast<std::size_t>(2 * w + 1)].data();
        RowValues(s, k, d, t);
        rows[static_cast<std::size_t>(k)] = CPairMoments::OfRow(d, t, k, adjust);
    });
    // Merging in row order, not as rows finish, keeps the rounding the same on any number of
    // workers.
    CPairMoments total;
    for (const CPairMoments& m : rows)
        total.Merge(m);
    return total.Correlation();
}

// --- correlated walk ------------------------------------------------------------

std::vector<int> SortByTime(const CPointSet& set)
{
    std::vector<int> order(static_cast<std::size_t>(set.GetCount()));
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted and the set itself stays as it is. A stable sort lets incidents with
    // equal times keep their input order.
    std::stable_sort(order.begin(), order.end(),
                     [&set](int a, int b) { return set.GetPoint(a)->time < set.GetPoint(b)->time; });
    return order;
}

double StepBearing(const CPointSet& set, double x0, double y0, double x1, double y1)
{
    const bool spherical = set.GetCoordinateCode() == 1;
    if (spherical) {
        AddLonLatOffset(x0, y0);
        AddLonLatOffset(x1, y1);
    }
    // The step is split into an east-west and a north-south leg. They are measured as distances
    // and carry no direction, so the signs are set from the coordinates.
    double dx = set.Distance(x1, y1, x0, y1);
    // Westward when the shorter way round is, which across the antimeridian
    // is toward a larger longitude.
    if (spherical ? NormaliseLongitude(x1 - x0) < 0.0 : x1 < x0)
        dx = -dx;
    double dy = set.Distance(x1, y1, x1, y0);
    if (y1 < y0)
        dy = -dy;
    // The angle is in radians, counted from east toward north: due east is 0 and due north is half
    // of pi.
    return std::atan2(dy, dx);
}

std::vector<CWalkInterval> BuildIntervals(const CPointSet& set, const std::vector<int>& order, int step)
{
    std::vector<CWalkInterval> intervals;
    const int n = static_cast<int>(order.size());
    // Intervals overlap: 5 points with step 2 give 0-2, 1-3 and 2-4. from and to hold indices into
    // the set, not places in the time order. Times are non-negative as long as order is sorted by
    // time.
    for (int i = 0; i + step < n; ++i) {
        const CDataPoint& a = *set.GetPoint(order[static_cast<std::size_t>(i)]);
        const CDataPoint& b = *set.GetPoint(order[static_cast<std::size_t>(i + step)]);
        CWalkInterval w;
        w.from = order[static_cast<std::size_t>(i)];
        w.to = order[static_cast<std::size_t>(i + step)];
        w.distance = a.Distance(b.x, b.y);
        w.time = b.time - a.time;
        w.bearing = StepBearing(set, a.x, a.y, b.x, b.y);
        intervals.push_back(w);
    }
    return intervals;
}

std::optional<SimpleRegression> FitIntervalLag(const std::vector<CWalkInterval>& intervals, int selector, int lag)
{
    const int count = static_cast<int>(intervals.size());
    // Interval i is the predictor of interval i + lag, so 10 intervals at lag 1 give 9 pairs.
    // Fewer than three pairs give no regression.
    const int m = count - lag;
    if (lag < 0 || m < 3)
        return std::nullopt;
    std::vector<double> x(static_cast<std::size_t>(m)), y(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        x[static_cast<std::size_t>(i)] = intervals[static_cast<std::size_t>(i)].Value(selector);
        y[static_cast<std::size_t>(i)] = intervals[static_cast<std::size_t>(i + lag)].Value(selector);
    }
    return LinearRegression(x.data(), y.data(), m);
}

int CorrelogramLags(int n)
{
    // n points have n - 1 intervals, and lag n - 4 leaves three pairs, the fewest that
    // FitIntervalLag accepts. Six points allow 2 lags; from 11 on it stays at 7.
    return std::clamp(n - 4, 0, 7);
}

void MinimumDistanceCentre(const CPointSet& set, double& x, double& y)
{
    double sumWeights = 0.0;
    // The weighted-mean iteration starts from the mean centre and moves x and y in place.
    set.GetMean(x, y, sumWeights, true, false);
    const int unit = set.GetDataUnit();
    const double floor = (unit == 0 || unit == 2) ? 1609.344 : unit == 1 ? 5280.0 : 1.0;
    const int n = set.GetCount();
    double changeX = 1.0, changeY = 1.0;
    // The changes start at 1 so that the loop is entered; it ends when both are below 1e-6, or
    // after 50 steps at the latest.
    for (int step = 0; step < 50 && (changeX >= 1e-6 || changeY >= 1e-6); ++step) {
        double sw = 0.0, swx = 0.0, swy = 0.0;
        for (int i = 0; i < n; ++i) {
            const CDataPoint& p = *set.GetPoint(i);
            // Weights are divided by distance, so without a lower limit a point at the current
            // centre would get an infinite weight.
            const double d = std::max(p.Distance(x, y), floor);
            const double w = p.weight / d;
            sw += w;
            swx += w * p.x;
            swy += w * p.y;
        }
        // With no positive total weight the division is impossible, and the centre found so far
        // stands.
        if (!(sw > 0.0))
            break;
        const double nx = swx / sw, ny = swy / sw;
        changeX = std::fabs(nx - x);
        changeY = std::fabs(ny - y);
        x = nx;
        y = ny;
    }
}

void WalkDestination(bool spherical, double x0, double y0, double D, double compass, double& X, double& Y)
{
    // Turns a compass bearing, clockwise from north, into an angle counted from east: 0 becomes 90
    // degrees and 90 becomes 0. On plain coordinates, compass 90 and D = 10 from the origin lead
    // to (10, 0).
    const double theta = (90.0 - compass) * kDegreesToRadians;
    if (spherical) {
        GreatCircleDestination(x0, y0, theta, D, X, Y);
        return;
    }
    X = x0 + D * std::cos(theta);
    Y = y0 + D * std::sin(theta);
}

// --- moving average -------------------------------------------------------------

std::vector<double> MovingAverage(const std::vector<double>& values, int span)
{
    const int n = static_cast<int>(values.size());
    // Whole-number division makes spans 4 and 5 the same window, two values on either side; span 1
    // returns the input unchanged.
    const int h = span / 2;
    std::vector<double> out(values.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        // The window is cut at the ends and the sum divided by the values really in it. For 1, 2,
        // 3, 4, 5 with span 3 the results are 1.5, 2, 3, 4 and 4.5.
        const int from = std::max(0, i - h), to = std::min(n - 1, i + h);
        double sum = 0.0;
        for (int j = from; j <= to; ++j)
            sum += values[static_cast<std::size_t>(j)];
        out[static_cast<std::size_t>(i)] = sum / (to - from + 1);
    }
    return out;
}
