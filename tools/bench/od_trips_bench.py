#!/usr/bin/python3
"""The peer of bench/bench_od_trips: the same 1,000 origin zones, 1,000
destination zones and 100,000 trips (the generator s = (1103515245 s +
12345) mod 2^31, scaled to 0..100,000 feet), each end assigned to its nearest
zone with scipy.spatial.cKDTree(zones).query(points, k=1, workers=-1) and the
pairs counted with numpy.add.at (the tree built inside the timing). Prints
the best time of several runs and the counts' checksum, which
bench_od_trips prints too.

Run: /usr/bin/python3 tools/bench/od_trips_bench.py
"""
import time

import numpy as np
from scipy.spatial import cKDTree


def points():
    s = 20261213
    values = np.empty(2 * 2000 + 4 * 100000)
    for k in range(values.size):
        s = (1103515245 * s + 12345) % 2147483648
        values[k] = s / 2147483648.0 * 100000.0
    zones = values[:4000].reshape(2000, 2)
    trips = values[4000:].reshape(100000, 4)
    return zones[:1000], zones[1000:], trips


def assign(origins, dests, trips):
    _, o = cKDTree(origins).query(trips[:, 0:2], k=1, workers=-1)
    _, d = cKDTree(dests).query(trips[:, 2:4], k=1, workers=-1)
    counts = np.zeros((len(origins), len(dests)), dtype=np.int64)
    np.add.at(counts, (o, d), 1)
    return counts


def main():
    origins, dests, trips = points()
    best = float('inf')
    for _ in range(10):
        t = time.perf_counter()
        counts = assign(origins, dests, trips)
        best = min(best, time.perf_counter() - t)
    flat = counts.ravel()
    checksum = int(np.sum((np.arange(flat.size) % 9973) * flat))
    print('cKDTree + add.at: %.2f ms, checksum %d' % (best * 1000, checksum))


if __name__ == '__main__':
    main()
