#!/usr/bin/python3
"""Reference values of the space-time routines (routines/spacetime), kept in
tests/routines/spacetime/SpaceTimeTest.cpp.

    /usr/bin/python3 tools/verify/spacetime_reference.py

Prints the fixture (40 incidents in feet, times in days with ties) as a C++
initialiser, then: Knox tables and chi-squares (scipy.stats.chi2_contingency
without correction) for the mean, median and custom thresholds (numpy mean and
median of scipy.spatial.distance.pdist); Mantel's r (scipy.stats.pearsonr over
pdist), also with exp(-d), exp(-t) on the fixture scaled by 1/1000 and 1/10;
the lag regressions of the walk intervals in stable time order
(scipy.stats.linregress and statsmodels OLS: ess, ssr, fvalue); the
correlogram lags 0..min(7, n - 4); the minimum-distance centre (Weiszfeld with
its floor of 5280 ft); the moving average (pandas rolling, centred,
min_periods=1).
"""
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy import stats
from scipy.spatial.distance import pdist

rng = np.random.default_rng(34)
n = 40
x = np.round(rng.uniform(0, 10000, n), 1)
y = np.round(rng.uniform(0, 8000, n), 1)
t = rng.integers(0, 120, n).astype(float)
t[7] = t[3]  # a tie
t[20] = t[3]
xy = np.column_stack([x, y])

print("// fixture: x, y, time")
print("inline constexpr double kSpaceTimeFixture[][3] = {")
for i in range(n):
    print(f"    {{{x[i]!r}, {y[i]!r}, {t[i]!r}}},")
print("};")

d = pdist(xy)
dt = pdist(t[:, None])


def knox(D, T):
    c0 = int(np.sum((d <= D) & (dt <= T)))
    c1 = int(np.sum((d > D) & (dt <= T)))
    c2 = int(np.sum((d <= D) & (dt > T)))
    c3 = int(np.sum((d > D) & (dt > T)))
    chi = stats.chi2_contingency([[c0, c1], [c2, c3]], correction=False)[0]
    return c0, c1, c2, c3, chi


for name, D, T in [("mean", np.mean(d), np.mean(dt)), ("median", np.median(d), np.median(dt)),
                   ("custom 1000 ft 14 days", 1000.0, 14.0)]:
    c0, c1, c2, c3, chi = knox(D, T)
    print(f"knox {name}: D={D!r} T={T!r} table={{{c0}, {c1}, {c2}, {c3}}} chi={chi!r}")

print("chi2.isf(0.001, 1) =", repr(stats.chi2.isf(0.001, 1)))
print("mantel r =", repr(stats.pearsonr(d, dt)[0]))
ds = pdist(xy / 1000.0)
ts = pdist(t[:, None] / 10.0)
print("mantel r adjusted (xy/1000, t/10) =", repr(stats.pearsonr(np.exp(-ds), np.exp(-ts))[0]))
print("mantel r three points =", repr(stats.pearsonr(pdist(xy[:3]), pdist(t[:3, None]))[0]))

order = np.argsort(t, kind="stable")
xo, yo, to = x[order], y[order], t[order]
dist = np.hypot(np.diff(xo), np.diff(yo))
tim = np.diff(to)
bear = np.arctan2(np.diff(yo), np.diff(xo))
print("time order:", list(order))
for lag in (1, 2):
    for name, v in (("distance", dist), ("time", tim), ("bearing", bear)):
        r = stats.linregress(v[:-lag], v[lag:])
        fit = sm.OLS(v[lag:], sm.add_constant(v[:-lag])).fit()
        print(f"lag {lag} {name}: slope={r.slope!r} intercept={r.intercept!r} r={r.rvalue!r} p={r.pvalue!r} "
              f"se={r.stderr!r} ise={r.intercept_stderr!r} ess={fit.ess!r} ssr={fit.ssr!r} F={fit.fvalue!r} "
              f"pF={fit.f_pvalue!r}")

K = min(7, n - 4)
for name, v in (("distance", dist), ("time", tim), ("bearing", bear)):
    rs = [1.0] + [stats.linregress(v[:-k], v[k:]).rvalue for k in range(1, K + 1)]
    print(f"correlogram {name}:", ", ".join(repr(r) for r in rs))

m = len(dist)
print("prediction mean distance", repr(np.mean(dist)), "median time", repr(np.median(tim)))
r = stats.linregress(bear[:-2], bear[2:])
print("prediction regression bearing lag 2:", repr(r.intercept + r.slope * bear[m - 2]),
      "compass", repr(90 - (r.intercept + r.slope * bear[m - 2]) * 57.29581234117545))

# Weiszfeld from the mean centre, distances floored at 5280 ft.
cx, cy = x.mean(), y.mean()
for _ in range(50):
    dd = np.maximum(np.hypot(x - cx, y - cy), 5280.0)
    w = 1.0 / dd
    nx, ny = np.sum(w * x) / np.sum(w), np.sum(w * y) / np.sum(w)
    ch = max(abs(nx - cx), abs(ny - cy))
    cx, cy = nx, ny
    if ch < 1e-6:
        break
print("minimum distance centre", repr(cx), repr(cy))

for s in (1, 2, 3, 5):
    w = 2 * (s // 2) + 1
    mx = pd.Series(xo).rolling(w, center=True, min_periods=1).mean()
    my = pd.Series(yo).rolling(w, center=True, min_periods=1).mean()
    print(f"moving average span {s}: x[0..2]={list(mx[:3])} y[0..2]={list(my[:3])} x[-1]={mx.iloc[-1]!r} "
          f"x[20]={mx[20]!r}")
