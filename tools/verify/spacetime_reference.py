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

    /usr/bin/python3 tools/verify/spacetime_reference.py examples [FOLDER]

The same checks on examples/incidents.txt with the settings of
examples/spacetime.param (kept in tests/routines/spacetime/page/
SpaceTimeSessionTest.cpp); with FOLDER (the session's output folder, e.g.
output/spacetime) the CWAC and STMA tables and the prediction and
STMA path layers it wrote are read back with GDAL and compared.
"""
import sys
import numpy as np
import pandas as pd
import statsmodels.api as sm
from scipy import stats
from scipy.spatial.distance import pdist



def examples(folder):
    import os
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    data = pd.read_csv(os.path.join(root, 'examples', 'incidents.txt'))
    x, y, t = data.X.to_numpy(float), data.Y.to_numpy(float), data.DAY.to_numpy(float)
    xy = np.column_stack([x, y])
    d, dt = pdist(xy), pdist(t[:, None])
    c0 = int(np.sum((d <= 1000) & (dt <= 14)))
    c1 = int(np.sum((d > 1000) & (dt <= 14)))
    c2 = int(np.sum((d <= 1000) & (dt > 14)))
    c3 = int(np.sum((d > 1000) & (dt > 14)))
    chi = stats.chi2_contingency([[c0, c1], [c2, c3]], correction=False)[0]
    print(f"knox custom: {c0} {c1} {c2} {c3} chi={chi!r}")
    print("mantel r =", repr(stats.pearsonr(d, dt)[0]))
    order = np.argsort(t, kind="stable")
    xo, yo, to = x[order], y[order], t[order]
    dist = np.hypot(np.diff(xo), np.diff(yo))
    tim = np.diff(to)
    bear = np.arctan2(np.diff(yo), np.diff(xo))
    cw = {}
    for name, v in (("distance", dist), ("time", tim), ("bearing", bear)):
        cw[name] = [1.0] + [stats.linregress(v[:-k], v[k:]).rvalue for k in range(1, 8)]
        r = stats.linregress(v[:-1], v[1:])
        print(f"lag 1 {name}: r={r.rvalue!r} slope={r.slope!r} F={sm.OLS(v[1:], sm.add_constant(v[:-1])).fit().fvalue!r}")
        print(f"correlogram {name}:", ", ".join(f"{c:.6f}" for c in cw[name]))
    m = len(dist)
    rd = stats.linregress(dist[:-1], dist[1:])
    rb = stats.linregress(bear[:-1], bear[1:])
    D = rd.intercept + rd.slope * dist[m - 1]
    b = rb.intercept + rb.slope * bear[m - 1]
    compass = 90 - b * 57.29581234117545
    theta = (90 - compass) * 0.01745328251994
    X, Y = xo[-1] + D * np.cos(theta), yo[-1] + D * np.sin(theta)
    T = to[-1] + np.mean(tim)
    print(f"prediction: distance={D!r} bearing={compass!r} time={T!r} X={X!r} Y={Y!r}")
    w = data.WEIGHT.to_numpy(float)
    cx, cy = np.sum(w * x) / np.sum(w), np.sum(w * y) / np.sum(w)
    for _ in range(50):
        ww = w / np.maximum(np.hypot(x - cx, y - cy), 5280.0)
        nx, ny = np.sum(ww * x) / np.sum(ww), np.sum(ww * y) / np.sum(ww)
        ch = max(abs(nx - cx), abs(ny - cy))
        cx, cy = nx, ny
        if ch < 1e-6:
            break
    print(f"minimum distance centre {cx!r} {cy!r}")
    mx = pd.Series(xo).rolling(5, center=True, min_periods=1).mean().to_numpy()
    my = pd.Series(yo).rolling(5, center=True, min_periods=1).mean().to_numpy()
    print(f"stma first {mx[0]:.6f} {my[0]:.6f} last {mx[-1]:.6f} {my[-1]:.6f}")
    if not folder:
        return
    import dbfread
    from osgeo import ogr
    cwac = list(dbfread.DBF(os.path.join(folder, 'tables', 'CWACwalk.dbf')))
    assert len(cwac) == 8, len(cwac)
    for k, rec in enumerate(cwac):
        assert rec['LAG'] == k
        for field, name in (('CORREL_D', 'distance'), ('CORREL_T', 'time'), ('CORREL_B', 'bearing')):
            assert abs(rec[field] - cw[name][k]) < 1e-6, (k, field, rec[field], cw[name][k])
    stma = list(dbfread.DBF(os.path.join(folder, 'tables', 'stma.dbf')))
    assert len(stma) == len(x)
    for i, rec in enumerate(stma):
        assert rec['SPAN'] == i + 1 and abs(rec['MEANX'] - mx[i]) < 1e-6 and abs(rec['MEANY'] - my[i]) < 1e-6, i

    def features(name):
        ds = ogr.Open(os.path.join(folder, 'layers', name))
        layer = ds.GetLayer(0)
        return [f.GetGeometryRef().Clone() for f in layer]

    dest = features('PredDestLwalk.shp')
    assert len(dest) == 1 and abs(dest[0].GetX() - X) < 1e-6 and abs(dest[0].GetY() - Y) < 1e-6, dest[0].ExportToWkt()
    pw = features('PWwalk.shp')[0]
    assert pw.GetPointCount() == 2 and abs(pw.GetX(0) - xo[-1]) < 1e-6 and abs(pw.GetX(1) - X) < 1e-6
    orig = features('POrigLwalk.shp')[0]
    assert abs(orig.GetX() - cx) < 1e-3 and abs(orig.GetY() - cy) < 1e-3, (orig.GetX(), cx)
    path = features('Pathwalk.shp')[0]
    assert path.GetPointCount() == 2 and abs(path.GetX(1) - X) < 1e-6
    events = features('Eventswalk.shp')[0]
    assert events.GetPointCount() == len(x) and abs(events.GetX(0) - xo[0]) < 1e-6
    line = features('STMAstma.shp')[0]
    assert line.GetPointCount() == len(x)
    assert all(abs(line.GetX(i) - mx[i]) < 1e-6 and abs(line.GetY(i) - my[i]) < 1e-6 for i in range(len(x)))
    print("session outputs match (CWAC, STMA, PredDestL, PW, POrigL, Path, Events, STMA path)")


if len(sys.argv) > 1 and sys.argv[1] == 'examples':
    examples(sys.argv[2] if len(sys.argv) > 2 else None)
    sys.exit(0)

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
