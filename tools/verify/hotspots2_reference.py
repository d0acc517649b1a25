#!/usr/bin/python3
"""Reference values for the K-means, STAC and risk-adjusted clustering tests
(tests/routines/hotspots/KMeanTest.cpp, StacTest.cpp, RnnhTest.cpp), on the
hot-spot fixture of tools/verify/hotspots_reference.py (feet).

K-means:
- the seed grid passes (grid sizes tried, seed cells) by a short Python port
  of the density-grid search;
- the seed iterations by a numpy one-liner per update (nearest seed by
  argmin of the distance matrix, weight / distance or 1 at distance 0,
  weighted means by bincount), the stop rule (total move < 0.01, at most 50);
- at the final seeds, the assignment by
  sklearn.metrics.pairwise_distances_argmin(xy, seeds), each cluster's point
  count, sum of squares about its mean (numpy) and mean squared error, in
  square miles.

STAC (on a 500-point fixture in feet, printed as a C++ header with
"stac --fixture"):
- the lattice centres by a port of the rectangular and triangular lattices;
- the number of points within r of every centre by
  scipy.spatial.cKDTree(xy).query_ball_point(centres, r) (brute force:
  d <= r), the circles with at least two points, the 20 fullest (lattice
  order among equal counts) and their member sets;
- the three merge passes, the minimum-size rule and the cluster sizes.

Risk-adjusted clustering (incidents: the hot-spot fixture; risk set: a
400-point fixture printed with "rnnh --fixture"):
- the risk grid (columns, rows, cell centres) as the reference grid sizes it;
- every cell's kernel density of the risk set in numpy with the same kernel
  formulas (normal, quartic) and bandwidths (fixed interval, adaptive radius
  grown in steps of 0.005 x the row's largest distance);
- the per-cell thresholds 0.5 sqrt(a / n_i) - z 0.26136 / sqrt(n_i^2 / a)
  with n_i = (incidents / sum of densities) x density_i;
- the first-order pairs by brute force with the min-threshold rule
  d <= min(T(cell of i), T(cell of j)), and each incident's count of them.

Run: /usr/bin/python3 tools/verify/hotspots2_reference.py [kmeans|stac|rnnh]
"""
import math
import os
import sys

import numpy as np
from sklearn.metrics import pairwise_distances_argmin

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hotspots_reference import fixture  # noqa: E402

FEET_PER_MILE = 5280.0


# --- K-means ---------------------------------------------------------------------

def seed_pass(xy, grid, k, radius, width, height):
    minx, miny = xy[:, 0].min(), xy[:, 1].min()
    maxx, maxy = xy[:, 0].max(), xy[:, 1].max()
    cw, ch = (maxx - minx) / grid, (maxy - miny) / grid
    col = np.clip(np.floor((xy[:, 0] - minx) / cw), 0, grid - 1).astype(int)
    row = np.clip(np.floor((xy[:, 1] - miny) / ch), 0, grid - 1).astype(int)
    counts = np.zeros(grid * grid, dtype=int)
    np.add.at(counts, row * grid + col, 1)
    rx = min(grid, math.ceil(grid * radius / width))
    ry = min(grid, math.ceil(grid * radius / height))
    found = []
    for _ in range(k):
        cell = int(np.argmax(counts))  # first of equal counts
        if counts[cell] < 2:
            break
        found.append(cell)
        r, c = divmod(cell, grid)
        c2 = counts.reshape(grid, grid)
        c2[max(0, r - ry):min(grid - 1, r + ry) + 1, max(0, c - rx):min(grid - 1, c + rx) + 1] = 0
    return found


