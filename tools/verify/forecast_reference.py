#!/usr/bin/python3
"""Reference values of the time-series forecasting tests (tests/routines/hotspots/ForecastTest.cpp).

Run with /usr/bin/python3 (numpy and statsmodels from Debian). The fixture: three areas with monthly counts from
January 2001 to December 2003, made by the formula of Counts() (the tests build the same numbers).

- Seasonal ratios: statsmodels' seasonal_decompose (multiplicative, period 12, two-sided) gives the textbook
  2 x 12 centred trend; the engine's centred average at slot t is that trend at t + 1.
- Indexes: the ratios of each month averaged (over all areas, or per area) and scaled to sum 12.
- Smoothing: a grid search over alpha = 0.01..1.00 (Holt: every (alpha, gamma) pair) in plain Python with the
  smallest constants winning ties; at the chosen constants statsmodels' SimpleExpSmoothing and Holt with known
  initial values give the one-step forecasts that the engine's series must equal.
- Trigg: a numpy loop.
"""
import numpy as np
from statsmodels.tsa.seasonal import seasonal_decompose
from statsmodels.tsa.holtwinters import SimpleExpSmoothing, Holt

AREAS = ["North", "South", "East"]
P = 12
YEARS = 3
BASE = [20, 8, 40]
SEASON = [3, 1, 0, 2, 5, 8, 9, 7, 4, 2, 1, 2]
MULT = [1, 2, 1]


def counts(a):
    return np.array([BASE[a] + SEASON[t % P] * MULT[a] + (t * (a + 1)) // 4 + (a * 37 + t * 17) % 7
                     for t in range(P * YEARS)], dtype=float)


X = [counts(a) for a in range(len(AREAS))]
N = P * YEARS


def ratios(x):
    trend = seasonal_decompose(x, model="multiplicative", period=P, two_sided=True).trend
    cma = np.full(N, np.nan)
    cma[:-1] = trend[1:]           # the engine's centred average at t is the trend at t + 1
    r = np.full(N, -1.0)
    ok = ~np.isnan(cma)
    r[ok] = np.where(cma[ok] > 0, x[ok] / cma[ok], 0.0)
    return cma, r


def scale(sums, cnts):
    means = np.array([s / c if c else 0.0 for s, c in zip(sums, cnts)])
    return means * P / means.sum()


R = [ratios(x)[1] for x in X]
sums = np.zeros(P); cnts = np.zeros(P)
for r in R:
    for t in range(N):
        if r[t] >= 0:
            sums[t % P] += r[t]; cnts[t % P] += 1
JUR = scale(sums, cnts)
DIST = []
for r in R:
    s = np.zeros(P); c = np.zeros(P)
    for t in range(N):
        if r[t] >= 0:
            s[t % P] += r[t]; c[t % P] += 1
    DIST.append(scale(s, c))


def deseason(x, idx):
    return np.array([x[t] / idx[t % P] if idx[t % P] > 0 else 0.0 for t in range(N)])


def simple_sse(d, a):
    l0 = (d[0] + d[1] + d[2] + d[3]) / 4
    s = a * d[0] + (1 - a) * l0
    sse = 0.0
    for t in range(1, len(d)):
        sse += (d[t] - s) ** 2
        s = a * d[t] + (1 - a) * s
    return sse


def holt_sse(d, a, g):
    l0 = (d[0] + d[1] + d[2] + d[3]) / 4
    b0 = (d[5] - d[0]) / 4
    l = a * d[0] + (1 - a) * (l0 + b0)
    b = g * (l - l0) + (1 - g) * b0
    sse = 0.0
    for t in range(1, len(d)):
        f = l + b
        sse += (d[t] - f) ** 2
        nl = a * d[t] + (1 - a) * f
        b = g * (nl - l) + (1 - g) * b
        l = nl
    return sse


def argmin_first(values):
    best = 0
    for i, v in enumerate(values):
        if v < values[best]:
            best = i
    return best


def fmt(v):
    return "{" + ", ".join("%.17g" % x for x in v) + "}"


print("// seasonal ratios of North (slots 5..28; -1 elsewhere)")
print("kNorthRatios =", fmt(R[0]))
print("kJurisdictionIndexes =", fmt(JUR))
print("kSouthDistrictIndexes =", fmt(DIST[1]))

