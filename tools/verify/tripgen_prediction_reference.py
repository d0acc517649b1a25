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

With the argument "examples" and the folder the example session
examples/travel.script wrote (its /tmp/zentrafel-travel): the origins of
examples/tripgen_zones.dbf predicted from the session's
origins/TripGenCoefforigins.dbf (Poisson, 50 external trips) and the
calibrations' PREDORIG balanced to the PREDDEST total; checks the session's
TripGenMakePred and balanced table against them, prints the values the
session test keeps and, with a third argument, writes the two reports (time
lines left out) into that folder as the test's golden files.

Run: /usr/bin/python3 tools/verify/tripgen_prediction_reference.py [examples FOLDER [GOLDENS]]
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


def examples(folder, goldens=None):
    import os

    from dbfread import DBF

    here = os.path.dirname(os.path.abspath(__file__))
    zones_path = os.path.join(here, "..", "..", "examples", "tripgen_zones.dbf")
    zones = list(DBF(zones_path))
    coeff_path = os.path.join(folder, "origins", "TripGenCoefforigins.dbf")
    coeff = list(DBF(coeff_path))[0]
    names = list(coeff.keys())
    b = np.array([float(coeff[n]) for n in names[:4]])
    X = np.array([[z["POPDEN"], z["JOBS"], z["INCOME"]] for z in zones], dtype=float)
    predicted = np.exp(b[0] + X @ b[1:])

    out = list(DBF(os.path.join(folder, "predict", "TripGenMakePredzones.dbf")))
    assert len(out) == len(zones) + 1, len(out)
    got = np.array([r["ADJORIGINS"] for r in out[:-1]])
    print("TripGenMakePred: %d records, max |difference| %.3g (6 decimals kept)"
          % (len(out), np.max(np.abs(got - np.round(predicted, 6)))))
    assert np.allclose(got, predicted, rtol=0, atol=5.1e-7)
    assert out[-1]["ZONE"] == "External" and out[-1]["ADJORIGINS"] == 50.0, out[-1]
    assert [r["ZONE"] for r in out[:-1]] == [z["ZONE"] for z in zones]
    print("predicted zones 1, 60, 120: %.17g %.17g %.17g; total %.17g"
          % (predicted[0], predicted[59], predicted[119], predicted.sum()))

    origins = np.array([r["PREDORIG"] for r in DBF(os.path.join(folder, "origins", "TripGenOutorigins.dbf"))])
    dests = np.array([r["PREDDEST"] for r in DBF(os.path.join(folder, "destinations",
                                                                  "TripGenOutdestinations.dbf"))])
    so, sd = origins.sum(), dests.sum()
    balanced = origins * sd / so
    table = list(DBF(os.path.join(folder, "predict", "balanced_origins.dbf")))
    got = np.array([r["ADJORIGIN"] for r in table])
    assert len(table) == len(origins)
    print("balanced origins: max |difference| %.3g" % np.max(np.abs(got - np.round(balanced, 6))))
    assert np.allclose(got, balanced, rtol=0, atol=5.1e-7)
    print("origins %.17g, destinations %.17g; balanced zones 1, 60, 120: %.17g %.17g %.17g"
          % (so, sd, balanced[0], balanced[59], balanced[119]))

    predict_report = [
        "    Make prediction:",
        "    " + "-" * 57,
        "",
        "    Data file:                            examples/tripgen_zones.dbf",
        "    Trip generation parameters file:      /tmp/zentrafel-travel/origins/TripGenCoefforigins.dbf",
        "    Type of model:                        Origin",
        "    Type of regression model:             Poisson",
        "    N:                                    %5d" % len(zones),
        "",
        "    Displaying %d points(s) starting from %d" % (45, 1),
        "",
        "       Predicted Number ",
        "       " + "-" * 16 + "  ",
    ] + ["       %12.6f" % v for v in predicted[:45]]
    balance_report = [
        "    Balance origins with destinations :",
        "    " + "-" * 57,
        "",
        "    Predicted origin file:    /tmp/zentrafel-travel/origins/TripGenOutorigins.dbf",
        "    Predicted destination file:    /tmp/zentrafel-travel/destinations/TripGenOutdestinations.dbf",
        "    Balance method:           Hold destinations constant",
        "    Number of origins before balancing:         %12.3f" % so,
        "    Number of origins after balancing:          %12.3f" % balanced.sum(),
        "    Number of destinations before balancing:    %12.3f" % sd,
        "    Number of destinations after balancing:     %12.3f" % sd,
        "    Displaying %d points(s) starting from %d" % (45, 1),
        "",
        "     Origin value       ",
        "     " + "-" * 12 + "  ",
    ] + ["     %12.6f" % v for v in balanced[:45]]
    if goldens:
        for name, lines in (("predict.txt", predict_report), ("balance.txt", balance_report)):
            with open(os.path.join(goldens, name), "w") as f:
                f.write("\n".join(lines) + "\n")
        print("goldens written into", goldens)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "examples":
        examples(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    else:
        fixture()
