#!/usr/bin/python3
"""Peer timing for the K-means benchmark (bench/bench_hotspots2.cpp BM_KMeans):
sklearn.cluster.KMeans on the same 100,000 clustered points.

Run: /usr/bin/python3 tools/bench/kmeans_reference.py [threads]
     KMeans(n_clusters=10, n_init=10, random_state=0) on the points drawn by
     tools/bench/autocorrelation_bench.py, best of three (threads:
     OMP_NUM_THREADS for scikit-learn's workers, default 8).

     /usr/bin/python3 tools/bench/kmeans_reference.py --once FILE
     One KMeans(n_clusters=10, n_init=1, random_state=0) fit on one thread of
     the points in FILE (x, y as raw doubles: bench_hotspots2 --kmeans-export
     FILE writes them), as our `bench_hotspots2 --kmeans FILE` runs the
     routine once: for timing the two whole processes side by side.
"""
import os
import sys
once = len(sys.argv) == 3 and sys.argv[1] == "--once"
threads = "1" if once else (sys.argv[1] if len(sys.argv) > 1 else "8")
os.environ["OMP_NUM_THREADS"] = threads
os.environ["OPENBLAS_NUM_THREADS"] = "1"
import resource
import time

import numpy as np
from sklearn.cluster import KMeans

if once:
    xy = np.fromfile(sys.argv[2], dtype=np.float64).reshape(-1, 2)
    t = time.perf_counter()
    km = KMeans(n_clusters=10, n_init=1, random_state=0).fit(xy)
    dt = time.perf_counter() - t
    print(f"{len(xy)} points, k = 10, {km.n_iter_} iterations, fit {dt * 1000:.1f} ms, "
          f"peak {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f} MB")
    sys.exit(0)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autocorrelation_bench import clustered_points  # noqa: E402

xs, ys, _ = clustered_points(100000)
xy = np.column_stack([xs, ys])
KMeans(n_clusters=10, n_init=1, random_state=0).fit(xy[:1000])  # warm-up
best = None
for _ in range(3):
    t = time.perf_counter()
    km = KMeans(n_clusters=10, n_init=10, random_state=0).fit(xy)
    dt = time.perf_counter() - t
    best = dt if best is None else min(best, dt)
print(f"threads={threads} KMeans(k=10, n_init=10) on 100000 points: {best * 1000:.1f} ms "
      f"({best * 100:.1f} ms a start), iterations of the best start {km.n_iter_}, "
      f"peak {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f} MB")