# Simple smoothing, one alpha for all (jurisdiction-wide indexes).
D = [deseason(x, JUR) for x in X]
grid = [k * 0.01 for k in range(1, 101)]
tot = [sum(simple_sse(d, a) for d in D) for a in grid]
k = argmin_first(tot)
alpha = grid[k]
print("simple all: alpha %.2f sse %.17g mse %.17g" % (alpha, tot[k], tot[k] / (3 * N)))
for a_i, d in enumerate(D):
    l0 = (d[0] + d[1] + d[2] + d[3]) / 4
    fit = SimpleExpSmoothing(d, initialization_method="known", initial_level=l0).fit(smoothing_level=alpha, optimized=False)
    # the engine's smoothed value at t is statsmodels' one-step forecast of t + 1
    smoothed = np.append(fit.fittedvalues[1:], fit.forecast(1))
    last = N - 1
    print("simple all %s: smoothed[last] %.17g forecast %.17g reseason %.17g" % (
        AREAS[a_i], smoothed[last], smoothed[last] * JUR[0], smoothed[last] * JUR[last % P]))
    if a_i == 0:
        print("kSimpleNorthSmoothed =", fmt(smoothed))

# Simple smoothing per area (district indexes).
Dd = [deseason(x, DIST[i]) for i, x in enumerate(X)]
for i, d in enumerate(Dd):
    s = [simple_sse(d, a) for a in grid]
    k = argmin_first(s)
    print("simple district %s: alpha %.2f sse %.17g" % (AREAS[i], grid[k], s[k]))

# Holt, one pair for all (jurisdiction-wide).
best = None
for ka in range(1, 101):
    for kg in range(1, 101):
        a, g = ka * 0.01, kg * 0.01
        v = sum(holt_sse(d, a, g) for d in D)
        if best is None or v < best[0]:
            best = (v, a, g)
_, ha, hg = best
print("holt all: alpha %.2f gamma %.2f" % (ha, hg))
sse_counts = 0.0
for i, d in enumerate(D):
    l0 = (d[0] + d[1] + d[2] + d[3]) / 4
    b0 = (d[5] - d[0]) / 4
    fit = Holt(d, initialization_method="known", initial_level=l0, initial_trend=b0).fit(
        smoothing_level=ha, smoothing_trend=hg, optimized=False)
    f = np.array(fit.fittedvalues)
    lvl = np.array(fit.level); trd = np.array(fit.trend)
    f[0] = lvl[0] + b0            # the first slot's rule
    r = f * np.array([JUR[t % P] for t in range(N)])
    sse_counts += float(((X[i] - r) ** 2).sum())
    nxt = (lvl[-1] + trd[-1]) * JUR[0]
    print("holt all %s: F[last] %.17g L %.17g B %.17g forecast %.17g" % (AREAS[i], f[-1], lvl[-1], trd[-1], nxt))
    if i == 0:
        print("kHoltNorthForecasts =", fmt(f))
        # Trigg on counts against the reseasonalised one-step forecasts
        e = X[i] - r
        E = e[0]; M = abs(e[0]); T = []; trips = []
        for t in range(N):
            if t > 0:
                E = 0.9 * e[t] + 0.1 * E
                M = 0.15 * abs(e[t]) + 0.85 * M
            if M == 0:
                M = 0.001
            T.append(abs(E / M))
            trips.append(0 if T[-1] <= 1.5 else (-1 if E < 0 else 1))
        print("kHoltNorthTrigg =", fmt(T))
        print("kHoltNorthTrips =", "{" + ", ".join(str(x) for x in trips) + "}")
print("holt all: sse on counts %.17g mse %.17g" % (sse_counts, sse_counts / (3 * N)))

# Holt per area (district indexes).
for i, d in enumerate(Dd):
    best = None
    for ka in range(1, 101):
        for kg in range(1, 101):
            v = holt_sse(d, ka * 0.01, kg * 0.01)
            if best is None or v < best[0]:
                best = (v, ka * 0.01, kg * 0.01)
    print("holt district %s: alpha %.2f gamma %.2f" % (AREAS[i], best[1], best[2]))


