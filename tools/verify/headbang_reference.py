#!/usr/bin/python3
"""Reference values of head-bang smoothing (tests/routines/interpolation/
HeadBangTest.cpp keeps them), written independently of the C++ code from the
description of the procedure:

- neighbours: every other zone in index order, the first N filling the list,
  the list kept ascending by distance with a plain exchange sort (adjacent
  pairs swapped while the left one is larger), a zone nearer than the last
  entry replacing it; cross-checked against scipy.spatial.cKDTree.query with
  the ties in distance ordered by index;
- volume: neighbours sorted by value, medians of the lower and upper halves;
- rate: the weighted screens of cumulative weights and cumulative weighted
  values, an empty low screen's median being the zone's own rate, and total
  weights of 0 or less keeping the rate;
- created rate: numerator and denominator smoothed by the rate procedure with
  medians truncated to integers, the rate = num / den * baseline;
- passes: repeated from the smoothed values until nothing changes, at most 10.

With "interp" it also reads a head-bang table back with dbfread and prints the
kernel-density reference of the values on a grid (numpy sums of the Normal and
Quartic kernels). Run with /usr/bin/python3.
"""
import math
import sys

import numpy as np
from scipy.spatial import cKDTree

# The 30-zone fixture: a 6 x 5 lattice of 100 ft (ties in distance), four
# zones moved off it; value (rate, with ties), weight (population),
# count, numerator, denominator.
def fixture():
    zones = []
    for k in range(30):
        c, r = k % 6, k // 6
        x, y = 100.0 * c, 100.0 * r
        if k in (8, 17):
            x += 30.0
        if k in (11, 23):
            y += 45.0
        zones.append([x, y])
    rate = [4.0, 7.5, 3.0, 4.0, 12.0, 6.0, 5.0, 0.5, 5.0, 9.0,
            2.5, 4.0, 30.0, 6.0, 5.0, 5.0, 1.0, 8.0, 7.0, 3.5,
            4.0, 6.5, 0.0, 11.0, 5.0, 2.0, 6.0, 9.5, 4.5, 5.0]
    weight = [120, 80, 95, 150, 60, 110, 130, 2000, 100, 90,
              70, 140, 50, 105, 115, 100, 85, 125, 95, 100,
              80, 150, 60, 75, 100, 110, 90, 85, 120, 100]
    count = [3, 8, 2, 5, 20, 6, 4, 0, 5, 9, 1, 4, 40, 7, 5, 5, 2, 8, 6, 3,
             4, 7, 0, 15, 5, 2, 6, 10, 4, 5]
    num = [12, 30, 7, 15, 60, 22, 16, 3, 14, 25, 6, 13, 90, 20, 15, 17, 5, 24, 19, 11,
           13, 21, 0, 40, 16, 7, 18, 28, 14, 15]
    den = [300, 420, 250, 380, 500, 360, 330, 5000, 310, 290, 270, 350, 260, 340, 320,
           300, 280, 330, 300, 310, 290, 360, 240, 380, 300, 320, 310, 300, 330, 300]
    return (np.array(zones), np.array(rate), np.array(weight, float), np.array(count, float),
            np.array(num, float), np.array(den, float))


def neighbours_scan(xy, N):
    n = len(xy)
    lists = []
    for q in range(n):
        lst = []  # (distance, index)
        for j in range(n):
            if j == q:
                continue
            d = math.hypot(xy[q, 0] - xy[j, 0], xy[q, 1] - xy[j, 1])
            if len(lst) < N:
                lst.append((d, j))
            elif d < lst[-1][0]:
                lst[-1] = (d, j)
            else:
                continue
            swapped = True  # exchange sort on the distance only
            while swapped:
                swapped = False
                for k in range(len(lst) - 1):
                    if lst[k][0] > lst[k + 1][0]:
                        lst[k], lst[k + 1] = lst[k + 1], lst[k]
                        swapped = True
        lists.append([j for _, j in lst])
    return lists


def neighbours_kdtree(xy, N):
    # every zone from the tree, then (distance, index) order
    tree = cKDTree(xy)
    d, idx = tree.query(xy, k=len(xy))
    return [[j for _, j in sorted((float(dd), int(j)) for dd, j in zip(d[q], idx[q]) if j != q)[:N]]
            for q in range(len(xy))]


def median(v):
    v = sorted(v)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2.0


def smooth_volume(own, vals):
    if len(vals) < 2:
        return own
    v = sorted(vals)
    h = len(v) // 2
    lo, hi = median(v[:h]), median(v[h:])
    return lo if own < lo else hi if own > hi else own


