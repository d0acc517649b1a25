#!/usr/bin/python3
"""Bayesian journey to crime on a small fixture, by numpy, written from the
description of the two routines (the tests keep the values it prints):
a 5 x 5 grid of 100 m cells from the origin, metres, direct distances;
6 origins of observed trips, two filter tables; the likely origin of one
offender by the sixteen methods (final surface, peak, accumulator), and the
diagnostics over 3 solved offenders (surfaces at the residence cell,
percentiles, distances, Cmd, tallies, means, medians and deviations)
without filters, with F1 and with F1*F2. With --examples: the same over the
example city's tables (tools/examples/interpolation.py) for the scripted session.

Decay functions: negative exponential 1 * exp(-0.01 d) and linear
max(0, 1 - 0.008 d), d in metres."""
import sys
import numpy as np

# --- fixture -------------------------------------------------------------------
GX = np.array([(c % 5 + 0.5) * 100.0 for c in range(25)])
GY = np.array([(c // 5 + 0.5) * 100.0 for c in range(25)])
N = 25
# One offender's incidents (the primary set of the likely origin): one at a
# cell centre, two at one place, one with no trip ending at it.
INCIDENTS = [(150.0, 150.0), (250.0, 350.0), (250.0, 350.0), (420.0, 80.0)]
# Trips: origin ID, origin X, origin Y, destination ID, X, Y, trips.
TRIPS = [
    ("B2", 350.0, 450.0, "D1", 150.0, 150.0, 2.0),
    ("A1", 50.0, 450.0, "D1", 150.0, 150.0, 3.0),
    ("A1", 50.0, 450.0, "D2", 250.0, 350.0, 1.0),
    ("C3", 450.0, 250.0, "D3", 400.0, 100.0, 4.0),
    ("A10", 150.0, 50.0, "D2", 250.0, 350.0, 2.0),
    ("Z9", 600.0, 600.0, "D4", 300.0, 300.0, 5.0),
    ("M5", 250.0, 250.0, "D3", 400.0, 100.0, 1.0),
    ("M5", 250.0, 250.0, "D5", 100.0, 400.0, 2.0),
    ("B2", 350.0, 450.0, "D4", 300.0, 300.0, 1.0),
]
FILTER1 = [(250.0, 250.0, 2.0), (450.0, 450.0, 1.0), (50.0, 50.0, 3.0)]
FILTER2 = [(150.0, 350.0, 1.0), (350.0, 150.0, 1.0)]
# Solved cases: incident X, Y, origin X, origin Y, offender ID (record order).
SOLVED = [
    (150.0, 150.0, 250.0, 250.0, "12"),
    (50.0, 450.0, 100.0, 400.0, "7"),
    (420.0, 80.0, 700.0, 50.0, "3"),
    (250.0, 350.0, 250.0, 250.0, "12"),
    (150.0, 450.0, 100.0, 400.0, "7"),
    (350.0, 150.0, 700.0, 50.0, "3"),
    (250.0, 350.0, 250.0, 250.0, "12"),
]

OUT = 1.0      # data units in one output unit
QUIET = False
FUNCS = {
    "negexp": lambda d: 1.0 * np.exp(-0.01 * d),
    "linear": lambda d: np.maximum(0.0, 1.0 - 0.008 * d),
}


def dist(x1, y1, x2, y2):
    return np.sqrt((np.asarray(x1) - x2) ** 2 + (np.asarray(y1) - y2) ** 2)


def surface(f, pts, weights=None):
    """s[c] = sum_j f(d(c, j)) * w_j."""
    px = np.array([p[0] for p in pts])
    py = np.array([p[1] for p in pts])
    d = np.sqrt((GX[:, None] - px[None, :]) ** 2 + (GY[:, None] - py[None, :]) ** 2)
    v = f(d)
    if weights is not None:
        v = v * np.asarray(weights)[None, :]
    return v.sum(axis=1)


def normalise(s):
    t = s.sum()
    return s / t if t != 0 else s


def renormalise(s):
    while True:
        t = s.sum()
        if t == 0 or abs(t - 1) < 1e-6:
            return s
        s = s / t


def peak(s):
    return int(np.argmax(s))  # the first of the largest


# --- trips -------------------------------------------------------------------------
def trip_table():
    by_id = sorted(TRIPS, key=lambda t: t[0].encode())  # stable, byte order
    ids, ox, oy, w2 = [], [], [], []
    for t in by_id:
        if not ids or ids[-1] != t[0]:
            ids.append(t[0]); ox.append(t[1]); oy.append(t[2]); w2.append(0.0)
        w2[-1] += t[6]
    by_dest = sorted(TRIPS, key=lambda t: (t[4], t[5]))
    return ids, ox, oy, np.array(w2), by_dest


def match(x, y, by_dest):
    best = float(dist(x, y, by_dest[0][4], by_dest[0][5]))
    cand = 0
    if best != 0:
        prev = (by_dest[0][4], by_dest[0][5])
        for i in range(1, len(by_dest)):
            d = (by_dest[i][4], by_dest[i][5])
            if d == prev:
                continue
            prev = d
            if d == (x, y):
                cand = i
                break
            dd = float(dist(x, y, d[0], d[1]))
            if dd < best:
                best, cand = dd, i
                if dd == 0:
                    break
    out = [cand]
    j = cand + 1
    while j < len(by_dest) and (by_dest[j][4], by_dest[j][5]) == (by_dest[cand][4], by_dest[cand][5]):
        out.append(j); j += 1
    return out


def accumulate(incidents, ids, by_dest):
    w1 = np.zeros(len(ids))
    for x, y in incidents:
        for i in match(x, y, by_dest):
            w1[ids.index(by_dest[i][0])] += by_dest[i][6]
    return w1


# --- likely origin -------------------------------------------------------------------
def likely_origin(method, f, wj=0.5, wo=0.5):
    ids, ox, oy, w2, by_dest = trip_table()
    w1 = accumulate(INCIDENTS, ids, by_dest)
    origins = list(zip(ox, oy))
    J = normalise(surface(f, INCIDENTS))
    OJ = lambda: normalise(surface(f, origins, w1))
    O = lambda: normalise(surface(f, origins, w2))
    F1 = lambda: normalise(surface(f, [(a, b) for a, b, _ in FILTER1], [c for _, _, c in FILTER1]))
    F2 = lambda: normalise(surface(f, [(a, b) for a, b, _ in FILTER2], [c for _, _, c in FILTER2]))

    def div_where(w, o):
        w = w.copy(); m = o != 0
        w[m] = w[m] / o[m]
        t = w[m].sum()
        if t != 0:
            w[m] = w[m] / t
        return w

    def mul_where(w, x, o):
        w = w.copy(); m = o != 0
        w[m] = w[m] * x[m]
        t = w[m].sum()
        if t != 0:
            w[m] = w[m] / t
        return w

    if method == 0: r = J
    elif method == 1: r = OJ()
    elif method == 2: r = wj * J + wo * OJ()
    elif method == 3: r = normalise(J * OJ())
    elif method == 4: r = O()
    elif method == 5: r = div_where(normalise(J * OJ()), O())
    elif method == 6: r = normalise(F1() * J)
    elif method == 7: r = normalise(OJ() * F1())
    elif method == 8: r = normalise(normalise(J * OJ()) * F1())
    elif method == 9:
        o = O(); r = mul_where(div_where(normalise(J * OJ()), o), F1(), o)
    elif method == 10: r = normalise(normalise(F1() * J) * F2())
    elif method == 11: r = normalise(normalise(OJ() * F1()) * F2())
    elif method == 12: r = normalise(normalise(normalise(J * OJ()) * F1()) * F2())
    elif method == 13:
        o = O(); r = normalise(mul_where(div_where(normalise(J * OJ()), o), F1(), o) * F2())
    elif method == 14: r = F1()
    elif method == 15: r = normalise(F1() * F2())
    r = renormalise(r)
    return r, peak(r), w1, ids, ox, oy


# --- diagnostics ---------------------------------------------------------------------
def median(v):
    v = sorted(v); k = len(v)
    if k < 2: return v[0]
    return v[k // 2] if k % 2 else (v[k // 2 - 1] + v[k // 2]) / 2


def sd(v):
    k = len(v)
    if k < 2: return 0.0
    m = sum(v) / k
    return float(np.sqrt(sum((x - m) ** 2 for x in v) / (k - 1)))


def residence(x, y):
    if float(dist(GX[0], GY[0], x, y)) == 0: return 0
    best, bd = 0, float(dist(GX[0], GY[0], x, y))
    for c in range(N):
        if GX[c] == x and GY[c] == y: return c
        d = float(dist(GX[c], GY[c], x, y))
        if d < bd: best, bd = c, d
    return best


def cmd(pts):
    cx = sum(p[0] for p in pts) / len(pts); cy = sum(p[1] for p in pts) / len(pts)
    chx = chy = 1e-6
    it = 0
    while it < 50 and (chx >= 1e-6 or chy >= 1e-6):
        w = [1.0 / max(float(dist(cx, cy, p[0], p[1])), 0.001) for p in pts]
        nx = sum(wi * p[0] for wi, p in zip(w, pts)) / sum(w)
        ny = sum(wi * p[1] for wi, p in zip(w, pts)) / sum(w)
        chx, chy = abs(nx - cx), abs(ny - cy)
        cx, cy = nx, ny; it += 1
    return cx, cy


SHARES = {1: 1.0, 2: 0.5, 3: 0.3333, 4: 0.25, 5: 0.2, 6: 0.1666}


def contest(entries, highest, tally):
    best = max(entries) if highest else min(entries)
    tied = [i for i, v in enumerate(entries) if v == best]
    if len(tied) in SHARES:
        for i in tied: tally[i] += SHARES[len(tied)]


def diagnostics(f, filters):
    ids_sorted = sorted({s[4] for s in SOLVED}, key=lambda s: s.encode())
    groups = {k: [s for s in SOLVED if s[4] == k] for k in ids_sorted}
    tids, ox, oy, w2, by_dest = trip_table()
    origins = list(zip(ox, oy))
    O = normalise(surface(f, origins, w2))
    F = None
    if filters >= 1:
        F = normalise(surface(f, [(a, b) for a, b, _ in FILTER1], [c for _, _, c in FILTER1]))
        if filters == 2:
            F = F * normalise(surface(f, [(a, b) for a, b, _ in FILTER2], [c for _, _, c in FILTER2]))
    values, pcts, dists = [], [], []
    hi, lo, cl = [0.0] * 9, [0.0] * 9, [0.0] * 10
    for k in ids_sorted:
        inc = [(s[0], s[1]) for s in groups[k]]
        hx, hy = groups[k][0][2], groups[k][0][3]
        J = normalise(surface(f, inc))
        w1 = accumulate(inc, tids, by_dest)
        OJ = normalise(surface(f, origins, w1))
        with np.errstate(divide='ignore', invalid='ignore'):
            risk = normalise(np.where(O != 0, J * OJ / np.where(O != 0, O, 1), 0.0))
        prod = normalise(J * OJ)
        avg = normalise((J + OJ) * 0.5)
        surf = [J, OJ, O, risk, avg, prod]
        if F is not None:
            surf += [normalise(F * J), normalise(F * OJ), normalise(O * F), normalise(F * risk), normalise(F * prod)]
        c = residence(hx, hy)
        v = [s[c] for s in surf]
        p = [100.0 * np.sum(s >= s[c]) / N for s in surf]
        d = [float(dist(hx, hy, GX[peak(s)], GY[peak(s)])) / OUT for s in surf]
        cx, cy = cmd(inc)
        d.insert(6, float(dist(hx, hy, cx, cy)) / OUT)
        values.append(v); pcts.append(p); dists.append(d)
        e = [0, 1, 2, 3, 5] + ([6, 7, 9, 10] if F is not None else [])
        contest([v[i] for i in e], True, hi)
        contest([p[i] for i in e], False, lo)
        de = [0, 1, 2, 3, 5, 6] + ([7, 8, 10, 11] if F is not None else [])
        contest([d[i] for i in de], False, cl)
        if not QUIET:
            print(f"  // offender {k}: residence cell {c}, peaks {[peak(s) for s in surf]}")
    return ids_sorted, values, pcts, dists, hi, lo, cl


def fmt(v):
    return "{" + ", ".join(f"{x:.17g}" for x in v) + "}"


def examples():
    """The example city of tools/examples/interpolation.py (feet, a 60 x 60 grid of
    500 ft cells, decay 1 * exp(-0.8 d) with d in miles, distances reported
    in miles): the diagnostics without filter, with F1 and with F1*F2
    (tallies and means), and the likely origin of the example series by the
    sixteen methods (peak cell from 1, peak value, sum of the surface)."""
    global GX, GY, N, INCIDENTS, TRIPS, FILTER1, FILTER2, SOLVED, OUT, QUIET
    from dbfread import DBF
    import os
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
    GX = np.array([2_135_000 + (c % 60 + 0.5) * 500.0 for c in range(3600)])
    GY = np.array([605_000 + (c // 60 + 0.5) * 500.0 for c in range(3600)])
    N = 3600
    with open(os.path.join(here, 'series.txt')) as f:
        next(f)
        INCIDENTS = [(float(l.split(',')[1]), float(l.split(',')[2])) for l in f if l.strip()]
    TRIPS = [(r['ORIG_ID'].strip(), r['ORIG_X'], r['ORIG_Y'], r['DEST_ID'].strip(), r['DEST_X'], r['DEST_Y'], r['TRIPS'])
             for r in DBF(os.path.join(here, 'bayes_trips.dbf'))]
    FILTER1 = [(r['X'], r['Y'], r['INTENSITY']) for r in DBF(os.path.join(here, 'bayes_filter1.dbf'))]
    FILTER2 = [(r['X'], r['Y'], r['INTENSITY']) for r in DBF(os.path.join(here, 'bayes_filter2.dbf'))]
    SOLVED = [(r['X'], r['Y'], r['HOME_X'], r['HOME_Y'], r['OFFENDER'].strip())
              for r in DBF(os.path.join(here, 'bayes_solved.dbf'))]
    OUT = 5280.0
    QUIET = True
    f = lambda d: np.exp(-0.8 * d / 5280.0)
    print("// the example city: diagnostics (filters, tallies, means of the values)")
    for filters in (0, 1, 2):
        ids_sorted, values, pcts, dists, hi, lo, cl = diagnostics(f, filters)
        means = [sum(x) / len(x) for x in zip(*values)]
        dmeans = [sum(x) / len(x) for x in zip(*dists)]
        print("    {%d, %s, %s, %s, %s, %s}," % (filters, fmt(hi), fmt(lo), fmt(cl), fmt(means), fmt(dmeans)))
    print("// the example city: likely origin of the series, method, peak cell (from 1), peak value")
    for m in range(16):
        r, p, w1, ids, ox, oy = likely_origin(m, f, 0.25, 0.75) if m == 2 else likely_origin(m, f)
        print("    {%d, %d, %.17g, %.17g}," % (m, p + 1, r[p], r.sum()))
    print("// accumulator:", list(zip(ids, w1.tolist())))


if __name__ == "__main__" and len(sys.argv) > 1 and sys.argv[1] == "--examples":
    examples()
elif __name__ == "__main__":
    f = FUNCS["negexp"]
    print("// likely origin, negative exponential: method, peak (from 0), surface")
    for m in range(16):
        r, p, w1, ids, ox, oy = likely_origin(m, f, 0.5, 0.5) if m != 2 else likely_origin(m, f, 0.25, 0.75)
        print(f"    {{{m}, {p}, {fmt(r)}}},")
    print("// accumulator: ids, x, y, W1")
    print("//", ids, ox, oy, fmt(w1))
    r, p, *_ = likely_origin(9, FUNCS["linear"])
    print("// method 9, linear: peak", p)
    print("    " + fmt(r) + ",")
    ids, ox, oy, w2, by_dest = trip_table()
    o = normalise(surface(FUNCS["linear"], list(zip(ox, oy)), w2))
    print("// cells where P(O) is 0 (linear):", [c for c in range(N) if o[c] == 0])
    for filters in (0, 1, 2):
        ids_sorted, values, pcts, dists, hi, lo, cl = diagnostics(f, filters)
        print(f"// diagnostics, filters {filters}, offenders {ids_sorted}: per offender values, percentiles,")
        print("// distances; means, medians, deviations of each; tallies")
        print("    {" + str(filters) + ",")
        print("     {" + ", ".join("{%s, %s, %s}" % (fmt(values[k]), fmt(pcts[k]), fmt(dists[k])) for k in range(len(ids_sorted))) + "},")
        for rows in (values, pcts, dists):
            c = list(zip(*rows))
            print("     {%s, %s, %s}," % (fmt([sum(x) / len(x) for x in c]), fmt([median(x) for x in c]), fmt([sd(x) for x in c])))
        print("     %s, %s, %s}," % (fmt(hi), fmt(lo), fmt(cl)))
