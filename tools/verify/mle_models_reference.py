#!/usr/bin/python3
"""Reference estimates for the count and binary models (tests/mle).

Writes the fixture tests/mle/data/models.txt (500 records: x1 x2 x3 ypois ynb
ylogit yprobit ylogit2, every value a float32 printed with %.9g, so the work-file path
keeps it exactly) and prints statsmodels' estimates and standard errors on it.
Run with /usr/bin/python3 from the repository root.
"""
import numpy as np
import statsmodels.api as sm

rng = np.random.default_rng(20240607)
n = 500
x1 = rng.normal(size=n)
x2 = rng.uniform(-1, 1, size=n)
x3 = (rng.uniform(size=n) < 0.4).astype(float)
X = np.column_stack([x1, x2, x3]).astype(np.float32).astype(float)
eta = 0.5 + 0.3 * X[:, 0] - 0.4 * X[:, 1] + 0.2 * X[:, 2]
ypois = rng.poisson(np.exp(eta)).astype(float)
alpha = 0.5
ynb = rng.poisson(np.exp(eta) * rng.gamma(1 / alpha, alpha, size=n)).astype(float)
etab = -0.3 + 0.8 * X[:, 0] - 0.6 * X[:, 1] + 0.5 * X[:, 2]
ylogit = (rng.uniform(size=n) < 1 / (1 + np.exp(-etab))).astype(float)
yprobit = (rng.normal(size=n) < etab).astype(float)
# A logit outcome coded 0/2: the event indicator is y != 0.
ylogit2 = 2.0 * ylogit
data = np.column_stack([X, ypois, ynb, ylogit, yprobit, ylogit2]).astype(np.float32)
np.savetxt("tests/mle/data/models.txt", data, fmt="%.9g")
data = data.astype(float)
X = sm.add_constant(data[:, :3])


def show(name, params, bse, llf):
    print(f"// {name}: llf {llf!r}")
    print("{" + ", ".join(repr(float(v)) for v in params) + "}")
    print("{" + ", ".join(repr(float(v)) for v in bse) + "}")


r = sm.Poisson(data[:, 3], X).fit(method="newton", disp=0, tol=1e-12)
show("Poisson", r.params, r.bse, r.llf)
r = sm.NegativeBinomial(data[:, 4], X, loglike_method="nb2").fit(method="newton", disp=0, tol=1e-12, maxiter=200)
a, sea = r.params[-1], r.bse[-1]
show("NB2 (ln alpha, SE(alpha)/alpha last)", list(r.params[:-1]) + [np.log(a)], list(r.bse[:-1]) + [sea / a], r.llf)
r = sm.Logit(data[:, 5], X).fit(method="newton", disp=0, tol=1e-12)
show("Logit", r.params, r.bse, r.llf)
r = sm.Probit(data[:, 6], X).fit(method="newton", disp=0, tol=1e-12)
show("Probit", r.params, r.bse, r.llf)
# Weighted Poisson with weights 2: the same estimates, twice the log-likelihood.
# Least-squares start values (what the models start from).
ols = sm.OLS(data[:, 5], X).fit()
print("// logit start values (4 b, constant - 2)", repr(list(4 * ols.params - np.array([2, 0, 0, 0]))))

# Derivatives of the Poisson negative log-likelihood at b0.
from scipy.optimize import approx_fprime, bracket, golden, brent, minimize, differential_evolution
from scipy.special import gammaln
from statsmodels.tools.numdiff import approx_hess2, approx_hess3

b0 = np.array([0.4, 0.2, -0.3, 0.1])
y = data[:, 3]


def nll(b):
    eta = X @ b
    return -np.sum(y * eta - np.exp(eta) - gammaln(np.floor(y) + 1))


print("// Poisson -loglike at b0", repr(float(nll(b0))))
print("// approx_fprime", repr(list(approx_fprime(b0, nll, 1e-7))))
print("// approx_hess2", repr(list(approx_hess2(b0, nll).ravel())))
# approx_hess2's own error is about 1e-4 relative; approx_hess3 is closer.
print("// approx_hess3", repr(list(approx_hess3(b0, nll).ravel())))


# Line searches on g(s) = (s - 2)^2 + 0.1 s^4 from s = 0 along p = 1.
def g1(s):
    return (s - 2.0) ** 2 + 0.1 * s ** 4


print("// bracket", repr(bracket(g1, xa=0.0, xb=1.0, grow_limit=100)[:6]))
print("// golden", repr(golden(g1, brack=(0.0, 1.0))), "brent", repr(brent(g1, brack=(0.0, 1.0))))


# Powell and DE on the smooth objective of the nlm check.
def f2(b):
    return (b[0] - 2) ** 2 + (b[1] + 1) ** 2 + 0.5 * (b[0] * b[1]) ** 2 + np.exp(0.1 * (b[0] + b[1]))


r = minimize(f2, [0.0, 0.0], method="Powell", options={"xtol": 1e-10, "ftol": 1e-14})
print("// Powell", repr(list(r.x)), repr(float(r.fun)))
r = differential_evolution(f2, [(-5, 5), (-5, 5)], strategy="rand1bin", seed=1, tol=1e-12, polish=False)
print("// DE", repr(list(r.x)), repr(float(r.fun)))
