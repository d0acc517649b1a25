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
