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
  0.1, -0.2, 0.3, 0.0, 0.05 (by record, or found by the zones' ID A..E or
  ZONE 1..5 in the Phi table's "ID"); missing-value rule "0,-1,9999" (zone
  D).

With the argument "examples" and the folder the example session
examples/travel.script wrote (its output/travel): the origins of
examples/tripgen_zones.dbf predicted from the session's
origins/TripGenCoefforigins.dbf (Poisson, 50 external trips) and the
calibrations' PREDORIG balanced to the PREDDEST total; checks the session's
TripGenMakePred and balanced table against them, prints the values the
session test keeps and, with a third argument, writes the two reports (time
lines left out) into that folder as the test's golden files.

With the argument "mcmc" and the folder examples/tripgen_mcmc.script wrote
(its output/tripgen-mcmc), or "spatial" and the folder of
examples/tripgen_spatial.script (output/tripgen-spatial): each
prediction of the session computed anew from the saved coefficient table
read with dbfread (eta = the intercept + the covariates times their
coefficients, taken by name, + for a Flag 2 table the Phi of the zone's own
record in the Phi table, found by its "ID" = ZONE; exp(eta) for the
Poisson-Gamma origins, eta for the normal destinations), checked against the
session's TripGenMakePred table and the calibration's own predictions
(TripGenOut); prints the values the session test keeps and, with a third
argument, writes the prediction reports (time lines left out) there.

Run: /usr/bin/python3 tools/verify/tripgen_prediction_reference.py
         [examples|mcmc|spatial FOLDER [GOLDENS]]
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
    # The individual Phi found by the zone's identifier (the Phi table's
    # "ID"): zones A..E (ID), 1..5 (ZONE); a zone the table does not name has
    # no Phi and is predicted 0.
    ids = ["A", "B", "C", "D", "E"]
    by_id = [
        ("ID text in another order, B left out", dict(zip(["E", "C", "A", "D"], [0.05, 0.3, 0.1, 0.0])), ids),
        ("ID integer against ZONE, reverse order", dict(zip([5, 4, 3, 2, 1], [0.05, 0.0, 0.3, -0.2, 0.1])),
         [1, 2, 3, 4, 5]),
    ]
    for name, table, keys in by_id:
        has = np.array([k in table for k in keys])
        phi = np.array([table.get(k, 0.0) for k in keys])
        p = np.where(has, predict(0.3, [0.2, -0.05], phi, False), 0.0)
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
        "    Trip generation parameters file:      output/travel/origins/TripGenCoefforigins.dbf",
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
        "    Predicted origin file:    output/travel/origins/TripGenOutorigins.dbf",
        "    Predicted destination file:    output/travel/destinations/TripGenOutdestinations.dbf",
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


def prediction_report(coefficients, side, link, predicted):
    """The report of the prediction page (time lines left out)."""
    return [
        "    Make prediction:",
        "    " + "-" * 57,
        "",
        "    Data file:                            examples/tripgen_zones.dbf",
        "    Trip generation parameters file:      " + coefficients,
        "    Type of model:                        " + side,
        "    Type of regression model:             " + link,
        "    N:                                    %5d" % len(predicted),
        "",
        "    Displaying %d points(s) starting from %d" % (min(45, len(predicted)), 1),
        "",
        "       Predicted Number ",
        "       " + "-" * 16 + "  ",
    ] + ["       %12.6f" % v for v in predicted[:45]]


