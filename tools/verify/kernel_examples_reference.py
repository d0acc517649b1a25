#!/usr/bin/python3
"""Reference grids of examples/kernel.param (tests/routines/interpolation/page/
KernelSessionTest.cpp keeps the values): the example incidents and the prior
series on the generated grid of 60 x 60 cells of 500 feet from
(2135000, 605000).

- single: Quartic kernel, adaptive radius holding 25 points, by weight,
  relative densities (incidents per square mile);
- dual: Normal kernel, fixed 0.25 mile for both files, ratio of densities.

Prints the sum of each grid and the values of a few cells in the ASCII grid's
order (row 0 at the top). Run with /usr/bin/python3."""
import csv
import os

import numpy as np

PI = 3.1415927
U = 5280.0
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')


def read(name):
    with open(os.path.join(HERE, name)) as f:
        rows = list(csv.DictReader(f))
    return (np.array([[float(r['X']), float(r['Y'])] for r in rows]), np.array([float(r['WEIGHT']) for r in rows]))


P, W = read('incidents.txt')
Q, _ = read('incidents_prior.txt')
cols = rows = 60
cell = 500.0
G = np.array([[2135000 + (c + 0.5) * cell, 605000 + (r + 0.5) * cell] for r in range(rows) for c in range(cols)])


def dist(points):
    return np.sqrt(((G[:, None, :] - points[None, :, :]) ** 2).sum(axis=2))


def adaptive(row, k):
    kth = np.sort(row)[min(k, len(row)) - 1]
    step = 0.005 * row.max()
    r = 0.0
    while True:
        r += step
        if r >= kth:
            break
    return r


def show(label, grid):
    top = grid.reshape(rows, cols)[::-1]  # the ASCII grid's rows, top first
    print(f"{label}: sum {grid.sum():.10f} first {top[0, 0]:.10f} r10c20 {top[10, 20]:.10f} "
          f"r30c30 {top[30, 30]:.10f} r45c12 {top[45, 12]:.10f}")


D = dist(P)
single = np.empty(len(G))
for c in range(len(G)):
    h = adaptive(D[c], 25) / U
    x = D[c] / U
    q = np.where(x <= h, (1 - x * x / (h * h)) ** 2, 0.0)
    single[c] = 3 / (PI * h * h) * (W * q).sum()
single = single * W.sum() / single.sum() / ((cell / U) ** 2)
show("single", single)

H = 0.25
def normal(points):
    x = dist(points) / U
    return np.exp(-x * x / (2 * H * H)).sum(axis=1) / (2 * PI * H * H)
a, b = normal(P), normal(Q)
eps = 1e-6
n = len(b)
m = n // 10
smallest = sorted(np.abs(b[:m]))
for v in np.abs(b[m:]):
    if v != 0 and v < smallest[-1]:
        smallest[-1] = v
        smallest.sort()
if 0 < smallest[-1] < 1e-6:
    eps = smallest[-1]
ratio = np.where(np.abs(b) >= eps, a / np.where(b == 0, 1, b), 0.0)
show("dual", ratio)
