"""Reference values of the local statistics of zones computed with numpy and
scipy: the variance of the local Moran I_i over all 720 permutations of a
6-zone fixture (the first six zones of tests/routines/hotspots/ZoneFixture.h,
weights 1/d) beside the variance under randomisation, and the chi-square
bound of the uniform-permutation test (24 permutations of 4 zones).

Run: /usr/bin/python3 tools/verify/zones_reference.py
"""
import itertools

import numpy as np
from scipy import stats

X = [1000, 1900, 2400, 3100, 900, 4200, 3600, 2000, 4700, 2800, 2400, 5200]
Y = [2000, 3200, 1800, 3300, 4100, 1200, 2500, 3900, 3800, 600, 1800, 2300]
V = [12, 30, 7, 45, 3, 18, 52, 9, 26, 14, 21, 38]


def weights(x, y):
    xy = np.column_stack([x, y]).astype(float)
    d = np.sqrt(((xy[:, None, :] - xy[None, :, :]) ** 2).sum(-1))
    with np.errstate(divide="ignore"):
        w = np.where(d > 0, 1.0 / d, 0.0)
    return w


def local_moran(v, w):
    z = v - v.mean()
    m2 = (z ** 2).mean()
    return z * (w @ z) / m2


def read_zones(path):
    """ZONEID, X, Y, COUNT of examples/hotspot_zones.dbf (tools/examples/hotspots.py)."""
    import struct
    data = open(path, 'rb').read()
    count, header, length = struct.unpack('<IHH', data[4:12])
    fields = []
    at = 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b'\0')[0].decode()
        fields.append((name, data[at + 16]))
        at += 32
    rows = []
    for r in range(count):
        rec = data[header + r * length + 1: header + (r + 1) * length]
        row, pos = {}, 0
        for name, width in fields:
            row[name] = rec[pos:pos + width].decode().strip()
            pos += width
        rows.append(row)
    return rows


def zonal_clusters(rows, threshold, minimum_points):
    """First-order zonal clusters: seeds by COUNT x neighbour count (count >= 3),
    members the unused zones within the threshold, kept with 3 zones and the
    minimum of points."""
    x = np.array([float(r['X']) for r in rows])
    y = np.array([float(r['Y']) for r in rows])
    v = np.array([float(r['COUNT']) for r in rows])
    d = np.sqrt((x[:, None] - x[None, :]) ** 2 + (y[:, None] - y[None, :]) ** 2)
    near = (d <= threshold) & ~np.eye(len(x), dtype=bool)
    count = near.sum(axis=1)
    seeds = [i for i in range(len(x)) if count[i] >= 3]
    seeds.sort(key=lambda i: -v[i] * count[i])
    used = np.zeros(len(x), dtype=bool)
    clusters = []
    for s in seeds:
        if used[s]:
            continue
        members = [j for j in range(len(x)) if not used[j] and (j == s or d[s, j] <= threshold)]
        used[members] = True
        if len(members) >= 3 and v[members].sum() >= minimum_points:
            clusters.append((x[members].mean(), y[members].mean(), v[members].sum(), len(members)))
    return clusters


def main():
    n = 6
    x, y, v = np.array(X[:n]), np.array(Y[:n]), np.array(V[:n], dtype=float)
    w = weights(x, y)
    values = np.array([local_moran(v[list(p)], w) for p in itertools.permutations(range(n))])
    print("exhaustive_mean", ", ".join("%.17g" % a for a in values.mean(axis=0)))
    print("exhaustive_var", ", ".join("%.17g" % a for a in values.var(axis=0)))
    z = v - v.mean()
    m2 = (z ** 2).mean()
    b2 = (z ** 4).mean() / m2 ** 2
    wi = w.sum(axis=1)
    v2 = (w ** 2).sum(axis=1)
    a = (n - b2) / (n - 1)
    b = (2 * b2 - n) / ((n - 1) * (n - 2))
    print("ruled_var", ", ".join("%.17g" % s for s in a * v2 + b * (wi ** 2 - v2) - (wi / (n - 1)) ** 2))
    print("part_var", ", ".join("%.17g" % s for s in a * v2 + b * wi ** 2 - (wi / (n - 1)) ** 2))
    print("chi2_24_perms_0.999", "%.10g" % stats.chi2.ppf(0.999, 23))
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    rows = read_zones(os.path.join(here, '..', '..', 'examples', 'hotspot_zones.dbf'))
    # examples/hotspot_zones.param: fixed distance 1 mile (5280 ft), level 0.5, minimum 10.
    for k, (mx, my, points, zones) in enumerate(zonal_clusters(rows, 5280.0, 10)):
        print("example_znnh_cluster_%d" % (k + 1), "%.10f %.10f %.0f %d" % (mx, my, points, zones))


if __name__ == "__main__":
    main()
