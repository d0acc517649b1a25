#!/usr/bin/python3
"""Peer timings for the local statistics of zones (bench/bench_zones.cpp): a numpy
baseline that holds the dense weights (1/d, 0 on the diagonal; binary d <= D for G)
and multiplies them with all permuted intensity vectors at once, on the benchmark's
clustered zones (2,000 zones, 99 permutation runs).

Run: /usr/bin/python3 tools/bench/local_stats_reference.py [n] [runs]
BLAS uses its own thread count (set OPENBLAS_NUM_THREADS / OMP_NUM_THREADS to pin it).
It prints the best of five times (seconds) of each statistic with its peak memory, and
I_1, sum of I, G_1 and sum of G of the real data, which the C++ benchmark prints too.
"""
import resource
import sys
import time

import numpy as np

MASK = (1 << 64) - 1


def splitmix(state):
    state = (state + 0x9E3779B97F4A7C15) & MASK
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return state, z ^ (z >> 31)


def clustered_points(n, seed=2026):
    """12 clusters in a 100,000 ft square, offsets within 4,000 ft (bench_zones.cpp)."""
    s = seed
    centres = []
    for _ in range(12):
        s, a = splitmix(s)
        s, b = splitmix(s)
        centres.append((a / 2**64 * 100000.0, b / 2**64 * 100000.0))
    xs, ys, zs = np.empty(n), np.empty(n), np.empty(n)
    for i in range(n):
        cx, cy = centres[i % 12]
        s, a = splitmix(s)
        s, b = splitmix(s)
        s, c = splitmix(s)
        xs[i] = cx + (a / 2**64 - 0.5) * 8000.0
        ys[i] = cy + (b / 2**64 - 0.5) * 8000.0
        zs[i] = 1.0 + (i % 12) % 4 + c / 2**64 * 5.0
    return xs, ys, zs


def distances(x, y):
    return np.sqrt((x[:, None] - x[None, :]) ** 2 + (y[:, None] - y[None, :]) ** 2)


def local_moran(x, y, z, runs, rng):
    d = distances(x, y)
    with np.errstate(divide="ignore"):
        w = np.where(d > 0, 1.0 / d, 0.0)
    dev = z - z.mean()
    m2 = (dev ** 2).mean()
    perms = np.empty((len(z), runs + 1))
    perms[:, 0] = dev
    current = dev.copy()
    for r in range(1, runs + 1):
        current = rng.permutation(current)
        perms[:, r] = current
    lag = w @ perms
    values = perms * lag / m2
    envelope = np.sort(values[:, 1:], axis=1)[:, [runs // 200, runs // 40, runs - 1 - runs // 40, runs - 1 - runs // 200]]
    return values[:, 0], envelope


def local_g(x, y, z, runs, limit, rng):
    d = distances(x, y)
    b = ((d <= limit) & (d > 0)).astype(float)
    np.fill_diagonal(b, 0.0)
    perms = np.empty((len(z), runs + 1))
    perms[:, 0] = z
    current = z.copy()
    for r in range(1, runs + 1):
        current = rng.permutation(current)
        perms[:, r] = current
    s = b @ perms
    g = s / (z.sum() - perms)
    envelope = np.sort(g[:, 1:], axis=1)[:, [runs // 200, runs // 40, (975 * runs) // 1000, (995 * runs) // 1000]]
    return g[:, 0], envelope


def best_of(fn, repeat=5):
    best = None
    result = None
    for _ in range(repeat):
        t = time.perf_counter()
        result = fn()
        elapsed = time.perf_counter() - t
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 99
    x, y, z = clustered_points(n)
    rng = np.random.default_rng(7)
    t, (i0, _) = best_of(lambda: local_moran(x, y, z, runs, rng))
    print("numpy local Moran n=%d runs=%d: %.4f s  I_1=%.12g sumI=%.12g  peak %.0f MB" %
          (n, runs, t, i0[0], i0.sum(), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0))
    t, (g0, _) = best_of(lambda: local_g(x, y, z, runs, 2000.0, rng))
    print("numpy local G (2000 ft) n=%d runs=%d: %.4f s  G_1=%.12g sumG=%.12g  peak %.0f MB" %
          (n, runs, t, g0[0], g0.sum(), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0))


if __name__ == "__main__":
    main()
