#!/usr/bin/python3
"""Peer timing for the risk pass benchmark (bench/bench_hotspots2.cpp BM_RnnhRiskPass):
a numpy direct normal-kernel sum (bandwidth 0.5 mile, distances in miles) at
the centres of a 200-column grid over 20,000 clustered risk points
(tools/bench/autocorrelation_bench.py draws them), in blocks of cells.

Run: /usr/bin/python3 tools/bench/rnnh_reference.py   (one thread: BLAS pinned to 1)
"""
import math
import os
os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import resource
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autocorrelation_bench import clustered_points  # noqa: E402

xs, ys, _ = clustered_points(20000)
minx, maxx, miny, maxy = xs.min(), xs.max(), ys.min(), ys.max()
columns = 200
cw = (maxx - minx) / columns
rows = math.ceil(abs((maxy - miny) / cw))
ch = (maxy - miny) / rows
cx = (np.arange(columns) + 0.5) * cw + minx
cy = (np.arange(rows) + 0.5) * ch + miny
gx = np.tile(cx, rows)
gy = np.repeat(cy, columns)
H = 2640.0 / 5280.0
t = time.perf_counter()
dens = np.empty(len(gx))
for s in range(0, len(gx), 256):
    dx = (gx[s:s + 256, None] - xs[None, :]) / 5280.0
    dy = (gy[s:s + 256, None] - ys[None, :]) / 5280.0
    dens[s:s + 256] = np.exp(-(dx * dx + dy * dy) / (2 * H * H)).sum(axis=1) / (2 * 3.1415927 * H * H)
dt = time.perf_counter() - t
print(f"numpy direct kernel sum: {len(gx)} cells x {len(xs)} points: {dt * 1000:.1f} ms, sum {dens.sum():.6g}, "
      f"peak {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f} MB")
