/*
 * Works out, for a point set, the sums by order of each point's K smallest distances, plus the
 * smallest and largest distance between points. ComputeNearestNeighbourSums picks a grid search or
 * full distance rows, lets ParallelChunks spread the points over the workers, then adds up the
 * lists on the calling thread. Workers fill the result arrays without a lock, because a point's
 * slots belong to the one chunk that holds it. The largest distance comes from
 * LargestPointDistance on the grid path, possibly on a thread of its own that must be joined
 * before its result is read, and from the scanned rows otherwise.
 */
#include "routines/common/NearestNeighbour.h"
#include "platform/Executor.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "data/PointSet.h"
#include "data/geometry/PointBuckets.h"
#include "data/distance/DistanceRow.h"
#include "data/geometry/ConvexHull.h"
#include "data/geometry/StudyBorder.h"

void ParallelChunks(
    int count, CExecutor* executor, int chunk, const std::function<void(int, int)>& body, int maxWorkers)
{
    if (count <= 0)
        return;
    chunk = std::max(1, chunk);
    // Rounded up, so the last chunk may be short: count 10 with chunk 4 gives 3 chunks, [0, 4),
    // [4, 8) and [8, 10).
    const int chunks = (count + chunk - 1) / chunk;
    if (!executor) {
        for (int c = 0; c < chunks; ++c)
            body(c * chunk, std::min(count, (c + 1) * chunk));
        return;
    }
    const int workers = maxWorkers > 0 ? std::min(maxWorkers, executor->Workers()) : executor->Workers();
    const int threads = std::min(workers, chunks);
    // The shared start of the next unclaimed chunk. fetch_add hands a start to one worker alone,
    // so chunks never overlap and a quick worker simply takes more of them.
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&] {
        try {
            for (;;) {
                const int first = next.fetch_add(chunk);
                if (first >= count)
                    break;
                body(first, std::min(count, first + chunk));
            }
        } catch (...) {
            std::lock_guard<std::mutex> g(failureMutex);
            if (!failure)
                failure = std::current_exception();
            // Moves the counter to the end so that the other workers find nothing more to claim;
            // chunks already begun still run to their end.
            next.store(count);
        }
    };
    executor->For(threads, [&](int) { work(); });
    // Read without the lock, which relies on For returning after the workers are done. The first
    // exception caught goes on to the caller; later ones are dropped.
    if (failure)
        std::rethrow_exception(failure);
}

namespace {
// The K smallest values seen, ascending: a value enters while the list is
// short, else only when the largest kept is strictly greater.
class SmallestList {
public:
    // The slots belong to the caller and must hold K values. K must be at least 1, since a full
    // list looks at slot K - 1.
    SmallestList(double* slots, int K) : m_slots(slots), m_K(K) {}
    void Add(double d)
    {
        if (m_size < m_K) {
            int k = m_size++;
            while (k > 0 && m_slots[k - 1] > d) {
                m_slots[k] = m_slots[k - 1];
                --k;
            }
            m_slots[k] = d;
        } else if (m_slots[m_K - 1] > d) {
            // Starts at the last slot, so the largest value is overwritten: with K = 3 and 2, 5, 9
            // kept, adding 4 shifts 5 over the 9 and leaves 2, 4, 5.
            int k = m_K - 1;
            while (k > 0 && m_slots[k - 1] > d) {
                m_slots[k] = m_slots[k - 1];
                --k;
            }
            m_slots[k] = d;
        }
    }
    int Size() const { return m_size; }
    bool Full() const { return m_size == m_K; }
    // Needs at least one value in the list; on an empty one it would read before the first slot.
    double Last() const { return m_slots[m_size - 1]; }

private:
    double* m_slots;
    int m_K;
    int m_size = 0;
};

// Points bucketed in a grid of square cells, about two points per cell
// (built on the executor's workers).
class PointGrid {
public:
    PointGrid(const CPointSet& set, CExecutor& executor) : m_buckets(set, 2.0, &executor) {}

