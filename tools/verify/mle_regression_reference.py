#!/usr/bin/python3
"""Reference values of the maximum-likelihood regression of the Regression I
page (tests/routines/regression/MleRegressionTest.cpp).

Writes the fixture tests/routines/regression/fixtures/mle_regression_200.csv
(200 records drawn with a fixed seed by Python's own generator: an
overdispersed count Y, a 0/1 outcome B, a continuous outcome C and three
predictors X1, X2, X3; X3 comes in pairs +v, -v, so its mean is exactly 0 and
it is fitted unscaled) and prints statsmodels' and SciPy's values on the data
the fit sees: count and binomial models on X1 / mean(X1), X2 / mean(X2) and
X3, least squares on X1, X2, X3, every value rounded to float32 as the work
data set holds it.

Run from the repository root with /usr/bin/python3 (numpy, scipy,
statsmodels). With --examples [FOLDER] it prints the same models' values on
the example tables (examples/counts.dbf, examples/binary.dbf, as
examples/regression_mle.script fits them, read with dbfread) and, given the
folder a session of that script wrote its tables into (the "mle" folder),
compares every RegCoeff and RegOut table with them. tools/verify/mle_regression_reference.R checks the same values
with R (glm, MASS::glm.nb, car::vif) where R is installed.
"""
import math
import random
import sys

FIXTURE = "tests/routines/regression/fixtures/mle_regression_200.csv"


def make_fixture():
    rng = random.Random(20261213)
    rows = []
    for i in range(100):
        for sign in (1, -1):
            x1 = round(rng.uniform(1.0, 10.0), 4)
            x2 = round(rng.gauss(50.0, 12.0), 4)
            if sign == 1:
                v = round(rng.uniform(0.0, 2.0), 4)
            x3 = sign * v
            mu = math.exp(-1.0 + 0.18 * x1 + 0.02 * x2 + 0.35 * x3)
            lam = rng.gammavariate(2.0, mu / 2.0)
            # Poisson by counting exponential gaps.
            y, total = 0, rng.expovariate(1.0)
            while total < lam:
                y += 1
                total += rng.expovariate(1.0)
            eta = -2.0 + 0.3 * x1 + 0.02 * x2 + 0.05 * x3
            b = 1 if rng.random() < 1.0 / (1.0 + math.exp(-eta)) else 0
            c = round(3.0 + 0.8 * x1 - 0.05 * x2 + 0.01 * x3 + rng.gauss(0.0, 1.5), 3)
            rows.append((y, b, c, x1, x2, x3))
    with open(FIXTURE, "w") as f:
        f.write("Y,B,C,X1,X2,X3\n")
        for r in rows:
            f.write("%d,%d,%.3f,%.4f,%.4f,%.4f\n" % r)
    return rows


