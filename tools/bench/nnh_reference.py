#!/usr/bin/python3
"""Peer timings for the hot-spot row pass (bench/bench_hotspots_nnh, when built):
scipy cKDTree's query_pairs (the NNH pairs within the threshold) and
query_ball_point (Fuzzy Mode counts) and numpy.unique (Mode) on 20,000
clustered points (30% coincident for Mode and Fuzzy Mode), and query_pairs on
5,000 points for 99 simulated runs of uniform points.
Run: /usr/bin/python3 tools/bench/nnh_reference.py
"""
import math
import time

import numpy as np
from scipy.spatial import cKDTree


def clustered(n, rng):
    centres = rng.uniform(0, 100000, (20, 2))
    xy = centres[rng.randint(0, 20, n)] + rng.normal(0, 1500, (n, 2))
    return np.round(xy, 1)


def best(f, repeat=5):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


def main():
    rng = np.random.RandomState(29)
    xy = clustered(20000, rng)
    area = np.ptp(xy[:, 0]) * np.ptp(xy[:, 1])
    t = 0.5 * math.sqrt(area / len(xy))
    tree = cKDTree(xy)
    pairs = tree.query_pairs(r=t, output_type='ndarray')
    print('NNH 20000 points: T=%.3f pairs=%d tree+query_pairs %.4f s' %
          (t, len(pairs), best(lambda: cKDTree(xy).query_pairs(r=t, output_type='ndarray'))))
    dup = xy.copy()
    k = int(0.3 * len(dup))
    dup[:k] = dup[rng.randint(k, len(dup), k)]
    print('Mode 20000 points (30%% coincident): numpy.unique %.4f s' %
          best(lambda: np.unique(dup, axis=0, return_counts=True, return_index=True)))
    print('Fuzzy Mode 20000 points r=528: query_ball_point %.4f s' %
          best(lambda: cKDTree(dup).query_ball_point(dup, 528.0, return_length=True, workers=-1)))
    sim = []
    for _ in range(99):
        pts = rng.uniform(0, 100000, (5000, 2))
        tt = 0.5 * math.sqrt(1e10 / 5000)
        sim.append((pts, tt))
    t0 = time.perf_counter()
    for pts, tt in sim:
        cKDTree(pts).query_pairs(r=tt, output_type='ndarray')
    print('NNH 5000 points x 99 simulated runs: query_pairs %.4f s' % (time.perf_counter() - t0))


if __name__ == '__main__':
    main()
