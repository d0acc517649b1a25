#include "data/geometry/ConvexHull.h"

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

    for (int i = 1; i < n; ++i) {
        const CDataPoint& p = *set.GetPoint(i);
        int u = start;
        do {
            int next = cycle[u].next;
            if (Orientation(cycle.Point(u), cycle.Point(next), p) < 0.0) {
                // p is outside, beyond the edge u -> next.
                const int added = cycle.Add(&p);
                cycle.LinkAfter(u, added);
                // Vertices that no longer turn left leave the hull (collinear
                // ones too); a triangle always stays.
                while (cycle.Size() > 3 && Orientation(cycle.Point(cycle[u].previous), p, cycle.Point(u)) >= 0.0) {
                    const int previous = cycle[u].previous;
                    cycle.Unlink(u);
                    if (u == start)
                        start = added;
                    u = previous;
                }
                while (cycle.Size() > 3 && Orientation(p, cycle.Point(cycle[next].next), cycle.Point(next)) >= 0.0) {
                    const int following = cycle[next].next;
                    cycle.Unlink(next);
                    if (next == start)
                        start = following;
                    next = following;
                }
                break;
            }
            u = next;
        } while (u != start);
    }

    // Backwards from the start's previous vertex: clockwise, ending at the start.
    for (int v = cycle[start].previous; v != start; v = cycle[v].previous)
        builder.AddRecord(cycle.Point(v));
    builder.AddRecord(cycle.Point(start));
    return builder.Release();
}
