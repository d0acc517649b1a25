#!/usr/bin/python3
"""One scipy.spatial.ConvexHull of a file of x, y raw doubles (as
`bench_hull_median --export DIR` writes them), for timing whole processes
beside our `bench_hull_median --hull FILE` (qhull runs on one thread).

Run: /usr/bin/python3 tools/bench/hull_peer.py FILE
"""
import resource
import sys
import time

import numpy as np
from scipy.spatial import ConvexHull

xy = np.fromfile(sys.argv[1], dtype=np.float64).reshape(-1, 2)
t = time.perf_counter()
hull = ConvexHull(xy)
dt = time.perf_counter() - t
print(f"{len(xy)} points, {len(hull.vertices)} vertices, hull {dt * 1000:.2f} ms, "
      f"peak {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f} MB")
