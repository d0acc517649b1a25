#!/usr/bin/python3
"""Reference values of the spatial normal, Poisson-lognormal, binomial logit
and Conway-Maxwell Poisson regressions' full conditionals at fixed states,
by direct numpy and scipy formulas (dense Q).

The layout is the seven records of spatial_reference.py (a shared location,
a far record; negative exponential weights, alpha -1, zero distance 0.005),
one intercept and one variable, the spatial effects PHI, tauphi 2, rho 0.6.
Q = D - rho W (CAR) or (D - rho W)^2 (SAR). Each conditional is printed as
a difference of two values (the constants cancel):

- normal: y_i ~ N(x_i b + phi_i, s2), b_k ~ N(0, 1000), s2 ~ Gamma(0.01, 0.01):
  b_k at v against its current value, phi_i at 0.7 against -0.3, s2 at 0.3
  against 1.5, and the block log-likelihood (phi included);
- lognormal: y_i ~ Poisson(E_i e^theta_i), theta_i ~ N(x_i b + phi_i, 1/tau):
  theta_i at 1.0 against 0.0 (a count of 0 among them), b_k, phi_i, the
  Gamma parameters of tau's draw (and S = 0 when every theta sits on its
  mean), and the negative binomial log-likelihood with tau as its shape;
- logit: y_i = 1 with probability 1/(1 + e^-(x_i b + phi_i + eps_i)),
  eps_i ~ N(0, 1/tau): eps_i at 1.0 against 0.0 (y = 0, 1 and 2, and a
  linear predictor of 800), b_k, phi_i; the deviance and Pearson cases;
- Conway-Maxwell Poisson with the rate exp(x_i b + phi_i): phi_i (its
  record's log-likelihood by scipy.special.logsumexp over the terms
  m = 0 .. 400), b_k and nu (a record with y = 0 among them), ln S and the
  mean at nu = 0.5, 1 and 2, and at nu = 1 the log-likelihood against
  scipy.stats.poisson.logpmf.

The printed values are kept in tests/routines/spatialregression/SpatialVariantsTest.cpp.
Run: /usr/bin/python3 tools/verify/spatial_variants_reference.py

With the argument "data" it writes instead the 100 records of the
comparison with JAGS (tools/verify/spatial_variants_reference.R) to
tests/routines/spatialregression/fixtures/spatial_variants_100.csv: the
jittered 10 x 10 grid in miles of spatial_reference.py, X1 ~ N(0, 1),
X2 ~ U(0, 2), phi from the proper CAR with precision 4 (D - 0.8 W);
VALUE = 2 + 1.5 X1 - X2 + phi + N(0, 0.5^2) (the normal model) and
COUNT ~ Poisson(exp(theta)), theta = 0.5 + 0.6 X1 - 0.4 X2 + phi + N(0, 1/4)
(the lognormal model); HIT = 1 with probability
1 / (1 + exp(-(-0.3 + X1 - 0.5 X2 + phi + N(0, 1/4)))) (the logit model, drawn
last so that the other columns stay as they were).
"""
import math
import os
import sys

import numpy as np

POINTS = np.array([(0, 0), (1, 0), (0, 1), (1, 1), (1, 1), (10, 10), (2.5, 0.5)], float)
ZERO = 0.005
PHI = np.array([0.3, -0.2, 0.1, 0.4, -0.5, 0.25, -0.1])
X1 = np.array([0.5, -1.0, 0.2, 1.5, 0.3, -0.7, 2.0])
BETA = np.array([0.4, 0.8])
TAUPHI, RHO = 2.0, 0.6


def weights():
    d = np.sqrt(((POINTS[:, None, :] - POINTS[None, :, :]) ** 2).sum(-1))
    w = np.exp(-np.where(d == 0, ZERO, d))
    np.fill_diagonal(w, 0.0)
    return w


def precision(form):
    w = weights()
    b = np.diag(w.sum(1)) - RHO * w
    return b if form == "CAR" else b @ b


def design():
    return np.column_stack([np.ones(7), X1])


def prior_phi(q, phi):
    return -TAUPHI / 2 * phi @ q @ phi


def with_value(vector, i, v):
    out = vector.copy()
    out[i] = v
    return out


def log_gamma(x):
    return math.lgamma(x)


