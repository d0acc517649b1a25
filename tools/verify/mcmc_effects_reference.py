#!/usr/bin/python3
"""Reference values of the record-effect regressions by Markov chain Monte
Carlo: the Poisson-lognormal and the overdispersed logit models (tests in
tests/routines/regression/McmcEffectsTest.cpp).

Modes (run from the repository root with /usr/bin/python3):
  write        writes the fixtures lognormal_1000.csv (y, x1, x2, e: counts
               from a Poisson-lognormal model with known coefficients, tau
               and exposures) and odlogit_2000.csv (y, x1, x2: 0/1 outcomes
               of a logit with a normal effect per record)
  conditionals the log full conditionals, the negative binomial
               log-likelihood and the logit log-likelihood at fixed states
  glm          the truth of the fixtures, statsmodels' Poisson GLM with the
               exposure offset (the lognormal's coefficients less the effect
               variance) and the logit GLM (signs and scale of the
               overdispersed logit)
  nb-at b0 b1 b2 tau
               the negative binomial statistics of lognormal_1000.csv at
               given posterior means: log-likelihood, deviance, Pearson
               chi-square, Dean-Lawless Z, AIC and BIC with k + 1
"""
import math
import sys

import numpy as np
from scipy import special, stats

FIXTURES = "tests/routines/regression/fixtures"

LOGNORMAL_BETA = np.array([0.5, 0.8, -0.6])
LOGNORMAL_TAU = 4.0
LOGIT_BETA = np.array([-0.4, 1.0, -0.8])
LOGIT_TAU = 1.0


def write():
    rng = np.random.default_rng(20261213)
    n = 1000
    x1 = np.round(rng.normal(0.0, 1.0, n), 4)
    x2 = np.round(rng.uniform(-1.0, 1.0, n), 4)
    e = np.round(rng.uniform(0.5, 2.0, n), 4)
    theta = LOGNORMAL_BETA[0] + LOGNORMAL_BETA[1] * x1 + LOGNORMAL_BETA[2] * x2 + rng.normal(
        0.0, 1.0 / math.sqrt(LOGNORMAL_TAU), n)
    y = rng.poisson(e * np.exp(theta))
    with open(f"{FIXTURES}/lognormal_1000.csv", "w") as out:
        out.write("y,x1,x2,e\n")
        for i in range(n):
            out.write(f"{y[i]},{x1[i]:.4f},{x2[i]:.4f},{e[i]:.4f}\n")
    n = 2000
    x1 = np.round(rng.normal(0.0, 1.0, n), 4)
    x2 = np.round(rng.uniform(-1.0, 1.0, n), 4)
    h = LOGIT_BETA[0] + LOGIT_BETA[1] * x1 + LOGIT_BETA[2] * x2 + rng.normal(0.0, 1.0 / math.sqrt(LOGIT_TAU), n)
    y = (rng.uniform(size=n) < special.expit(h)).astype(int)
    with open(f"{FIXTURES}/odlogit_2000.csv", "w") as out:
        out.write("y,x1,x2\n")
        for i in range(n):
            out.write(f"{y[i]},{x1[i]:.4f},{x2[i]:.4f}\n")


def load(name):
    data = np.loadtxt(f"{FIXTURES}/{name}", delimiter=",", skiprows=1)
    return data


def nb_logpmf(y, mu, tau):
    # scipy's negative binomial with n = tau, p = tau / (tau + mu).
    return stats.nbinom.logpmf(y, tau, tau / (tau + mu))


