#!/usr/bin/python3
"""Peer timings for the distance-analysis benchmarks (bench/bench_distance.cpp) on the same
clustered points: scipy cKDTree (build + query(k=11), workers=1 and -1) for the K = 10 nearest
neighbours of 20,000 and 200,000 points, and, through Rscript (tools/bench/distance_bench.R),
spatstat nndist(X, k=1:10), Kest at 10,000 points (correction "none" and "isotropic", r up to a
third of the side as the routine bins) and envelope(X, Kest, nsim=99) at 2,000 points.

Run: /usr/bin/python3 tools/bench/distance_bench.py        (add "nor" to skip R)
It prints the median of 5 runs (3 for R's larger jobs), the checksums the C++ benchmark prints,
and the peak resident memory of this process and of the R process (/usr/bin/time -v).
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.spatial import cKDTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from autocorrelation_bench import clustered_points  # noqa: E402  the same generator


def median_time(f, repeat=5):
    times = []
    for _ in range(repeat):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return sorted(times)[len(times) // 2]


def main():
    points = {}
    for n in (20000, 200000):
        x, y, _ = clustered_points(n)
        xy = np.column_stack([x, y])
        points[n] = xy
        for workers in (1, -1):
            result = {}

            def run():
                tree = cKDTree(xy)
                result['d'], _ = tree.query(xy, k=11, workers=workers)

            t = median_time(run)
            d = result['d']
            print("cKDTree n=%d workers=%d: %.1f ms  mean1=%.10g mean10=%.10g" %
                  (n, workers, t * 1000, d[:, 1].mean(), d[:, 10].mean()))
    print("python peak RSS %.0f MB" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
    if "nor" in sys.argv[1:]:
        return
    with tempfile.TemporaryDirectory() as folder:
        for n in (2000, 10000, 20000, 200000):
            x, y, _ = clustered_points(n) if n not in points else (points[n][:, 0], points[n][:, 1], None)
            np.savetxt(os.path.join(folder, "p%d.csv" % n), np.column_stack([x, y]), delimiter=",", fmt="%.10f")
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "distance_bench.R")
        out = subprocess.run(["/usr/bin/time", "-v", "Rscript", script, folder], capture_output=True, text=True)
        print(out.stdout, end="")
        for line in out.stderr.splitlines():
            if "Maximum resident" in line:
                print("R peak RSS %.0f MB" % (int(line.split(":")[1]) / 1024))
            elif "Error" in line:
                print(line)


if __name__ == "__main__":
    main()
