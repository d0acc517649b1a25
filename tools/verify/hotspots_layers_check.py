#!/usr/bin/python3
"""Reads back with GDAL the hot-spot outputs of the example session
(examples/hotspots.script: nearest-neighbour hierarchical clustering of
examples/incidents.dbf, level 0.5, at least 10 points, 1.5 standard
deviations, miles) and checks them against the clusters found independently
by the port of tools/verify/hotspots_reference.py (scipy cKDTree pairs, numpy
ellipses) and scipy's ConvexHull:

- the "NNH" table (NNH<name>.dbf): one record per cluster, its order, number,
  centre, rotation, axes, area (miles) and points;
- the ellipse layer NNH1<name>.shp: one polygon per first-order cluster, its
  ID_/FEATURE/FREQ fields, a closed ring of 101 points around the centre whose
  area is that of the ellipse with full axes 2 sx m and 2 sy m drawn with 100
  segments;
- the hull layer CNNH1<name>.shp: one polygon per cluster, the convex hull of
  its members (area and ring).

Prints the values the session test keeps
(tests/routines/hotspots/page/HotSpotsSessionTest.cpp) and PASS/FAIL lines.
CI has no GDAL: run by hand after the session has written its layers:

    /usr/bin/python3 tools/verify/hotspots_layers_check.py LAYER-FOLDER [NAME]
"""
import math
import os
import sys

import numpy as np
from osgeo import ogr
from scipy.spatial import ConvexHull, cKDTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hotspots_reference import FEET_PER_MILE, QUARTER, R2D, SQRT2, PI, threshold  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
failures = 0


def check(ok, what):
    global failures
    print(('PASS ' if ok else 'FAIL ') + what)
    failures += 0 if ok else 1


def incidents():
    ds = ogr.Open(os.path.join(HERE, '..', '..', 'examples', 'incidents.dbf'))
    layer = ds.GetLayer(0)
    rows = [(f.GetField('X'), f.GetField('Y'), f.GetField('WEIGHT'), f.GetField('INTENSITY')) for f in layer]
    data = np.array(rows, dtype=float)
    return data[:, :2], data[:, 2], data[:, 3]


def ellipse(pts, weight, intensity):
    """The standard deviational ellipse of points weighing weight x
    intensity (deviations from the mean so weighted, degrees of freedom the
    sum of those weights less 2); the centre is the mean weighted by the
    weights alone."""
    w = weight * intensity
    ex, ey = (pts[:, 0] * w).sum() / w.sum(), (pts[:, 1] * w).sum() / w.sum()
    dx, dy = pts[:, 0] - ex, pts[:, 1] - ey
    sxx, syy, sxy = (dx * dx * w).sum(), (dy * dy * w).sum(), (dx * dy * w).sum()
    theta = 0.0
    if sxy != 0.0:
        theta = math.atan((sxx - syy + math.sqrt((sxx - syy) ** 2 + 4 * sxy * sxy)) / (2 * sxy))
        if theta < 0.0:
            theta += QUARTER
    total = w.sum()
    freedom = (4.0 if total == 2.0 else total) - 2.0
    c, s = math.cos(theta), math.sin(theta)
    a1 = math.sqrt((c * c * sxx - 2 * s * c * sxy + s * s * syy) / freedom) * SQRT2
    a2 = math.sqrt((s * s * sxx + 2 * s * c * sxy + c * c * syy) / freedom) * SQRT2
    mx, my = (pts[:, 0] * weight).sum() / weight.sum(), (pts[:, 1] * weight).sum() / weight.sum()
    return mx, my, theta, a1, a2, a1 * a2 * PI


def clusters(xy, t, minimum):
    """The first-order clusters with their members (the port's rules)."""
    n = len(xy)
    pairs = cKDTree(xy).query_pairs(r=t, output_type='ndarray')
    count = np.zeros(n, dtype=int)
    nbrs = [[] for _ in range(n)]
    for i, j in pairs:
        count[i] += 1
        count[j] += 1
        nbrs[i].append(j)
        nbrs[j].append(i)
    used = np.zeros(n, dtype=bool)
    out = []
    for seed in sorted([i for i in range(n) if count[i] >= minimum], key=lambda i: (-count[i], i)):
        if used[seed]:
            continue
        members = sorted([seed] + [j for j in nbrs[seed] if not used[j]])
        used[members] = True
        if len(members) >= minimum:
            out.append(members)
    return out


