/*
 * Finds each point's nearest neighbours once, then smooths the values in repeated sweeps over
 * those lists. FindHeadBangNeighbours fills one flat array, each point through a NearestList that
 * writes straight into the point's own slots. CHeadBangSmoother holds the working values and
 * refers to the lists: Pass reads the values and writes separate smoothed arrays, and Replace
 * copies these back, so the two are called in turn. Each worker writes only the elements of its
 * own points, so the way chunks are scheduled does not affect the result. SmoothHeadBangVolume and
 * SmoothHeadBangRate do the arithmetic for one point on small buffers that the passes fill.
 */
#include "routines/interpolation/HeadBang.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "data/PointSet.h"
#include "data/distance/DistanceRow.h"
#include "data/geometry/PointBuckets.h"
#include "platform/Executor.h"
#include "routines/common/NearestNeighbour.h"

int HeadBangNeighbourCount(int choice)
{
    // Choice 1 gives 5, raised to 6; choice 37 gives 41, raised to 42 and clamped to 40. The test
    // is != 0 because a negative odd number has the remainder -1.
    int n = choice + 4;
    if (n % 2 != 0)
        ++n;
    return std::clamp(n, 2, kMaxHeadBangNeighbours);
}

long long HeadBangBaseline(int index, int typed)
{
    // A list index of 0 or more wins over the typed number: index 2 gives 100 whatever was typed.
    const int power = std::clamp(index >= 0 ? index : typed, 0, 9);
    long long b = 1;
    for (int k = 0; k < power; ++k)
        b *= 10;
    return b;
}

namespace {

// The N first of the (distance, index) order seen so far, ascending.
class NearestList {
public:
    // Works in the caller's two arrays, which need room for N entries. N must be at least 1, since
    // Add looks at slot N - 1 once the list is full.
    NearestList(double* d, int* at, int N) : m_d(d), m_at(at), m_N(N) {}
    // Candidates come in any order; equal distances rank by index.
    void Add(double d, int index)
    {
        if (m_size == m_N && !Before(d, index, m_d[m_N - 1], m_at[m_N - 1]))
            return;
        // A list with room grows by one; a full one gives up its last entry. With N = 3 and
        // distances 2, 5, 9 held, adding 4 drops 9, shifts 5 up and leaves 2, 4, 5.
        int k = m_size < m_N ? m_size++ : m_N - 1;
        while (k > 0 && Before(d, index, m_d[k - 1], m_at[k - 1])) {
            m_d[k] = m_d[k - 1];
            m_at[k] = m_at[k - 1];
            --k;
        }
        m_d[k] = d;
        m_at[k] = index;
    }
    bool Full() const { return m_size == m_N; }
    // Needs at least one entry; the grid search asks only once the list is full.
    double Last() const { return m_d[m_size - 1]; }
    int Size() const { return m_size; }

private:
    static bool Before(double d1, int i1, double d2, int i2) { return d1 < d2 || (d1 == d2 && i1 < i2); }
    double* m_d;
    int* m_at;
    int m_N;
    int m_size = 0;
};

// A measured distance, or false when it cannot be measured.
bool Measure(DistanceFunc func, double x1, double y1, double x2, double y2, double& d)
{
    try {
        d = func(x1, y1, x2, y2);
    } catch (const std::exception&) {
        return false;
    }
    // NaN compares false with everything and would break the order of a NearestList, so it counts
    // as a failure just as an exception does.
    return !std::isnan(d);
}

// Points bucketed in square cells, about one point per cell.
class HeadBangGrid {
public:
    explicit HeadBangGrid(const CPointSet& set) : m_buckets(set, 1.0) {}

