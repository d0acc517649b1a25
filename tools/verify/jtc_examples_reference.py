#!/usr/bin/python3
"""The journey-to-crime surface of examples/jtc.param by numpy: the series of
examples/series.txt on the 60 x 60 grid of 500-foot cells from (2135000,
605000), negative exponential 1.89 exp(-0.06 d) with d in miles. Prints the
peak cell (1-based), its likelihood and centre, and the grid's sum
(tests/routines/interpolation/page/KernelSessionTest.cpp keeps them), then the
same with the calibrated curve of examples/jtc_curve.txt."""
import csv
import os
import numpy as np

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
with open(os.path.join(HERE, 'series.txt')) as f:
    P = np.array([[float(r['X']), float(r['Y'])] for r in csv.DictReader(f)])
G = np.array([[2135000 + (c + 0.5) * 500.0, 605000 + (r + 0.5) * 500.0] for r in range(60) for c in range(60)])
d = np.sqrt(((G[:, None, :] - P[None, :, :]) ** 2).sum(axis=2)) / 5280.0
s = (1.89 * np.exp(-0.06 * d)).sum(axis=1)
peak = int(np.argmax(s))
print(f"peak {peak + 1} {s[peak]:.6f} at {G[peak][0]:.6f} {G[peak][1]:.6f}; sum {s.sum():.10f}")

# The same series with examples/jtc_curve.txt (examples/jtc_calibrated.param):
# the curve's bins in metres (miles x its metres per mile), the distances in
# metres (feet / 3.280839895013123), the density between bins by linear
# interpolation and held at the ends (numpy.interp).
with open(os.path.join(HERE, 'jtc_curve.txt')) as f:
    rows = [line.split() for line in f if line.strip()]
per_unit = float(rows[1][1])
bins = int(rows[2][0])
curve = np.array([[float(a), float(b)] for a, b in rows[4:4 + bins]])
dm = np.sqrt(((G[:, None, :] - P[None, :, :]) ** 2).sum(axis=2)) / 3.280839895013123
c = np.interp(dm, curve[:, 0] * per_unit, curve[:, 1]).sum(axis=1)
peak = int(np.argmax(c))
print(f"calibrated peak {peak + 1} {c[peak]:.6f} at {G[peak][0]:.6f} {G[peak][1]:.6f}; sum {c.sum():.10f}")
