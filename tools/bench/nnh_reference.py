#!/usr/bin/python3
"""Peer timings of bench/bench_hotspots_nnh: scipy cKDTree's query_pairs (the
NNH pairs within the threshold T = 0.5 sqrt(A / n), A the bounding box) and
query_ball_point (Fuzzy Mode counts within 528 ft) and numpy.unique (Mode) on
the benchmark's 20,000 clustered points (the same generator: SplitMix64 and
Box-Muller; 30% coincident for Mode and Fuzzy Mode), and query_pairs on 5,000
points for 99 simulated runs of uniform points in the same box. Prints the
best of five (the simulated runs once), the outcomes to compare with the
benchmark's, and the peak resident memory.
Run: /usr/bin/python3 tools/bench/nnh_reference.py
     /usr/bin/python3 tools/bench/nnh_reference.py --pairs FILE
       one job a process, beside bench_hotspots_nnh --nnh-pairs / --nnh FILE: the
       file of x, y doubles that bench_hotspots_nnh --export DIR writes
       (nnh_20000.f64), cKDTree(xy).query_pairs(r=T, output_type='ndarray') once,
       the time in the process and the pairs found.
"""
import math
import resource
import sys
import time

import numpy as np
from scipy.spatial import cKDTree

MASK = (1 << 64) - 1


class SplitMix:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def unit(self):
        return (self.next() >> 11) / 9007199254740992.0


def points(n, coincident, seed=29):
    g = SplitMix(seed)
    centres = [(g.unit() * 100000.0, g.unit() * 100000.0) for _ in range(20)]
    xy = np.empty((n, 2))
    for i in range(n):
        c = g.next() % 20
        u1 = 1.0 - g.unit()
        u2 = g.unit()
        r = math.sqrt(-2.0 * math.log(u1)) * 1500.0
        xy[i, 0] = round((centres[c][0] + r * math.cos(2.0 * math.pi * u2)) * 10.0) / 10.0
        xy[i, 1] = round((centres[c][1] + r * math.sin(2.0 * math.pi * u2)) * 10.0) / 10.0
    if coincident:
        k = int(0.3 * n)
        for i in range(k):
            xy[i] = xy[k + g.next() % (n - k)]
    return xy


def best(f, repeat=5):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def threshold(xy):
    area = np.ptp(xy[:, 0]) * np.ptp(xy[:, 1])
    return 0.5 * math.sqrt(area / len(xy))


def main():
    xy = points(20000, False)
    t = threshold(xy)
    pairs = cKDTree(xy).query_pairs(r=t, output_type='ndarray')
    print('NNH 20000 points: T=%.3f pairs=%d tree+query_pairs %.1f ms' %
          (t, len(pairs), 1000 * best(lambda: cKDTree(xy).query_pairs(r=t, output_type='ndarray'))))
    dup = points(20000, True)
    _, first, counts = np.unique(dup, axis=0, return_counts=True, return_index=True)
    print('Mode 20000 points (30%% coincident): %d locations, top %d; numpy.unique %.1f ms' %
          (len(first), counts.max(),
           1000 * best(lambda: np.unique(dup, axis=0, return_counts=True, return_index=True))))
    for workers in (1, 8):
        ms = 1000 * best(lambda: cKDTree(dup).query_ball_point(dup, 528.0, return_length=True, workers=workers))
        print('Fuzzy Mode 20000 points r=528 ft: query_ball_point (workers=%d) %.1f ms' % (workers, ms))
    small = points(5000, False)
    lo, hi = small.min(axis=0), small.max(axis=0)
    tt = threshold(small)
    rng = np.random.RandomState(29)
    sim = [lo + rng.uniform(0, 1, (5000, 2)) * (hi - lo) for _ in range(99)]
    t0 = time.perf_counter()
    for pts in sim:
        cKDTree(pts).query_pairs(r=tt, output_type='ndarray')
    print('NNH 5000 points x 99 simulated runs: T=%.3f query_pairs %.1f ms' % (tt, 1000 * (time.perf_counter() - t0)))
    print('peak RSS %.0f MB' % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0))


def pairs_once(path):
    xy = np.fromfile(path, dtype=np.float64).reshape(-1, 2)
    c0 = time.process_time()
    t0 = time.perf_counter()
    t = threshold(xy)
    pairs = cKDTree(xy).query_pairs(r=t, output_type='ndarray')
    ms = 1000 * (time.perf_counter() - t0)
    cpu = 1000 * (time.process_time() - c0)
    print('query_pairs n=%d: T=%.3f pairs=%d %.2f ms (cpu %.2f ms)' % (len(xy), t, len(pairs), ms, cpu))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == '--pairs':
        pairs_once(sys.argv[2])
    else:
        main()
