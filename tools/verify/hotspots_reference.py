#!/usr/bin/python3
"""Reference values for the hot-spot routines' tests
(tests/routines/hotspots/HotSpotRoutinesTest.cpp), computed independently with
numpy and scipy on a fixture of three Gaussian blobs, noise and coincident
points (feet):

- the threshold distance 0.5 sqrt(A / n) - z 0.26136 / sqrt(n^2 / A) (A the
  bounding-box area) and the fixed-distance threshold;
- the pairs within the threshold by scipy.spatial.cKDTree.query_pairs(r=T)
  (inclusive: d <= T);
- neighbour counts, seeds (largest count, lowest index first), members and the
  minimum-size rule by a short port of the clustering step;
- each cluster's standard deviational ellipse by the ellipse formulas in numpy,
  the centre, rotation, axes (multiplier applied once) and area in miles;
- Mode by numpy.unique(xy, axis=0, return_counts=True, return_index=True);
- Fuzzy Mode by cKDTree.query_ball_point(xy, r, return_length=True) with the
  coincident-earlier-point rule.

The same fixture in longitude and latitude (lon = -92.4375 + x / 288200,
lat = 41.625 + y / 364567, degrees) is clustered with great-circle distances
(haversine, radius 6367449.783330617 m) over all pairs in numpy, the study
area the box in square degrees x cos(mean latitude) x 1.23476544e10 m2, and
the ellipses on the local plane (dx cos of the mean latitude, 111132.9 m a
degree), reported in miles of 1609.344 m.

With --fixture it prints the fixture as the C++ header the tests include
(tests/routines/hotspots/HotSpotFixture.h); otherwise it prints the values.
Run: /usr/bin/python3 tools/verify/hotspots_reference.py [--fixture]
"""
import math
import sys

import numpy as np
from scipy.spatial import cKDTree

FEET_PER_MILE = 5280.0
PI = 3.1415927
SQRT2 = 1.4142136
QUARTER = 1.5707954267946
R2D = 57.29581234117545
Z = {0.00001: 3.7190, 0.0001: 3.7190, 0.001: 3.0902, 0.01: 2.3263, 0.05: 1.6449, 0.1: 1.2816, 0.5: 0.0,
     0.75: -0.6745, 0.9: -1.2816, 0.95: -1.6449, 0.99: -2.3263, 0.999: -3.0902}


def fixture():
    rng = np.random.RandomState(29)
    parts = []
    for cx, cy, n in ((2000.0, 2000.0, 40), (8000.0, 3000.0, 40), (5000.0, 8000.0, 40)):
        parts.append(np.column_stack([rng.normal(cx, 250.0, n), rng.normal(cy, 250.0, n)]))
    parts.append(rng.uniform(0.0, 10000.0, (40, 2)))
    xy = np.round(np.vstack(parts), 1)
    # Coincident points: copies of earlier points, several of one location.
    copies = [3, 3, 3, 3, 50, 50, 50, 90, 90, 130]
    xy = np.vstack([xy, xy[copies]])
    return xy


def threshold(xy, p, fixed=None):
    n = len(xy)
    area = (xy[:, 0].max() - xy[:, 0].min()) * (xy[:, 1].max() - xy[:, 1].min())
    base = fixed if fixed is not None else 0.5 * math.sqrt(area / n)
    return base - Z[p] * 0.26136 / math.sqrt(n * n / area), area


def ellipse(pts):
    # Every point weighs 1 (weight x intensity); the centre is the mean.
    mx, my = pts[:, 0].mean(), pts[:, 1].mean()
    dx, dy = pts[:, 0] - mx, pts[:, 1] - my
    sxx, syy, sxy = (dx * dx).sum(), (dy * dy).sum(), (dx * dy).sum()
    theta = 0.0
    if sxy != 0.0:
        theta = math.atan((sxx - syy + math.sqrt((sxx - syy) ** 2 + 4 * sxy * sxy)) / (2 * sxy))
        if theta < 0.0:
            theta += QUARTER
    w = float(len(pts))
    freedom = (4.0 if w == 2.0 else w) - 2.0
    c, s = math.cos(theta), math.sin(theta)
    a1 = math.sqrt((c * c * sxx - 2 * s * c * sxy + s * s * syy) / freedom) * SQRT2
    a2 = math.sqrt((s * s * sxx + 2 * s * c * sxy + c * c * syy) / freedom) * SQRT2
    # An axis shorter than 0.00001 mile counts as 0.1 mile.
    a1 = 0.1 * FEET_PER_MILE if a1 < 0.00001 * FEET_PER_MILE else a1
    a2 = 0.1 * FEET_PER_MILE if a2 < 0.00001 * FEET_PER_MILE else a2
    return mx, my, theta, a1, a2, a1 * a2 * PI


def cluster(xy, t, minimum, mult):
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
    clusters = []
    order = sorted([i for i in range(n) if count[i] >= minimum], key=lambda i: (-count[i], i))
    for seed in order:
        if used[seed]:
            continue
        members = sorted([seed] + [j for j in nbrs[seed] if not used[j]])
        used[members] = True
        if len(members) < minimum:
            continue
        mx, my, theta, a1, a2, area = ellipse(xy[members])
        u = FEET_PER_MILE
        clusters.append((mx, my, theta * R2D, a1 * mult / u, a2 * mult / u, area * mult * mult / (u * u), len(members)))
    return len(pairs), clusters


def mode(xy):
    _, first, counts = np.unique(xy, axis=0, return_counts=True, return_index=True)
    return sorted(zip(counts, first), key=lambda c: (-c[0], c[1]))