def smooth_rate(own, ownw, rates, weights, weighted, trunc):
    N = len(rates)
    if N < 2:
        return own
    order = sorted(range(N), key=lambda j: rates[j])  # stable
    r = [rates[j] for j in order]
    w = [weights[j] for j in order]
    C = list(np.cumsum(w))
    W = C[-1]
    if W <= 0:
        return own
    a = [(w[j] * r[j] if weighted else r[j]) / W for j in range(N)]
    i = sum(1 for c in C if c <= W / 2)
    if i >= N:
        return own
    f_ = (lambda m: float(math.trunc(m))) if trunc else (lambda m: m)
    low = own
    if i > 0:
        A = list(np.cumsum(a[:i]))
        t = A[-1] / 2
        if not t < A[0]:
            k = next((j for j in range(i) if A[j] > t), i)
            L, U = k - 1, (i - 1 if k == i else k)
            f = 0.0 if A[U] == A[L] else abs(t - A[L]) / (A[U] - A[L])
            low = f_(r[L] + f * (r[U] - r[L]))
    high = own
    B = [0.0] * N
    s = 0.0
    for j in range(i, N):
        s += a[j]
        B[j] = s
    o = B[N - 1] / 2
    if not o < B[i]:
        S = max(j for j in range(i, N) if B[j] <= o)
        U = S if S == N - 1 else S + 1
        f = 0.0 if B[U] == B[S] else abs(o - B[S]) / (B[U] - B[S])
        m = r[S] + f * (r[U] - r[S])
        if abs(m) < 0.0001:
            m = r[S]
        high = f_(m)
    if own < low:
        return own if all(ownw > w[j] for j in range(i)) else low
    if own > high:
        return own if all(ownw > w[j] for j in range(i, N)) else high
    return own


def smooth(kind, xy, values, weights, weighted, N, num=None, den=None, Nn=6, Nd=8, baseline=100.0, passes=10):
    n = len(xy)
    lists = neighbours_scan(xy, max(N, Nn, Nd))
    wt = weights if weighted else np.ones(n)
    vals, nums, dens = list(values), list(num) if num is not None else None, list(den) if den is not None else None
    done = 0
    while True:
        out = []
        if kind == 2:
            sn, sd = [], []
        for p in range(n):
            if kind == 1:
                nb = lists[p][:N]
                out.append(smooth_volume(vals[p], [vals[j] for j in nb]))
            elif kind == 0:
                nb = lists[p][:N]
                out.append(smooth_rate(vals[p], wt[p], [vals[j] for j in nb], [wt[j] for j in nb], weighted, False))
            else:
                a = lists[p][:Nn]
                b = lists[p][:Nd]
                x = smooth_rate(nums[p], wt[p], [nums[j] for j in a], [wt[j] for j in a], weighted, True)
                y = smooth_rate(dens[p], wt[p], [dens[j] for j in b], [wt[j] for j in b], weighted, True)
                sn.append(x)
                sd.append(y)
                out.append(0.0 if y == 0 else x / y * baseline)
        done += 1
        if done >= passes:
            break
        if kind == 2:
            changed = sn != nums or sd != dens
            nums, dens = sn, sd
        else:
            changed = out != vals
            vals = out
        if not changed:
            break
    return out, done


def cpp(name, values):
    body = ", ".join(repr(float(v)) for v in values)
    print(f"const double {name}[] = {{{body}}};")


def main():
    xy, rate, weight, count, num, den = fixture()
    scan = neighbours_scan(xy, 8)
    assert scan == neighbours_kdtree(xy, 8), "scan and cKDTree disagree"
    print("// neighbours of zones 0, 7 and 14 (N = 8)")
    for q in (0, 7, 14):
        print(f"// {q}: {scan[q]}")
    cases = [("kRateOne", 0, False, 6, 1), ("kRate", 0, False, 6, 10), ("kRateWeightedOne", 0, True, 6, 1),
             ("kRateWeighted", 0, True, 6, 10), ("kVolumeOne", 1, False, 8, 1), ("kVolume", 1, False, 8, 10),
             ("kCreatedOne", 2, False, 0, 1), ("kCreated", 2, False, 0, 10), ("kCreatedWeighted", 2, True, 0, 10)]
    for name, kind, weighted, N, passes in cases:
        vals = count if kind == 1 else rate
        out, done = smooth(kind, xy, vals, weight, weighted, N, num, den, passes=passes)
        print(f"// {name}: {done} pass(es)")
        cpp(name, out)
    # i = 0 cases: zone 7's weight holds more than half of its neighbours' lists.
    izero = []
    lists = neighbours_scan(xy, 6)
    for p in range(30):
        nb = lists[p]
        order = sorted(nb, key=lambda j: rate[j])
        if weight[order[0]] > weight[nb].sum() / 2:
            izero.append(p)
    print(f"// zones with i = 0 (weighted rate, N = 6): {izero}")
    # Fewer points than N + 1: the first five zones, N = 8.
    out, done = smooth(0, xy[:5], rate[:5], weight[:5], True, 8, passes=1)
    cpp("kFewWeighted", out)
    out, done = smooth(1, xy[:5], count[:5], weight[:5], False, 8, passes=1)
    cpp("kFewVolume", out)


