#!/usr/bin/python3
"""Peer for bench/bench_choice: statsmodels ConditionalLogit (5,000 cases x 50
alternatives, 10 variables) and MNLogit (100,000 cases, 5 variables, 4
categories) on the text files that the benchmark writes to $TMPDIR (run
bench_choice first).

Usage: /usr/bin/python3 tools/bench/choice_reference.py [repetitions] [cl|mnl]
Prints the best time of each fit (data already in memory), its log-likelihood
and iterations.
"""
import os
import sys
import tempfile
import time

import numpy as np
import statsmodels.api as sm
from statsmodels.discrete.conditional_models import ConditionalLogit

tmp = os.environ.get("TMPDIR", tempfile.gettempdir())
reps = int(sys.argv[1]) if len(sys.argv) > 1 else 3
only = sys.argv[2] if len(sys.argv) > 2 else ""


def best(f):
    times = []
    for _ in range(reps):
        t0 = time.perf_counter()
        r = f()
        times.append(time.perf_counter() - t0)
    return min(times) * 1000, r


if only in ("", "cl"):
    d = np.loadtxt(os.path.join(tmp, "zentrafel_bench_cl.txt"))
    X, y, g = d[:, :10], d[:, 10], d[:, 11]
    t, r = best(lambda: ConditionalLogit(y, X, groups=g).fit(disp=0))
    print(f"statsmodels ConditionalLogit fit (5000 x 50, 10 variables): {t:.1f} ms, llf {r.llf:.6f}")
if only in ("", "mnl"):
    d = np.loadtxt(os.path.join(tmp, "zentrafel_bench_mnl.txt"))
    X, y = sm.add_constant(d[:, :5]), d[:, 5]
    t, r = best(lambda: sm.MNLogit(y, X).fit(disp=0))
    print(f"statsmodels MNLogit fit (100000 x 5, 4 categories): {t:.1f} ms, llf {r.llf:.6f}, "
          f"iterations {r.mle_retvals.get('iterations')}")