def find_seeds(xy, k, sep):
    n = len(xy)
    minx, miny = xy[:, 0].min(), xy[:, 1].min()
    maxx, maxy = xy[:, 0].max(), xy[:, 1].max()
    area = (maxx - minx) * (maxy - miny)
    radius = 0.5 * math.sqrt(area / n) * sep
    width, height = maxx - minx, maxy - miny
    grid, growing, best, best_grid, grids = 100, True, 0, 0, []
    while True:
        grids.append(grid)
        cells = seed_pass(xy, grid, k, radius, width, height)
        if len(cells) > best:
            best, best_grid = len(cells), grid
        if not cells:
            growing = False
        elif len(cells) == k:
            break
        if growing and grid < 400:
            grid *= 2
            continue
        if not growing and grid > 10:
            grid //= 2
            continue
        if not cells:
            return grids, None
        if best > len(cells):
            grid = best_grid
            grids.append(grid)
            cells = seed_pass(xy, grid, k, radius, width, height)
        break
    cw, ch = (maxx - minx) / grid, (maxy - miny) / grid
    return grids, np.array([[minx + (c % grid) * cw, miny + (c // grid) * ch] for c in cells])


def update(xy, w, seeds):
    d = np.sqrt(((xy[:, None, :] - seeds[None, :, :]) ** 2).sum(axis=2))
    idx = d.argmin(axis=1)
    dist = d[np.arange(len(xy)), idx]
    ww = np.where(dist == 0.0, 1.0, w / np.where(dist == 0.0, 1.0, dist))
    sw = np.bincount(idx, ww, len(seeds))
    sx = np.bincount(idx, ww * xy[:, 0], len(seeds))
    sy = np.bincount(idx, ww * xy[:, 1], len(seeds))
    out = seeds.copy()
    has = sw != 0.0
    out[has, 0] = sx[has] / sw[has]
    out[has, 1] = sy[has] / sw[has]
    return out


def kmeans(xy, k, sep, w=None):
    w = np.ones(len(xy)) if w is None else w
    grids, seeds = find_seeds(xy, k, sep)
    if seeds is None:
        return grids, None, None, 0
    initial = seeds.copy()
    it = 0
    while True:
        it += 1
        new = update(xy, w, seeds)
        change = np.abs(new - seeds).sum()
        seeds = new
        if change < 0.01 or it >= 50:
            break
    return grids, initial, seeds, it


def kmeans_main():
    xy = fixture()
    print('// K-means on the hot-spot fixture (feet): grids, initial seeds, final seeds,')
    print('// iterations; per cluster points, SS and MSE (square miles) at the final seeds')
    print('// (assignment by sklearn.metrics.pairwise_distances_argmin).')
    for k, sep in ((3, 4.0), (5, 1.0), (8, 4.0), (12, 2.0)):
        grids, initial, seeds, it = kmeans(xy, k, sep)
        print(f'k={k} sep={sep} grids={grids}')
        if seeds is None:
            print('  no seeds')
            continue
        print(f'  found={len(seeds)} iterations={it}')
        print('  initial=' + ', '.join(f'{{{x!r}, {y!r}}}' for x, y in initial))
        print('  final=' + ', '.join(f'{{{x!r}, {y!r}}}' for x, y in seeds))
        lab = pairwise_distances_argmin(xy, seeds)
        total = 0.0
        rows = []
        for c in range(len(seeds)):
            pts = xy[lab == c]
            if len(pts) == 0:
                rows.append('{0, 0.0, 0.0}')
                continue
            ss = ((pts - pts.mean(axis=0)) ** 2).sum() / FEET_PER_MILE ** 2
            total += ss
            rows.append(f'{{{len(pts)}, {ss!r}, {ss / len(pts)!r}}}')
        print('  clusters=' + ', '.join(rows))
        print(f'  total={total!r} mse={total / len(xy)!r}')
    # No two points in one cell at any grid.
    five = np.array([[0.0, 0.0], [1000.0, 0.0], [0.0, 1000.0], [1000.0, 1000.0], [500.0, 500.0]])
    print('five corners k=2:', find_seeds(five, 2, 4.0))
    # A point on its seed weighs 1 whatever its weight.
    pts = np.array([[0.0, 0.0], [10.0, 0.0], [0.0, 20.0], [100.0, 100.0], [130.0, 140.0]])
    wts = np.array([50.0, 2.0, 3.0, 4.0, 1.0])
    seeds = np.array([[0.0, 0.0], [100.0, 100.0]])
    print('update on seeds:', [list(map(repr, s)) for s in update(pts, wts, seeds)])


# --- STAC ---------------------------------------------------------------------------

def stac_fixture():
    rng = np.random.RandomState(36)
    parts = [rng.normal((3000.0, 3000.0), 300.0, (120, 2)), rng.normal((12000.0, 4000.0), 500.0, (120, 2)),
             rng.normal((7000.0, 11000.0), 200.0, (60, 2)), rng.uniform(0.0, 15000.0, (200, 2))]
    return np.round(np.vstack(parts), 1)


def lattice(kind, minx, miny, maxx, maxy, step):
    w, h = maxx - minx, maxy - miny
    pts = []
    if kind == 0:
        a, b = math.trunc(w / step), math.trunc(h / step)
        if (a + 1) * (b + 1) > 250000:
            return None
        x0, y0 = minx + (w - a * step) / 2, miny + (h - b * step) / 2
        for i in range(a + 1):
            for j in range(b + 1):
                pts.append((x0 + i * step, y0 + j * step))
    else:
        wide = w > h
        longer, shorter = (w, h) if wide else (h, w)
        along, across = 2 * step, math.sqrt(3.0) * step
        na, nc = math.trunc(longer / along) + 1, math.trunc(shorter / across) + 1
        if na * nc >= 250001:
            return None
        ratio = longer / along
        g = 1.0 if ratio - math.floor(ratio) >= 0.5 else 0.0
        oa = (longer - (g * 0.5 + na - 1) * along) / 2
        oc = (shorter - (nc - 1) * across) / 2
        for j in range(nc):
            shift = along / 2 if j % 2 == 1 else 0.0
            for i in range(na):
                u, v = oa + i * along + shift, oc + j * across
                pts.append((minx + u, miny + v) if wide else (minx + v, miny + u))
    return np.array(pts)


def merge(sets):
    sets = [set(s) for s in sets]
    for _ in range(3):
        i = 0
        while i < len(sets):
            j = i + 1
            while j < len(sets):
                if sets[i] & sets[j]:
                    sets[i] |= sets[j]
                    del sets[j]
                else:
                    j += 1
            i += 1
    return [sorted(s) for s in sets]


def stac(xy, kind, r, minimum):
    from scipy.spatial import cKDTree
    minx, miny = xy.min(axis=0)
    maxx, maxy = xy.max(axis=0)
    centres = lattice(kind, minx, miny, maxx, maxy, math.sqrt(2.0) * r)
    if centres is None:
        return None
    tree = cKDTree(xy)
    members = tree.query_ball_point(centres, r)
    counts = np.array([len(m) for m in members])
    rec = np.nonzero(counts >= 2)[0]
    order = sorted(rec, key=lambda c: -counts[c])[:20]  # stable: lattice order among equals
    refined = [sorted(members[c]) for c in order]
    merged = [s for s in merge(refined) if len(s) >= minimum]
    sizes = sorted((len(s) for s in merged), reverse=True)
    clusters = sorted(merged, key=lambda s: -len(s))
    return centres, counts, rec, order, refined, sizes, clusters


def stac_main():
    xy = stac_fixture()
    if '--fixture' in sys.argv:
        print('#pragma once')
        print('// The STAC fixture: three Gaussian blobs and uniform noise (feet), made by')
        print('// tools/verify/hotspots2_reference.py stac --fixture.')
        print('inline constexpr double kStacFixture[][2] = {')
        for x, y in xy:
            print(f'    {{{x!r}, {y!r}}},')
        print('};')
        return
    for kind, r, minimum in ((0, 400.0, 5), (1, 400.0, 5), (0, 1000.0, 10), (1, 250.0, 3)):
        out = stac(xy, kind, r, minimum)
        centres, counts, rec, order, refined, sizes, clusters = out
        print(f'kind={kind} r={r} min={minimum}: centres={len(centres)} recorded={len(rec)} '
              f'sum={int(counts[rec].sum())}')
        print('  top counts=' + ', '.join(str(counts[c]) for c in order))
        print(f'  top first centre={centres[order[0]][0]!r}, {centres[order[0]][1]!r}')
        print('  refined sizes=' + ', '.join(str(len(s)) for s in refined))
        print('  cluster sizes=' + ', '.join(map(str, sizes)))
        print('  cluster means=' + ', '.join(f'{{{xy[s][:, 0].mean()!r}, {xy[s][:, 1].mean()!r}}}' for s in clusters))
    # Too small a radius.
    minx, miny = xy.min(axis=0)
    maxx, maxy = xy.max(axis=0)
    for kind, r in ((0, 20.0), (0, 25.0), (1, 12.0), (1, 14.0)):
        lat = lattice(kind, minx, miny, maxx, maxy, math.sqrt(2.0) * r)
        print(f'kind={kind} r={r}: ' + ('too small' if lat is None else f'{len(lat)} centres'))


# --- risk-adjusted clustering ---------------------------------------------------------

def risk_fixture():
    rng = np.random.RandomState(102)
    parts = [rng.uniform(0.0, 10000.0, (250, 2)), rng.normal((8000.0, 3000.0), 400.0, (150, 2))]
    return np.round(np.vstack(parts), 1)


def kernel(kind, d, h, u):
    x, hh = d / u, h / u
    pi = 3.1415927
    if kind == 0:
        return (np.exp(-x * x / (2 * hh * hh)) / (2 * pi * hh * hh)).sum()
    if kind == 2:
        inside = x <= hh
        return 3.0 / (pi * hh * hh) * ((1 - x[inside] ** 2 / hh ** 2) ** 2).sum()
    raise ValueError(kind)


def adaptive(d, k):
    kk = min(int(k), len(d))
    if kk < 1:
        return 1.0
    step = 0.005 * d.max()
    kth = np.sort(d)[kk - 1]
    r = 0.0
    while r < kth:
        r += step
    return 1.0 if r == 0.0 else r


def rnnh(xy, risk, columns, kind, fixed_h, min_sample, z, u=FEET_PER_MILE):
    minx, miny = risk.min(axis=0)
    maxx, maxy = risk.max(axis=0)
    w, h = maxx - minx, maxy - miny
    cw = w / columns
    rows = max(1, math.ceil(abs(h / cw)))
    ch = h / rows
    cx = (np.arange(columns) + 0.5) * cw + minx
    cy = (np.arange(rows) + 0.5) * ch + miny
    centres = np.array([(x, y) for y in cy for x in cx])
    dens = np.empty(len(centres))
    for i, c in enumerate(centres):
        d = np.sqrt(((risk - c) ** 2).sum(axis=1))
        bw = fixed_h if fixed_h is not None else adaptive(d, min_sample)
        dens[i] = kernel(kind, d, bw, u)
    n = len(xy)
    ratio = n / dens.sum()
    gminx, gminy = centres[:, 0].min(), centres[:, 1].min()
    gw, gh = centres[:, 0].max() - gminx, centres[:, 1].max() - gminy
    a = (gw / columns) * (gh / rows)
    ni = ratio * dens
    with np.errstate(divide='ignore', invalid='ignore'):
        t = np.where(ni > 0, 0.5 * np.sqrt(a / ni) - z * 0.26136 / np.sqrt(ni * ni / a), 0.0)
    col = np.clip(np.floor((xy[:, 0] - gminx) / (gw / columns)), 0, columns - 1).astype(int)
    row = np.clip(np.floor((xy[:, 1] - gminy) / (gh / rows)), 0, rows - 1).astype(int)
    tp = t[row * columns + col]
    d = np.sqrt(((xy[:, None, :] - xy[None, :, :]) ** 2).sum(axis=2))
    lim = np.minimum(tp[:, None], tp[None, :])
    pairs = np.triu(d <= lim, 1)
    counts = pairs.sum(axis=0) + pairs.sum(axis=1)
    return rows, dens, t, a, counts, int(pairs.sum())


def rnnh_main():
    risk = risk_fixture()
    if '--fixture' in sys.argv:
        print('#pragma once')
        print('// The risk set of the risk-adjusted clustering tests: uniform points and a')
        print('// dense patch (feet), made by tools/verify/hotspots2_reference.py rnnh --fixture.')
        print('inline constexpr double kRiskFixture[][2] = {')
        for x, y in risk:
            print(f'    {{{x!r}, {y!r}}},')
        print('};')
        return
    xy = fixture()
    for columns, kind, fixed_h, min_sample, z in ((40, 0, 2640.0, None, 0.0), (25, 2, None, 30, -1.2816)):
        rows, dens, t, a, counts, npairs = rnnh(xy, risk, columns, kind, fixed_h, min_sample, z)
        print(f'columns={columns} kind={kind} fixed={fixed_h} min={min_sample} z={z}: rows={rows} cells={len(dens)} '
              f'sum={dens.sum()!r} area={a!r} pairs={npairs}')
        for c in (0, 7, len(dens) // 2, len(dens) - 1):
            print(f'  cell {c}: density={dens[c]!r} threshold={t[c]!r}')
        print('  counts=' + ', '.join(map(str, counts)))


if __name__ == '__main__':
    what = sys.argv[1] if len(sys.argv) > 1 else 'kmeans'
    if what == 'kmeans':
        kmeans_main()
    elif what == 'stac':
        stac_main()
    elif what == 'rnnh':
        rnnh_main()
