#!/usr/bin/python3
"""Reference values of the regression diagnostics (routines/regression/
RegressionDiagnostics, tests in tests/routines/regression/
RegressionDiagnosticsTest.cpp): skewness, mean nearest-neighbour distance and
pseudo-tolerances of a 14-zone fixture. Moran's I comes from
diagnostics_reference.R (spdep).

Run with /usr/bin/python3 (python3-scipy, python3-statsmodels)."""
import numpy as np
import scipy.stats
from scipy.spatial import cKDTree
import statsmodels.api as sm
from statsmodels.stats.outliers_influence import variance_inflation_factor

# The fixture (also in the test): zones 3 and 4 coincide.
xy = np.array([[0, 0], [1, 0], [2, 0.5], [3, 1], [3, 1], [0, 2], [1, 2.5], [2, 2], [4, 3], [0.5, 4],
               [1.5, 4.5], [3, 4], [4.5, 4.5], [2.5, 3.2]], dtype=float)
y = np.array([3, 7, 2, 15, 11, 0, 4, 9, 25, 1, 6, 12, 30, 8], dtype=float)
x1 = np.array([1.2, 3.4, 0.8, 5.1, 4.0, 0.2, 1.9, 3.3, 7.7, 0.5, 2.2, 4.1, 9.0, 2.8])
x2 = np.array([10, 12, 9, 20, 18, 7, 11, 15, 30, 8, 10, 19, 33, 14], dtype=float)
x3 = np.array([0.3, -0.1, 0.7, 0.2, 0.4, 0.9, -0.5, 0.1, 0.0, 0.6, -0.2, 0.8, 0.3, -0.4])

import sys
if len(sys.argv) > 1 and sys.argv[1] == 'examples':
    # The example zones (examples/counts.txt) as examples/diagnostics.script uses them.
    import os
    d = np.genfromtxt(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples', 'counts.txt'),
                      delimiter=',', names=True)
    xy = np.column_stack([d['X'], d['Y']])
    y = d['CRIMES']
    x1, x2, x3 = d['POPDEN'], d['INCOME'], d['VACANT']

print("skewness g = %.12f" % scipy.stats.skew(y, bias=False))
n = len(y)
ses = np.sqrt(6.0 / n)
print("SES = %.12f  Z = %.12f" % (ses, scipy.stats.skew(y, bias=False) / ses))
print("variance/mean = %.12f" % (np.var(y, ddof=1) / np.mean(y)))
d, _ = cKDTree(xy).query(xy, k=2)
print("mean nearest-neighbour distance = %.12f" % d[:, 1].mean())
X = sm.add_constant(np.column_stack([x1, x2, x3]))
print("min/max y %.6f %.6f; x1 %.6f %.6f; x2 %.6f %.6f; x3 %.6f %.6f" % (y.min(), y.max(), x1.min(), x1.max(),
      x2.min(), x2.max(), x3.min(), x3.max()))
for k, name in enumerate(["x1", "x2", "x3"], start=1):
    print("pseudo-tolerance %s = %.12f" % (name, 1.0 / variance_inflation_factor(X, k)))
X2 = sm.add_constant(np.column_stack([x1, x3]))
for k, name in enumerate(["x1", "x3"], start=1):
    print("pseudo-tolerance (x1, x3) %s = %.12f" % (name, 1.0 / variance_inflation_factor(X2, k)))

# The 150-point fixture of the Regression I page's diagnostics
# (tests/routines/regression/CalcRegressionSkewnessTest.cpp): integer
# formulas, every fifteenth point on the one before it. Moran's I and the
# pseudo-tolerances come from diagnostics_reference.R (spdep, lm).
def fixture150():
    i = np.arange(150)
    x = ((i * 37) % 101) / 4.0
    y = ((i * 53) % 89) / 3.0
    for k in range(150):
        if k % 15 == 14:
            x[k], y[k] = x[k - 1], y[k - 1]
    crimes = np.floor(((i * 29) % 47) ** 2 / 40.0) + np.where(x > 12, 3, 0) + np.floor(y / 6)
    x1 = ((i * 13) % 31) / 3.0
    x2 = x1 * 0.5 + (i * 7) % 11
    x3 = ((i * 17) % 23) - 11.0
    return x, y, crimes, x1, x2, x3


print()
print("150-point fixture")
fx, fy, fc, f1, f2, f3 = fixture150()
g = scipy.stats.skew(fc, bias=False)
print("skewness g = %.12f  SES = %.12f  Z = %.12f" % (g, np.sqrt(6.0 / 150), g / np.sqrt(6.0 / 150)))
print("variance/mean = %.12f  total = %.1f  mean = %.12f" % (np.var(fc, ddof=1) / np.mean(fc), fc.sum(), fc.mean()))
d, _ = cKDTree(np.column_stack([fx, fy])).query(np.column_stack([fx, fy]), k=2)
print("mean nearest-neighbour distance = %.12f" % d[:, 1].mean())
print("min/max crimes %.6f %.6f; x1 %.6f %.6f; x2 %.6f %.6f; x3 %.6f %.6f" % (fc.min(), fc.max(), f1.min(), f1.max(),
      f2.min(), f2.max(), f3.min(), f3.max()))
