#!/usr/bin/python3
"""Peer timing for the K-means benchmark (bench/bench_hotspots2.cpp BM_KMeans):
sklearn.cluster.KMeans(n_clusters=10, n_init=10, random_state=0).fit(xy) on the
same 100,000 clustered points (tools/bench/autocorrelation_bench.py draws them).

Run: /usr/bin/python3 tools/bench/kmeans_reference.py [threads]
     (threads: OMP_NUM_THREADS for scikit-learn's workers, default 8)
"""
import os
import sys
threads = sys.argv[1] if len(sys.argv) > 1 else "8"
os.environ["OMP_NUM_THREADS"] = threads
os.environ["OPENBLAS_NUM_THREADS"] = "1"
import resource
import time

import numpy as np
from sklearn.cluster import KMeans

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
