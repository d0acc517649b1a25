#!/usr/bin/python3
"""Peer timings of bench/bench_headbang: the 20,000 clustered points of the
benchmark (the generator of tools/bench/autocorrelation_bench.py), their
intensities as the values and populations 100 + (37 i mod 900) as the
weights; scipy cKDTree.query with k = 9 finds each zone's 8 nearest others,
then ten numpy passes of the count's screens (the neighbours' values sorted,
the medians of the lower and upper halves, the own value clipped to them) and
ten of the weighted rate's screens (cumulative weights and weighted values,
the medians interpolated within each screen, every zone at once). Prints the
best of five for each, the sums to compare with the benchmark's, and the peak
resident memory.
Run: /usr/bin/python3 tools/bench/headbang_reference.py
"""
import os
import resource
import sys
import time

import numpy as np
from scipy.spatial import cKDTree

sys.path.insert(0, os.path.dirname(__file__))
from autocorrelation_bench import clustered_points  # noqa: E402

N = 8
PASSES = 10


def lists(xy):
    # k = 9 holds the zone itself first (no coincident zones here).
    _, idx = cKDTree(xy).query(xy, k=N + 1)
    return idx[:, 1:]


def volume_pass(v, nb):
    s = np.sort(v[nb], axis=1)
    h = N // 2
    low = (s[:, h // 2 - 1] + s[:, h // 2]) / 2
    high = (s[:, h + h // 2 - 1] + s[:, h + h // 2]) / 2
    return np.where(v < low, low, np.where(v > high, high, v))


def rate_pass(v, w, nb):
    n = len(v)
    rows = np.arange(n)
    r = v[nb]
    ww = w[nb]
    order = np.argsort(r, axis=1, kind="stable")
    r = np.take_along_axis(r, order, 1)
    ww = np.take_along_axis(ww, order, 1)
    C = np.cumsum(ww, axis=1)
    W = C[:, -1]
    a = ww * r / W[:, None]
    i = (C <= (W / 2)[:, None]).sum(axis=1)
    j = np.arange(N)[None, :]
    # low screen
    A = np.cumsum(np.where(j < i[:, None], a, 0.0), axis=1)
    im1 = np.maximum(i - 1, 0)
    t = A[rows, im1] / 2
    k = np.where((A > t[:, None]) & (j < i[:, None]), j, N).min(axis=1)
    k = np.where(k == N, i, k)
    L = np.maximum(k - 1, 0)
    U = np.where(k == i, im1, k)
    dA = A[rows, U] - A[rows, L]
    f = np.where(dA == 0, 0.0, np.abs(t - A[rows, L]) / np.where(dA == 0, 1.0, dA))
    low = r[rows, L] + f * (r[rows, U] - r[rows, L])
    low = np.where((i == 0) | (t < A[:, 0]), v, low)
    # high screen
    B = np.cumsum(np.where(j >= i[:, None], a, 0.0), axis=1)
    o = B[:, -1] / 2
    S = np.where((j >= i[:, None]) & (B <= o[:, None]), j, -1).max(axis=1)
    S = np.maximum(S, i)
    U = np.where(S == N - 1, S, S + 1)
    dB = B[rows, U] - B[rows, S]
    f = np.where(dB == 0, 0.0, np.abs(o - B[rows, S]) / np.where(dB == 0, 1.0, dB))
    high = r[rows, S] + f * (r[rows, U] - r[rows, S])
    high = np.where(np.abs(high) < 1e-4, r[rows, S], high)
    high = np.where(o < B[rows, np.minimum(i, N - 1)], v, high)
    lowmax = np.where(j < i[:, None], ww, -np.inf).max(axis=1)
    highmax = np.where(j >= i[:, None], ww, -np.inf).max(axis=1)
    out = np.where(v < low, np.where(w > lowmax, v, low), np.where(v > high, np.where(w > highmax, v, high), v))
    return out


def best(f, times=5):
    out, b = None, float("inf")
    for _ in range(times):
        t = time.perf_counter()
        out = f()
        b = min(b, time.perf_counter() - t)
    return out, b


def main():
    x, y, z = clustered_points(20000)
    w = 100.0 + (np.arange(20000) * 37) % 900
    xy = np.column_stack([x, y])
    nb, t = best(lambda: lists(xy))
    print(f"neighbours k=9: {t * 1000:.1f} ms")

    def volume():
        nb = lists(xy)
        v = z.copy()
        for _ in range(PASSES):
            v = volume_pass(v, nb)
        return v

    def rate():
        nb = lists(xy)
        v = z.copy()
        for _ in range(PASSES):
            v = rate_pass(v, w, nb)
        return v

    v, t = best(volume)
    print(f"lists + ten volume passes: {t * 1000:.1f} ms  sum={v.sum():.12g}")
    v, t = best(rate)
    print(f"lists + ten weighted-rate passes: {t * 1000:.1f} ms  sum={v.sum():.12g}")
    print(f"peak RSS {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MB")


if __name__ == "__main__":
    main()
