#!/usr/bin/python3
"""Reference values of the standard deviational ellipse for two small weighted
tables kept in tests/data/geometry/StdDevEllipseTest.cpp: one projected, one in
longitude and latitude.

The ellipse is taken from the eigen-decomposition (numpy.linalg.eigh) of the
weighted second-moment matrix [[Sxx, Sxy], [Sxy, Syy]] about the weighted mean
centre, each point weighing weight x intensity:
  - each axis is sqrt(2 lambda / (W - 2)) for one eigenvalue lambda, W the sum
    of the weights;
  - the angle is the one eigenvector direction measured clockwise from north
    that lies in [0, pi/2) (mod pi); axis 2 lies along that direction and
    axis 1 at right angles to it.
Longitude/latitude deviations are first turned into metres: dx times
cos(mean of the point's and the centre's latitude) times 111132.9 metres per
degree, dy times 111132.9.

Run with /usr/bin/python3 (numpy) and paste the printed values into the test
when the tables change.
"""
import math

import numpy as np

DEG = 0.01745328251994
METRES_PER_DEGREE = 111132.9

# x, y, weight, intensity -- the same tables as in the test.
PROJECTED = np.array([
    [12.0, 3.5, 1.0, 2.0],
    [15.5, 9.0, 2.0, 1.0],
    [9.25, 4.0, 0.5, 3.0],
    [20.0, 14.5, 1.5, 1.0],
    [7.0, 1.0, 1.0, 1.0],
    [17.75, 6.25, 3.0, 0.5],
    [11.0, 8.0, 1.0, 1.5],
    [14.0, 12.0, 2.5, 1.0],
])

SPHERICAL = np.array([
    [-75.1652, 39.9526, 1.0, 1.0],
    [-75.1410, 39.9610, 2.0, 1.0],
    [-75.1890, 39.9420, 1.0, 2.0],
    [-75.1500, 39.9801, 1.5, 1.0],
    [-75.1755, 39.9302, 1.0, 1.0],
    [-75.1301, 39.9455, 0.5, 4.0],
])


def ellipse(table, spherical):
    x, y, w, i = table.T
    m = w * i
    W = m.sum()
    mx, my = np.average(x, weights=m), np.average(y, weights=m)
    dx, dy = x - mx, y - my
    if spherical:
        dx = np.cos((y + my) / 2 * DEG) * dx * METRES_PER_DEGREE
        dy = dy * METRES_PER_DEGREE
    sxx, syy, sxy = np.sum(m * dx * dx), np.sum(m * dy * dy), np.sum(m * dx * dy)
    values, vectors = np.linalg.eigh(np.array([[sxx, sxy], [sxy, syy]]))
    result = None
    for k in range(2):
        vx, vy = vectors[:, k]
        angle = math.atan2(vx, vy) % math.pi  # clockwise from north
        if angle < math.pi / 2:
            axis2 = math.sqrt(2 * values[k] / (W - 2))
            axis1 = math.sqrt(2 * values[1 - k] / (W - 2))
            result = (angle, axis1, axis2)
    angle, axis1, axis2 = result
    return dict(angle=angle, axis1=axis1, axis2=axis2, area=math.pi * axis1 * axis2, total=sxx + syy,
                mean=(sxx + syy) / len(x))


for name, table, spherical in (("projected", PROJECTED, False), ("spherical", SPHERICAL, True)):
    r = ellipse(table, spherical)
    print(f"{name}: angle={r['angle']:.17g} axis1={r['axis1']:.17g} axis2={r['axis2']:.17g} "
          f"area={r['area']:.17g} total={r['total']:.17g} mean={r['mean']:.17g}")