def conditionals():
    # A block of four records: counts with a zero, exposures, two columns.
    y = np.array([3.0, 0.0, 7.0, 1.0])
    e = np.array([1.5, 0.5, 2.0, 1.0])
    X = np.array([[1, 1, 1, 1], [0.5, -1.0, 2.0, 0.0]]).T
    b = np.array([0.2, 0.3])
    theta = np.array([0.9, -0.4, 1.6, 0.1])
    tau = 2.5
    eta = X @ b
    print("lognormal theta conditional (record, v, value):")
    for i, v in [(0, 0.9), (1, -0.4), (1, -3.0), (2, 2.2), (3, 0.0)]:
        value = y[i] * v - e[i] * math.exp(v) - tau / 2 * (v - eta[i]) ** 2
        print(f"  {{{i}, {v}, {value:.15g}}},")
    with np.errstate(over="ignore"):
        print("  overflow at v = 800:", y[0] * 800 - e[0] * np.exp(800.0) - tau / 2 * (800 - eta[0]) ** 2)
    # The mode of a record with y = 0 lies below eta.
    from scipy import optimize
    f = lambda v: -(0 * v - e[1] * math.exp(v) - tau / 2 * (v - eta[1]) ** 2)
    mode = optimize.minimize_scalar(f, bracket=(-5, 0)).x
    print(f"  y = 0 mode {mode:.12g} below eta {eta[1]:.12g}")
    print("lognormal beta conditional (j, v, value):")
    for j, v in [(0, 0.2), (0, -1.0), (1, 0.3), (1, 1.7)]:
        bb = b.copy()
        bb[j] = v
        value = -tau / 2 * np.sum((theta - X @ bb) ** 2)
        print(f"  {{{j}, {v}, {value:.15g}}},")
    print("  S =", repr(float(np.sum((theta - eta) ** 2))))
    print("negative binomial log-likelihood of the block at b, tau (exposure in the mean):")
    mu = e * np.exp(eta)
    print("  ", repr(float(np.sum(nb_logpmf(y, mu, tau)))))
    # The overdispersed logit: a 0/1 block with a dependent of 2 as read.
    yl = np.array([1.0, 0.0, 1.0, 2.0])
    eps = np.array([0.3, -0.7, 0.0, 1.2])
    print("logit epsilon conditional (record, v, value):")
    for i, v in [(0, 0.3), (1, -0.7), (1, 2.0), (2, -1.5), (3, 0.5), (0, 750.0), (1, 750.0)]:
        value = yl[i] * v - np.logaddexp(0.0, eta[i] + v) - tau / 2 * v * v
        print(f"  {{{i}, {v}, {value:.15g}}},")
    print("logit beta conditional (j, v, value):")
    for j, v in [(0, 0.2), (1, -2.0), (1, 800.0)]:
        bb = b.copy()
        bb[j] = v
        h = X @ bb + eps
        value = v * np.sum(X[:, j] * yl) - np.sum(np.logaddexp(0.0, h))
        print(f"  {{{j}, {v}, {value:.15g}}},")
    h = eta + eps
    print("logit log-likelihood", repr(float(np.sum(yl * h - np.logaddexp(0.0, h)))))
    print("  S =", repr(float(np.sum(eps ** 2))))


def glm():
    import statsmodels.api as sm
    data = load("lognormal_1000.csv")
    y, X, e = data[:, 0], sm.add_constant(data[:, 1:3]), data[:, 3]
    print("lognormal truth", LOGNORMAL_BETA, "tau", LOGNORMAL_TAU)
    fit = sm.GLM(y, X, family=sm.families.Poisson(), offset=np.log(e)).fit()
    print("poisson glm (intercept absorbs 1/(2 tau))", fit.params, fit.bse)
    data = load("odlogit_2000.csv")
    y, X = data[:, 0], sm.add_constant(data[:, 1:3])
    fit = sm.Logit(y, X).fit(method="newton", disp=0)
    print("overdispersed truth", LOGIT_BETA, "tau", LOGIT_TAU)
    print("logit glm", fit.params, fit.bse)


def nb_at(args):
    b = np.array(args[:3])
    tau = args[3]
    data = load("lognormal_1000.csv")
    y, X, e = data[:, 0], np.column_stack([np.ones(len(data)), data[:, 1:3]]), data[:, 3]
    mu = e * np.exp(X @ b)
    ll = float(np.sum(nb_logpmf(y, mu, tau)))
    with np.errstate(divide="ignore", invalid="ignore"):
        term = np.where(y > 0, y * np.log(y / mu), 0.0) - (tau + y) * np.log((tau + y) / (tau + mu))
    deviance = float(2 * np.sum(term))
    pearson = float(np.sum((mu - y) ** 2 / (mu * mu / tau + mu)))
    z = float(np.sum((mu - y) ** 2 - y) / math.sqrt(2 * np.sum(mu * mu)))
    n, k = len(y), 3
    print(f"LL {ll:.10f} deviance {deviance:.10f} pearson {pearson:.10f} Z {z:.10f}")
    print(f"AIC {2 * (k + 1) - 2 * ll:.10f} BIC {(k + 1) * math.log(n) - 2 * ll:.10f}")
    print(f"mean absolute {np.mean(np.abs(y - mu)):.10f} mean squared {np.mean((y - mu) ** 2):.10f}")


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "write":
        write()
    elif mode == "conditionals":
        conditionals()
    elif mode == "glm":
        glm()
    elif mode == "nb-at":
        nb_at([float(v) for v in sys.argv[2:6]])
    else:
        print(__doc__)


if __name__ == "__main__":
    main()
