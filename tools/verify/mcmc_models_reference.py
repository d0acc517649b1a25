#!/usr/bin/python3
"""The logit and Conway-Maxwell Poisson regressions by Markov chain Monte Carlo
(routines/regression/CalcRegressionLogit, CalcRegressionCOMPoisson,
LogitModel, ComPoissonModel; tests in tests/routines/regression/
McmcModelsTest.cpp).

  data       writes the simulated fixtures: logit_2000.csv (N = 2,000, four
             covariates, a 0/1 dependent) and compoisson_1000.csv (N = 1,000,
             two covariates, COM-Poisson counts with nu = 1.6)
  logit      statsmodels Logit(y, X).fit(method="newton"): estimates, standard
             errors, the log-likelihood
  logit-at b0 b1 b2 b3 b4
             LL, deviance and Pearson (binomial variance) at given coefficients
  norm       ln S(eta, nu) by a direct 2,000-term scipy.special.logsumexp, the
             mean and variance over the same terms, for nu in {0.5, 1, 2} and
             mu = e^eta up to 300; the saturated linear predictors by brentq
  com        the maximum of the exact COM-Poisson likelihood of the fixture by
             scipy.optimize.minimize (BFGS on b and ln nu), standard errors from
             the inverse Hessian (numerical, on b and nu)
  example    statsmodels' logit of the binary example zones (examples/binary.txt:
             HIT on POPDEN, INCOME, VACANT), checked by the scripted session
             (tests/routines/regression/page/McmcSessionTest.cpp)
  com-at b0 b1 b2 nu
             LL, deviance (saturated rates by brentq) and Pearson with the
             model's mean and variance at given values

Run: /usr/bin/python3 tools/verify/mcmc_models_reference.py data|logit|norm|com
"""
import os
import sys

import numpy as np
from scipy import optimize
from scipy.special import gammaln, logsumexp

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', '..', 'tests', 'routines', 'regression', 'fixtures')
LOGIT = os.path.join(FIXTURES, 'logit_2000.csv')
COM = os.path.join(FIXTURES, 'compoisson_1000.csv')
TERMS = 2000
M = np.arange(TERMS)
LOGFACT = gammaln(M + 1.0)


def log_terms(eta, nu):
    return nu * (M * eta - LOGFACT)


def log_s(eta, nu):
    return logsumexp(log_terms(eta, nu))


def moments(eta, nu):
    t = log_terms(eta, nu)
    w = np.exp(t - logsumexp(t))
    mean = (M * w).sum()
    return mean, ((M - mean) ** 2 * w).sum()


def write():
    rng = np.random.default_rng(20261213)
    n = 2000
    x = np.round(np.column_stack([rng.normal(0.0, 1.0, n), rng.uniform(0.0, 4.0, n), rng.normal(2.0, 1.5, n),
                                  rng.binomial(1, 0.4, n).astype(float)]), 4)
    eta = -1.0 + 0.8 * x[:, 0] + 0.5 * x[:, 1] - 0.6 * x[:, 2] + 0.9 * x[:, 3]
    y = (rng.uniform(size=n) < 1.0 / (1.0 + np.exp(-eta))).astype(int)
    with open(LOGIT, 'w') as f:
        f.write('y,x1,x2,x3,x4\n')
        for yi, row in zip(y, x):
            f.write('%d,%.4f,%.4f,%.4f,%.4f\n' % ((yi,) + tuple(row)))
    n = 1000
    x = np.round(np.column_stack([rng.normal(0.0, 1.0, n), rng.uniform(0.0, 2.0, n)]), 4)
    eta = 0.7 + 0.5 * x[:, 0] + 0.6 * x[:, 1]
    nu = 1.6
    y = []
    for e in eta:
        t = log_terms(e, nu)
        p = np.exp(t - logsumexp(t))
        y.append(int(np.searchsorted(np.cumsum(p), rng.uniform())))
    with open(COM, 'w') as f:
        f.write('y,x1,x2\n')
        for yi, row in zip(y, x):
            f.write('%d,%.4f,%.4f\n' % ((yi,) + tuple(row)))


def load(path):
    data = np.loadtxt(path, delimiter=',', skiprows=1)
    return data[:, 0], np.column_stack([np.ones(len(data)), data[:, 1:]])