def interp(path, kernel, h, cols, rows, x0, y0, cell):
    from dbfread import DBF
    recs = list(DBF(path))
    xy = np.array([[r["X"], r["Y"]] for r in recs])
    z = np.array([r["Z_MEDIAN"] for r in recs])
    G = np.array([[x0 + (c + 0.5) * cell, y0 + (r + 0.5) * cell] for r in range(rows) for c in range(cols)])
    d = np.sqrt(((G[:, None, :] - xy[None, :, :]) ** 2).sum(axis=2))
    PI = 3.1415927
    if kernel == "normal":
        est = (z * np.exp(-d * d / (2 * h * h))).sum(axis=1) / (2 * PI * h * h)
    else:
        inside = d <= h
        est = 3 / (PI * h * h) * (z * inside * (1 - d * d / (h * h)) ** 2).sum(axis=1)
    print("sum Z_MEDIAN", repr(float(z.sum())))
    print("absolute", [repr(float(v)) for v in est * z.sum() / est.sum()][:5])
    print("probabilities", [repr(float(v)) for v in est / est.sum()][:5])


def examples(folder=None):
    """The example session: examples/headbang_zones.dbf smoothed as the
    parameter files ask, and, given the session's output folder, its tables
    and grids read back with dbfread and GDAL and checked against these."""
    from dbfread import DBF
    recs = list(DBF("examples/headbang_zones.dbf"))
    xy = np.array([[r["X"], r["Y"]] for r in recs])
    rate = np.array([r["RATE"] for r in recs], float)
    crimes = np.array([r["CRIMES"] for r in recs], float)
    pop = np.array([r["POP"] for r in recs], float)
    runs = {
        "RateHB": smooth(0, xy, rate, pop, True, 8),
        "VolHB": smooth(1, xy, crimes, pop, False, 6),
        "CRateHB": smooth(2, xy, crimes, pop, False, 0, crimes, pop, Nn=6, Nd=8, baseline=1000.0),
    }
    for name, (out, done) in runs.items():
        print(f"// {name}: {done} pass(es), sum {float(np.sum(out))!r}, zone 0 {out[0]!r}, zone 27 {out[27]!r}, "
              f"zone 63 {out[63]!r}")
    # The interpolation of the rate table: Quartic, 0.75 mile, grid of 30 x 30 cells of 1000 ft.
    z = np.array(runs["RateHB"][0])
    cells = np.array([[2135000 + (c + 0.5) * 1000.0, 605000 + (r + 0.5) * 1000.0] for r in range(30) for c in range(30)])
    d = np.sqrt(((cells[:, None, :] - xy[None, :, :]) ** 2).sum(axis=2)) / 5280.0
    H = 0.75
    est = 3 / (3.1415927 * H * H) * (z * (d <= H) * (1 - d * d / (H * H)) ** 2).sum(axis=1)
    absolute = est * z.sum() / est.sum()
    relative = absolute / (1000.0 / 5280.0) ** 2
    probabilities = est / est.sum()
    for name, g in (("absolute", absolute), ("relative", relative), ("probabilities", probabilities)):
        print(f"// {name}: sum {float(g.sum())!r}, max {float(g.max())!r}")
    if folder:
        from osgeo import gdal
        for name, (out, done) in runs.items():
            got = [r["Z_MEDIAN"] for r in DBF(f"{folder}/tables/{name}zones.dbf")]
            assert np.allclose(got, out, atol=1e-6), name
        for name, g in (("absolute", absolute), ("relative", relative), ("probabilities", probabilities)):
            a = gdal.Open(f"{folder}/grids/IHB{name}.asc").ReadAsArray()
            assert np.isclose(a.sum(), g.sum(), rtol=1e-6) and np.isclose(a.max(), g.max(), rtol=1e-6), name
        print("the session's tables and grids match")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "examples":
        examples(sys.argv[2] if len(sys.argv) > 2 else None)
    elif len(sys.argv) > 1 and sys.argv[1] == "interp":
        interp(sys.argv[2], sys.argv[3], float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]),
               float(sys.argv[7]), float(sys.argv[8]), float(sys.argv[9]))
    else:
        main()