def main():
    folder = sys.argv[1]
    name = sys.argv[2] if len(sys.argv) > 2 else 'hotspots'
    xy, weight, intensity = incidents()
    t, _ = threshold(xy, 0.5)
    mult = 1.5
    found = clusters(xy, t, 10)
    print('n=%d T=%.6f clusters=%d' % (len(xy), t, len(found)))

    # The data sources stay open while their features are read.
    sources = [ogr.Open(os.path.join(folder, f % name)) for f in ('NNH%s.dbf', 'NNH1%s.shp', 'CNNH1%s.shp')]
    rows = [f for f in sources[0].GetLayer(0) if f.GetField('ORDER') == 1]
    check(len(rows) == len(found), 'NNH table: %d first-order records' % len(rows))
    ellipses = list(sources[1].GetLayer(0))
    hulls = list(sources[2].GetLayer(0))
    check(len(ellipses) == len(found) and len(hulls) == len(found), 'layers: %d ellipses, %d hulls' %
          (len(ellipses), len(hulls)))
    for k, members in enumerate(found):
        pts = xy[members]
        mx, my, theta, a1, a2, area = ellipse(pts, weight[members], intensity[members])
        u = FEET_PER_MILE
        want = (mx, my, theta * R2D, a1 * mult / u, a2 * mult / u, area * mult * mult / (u * u), len(members))
        row = rows[k]
        got = tuple(row.GetField(f) for f in ('MEAN_X', 'MEAN_Y', 'ROTATION', 'X_AXIS', 'Y_AXIS', 'AREA', 'POINTS'))
        check(all(abs(g - w) <= 1e-6 * max(1.0, abs(w)) for g, w in zip(got, want)),
              'NNH record %d: %s (reference %s)' % (k + 1, ', '.join('%.6f' % v for v in got), ', '.join('%.6f' % v for v in want)))
        # The ellipse: a ring of 101 points (closed), centred on the mean,
        # with the area of the inscribed 100-gon of the full-axis ellipse.
        e = ellipses[k]
        g = e.GetGeometryRef()
        ring = g.GetGeometryRef(0)
        sa, sb = a1 * mult, a2 * mult
        polygon = 0.5 * 100 * math.sin(2 * math.pi / 100) * sa * sb
        ex = np.array([ring.GetPoint(i)[:2] for i in range(ring.GetPointCount())])
        check(ring.GetPointCount() == 101 and abs(g.GetArea() - polygon) <= 1e-6 * polygon and
              abs(ex[:-1, 0].mean() - mx) < 1e-3 and abs(ex[:-1, 1].mean() - my) < 1e-3 and
              e.GetField('FREQ') == len(members) and e.GetField('ID_') == 'NNH1Ell%d' % (k + 1),
              'ellipse %d: %s %s points=%d ring=%d area=%.3f ft2 (100-gon %.3f)' %
              (k + 1, e.GetField('ID_'), e.GetField('FEATURE'), e.GetField('FREQ'), ring.GetPointCount(),
               g.GetArea(), polygon))
        hull = ConvexHull(pts)
        h = hulls[k]
        hg = h.GetGeometryRef()
        hring = hg.GetGeometryRef(0)
        check(abs(hg.GetArea() - hull.volume) <= 1e-6 * hull.volume and hring.GetPointCount() == len(hull.vertices) + 1 and
              h.GetField('FREQ') == len(members) and h.GetField('ID_') == 'CNNH1Hull%d' % (k + 1),
              'hull %d: %s points=%d ring=%d area=%.3f ft2 (scipy %.3f)' %
              (k + 1, h.GetField('ID_'), h.GetField('FREQ'), hring.GetPointCount(), hg.GetArea(), hull.volume))
    print('failures: %d' % failures)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
