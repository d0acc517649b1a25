#!/usr/bin/python3
"""Decay calibration of a small pair fixture (tests/routines/interpolation/
DecayCalibrationTest.cpp keeps the values): 40 origin-destination pairs in
feet, distances through the kernel formulas on one-dimensional differences
at bins by number (10 bins), output unit miles:

- Normal, fixed 0.25 mile, each output type; the Normal densities also from
  sklearn.neighbors.KernelDensity(kernel='gaussian') on the distances (one
  dimension), rescaled by the kernel's value at 0 (the program uses the
  two-dimensional constant 1 / (2 pi h^2));
- Quartic, adaptive (k = 10, the accumulated step of largest |difference| /
  (2 bins)), relative densities.
Run with /usr/bin/python3."""
import math
import numpy as np

PI = 3.1415927
U = 5280.0
i = np.arange(40)
ox = 1000.0 + 37.0 * i
oy = 500.0 + 11.0 * (i % 7)
dist = 300.0 + 4000.0 * np.fmod(i * 0.618034, 1.0) ** 1.5
dx = ox + dist * np.cos(i * 0.7)
dy = oy + dist * np.sin(i * 0.7)
D = np.hypot(dx - ox, dy - oy)
bins = 10
width = D.max() / bins
centres = np.arange(bins) * width


def kernel(t, d, h):
    x, H = np.abs(d / U), h / U
    if t == 0:
        return np.exp(-x * x / (2 * H * H)).sum() / (2 * PI * H * H)
    inside = x <= H
    return 3 / (PI * H * H) * ((1 - x * x / (H * H)) ** 2 * inside).sum()


def adaptive(d, k):
    a = np.sort(np.abs(d))
    k = min(int(k), len(a))
    step = a[-1] / (2 * bins)
    w = 0.0
    while k > 0 and np.searchsorted(a, w, side='right') < k:
        w += step
    return 1.0 if w == 0 else w


normal = np.array([kernel(0, D - c, 0.25 * U) for c in centres])
print("largest", repr(D.max()))
print("normal relative", ", ".join(repr(v) for v in normal))
print("normal absolute", ", ".join(repr(v) for v in normal * 40 / normal.sum()))
print("normal probabilities", ", ".join(repr(v) for v in normal / normal.sum()))
quartic = np.array([kernel(2, D - c, adaptive(D - c, 10)) for c in centres])
print("quartic adaptive relative", ", ".join(repr(v) for v in quartic))
try:
    from sklearn.neighbors import KernelDensity
    kde = KernelDensity(kernel='gaussian', bandwidth=0.25 * U, algorithm='kd_tree', atol=0, rtol=0).fit(D[:, None])
    one = KernelDensity(kernel='gaussian', bandwidth=0.25 * U).fit(np.zeros((1, 1)))
    at0 = math.exp(one.score_samples(np.zeros((1, 1)))[0])
    sk = np.exp(kde.score_samples(centres[:, None])) * 40 / at0 / (2 * PI * 0.25 ** 2)
    print("sklearn normal relative", ", ".join(repr(v) for v in sk))
except ImportError:
    pass
