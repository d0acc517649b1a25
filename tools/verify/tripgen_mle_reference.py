#!/usr/bin/python3
"""Reference values of the trip-generation calibration by maximum likelihood
(tests/routines/tripgeneration/CalcCaliTripGenerationTest.cpp).

Writes the fixture tests/routines/tripgeneration/fixtures/tripgen_200.csv:
200 zones drawn with a fixed seed by Python's own generator (ZONE, X, Y, three
covariates POP, JOBS, NOISE, negative-binomial ORIGINS and DESTINS, a
continuous SPEND); five zones have a blank JOBS and one a blank ORIGINS, so
the page's "<Blank>" rule leaves six zones out. It then prints statsmodels'
and SciPy's values on the 194 zones the fit sees: count models on the
covariates divided by their means, least squares on them as read, every
value rounded to float32 as the work data set holds it.

Run from the repository root with /usr/bin/python3 (numpy, scipy,
statsmodels). With --examples [FOLDER] it prints the values of the example
zones (examples/tripgen_zones.dbf as examples/travel.script fits them: NB2 of
ORIGINS, least squares of DESTINS) and, given the folder the session wrote
its tables into, compares TripGenCoeff and TripGenOut with them (dbfread).
tools/verify/tripgen_mle_reference.R checks the deviance and Pearson sums of
the negative binomial model (MASS::glm.nb) and the tolerances with R.
"""
import math
import random
import sys

FIXTURE = "tests/routines/tripgeneration/fixtures/tripgen_200.csv"
BLANK_JOBS = (7, 31, 88, 120, 177)
BLANK_ORIGINS = (54,)


def negbin(rng, mean, alpha):
    """A negative-binomial draw: Poisson of a gamma mean (shape 1 / alpha)."""
    lam = rng.gammavariate(1.0 / alpha, mean * alpha)
    y, total = 0, rng.expovariate(1.0)
    while total < lam:
        y += 1
        total += rng.expovariate(1.0)
    return y


def make_fixture():
    rng = random.Random(20261214)
    rows = []
    for i in range(200):
        x = round(rng.uniform(0.0, 30000.0), 1)
        y = round(rng.uniform(0.0, 30000.0), 1)
        pop = round(rng.uniform(0.5, 8.0), 3)
        jobs = round(rng.gauss(40.0, 10.0), 3)
        noise = round(rng.uniform(0.0, 1.0), 4)
        origins = negbin(rng, math.exp(-0.4 + 0.25 * pop + 0.015 * jobs), 0.4)
        destins = negbin(rng, math.exp(0.2 + 0.05 * pop + 0.03 * jobs), 0.3)
        spend = round(12.0 + 1.5 * pop - 0.08 * jobs + rng.gauss(0.0, 2.0), 3)
        rows.append(["Z%03d" % (i + 1), "%.1f" % x, "%.1f" % y, "%.3f" % pop,
                     "" if i in BLANK_JOBS else "%.3f" % jobs, "%.4f" % noise,
                     "" if i in BLANK_ORIGINS else "%d" % origins, "%d" % destins, "%.3f" % spend])
    with open(FIXTURE, "w") as f:
        f.write("ZONE,X,Y,POP,JOBS,NOISE,ORIGINS,DESTINS,SPEND\n")
        for r in rows:
            f.write(",".join(r) + "\n")
    return rows


def f32(a):
    import numpy as np
    return np.asarray(a, dtype=np.float64).astype(np.float32).astype(np.float64)


def vec(name, values):
    print("const std::vector<double> %s = {%s};" % (name, ", ".join(repr(float(v)) for v in values)))


def quartiles(yv, mu):
    import numpy as np
    order = sorted(range(len(yv)), key=lambda i: -yv[i])
    q = len(yv) // 4
    parts = [order[:q], order[q:2 * q], order[2 * q:3 * q], order[3 * q:]]
    mad = [float(np.mean(np.abs(mu[p] - yv[p]))) if p else 0.0 for p in parts]
    mse = [float(np.mean((mu[p] - yv[p]) ** 2)) if p else 0.0 for p in parts]
    return float(np.mean(np.abs(mu - yv))), float(np.mean((mu - yv) ** 2)), mad, mse