def main():
    import numpy as np
    import scipy.stats as st
    import statsmodels.api as sm

    rows = make_fixture()
    data = np.array(rows, dtype=float)
    y, b, c = data[:, 0], data[:, 1], data[:, 2]
    X = data[:, 3:6]
    f32 = lambda a: np.asarray(a, dtype=np.float64).astype(np.float32).astype(np.float64)
    means = X.mean(axis=0)
    scale = np.where(means != 0.0, means, 1.0)
    Xs = f32(X / scale)
    Xo = f32(X)
    y32, b32, c32 = f32(y), f32(b), f32(c)
    print("# means", [repr(float(m)) for m in means], "X3 sum", float(X[:, 2].sum()))

    def vec(name, values):
        print("const std::vector<double> %s = {%s};" % (name, ", ".join(repr(float(v)) for v in values)))

    def shown(params, bse, cols):
        # Coefficients and standard errors in the input units.
        s = np.concatenate([[1.0], scale[cols]])
        return params / s, bse / np.abs(s)

    def tolerances(Z):
        out = []
        for j in range(Z.shape[1]):
            others = np.delete(Z, j, axis=1)
            r = sm.OLS(Z[:, j], sm.add_constant(others)).fit()
            out.append(1.0 - r.rsquared)
        return out

    def errors(yv, mu):
        order = sorted(range(len(yv)), key=lambda i: -yv[i])
        q = len(yv) // 4
        parts = [order[:q], order[q:2 * q], order[2 * q:3 * q], order[3 * q:]]
        mad = [float(np.mean(np.abs(mu[p] - yv[p]))) for p in parts]
        mse = [float(np.mean((mu[p] - yv[p]) ** 2)) for p in parts]
        return float(np.mean(np.abs(mu - yv))), float(np.mean((mu - yv) ** 2)), mad, mse

    n = len(y)
    cols = [0, 1, 2]
    A = sm.add_constant(Xs)
    print("# ---- Poisson (and NB1)")
    pois = sm.GLM(y32, A, family=sm.families.Poisson()).fit(tol=1e-12)
    bpo, spo = shown(pois.params, pois.bse, cols)
    vec("kPoissonB", bpo)
    vec("kPoissonSe", spo)
    mu = pois.fittedvalues
    df = n - 3 - 2
    z = np.sum((mu - y) ** 2 - y) / math.sqrt(2.0 * np.sum(mu ** 2))
    mad, mse, qmad, qmse = errors(y, mu)
    print("// llf %r deviance %r pearson %r df %d" % (pois.llf, pois.deviance, pois.pearson_chi2, df))
    print("// deviance p %r pearson p %r" % (st.chi2.sf(pois.deviance, df), st.chi2.sf(pois.pearson_chi2, df)))
    print("// Z %r one-tailed p %r" % (z, st.norm.sf(z)))
    print("// pearson/(n-k-1) %r" % (pois.pearson_chi2 / (n - 4)))
    print("// mad %r mse %r" % (mad, mse))
    vec("kPoissonQuartileAbs", qmad)
    vec("kPoissonQuartileSq", qmse)
    phi = pois.pearson_chi2 / (n - 4)
    qp = sm.GLM(y32, A, family=sm.families.Poisson()).fit(tol=1e-12, scale="X2")
    _, snb1 = shown(qp.params, qp.bse, cols)
    vec("kNb1Se", snb1)
    print("// NB1 factor %r" % math.sqrt(phi))

    print("# ---- NB2")
    nb = sm.NegativeBinomial(y32, A, loglike_method="nb2").fit(method="newton", maxiter=200, disp=0, tol=1e-12)
    bnb, snb = shown(nb.params[:4], nb.bse[:4], cols)
    vec("kNb2B", bnb)
    vec("kNb2Se", snb)
    print("// llf %r alpha %r" % (nb.llf, nb.params[4]))

    print("# ---- Logit, probit")
    for name, model in (("Logit", sm.Logit), ("Probit", sm.Probit)):
        r = model(b32, A).fit(method="newton", disp=0, tol=1e-12)
        bl, sl = shown(r.params, r.bse, cols)
        vec("k%sB" % name, bl)
        vec("k%sSe" % name, sl)
        p = r.predict(A)
        dev = -2.0 * np.sum(b * np.log(p) + (1 - b) * np.log(1 - p))
        pear = np.sum((b - p) ** 2 / (p * (1 - p)))
        print("// %s llf %r deviance %r pearson %r" % (name, r.llf, dev, pear))
        print("// %s z %s" % (name, [repr(float(v)) for v in r.tvalues]))

    print("# ---- Logit after removing X3 (elimination at 0.05)")
    A2 = sm.add_constant(Xs[:, :2])
    r = sm.Logit(b32, A2).fit(method="newton", disp=0, tol=1e-12)
    bl, sl = shown(r.params, r.bse, [0, 1])
    vec("kLogitElimB", bl)
    vec("kLogitElimSe", sl)
    print("// t %s df %d" % ([repr(float(v)) for v in r.tvalues], n - 2 - 1))
    print("// two-tailed t p %s" % [repr(float(2 * st.t.sf(abs(v), n - 3))) for v in r.tvalues])

    print("# ---- Logit and probit with X1 alone (the end of the elimination)")
    for name, model in (("Logit", sm.Logit), ("Probit", sm.Probit)):
        A1 = sm.add_constant(Xs[:, :1])
        r = model(b32, A1).fit(method="newton", disp=0, tol=1e-12)
        bl, sl = shown(r.params, r.bse, [0])
        vec("k%sAloneB" % name, bl)
        vec("k%sAloneSe" % name, sl)
        p = r.predict(A1)
        print("// %s alone llf %r t %s" % (name, r.llf, [repr(float(v)) for v in r.tvalues]))
        print("// %s alone pearson %r" % (name, float(np.sum((b - p) ** 2 / (p * (1 - p))))))
    r = sm.Probit(b32, A2).fit(method="newton", disp=0, tol=1e-12)
    print("// Probit X1, X2 t %s" % [repr(float(v)) for v in r.tvalues])

    print("# ---- OLS")
    ols = sm.OLS(c32, sm.add_constant(Xo)).fit()
    vec("kOlsB", ols.params)
    vec("kOlsSe", ols.bse)
    print("// r2 %r adj %r F %r p(F) %r" % (ols.rsquared, ols.rsquared_adj, ols.fvalue, st.f.sf(ols.fvalue, 3, n - 4)))
    print("// OLS t p %s" % [repr(float(v)) for v in ols.pvalues])
    vec("kTolerances", tolerances(Xo))
    print("# ---- t critical values at 0.05 and 0.001, 3 df; normal 0.05")
    print("// %r %r %r" % (st.t.isf(0.025, 3), st.t.isf(0.0005, 3), st.norm.isf(0.025)))


