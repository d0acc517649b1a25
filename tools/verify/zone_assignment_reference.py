#!/usr/bin/python3
"""Reference counts for the assignment of incidents to zones.

Point in polygon: shapely's Polygon/MultiPolygon.contains on the zones of the
test fixture (a square with a hole, a zone of three parts, a triangle and a
square overlapping the others), for a lattice of points that lies on no edge
(the script checks that). Nearest secondary point: numpy argmin over scipy
cdist (ties go to the lowest index, as argmin does) for the same lattice and
a few secondary points, direct and Manhattan distance.

Kept in tests/routines/description/ZoneAssignmentTest.cpp.
Run: /usr/bin/python3 tools/verify/zone_assignment_reference.py

With the argument "examples": the checked values of the example distance
session (examples/distance.script, tests/routines/description/page/
DistanceSessionTest.cpp) from the example files: the incidents per zone by
nearest centroid (cdist argmin) and by shapely contains on examples/zones.shp
(read with OGR), the weighted counts, and the nearest-neighbour order means
for K = 5 with the rectangular border (the bounding box of the incidents).
"""
import os
import sys

import numpy as np
from scipy.spatial.distance import cdist
from shapely.geometry import MultiPolygon, Point, Polygon

ZONES = [
    Polygon([(0, 0), (10, 0), (10, 10), (0, 10)], [[(3, 3), (6, 3), (6, 6), (3, 6)]]),
    MultiPolygon([Polygon([(12, 0), (15, 0), (15, 4), (12, 4)]), Polygon([(12, 6), (15, 6), (15, 10), (12, 10)]),
                  Polygon([(0, 21), (3, 21), (3, 24), (0, 24)])]),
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


def examples():
    from dbfread import DBF
    from osgeo import ogr
    from shapely import wkb

    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
    inc = np.array([(r['X'], r['Y']) for r in DBF(os.path.join(here, 'incidents.dbf'))], dtype=float)
    cen = list(DBF(os.path.join(here, 'zone_centroids.dbf')))
    rates = [r['RATE'] for r in DBF(os.path.join(here, 'zone_rates.dbf'))]
    sec = np.array([(r['X'], r['Y']) for r in cen], dtype=float)
    nearest = np.bincount(np.argmin(cdist(inc, sec), axis=1), minlength=len(sec))
    print("nearest counts", nearest.tolist())
    print("nearest weighted by POP", ["%.6f" % (c * r['POP']) for c, r in zip(nearest, cen)])
    source = ogr.Open(os.path.join(here, 'zones.shp'))  # keep it open while the layer is read
    layer = source.GetLayer()
    shapes = [wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())) for f in layer]
    counts = []
    for shape in shapes:
        n = 0
        for x, y in inc:
            p = Point(x, y)
            assert shape.boundary.distance(p) > 1e-6, (x, y)
            n += shape.contains(p)
        counts.append(n)
    print("polygon counts", counts, "outside every zone", sum(1 for x, y in inc
                                                           if not any(s.contains(Point(x, y)) for s in shapes)))
    print("polygon weighted by RATE", ["%.6f" % (c * r) for c, r in zip(counts, rates)])

    D = cdist(inc, inc)
    n = len(inc)
    minx, miny = inc.min(axis=0)
    maxx, maxy = inc.max(axis=0)
    border = np.minimum.reduce([inc[:, 0] - minx, maxx - inc[:, 0], inc[:, 1] - miny, maxy - inc[:, 1]])
    rows = []
    for i in range(n):
        d = np.delete(D[i], i)
        if border[i] > 0:
            d = np.append(d, border[i])
        rows.append(np.sort(d)[:5])
    means = np.array(rows).mean(axis=0)
    area = (maxx - minx) * (maxy - miny)
    s = np.sqrt(n / area)
    for k in range(1, 6):
        c = k / s
        for i in range(1, k + 1):
            c *= (k + i) / (4 * i)
        print("  %3d          %13.4f          %13.4f        %13.5f" % (k, means[k - 1], c, means[k - 1] / c))


if __name__ == "__main__":
    if sys.argv[1:] == ["examples"]:
        examples()
    else:
        main()
