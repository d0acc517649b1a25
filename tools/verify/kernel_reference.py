#!/usr/bin/python3
"""Reference values of the kernel functions, the kernel density grids and the
distance-decay formulas (tests/routines/interpolation/KernelTest.cpp and
DecayFunctionTest.cpp keep them).

Kernel grids: sklearn.neighbors.KernelDensity (gaussian, tophat, linear;
kd_tree, atol=0, rtol=0) fitted with the weights, rescaled by the kernel's value
at distance 0 so that it carries the program's constants; every kernel also
by a direct numpy sum of the formulas. Adaptive radii: the K-th distance of
sklearn.neighbors.NearestNeighbors, stepped up in steps of 0.005 x the row's
largest distance. Decay formulas: scipy.stats.norm and scipy.stats.lognorm.
Run with /usr/bin/python3."""
import math
import numpy as np
from scipy import stats
try:
    from sklearn.neighbors import KernelDensity, NearestNeighbors
except ImportError:  # the numpy formulas alone (apt-get install python3-sklearn for the cross-checks)
    KernelDensity = NearestNeighbors = None

PI = 3.1415927

# The fixture: x, y, weight, intensity (feet).
P = np.array([
    [120.5, 95.0, 1.0, 2.0], [310.0, 220.5, 2.0, 1.0], [450.25, 610.0, 1.0, 1.5],
    [505.0, 390.0, 3.0, 1.0], [700.5, 150.0, 1.0, 2.5], [815.0, 705.0, 2.0, 1.0],
    [222.0, 505.5, 1.0, 1.0], [610.0, 480.0, 1.5, 3.0], [930.0, 330.0, 1.0, 1.0],
    [380.0, 300.0, 2.5, 2.0], [405.0, 330.0, 1.0, 1.0], [660.0, 260.0, 1.0, 1.0],
])
XY, W, I = P[:, :2], P[:, 2], P[:, 3]
# The grid: origin (0, 0), 1000 x 800, cells of 100: 10 columns, 8 rows.
cols, rows, cw, ch = 10, 8, 100.0, 100.0
G = np.array([[(c + 0.5) * cw, (r + 0.5) * ch] for r in range(rows) for c in range(cols)])
D = np.sqrt(((G[:, None, :] - XY[None, :, :]) ** 2).sum(axis=2))


def kernel(t, d, m, h, u):
    x, H = np.abs(d / u), h / u
    if t == 0:
        return (m * np.exp(-x * x / (2 * H * H))).sum() / (2 * PI * H * H)
    inside = x <= H
    if t == 1:
        return (0.1 * m * inside).sum()
    if t == 2:
        return 3 / (PI * H * H) * (m * (1 - x * x / (H * H)) ** 2 * inside).sum()
    if t == 3:
        return (0.25 * m * (1 - x / H) * inside).sum()
    if t == 4:
        return (m * np.exp(-5 * x * H) * inside).sum()
    return 0.0


def adaptive(row, k):
    K = min(int(math.trunc(k)), len(row))
    if K <= 0:
        return 1.0
    step = 0.005 * row.max()
    kth = np.sort(row)[K - 1]
    r = 0.0
    while True:
        r += step
        if r >= kth:
            break
    return 1.0 if r == 0 else r


def sk_grid(name, h, weights):
    kde = KernelDensity(kernel=name, bandwidth=h, algorithm='kd_tree', atol=0, rtol=0).fit(XY, sample_weight=weights)
    one = KernelDensity(kernel=name, bandwidth=h, algorithm='kd_tree', atol=0, rtol=0).fit(np.zeros((1, 2)))
    at0 = math.exp(one.score_samples(np.zeros((1, 2)))[0])
    return np.exp(kde.score_samples(G)), at0


def show(label, values):
    print(f"{label}: sum {values.sum():.17g} cells0,37,79 {values[0]:.17g} {values[37]:.17g} {values[79]:.17g}")


print("# single-point kernel table: type, u, distance, weight flag, intensity flag (point weight 2, intensity 3, h 2)")
for t in range(-1, 6):
    for u in (1.0, 2.0):
        for d in (0.0, 2.0, 1.0, 3.0):
            for fw, fi in ((0, 0), (1, 0), (0, 1), (1, 1)):
                m = np.array([(2.0 if fw else 1.0) * (3.0 if fi else 1.0)])
                print(f"    {{{t}, {u:g}, {d:g}, {fw}, {fi}, {kernel(t, np.array([d]), m, 2.0, u):.17g}}},")

U = 5280.0  # feet per mile
print("# fixed h = 250, u = 5280, by weight: numpy formulas, then sklearn rescaled")
for t in range(5):
    show(f"fixed kernel {t}", np.array([kernel(t, D[c], W, 250.0, U) for c in range(len(G))]))
for t, name, at0_program in () if KernelDensity is None else ((0, 'gaussian', 1 / (2 * PI * (250.0 / U) ** 2)), (1, 'tophat', 0.1), (3, 'linear', 0.25)):
    dens, at0 = sk_grid(name, 250.0, W)
    # KernelDensity normalises by the total weight; the program's sums do not.
    show(f"sklearn kernel {t}", dens * W.sum() * at0_program / at0)
on_h = np.argwhere(np.abs(D - 250.0) < 1e-9)
print("# sklearn's tophat leaves out points at exactly h, the program's Uniform counts them:",
      [(int(c), float(W[i])) for c, i in on_h], "(cell, weight); each adds 0.1 x weight")

print("# adaptive k = 3, u = 5280, unweighted: radii and grids")
radii = np.array([adaptive(D[c], 3) for c in range(len(G))])
kth = np.sort(D, axis=1)[:, 2] if NearestNeighbors is None else NearestNeighbors(n_neighbors=3).fit(XY).kneighbors(G)[0][:, 2]
steps = np.array([0.005 * D[c].max() for c in range(len(G))])
radii_nn = []
for c in range(len(G)):
    r = 0.0
    while True:
        r += steps[c]
        if r >= kth[c]:
            break
    radii_nn.append(r)
radii_nn = np.array(radii_nn)
assert np.array_equal(radii, radii_nn)
show("adaptive radii", radii)
for t in range(5):
    show(f"adaptive kernel {t}", np.array([kernel(t, D[c], np.ones(len(P)), radii[c], U) for c in range(len(G))]))
sk = []
for c in range(len(G) if KernelDensity else 0):
    kde = KernelDensity(kernel='gaussian', bandwidth=radii[c], algorithm='kd_tree', atol=0, rtol=0).fit(XY)
    sk.append(math.exp(kde.score_samples(G[c:c + 1])[0]) * len(P) * (math.pi / PI) * U * U)
if sk:
    show("sklearn adaptive kernel 0", np.array(sk))
print("# k = 1 radii of cells 0, 37, 79; k = 100 (above n) of cell 0")
nn1 = D.min(axis=1) if NearestNeighbors is None else NearestNeighbors(n_neighbors=1).fit(XY).kneighbors(G)[0][:, 0]
for c in (0, 37, 79):
    print(f"k1 cell {c}: {adaptive(D[c], 1):.17g} (nearest {nn1[c]:.17g})")
print(f"k100 cell 0: {adaptive(D[0], 100):.17g} (largest {D[0].max():.17g})")

print("# decay formulas")
for x in (0.5, 1.0, 2.5, 7.0):
    print(f"normal M=2 S=1.5 C=3 at {x}: {3 * stats.norm.pdf(x, 2, 1.5):.17g}")
    print(f"lognormal M=1.2 S=0.8 C=2 at {x}: {2 * stats.lognorm.pdf(x * x, s=0.8, scale=math.exp(1.2)):.17g}")
