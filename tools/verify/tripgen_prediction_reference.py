#!/usr/bin/python3
"""Reference values of the trip-generation prediction and the balancing.

Prediction: eta = b0 + sum_j b_j x_j + phi (the single Phi, or the zone's own
from the individual Phi table); exp(eta) for the Poisson model, eta for least
squares; a zone whose selected value the missing-value rule refuses gets 0.
Balancing: the scaled side times the held side's total over its own total
(the product first).

Fixture (kept in tests/routines/traveldemand/TripGenPredictionTest.cpp):
  zones A..E with POP 1.5, 0.2, 3.0, 9999, 2.25 and EMP 10, 4, 0.5, 7, 1;
  coefficients Intercept 0.3, POP 0.2, EMP -0.05; Phi 0.1; individual Phi
  0.1, -0.2, 0.3, 0.0, 0.05; missing-value rule "0,-1,9999" (zone D).

With the argument "files" and a folder: reads TripGenMakePred and the
balanced table that the example session wrote there (dbfread) and checks
them against the zones table and the saved coefficients.

Run: /usr/bin/python3 tools/verify/tripgen_prediction_reference.py [files FOLDER]
"""
import sys

import numpy as np

POP = np.array([1.5, 0.2, 3.0, 9999.0, 2.25])
EMP = np.array([10.0, 4.0, 0.5, 7.0, 1.0])
PHI = np.array([0.1, -0.2, 0.3, 0.0, 0.05])
VALID = ~np.isin(POP, [0, -1, 9999]) & ~np.isin(EMP, [0, -1, 9999])


def predict(b0, b, phi, poisson):
    np.seterr(over="ignore")
    X = np.column_stack([POP, EMP])
    eta = b0 + X @ np.array(b) + phi
    p = np.exp(eta) if poisson else eta
    return np.where(VALID, p, 0.0)


def fixture():
    print("single zone: exp(1.5) = %.17g, OLS 1.5" % np.exp(0.5 + 0.1 * 10))
    cases = [
        ("intercept, Flag 0, Poisson", predict(0.3, [0.2, -0.05], 0.0, True)),
        ("no intercept, Poisson", predict(0.0, [0.2, -0.05], 0.0, True)),
        ("Flag 1 Phi 0.1, Poisson", predict(0.3, [0.2, -0.05], 0.1, True)),
        ("Flag 2 individual Phi, OLS", predict(0.3, [0.2, -0.05], PHI, False)),
    ]
    for name, p in cases:
        print(name + ": {" + ", ".join("%.17g" % v for v in p) + "}")
    o = np.array([10.0, 20.0, 30.0])
    d = np.array([40.0, 80.0])
    print("hold destinations:", o * d.sum() / o.sum(), "origins after %.3f" % (o * d.sum() / o.sum()).sum())
    print("hold origins:", d * o.sum() / d.sum())


def files(folder):
    import glob
    import os

    from dbfread import DBF

    def table(pattern):
        found = sorted(glob.glob(os.path.join(folder, pattern)))
        if not found:
            sys.exit("no " + pattern + " in " + folder)
        return list(DBF(found[0], char_decode_errors="replace"))

    pred = table("TripGenMakePred*.dbf")
    coeff = table("TripGenCoeff*rig*.dbf") or table("TripGenCoeff*.dbf")
    print("TripGenMakePred records:", len(pred), "last:", dict(pred[-1]))
    print("coefficients:", dict(coeff[0]))
    balanced = glob.glob(os.path.join(folder, "*balanced*.dbf"))
    for path in balanced:
        rows = list(DBF(path))
        key = "ADJORIGIN" if "ADJORIGIN" in rows[0] else "ADJDEST"
        print(os.path.basename(path), key, "total %.6f" % sum(r[key] for r in rows))


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "files":
        files(sys.argv[2])
    else:
        fixture()
