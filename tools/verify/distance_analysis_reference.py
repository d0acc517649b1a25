#!/usr/bin/python3
"""Reference values for the nearest-neighbour analysis and Ripley's K tests
(tests/routines/description/DistanceAnalysisTest.cpp), from numpy/scipy.

Run: /usr/bin/python3 tools/verify/distance_analysis_reference.py
"""
import math

import numpy as np
from scipy import stats
from scipy.spatial.distance import cdist

# The fixture: twelve projected points with ties and two coincident points.
P = np.array([(0, 0), (1, 0), (0, 1), (1, 1), (3, 0), (3, 0), (2, 2), (5, 4), (4, 5), (2, 4), (6, 1), (0.5, 3)],
             dtype=float)
n = len(P)


def order_means(D, K, border=None):
    rows = []
    for i in range(n):
        d = np.delete(D[i], i)
        if border is not None and border[i] > 0:
            d = np.append(d, border[i])
        rows.append(np.sort(d)[:K])
    rows = np.array(rows)
    return rows.mean(axis=0), rows[:, 0]


def areal(D, K, area, border=None, user_area=0.0):
    means, d1 = order_means(D, K, border)
    mean = d1.mean()
    sd = math.sqrt(((d1 ** 2).sum() - n * mean ** 2) / (n - 1))
    rho = n / area
    E = 1 / (2 * math.sqrt(rho))
    se = 0.26136 / math.sqrt(n * rho)
    z = (mean - E) / se
    print("  mean %.12g sd %.12g E %.12g NNI %.12g SE %.12g Z %.12g dispersed %.12g" %
          (mean, sd, E, mean / E, se, z, 1.07453 / math.sqrt(rho)))
    s = math.sqrt(n / (user_area if user_area > 0 else area))
    for k in range(1, K + 1):
        c = k * math.factorial(2 * k) / (4 ** k * math.factorial(k) ** 2)
        print("  order %d mean %.12g expected %.12g index %.12g" % (k, means[k - 1], c / s, means[k - 1] / (c / s)))


print("Euclidean, no border, K = 3")
D = cdist(P, P, 'euclidean')
A = (P[:, 0].max() - P[:, 0].min()) * (P[:, 1].max() - P[:, 1].min())
print("  bounding area", A, "min", min(np.delete(D[i], i).min() for i in range(n)), "max", D.max())
areal(D, 3, A)
print("Euclidean, user area 100, K = 2")
areal(D, 2, A, user_area=100.0)

print("Euclidean, rectangular border (the bounds), K = 2")
minx, miny, maxx, maxy = P[:, 0].min(), P[:, 1].min(), P[:, 0].max(), P[:, 1].max()
border = np.minimum(np.minimum(P[:, 0] - minx, maxx - P[:, 0]), np.minimum(P[:, 1] - miny, maxy - P[:, 1]))
areal(D, 2, A, border=border)

print("Manhattan, linear, L = 60, K = 3")
DM = cdist(P, P, 'cityblock')
means, d1 = order_means(DM, 3)
L = 60.0
E = 0.5 * L / (n - 1)
t = stats.ttest_1samp(d1, E)
sd = d1.std(ddof=1)
print("  mean %.12g sd %.12g se %.12g E %.12g NNI %.12g t %.12g p %.12g" %
      (d1.mean(), sd, sd / math.sqrt(n), E, d1.mean() / E, t.statistic, t.pvalue))
for k in range(1, 4):
    e = 0.5 * L / (n - k)
    print("  order %d mean %.12g expected %.12g index %.12g" % (k, means[k - 1], e, means[k - 1] / e))

# Ripley's K: plain and with the landed rectangle weights (border = bounds).
print("Ripley, plain")
w = math.sqrt(A) * 0.0033333333333333335
t = (np.arange(100) + 1) * w


def rect_weight(h, v, r):
    if h < 0 or v < 0:
        return 2.0
    bh, bv = r > h, r > v
    if not bh and not bv:
        return 1.0
    if bh and bv:
        a, b = math.acos(h / r), math.acos(v / r)
        if r * r <= h * h + v * v:
            return 3.14159265 / (3.14159265 - a - b)
        return 6.2831853 / (4.712388975 - a - b)
    m = min(h, v)
    return 3.14159265 / (3.14159265 - math.acos(m / r))


def ripley(D, weights=None, mult=None):
    C = np.zeros(100)
    for i in range(n):
        d = np.delete(D[i], i)
        c = np.array([(d <= tb).sum() for tb in t], dtype=float)
        if weights is not None:
            c = c * np.array([1 + math.log(weights(i, tb)) for tb in t])
        if mult is not None:
            c = c * mult[i]
        C += c
    return C


def L(C, W):
    return np.sqrt(A * C / (n * W * 3.1415927))


C = ripley(D)
for b in (0, 53, 54, 55, 76, 77, 78, 99):
    print("  bin %d t %.12g C %.12g L %.12g L-t %.12g" % (b + 1, t[b], C[b], L(C, n)[b], L(C, n)[b] - t[b]))
print("Ripley, rectangular correction")
hdist = np.minimum(P[:, 0] - minx, maxx - P[:, 0])
vdist = np.minimum(P[:, 1] - miny, maxy - P[:, 1])
C = ripley(D, weights=lambda i, r: rect_weight(hdist[i], vdist[i], r))
for b in (0, 53, 54, 55, 76, 77, 78, 99):
    print("  bin %d L %.12g" % (b + 1, L(C, n)[b]))
print("Ripley, weighted by weight = 1 + i % 3")
wt = np.array([1 + i % 3 for i in range(n)], dtype=float)
C = ripley(D, mult=wt)
for b in (0, 53, 54, 55, 76, 77, 78, 99):
    print("  bin %d L %.12g" % (b + 1, L(C, wt.sum())[b]))

# The distance-matrix fixture: three primary points, two secondary points (feet).
print("Matrices (feet; metres = feet x 0.3048)")
Pm = np.array([(0, 0), (3, 4), (6, 8)], dtype=float)
Sm = np.array([(0, 4), (3, 0)], dtype=float)
print("  within euclidean", cdist(Pm, Pm, 'euclidean').tolist())
print("  within cityblock", cdist(Pm, Pm, 'cityblock').tolist())
print("  inter euclidean", cdist(Pm, Sm, 'euclidean').tolist())