# ---------------------------------------------------------------------------
# The example session (examples/forecast.dbf, tests/routines/hotspots/page/ForecastSessionTest.cpp): monthly counts of
# five districts, 2001 to 2005; district-specific indexes, Holt with one pair per district, Trigg 0.9 / 0.15 / 1.5.
def read_dbf(path):
    import struct
    with open(path, "rb") as f:
        data = f.read()
    count, header, length = struct.unpack("<IHH", data[4:12])
    fields = []
    at = 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode()
        fields.append((name, chr(data[at + 11]), data[at + 16]))
        at += 32
    rows = []
    for r in range(count):
        rec = data[header + r * length: header + (r + 1) * length]
        if rec[:1] == b"*":
            continue
        pos = 1
        row = {}
        for name, kind, width in fields:
            text = rec[pos:pos + width].decode().strip()
            row[name] = text if kind == "C" else float(text)
            pos += width
        rows.append(row)
    return rows


def example(path, trigg=(0.9, 0.15, 1.5)):
    rows = read_dbf(path)
    areas = []
    for row in rows:
        if row["AREA"] not in areas:
            areas.append(row["AREA"])
    years = sorted({int(r["YEAR"]) for r in rows})
    n = len(years) * P
    x = {a: np.zeros(n) for a in areas}
    for row in rows:
        x[row["AREA"]][(int(row["YEAR"]) - years[0]) * P + int(row["MONTH"]) - 1] += int(row["CRIMES"])
    print("example: %d records, %d areas, %d months" % (len(rows), len(areas), n))
    total = 0.0
    for a in areas:
        trend = seasonal_decompose(x[a], model="multiplicative", period=P, two_sided=True).trend
        cma = np.full(n, np.nan)
        cma[:-1] = trend[1:]
        s = np.zeros(P); c = np.zeros(P)
        for t in range(n):
            if not np.isnan(cma[t]):
                s[t % P] += x[a][t] / cma[t] if cma[t] > 0 else 0.0
                c[t % P] += 1
        idx = scale(s, c)
        d = np.array([x[a][t] / idx[t % P] for t in range(n)])
        best = None
        for ka in range(1, 101):
            for kg in range(1, 101):
                v = holt_sse(d, ka * 0.01, kg * 0.01)
                if best is None or v < best[0]:
                    best = (v, ka, kg)
        al, ga = best[1] * 0.01, best[2] * 0.01
        l0 = (d[0] + d[1] + d[2] + d[3]) / 4
        b0 = (d[5] - d[0]) / 4
        fit = Holt(d, initialization_method="known", initial_level=l0, initial_trend=b0).fit(
            smoothing_level=al, smoothing_trend=ga, optimized=False)
        f = np.array(fit.fittedvalues)
        lvl = np.array(fit.level); trd = np.array(fit.trend)
        f[0] = lvl[0] + b0
        r = f * np.array([idx[t % P] for t in range(n)])
        err = x[a] - r
        sse = float((err ** 2).sum())
        total += sse
        E = err[0]; M = abs(err[0])
        for t in range(1, n):
            E = trigg[0] * err[t] + (1 - trigg[0]) * E
            M = trigg[1] * abs(err[t]) + (1 - trigg[1]) * M
        M = M if M != 0 else 0.001
        T = abs(E / M)
        trip = 0 if T <= trigg[2] else (-1 if E < 0 else 1)
        nxt = (lvl[-1] + trd[-1]) * idx[0]
        print("example %s: District: %s Optimum Alpha: %.2f Optimum Gamma: %.2f SSE: %.2f" % (a, a, al, ga, sse))
        print("example %s: last %d/%d count %.0f deseason %.6f level %.6f slope %.6f sqerr %.6f trigg %.6f trip %d "
              "forecast %.6f" % (a, years[-1], P, x[a][-1], d[-1], lvl[-1], trd[-1], err[-1] ** 2, T, trip, nxt))
    print("example: Optimum Sum of Squared Errors: %.2f" % total)
    print("example: Optimum Mean Square Error: %.2f" % (total / (len(areas) * n)))


example(__import__("os").path.join(__import__("os").path.dirname(__file__), "..", "..", "examples", "forecast.dbf"))
