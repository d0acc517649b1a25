#!/usr/bin/python3
"""The normal regression by Markov chain Monte Carlo (routines/regression/
CalcRegressionLinear, tests in tests/routines/regression/
McmcRegressionTest.cpp, McmcLinearRegression.*): writes the simulated data
(tests/routines/regression/fixtures/normal_2000.csv: N = 2,000, three
covariates, a dependent with decimals) and prints statsmodels' OLS estimates
and standard errors, R square and the log-likelihood at given coefficients
and variance.

Run: /usr/bin/python3 tools/verify/normal_mcmc_reference.py data      (writes the fixture)
     /usr/bin/python3 tools/verify/normal_mcmc_reference.py            (the OLS values)
     /usr/bin/python3 tools/verify/normal_mcmc_reference.py ll b0 b1 b2 b3 s2
"""
import os
import sys

import numpy as np
import statsmodels.api as sm

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, '..', '..', 'tests', 'routines', 'regression', 'fixtures', 'normal_2000.csv')


def write():
    rng = np.random.default_rng(20261212)
    n = 2000
    x1 = np.round(rng.normal(5.0, 2.0, n), 4)
    x2 = np.round(rng.uniform(0.0, 10.0, n), 4)
    x3 = np.round(rng.normal(0.0, 1.0, n), 4)
    y = np.round(1.5 + 0.8 * x1 - 0.4 * x2 + 0.25 * x3 + rng.normal(0.0, 2.0, n), 4)
    with open(FIXTURE, 'w') as f:
        f.write('y,x1,x2,x3\n')
        for row in zip(y, x1, x2, x3):
            f.write('%.4f,%.4f,%.4f,%.4f\n' % row)


def load():
    data = np.loadtxt(FIXTURE, delimiter=',', skiprows=1)
    return data[:, 0], sm.add_constant(data[:, 1:])


if len(sys.argv) > 1 and sys.argv[1] == 'data':
    write()
elif len(sys.argv) > 1 and sys.argv[1] == 'll':
    y, X = load()
    b = np.array([float(v) for v in sys.argv[2:6]])
    s2 = float(sys.argv[6])
    e = y - X @ b
    n = len(y)
    print('LL = %.10f' % (-(n / 2) * np.log(6.2831852 * s2) - (e @ e) / (2 * s2)))
    print('R2 = %.12f' % (1 - (e @ e) / ((y - y.mean()) @ (y - y.mean()))))
else:
    y, X = load()
    fit = sm.OLS(y, X).fit()
    print('params', ', '.join('%.10f' % v for v in fit.params))
    print('bse', ', '.join('%.10f' % v for v in fit.bse))
    print('rsquared %.12f  scale (s2) %.10f' % (fit.rsquared, fit.scale))
