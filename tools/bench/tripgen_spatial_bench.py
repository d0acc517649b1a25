#!/usr/bin/python3
"""Peer of bench/bench_tripgen_spatial: the block's weights and spectrum in
numpy on the zones the benchmark exports (2,000 clustered zones in feet).

Weights: W = exp(-d / 5280) (alpha -1 per mile) from scipy's cdist, the
diagonal 0, the row sums s. Spectrum: eigvalsh of D^-1/2 W D^-1/2 and of W
(the two condition numbers of the report). Prints the best of five times of
each part, the sum of the weights and the smallest and largest eigenvalue.

    build-bench/bench/bench_tripgen_spatial --export /tmp/zones2000.csv
    /usr/bin/python3 tools/bench/tripgen_spatial_bench.py /tmp/zones2000.csv
"""
import sys
import time

import numpy as np
from scipy.spatial.distance import cdist


def weights(xy):
    w = np.exp(-cdist(xy, xy) / 5280.0)
    np.fill_diagonal(w, 0.0)
    return w, w.sum(axis=1)


def spectrum(w, s):
    inv = np.where(s > 0, 1.0 / np.sqrt(np.where(s > 0, s, 1.0)), 0.0)
    mu = np.linalg.eigvalsh(inv[:, None] * w * inv[None, :])
    lam = np.linalg.eigvalsh(w)
    return mu, abs(lam[-1] / lam[0]), abs(mu[-1] / mu[0])


def best(f, rounds=5):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - start)
    return min(times), out


def main():
    xy = np.loadtxt(sys.argv[1], delimiter=",", skiprows=1)
    t_w, (w, s) = best(lambda: weights(xy))
    t_e, (mu, cond_d, cond_cd) = best(lambda: spectrum(w, s), 3)
    print(f"weights: {t_w * 1e3:.1f} ms, sum of the weights {s.sum():.6f}")
    print(f"spectrum: {t_e * 1e3:.1f} ms, mu {mu[0]:.9f} .. {mu[-1]:.9f}, conditions {cond_d:.6f} {cond_cd:.6f}")


if __name__ == "__main__":
    main()