def fit_all(y, X, names, prefix, count=True, ols_y=None):
    """The models the tests check, printed as C++ constants."""
    import numpy as np
    import scipy.stats as st
    import statsmodels.api as sm
    n, k = X.shape
    means = X.mean(axis=0)
    scale = np.where(means != 0.0, means, 1.0)
    s = np.concatenate([[1.0], scale])
    A = sm.add_constant(f32(X / scale))
    y32 = f32(y)
    df = n - k - 2
    dfr = n - k - 1
    print("// %s: n %d, k %d, Df %d, means %s" % (prefix, n, k, df, [repr(float(m)) for m in means]))
    if count:
        pois = sm.GLM(y32, A, family=sm.families.Poisson()).fit(tol=1e-13)
        vec("k%sPoissonB" % prefix, pois.params / s)
        vec("k%sPoissonSe" % prefix, pois.bse / s)
        phi = pois.pearson_chi2 / dfr
        print("// Poisson llf %r deviance %r pearson %r phi %r" % (pois.llf, pois.deviance, pois.pearson_chi2, phi))
        print("// Poisson AIC(k+2) %r BIC(k+2) %r; R's AIC %r" % (-2 * pois.llf + 2 * (k + 2),
              (k + 2) * math.log(n) - 2 * pois.llf, pois.aic))
        print("// deviance band p %r pearson p %r" % (st.chi2.sf(pois.deviance, df), st.chi2.sf(pois.pearson_chi2, df)))
        qp = sm.GLM(y32, A, family=sm.families.Poisson()).fit(tol=1e-13, scale="X2")
        vec("k%sNb1Se" % prefix, qp.bse / s)
        mad, mse, qa, qs = quartiles(y, np.asarray(pois.fittedvalues))
        print("// Poisson mad %r mse %r" % (mad, mse))
        vec("k%sPoissonQuartileAbs" % prefix, qa)
        vec("k%sPoissonQuartileSq" % prefix, qs)
        nb = sm.NegativeBinomial(y32, A, loglike_method="nb2").fit(method="newton", maxiter=200, disp=0, tol=1e-13)
        vec("k%sNb2B" % prefix, nb.params[:k + 1] / s)
        vec("k%sNb2Se" % prefix, nb.bse[:k + 1] / s)
        alpha = nb.params[k + 1]
        mu = np.exp(A @ nb.params[:k + 1])
        q = 1.0 / alpha
        term = np.where(y > 0, y * np.log(np.where(y > 0, y, 1) / mu), 0.0) - (y + q) * np.log((y + q) / (mu + q))
        dev = 2 * np.sum(term)
        pear = np.sum((mu - y) ** 2 / (mu + alpha * mu ** 2))
        print("// NB2 llf %r alpha %r deviance %r pearson %r" % (nb.llf, alpha, dev, pear))
        print("// NB2 deviance p %r" % st.chi2.sf(dev, df))
    if ols_y is not None:
        c32 = f32(ols_y)
        ols = sm.OLS(c32, sm.add_constant(f32(X))).fit()
        vec("kOlsB", ols.params)
        vec("kOlsSe", ols.bse)
        print("// OLS r2 %r adj %r F %r p(F) %r" % (ols.rsquared, ols.rsquared_adj, ols.fvalue,
                                                      st.f.sf(ols.fvalue, k, n - k - 1)))
        print("// OLS t %s" % [repr(float(v)) for v in ols.tvalues])
        print("// OLS two-tailed p %s" % [repr(float(v)) for v in ols.pvalues])
    tol = []
    for j in range(k):
        others = np.delete(f32(X / scale) if count else f32(X), j, axis=1)
        r = sm.OLS((f32(X / scale) if count else f32(X))[:, j], sm.add_constant(others)).fit()
        tol.append(1.0 - r.rsquared)
    vec("k%sTolerances" % prefix, tol)