    // The K smallest distances from point `self` (at x, y) to the other
    // points; the direct distance is worked out here, as EuclideanDistance
    // works it out, without a call for each point.
    void Nearest(DistanceFunc func, int self, double x, double y, SmallestList& list) const
    {
        if (KindOfDistance(func) == DistanceKind::Euclidean && !func.Network())
            Search(
                [](double x1, double y1, double x2, double y2) {
                    const double dx = x1 - x2;
                    const double dy = y1 - y2;
                    return std::sqrt(dx * dx + dy * dy);
                },
                self, x, y, list);
        else
            Search(func, self, x, y, list);
    }

private:
    // Templated so that the direct distance can be inlined. The search may stop once the list is
    // full and its largest value is no more than the bound: a point not yet seen is at least that
    // far, and an equal value would not enter anyway. Full is tested first because Last needs a
    // value. A list that cannot fill never stops the search.
    template <class Distance> void Search(Distance distance, int self, double x, double y, SmallestList& list) const
    {
        m_buckets.SearchRings(
            x, y,
            [&](int k) {
                // Compared by index and not by position, so another point at the same place still
                // counts, with distance 0.
                if (m_buckets.Index(k) != self)
                    list.Add(distance(x, y, m_buckets.X(k), m_buckets.Y(k)));
            },
            // Every point outside the searched square lies at least the bound
            // away along x or y (both distances are at least that).
            [&](double bound) { return list.Full() && list.Last() <= bound; });
    }

    CPointBuckets m_buckets;
};

// Both kinds are never less than the difference in x or in y alone, which is what the stopping
// bound of the grid search rests on.
bool IsIndexable(DistanceFunc func)
{
    const DistanceKind kind = KindOfDistance(func);
    return kind == DistanceKind::Euclidean || kind == DistanceKind::Manhattan;
}

// The two points farthest apart in a straight line are corners of the convex hull, so only those
// are compared. A missing hull or one of a single point gives 0.
double HullDiameter(const CPointSet& set, DistanceFunc func)
{
    std::unique_ptr<CPointSet> hull = ConvexHull(set);
    const int h = hull ? hull->GetCount() : 0;
    double best = 0.0;
    if (h <= 1)
        return 0.0;
    auto d = [&](int a, int b) {
        const CDataPoint* p = hull->GetPoint(a);
        const CDataPoint* q = hull->GetPoint(b);
        return func(p->x, p->y, q->x, q->y);
    };
    // Up to this size every pair of corners is tried, at most 3000 * 2999 / 2 = 4,498,500
    // distances.
    if (h <= 3000) {
        for (int a = 0; a < h; ++a)
            for (int b = a + 1; b < h; ++b)
                best = std::max(best, d(a, b));
        return best;
    }
    // Rotating calipers over the hull's antipodal pairs.
    auto area = [&](int a, int b, int c) {
        // The remainders let i + 1 and j + 1 run past the last corner and wrap to the first.
        const CDataPoint* p = hull->GetPoint(a % h);
        const CDataPoint* q = hull->GetPoint(b % h);
        const CDataPoint* r = hull->GetPoint(c % h);
        return std::fabs(Orientation(p->x, p->y, q->x, q->y, r->x, r->y));
    };
    // j is carried from one edge to the next and not reset: as the edge turns, the corner farthest
    // from it moves round the hull in the same direction. Both ends of the edge are then measured
    // against that corner.
    int j = 1;
    for (int i = 0; i < h; ++i) {
        // At most one turn: areas that overflowed compare in no useful way.
        for (int step = 0; step < h && area(i, i + 1, j + 1) > area(i, i + 1, j); ++step)
            j = (j + 1) % h;
        best = std::max({best, d(i, j % h), d((i + 1) % h, j % h)});
    }
    return best;
}

// A Manhattan distance is the larger of the differences in x + y and in x - y, so a farthest pair
// includes one of the four extreme points. For (0, 0), (3, 1) and (1, 4) the sums are 0, 4, 5 and
// the differences 0, 2, -3; both ranges give 5. The extremes are measured against all points
// through func, so the result is a distance func returned and not a range worked out here.
double ManhattanDiameter(const CPointSet& set, DistanceFunc func)
{
    const int n = set.GetCount();
    int hiSum = 0, loSum = 0, hiDiff = 0, loDiff = 0;
    // Starts at 1 because point 0 is the first holder of all four extremes.
    for (int i = 1; i < n; ++i) {
        const CDataPoint* p = set.GetPoint(i);
        auto sum = [&](int k) { return set.GetPoint(k)->x + set.GetPoint(k)->y; };
        auto diff = [&](int k) { return set.GetPoint(k)->x - set.GetPoint(k)->y; };
        if (p->x + p->y > sum(hiSum))
            hiSum = i;
        if (p->x + p->y < sum(loSum))
            loSum = i;
        if (p->x - p->y > diff(hiDiff))
            hiDiff = i;
        if (p->x - p->y < diff(loDiff))
            loDiff = i;
    }
    double best = 0.0;
    for (int a : {hiSum, loSum, hiDiff, loDiff})
        for (int i = 0; i < n; ++i)
            if (i != a) {
                const CDataPoint* p = set.GetPoint(i);
                const CDataPoint* q = set.GetPoint(a);
                best = std::max(best, func(q->x, q->y, p->x, p->y));
            }
    return best;
}

// Lays the coordinates out as two plain arrays for DistanceRow; position i is point i, which the
// callers need to skip a point's distance to itself.
void Coordinates(const CPointSet& set, std::vector<double>& xs, std::vector<double>& ys)
{
    xs.resize(static_cast<std::size_t>(set.GetCount()));
    ys.resize(xs.size());
    for (int i = 0; i < set.GetCount(); ++i) {
        xs[static_cast<std::size_t>(i)] = set.GetPoint(i)->x;
        ys[static_cast<std::size_t>(i)] = set.GetPoint(i)->y;
    }
}
} // namespace

