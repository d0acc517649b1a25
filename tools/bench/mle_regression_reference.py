#!/usr/bin/python3
"""Peer for bench/bench_mle_regression: the table of 100,000 records with 8
predictors that the benchmark writes ($TMPDIR/zentrafel_bench_mle.dbf; run
bench_mle_regression first) read with dbfread, fitted with statsmodels (GLM
Poisson, NegativeBinomial nb2 by Newton, Logit by Newton), the tolerances
(1 - R^2 of each predictor on the others, by OLS), and the table with the
predictions and residuals and the coefficient table written by a small dBase
writer: the routine's work end to end, and the fit alone.

Usage: /usr/bin/python3 tools/bench/mle_regression_reference.py
       /usr/bin/python3 tools/bench/mle_regression_reference.py --fit poisson [REPEAT]
(the second: the fit alone of one model, best and median of REPEAT runs,
beside `bench_mle_regression --benchmark_filter=BM_Fit/0`)
"""
import os
import resource
import struct
import sys
import time

import numpy as np
import statsmodels.api as sm
from dbfread import DBF

TMP = os.environ.get("TMPDIR", "/tmp")
PATH = os.path.join(TMP, "zentrafel_bench_mle.dbf")
NAMES = ["X%d" % j for j in range(1, 9)]


def write_dbf(path, columns):
    """Numeric fields N(15, 6) of equal-length float columns."""
    names = list(columns)
    n = len(columns[names[0]])
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 3, 126, 12, 13, n, 32 * len(names) + 33, 1 + 15 * len(names)))
        for name in names:
            f.write(struct.pack("<11sc4xBB14x", name[:10].encode(), b"N", 15, 6))
        f.write(b"\r")
        rows = np.column_stack([columns[k] for k in names])
        for row in rows:
            f.write(b" " + b"".join(b"%15.6f" % v for v in row))
        f.write(b"\x1a")


def read():
    records = list(DBF(PATH, load=True))
    y = np.array([r["Y"] for r in records], dtype=float)
    b = np.array([r["B"] for r in records], dtype=float)
    X = np.array([[r[n] for n in NAMES] for r in records], dtype=float)
    return y, b, X


def fit(model, y, b, X):
    means = X.mean(axis=0)
    A = sm.add_constant(X / means)
    if model == "poisson":
        r = sm.GLM(y, A, family=sm.families.Poisson()).fit()
    elif model == "nb2":
        r = sm.NegativeBinomial(y, A, loglike_method="nb2").fit(method="newton", maxiter=200, disp=0)
    else:
        r = sm.Logit(b, A).fit(method="newton", disp=0)
    return r, A


def whole(model):
    y, b, X = read()
    r, A = fit(model, y, b, X)
    tol = [1.0 - sm.OLS(X[:, j], sm.add_constant(np.delete(X, j, axis=1))).fit().rsquared for j in range(8)]
    k = A.shape[1]
    mu = np.exp(A @ np.asarray(r.params)[:k]) if model == "nb2" else np.asarray(r.predict(A))
    obs = b if model == "logit" else y
    write_dbf(os.path.join(TMP, "zentrafel_bench_mle_py_out.dbf"),
              dict({"Y": y, "B": b}, **{n: X[:, j] for j, n in enumerate(NAMES)}, PREDICTED=mu, RESIDUAL=obs - mu))
    write_dbf(os.path.join(TMP, "zentrafel_bench_mle_py_coeff.dbf"),
              {("C%d" % i): np.array([v]) for i, v in enumerate(np.asarray(r.params)[:k])})
    return tol


def best(f, reps=3):
    times = []
    for _ in range(reps):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times) * 1000


if __name__ == "__main__":
    y, b, X = read()
    if len(sys.argv) >= 3 and sys.argv[1] == "--fit":
        model = sys.argv[2]
        times = []
        for _ in range(int(sys.argv[3]) if len(sys.argv) > 3 else 5):
            t = time.perf_counter()
            fit(model, y, b, X)
            times.append((time.perf_counter() - t) * 1000)
        times.sort()
        print("statsmodels %s fit alone: best %.1f ms, median %.1f ms; peak %.1f MB"
              % (model, times[0], times[len(times) // 2], resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
        sys.exit(0)
    for model in ("poisson", "nb2", "logit"):
        print("statsmodels %-8s table to tables: %8.1f ms   fit alone: %8.1f ms"
              % (model, best(lambda: whole(model)), best(lambda: fit(model, y, b, X))))
