#!/usr/bin/python3
"""Reference values of the prediction from saved coefficients
(routines/common/CoefficientTable, routines/regression/RegressionPrediction;
tests in tests/routines/common/CoefficientTableTest.cpp and
tests/routines/regression/RegressionPredictionTest.cpp).

The inverse links at a few linear predictors, and the predictions of the
fixture table of the routine's test (five records, two variables) for every
way a coefficient table can be laid out: first field Intercept, CONSTANT or
a variable; Flag 0, 1 and 2, with and without an individual Phi table.

Run with /usr/bin/python3 (python3-numpy, python3-scipy)."""
import numpy as np
import scipy.special
import scipy.stats


def inverse_link(link, eta):
    if link == 0:
        return np.exp(eta)
    if link == 1:
        return eta
    if link == 2:
        return scipy.stats.norm.cdf(eta)
    return scipy.special.expit(eta)


print("inverse links: eta, exp, identity, norm.cdf, expit")
for eta in [0.0, 1.25, -2.5, 40.0, -800.0]:
    print("  %r: %.15e %.15g %.15f %.15f" % (eta, np.exp(eta), eta, scipy.stats.norm.cdf(eta), scipy.special.expit(eta)))

# The routine's fixture: POP and INCOME of five records.
pop = np.array([1.5, 0.2, 3.0, 0.0, 2.25])
income = np.array([10.0, 4.0, 0.5, 7.0, 1.0])
X = np.column_stack([pop, income])
individual_phi = np.array([0.1, -0.2, 0.3, 0.0, 0.05])

# (name, intercept, b, single phi, flag, individual phi used)
cases = [
    ("Intercept, Flag 0", 0.5, [0.25, -0.1], 0.0, 0, False),
    ("CONSTANT, Flag 1 with Phi 0.2", -1.0, [0.4, 0.05], 0.2, 1, False),
    ("variable first, no intercept", 0.0, [0.3, -0.02], 0.0, 0, False),
    ("Flag 2 with the Phi table", 0.1, [0.2, 0.01], 0.0, 2, True),
]
for name, b0, b, phi, flag, use_individual in cases:
    eta = b0 + X @ np.array(b) + (individual_phi if use_individual else phi)
    for link in range(4):
        values = inverse_link(link, eta)
        print("%s, link %d: {%s}" % (name, link, ", ".join("%.15g" % v for v in values)))

# The example session (examples/prediction.script): with "examples" after a
# run of the session, the RegMakePred tables read back with dbfread beside
# numpy's predictions from the saved tables, and the values of rows 1, 45,
# 380 and 400 of the spatial model (kept in
# tests/routines/regression/page/PredictionSessionTest.cpp).
import os
import sys

if len(sys.argv) > 1 and sys.argv[1] == 'examples':
    from dbfread import DBF

    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    out = os.path.join(root, 'output', 'regression', 'prediction')

    def table(path):
        return list(DBF(path, load=True))

    zones = table(os.path.join(root, 'examples', 'counts.dbf'))
    X = np.array([[z['POPDEN'], z['INCOME'], z['VACANT']] for z in zones], dtype=float)
    spatial = table(os.path.join(root, 'examples', 'prediction_spatial_coeff.dbf'))[0]
    phi = np.array([r['Phi'] for r in table(os.path.join(root, 'examples', 'prediction_phi.dbf'))])
    b = np.array([spatial['POPDEN'], spatial['INCOME'], spatial['VACANT']])
    expected_spatial = np.exp(spatial['Intercept'] + X @ b + phi)
    for row in (1, 45, 380, 400):
        print("spatial row %d: %.12f" % (row, expected_spatial[row - 1]))
    if os.path.exists(os.path.join(out, 'spatial', 'RegMakePredzones.dbf')):
        written = np.array([r['PREDICTED'] for r in table(os.path.join(out, 'spatial', 'RegMakePredzones.dbf'))])
        print("spatial RegMakePred: %d records, largest difference %.3g" % (len(written),
              np.max(np.abs(written - np.round(expected_spatial, 6)))))
        coefficients = table(os.path.join(out, 'mle', 'RegCoeffzones.dbf'))[0]
        names = list(coefficients.keys())
        values = [coefficients[n] for n in names]
        assert names[0].upper() == 'INTERCEPT'
        expected_mle = np.exp(values[0] + X @ np.array(values[1:4]))
        written = np.array([r['PREDICTED'] for r in table(os.path.join(out, 'mle', 'RegMakePredzones.dbf'))])
        print("NB2 RegMakePred: %d records, largest difference %.3g" % (len(written),
              np.max(np.abs(written - np.round(expected_mle, 6)))))
        for row in (1, 380):
            print("NB2 row %d: %.12f" % (row, expected_mle[row - 1]))
