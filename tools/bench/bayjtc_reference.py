#!/usr/bin/python3
"""Peer of bench/bench_bayjtc.cpp in numpy on the same numbers: the Bayesian
journey-to-crime diagnostics on a 100 x 100 grid of a 10 km square for 50
offenders with 10 incidents each, 2,000 trip origins and two filter tables
of 100 points (negative exponential 1 * exp(-0.5 d), d in km): P(Jtc),
P(O|Jtc), P(O), F1, F2, the derived and filtered surfaces, residence cells,
percentiles, peaks, distances, Cmd and tallies. Prints the time per run and
two results to compare with the benchmark's counters.
Run with /usr/bin/python3 (OPENBLAS_NUM_THREADS=1 for one thread)."""
import time

import numpy as np


def spread(i, a):
    return np.fmod(np.asarray(i, dtype=float) * a, 1.0) * 10000.0


c = np.arange(10000)
GX, GY = (c % 100 + 0.5) * 100.0, (c // 100 + 0.5) * 100.0
n = np.arange(500)
X, Y = spread(n + 1, 0.6180339887), spread(n + 1, 0.7548776662)
k = np.arange(50)
HX, HY = spread(k + 7, 0.5698402910), spread(k + 7, 0.4301597090)
j = np.arange(2000)
OX, OY = spread(j + 3, 0.3819660113), spread(j + 3, 0.2451223338)
W2 = (1 + j % 3).astype(float)
W1 = np.zeros((50, 2000))
for i in range(500):
    for r in range(3):
        o = (i * 7 + r * 601) % 2000
        t = 1 + (i + r) % 5
        W2[o] += t
        W1[i // 10, o] += t
m = np.arange(100)
F1P = (spread(m + 5, 0.1357913579), spread(m + 5, 0.2468024680), (1 + m % 7).astype(float))
F2P = (spread(m + 9, 0.9753197531), spread(m + 9, 0.8642086420), (1 + m % 4).astype(float))


def f(d):
    return np.exp(-0.5 * d / 1000.0)


def decay(px, py):
    return f(np.hypot(GX[:, None] - px[None, :], GY[:, None] - py[None, :]))


def norm(s):
    t = s.sum(axis=-1, keepdims=True)
    return np.where(t != 0, s / np.where(t != 0, t, 1), s)


def cmd(px, py):
    cx, cy = px.mean(), py.mean()
    chx = chy = 1e-6
    it = 0
    while it < 50 and (chx >= 1e-6 or chy >= 1e-6):
        w = 1.0 / np.maximum(np.hypot(cx - px, cy - py), 0.001)
        nx, ny = (w * px).sum() / w.sum(), (w * py).sum() / w.sum()
        chx, chy, cx, cy = abs(nx - cx), abs(ny - cy), nx, ny
        it += 1
    return cx, cy


def contest(entries, highest):
    best = entries.max() if highest else entries.min()
    tied = entries == best
    t = tied.sum()
    share = {1: 1.0, 2: 0.5, 3: 0.3333, 4: 0.25, 5: 0.2, 6: 0.1666}.get(int(t), 0.0)
    return tied * share


def run():
    J = norm(decay(X, Y).reshape(10000, 50, 10).sum(axis=2).T)
    FO = decay(OX, OY)
    O = norm(FO @ W2)
    OJ = norm(W1 @ FO.T)
    F = norm(decay(F1P[0], F1P[1]) @ F1P[2]) * norm(decay(F2P[0], F2P[1]) @ F2P[2])
    with np.errstate(divide='ignore', invalid='ignore'):
        risk = norm(np.where(O != 0, J * OJ / np.where(O != 0, O, 1), 0.0))
    prod = norm(J * OJ)
    avg = norm((J + OJ) * 0.5)
    Ob = np.broadcast_to(O, J.shape)
    surfaces = [J, OJ, Ob, risk, avg, prod, norm(F * J), norm(F * OJ), norm(Ob * F), norm(F * risk), norm(F * prod)]
    home = np.argmin(np.hypot(GX[None, :] - HX[:, None], GY[None, :] - HY[:, None]), axis=1)
    values = np.stack([s[k, home] for s in surfaces], axis=1)
    pct = np.stack([100.0 * (s >= s[k, home][:, None]).sum(axis=1) / 10000 for s in surfaces], axis=1)
    peaks = np.stack([np.argmax(s, axis=1) for s in surfaces], axis=1)
    dist = np.hypot(GX[peaks] - HX[:, None], GY[peaks] - HY[:, None]) / 1000.0
    cm = np.array([cmd(X[q * 10:(q + 1) * 10], Y[q * 10:(q + 1) * 10]) for q in range(50)])
    dcmd = np.hypot(cm[:, 0] - HX, cm[:, 1] - HY) / 1000.0
    dist = np.insert(dist, 6, dcmd, axis=1)
    hi = sum(contest(values[q, [0, 1, 2, 3, 5, 6, 7, 9, 10]], True) for q in range(50))
    lo = sum(contest(pct[q, [0, 1, 2, 3, 5, 6, 7, 9, 10]], False) for q in range(50))
    cl = sum(contest(dist[q, [0, 1, 2, 3, 5, 6, 7, 8, 10, 11]], False) for q in range(50))
    return dist.mean(axis=0), pct.mean(axis=0), hi, lo, cl


run()
times = []
for _ in range(5):
    t0 = time.perf_counter()
    dmean, pmean, hi, lo, cl = run()
    times.append(time.perf_counter() - t0)
print("numpy diagnostics: %.1f ms (best of 5)" % (min(times) * 1000))
print("mean_dist_jtc=%.6f mean_pct_risk=%.6f" % (dmean[0], pmean[3]))
