/*
 * Measures a polygon ring's signed area and, when it is positive, reverses the ring in place so
 * that it runs clockwise, and builds rectangle rings already in that order.
 */
#include "data/geometry/Ring.h"

#include <utility>

// The clockwise unit square (0,0), (0,1), (1,1), (1,0) sums to -2. A repeated closing point adds
// 0, so open and closed rings agree.
double RingArea2(const double* points, int first, int end)
{
    double sum = 0.0;
    for (int i = first; i < end; ++i) {
        const int j = (i + 1 < end) ? i + 1 : first;
        sum += points[2 * i] * points[2 * j + 1] - points[2 * j] * points[2 * i + 1];
    }
    return sum;
}

void ReverseRing(double* points, int first, int end)
{
    for (int a = first, b = end - 1; a < b; ++a, --b) {
        std::swap(points[2 * a], points[2 * b]);
        std::swap(points[2 * a + 1], points[2 * b + 1]);
    }
}

bool OrientClockwise(std::vector<double>& points)
{
    const int count = static_cast<int>(points.size() / 2);
    if (RingArea2(points.data(), 0, count) <= 0.0)
        return false;
    ReverseRing(points.data(), 0, count);
    return true;
}

void MakeRectangleRing(double left, double bottom, double right, double top, double ring[10])
{
    const double r[10] = {left, bottom, left, top, right, top, right, bottom, left, bottom};
    for (int i = 0; i < 10; ++i)
        ring[i] = r[i];
}
