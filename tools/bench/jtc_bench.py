#!/usr/bin/python3
"""Peers of bench/bench_jtc.cpp in numpy on the same numbers: the journey-to-
crime surface (negative exponential 1.89, 0.06 per mile; 1,000 incidents;
200 x 200 cells of a 100 km square) and the calibration of 10,000 pairs into
100 adaptive bins (Normal kernel, 100 points, miles). Run with /usr/bin/python3."""
import math
import time

import numpy as np

PI = 3.1415927
i = np.arange(1000)
r = np.sqrt(np.fmod(i * 0.618034, 1.0))
xs = 50000.0 + 20000.0 * np.cos(i * 2.39996) * r
ys = 50000.0 + 20000.0 * np.sin(i * 2.39996) * r
c = (np.arange(200) + 0.5) * 500.0


def surface():
    out = np.empty(200 * 200)
    for row in range(200):
        d = np.hypot(c[:, None] - xs[None, :], c[row] - ys[None, :]) / 1609.344
        out[row * 200:(row + 1) * 200] = (1.89 * np.exp(-0.06 * d)).sum(axis=1)
    return out


def calibration():
    j = np.arange(10000)
    d = 200.0 + 8000.0 * np.fmod(j * 0.618034, 1.0) ** 2
    x, y = 1000.0 + j % 300, 2000.0 + j % 170
    D = np.hypot(d * np.cos(j * 0.7), d * np.sin(j * 0.7))
    bins, U = 100, 1609.344
    width = D.max() / bins
    out = np.empty(bins)
    for b in range(bins):
        diff = D - b * width
        a = np.sort(np.abs(diff))
        step = a[-1] / (2 * bins)
        w = 0.0
        while np.searchsorted(a, w, side='right') < 100:
            w += step
        H, xx = w / U, np.abs(diff / U)
        out[b] = np.exp(-xx * xx / (2 * H * H)).sum() / (2 * PI * H * H)
    return out * 10000 / out.sum()


for name, f in (("numpy journey-to-crime surface 200x200, 1000 incidents", surface),
                ("numpy calibration 10000 pairs, 100 adaptive bins", calibration)):
    best = math.inf
    for _ in range(3):
        t0 = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t0)
    print(f"{name}: {best * 1000:.0f} ms")
