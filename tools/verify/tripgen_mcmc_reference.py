#!/usr/bin/python3
"""Reference values of the trip-generation calibrations by Markov chain Monte
Carlo (tests/routines/tripgeneration/CalcCaliTripGenerationMcmcTest.cpp).

Writes the fixture tests/routines/tripgeneration/fixtures/tripgen_mcmc_500.csv:
500 zones drawn with a fixed seed by Python's own generator (ZONE, X, Y, two
covariates X1, X2 and a negative-binomial count TRIPS with mean
exp(0.5 + 0.6 X1 - 0.4 X2) and alpha 0.5), and prints the estimates the
chains' posterior means are held against: statsmodels' NB2 (the
Poisson-Gamma routine) and least squares of TRIPS (the normal routine), with
their standard errors. tools/verify/tripgen_mcmc_reference.R adds R's
MASS::glm.nb and lme4::glmer(TRIPS ~ X1 + X2 + (1 | obs), family = poisson)
for the Poisson-lognormal routine.

Run from the repository root with /usr/bin/python3 (numpy, statsmodels).
With --examples [FOLDER] it prints the fits of the example zones as
examples/tripgen_mcmc.script calibrates them (NB2 of ORIGINS, least squares
of DESTINS) and, given the folder the session wrote its tables into,
compares TripGenCoeff and RegCoeff with them: within one standard error
(3,000 iterations of 120 zones).
"""
import sys
import math
import random

FIXTURE = "tests/routines/tripgeneration/fixtures/tripgen_mcmc_500.csv"


def negbin(rng, mean, alpha):
    lam = rng.gammavariate(1.0 / alpha, mean * alpha)
    y, total = 0, rng.expovariate(1.0)
    while total < lam:
        y += 1
        total += rng.expovariate(1.0)
    return y


def make_fixture():
    rng = random.Random(20261216)
    rows = []
    for i in range(500):
        x1 = round(rng.uniform(0.0, 2.0), 4)
        x2 = round(rng.gauss(0.0, 1.0), 4)
        y = negbin(rng, math.exp(0.5 + 0.6 * x1 - 0.4 * x2), 0.5)
        rows.append(("Z%03d" % (i + 1), round(rng.uniform(0, 30000), 1), round(rng.uniform(0, 30000), 1), x1, x2, y))
    with open(FIXTURE, "w") as f:
        f.write("ZONE,X,Y,X1,X2,TRIPS\n")
        for r in rows:
            f.write("%s,%.1f,%.1f,%.4f,%.4f,%d\n" % r)
    return rows


def main():
    import numpy as np
    import statsmodels.api as sm
    rows = make_fixture()
    X = sm.add_constant(np.array([[r[3], r[4]] for r in rows]))
    y = np.array([float(r[5]) for r in rows])

    def vec(name, values):
        print("const std::vector<double> %s = {%s};" % (name, ", ".join(repr(float(v)) for v in values)))

    nb = sm.NegativeBinomial(y, X, loglike_method="nb2").fit(method="newton", maxiter=200, disp=0, tol=1e-12)
    vec("kNb2B", nb.params[:3])
    vec("kNb2Se", nb.bse[:3])
    print("// NB2 alpha %r" % nb.params[3])
    ols = sm.OLS(y, X).fit()
    vec("kOlsB", ols.params)
    vec("kOlsSe", ols.bse)
    print("// OLS sigma2 %r" % ols.scale)


def examples(folder=None):
    import numpy as np
    import statsmodels.api as sm
    from dbfread import DBF
    zones = list(DBF("examples/tripgen_zones.dbf"))
    X = sm.add_constant(np.array([[z["POPDEN"], z["JOBS"], z["INCOME"]] for z in zones], float))
    nb = sm.NegativeBinomial(np.array([z["ORIGINS"] for z in zones], float), X,
                             loglike_method="nb2").fit(method="newton", maxiter=200, disp=0)
    ols = sm.OLS(np.array([z["DESTINS"] for z in zones], float), X).fit()
    fits = {"gamma": ("TripGenCoeff", nb.params[:4], nb.bse[:4]),
            "lognormal": ("RegCoeff", nb.params[:4], nb.bse[:4]),
            "normal": ("RegCoeff", ols.params, ols.bse)}
    failures = 0
    for name, (stem, b, se) in fits.items():
        print("// %s: %s se %s" % (name, [repr(float(v)) for v in b], [repr(float(v)) for v in se]))
        if folder is None:
            continue
        row = list(DBF("%s/%s/%s%s.dbf" % (folder, name, stem, name)))[0]
        got = np.array([row[f] for f in ("INTERCEPT", "POPDEN", "JOBS", "INCOME")], float)
        if np.any(np.abs(got - b) > se) or row["FLAG"] != 0:
            print("   %s%s %s differs" % (stem, name, dict(row)))
            failures += 1
    print("%d failure(s)" % failures)
    return failures


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--examples":
        sys.exit(examples(sys.argv[2] if len(sys.argv) > 2 else None))
    main()
