#!/usr/bin/python3
"""The peer of bench/bench_compare_trips: the same 1,000 zones (the generator
s = (1103515245 s + 12345) mod 2^31, coordinates 0..100,000 feet) and the two
trip tables of every zone pair (observed counts floor(10 u), predicted
round(10^6 u) / 10^5, drawn in turn per pair), lengths in miles. Timed, on the
values in memory: the bins (25 over the longest length), numpy.histogram
with the explicit edges weighted by the counts, the proportions, numpy.cumsum,
D, the coincidence ratio, the grouped median, the averages, the 100 largest
observed links (numpy.lexsort by count and table order) looked up among the
predicted links (numpy.lexsort by origin and destination, numpy.searchsorted).
Prints the best time of several runs with D, the coincidence ratio and the
pseudo chi-square, which bench_compare_trips prints too.

Run: /usr/bin/python3 tools/bench/compare_trips_bench.py
"""
import math
import time

import numpy as np

ZONES = 1000
LINKS = 100


def data():
    s = 20261214

    def draw():
        nonlocal s
        s = (1103515245 * s + 12345) % 2147483648
        return s / 2147483648.0
    zx, zy = np.empty(ZONES), np.empty(ZONES)
    for z in range(ZONES):
        zx[z] = draw() * 100000.0
        zy[z] = draw() * 100000.0
    n = ZONES * ZONES
    obs, pred = np.empty(n), np.empty(n)
    for k in range(n):
        obs[k] = math.floor(draw() * 10.0)
        pred[k] = round(draw() * 1000000.0) / 100000.0
    i, j = np.divmod(np.arange(n), ZONES)
    lengths = np.hypot(zx[j] - zx[i], zy[j] - zy[i]) / 5280.0
    ids = np.array(['Z%d' % (z + 1) for z in range(ZONES)])
    return lengths, obs, pred, ids[i], ids[j]


def passes(lengths, obs, pred, origin, dest):
    nb = 25
    v = lengths.max() / nb
    edges = v * np.arange(nb + 1)
    edges[-1] = lengths.max()
    ho, _ = np.histogram(lengths, bins=edges, weights=obs)
    hp, _ = np.histogram(lengths, bins=edges, weights=pred)
    po, pp = ho / ho.sum(), hp / hp.sum()
    co, cp = np.cumsum(po), np.cumsum(pp)
    d = np.abs(cp - co).max()
    cr = np.minimum(po, pp).sum() / np.maximum(po, pp).sum()
    k = np.flatnonzero(co < 0.5)
    k = k[-1] if k.size else -1
    low = co[k] if k >= 0 else 0.0
    median = ((0.5 - low) / (co[k + 1] - low) + k + 1) * v
    upper = v * np.arange(1, nb + 1)
    averages = upper @ po, upper @ pp
    # The largest observed links, equal counts in table order.
    top = np.lexsort((np.arange(obs.size), -obs))[:LINKS]
    order = np.lexsort((dest, origin))
    so, sd = origin[order], dest[order]
    at = np.searchsorted(so, origin[top], side='left')
    found = np.zeros(LINKS)
    for q in range(LINKS):
        a = at[q]
        b = np.searchsorted(so, origin[top[q]], side='right')
        hit = a + np.searchsorted(sd[a:b], dest[top[q]])
        if hit < b and sd[hit] == dest[top[q]]:
            found[q] = pred[order[hit]]
    o = obs[top]
    chi = np.sum(np.where(o != 0, (o - found) ** 2 / np.where(o != 0, o, 1), 0.0))
    return d, cr, median, averages, chi


def main():
    values = data()
    best = float('inf')
    for _ in range(5):
        t = time.perf_counter()
        d, cr, median, _, chi = passes(*values)
        best = min(best, time.perf_counter() - t)
    print('numpy passes: %.1f ms: D %.9f, coincidence %.9f, median %.9f, pseudo chi-square %.6f'
          % (best * 1000, d, cr, median, chi))


if __name__ == '__main__':
    main()
