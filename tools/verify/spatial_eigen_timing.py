#!/usr/bin/python3
"""Seconds numpy.linalg.eigvalsh takes, on one thread, for the two symmetric
n x n matrices of a block (the layout of bench/bench_spatial_regression.cpp:
a jittered grid one mile apart, weights exp(-d)), for n = 500, 1000, 2000.
Compare with BM_Eigenvalues of that benchmark.
Run: OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 /usr/bin/python3 tools/verify/spatial_eigen_timing.py
"""
import os
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
os.environ.setdefault("OMP_NUM_THREADS", "1")
import numpy as np  # noqa: E402


def layout(n):
    rng = np.random.default_rng(20261213)
    side = int(np.ceil(np.sqrt(n)))
    xy = np.array([(i % side, i // side) for i in range(n)], float) + rng.uniform(-0.3, 0.3, (n, 2))
    d = np.sqrt(((xy[:, None, :] - xy[None, :, :]) ** 2).sum(-1))
    w = np.exp(-np.where(d == 0, 0.005, d))
    np.fill_diagonal(w, 0)
    return w


def main():
    for n in (500, 1000, 2000):
        w = layout(n)
        s = w.sum(1)
        r = 1 / np.sqrt(s)
        best = float("inf")
        for _ in range(3):
            start = time.perf_counter()
            np.linalg.eigvalsh(w)
            np.linalg.eigvalsh(w * np.outer(r, r))
            best = min(best, time.perf_counter() - start)
        print(f"n = {n}: {best * 1000:.1f} ms for both matrices")


if __name__ == "__main__":
    main()