def normal():
    y = np.array([2.1, -0.5, 1.3, 0.0, 3.2, 1.1, -1.4])
    s2 = 0.7
    X = design()

    def joint(b, phi, s2v, form):
        r = y - X @ b - phi
        return -(r @ r) / (2 * s2v) - 0.0005 * (b @ b) + prior_phi(precision(form), phi)

    print("normal")
    for k, values in ((0, (-0.5, 1.2)), (1, (-0.5, 1.2))):
        base = joint(BETA, PHI, s2, "CAR")
        print(f"  beta {k}:", ", ".join(repr(joint(with_value(BETA, k, v), PHI, s2, "CAR") - base) for v in values))
    for form in ("CAR", "SAR"):
        diffs = [joint(BETA, with_value(PHI, i, 0.7), s2, form) - joint(BETA, with_value(PHI, i, -0.3), s2, form)
                 for i in range(7)]
        print(f"  phi {form}:", ", ".join(repr(d) for d in diffs))
    n = 7

    def s2_density(v):
        r = y - X @ BETA - PHI
        return (0.01 - n / 2 - 1) * math.log(v) - (r @ r) / (2 * v) - 0.01 * v

    print("  s2 0.3 - 1.5:", repr(s2_density(0.3) - s2_density(1.5)))
    r = y - X @ BETA - PHI
    print("  log-likelihood:", repr(-(n / 2) * math.log(6.2831852 * s2) - (r @ r) / (2 * s2)))


def lognormal():
    y = np.array([1, 0, 2, 3, 1, 0, 40], float)
    E = np.array([1, 1, 2, 0.5, 1, 1, 1])
    theta = np.array([0.1, -0.5, 0.8, 1.2, 0.0, -1.0, 3.5])
    tau = 1.5
    X = design()

    def joint(b, phi, th, form):
        e = th - X @ b - phi
        return (y @ th - E @ np.exp(th)) - tau / 2 * (e @ e) + prior_phi(precision(form), phi)

    print("lognormal")
    print("  theta 1.0 - 0.0:", ", ".join(
        repr(joint(BETA, PHI, with_value(theta, i, 1.0), "CAR") - joint(BETA, PHI, with_value(theta, i, 0.0), "CAR"))
        for i in range(7)))
    for k, values in ((0, (-0.5, 1.2)), (1, (-0.5, 1.2))):
        base = joint(BETA, PHI, theta, "CAR")
        print(f"  beta {k}:", ", ".join(repr(joint(with_value(BETA, k, v), PHI, theta, "CAR") - base) for v in values))
    for form in ("CAR", "SAR"):
        diffs = [joint(BETA, with_value(PHI, i, 0.7), theta, form) - joint(BETA, with_value(PHI, i, -0.3), theta, form)
                 for i in range(7)]
        print(f"  phi {form}:", ", ".join(repr(d) for d in diffs))
    e = theta - X @ BETA - PHI
    print("  tau draw: shape", repr(7 / 2 + 0.01), "rate", repr((e @ e) / 2 + 0.01))
    mu = E * np.exp(X @ BETA + PHI)
    ll = sum(log_gamma(tau + yi) - log_gamma(yi + 1) - log_gamma(tau) + yi * math.log(m) + tau * math.log(tau)
             - (tau + yi) * math.log(tau + m) for yi, m in zip(y, mu))
    print("  negative binomial log-likelihood (tau as shape):", repr(ll))


def log1pexp(x):
    return np.logaddexp(0.0, x)


def logit():
    y = np.array([1, 0, 2, 1, 0, 1, 0], float)
    eps = np.array([0.2, -0.4, 0.1, 0.0, 0.5, -0.3, 0.6])
    tau = 1.5
    X = design()

    def joint(b, phi, e, form):
        h = X @ b + phi + e
        return y @ h - log1pexp(h).sum() - tau / 2 * (e @ e) + prior_phi(precision(form), phi)

    print("logit")
    print("  eps 1.0 - 0.0:", ", ".join(
        repr(joint(BETA, PHI, with_value(eps, i, 1.0), "CAR") - joint(BETA, PHI, with_value(eps, i, 0.0), "CAR"))
        for i in range(7)))
    # A linear predictor of 800 (b = 800 - x b... by the intercept): no overflow.
    big = np.array([800.0 - 0.8 * X1[0] - PHI[0], 0.8])
    print("  eps at eta 800, 1.0 - 0.0:", repr(joint(big, PHI, with_value(eps, 0, 1.0), "CAR")
                                             - joint(big, PHI, with_value(eps, 0, 0.0), "CAR")))
    for k, values in ((0, (-0.5, 1.2)), (1, (-0.5, 1.2))):
        base = joint(BETA, PHI, eps, "CAR")
        print(f"  beta {k}:", ", ".join(repr(joint(with_value(BETA, k, v), PHI, eps, "CAR") - base) for v in values))
    for form in ("CAR", "SAR"):
        diffs = [joint(BETA, with_value(PHI, i, 0.7), eps, form) - joint(BETA, with_value(PHI, i, -0.3), eps, form)
                 for i in range(7)]
        print(f"  phi {form}:", ", ".join(repr(d) for d in diffs))
    print("  tau draw: shape", repr(7 / 2 + 0.01), "rate", repr((eps @ eps) / 2 + 0.01))
    yd = np.array([0, 1, 2, 0, 1])
    h = np.array([0.3, -1.2, 0.5, -800.0, 2.0])
    dev = sum(2 * log1pexp(hi) if yi == 0 else 2 * log1pexp(-hi) if yi == 1 else 0.0 for yi, hi in zip(yd, h))
    p = np.array([0.4, 0.7, 0.5, 0.0, 0.9])
    pearson = sum((yi - pi) ** 2 / (pi * (1 - pi)) for yi, pi in zip(yd, p) if 0 < pi < 1)
    print("  deviance (y 0 1 2 0 1, h 0.3 -1.2 0.5 -800 2):", repr(dev))
    print("  pearson (p 0.4 0.7 0.5 0 0.9):", repr(pearson))