def examples(folder=None):
    import numpy as np
    import statsmodels.api as sm
    from dbfread import DBF

    def table(name):
        return list(DBF(name, load=True))

    f32 = lambda a: np.asarray(a, dtype=np.float64).astype(np.float32).astype(np.float64)
    counts = table("examples/counts.dbf")
    binary = table("examples/binary.dbf")
    three = ["POPDEN", "INCOME", "VACANT"]

    def fit(rows, dependent, names, kind):
        y = np.array([float(r[dependent]) for r in rows])
        X = np.array([[float(r[n]) for n in names] for r in rows])
        if kind == "ols":
            scale = np.ones(len(names))
        else:
            m = X.mean(axis=0)
            scale = np.where(m != 0.0, m, 1.0)
        A = sm.add_constant(f32(X / scale))
        y32 = f32(y)
        if kind == "ols":
            r = sm.OLS(y32, A).fit()
        elif kind == "nb2":
            r = sm.NegativeBinomial(y32, A, loglike_method="nb2").fit(method="newton", maxiter=200, disp=0, tol=1e-12)
        elif kind in ("poisson", "nb1"):
            r = sm.GLM(y32, A, family=sm.families.Poisson()).fit(tol=1e-12)
        elif kind == "logit":
            r = sm.Logit(y32, A).fit(method="newton", disp=0, tol=1e-12)
        else:
            r = sm.Probit(y32, A).fit(method="newton", disp=0, tol=1e-12)
        k = len(names) + 1
        b = np.asarray(r.params)[:k] / np.concatenate([[1.0], scale])
        mu = np.asarray(r.predict(A)) if kind != "nb2" else np.exp(A @ np.asarray(r.params)[:k])
        return b, mu, y, r

    def eliminate(rows, kind):
        # Backward elimination at 0.01: normal bands first, then the t table
        # (two-tailed p of the t distribution, as the table's bands cut it).
        import scipy.stats as st
        names = list(three)
        first = True
        while True:
            b, mu, y, r = fit(rows, "HIT", names, kind)
            t = np.abs(np.asarray(r.tvalues)[1:])
            df = len(rows) - len(names) - 1
            p = 2 * (st.norm.sf(t) if first else st.t.sf(t, df))
            first = False
            worst = int(np.argmax(p))
            if p[worst] <= 0.01:
                return names, b, mu, y
            names.pop(worst)

    models = {
        "nb2": (three,) + fit(counts, "CRIMES", three, "nb2")[:3],
        "poisson": (three,) + fit(counts, "CRIMES", three, "poisson")[:3],
        "nb1": (three,) + fit(counts, "CRIMES", three, "nb1")[:3],
        "ols": (["POPDEN", "VACANT"],) + fit(counts, "INCOME", ["POPDEN", "VACANT"], "ols")[:3],
        "logit": eliminate(binary, "logit"),
        "probit": eliminate(binary, "probit"),
    }
    failures = 0
    for name, (names, b, mu, y) in models.items():
        print("// %s: %s" % (name, ", ".join(names)))
        print("{%s}," % ", ".join(repr(float(v)) for v in b))
        if folder is None:
            continue
        coeff = table("%s/%s/RegCoeffzones.dbf" % (folder, name))[0]
        fields = list(coeff.keys())
        expected = ["INTERCEPT"] + names + ["FLAG"]
        if [f.upper() for f in fields] != expected:
            print("   RegCoeff fields %s, expected %s" % (fields, expected))
            failures += 1
        got = np.array([float(coeff[f]) for f in fields[:-1]])
        tol = 1e-3 if name == "nb2" else 1e-4
        if not np.allclose(got, b, rtol=tol, atol=tol * 1e-2) or coeff[fields[-1]] != 0:
            print("   RegCoeff %s differs from %s" % (got, b))
            failures += 1
        out = table("%s/%s/RegOutzones.dbf" % (folder, name))
        pred = np.array([float(r["PREDICTED"]) for r in out])
        res = np.array([float(r["RESIDUAL"]) for r in out])
        if len(out) != len(y) or not np.allclose(pred, mu, rtol=1e-3, atol=1e-5) or \
                not np.allclose(res, y - pred, atol=2e-6):
            print("   RegOut differs: max |predicted - reference| %g" % float(np.max(np.abs(pred - mu))))
            failures += 1
    if folder is not None:
        print("%d passed, %d failed" % (len(models) * 3 - failures, failures))
    return failures


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--fixture":
        make_fixture()
    elif len(sys.argv) > 1 and sys.argv[1] == "--examples":
        sys.exit(1 if examples(sys.argv[2] if len(sys.argv) > 2 else None) else 0)
    else:
        main()
