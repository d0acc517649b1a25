"""Reference values of the local statistics of zones computed with numpy and
scipy: the variance of the local Moran I_i over all 720 permutations of a
6-zone fixture (the first six zones of tests/routines/hotspots/ZoneFixture.h,
weights 1/d) beside the variance under randomisation, and the chi-square
bound of the uniform-permutation test (24 permutations of 4 zones).

Run: /usr/bin/python3 tools/verify/zones_reference.py
"""
import itertools

import numpy as np
from scipy import stats

X = [1000, 1900, 2400, 3100, 900, 4200, 3600, 2000, 4700, 2800, 2400, 5200]
Y = [2000, 3200, 1800, 3300, 4100, 1200, 2500, 3900, 3800, 600, 1800, 2300]
V = [12, 30, 7, 45, 3, 18, 52, 9, 26, 14, 21, 38]


def weights(x, y):
    xy = np.column_stack([x, y]).astype(float)
    d = np.sqrt(((xy[:, None, :] - xy[None, :, :]) ** 2).sum(-1))
    with np.errstate(divide="ignore"):
        w = np.where(d > 0, 1.0 / d, 0.0)
    return w


def local_moran(v, w):
    z = v - v.mean()
    m2 = (z ** 2).mean()
    return z * (w @ z) / m2


def main():
    n = 6
    x, y, v = np.array(X[:n]), np.array(Y[:n]), np.array(V[:n], dtype=float)
    w = weights(x, y)
    values = np.array([local_moran(v[list(p)], w) for p in itertools.permutations(range(n))])
    print("exhaustive_mean", ", ".join("%.17g" % a for a in values.mean(axis=0)))
    print("exhaustive_var", ", ".join("%.17g" % a for a in values.var(axis=0)))
    z = v - v.mean()
    m2 = (z ** 2).mean()
    b2 = (z ** 4).mean() / m2 ** 2
    wi = w.sum(axis=1)
    v2 = (w ** 2).sum(axis=1)
    a = (n - b2) / (n - 1)
    b = (2 * b2 - n) / ((n - 1) * (n - 2))
    print("ruled_var", ", ".join("%.17g" % s for s in a * v2 + b * (wi ** 2 - v2) - (wi / (n - 1)) ** 2))
    print("part_var", ", ".join("%.17g" % s for s in a * v2 + b * wi ** 2 - (wi / (n - 1)) ** 2))
    print("chi2_24_perms_0.999", "%.10g" % stats.chi2.ppf(0.999, 23))


if __name__ == "__main__":
    main()
