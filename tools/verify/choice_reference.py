#!/usr/bin/python3
"""Reference values of the choice models and the discrete-choice routines.

    choice_reference.py data    writes the fixtures (tests/mle/data/choice_cl.txt,
                                choice_mnl.txt) from a fixed seed
    choice_reference.py examples  the models of the example session (examples/choice_*.dbf)
    choice_reference.py         prints the estimates and standard errors of
                                statsmodels ConditionalLogit and MNLogit on them,
                                the softmax probabilities and a pandas cross join

Each conditional case (300 of them, 3 alternatives) chooses exactly one
alternative; the multinomial data (300 cases, 2 regressors) carries the codes
0, 1, 2 with 0 the reference.
"""
import os
import sys

import numpy as np

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DATA = os.path.join(ROOT, "tests", "mle", "data")


def write_data():
    rng = np.random.default_rng(39)
    cases, alts = 300, 3
    b = np.array([0.8, -0.5])
    with open(os.path.join(DATA, "choice_cl.txt"), "w") as f:
        for c in range(cases):
            x = np.round(rng.normal(size=(alts, 2)), 6)
            u = x @ b + rng.gumbel(size=alts)
            chosen = int(np.argmax(u))
            for a in range(alts):
                f.write("%.6f %.6f %d %d\n" % (x[a, 0], x[a, 1], 1 if a == chosen else 0, c + 1))
    B = np.array([[0.3, 0.7, -0.4], [-0.2, -0.6, 0.9]])
    with open(os.path.join(DATA, "choice_mnl.txt"), "w") as f:
        for c in range(cases):
            x = np.round(rng.normal(size=2), 6)
            u = np.concatenate([[0.0], B @ np.concatenate([[1.0], x])]) + rng.gumbel(size=3)
            f.write("%.6f %.6f %d\n" % (x[0], x[1], int(np.argmax(u))))


def show(name, values):
    print("%s = {%s};" % (name, ", ".join(repr(float(v)) for v in values)))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "data":
        write_data()
        return
    import pandas as pd
    import statsmodels.api as sm
    from statsmodels.discrete.conditional_models import ConditionalLogit

    cl = np.loadtxt(os.path.join(DATA, "choice_cl.txt"))
    m = ConditionalLogit(cl[:, 2], cl[:, 0:2], groups=cl[:, 3]).fit(method="newton", tol=1e-14, maxiter=100, disp=0)
    show("CL params", m.params)
    show("CL bse", m.bse)
    print("CL llf = %r;" % m.llf)
    # predicted probabilities by a softmax within each case
    e = np.exp(cl[:, 0:2] @ m.params).reshape(-1, 3)
    p = (e / e.sum(axis=1, keepdims=True)).ravel()
    show("CL prob first 6", p[:6])

    mn = np.loadtxt(os.path.join(DATA, "choice_mnl.txt"))
    r = sm.MNLogit(mn[:, 2], sm.add_constant(mn[:, 0:2])).fit(method="newton", tol=1e-14, maxiter=100, disp=0)
    # statsmodels orders by category: column c-1 holds category c (const, x1, x2)
    show("MNL params", np.asarray(r.params).T.ravel())
    show("MNL bse", np.asarray(r.bse).T.ravel())
    print("MNL llf = %r;" % r.llf)
    pr = r.predict(sm.add_constant(mn[:, 0:2]))
    show("MNL prob first 2 rows", pr[:2].ravel())
    print("MNL counts", np.bincount(mn[:, 2].astype(int)))

    # the routine's coding of categories first seen in the order b, c, a
    # (codes 1, 2, 0 of the fixture named b, c, a) with the reference b:
    # c gets code 1, a code 2
    recode = np.array([2, 0, 1])[mn[:, 2].astype(int)]
    r2 = sm.MNLogit(recode, sm.add_constant(mn[:, 0:2])).fit(method="newton", tol=1e-14, maxiter=100, disp=0)
    show("MNL bca params (c block, a block)", np.asarray(r2.params).T.ravel())
    show("MNL bca bse", np.asarray(r2.bse).T.ravel())
    print("MNL bca llf = %r;" % r2.llf)
    # softmax of the first two records: reference b, then a, then c
    X = sm.add_constant(mn[:2, 0:2])
    B = np.asarray(r2.params)
    e = np.exp(np.column_stack([np.zeros(2), X @ B]))
    pr2 = e / e.sum(axis=1, keepdims=True)
    show("MNL bca prob rows 1-2 (b, a, c)", pr2[:, [0, 2, 1]].ravel())

    # the join of a small case file and choice file
    cases = pd.DataFrame({"ID": [1, 2, 3], "MODE": ["bus", "Car", "walk"]})
    choice = pd.DataFrame({"KEY": ["BUS", "car", "rail", "Bus"], "COST": [1.5, 4.0, 2.5, 1.0]})
    j = cases.merge(choice, how="cross")
    j["Chosen"] = (j["MODE"].str.lower() == j["KEY"].str.lower()).astype(int)
    print("join rows", len(j))
    print("join Chosen", list(j["Chosen"]))
    print("join ID", list(j["ID"]))
    print("join KEY", list(j["KEY"]))