def com_poisson():
    from scipy.special import gammaln, logsumexp
    from scipy.stats import poisson
    y = np.array([1, 0, 2, 3, 1, 0, 6], float)
    nu = 0.8
    X = design()
    m = np.arange(0, 401, dtype=float)

    def log_s(eta, v):
        return logsumexp(v * (m * eta - gammaln(m + 1)))

    def loglik(b, phi, v):
        eta = X @ b + phi
        return sum(v * (yi * e - gammaln(yi + 1)) - log_s(e, v) for yi, e in zip(y, eta))

    def joint(b, phi, v, form):
        return loglik(b, phi, v) + prior_phi(precision(form), phi)

    print("com-poisson")
    for k, values in ((0, (-0.5, 1.2)), (1, (-0.5, 1.2))):
        base = joint(BETA, PHI, nu, "CAR")
        print(f"  beta {k}:", ", ".join(repr(joint(with_value(BETA, k, v), PHI, nu, "CAR") - base) for v in values))
    for form in ("CAR", "SAR"):
        diffs = [joint(BETA, with_value(PHI, i, 0.7), nu, form) - joint(BETA, with_value(PHI, i, -0.3), nu, form)
                 for i in range(7)]
        print(f"  phi {form}:", ", ".join(repr(d) for d in diffs))

    def nu_density(v):
        return loglik(BETA, PHI, v) - 0.99 * math.log(v) - 0.01 * v

    print("  nu 0.5 - 2.0:", repr(nu_density(0.5) - nu_density(2.0)))
    for v in (0.5, 1.0, 2.0):
        for eta in (-1.0, 0.5, 2.0):
            terms = v * (m * eta - gammaln(m + 1))
            ls = logsumexp(terms)
            mean = float(np.exp(terms - ls) @ m)
            print(f"  nu {v} eta {eta}: ln S {ls!r} mean {mean!r}")
    eta = X @ BETA + PHI
    print("  nu 1 log-likelihood:", repr(loglik(BETA, PHI, 1.0)), " poisson.logpmf:",
          repr(float(poisson.logpmf(y, np.exp(eta)).sum())))


def data():
    rng = np.random.default_rng(20261214)
    n = 100
    grid = np.array([(i % 10, i // 10) for i in range(n)], float)
    xy = grid + rng.uniform(-0.3, 0.3, size=(n, 2))
    d = np.sqrt(((xy[:, None, :] - xy[None, :, :]) ** 2).sum(-1))
    w = np.exp(-1.0 * np.where(d == 0, ZERO, d))
    np.fill_diagonal(w, 0.0)
    s = w.sum(1)
    q = 4.0 * (np.diag(s) - 0.8 * w)
    L = np.linalg.cholesky(q)
    phi = np.linalg.solve(L.T, rng.standard_normal(n))
    x1 = rng.standard_normal(n)
    x2 = rng.uniform(0, 2, n)
    value = 2.0 + 1.5 * x1 - 1.0 * x2 + phi + rng.normal(0.0, 0.5, n)
    theta = 0.5 + 0.6 * x1 - 0.4 * x2 + phi + rng.normal(0.0, 0.5, n)
    count = rng.poisson(np.exp(theta))
    logit = -0.3 + 1.0 * x1 - 0.5 * x2 + phi + rng.normal(0.0, 0.5, n)
    hit = (rng.uniform(0, 1, n) < 1 / (1 + np.exp(-logit))).astype(int)
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "..", "tests", "routines", "spatialregression", "fixtures",
                       "spatial_variants_100.csv")
    with open(out, "w") as f:
        f.write("ID,X,Y,VALUE,COUNT,X1,X2,HIT\n")
        for i in range(n):
            f.write(f"{i + 1},{xy[i, 0]:.4f},{xy[i, 1]:.4f},{value[i]:.6f},{count[i]},{x1[i]:.6f},{x2[i]:.6f},"
                    f"{hit[i]}\n")
    print("wrote", os.path.normpath(out))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "data":
        data()
    else:
        normal()
        lognormal()
        logit()
        com_poisson()
