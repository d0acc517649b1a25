#!/usr/bin/python3
"""The numpy/scipy peers of bench/bench_spacetime on the same data.

    build/bench/bench_spacetime --export /tmp/st-bench
    /usr/bin/python3 tools/bench/knox_reference.py /tmp/st-bench

- Knox, 2,000 events, 1,000 ft and 14 days, 99 runs: the usual numpy baseline
  finds the pairs close in space once (scipy.spatial.distance.pdist) and, for
  each run, permutes the times and counts the close pairs that are also close
  in time (a Monte Carlo over permuted times: a different null model from the
  program's random points, and less work per run);
- Knox by median and Mantel on 10,000 events: numpy.median of pdist(xy) and
  pdist(t) and scipy.stats.pearsonr over them (two arrays of 49,995,000 pairs,
  800 MB).
Prints the best of three timings and the peak resident memory of the process.
"""
import resource
import sys
import time

import numpy as np
from scipy import stats
from scipy.spatial.distance import pdist


def load(path, n):
    v = np.fromfile(path, dtype=np.float64)
    return v[:n], v[n:2 * n], v[2 * n:3 * n]


def best(f, repeat=3):
    times = []
    out = None
    for _ in range(repeat):
        t0 = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - t0)
    return min(times), out


def knox_permuted(x, y, t, D, T, runs, seed=99):
    n = len(x)
    d = pdist(np.column_stack([x, y]))
    close = d <= D
    i, j = np.triu_indices(n, 1)
    ci, cj = i[close], j[close]
    N = len(d)
    S = int(close.sum())
    rng = np.random.default_rng(seed)
    # Permuted times keep the time differences of all pairs: R is fixed.
    R = int(np.sum(pdist(t[:, None]) <= T))

    def chi(tt):
        c0 = int(np.sum(np.abs(tt[ci] - tt[cj]) <= T))
        table = [[c0, R - c0], [S - c0, N - S - R + c0]]
        return stats.chi2_contingency(table, correction=False)[0]

    out = [chi(t)]
    for _ in range(runs):
        out.append(chi(rng.permutation(t)))
    return out


def main(folder):
    x, y, t = load(folder + '/knox2000.bin', 2000)
    secs, chis = best(lambda: knox_permuted(x, y, t, 1000.0, 14.0, 99))
    print(f"knox custom 2000 events, 99 permuted runs: {secs * 1000:.1f} ms (observed chi {chis[0]:.5f})")
    x, y, t = load(folder + '/events10k.bin', 10000)
    secs, (D, T) = best(lambda: (np.median(pdist(np.column_stack([x, y]))), np.median(pdist(t[:, None]))), 1)
    print(f"knox median thresholds 10000 events: {secs * 1000:.1f} ms (D {D!r}, T {T!r})")
    secs, r = best(lambda: stats.pearsonr(pdist(np.column_stack([x, y])), pdist(t[:, None]))[0], 1)
    print(f"mantel pearsonr 10000 events: {secs * 1000:.1f} ms (r {r!r})")
    print(f"peak resident memory: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MB")


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else '/tmp/st-bench')
