#!/usr/bin/python3
"""Peers of bench/bench_kernel_density.cpp on the same clustered points
(20,000 points in a 100 km square, distances in metres, output unit miles):

- Normal kernel, fixed bandwidth 2500 m, 200 x 200 cells: a numpy separable
  product (one thread) and MASS::kde2d (Rscript; its own bandwidth rule
  applied to the same bandwidth);
- Normal kernel, adaptive (100 points), 100 x 100 cells: numpy, row by row
  (np.partition for the 100th distance, then the accumulated step);
- Quartic kernel, fixed 2500 m, 200 x 200 cells: the numpy direct sum in
  chunks of cells.

Prints each time (best of a few runs) and the peak resident memory.
Run with /usr/bin/python3."""
import math
import resource
import subprocess
import tempfile
import time

import numpy as np

N = 20000
PI = 3.1415927
U = 1609.344


def points():
    i = np.arange(N)
    c = i % 12
    cx = 10000.0 + 80000.0 * np.fmod(c * 0.618034, 1.0)
    cy = 10000.0 + 80000.0 * np.fmod(c * 0.414214, 1.0)
    r = 6000.0 * np.sqrt(np.fmod(i * 0.7548777, 1.0))
    t = 6.283185307179586 * np.fmod(i * 0.5698403, 1.0)
    x = cx + r * np.cos(t)
    y = cy + r * np.sin(t)
    spread = i % 10 == 9
    x[spread] = 100000.0 * np.fmod(i[spread] * 0.7548777, 1.0)
    y[spread] = 100000.0 * np.fmod(i[spread] * 0.5698403, 1.0)
    return x, y


def centres(cells):
    return (np.arange(cells) + 0.5) * 100000.0 / cells


def best(f, runs=3):
    times = []
    out = None
    for _ in range(runs):
        t0 = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t0)
    return min(times), out


X, Y = points()


def normal_separable(cells=200, h=2500.0):
    c = centres(cells)
    H = h / U
    a = 1.0 / (2 * H * H)
    cx = np.exp(-((c[None, :] - X[:, None]) / U) ** 2 * a)  # n x columns
    ry = np.exp(-((c[None, :] - Y[:, None]) / U) ** 2 * a)  # n x rows
    return (ry.T @ cx) / (2 * PI * H * H)


def quartic_direct(cells=200, h=2500.0, chunk=200):
    c = centres(cells)
    gx, gy = np.meshgrid(c, c)
    gx, gy = gx.ravel(), gy.ravel()
    out = np.empty(gx.size)
    H = h / U
    for s in range(0, gx.size, chunk):
        d = np.hypot(gx[s:s + chunk, None] - X[None, :], gy[s:s + chunk, None] - Y[None, :]) / U
        q = np.where(d <= H, (1 - d * d / (H * H)) ** 2, 0.0)
        out[s:s + chunk] = 3 / (PI * H * H) * q.sum(axis=1)
    return out


def normal_adaptive(cells=100, k=100):
    c = centres(cells)
    out = np.empty(cells * cells)
    for cell in range(cells * cells):
        d = np.hypot(c[cell % cells] - X, c[cell // cells] - Y)
        kth = np.partition(d, k - 1)[k - 1]
        step = 0.005 * d.max()
        r = 0.0
        while True:
            r += step
            if r >= kth:
                break
        H = r / U
        x = d / U
        out[cell] = np.exp(-x * x / (2 * H * H)).sum() / (2 * PI * H * H)
    return out


t, sep = best(normal_separable)
print(f"numpy separable Normal fixed 200x200: {t * 1000:.0f} ms (sum {sep.sum():.6g})")
t, quartic = best(quartic_direct, runs=1)
print(f"numpy direct Quartic fixed 200x200: {t * 1000:.0f} ms (sum {quartic.sum():.6g})")
t, adaptive = best(normal_adaptive, runs=1)
print(f"numpy adaptive Normal 100x100: {t * 1000:.0f} ms (sum {adaptive.sum():.6g})")
print(f"peak memory (python): {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MB")

with tempfile.NamedTemporaryFile('w', suffix='.csv', delete=False) as f:
    np.savetxt(f, np.column_stack([X, Y]), delimiter=',')
    name = f.name
script = f"""
library(MASS)
p <- as.matrix(read.csv('{name}', header=FALSE))
# kde2d's h is four standard deviations.
best <- Inf
for (i in 1:3) {{
  t <- system.time(k <- kde2d(p[,1], p[,2], h=c(4*2500, 4*2500), n=200, lims=c(250, 99750, 250, 99750)))[['elapsed']]
  best <- min(best, t)
}}
cat(sprintf('MASS::kde2d Normal fixed 200x200: %.0f ms\\n', best * 1000))
"""
try:
    print(subprocess.run(['Rscript', '-e', script], capture_output=True, text=True, timeout=600).stdout.strip())
except (OSError, subprocess.TimeoutExpired) as e:
    print(f"MASS::kde2d not run: {e}")
