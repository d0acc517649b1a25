#!/usr/bin/python3
"""Peer for bench/bench_mle_models and bench/bench_tripgen_mle: statsmodels on
the text files that the benchmark writes to $TMPDIR (run one of them first).

Usage: /usr/bin/python3 tools/bench/glm_reference.py [repetitions]
Prints the best time of each fit (data already in memory).
"""
import os
import sys
import tempfile
import time

import numpy as np
import statsmodels.api as sm

tmp = os.environ.get("TMPDIR", tempfile.gettempdir())
reps = int(sys.argv[1]) if len(sys.argv) > 1 else 7


def load(name):
    d = np.loadtxt(os.path.join(tmp, name), skiprows=1)
    return sm.add_constant(d[:, :-1]), d[:, -1]


def best(f):
    times = []
    for _ in range(reps):
        t0 = time.perf_counter()
        r = f()
        times.append(time.perf_counter() - t0)
    return min(times) * 1000, r


X, y = load("zentrafel_bench_poisson.txt")
t, r = best(lambda: sm.Poisson(y, X).fit(disp=0))
print(f"statsmodels Poisson fit (10000 x 5): {t:.1f} ms, llf {r.llf:.6f}")
X, y = load("zentrafel_bench_negbin.txt")
t, r = best(lambda: sm.NegativeBinomial(y, X).fit(disp=0))
print(f"statsmodels NegativeBinomial fit (10000 x 5): {t:.1f} ms, llf {r.llf:.6f}, iterations {r.mle_retvals.get('iterations')}")
# bench_tripgen_mle writes the two count files only.
if os.path.exists(os.path.join(tmp, "zentrafel_bench_logit.txt")):
    X, y = load("zentrafel_bench_logit.txt")
    t, r = best(lambda: sm.Logit(y, X).fit(method="newton", disp=0))
    print(f"statsmodels Logit newton fit (100000 x 10): {t:.1f} ms, llf {r.llf:.6f}")
