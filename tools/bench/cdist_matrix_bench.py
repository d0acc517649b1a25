#!/usr/bin/python3
"""SciPy's cdist on the points of bench/bench_distance_matrix: every distance
between the 20,000 points (4 x 10^8 Euclidean distances), once as one
20,000 x 20,000 matrix (3.2 GB) and once in blocks of 1,000 rows (what a row
consumer would hold at a time). Run beside build/bench/bench_distance_matrix."""
import time

import numpy as np
from scipy.spatial.distance import cdist

N = 20_000
k = np.arange(N, dtype=np.float64)
pts = np.column_stack([np.fmod(k * 0.6180339887498949, 1.0) * 100000.0,
                       np.fmod(k * 0.7548776662466927, 1.0) * 100000.0])


def best_of(fn, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


def blocks():
    s = 0.0
    for i in range(0, N, 1000):
        s += cdist(pts[i:i + 1000], pts)[0, 0]
    return s


full = best_of(lambda: cdist(pts, pts))
blocked = best_of(blocks)
print(f"scipy cdist full matrix   {full * 1e3:9.1f} ms  {N * N / full / 1e6:8.1f} M distances/s")
print(f"scipy cdist 1000-row blocks {blocked * 1e3:7.1f} ms  {N * N / blocked / 1e6:8.1f} M distances/s")