def main():
    import numpy as np
    rows = make_fixture()
    valid = [r for i, r in enumerate(rows) if i not in BLANK_JOBS and i not in BLANK_ORIGINS]
    X = np.array([[float(r[3]), float(r[4]), float(r[5])] for r in valid])
    origins = np.array([float(r[6]) for r in valid])
    spend = np.array([float(r[8]) for r in valid])
    fit_all(origins, X, ["POP", "JOBS", "NOISE"], "", count=True)
    # SPEND is fitted on the zones whose own fields are all there: the zone
    # without ORIGINS stays in (195 zones).
    ols_rows = [r for i, r in enumerate(rows) if i not in BLANK_JOBS]
    Xo = np.array([[float(r[3]), float(r[4]), float(r[5])] for r in ols_rows])
    spend = np.array([float(r[8]) for r in ols_rows])
    fit_all(spend, Xo, ["POP", "JOBS", "NOISE"], "Ols", count=False, ols_y=spend)
    import scipy.stats as st
    import statsmodels.api as sm
    # Backward elimination at 0.01 removes NOISE from both (normal band 0.05
    # of the Poisson z, t band 0.2 or more of least squares): the refits.
    two = X[:, :2]
    m2 = two.mean(axis=0)
    s2 = np.concatenate([[1.0], m2])
    pois = sm.GLM(f32(origins), sm.add_constant(f32(two / m2)), family=sm.families.Poisson()).fit(tol=1e-13)
    vec("kPoissonElimB", pois.params / s2)
    print("// Poisson elimination t %s df %d" % ([repr(float(v)) for v in pois.tvalues], len(origins) - 3))
    two = Xo[:, :2]
    ols = sm.OLS(f32(spend), sm.add_constant(f32(two))).fit()
    vec("kOlsElimB", ols.params)
    print("// OLS elimination r2 %r" % ols.rsquared)
    print("// normal 0.05 %r 0.01 %r 0.001 %r" % (st.norm.isf(0.025), st.norm.isf(0.005), st.norm.isf(0.0005)))


def examples(folder=None):
    import numpy as np
    import statsmodels.api as sm
    from dbfread import DBF
    zones = list(DBF("examples/tripgen_zones.dbf", load=True))
    names = ["POPDEN", "JOBS", "INCOME"]
    X = np.array([[float(z[n]) for n in names] for z in zones])
    origins = np.array([float(z["ORIGINS"]) for z in zones])
    destins = np.array([float(z["DESTINS"]) for z in zones])
    means = X.mean(axis=0)
    s = np.concatenate([[1.0], means])
    A = sm.add_constant(f32(X / means))
    nb = sm.NegativeBinomial(f32(origins), A, loglike_method="nb2").fit(method="newton", maxiter=200, disp=0,
                                                                           tol=1e-13)
    b_orig = nb.params[:4] / s
    ols = sm.OLS(f32(destins), sm.add_constant(f32(X))).fit()
    print("// origins NB2 %s alpha %r" % ([repr(float(v)) for v in b_orig], nb.params[4]))
    print("// destinations OLS %s r2 %r" % ([repr(float(v)) for v in ols.params], ols.rsquared))
    if folder is None:
        return 0
    failures = 0
    for side, b, mu, field in (("origins", b_orig, np.exp(A @ nb.params[:4]), "PREDORIG"),
                               ("destinations", ols.params, ols.fittedvalues, "PREDDEST")):
        coeff = list(DBF("%s/%s/TripGenCoeff%s.dbf" % (folder, side, side), load=True))[0]
        got = np.array([float(coeff[f]) for f in list(coeff.keys())[:-1]])
        if list(coeff.keys()) != ["INTERCEPT"] + names + ["FLAG"] or np.max(np.abs(got - b) / np.maximum(1, np.abs(b))) > 1e-4:
            print("   %s TripGenCoeff %s, expected %s" % (side, dict(coeff), b))
            failures += 1
        out = list(DBF("%s/%s/TripGenOut%s.dbf" % (folder, side, side), load=True))
        pred = np.array([float(r[field]) for r in out])
        if len(out) != len(zones) or np.max(np.abs(pred - mu) / np.maximum(1, np.abs(mu))) > 1e-3:
            print("   %s TripGenOut differs (%d records)" % (side, len(out)))
            failures += 1
    print("%d failure(s)" % failures)
    return failures


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--examples":
        sys.exit(examples(sys.argv[2] if len(sys.argv) > 2 else None))
    main()
