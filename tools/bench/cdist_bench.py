#!/usr/bin/python3
"""Pairs per second of SciPy's cdist on the shapes of bench/bench_distance_rows:
16 rows against 100,000 points (Euclidean, city block, and haversine written
with numpy as the program defines it). Run beside
build/bench/bench_distance_rows to compare."""
import time

import numpy as np
from scipy.spatial.distance import cdist

POINTS, ROWS = 100_000, 16
R, D2R = 6367449.783330617, 0.01745328251994


def rate(fn, repeat=20):
    fn()
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return ROWS * POINTS / best


def haversine(rows, pts):
    lon1 = np.where(rows[:, :1] < 0, rows[:, :1] + 360, rows[:, :1]) * D2R
    lat1 = rows[:, 1:2] * D2R
    lon2 = np.where(pts[:, 0] < 0, pts[:, 0] + 360, pts[:, 0]) * D2R
    lat2 = pts[:, 1] * D2R
    h = np.sin((lon2 - lon1) * 0.5) ** 2 * np.cos(lat2) * np.cos(lat1) + np.sin((lat2 - lat1) * 0.5) ** 2
    return 2 * np.arcsin(np.sqrt(np.minimum(h, 1))) * R


rng = np.random.default_rng(42)
proj = rng.uniform(0, 100000, size=(POINTS, 2))
sph = np.column_stack([rng.uniform(-120, -70, POINTS), rng.uniform(25, 50, POINTS)])
for name, fn in [
    ("euclidean", lambda: cdist(proj[:ROWS], proj, "euclidean")),
    ("cityblock", lambda: cdist(proj[:ROWS], proj, "cityblock")),
    ("haversine", lambda: haversine(sph[:ROWS], sph)),
]:
    print(f"scipy {name:10s} {rate(fn) / 1e6:10.1f} M pairs/s")
