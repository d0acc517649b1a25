#!/usr/bin/python3
"""Peer timing for the STAC scan benchmark (bench/bench_hotspots2.cpp BM_StacScan):
scipy.spatial.cKDTree(xy).query_ball_point(centres, r, return_length=True) on
the same 50,000 clustered points (tools/bench/autocorrelation_bench.py draws
them) and the same rectangular lattice (step sqrt(2) r over the points' extent,
r = 129 ft: about 200,000 centres); the tree is built inside the timing.

Run: /usr/bin/python3 tools/bench/stac_reference.py [workers]   (default 8; -1 all)
"""
import math
import os
import resource
import sys
import time

import numpy as np
from scipy.spatial import cKDTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autocorrelation_bench import clustered_points  # noqa: E402

workers = int(sys.argv[1]) if len(sys.argv) > 1 else 8
xs, ys, _ = clustered_points(50000)
xy = np.column_stack([xs, ys])
r = 129.0
step = math.sqrt(2.0) * r
minx, miny = xy.min(axis=0)
maxx, maxy = xy.max(axis=0)
w, h = maxx - minx, maxy - miny
a, b = math.trunc(w / step), math.trunc(h / step)
gx = minx + (w - a * step) / 2 + np.arange(a + 1) * step
gy = miny + (h - b * step) / 2 + np.arange(b + 1) * step
centres = np.array([(x, y) for x in gx for y in gy])
best = None
for _ in range(3):
    t = time.perf_counter()
    counts = cKDTree(xy).query_ball_point(centres, r, return_length=True, workers=workers)
    dt = time.perf_counter() - t
    best = dt if best is None else min(best, dt)
print(f"workers={workers} query_ball_point: {len(centres)} centres, {int((counts >= 2).sum())} with 2 or more points: "
      f"{best * 1000:.1f} ms, peak {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f} MB")
