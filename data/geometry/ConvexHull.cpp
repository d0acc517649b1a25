#include "data/geometry/ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "data/DataPoint.h"
#include "data/PointSet.h"

double Orientation(double x1, double y1, double x2, double y2, double x3, double y3)
{
    return x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
}

double Orientation(const CDataPoint& p1, const CDataPoint& p2, const CDataPoint& p3)
{
    return Orientation(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
}

namespace {
bool SameLocation(const CDataPoint& a, const CDataPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// The cycle of hull vertices; nodes are never reused, unlinked ones stay in
// the array unreachable.
class HullCycle {
public:
    explicit HullCycle(std::size_t capacity) { m_nodes.reserve(capacity); }

    int Add(const CDataPoint* point)
    {
        CHullVertex node;
        node.point = point;
        node.previous = node.next = static_cast<int>(m_nodes.size());
        m_nodes.push_back(node);
        return node.next;
    }
    // Links the unlinked node between a and its next node.
    void LinkAfter(int a, int node)
    {
        const int b = m_nodes[a].next;
        m_nodes[node].previous = a;
        m_nodes[node].next = b;
        m_nodes[a].next = node;
        m_nodes[b].previous = node;
        ++m_size;
    }
    void Unlink(int node)
    {
        const int a = m_nodes[node].previous, b = m_nodes[node].next;
        m_nodes[a].next = b;
        m_nodes[b].previous = a;
        --m_size;
    }
    int Size() const { return m_size; }
    const CHullVertex& operator[](int node) const { return m_nodes[node]; }
    const CDataPoint& Point(int node) const { return *m_nodes[node].point; }

private:
    std::vector<CHullVertex> m_nodes;
    int m_size = 1;
};
} // namespace

namespace {
// Whether an orientation computed in floating point has the sign of the exact
// one: its magnitude exceeds a bound on the rounding errors of the three
// products and two sums (with room to spare, and for underflow).
bool SignIsCertain(double x1, double y1, double x2, double y2, double x3, double y3, double orientation)
{
    constexpr double kErrorFactor = 8.0 * 0x1p-53;
    const double size = std::fabs(x1 * (y2 - y3)) + std::fabs(x2 * (y3 - y1)) + std::fabs(x3 * (y1 - y2));
    return std::fabs(orientation) > kErrorFactor * size + 8.0 * std::numeric_limits<double>::denorm_min();
}

// a + b = x + y exactly (x the rounded sum).
inline void TwoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bv = x - a, av = x - bv;
    y = (a - av) + (b - bv);
}

// a - b = x + y exactly.
inline void TwoDiff(double a, double b, double& x, double& y)
{
    x = a - b;
    const double bv = a - x, av = x + bv;
    y = (a - av) + (bv - b);
}

// The sign of the orientation in exact arithmetic: each term x (u - v) as
// four doubles (the difference and the products split exactly, the products
// by a fused multiply-add), summed into an expansion whose largest nonzero
// component has the sum's sign.
int ExactOrientationSign(double x1, double y1, double x2, double y2, double x3, double y3)
{
    double parts[12];
    int m = 0;
    auto term = [&](double x, double u, double v) {
        double d = 0.0, dl = 0.0;
        TwoDiff(u, v, d, dl);
        const double p = x * d, q = x * dl;
        parts[m++] = std::fma(x, d, -p);
        parts[m++] = p;
        parts[m++] = std::fma(x, dl, -q);
        parts[m++] = q;
    };
    term(x1, y2, y3);
    term(x2, y3, y1);
    term(x3, y1, y2);
    double expansion[12];
    int size = 0;
    for (int k = 0; k < m; ++k) {
        double carry = parts[k];
        for (int j = 0; j < size; ++j) {
            double sum = 0.0, error = 0.0;
            TwoSum(carry, expansion[j], sum, error);
            expansion[j] = error;
            carry = sum;
        }
        expansion[size++] = carry;
    }
    for (int k = size - 1; k >= 0; --k)
        if (expansion[k] != 0.0)
            return expansion[k] > 0.0 ? 1 : -1;
    return 0;
}
} // namespace

int OrientationSign(double x1, double y1, double x2, double y2, double x3, double y3)
{
    const double o = Orientation(x1, y1, x2, y2, x3, y3);
    if (SignIsCertain(x1, y1, x2, y2, x3, y3, o))
        return o > 0.0 ? 1 : -1;
    if (!std::isfinite(o))
        return o > 0.0 ? 1 : o < 0.0 ? -1 : 0;
    return ExactOrientationSign(x1, y1, x2, y2, x3, y3);
}

int OrientationSign(const CDataPoint& p1, const CDataPoint& p2, const CDataPoint& p3)
{
    return OrientationSign(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
}

namespace {
// Finds, for each new point, the first edge from the start (counter-clockwise)
// that the point lies outside of, as the walk over the whole hull finds it:
// the same orientations, evaluated the same way.
//
// The hull's vertices are kept in order of their angle around a centre inside
// the first triangle (the hull only grows, so the centre stays inside). The
// edge in whose angle a point lies, and its neighbours, are the only edges a
// point can lie outside of: the edges visible from a point outside a convex
// polygon form one chain through that edge, and every other edge has the
// point strictly on its inner side. The locator examines edges outward from
// the point's edge until, on both sides, two edges in a row have the point
// inside by more than rounding can change; among the edges examined, those
// the computed orientation puts the point outside of are the walk's
// candidates, taken in the walk's order from the start. When the centre is
// not certainly inside the first triangle, or the examined edges go all
// round the hull, the locator walks.
class HullLocator {
public:
    HullLocator(const HullCycle& cycle, int start) : m_cycle(cycle)
    {
        const CDataPoint& a = cycle.Point(start);
        const CDataPoint& b = cycle.Point(cycle[start].next);
        const CDataPoint& c = cycle.Point(cycle[cycle[start].next].next);
        m_cx = (a.x + b.x + c.x) / 3.0;
        m_cy = (a.y + b.y + c.y) / 3.0;
        m_enabled = Inside(a, b) && Inside(b, c) && Inside(c, a);
        if (!m_enabled)
            return;
        int v = start;
        do {
            Insert(v);
            v = cycle[v].next;
        } while (v != start);
    }

    // The vertex starting that edge, or -1 when the point is inside.
    int FirstEdgeOutside(const CDataPoint& p, int start)
    {
        if (!m_enabled)
            return Walk(p, start);
        // The vertex whose angle is the largest not above the point's.
        auto it = m_byAngle.upper_bound({Angle(p.x, p.y), std::numeric_limits<int>::max()});
        if (it == m_byAngle.begin())
            it = m_byAngle.end();
        const int located = std::prev(it)->second;

        // Edges examined, each by its first vertex, in counter-clockwise order:
        // backwards into m_before, forwards (from the located edge) into m_after.
        m_before.clear();
        m_after.clear();
        const int size = m_cycle.Size();
        int examined = 0;
        bool visible = false;
        // The edges from v on, one way round, until two in a row are
        // certainly inside; false when the walk has to decide instead.
        const auto examine = [&](int v, bool forwards, std::vector<Edge>& edges) {
            for (int certainRun = 0; certainRun < 2; v = forwards ? m_cycle[v].next : m_cycle[v].previous) {
                if (++examined > size - 2)
                    return false;
                const Edge e = Examine(v, p);
                visible |= e.outside;
                certainRun = e.certainlyInside ? certainRun + 1 : 0;
                edges.push_back(e);
            }
            return true;
        };
        if (!examine(located, true, m_after) || !examine(m_cycle[located].previous, false, m_before))
            return Walk(p, start);
        if (!visible)
            return -1;
        // The examined edges in counter-clockwise order; the walk meets those
        // from the start onwards first when the start is among them.
        m_order.assign(m_before.rbegin(), m_before.rend());
        m_order.insert(m_order.end(), m_after.begin(), m_after.end());
        std::size_t from = 0;
        for (std::size_t k = 0; k < m_order.size(); ++k)
            if (m_order[k].vertex == start)
                from = k;
        for (std::size_t k = 0; k < m_order.size(); ++k) {
            const Edge& e = m_order[(from + k) % m_order.size()];
            if (e.outside)
                return e.vertex;
        }
        return -1;
    }

    // The point's node joined the hull and the removed nodes left it.
    void Update(int added, const std::vector<int>& removed)
    {
        if (!m_enabled)
            return;
        for (const int v : removed)
            m_byAngle.erase({m_angles[static_cast<std::size_t>(v)], v});
        Insert(added);
    }

private:
    struct Edge {
        int vertex;
        bool outside;
        bool certainlyInside;
    };

    Edge Examine(int v, const CDataPoint& p) const
    {
        const CDataPoint& a = m_cycle.Point(v);
        const CDataPoint& b = m_cycle.Point(m_cycle[v].next);
        const double o = Orientation(a, b, p);
        if (SignIsCertain(a.x, a.y, b.x, b.y, p.x, p.y, o))
            return {v, o < 0.0, o > 0.0};
        return {v, ExactOrientationSign(a.x, a.y, b.x, b.y, p.x, p.y) < 0, false};
    }

    int Walk(const CDataPoint& p, int start) const
    {
        int u = start;
        do {
            const int next = m_cycle[u].next;
            if (OrientationSign(m_cycle.Point(u), m_cycle.Point(next), p) < 0)
                return u;
            u = next;
        } while (u != start);
        return -1;
    }

    bool Inside(const CDataPoint& a, const CDataPoint& b) const
    {
        const double o = Orientation(a.x, a.y, b.x, b.y, m_cx, m_cy);
        return o > 0.0 && SignIsCertain(a.x, a.y, b.x, b.y, m_cx, m_cy, o);
    }

    // A number that grows with the angle of (x, y) around the centre, 0 up to
    // 4 (no trigonometry); 0 at the centre itself.
    double Angle(double x, double y) const
    {
        const double dx = x - m_cx, dy = y - m_cy;
        const double sum = std::fabs(dx) + std::fabs(dy);
        if (!(sum > 0.0))
            return 0.0;
        if (dy >= 0.0)
            return dx >= 0.0 ? dy / sum : 2.0 - dy / sum;
        return dx < 0.0 ? 2.0 - dy / sum : 4.0 + dy / sum;
    }

    void Insert(int v)
    {
        const std::size_t k = static_cast<std::size_t>(v);
        if (m_angles.size() <= k)
            m_angles.resize(k + 1 + k / 2);
        const CDataPoint& p = m_cycle.Point(v);
        m_angles[k] = Angle(p.x, p.y);
        m_byAngle.insert({m_angles[k], v});
    }

    const HullCycle& m_cycle;
    double m_cx = 0.0, m_cy = 0.0;
    bool m_enabled = false;
    std::vector<double> m_angles;
    std::set<std::pair<double, int>> m_byAngle;
    std::vector<Edge> m_before, m_after, m_order;
};
} // namespace

namespace {
// An array of n values of a trivial type, not initialised (the working
// arrays of a large set are written before they are read).
template <class T>
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(std::size_t n) : m_data(n ? std::make_unique_for_overwrite<T[]>(n) : nullptr), m_size(n) {}
    T& operator[](std::size_t k) { return m_data[k]; }
    const T& operator[](std::size_t k) const { return m_data[k]; }
    T* begin() { return m_data.get(); }
    T* end() { return m_data.get() + m_size; }
    const T* begin() const { return m_data.get(); }
    const T* end() const { return m_data.get() + m_size; }
    std::size_t size() const { return m_size; }
    // Keeps the first n values (n at most the size).
    void Shorten(std::size_t n) { m_size = n; }
    void Swap(Buffer& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }

private:
    std::unique_ptr<T[]> m_data;
    std::size_t m_size = 0;
};

// The orientation of a, b and (x, y) as a line through a and b:
// (ay - by) x + (bx - ax) y + (ax by - ay bx). Its rounding error stays below
// a few units of the last place of the terms' magnitudes, far below the
// margin for points whose coordinates are at most box in magnitude: above the
// margin, (x, y) is certainly left of a -> b.
struct CertainLine {
    CertainLine() = default;
    CertainLine(double ax, double ay, double bx, double by, double box)
        : a(ay - by), b(bx - ax), c(ax * by - ay * bx),
          margin(1e-12 * (std::fabs(a) * box + std::fabs(b) * box + std::fabs(ax * by) + std::fabs(ay * bx)) + 1e-300)
    {
    }
    bool CertainlyLeft(double x, double y) const { return a * x + b * y + c > margin; }
    double a = 0.0, b = 0.0, c = 0.0, margin = 0.0;
};

// A key of a double whose unsigned order is the numbers' order (-0 as 0).
inline std::uint64_t OrderKey(double v)
{
    std::uint64_t bits = 0;
    const double w = v + 0.0;
    std::memcpy(&bits, &w, sizeof bits);
    return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

// The hull the walk builds, found without walking: the walk's hull is the
// hull of the points, and its start is found by following the start alone
// through the points.
//
// 1. Points certainly inside the octagon of the extreme points in eight
//    directions cannot be vertices; the others are put in (x, y, record)
//    order by a radix sort of their x keys (runs of equal x by y), and a
//    monotone chain gives the hull's locations counter-clockwise, each
//    location's first record (the walk keeps the first record it met there).
// 2. The walk's start is point 0 until a point makes it an inner point: that
//    point sees both hull edges at the start, the walk meets the start's own
//    edge first and the start leaves with the point put in its place. The
//    start's two neighbours are all that decides this; a point seeing one of
//    the two edges becomes that neighbour. A new start's neighbours are its
//    tangents to the points before it.
//
// Three points on one line among those it looks at (collinear or repeated
// points on the hull, a point on an edge of the hull as it was, the start
// ending on a line with its neighbours) give up: the caller then walks,
// whose rules for such points are its own. So does a start that changes so
// often that finding its neighbours would cost more than walking.
class SortedChainHull {
public:
    SortedChainHull(const CPointSet& set, int second, int third)
        : m_points(set.Points()), m_n(static_cast<int>(m_points.size())), m_second(second), m_third(third)
    {
    }

    // The records of the hull in the walk's output order, or none.
    std::optional<Buffer<int>> Run()
    {
        Buffer<int> chain;
        if (!Chain(chain))
            return std::nullopt;
        const int start = FollowStart();
        if (start < 0)
            return std::nullopt;
        const std::size_t h = chain.size();
        std::size_t at = h;
        for (std::size_t k = 0; k < h; ++k)
            if (Same(chain[k], start))
                at = k;
        if (at == h || chain[at] != start)
            return std::nullopt;
        // Clockwise from the start's predecessor, ending at the start.
        Buffer<int> out(h);
        for (std::size_t k = 1; k <= h; ++k)
            out[k - 1] = chain[(at + h - k) % h];
        return out;
    }

private:
    double X(std::size_t i) const { return m_points[i].x; }
    double Y(std::size_t i) const { return m_points[i].y; }
    double X(int i) const { return m_points[static_cast<std::size_t>(i)].x; }
    double Y(int i) const { return m_points[static_cast<std::size_t>(i)].y; }

    bool Same(int a, int b) const
    {
        return X(static_cast<std::size_t>(a)) == X(static_cast<std::size_t>(b)) &&
               Y(static_cast<std::size_t>(a)) == Y(static_cast<std::size_t>(b));
    }
    int Sign(int a, int b, int c) const
    {
        const std::size_t i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b), k = static_cast<std::size_t>(c);
        return OrientationSign(X(i), Y(i), X(j), Y(j), X(k), Y(k));
    }

    // The points that may be vertices, by x key (stable: record order).
    Buffer<int> Candidates()
    {
        const std::size_t n = static_cast<std::size_t>(m_n);
        // Extreme records in eight directions, counter-clockwise from east.
        int ext[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        double best[8] = {X(0), X(0) + Y(0), Y(0), Y(0) - X(0), -X(0), -X(0) - Y(0), -Y(0), X(0) - Y(0)};
        for (std::size_t i = 0; i < n; ++i) {
            const double x = X(i), y = Y(i);
            const double v[8] = {x, x + y, y, y - x, -x, -x - y, -y, x - y};
            for (int d = 0; d < 8; ++d)
                if (v[d] > best[d]) {
                    best[d] = v[d];
                    ext[d] = static_cast<int>(i);
                }
        }
        m_box = 0.0;
        for (int d : {0, 2, 4, 6})
            m_box = std::max(m_box, std::fabs(best[d]));
        // The octagon's distinct corners; a point certainly left of each of
        // its edges lies inside it (the edges wind round it), so inside the
        // hull and off its boundary.
        std::vector<int> corners;
        for (int d = 0; d < 8; ++d)
            if (corners.empty() || !Same(corners.back(), ext[d]))
                corners.push_back(ext[d]);
        while (corners.size() > 1 && Same(corners.front(), corners.back()))
            corners.pop_back();
        if (corners.size() < 3 || !std::isfinite(m_box)) {
            Buffer<int> all(n);
            for (std::size_t i = 0; i < n; ++i)
                all[i] = static_cast<int>(i);
            return SortByX(std::move(all));
        }
        const std::size_t edges = corners.size();
        CertainLine lines[8];
        for (std::size_t k = 0; k < edges; ++k) {
            const int a = corners[k], b = corners[(k + 1) % edges];
            lines[k] = CertainLine(X(a), Y(a), X(b), Y(b), m_box);
        }
        // The points left, in blocks (most sets keep few of their points).
        std::vector<int> outside;
        outside.reserve(n / 16 + 64);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = X(i), y = Y(i);
            bool inside = true;
            for (std::size_t k = 0; k < edges; ++k)
                inside &= lines[k].CertainlyLeft(x, y);
            if (!inside)
                outside.push_back(static_cast<int>(i));
        }
        Buffer<int> kept(outside.size());
        std::copy(outside.begin(), outside.end(), kept.begin());
        return SortByX(std::move(kept));
    }

    // Least significant digit first, 11 bits a pass; passes whose digit is
    // the same for every key are skipped.
    Buffer<int> SortByX(Buffer<int> order) const
    {
        const std::size_t m = order.size();
        Buffer<std::uint64_t> keys(m), keys2(m);
        Buffer<int> order2(m);
        for (std::size_t k = 0; k < m; ++k)
            keys[k] = OrderKey(X(order[k]));
        constexpr std::uint64_t kDigit = 2047;
        std::vector<std::size_t> count(kDigit + 1);
        for (int shift = 0; shift < 64; shift += 11) {
            std::fill(count.begin(), count.end(), 0);
            for (std::size_t k = 0; k < m; ++k)
                ++count[(keys[k] >> shift) & kDigit];
            if (m == 0 || count[(keys[0] >> shift) & kDigit] == m)
                continue;
            std::size_t sum = 0;
            for (std::size_t& c : count) {
                const std::size_t here = c;
                c = sum;
                sum += here;
            }
            for (std::size_t k = 0; k < m; ++k) {
                const std::size_t to = count[(keys[k] >> shift) & kDigit]++;
                keys2[to] = keys[k];
                order2[to] = order[k];
            }
            keys.Swap(keys2);
            order.Swap(order2);
        }
        // Runs of equal x by y, then record.
        for (std::size_t k = 0; k < m;) {
            std::size_t end = k + 1;
            while (end < m && keys[end] == keys[k])
                ++end;
            if (end - k > 1)
                std::stable_sort(order.begin() + k, order.begin() + end,
                                 [&](int a, int b) { return Y(static_cast<std::size_t>(a)) < Y(static_cast<std::size_t>(b)); });
            k = end;
        }
        return order;
    }

    // The hull's first records counter-clockwise (lower chain, then upper).
    bool Chain(Buffer<int>& hull)
    {
        Buffer<int> sorted = Candidates();
        // One record per location: the first.
        std::size_t distinct = 0;
        for (std::size_t k = 0; k < sorted.size(); ++k)
            if (distinct == 0 || !Same(sorted[distinct - 1], sorted[k]))
                sorted[distinct++] = sorted[k];
        sorted.Shorten(distinct);
        if (sorted.size() < 3)
            return false;
        hull = Buffer<int>(2 * sorted.size());
        std::size_t h = 0;
        auto push = [&](int p, std::size_t floor) {
            while (h >= floor + 2) {
                const int s = Sign(hull[h - 2], hull[h - 1], p);
                if (s == 0)
                    return false;
                if (s > 0)
                    break;
                --h;
            }
            hull[h++] = p;
            return true;
        };
        for (const int p : sorted)
            if (!push(p, 0))
                return false;
        const std::size_t lower = h - 1;
        for (std::size_t k = sorted.size() - 1; k-- > 0;)
            if (!push(sorted[k], lower))
                return false;
        hull.Shorten(h - 1); // the last is the first again
        return hull.size() >= 3;
    }

    // The walk's start at the end, or -1.
    int FollowStart() const
    {
        int start = 0, previous = 0, next = 0;
        const int turn = Sign(0, m_second, m_third);
        if (turn == 0)
            return -1;
        next = turn > 0 ? m_second : m_third;
        previous = turn > 0 ? m_third : m_second;
        long long budget = 8LL * m_n + 1000;
        // Most points lie certainly inside both edges at the start.
        const bool lines = std::isfinite(m_box);
        CertainLine before, after;
        auto place = [&] {
            if (lines) {
                before = CertainLine(X(previous), Y(previous), X(start), Y(start), m_box);
                after = CertainLine(X(start), Y(start), X(next), Y(next), m_box);
            }
        };
        place();
        for (int i = 1; i < m_n; ++i) {
            const double x = X(i), y = Y(i);
            if (lines && before.CertainlyLeft(x, y) && after.CertainlyLeft(x, y))
                continue;
            if (Same(i, start) || Same(i, previous) || Same(i, next))
                continue;
            const int a = Sign(previous, start, i), b = Sign(start, next, i);
            if (a == 0 || b == 0)
                return -1;
            if (a > 0 && b > 0)
                continue;
            if (a < 0 && b < 0) {
                // The start is now inside: the point takes its place, its
                // neighbours its tangents to the points so far.
                budget -= i;
                if (budget < 0 || !Tangents(i, previous, next))
                    return -1;
                start = i;
            } else if (a < 0) {
                previous = i;
            } else {
                next = i;
            }
            place();
        }
        return start;
    }

    // The tangents from point p to the points before it and the first
    // triangle: next the most clockwise, previous the most counter-clockwise.
    bool Tangents(int p, int& previous, int& next) const
    {
        int lo = 0, hi = 0;
        auto consider = [&](int q) {
            if (Same(q, p))
                return false;
            if (!Same(q, lo)) {
                const int s = Sign(p, lo, q);
                if (s == 0)
                    return false;
                if (s < 0)
                    lo = q;
            }
            if (!Same(q, hi)) {
                const int s = Sign(p, hi, q);
                if (s == 0)
                    return false;
                if (s > 0)
                    hi = q;
            }
            return true;
        };
        for (int q = 1; q < p; ++q)
            if (!consider(q))
                return false;
        if (m_third > p && !consider(m_third))
            return false;
        if (Same(lo, hi) || Sign(p, lo, hi) <= 0)
            return false;
        next = lo;
        previous = hi;
        return true;
    }

    std::span<const CDataPoint> m_points;
    double m_box = std::numeric_limits<double>::infinity(); // the largest coordinate's magnitude
    int m_n = 0;
    int m_second, m_third;
};
} // namespace

namespace {
std::unique_ptr<CPointSet> Hull(const CPointSet& set, bool walkOnly, bool* sortedChain)
{
    if (sortedChain)
        *sortedChain = false;
    const int n = set.GetCount();
    CPointSetBuilder builder(set, true);
    if (n < 4) {
        for (int i = 0; i < n; ++i)
            builder.AddRecord(*set.GetPoint(i));
        return builder.Release();
    }

    // A first triangle: point 0, the first point elsewhere and the first
    // point off the line through those two.
    const CDataPoint& first = *set.GetPoint(0);
    int second = -1;
    for (int i = 1; i < n && second < 0; ++i)
        if (!SameLocation(first, *set.GetPoint(i)))
            second = i;
    if (second < 0) {
        builder.AddRecord(first);
        return builder.Release();
    }
    int third = -1;
    for (int i = second + 1; i < n && third < 0; ++i)
        if (OrientationSign(first, *set.GetPoint(second), *set.GetPoint(i)) != 0)
            third = i;
    if (third < 0) {
        // Every point lies on one line: its two outermost points.
        const double dx = set.GetPoint(second)->x - first.x, dy = set.GetPoint(second)->y - first.y;
        int low = 0, high = 0;
        double lowest = 0.0, highest = 0.0;
        for (int i = 1; i < n; ++i) {
            const double t = (set.GetPoint(i)->x - first.x) * dx + (set.GetPoint(i)->y - first.y) * dy;
            if (t < lowest) {
                lowest = t;
                low = i;
            } else if (t > highest) {
                highest = t;
                high = i;
            }
        }
        builder.AddRecord(*set.GetPoint(low));
        builder.AddRecord(*set.GetPoint(high));
        return builder.Release();
    }

    if (const std::optional<Buffer<int>> records =
            walkOnly ? std::nullopt : SortedChainHull(set, second, third).Run()) {
        // The records as the builder would add them (x, y, weight, intensity),
        // into a new set no other thread can see yet.
        const std::span<const CDataPoint> points = set.Points();
        auto hull = std::make_unique<CPointCollector>(set);
        hull->Reserve(records->size());
        for (const int r : *records) {
            const CDataPoint& p = points[static_cast<std::size_t>(r)];
            hull->Add(p.x, p.y, p.weight, p.intensity);
        }
        hull->Finish();
        if (sortedChain)
            *sortedChain = true;
        return hull;
    }

    HullCycle cycle(static_cast<std::size_t>(n) + 2);
    int start = cycle.Add(&first);
    const int b = cycle.Add(set.GetPoint(second));
    cycle.LinkAfter(start, b);
    const int c = cycle.Add(set.GetPoint(third));
    // Counter-clockwise: start, b, c when they turn left, else start, c, b.
    if (OrientationSign(first, cycle.Point(b), cycle.Point(c)) > 0)
        cycle.LinkAfter(b, c);
    else
        cycle.LinkAfter(start, c);

    // Each point walks the hull from the start to the first edge it lies
    // outside of. The walk is the definition; the locator finds the same
    // edge by looking only near the point, falling back to the walk where it
    // cannot be sure.
    HullLocator locator(cycle, start);
    std::vector<int> removed;
    for (int i = 1; i < n; ++i) {
        const CDataPoint& p = *set.GetPoint(i);
        int u = locator.FirstEdgeOutside(p, start);
        if (u < 0)
            continue;
        int next = cycle[u].next;
        // p is outside, beyond the edge u -> next.
        const int added = cycle.Add(&p);
        cycle.LinkAfter(u, added);
        removed.clear();
        // Vertices that no longer turn left leave the hull (collinear ones
        // too); a triangle always stays.
        while (cycle.Size() > 3 && OrientationSign(cycle.Point(cycle[u].previous), p, cycle.Point(u)) >= 0) {
            const int previous = cycle[u].previous;
            cycle.Unlink(u);
            removed.push_back(u);
            if (u == start)
                start = added;
            u = previous;
        }
        while (cycle.Size() > 3 && OrientationSign(p, cycle.Point(cycle[next].next), cycle.Point(next)) >= 0) {
            const int following = cycle[next].next;
            cycle.Unlink(next);
            removed.push_back(next);
            if (next == start)
                start = following;
            next = following;
        }
        locator.Update(added, removed);
    }

    // Backwards from the start's previous vertex: clockwise, ending at the start.
    for (int v = cycle[start].previous; v != start; v = cycle[v].previous)
        builder.AddRecord(cycle.Point(v));
    builder.AddRecord(cycle.Point(start));
    return builder.Release();
}
} // namespace

std::unique_ptr<CPointSet> ConvexHull(const CPointSet& set, bool* sortedChain)
{
    return Hull(set, false, sortedChain);
}

std::unique_ptr<CPointSet> ConvexHullByWalk(const CPointSet& set)
{
    return Hull(set, true, nullptr);
}
