#!/usr/bin/python3
"""Reference counts for the assignment of incidents to zones.

Point in polygon: shapely's Polygon/MultiPolygon.contains on the zones of the
test fixture (a square with a hole, a zone of two parts, a triangle and a
square overlapping the others), for a lattice of points that lies on no edge
(the script checks that). Nearest secondary point: numpy argmin over scipy
cdist (ties go to the lowest index, as argmin does) for the same lattice and
a few secondary points, direct and Manhattan distance.

Kept in tests/routines/description/ZoneAssignmentTest.cpp.
Run: /usr/bin/python3 tools/verify/zone_assignment_reference.py
"""
import numpy as np
from scipy.spatial.distance import cdist
from shapely.geometry import MultiPolygon, Point, Polygon

ZONES = [
    Polygon([(0, 0), (10, 0), (10, 10), (0, 10)], [[(3, 3), (6, 3), (6, 6), (3, 6)]]),
    MultiPolygon([Polygon([(12, 0), (15, 0), (15, 4), (12, 4)]), Polygon([(12, 6), (15, 6), (15, 10), (12, 10)])]),
    Polygon([(0, 12), (10, 12), (5, 20)]),
    Polygon([(8, 8), (14, 8), (14, 14), (8, 14)]),
]


def lattice():
    xs = -1.05 + 0.5 * np.arange(36)
    ys = -1.05 + 0.5 * np.arange(46)
    return [(x, y) for y in ys for x in xs]


def main():
    points = lattice()
    counts = []
    for zone in ZONES:
        n = 0
        for x, y in points:
            p = Point(x, y)
            assert zone.boundary.distance(p) > 1e-9, (x, y)
            n += zone.contains(p)
        counts.append(n)
    print("points", len(points))
    print("point in polygon counts", counts)

    xy = np.array(points)
    secondary = np.array([[0.0, 0.0], [10.0, 0.0], [5.0, 15.0], [14.0, 5.0], [5.0, 15.0]])
    for metric in ("euclidean", "cityblock"):
        nearest = np.argmin(cdist(xy, secondary, metric), axis=1)
        print("nearest", metric, np.bincount(nearest, minlength=len(secondary)).tolist())


if __name__ == "__main__":
    main()
