#!/usr/bin/python3
"""Reference values of the Markov chain Monte Carlo regression's checks.

  mcmc_reference.py data     writes tests/routines/regression/fixtures/nb2_2000.csv:
                             simulated NB2 counts (N = 2,000, three covariates, an
                             exposure; numpy seed 20261212)
  mcmc_reference.py chi2     chi-square upper tails (scipy.stats.chi2.sf) of the
                             table in tests/routines/regression/McmcEngineTest.cpp
  mcmc_reference.py kstest F the Kolmogorov-Smirnov statistic of the slice draws
                             in F (one value a line; written by test_regression
                             with ZENTRAFEL_MCMC_DUMP set) against N(1, 2^2) and
                             against Gamma(3, 1)

Run with /usr/bin/python3 (numpy, scipy). The MASS::glm.nb comparison is
tools/verify/mcmc_reference.R.
"""
import os
import sys

import numpy as np
from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "..", "tests", "routines", "regression", "fixtures", "nb2_2000.csv")


def write_data():
    rng = np.random.default_rng(20261212)
    n = 2000
    x1 = rng.normal(0.0, 1.0, n)
    x2 = rng.normal(0.0, 1.0, n)
    x3 = rng.uniform(0.0, 2.0, n)
    t = rng.uniform(0.5, 2.0, n)
    x1, x2, x3, t = (np.round(v, 4) for v in (x1, x2, x3, t))
    theta = 2.0
    mu = t * np.exp(0.5 + 0.3 * x1 - 0.4 * x2 + 0.2 * x3)
    # NB2 as a Poisson-Gamma mixture: rate ~ Gamma(theta, mu / theta).
    y = rng.poisson(rng.gamma(theta, mu / theta))
    with open(FIXTURE, "w") as out:
        out.write("y,x1,x2,x3,t\n")
        for row in zip(y, x1, x2, x3, t):
            out.write("%d,%.4f,%.4f,%.4f,%.4f\n" % row)
    print("wrote", os.path.normpath(FIXTURE), "mean y", y.mean())


# (df, x) pairs of the chi-square band table.
CHI2_CASES = [(1, 2.7), (1, 3.9), (5, 11.0), (16, 40.0), (30, 40.0), (1995, 2000.0), (1995, 2110.0),
              (1995, 2200.0), (1995, 2300.0), (1995, 2400.0)]


def chi2():
    for df, x in CHI2_CASES:
        print("{%d, %.1f, %.17g}," % (df, x, stats.chi2.sf(x, df)))


def kstest(path):
    draws = np.loadtxt(path)
    half = len(draws) // 2
    normal = draws[:half]
    gamma = draws[half:]
    print("normal D %.17g p %.6g" % stats.kstest(normal, stats.norm(1.0, 2.0).cdf))
    print("gamma  D %.17g p %.6g" % stats.kstest(gamma, stats.gamma(3.0).cdf))


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else "chi2"
    if what == "data":
        write_data()
    elif what == "kstest":
        kstest(sys.argv[2])
    else:
        chi2()
