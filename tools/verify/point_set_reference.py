#!/usr/bin/python3
"""Reference statistics of the small point table used in tests/data/PointSetTest.cpp.

Means by weighting mode (numpy.average), population variance of the
intensities (numpy.var), bounds, signature and the box area of a
longitude/latitude set. Run with /usr/bin/python3 (numpy); paste the printed
values into the test when the table changes.
"""
import numpy as np

# x, y, weight, intensity, time -- the same table as kRecords in the test.
RECORDS = np.array([
    [-87.6512, 41.8781, 1.0, 3.0, 12.0],
    [-87.6298, 41.8827, 2.0, 1.5, 3.0],
    [-87.7001, 41.9120, 0.5, 4.0, 7.5],
    [-87.6105, 41.8005, 3.0, 2.0, 1.0],
    [-87.6650, 41.9502, 1.5, 0.5, 20.0],
    [-87.7423, 41.8419, 1.0, 6.0, 9.0],
    [-87.5899, 41.7750, 2.5, 1.0, 0.0],
    [-87.6802, 41.9311, 1.0, 2.5, 15.5],
    [-87.6377, 41.8654, 4.0, 3.5, 4.0],
    [-87.7210, 41.9017, 0.25, 5.0, 6.25],
    [-87.6044, 41.8233, 1.75, 1.25, 11.0],
    [-87.6590, 41.8890, 1.0, 2.0, 2.5],
])

x, y, w, i, t = RECORDS.T
modes = {"unweighted": np.ones_like(w), "weight": w, "intensity": i, "both": w * i}
for name, m in modes.items():
    print(f"{name:10s} meanX={np.average(x, weights=m):.17g} meanY={np.average(y, weights=m):.17g} "
          f"sum={m.sum():.17g}")
print(f"mean weight={w.mean():.17g} mean intensity={i.mean():.17g} variance={np.var(i):.17g}")
print(f"bounds x {x.min():.17g} {x.max():.17g} y {y.min():.17g} {y.max():.17g} t {t.min():.17g} {t.max():.17g}")
print(f"signature={np.sum(x * y):.17g}")
# Box area of the bounds of the spherical set: square metres at the unweighted
# mean latitude with the program's degrees-to-radians factor and 111120 m per degree.
area = (x.max() - x.min()) * (y.max() - y.min()) * np.cos(y.mean() * 0.01745328251994) * 111120.0 ** 2
print(f"spherical bounds area={area:.17g}")
