#include "data/geometry/ConvexHull.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <set>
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
        for (int v = located, certainRun = 0; certainRun < 2; v = m_cycle[v].next) {
            if (++examined > size - 2)
                return Walk(p, start);
            const Edge e = Examine(v, p);
            visible |= e.outside;
            certainRun = e.certainlyInside ? certainRun + 1 : 0;
            m_after.push_back(e);
        }
        for (int v = m_cycle[located].previous, certainRun = 0; certainRun < 2; v = m_cycle[v].previous) {
            if (++examined > size - 2)
                return Walk(p, start);
            const Edge e = Examine(v, p);
            visible |= e.outside;
            certainRun = e.certainlyInside ? certainRun + 1 : 0;
            m_before.push_back(e);
        }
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
        return {v, o < 0.0, o > 0.0 && SignIsCertain(a.x, a.y, b.x, b.y, p.x, p.y, o)};
    }

    int Walk(const CDataPoint& p, int start) const
    {
        int u = start;
        do {
            const int next = m_cycle[u].next;
            if (Orientation(m_cycle.Point(u), m_cycle.Point(next), p) < 0.0)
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

std::unique_ptr<CPointSet> ConvexHull(const CPointSet& set)
{
    CPointSetBuilder builder(set, true);
    const int n = set.GetCount();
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
        if (Orientation(first, *set.GetPoint(second), *set.GetPoint(i)) != 0.0)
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

    HullCycle cycle(static_cast<std::size_t>(n) + 2);
    int start = cycle.Add(&first);
    const int b = cycle.Add(set.GetPoint(second));
    cycle.LinkAfter(start, b);
    const int c = cycle.Add(set.GetPoint(third));
    // Counter-clockwise: start, b, c when they turn left, else start, c, b.
    if (Orientation(first, cycle.Point(b), cycle.Point(c)) > 0.0)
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
        while (cycle.Size() > 3 && Orientation(cycle.Point(cycle[u].previous), p, cycle.Point(u)) >= 0.0) {
            const int previous = cycle[u].previous;
            cycle.Unlink(u);
            removed.push_back(u);
            if (u == start)
                start = added;
            u = previous;
        }
        while (cycle.Size() > 3 && Orientation(p, cycle.Point(cycle[next].next), cycle.Point(next)) >= 0.0) {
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