def read_dbf(path):
    """The records of a dBase III table as dicts (numbers as floats, texts stripped)."""
    import struct
    with open(path, "rb") as f:
        data = f.read()
    count, header, length = struct.unpack("<4xIHH", data[:12])
    fields = []
    for at in range(32, header - 1, 32):
        name = data[at:at + 11].split(b"\0")[0].decode()
        fields.append((name, chr(data[at + 11]), data[at + 16]))
    rows = []
    for r in range(count):
        at = header + r * length + 1
        row = {}
        for name, kind, width in fields:
            text = data[at:at + width].decode().strip()
            row[name] = text if kind == "C" else float(text)
            at += width
        rows.append(row)
    return rows


def examples():
    """The example session: the multinomial model of MODE on AGE and INCOME
    (reference Rail, the most frequent; the other modes coded in order of
    first appearance) and the conditional model of the data set on COST,
    TIME and DIST (kilometres)."""
    import statsmodels.api as sm
    from statsmodels.discrete.conditional_models import ConditionalLogit

    cases = read_dbf(os.path.join(ROOT, "examples", "choice_cases.dbf"))
    stations = read_dbf(os.path.join(ROOT, "examples", "choice_alternatives.dbf"))
    modes = [c["MODE"] for c in cases]
    order = []
    for m in modes:
        if m not in order:
            order.append(m)
    counts = {m: modes.count(m) for m in order}
    reference = max(order, key=lambda m: (counts[m], -order.index(m)))
    others = [m for m in order if m != reference]
    code = np.array([0 if m == reference else others.index(m) + 1 for m in modes])
    X = np.array([[c["AGE"], c["INCOME"]] for c in cases])
    r = sm.MNLogit(code, sm.add_constant(X)).fit(method="newton", tol=1e-14, maxiter=100, disp=0)
    print("examples MNL reference", reference, "codes", others, "counts", counts)
    show("examples MNL params by code", np.asarray(r.params).T.ravel())
    show("examples MNL bse by code", np.asarray(r.bse).T.ravel())
    print("examples MNL llf = %r;" % r.llf)
    rows, chosen, groups = [], [], []
    for i, c in enumerate(cases):
        for s in stations:
            dist = np.hypot(c["X"] - s["X"], c["Y"] - s["Y"]) * 0.3048 / 1000.0
            rows.append([s["COST"], s["TIME"], round(dist, 6)])
            chosen.append(1 if c["MODE"].lower() == s["KEY"].lower() else 0)
            groups.append(i)
    m = ConditionalLogit(np.array(chosen), np.array(rows), groups=np.array(groups)).fit(
        method="newton", tol=1e-14, maxiter=100, disp=0)
    show("examples CL params", m.params)
    show("examples CL bse", m.bse)
    print("examples CL llf = %r;" % m.llf)
    show("examples Dist first 4", [row[2] for row in rows[:4]])


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "examples":
        examples()
    else:
        main()