    // The nearest points to point `self`, searched in growing square rings
    // until no unsearched cell can hold a point as near as the list's last.
    void Nearest(DistanceFunc func, int self, double x, double y, NearestList& list, int& errors) const
    {
        // Until the list is full even a distant candidate has a place in it, so nothing may be
        // skipped by reach before then.
        bool full = false;
        double reach = 0.0;
        m_buckets.SearchRings(
            x, y,
            [&](int k) {
                const int other = m_buckets.Index(k);
                if (other == self)
                    return;
                const double px = m_buckets.X(k), py = m_buckets.Y(k);
                // Clearly farther than the list's last (straight-line distance
                // bounds both measures from below): not measured.
                if (full && std::max(std::fabs(x - px), std::fabs(y - py)) > reach)
                    return;
                double d = 0.0;
                if (Measure(func, x, y, px, py, d)) {
                    list.Add(d, other);
                    if (list.Full()) {
                        full = true;
                        // The small margin keeps rounding from discarding a candidate that ties
                        // with the last entry and could win by its index.
                        reach = list.Last() * (1.0 + 1e-9) + 1e-300;
                    }
                } else {
                    // Counts only candidates that got as far as being measured, so the total can
                    // be lower than that of a full scan.
                    ++errors;
                }
            },
            // Any point outside the searched square lies at least the bound
            // away; an equal distance may still rank first by its index.
            [&](double bound) { return list.Full() && list.Last() < bound; });
    }

private:
    CPointBuckets m_buckets;
};

// body(first, last) over [0, count) in chunks of `chunk`, handed out in
// order to the executor's workers; each chunk writes only its own points.
void ForChunks(CExecutor& executor, int count, int chunk, const std::function<void(int, int)>& body)
{
    if (count <= 0)
        return;
    // Rounds the number of chunks up: 1000 points in chunks of 256 make 4, the last covering 768
    // to 999. Callers read the results straight after this call, so it relies on For returning
    // only when the chunks are done.
    executor.For((count + chunk - 1) / chunk, [&](int c) { body(c * chunk, std::min(count, (c + 1) * chunk)); });
}

} // namespace

bool CanIndexHeadBang(const CPointSet& set)
{
    // The grid search compares plain coordinate gaps with measured distances, so both must be in
    // the same units and a distance must never be smaller than the larger gap. Euclidean and
    // Manhattan distances on projected coordinates satisfy this.
    const DistanceKind kind = KindOfDistance(set.GetDistanceFunc());
    return set.GetCoordinateCode() == COORD_PROJECTED && (kind == DistanceKind::Euclidean || kind == DistanceKind::Manhattan);
}

CHeadBangNeighbours FindHeadBangNeighbours(const CPointSet& set, int N, CExecutor& executor, HeadBangSearch path)
{
    CHeadBangNeighbours out;
    out.n = set.GetCount();
    out.N = std::max(0, N);
    // Slots past a point's count keep -1, so readers must stop at the count. The factors are
    // widened before multiplying because n * N can exceed an int.
    out.index.assign(static_cast<std::size_t>(out.n) * static_cast<std::size_t>(out.N), -1);
    out.count.assign(static_cast<std::size_t>(out.n), 0);
    if (out.n == 0 || out.N == 0)
        return out;
    // Index forces the grid without asking CanIndexHeadBang, so a caller that passes it must know
    // that the set's distance suits the grid.
    const bool index = path == HeadBangSearch::Index || (path == HeadBangSearch::Automatic && CanIndexHeadBang(set));
    const DistanceFunc func = set.GetDistanceFunc();
    std::unique_ptr<HeadBangGrid> grid;
    if (index)
        grid = std::make_unique<HeadBangGrid>(set);
    // One counter per point lets the workers count without sharing a variable; the total is summed
    // once they have finished.
    std::vector<int> errors(static_cast<std::size_t>(out.n), 0);
    ForChunks(executor, out.n, 256, [&](int first, int last) {
        // The distances are scratch, reused from point to point within a chunk; only the indexes
        // are kept.
        std::vector<double> d(static_cast<std::size_t>(out.N));
        for (int p = first; p < last; ++p) {
            int* slots = out.index.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(out.N);
            NearestList list(d.data(), slots, out.N);
            const CDataPoint* q = set.GetPoint(p);
            int bad = 0;
            if (grid) {
                grid->Nearest(func, p, q->x, q->y, list, bad);
            } else {
                // Every other point in index order.
                for (int j = 0; j < out.n; ++j) {
                    if (j == p)
                        continue;
                    const CDataPoint* o = set.GetPoint(j);
                    double dist = 0.0;
                    if (Measure(func, q->x, q->y, o->x, o->y, dist))
                        list.Add(dist, j);
                    else
                        ++bad;
                }
            }
            // Falls below N when the set has too few other points or some pairs could not be
            // measured.
            out.count[static_cast<std::size_t>(p)] = list.Size();
            errors[static_cast<std::size_t>(p)] = bad;
        }
    });
    for (int e : errors)
        out.distanceErrors += e;
    return out;
}