bool CanIndexNearestNeighbours(const CPointSet& set)
{
    // The count is tested before point 0 is read. The first point's distance function stands for
    // the whole set.
    return set.GetCoordinateCode() == 0 && set.GetCount() > 0 && IsIndexable(set.GetPoint(0)->distanceFunc);
}

// The hull and the Manhattan extremes run on the calling thread and leave the executor unused;
// only the row scan is spread over workers.
double LargestPointDistance(const CPointSet& set, CExecutor* executor)
{
    const int n = set.GetCount();
    if (n < 2)
        return 0.0;
    const DistanceFunc func = set.GetPoint(0)->distanceFunc;
    if (set.GetCoordinateCode() == 0 && KindOfDistance(func) == DistanceKind::Euclidean)
        return HullDiameter(set, func);
    if (set.GetCoordinateCode() == 0 && KindOfDistance(func) == DistanceKind::Manhattan)
        return ManhattanDiameter(set, func);
    std::vector<double> xs, ys;
    Coordinates(set, xs, ys);
    std::mutex m;
    double best = 0.0;
    ParallelChunks(n, executor, 16, [&](int first, int last) {
        std::vector<double> row(static_cast<std::size_t>(n));
        double local = 0.0;
        for (int i = first; i < last; ++i) {
            const CDataPoint* p = set.GetPoint(i);
            DistanceRow(p->distanceFunc, p->x, p->y, xs.data(), ys.data(), static_cast<std::size_t>(n), row.data());
            for (int j = 0; j < n; ++j)
                if (j != i)
                    local = std::max(local, row[static_cast<std::size_t>(j)]);
        }
        // Taken once per chunk, after its rows are done. A maximum does not depend on the order in
        // which chunks arrive.
        std::lock_guard<std::mutex> g(m);
        best = std::max(best, local);
    });
    return best;
}

