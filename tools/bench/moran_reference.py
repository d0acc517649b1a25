#!/usr/bin/python3
"""Peer of bench/bench_diagnostics.cpp: the diagnostics' numbers with numpy on the
same clustered points (tools/bench/autocorrelation_bench.py draws them): Moran's I
over 1/d weights with its normal-assumption z, the mean nearest-neighbour
distance, the skewness and the pseudo-tolerances, row blocks of distances so
that no n x n matrix is held.

Run: /usr/bin/python3 tools/bench/moran_reference.py [n ...]   (one BLAS thread)
"""
import os
os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import resource
import sys
import time

import numpy as np
import scipy.stats

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autocorrelation_bench import clustered_points  # noqa: E402


def diagnostics(x, y, z, a, b, block=256):
    n = len(z)
    dev = z - z.mean()
    zz = (dev ** 2).sum()
    s0 = w2 = rows2 = c = nearest = 0.0
    for lo in range(0, n, block):
        hi = min(n, lo + block)
        d = np.sqrt((x[lo:hi, None] - x[None, :]) ** 2 + (y[lo:hi, None] - y[None, :]) ** 2)
        d[np.arange(hi - lo), np.arange(lo, hi)] = np.inf
        nearest += d.min(axis=1).sum()
        with np.errstate(divide="ignore"):
            w = 1.0 / d
        w[~np.isfinite(w)] = 0.0
        w[d == 0] = 0.0
        r = w.sum(axis=1)
        s0 += r.sum()
        w2 += (w * w).sum()
        rows2 += (r * r).sum()
        c += (dev[lo:hi] * (w @ dev)).sum()
    moran = n * c / (s0 * zz)
    e = -1.0 / (n - 1)
    v = (n * n * 2 * w2 - n * 4 * rows2 + 3 * s0 * s0) / ((n * n - 1) * s0 * s0)
    zscore = (moran - e) / np.sqrt(v)
    g = scipy.stats.skew(z, bias=False)
    X = np.column_stack([np.ones(n), a, b])
    tol = []
    for k in (1, 2):
        others = [j for j in range(3) if j != k]
        coef, res, *_ = np.linalg.lstsq(X[:, others], X[:, k], rcond=None)
        resid = X[:, k] - X[:, others] @ coef
        tol.append((resid ** 2).sum() / ((X[:, k] - X[:, k].mean()) ** 2).sum())
    return moran, zscore, nearest / n, g, tol


for n in [int(a) for a in sys.argv[1:]] or [5000, 20000]:
    x, y, intensity = clustered_points(n)
    z = np.floor(intensity * 3.0)
    i = np.arange(n)
    a = np.sin(i * 0.37) + x * 1e-5
    b = np.cos(i * 0.11) * 2.0
    best = None
    for _ in range(3):
        t0 = time.perf_counter()
        out = diagnostics(x, y, z, a, b)
        t = time.perf_counter() - t0
        best = t if best is None or t < best else best
    print("n=%d numpy %.1f ms  I=%.6f z=%.6f nn=%.6f ft g=%.6f tol=%s  peak %.0f MB" % (
        n, best * 1000, out[0], out[1], out[2], out[3], ["%.6f" % t for t in out[4]],
        resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