namespace {

// The median of n sorted values: the middle one, or the mean of the middle
// pair when n is even.
double SortedMedian(const double* v, int n)
{
    return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

} // namespace

double SmoothHeadBangVolume(double own, double* values, int count)
{
    if (count < 2)
        return own;
    if (count == 8) {
        // The usual case: a network of 19 branch-free compare-exchanges.
        double v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = values[k];
        // Puts the smaller value at i and the larger at j, so each pair below names the lower
        // position first.
        auto exchange = [&v](int i, int j) {
            const double a = v[i], b = v[j];
            v[i] = b < a ? b : a;
            v[j] = b < a ? a : b;
        };
        exchange(0, 2), exchange(1, 3), exchange(4, 6), exchange(5, 7);
        exchange(0, 4), exchange(1, 5), exchange(2, 6), exchange(3, 7);
        exchange(0, 1), exchange(2, 3), exchange(4, 5), exchange(6, 7);
        exchange(2, 4), exchange(3, 5);
        exchange(1, 4), exchange(3, 6);
        exchange(1, 2), exchange(3, 4), exchange(5, 6);
        for (int k = 0; k < 8; ++k)
            values[k] = v[k];
    } else {
        // Insertion sort of the few values.
        for (int k = 1; k < count; ++k) {
            const double v = values[k];
            int j = k;
            for (; j > 0 && values[j - 1] > v; --j)
                values[j] = values[j - 1];
            values[j] = v;
        }
    }
    // For the sorted values 1 to 8 the low median is (2 + 3) / 2 = 2.5 and the high one (6 + 7) /
    // 2 = 6.5: an own value of 10 becomes 6.5, and 5 stays. With an odd count the extra value goes
    // to the high screen.
    const int half = count / 2;
    const double low = SortedMedian(values, half);
    const double high = SortedMedian(values + half, count - half);
    if (own < low)
        return low;
    if (own > high)
        return high;
    return own;
}

double SmoothHeadBangRate(double own, double ownWeight, CHeadBangRateEntry* e, int N, bool weighted, bool truncate)
{
    // The upper limit protects the fixed-size arrays below.
    if (N < 2 || N > kMaxHeadBangNeighbours)
        return own;
    // Ascending by rate; equal rates keep their (distance, index) order.
    for (int k = 1; k < N; ++k) {
        const CHeadBangRateEntry v = e[k];
        int j = k;
        for (; j > 0 && e[j - 1].rate > v.rate; --j)
            e[j] = e[j - 1];
        e[j] = v;
    }
    double C[kMaxHeadBangNeighbours], a[kMaxHeadBangNeighbours];
    double total = 0.0;
    for (int j = 0; j < N; ++j) {
        total += e[j].weight;
        C[j] = total;
    }
    const double W = C[N - 1];
    // Written as a negation so that a NaN total also ends here.
    if (!(W > 0.0))
        return own; // no weight to share between the screens
    // Dividing by W scales all the cumulative sums of a screen alike, so it does not move the
    // medians.
    for (int j = 0; j < N; ++j)
        a[j] = (weighted ? e[j].weight * e[j].rate : e[j].rate) / W;
    // i becomes the size of the low screen: the entries whose cumulative weight is at most half
    // the total. Six weights of 1 give i = 3; weights 5, 1, 1, 1 give i = 0, because the first
    // alone exceeds 4.
    int i = 0;
    for (int j = 0; j < N; ++j)
        if (C[j] <= W / 2.0)
            ++i;
    if (i >= N)
        return own; // an empty high screen
    auto finish = [truncate](double m) { return truncate ? std::trunc(m) : m; };

    // Low screen: entries 0 .. i-1. An empty screen's median is the own rate.
    double low = own;
    if (i > 0) {
        double A[kMaxHeadBangNeighbours];
        double s = 0.0;
        for (int j = 0; j < i; ++j) {
            s += a[j];
            A[j] = s;
        }
        // The median lies where the cumulative sum reaches half the screen's total. Unweighted
        // rates 3, 4, 5 have sums 3, 7, 12 (leaving out the division by W) and half 6, which lies
        // 0.75 of the way from 3 to 7, so the median is 3 + 0.75 * (4 - 3) = 3.75.
        const double t = A[i - 1] / 2.0;
        if (!(t < A[0])) {
            int k = i;
            for (int j = 0; j < i; ++j)
                if (A[j] > t) {
                    k = j;
                    break;
                }
            // The first sum is not above t here, so k is at least 1 and L is a valid index. When
            // no sum exceeds t, as with rates that are all 0, L and U meet on the last entry and f
            // is 0.
            const int L = k - 1;
            const int U = k == i ? i - 1 : k;
            const double f = A[U] == A[L] ? 0.0 : std::fabs(t - A[L]) / (A[U] - A[L]);
            low = finish(e[L].rate + f * (e[U].rate - e[L].rate));
        }
    }

    // High screen: entries i .. N-1.
    double high = own;
    {
        double B[kMaxHeadBangNeighbours];
        double s = 0.0;
        for (int j = i; j < N; ++j) {
            s += a[j];
            B[j] = s;
        }
        // Same method on the upper entries, with sums restarted at i: rates 6, 8, 10 have sums 6,
        // 14, 24 and half 12, giving 6 + 0.75 * (8 - 6) = 7.5.
        const double o = B[N - 1] / 2.0;
        if (!(o < B[i])) {
            int S = i;
            for (int j = i; j < N; ++j)
                if (B[j] <= o)
                    S = j;
            const int U = S == N - 1 ? S : S + 1;
            const double f = B[U] == B[S] ? 0.0 : std::fabs(o - B[S]) / (B[U] - B[S]);
            double m = e[S].rate + f * (e[U].rate - e[S].rate);
            // A median this close to 0 is replaced by the rate of the entry below it, before any
            // truncation. The low screen has no such step.
            if (std::fabs(m) < 0.0001)
                m = e[S].rate;
            high = finish(m);
        }
    }

    if (own < low) {
        // One entry at least as heavy as the point is enough to pull it back: own weight 10
        // against 3, 10, 4 yields to the equal 10. Unweighted, all weights are 1, so the point
        // always yields.
        for (int j = 0; j < i; ++j)
            if (!(ownWeight > e[j].weight))
                return low;
        return own; // heavier than every entry of its screen
    }
    if (own > high) {
        for (int j = i; j < N; ++j)
            if (!(ownWeight > e[j].weight))
                return high;
        return own;
    }
    return own;
}

// --- passes ---------------------------------------------------------------------------

CHeadBangSmoother::CHeadBangSmoother(CHeadBangData data, const CHeadBangNeighbours& lists)
    : m_data(std::move(data)), m_lists(lists)
{
    // The lists are held by reference and must outlive the smoother.
    const std::size_t n = static_cast<std::size_t>(m_lists.n);
    m_smoothed.assign(n, 0.0);
    if (m_data.type == HeadBangType::CreatedRate) {
        m_smoothedNum.assign(n, 0.0);
        m_smoothedDen.assign(n, 0.0);
    }
}

double CHeadBangSmoother::Weight(int p) const
{
    // The weighted flag decides first: weights that were supplied are ignored when it is off.
    if (!m_data.weighted || m_data.weights.empty())
        return 1.0;
    return m_data.weights[static_cast<std::size_t>(p)];
}

double CHeadBangSmoother::SmoothRate(int p, const std::vector<double>& values, int N, bool truncate) const
{
    // The lists run nearest first, so a shorter request just takes the front of a longer list.
    // That lets numerators and denominators use different counts on the same lists.
    const int count = std::min({N, m_lists.N, m_lists.count[static_cast<std::size_t>(p)]});
    CHeadBangRateEntry entries[kMaxHeadBangNeighbours];
    const int* list = m_lists.Of(p);
    const int held = std::min(count, kMaxHeadBangNeighbours);
    for (int j = 0; j < held; ++j) {
        const int q = list[j];
        entries[j].rate = values[static_cast<std::size_t>(q)];
        entries[j].weight = Weight(q);
    }
    return SmoothHeadBangRate(values[static_cast<std::size_t>(p)], Weight(p), entries, held, m_data.weighted, truncate);
}

void CHeadBangSmoother::Pass(CExecutor& executor)
{
    const int n = m_lists.n;
    // Bytes rather than vector<bool>, whose packed bits would make workers on neighbouring points
    // write to the same memory.
    std::vector<char> negative(static_cast<std::size_t>(n), 0);
    ForChunks(executor, n, 512, [&](int first, int last) {
        double scratch[kMaxHeadBangNeighbours];
        for (int p = first; p < last; ++p) {
            const std::size_t P = static_cast<std::size_t>(p);
            double v = 0.0;
            switch (m_data.type) {
            case HeadBangType::Volume: {
                const int count = std::min({m_data.neighbours, m_lists.N, m_lists.count[P], kMaxHeadBangNeighbours});
                const int* list = m_lists.Of(p);
                // Copied because the smoothing reorders the buffer, while other workers are still
                // reading the input values.
                for (int j = 0; j < count; ++j)
                    scratch[j] = m_data.values[static_cast<std::size_t>(list[j])];
                v = SmoothHeadBangVolume(m_data.values[P], scratch, count);
                break;
            }
            case HeadBangType::Rate:
                v = SmoothRate(p, m_data.values, m_data.neighbours, false);
                break;
            case HeadBangType::CreatedRate: {
                // Numerator and denominator are smoothed apart and divided only afterwards: 3 and
                // 150 with a baseline of 1000 give 20. Both use the same weights.
                const double num = SmoothRate(p, m_data.numerators, m_data.numeratorNeighbours, true);
                const double den = SmoothRate(p, m_data.denominators, m_data.denominatorNeighbours, true);
                m_smoothedNum[P] = num;
                m_smoothedDen[P] = den;
                v = den == 0.0 ? 0.0 : num / den * m_data.baseline;
                break;
            }
            default:
                v = m_data.values.empty() ? 0.0 : m_data.values[P];
                break;
            }
            m_smoothed[P] = v;
            negative[P] = v < 0.0 ? 1 : 0;
        }
    });
    m_negatives = static_cast<int>(std::count(negative.begin(), negative.end(), 1));
}

bool CHeadBangSmoother::Replace()
{
    bool changed = false;
    auto take = [&changed](std::vector<double>& input, const std::vector<double>& smoothed) {
        // Call only after a Pass: before the first one the smoothed arrays hold zeros, which would
        // overwrite the input.
        for (std::size_t p = 0; p < input.size() && p < smoothed.size(); ++p)
            if (input[p] != smoothed[p]) {
                input[p] = smoothed[p];
                changed = true;
            }
    };
    // A created rate feeds back its two parts, not the ratio, so a change in either counts even if
    // the ratio stays the same.
    if (m_data.type == HeadBangType::CreatedRate) {
        take(m_data.numerators, m_smoothedNum);
        take(m_data.denominators, m_smoothedDen);
    } else {
        take(m_data.values, m_smoothed);
    }
    // False means the next pass would see the same input and give the same result, so a caller can
    // stop. A NaN differs from itself and keeps this true.
    return changed;
}