def logit_at(b):
    y, X = load(LOGIT)
    eta = X @ b
    ll = (y * eta - np.logaddexp(0.0, eta)).sum()
    dev = 2 * np.where(y == 0, np.logaddexp(0.0, eta), np.logaddexp(0.0, -eta)).sum()
    p = 1.0 / (1.0 + np.exp(-eta))
    pearson = ((y - p) ** 2 / (p * (1 - p))).sum()
    print('LL = %.10f  deviance = %.10f  pearson = %.10f' % (ll, dev, pearson))


def com_nll(params, y, X):
    b, nu = params[:-1], params[-1]
    eta = X @ b
    lf = gammaln(y + 1.0)
    return -sum(nu * (yi * e - l) - log_s(e, nu) for yi, e, l in zip(y, eta, lf))


def saturated_eta(y, nu):
    return optimize.brentq(lambda e: moments(e, nu)[0] - y, np.log(y) - 20.0, np.log(y) + 20.0, xtol=1e-14)


def com_at(b, nu):
    y, X = load(COM)
    eta = X @ b
    ll = dev = pearson = 0.0
    for yi, e in zip(y, eta):
        lp = nu * (yi * e - gammaln(yi + 1.0)) - log_s(e, nu)
        ll += lp
        mean, var = moments(e, nu)
        pearson += (yi - mean) ** 2 / var
        sat = 0.0
        if yi > 0:
            es = saturated_eta(yi, nu)
            sat = nu * (yi * es - gammaln(yi + 1.0)) - log_s(es, nu)
        dev += 2 * (sat - lp)
    print('LL = %.10f  deviance = %.10f  pearson = %.10f' % (ll, dev, pearson))


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ''
    if mode == 'data':
        write()
    elif mode == 'logit':
        import statsmodels.api as sm
        y, X = load(LOGIT)
        fit = sm.Logit(y, X).fit(method='newton', disp=0)
        print('params', ', '.join('%.10f' % v for v in fit.params))
        print('bse', ', '.join('%.10f' % v for v in fit.bse))
        print('llf %.10f' % fit.llf)
    elif mode == 'example':
        import statsmodels.api as sm
        data = np.genfromtxt(os.path.join(HERE, '..', '..', 'examples', 'binary.txt'), delimiter=',', names=True)
        X = sm.add_constant(np.column_stack([data['POPDEN'], data['INCOME'], data['VACANT']]))
        fit = sm.Logit(data['HIT'], X).fit(method='newton', disp=0)
        print('params', ', '.join('%.10f' % v for v in fit.params))
        print('bse', ', '.join('%.10f' % v for v in fit.bse))
    elif mode == 'logit-at':
        logit_at(np.array([float(v) for v in sys.argv[2:7]]))
    elif mode == 'norm':
        for nu in (0.5, 1.0, 2.0):
            for mu in (0.001, 0.5, 3.0, 25.0, 160.0, 300.0):
                eta = np.log(mu)
                mean, var = moments(eta, nu)
                print('{%.1f, %.17g, %.15g, %.15g, %.15g},' % (nu, eta, log_s(eta, nu), mean, var))
        for nu in (0.5, 1.0, 2.0):
            for y in (1.0, 4.0, 170.0):
                print('saturated nu=%.1f y=%g eta=%.15g' % (nu, y, saturated_eta(y, nu)))
    elif mode == 'com':
        y, X = load(COM)
        start = np.zeros(X.shape[1] + 1)
        start[-1] = 0.0
        f = lambda p: com_nll(np.concatenate([p[:-1], [np.exp(p[-1])]]), y, X)
        res = optimize.minimize(f, start, method='BFGS', options={'gtol': 1e-8})
        theta = np.concatenate([res.x[:-1], [np.exp(res.x[-1])]])
        # The Hessian on (b, nu) by central differences.
        k = len(theta)
        h = 1e-4
        H = np.zeros((k, k))
        for i in range(k):
            for j in range(k):
                def at(di, dj):
                    p = theta.copy()
                    p[i] += di
                    p[j] += dj
                    return com_nll(p, y, X)
                H[i, j] = (at(h, h) - at(h, -h) - at(-h, h) + at(-h, -h)) / (4 * h * h)
        se = np.sqrt(np.diag(np.linalg.inv(H)))
        print('estimate (b, nu)', ', '.join('%.10f' % v for v in theta))
        print('se', ', '.join('%.10f' % v for v in se))
        print('max LL %.10f' % -res.fun)
    elif mode == 'com-at':
        vals = [float(v) for v in sys.argv[2:6]]
        com_at(np.array(vals[:3]), vals[3])
    else:
        print(__doc__)


if __name__ == '__main__':
    main()
