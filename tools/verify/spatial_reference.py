#!/usr/bin/python3
"""Reference values of the spatial regression's deterministic pieces.

Weights from distances (three decays, a zero distance, an isolated record),
row sums, the eigenvalues mu of D^-1/2 W D^-1/2, the two condition numbers,
and the log densities of rho (CAR: 1/2 log|D - rho W| - tauphi/2 phi'(D - rho W)phi;
SAR: log|D - rho W| - tauphi/2 |(D - rho W) phi|^2) up to their value at rho = 0.5,
by numpy.linalg.eigvalsh and numpy.linalg.slogdet. The printed values are
kept in tests/routines/spatialregression/SpatialWeightsTest.cpp.
Run: /usr/bin/python3 tools/verify/spatial_reference.py

With the argument "data" it writes instead the simulated 100 records of the
comparison with JAGS (tools/verify/spatial_jags.R) to
tests/routines/spatialregression/fixtures/spatial_100.csv: a jittered 10 x 10
grid in miles, X1 ~ N(0, 1), X2 ~ U(0, 2), phi drawn from the proper CAR
with precision tauphi (D - rho W) (negative exponential weights, alpha -1 per
mile; rho 0.8, tauphi 4), lambda ~ Gamma(taupsi 5, rate taupsi / mu),
ln mu = 0.5 + 0.6 X1 - 0.4 X2 + phi, y ~ Poisson(lambda).
"""
import os
import sys
import numpy as np

POINTS = np.array([(0, 0), (1, 0), (0, 1), (1, 1), (1, 1), (10, 10), (2.5, 0.5)], float)
ZERO = 0.005
PHI = np.array([0.3, -0.2, 0.1, 0.4, -0.5, 0.25, -0.1])


def weights(decay, alpha=-1.0, search=1.2):
    n = len(POINTS)
    d = np.sqrt(((POINTS[:, None, :] - POINTS[None, :, :]) ** 2).sum(-1))
    d = np.where(d == 0, ZERO, d)
    if decay == 0:
        w = np.exp(alpha * d)
    elif decay == 1:
        w = np.where(d <= search, np.exp(alpha * d), 0.0)
    else:
        w = np.where(d <= search, 1.0, 0.0)
    w[np.arange(n), np.arange(n)] = 0.0
    return w


def condition(e):
    return abs(e.max() / e.min())


def spectrum(w):
    s = w.sum(1)
    keep = s != 0
    masked = w * np.outer(keep, keep)
    r = np.where(keep, 1 / np.sqrt(np.where(keep, s, 1)), 0.0)
    scaled = w * np.outer(r, r)
    mu = np.linalg.eigvalsh(scaled)
    return s, mu, condition(np.linalg.eigvalsh(masked)), condition(mu)


def rho_density(w, form, rho, tauphi=2.0):
    s = w.sum(1)
    B = np.diag(s) - rho * w
    if form == "CAR":
        sign, logdet = np.linalg.slogdet(B)
        return 0.5 * logdet - tauphi / 2 * PHI @ B @ PHI
    sign, logdet = np.linalg.slogdet(B)
    v = B @ PHI
    return logdet - tauphi / 2 * v @ v


def main():
    np.set_printoptions(precision=17)
    for decay in (0, 1, 2):
        w = weights(decay)
        s, mu, cd, ccd = spectrum(w)
        print(f"decay {decay}")
        print("  W row 3:", ", ".join(repr(x) for x in w[3]))
        print("  s:", ", ".join(repr(x) for x in s))
        print("  mu:", ", ".join(repr(x) for x in mu))
        print("  condition distance:", repr(cd), " CD-1:", repr(ccd))
    w = weights(0)
    for form in ("CAR", "SAR"):
        base = rho_density(w, form, 0.5)
        print(form, "rho density - value at 0.5:",
              ", ".join(f"{r}: {rho_density(w, form, r) - base!r}" for r in (0.1, 0.3, 0.9)))


def data():
    rng = np.random.default_rng(20261213)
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
    mu = np.exp(0.5 + 0.6 * x1 - 0.4 * x2 + phi)
    lam = rng.gamma(5.0, mu / 5.0)
    y = rng.poisson(lam)
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "..", "tests", "routines", "spatialregression", "fixtures", "spatial_100.csv")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        f.write("ID,X,Y,CRIMES,X1,X2\n")
        for i in range(n):
            f.write(f"{i + 1},{xy[i, 0]:.4f},{xy[i, 1]:.4f},{y[i]},{x1[i]:.6f},{x2[i]:.6f}\n")
    print("wrote", os.path.normpath(out))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "data":
        data()
    else:
        main()