def fuzzy(xy, r):
    tree = cKDTree(xy)
    lengths = tree.query_ball_point(xy, r, return_length=True)
    _, first_of = np.unique(xy, axis=0, return_inverse=True)
    out = []
    seen = set()
    for i in range(len(xy)):
        key = (xy[i, 0], xy[i, 1])
        if key in seen:  # a coincident earlier point reported the location
            continue
        seen.add(key)
        out.append((int(lengths[i]), i))
    return sorted(out, key=lambda c: (-c[0], c[1]))


DEG = 0.01745328251994
RADIUS = 6367449.783330617


def lonlat(xy):
    return np.column_stack([-92.4375 + xy[:, 0] / 288200.0, 41.625 + xy[:, 1] / 364567.0])


def lonlat_clusters(ll, p, minimum, mult):
    n = len(ll)
    area = (ll[:, 0].max() - ll[:, 0].min()) * (ll[:, 1].max() - ll[:, 1].min()) * \
        math.cos(ll[:, 1].mean() * DEG) * 1.23476544e10
    t = 0.5 * math.sqrt(area / n) - Z[p] * 0.26136 / math.sqrt(n * n / area)
    lon = np.where(ll[:, 0] < 0, ll[:, 0] + 360.0, ll[:, 0]) * DEG
    lat = ll[:, 1] * DEG
    s1 = np.sin((lon[None, :] - lon[:, None]) * 0.5)
    s2 = np.sin((lat[None, :] - lat[:, None]) * 0.5)
    h = np.minimum(s1 * s1 * np.cos(lat[None, :]) * np.cos(lat[:, None]) + s2 * s2, 1.0)
    d = 2.0 * np.arcsin(np.sqrt(h)) * RADIUS
    close = (d <= t) & ~np.eye(n, dtype=bool)
    count = close.sum(axis=1)
    used = np.zeros(n, dtype=bool)
    out = []
    for seed in sorted([i for i in range(n) if count[i] >= minimum], key=lambda i: (-count[i], i)):
        if used[seed]:
            continue
        members = sorted([seed] + [j for j in np.nonzero(close[seed])[0] if not used[j]])
        used[members] = True
        if len(members) < minimum:
            continue
        pts = ll[members]
        mx, my = pts[:, 0].mean(), pts[:, 1].mean()
        dx = np.cos((pts[:, 1] + my) / 2 * DEG) * (pts[:, 0] - mx) * 111132.9
        dy = (pts[:, 1] - my) * 111132.9
        sxx, syy, sxy = (dx * dx).sum(), (dy * dy).sum(), (dx * dy).sum()
        theta = 0.0
        if sxy != 0.0:
            theta = math.atan((sxx - syy + math.sqrt((sxx - syy) ** 2 + 4 * sxy * sxy)) / (2 * sxy))
            if theta < 0.0:
                theta += QUARTER
        w = float(len(pts))
        freedom = (4.0 if w == 2.0 else w) - 2.0
        c, s = math.cos(theta), math.sin(theta)
        a1 = math.sqrt((c * c * sxx - 2 * s * c * sxy + s * s * syy) / freedom) * SQRT2
        a2 = math.sqrt((s * s * sxx + 2 * s * c * sxy + c * c * syy) / freedom) * SQRT2
        u = 1609.344
        out.append((mx, my, theta * R2D, a1 * mult / u, a2 * mult / u, a1 * a2 * PI * mult * mult / (u * u),
                    len(members)))
    return area, t, int(close.sum() // 2), out


def main():
    xy = fixture()
    if '--fixture' in sys.argv:
        print('#pragma once')
        print('// The hot-spot fixture: three Gaussian blobs, noise and coincident points (feet),')
        print('// made by tools/verify/hotspots_reference.py --fixture.')
        print('inline constexpr double kHotSpotFixture[][2] = {')
        for x, y in xy:
            print('    {%r, %r},' % (float(x), float(y)))
        print('};')
        return
    print('n', len(xy))
    for p, minimum, mult in ((0.5, 10, 1.0), (0.1, 5, 1.5), (0.5, 3, 2.0)):
        t, area = threshold(xy, p)
        npairs, cl = cluster(xy, t, minimum, mult)
        print('p=%g min=%d mult=%g  A=%.17g T=%.17g pairs=%d clusters=%d' % (p, minimum, mult, area, t, npairs, len(cl)))
        for c in cl:
            print('  {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %d},' % c)
    t, _ = threshold(xy, 0.5, fixed=0.1 * FEET_PER_MILE)
    npairs, cl = cluster(xy, t, 10, 1.0)
    print('fixed 0.1 mile: T=%.17g pairs=%d clusters=%d' % (t, npairs, len(cl)))
    for c in cl:
        print('  {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %d},' % c)
    ll = lonlat(xy)
    for p, minimum, mult in ((0.5, 10, 1.0), (0.1, 5, 1.5)):
        area, t, npairs, cl = lonlat_clusters(ll, p, minimum, mult)
        print('lon/lat p=%g min=%d mult=%g  A=%.17g T=%.17g pairs=%d clusters=%d' %
              (p, minimum, mult, area, t, npairs, len(cl)))
        for c in cl:
            print('  {%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %d},' % c)
    m = mode(xy)
    print('mode results', len(m), 'top', [(int(c), int(i)) for c, i in m[:6]])
    for r in (0.0, 0.1 * FEET_PER_MILE):
        f = fuzzy(xy, r)
        print('fuzzy r=%g results %d top %s' % (r, len(f), f[:6]))


if __name__ == '__main__':
    main()
