#!/usr/bin/python3
"""Reference values for the regression data files, statistics, least squares
and distributions of the numerical library (tests/mle).

Run with /usr/bin/python3 (numpy, scipy, statsmodels). Prints the values the
tests keep, with 17 significant digits.
"""
import struct

import numpy as np
import scipy.special as sp
import scipy.stats as st
import statsmodels.api as sm


def show(name, values):
    values = np.atleast_1d(np.asarray(values, dtype=float)).ravel()
    print(f"// {name}")
    print("{" + ", ".join(repr(float(x)) for x in values) + "}")


# Header of the data set A,B with 2 variables and 5 observations.
print("// header A,B 2 5:", struct.pack("<iI3sIiiB", 4, 16, b"A,B", 3, 2, 5, 0).hex())
# 7 numbers for 3 variables: 7 floats, 2 observations.
print("// 7 floats:", np.array([1, 2, 3, 4, 5, 6, 7], dtype="<f4").tobytes().hex())
missing = np.float32(-7.7777e34)
print("// missing code:", np.array([missing], dtype="<f4").tobytes().hex(), repr(float(missing)))
# Token table: the float32 values stored.
for tok in ["-3", ".5", "1e5", "+2", "1e-5", "2E+3", "0.1", "1.", "3.4028235e38", "1e-50", "1e50"]:
    print(f"// token {tok!r}:", repr(float(np.float32(float(tok)))))
# Fixed columns: A 1-3, B 4-6 on the lines "  1  2", "  3   " (blank field B),
# and with record length 0 a first line of 10 characters and a later one of 15.
print("// fixed:", np.array([1, 2, 3, missing], dtype="<f4").tobytes().hex())

# Data for the statistics and least squares: exact rational formulas,
# rounded to float32 as the work file keeps them.
n = 60
i = np.arange(1, n + 1)
x1 = ((i * 37) % 101) / 7.0
x2 = ((i * i) % 53) / 3.0 - 5.0
e = ((i * 7919) % 97) / 97.0 - 0.5
y = 1.0 + 0.5 * x1 - 2.0 * x2 + e
X = np.column_stack([x1, x2]).astype(np.float32).astype(np.float64)
y = y.astype(np.float32).astype(np.float64)
fit = sm.OLS(y, sm.add_constant(X)).fit()
show("OLS params", fit.params)
show("OLS bse", fit.bse)
print("// rsquared", repr(float(fit.rsquared)), "rsquared_adj", repr(float(fit.rsquared_adj)),
      "scale", repr(float(fit.scale)))
show("mean x1 x2 y", [X[:, 0].mean(), X[:, 1].mean(), y.mean()])
show("variance x1 x2 y (ddof 1)", [X[:, 0].var(ddof=1), X[:, 1].var(ddof=1), y.var(ddof=1)])
show("max x1 x2 y", [X[:, 0].max(), X[:, 1].max(), y.max()])
show("min x1 x2 y", [X[:, 0].min(), X[:, 1].min(), y.min()])
k = (i % 4).astype(float)  # categories 0..3
show("freqs K=3 of i%4", [np.mean(k == c) for c in range(3)])
w = (1.0 + (i % 3)).astype(np.float32).astype(float)
wfit = sm.WLS(y, sm.add_constant(X), weights=w).fit()
show("WLS params", wfit.params)
wm = np.sum(w * y) / np.sum(w)
show("weighted mean y", [wm])

# Distributions and special functions.
xs = [0.0, 1e-8, 0.3, 1.0, 2.5, 3.9, 4.0, 4.5, 6.0]
show("erf", sp.erf(xs))
show("erfc", sp.erfc(xs))
zs = [-12.5, -8.0, -3.0, -1.2, 0.0, 0.7, 2.0, 5.0, 11.0]
show("norm.cdf", st.norm.cdf(zs))
show("norm.sf", st.norm.sf(zs))
gs = [0.1, 0.5, 1.0, 1.5, 3.7, 10.0, 55.5, 171.0, 1000.0]
show("gammaln", sp.gammaln(gs))
show("lnfact 0 1 2 5 20 100 101 150", sp.gammaln(np.array([0, 1, 2, 5, 20, 100, 101, 150]) + 1.0))
pk = [0, 1, 3, 7, 20, 171, 200]
show("poisson.pmf(k, 3.5)", st.poisson.pmf(pk, 3.5))
show("poisson.pmf(k, 150)", st.poisson.pmf(pk, 150.0))
show("poisson.cdf(k, 3.5)", st.poisson.cdf([0, 1, 3, 7, 20], 3.5))
cases = [(0.0, 0.0, 0.5), (0.3, -0.2, 0.4), (-1.0, 0.5, -0.6), (1.5, 2.0, 0.9), (-0.5, -0.5, 0.0),
         (0.0, 1.2, 0.3), (2.0, -1.0, -0.95), (0.7, 0.7, 0.99)]
vals = []
for h, kk, r in cases:
    vals.append(st.multivariate_normal(mean=[0, 0], cov=[[1, r], [r, 1]]).cdf([-h, -kk]))
show("CdfBiNorU (h, k, r) cases", vals)
# Weibull: scale lambda, shape p  ->  weibull_min(c=p, scale=1/lambda).
wcases = [(0.5, 2.0, 1.5), (1e-6, 1.0, 1.0), (3.0, 0.5, 0.7), (2.0, 1.3, 4.0)]
show("weibull pdf", [st.weibull_min(c=p, scale=1 / lam).pdf(x) for x, lam, p in wcases])
show("weibull cdf", [st.weibull_min(c=p, scale=1 / lam).cdf(x) for x, lam, p in wcases])
show("weibull sf", [st.weibull_min(c=p, scale=1 / lam).sf(x) for x, lam, p in wcases])
ls = [-30.0, -2.0, 0.0, 0.5, 3.0, 40.0]
show("logistic pdf", st.logistic.pdf(ls))
show("logistic cdf", st.logistic.cdf(ls))
show("logistic sf", st.logistic.sf(ls))