CNearestNeighbourSums ComputeNearestNeighbourSums(
    const CPointSet& set, int K, const CStudyBorder* border, CExecutor& executor, NearestNeighbourPath path)
{
    CNearestNeighbourSums sums;
    const int n = set.GetCount();
    K = std::max(1, K);
    sums.n = n;
    sums.ordersAsked = K;
    sums.orderSums.assign(static_cast<std::size_t>(K), 0.0);
    if (n == 0)
        return sums;
    bool useIndex = CanIndexNearestNeighbours(set);
    // Index does not force the grid: a set that cannot be indexed still goes by rows.
    if (path == NearestNeighbourPath::Rows)
        useIndex = false;
    // A point has at most n - 1 neighbours and its border: no list is longer.
    // The lists, their sizes and the nearest distances are written by the
    // workers, each point's once (no clearing first).
    const int slots = static_cast<int>(std::min<long long>(K, static_cast<long long>(n) - 1 + (border ? 1 : 0)));
    // Point i owns max(slots, 1) values from i times that width. Five points with K = 10 and a
    // border have 5 slots each, four neighbours and the border, so 25 values in all. The width
    // stays at least 1 for a lone point without a border.
    const std::unique_ptr<double[]> lists(
        new double[static_cast<std::size_t>(n) * static_cast<std::size_t>(std::max(slots, 1))]);
    const std::unique_ptr<int[]> sizes(new int[static_cast<std::size_t>(n)]);
    const std::unique_ptr<double[]> nearest(new double[static_cast<std::size_t>(n)]); // nearest other point
    std::vector<double> farthest(useIndex ? 0 : static_cast<std::size_t>(n), 0.0);      // rows only

    // The largest distance between two points (from the hull), on a thread
    // of its own while the grid is built and the lists are found, when the
    // run has more than one worker: the same number, out of the serial part.
    double largest = 0.0;
    // Declared after largest, so that when an exception unwinds the function the crew is destroyed
    // before the variable its thread writes to.
    CWorkerCrew largestCrew;
    bool largestStarted = false;
    if (useIndex && n > 1 && executor.Workers() > 1) {
        try {
            largestCrew = CExecutor::Start(1, [&](int) { largest = LargestPointDistance(set, nullptr); });
            largestStarted = true;
        } catch (const CExecutorError&) {
            // No thread to spare: found after the lists, as on one worker.
        }
    }

    std::vector<double> xs, ys;
    std::unique_ptr<PointGrid> grid;
    if (useIndex) {
        grid = std::make_unique<PointGrid>(set, executor);
    } else {
        Coordinates(set, xs, ys);
    }

    // A row costs n distances for each point, a grid search usually far fewer, hence the smaller
    // chunks for rows.
    ParallelChunks(n, &executor, useIndex ? 256 : 8, [&](int first, int last) {
        std::vector<double> row;
        std::vector<double> points(static_cast<std::size_t>(std::max(slots, 1)));
        if (!useIndex)
            row.resize(static_cast<std::size_t>(n));
        for (int i = first; i < last; ++i) {
            const CDataPoint* p = set.GetPoint(i);
            // The point's K nearest other points first.
            const int pointSlots = std::min(slots, n - 1);
            SmallestList neighbours(points.data(), std::max(pointSlots, 1));
            // A lone point has no neighbours to look for; its list stays empty although it has
            // room for one value.
            if (pointSlots > 0) {
                if (useIndex) {
                    grid->Nearest(p->distanceFunc, i, p->x, p->y, neighbours);
                } else {
                    DistanceRow(p->distanceFunc, p->x, p->y, xs.data(), ys.data(), static_cast<std::size_t>(n),
                                row.data());
                    double far = 0.0;
                    for (int j = 0; j < n; ++j) {
                        if (j == i)
                            continue;
                        const double d = row[static_cast<std::size_t>(j)];
                        far = std::max(far, d);
                        neighbours.Add(d);
                    }
                    farthest[static_cast<std::size_t>(i)] = far;
                }
            }
            // Taken before the border is mixed in, so minDistance stays a distance between points.
            // DBL_MAX marks a lone point and is not used below, where n > 1 is required.
            nearest[static_cast<std::size_t>(i)] = neighbours.Size() > 0 ? points[0] : DBL_MAX;
            // Then the border, which takes the place of a farther neighbour.
            SmallestList list(&lists[static_cast<std::size_t>(i) * static_cast<std::size_t>(std::max(slots, 1))],
                              std::max(slots, 1));
            // With two slots, neighbours at 3 and 7 and the border at 5, the list ends as 3, 5. A
            // border distance of 0 or less is left out, which can make the list one shorter than
            // its slots.
            if (border) {
                const double b = border->DistanceToBorder(*p);
                if (b > 0.0)
                    list.Add(b);
            }
            for (int k = 0; k < neighbours.Size(); ++k)
                list.Add(points[static_cast<std::size_t>(k)]);
            sizes[static_cast<std::size_t>(i)] = list.Size();
        }
    });

    // The sums, in point order.
    const int width = std::max(slots, 1);
    int reached = K;
    bool first = true;
    // Done on one thread because floating-point sums change with the order of adding.
    for (int i = 0; i < n; ++i) {
        const double* list = &lists[static_cast<std::size_t>(i) * static_cast<std::size_t>(width)];
        const int size = sizes[static_cast<std::size_t>(i)];
        // The shortest list decides: sizes 3, 3 and 2 with K = 3 give 2, and the third sum then
        // covers two points only.
        reached = std::min(reached, size);
        for (int k = 0; k < size; ++k)
            sums.orderSums[static_cast<std::size_t>(k)] += list[k];
        if (size > 0) {
            sums.sum1 += list[0];
            sums.sum11 += list[0] * list[0];
        }
        if (n > 1) {
            const double d = nearest[static_cast<std::size_t>(i)];
            // The first distance is taken as it is, since the starting 0 would win every
            // comparison.
            sums.minDistance = first ? d : std::min(sums.minDistance, d);
            first = false;
        }
    }
    sums.ordersReached = reached;
    if (n > 1) {
        if (useIndex) {
            if (largestStarted) {
                // The thread writes largest, so it must have ended before the value is read.
                largestCrew.Join();
                sums.maxDistance = largest;
            } else {
                sums.maxDistance = LargestPointDistance(set, &executor);
            }
        } else {
            for (double d : farthest)
                sums.maxDistance = std::max(sums.maxDistance, d);
        }
    }
    return sums;
}
