#!/usr/bin/python3
"""The peer of bench/bench_gravity_balance --balance: the doubly constrained
gravity model's balancing in numpy on the same file (n, the n origin totals,
the n destination totals, the n x n impedances, as doubles; written by
bench_gravity_balance --export DIR). One call balances the origins, the
destinations, both again, and measures the change
sum_ij (F_ij (a2_i b2_j - a1_i b1_j))^2 with a = A O^alpha, b = B D^beta
(alpha = beta = 1 here). Prints the best and median time of REPEAT runs of
CALLS calls, the sums of the coefficients and the last change.

Run: OPENBLAS_NUM_THREADS=1 /usr/bin/python3 tools/bench/gravity_balance_bench.py FILE 15 5
"""
import resource
import sys
import time

import numpy as np


def balance(F, O, D, A, B, calls):
    change = 0.0
    zero_o, zero_d = O == 0, D == 0
    for _ in range(calls):
        firsts = None
        for sweep in range(2):
            s = (F @ (B * D)) * O
            A = np.where(zero_o, 0.0, np.where(s != 0, O / np.where(s != 0, s, 1.0), A))
            s = ((A * O) @ F) * D
            B = np.where(zero_d, 0.0, np.where(s != 0, D / np.where(s != 0, s, 1.0), B))
            if sweep == 0:
                firsts = (A * O, B * D)
        t = np.outer(A * O, B * D)
        t -= np.outer(firsts[0], firsts[1])
        t *= F
        change = float(np.vdot(t, t))
    return A, B, change


def main():
    path, calls = sys.argv[1], int(sys.argv[2])
    repeat = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    raw = np.fromfile(path, dtype=np.float64)
    n = int(raw[0])
    O, D = raw[1:n + 1].copy(), raw[n + 1:2 * n + 1].copy()
    F = raw[2 * n + 1:].reshape(n, n)
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        A, B, change = balance(F, O, D, np.ones(n), np.ones(n), calls)
        times.append((time.perf_counter() - start) * 1000.0)
    times.sort()
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print('numpy balancing %d x %d, %d calls: best %.2f ms, median %.2f ms; sum A %.12e, sum B %.12e, '
          'change %.6e; peak %.1f MB' % (n, n, calls, times[0], times[len(times) // 2], A.sum(), B.sum(), change, peak))


if __name__ == '__main__':
    main()