def saved_prediction(folder, out, coefficients, column, poisson, phi_table=None, calibration=None, own=None):
    """One prediction of a session from its saved tables: checks the
    session's TripGenMakePred (column) and returns the predictions."""
    import os

    from dbfread import DBF

    here = os.path.dirname(os.path.abspath(__file__))
    zones = list(DBF(os.path.join(here, "..", "..", "examples", "tripgen_zones.dbf")))
    table = DBF(os.path.join(folder, coefficients))
    coeff = {k.upper(): v for k, v in list(table)[0].items()}
    names = [f.name.upper() for f in table.fields]
    assert names[0] == "INTERCEPT", names
    flag = int(coeff["FLAG"])
    b0 = float(coeff["INTERCEPT"])
    b = np.array([float(coeff[n]) for n in ("POPDEN", "JOBS", "INCOME")])
    X = np.array([[z["POPDEN"], z["JOBS"], z["INCOME"]] for z in zones], dtype=float)
    eta = b0 + X @ b
    if phi_table:
        assert flag == 2, flag
        assert "PHI" not in names, names
        rows = list(DBF(os.path.join(folder, phi_table)))
        phi = {str(r["ID"]).strip(): float(r["PHI"]) for r in rows}
        assert len(phi) == len(rows) == len(zones), (len(phi), len(rows))
        eta = eta + np.array([phi[z["ZONE"].strip()] for z in zones])
    else:
        assert flag == 0, flag
        assert "PHI" not in names, names
    predicted = np.exp(eta) if poisson else eta
    made = list(DBF(os.path.join(folder, out)))
    assert len(made) == len(zones), len(made)
    assert [r["ZONE"] for r in made] == [z["ZONE"] for z in zones]
    got = np.array([r[column] for r in made])
    print("%s: %d records, max |difference| %.3g (6 decimals kept)"
          % (out, len(made), np.max(np.abs(got - np.round(predicted, 6)))))
    assert np.allclose(got, predicted, rtol=0, atol=5.1e-7)
    if calibration:
        # The calibration's own predictions: the same model for the Markov
        # chain frames without spatial effects; the spatial frames' are the
        # posterior means of the predictions, near but not the same.
        fitted = np.array([r[own] for r in DBF(os.path.join(folder, calibration))])
        print("  against %s %s: max |difference| %.3g, max relative %.3g"
              % (calibration, own, np.max(np.abs(fitted - predicted)),
                 np.max(np.abs(fitted - predicted) / np.maximum(np.abs(predicted), 1.0))))
    print("  zones 1, 60, 120: %.17g %.17g %.17g; total %.17g"
          % (predicted[0], predicted[59], predicted[119], predicted.sum()))
    return predicted


def sessions(kind, folder, goldens=None):
    import os

    if kind == "mcmc":
        base = "output/tripgen-mcmc"
        runs = [("mcmc_predict_gamma.txt", "gamma/TripGenCoeffgamma.dbf", "predict/TripGenMakePredgamma.dbf",
                 "ADJORIGINS", True, None, "gamma/TripGenOutgamma.dbf", "PREDORIG"),
                ("mcmc_predict_normal.txt", "normal/RegCoeffnormal.dbf", "predict/TripGenMakePrednormal.dbf",
                 "ADJDEST", False, None, "normal/TripGenOutnormal.dbf", "PREDDEST")]
    else:
        base = "output/tripgen-spatial"
        runs = [("spatial_predict_gamma_car.txt", "gamma-car/RegCoeffzones.dbf",
                 "predict-gamma-car/TripGenMakePredzones.dbf", "ADJORIGINS", True, "gamma-car/Phizones.dbf",
                 "gamma-car/TripGenOutzones.dbf", "PREDORIG"),
                ("spatial_predict_normal_car.txt", "normal-car/RegCoeffzones.dbf",
                 "predict-normal-car/TripGenMakePredzones.dbf", "ADJDEST", False, "normal-car/Phizones.dbf",
                 "normal-car/TripGenOutzones.dbf", "PREDDEST")]
    for golden, coefficients, out, column, poisson, phi, calibration, own in runs:
        predicted = saved_prediction(folder, out, coefficients, column, poisson, phi, calibration, own)
        if goldens:
            lines = prediction_report(base + "/" + coefficients, "Origin" if poisson else "Destination",
                                      "Poisson" if poisson else "OLS", predicted)
            with open(os.path.join(goldens, golden), "w") as f:
                f.write("\n".join(lines) + "\n")
            print("  written", os.path.join(goldens, golden))


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "examples":
        examples(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    elif len(sys.argv) > 2 and sys.argv[1] in ("mcmc", "spatial"):
        sessions(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    else:
        fixture()
