#!/usr/bin/python3
"""Prints the numbers the Jet reader's tests expect, read from the fixtures
with MDB Tools' own mdb-export (Debian package mdbtools), not through ODBC;
dates as days since 1899-12-30 by Python's datetime.

Run from the repository root: /usr/bin/python3 tools/verify/jet_reference.py
"""
import csv
import datetime
import io
import subprocess

FIXTURES = "tests/data/fixtures/jet/"


def export(file, table):
    text = subprocess.run(["mdb-export", FIXTURES + file, table], check=True, capture_output=True, text=True).stdout
    return list(csv.DictReader(io.StringIO(text)))


dates = export("DateTest.mdb", "DateTest")
print("DateTest IDCol:", [int(r["IDCol"]) for r in dates])

assets = export("AssetItems.accdb", "Asset Items")
cost = [float(r["Cost"] or 0) for r in assets]
warranty = [int(r["Warranty"] or 0) for r in assets]
print("Asset Items records:", len(assets))
print("first, second, last (Cost, Warranty):", (cost[0], warranty[0]), (cost[1], warranty[1]), (cost[-1], warranty[-1]))
print("sum Cost:", sum(cost), "sum Warranty:", sum(warranty))
kept = [(c, w) for c, w in zip(cost, warranty) if w not in (0, 3)]
print("rows whose Warranty is not 0 or 3:", len(kept), "their Cost:", sum(c for c, _ in kept),
      "their Warranty:", sum(w for _, w in kept))
print("the first six rows whose Warranty is not 12 (Cost, Warranty):", [(c, w) for c, w in zip(cost, warranty) if w != 12][:6])

# Dates as day numbers (days since 1899-12-30), as the driver converts them:
# MDB Tools writes a date it cannot convert (before 1900, after 2700) with
# day 0 ("1900-01-00"), which is no date.

def day_number(text):
    try:
        moment = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    except ValueError:
        return None
    return (moment - datetime.datetime(1899, 12, 30)) / datetime.timedelta(days=1)


def export_dates(file, table):
    text = subprocess.run(["mdb-export", "-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", FIXTURES + file, table],
                          check=True, capture_output=True, text=True).stdout
    return list(csv.DictReader(io.StringIO(text)))


for r in export_dates("DateTest.mdb", "DateTest"):
    print("DateTest", r["IDCol"], [day_number(r[c]) for c in ("DateTimeCol", "DateCol", "TimeCol")])
acquired = [day_number(r["Acquired"]) for r in export_dates("AssetItems.accdb", "Asset Items")]
print("Asset Items Acquired first, second, last:", acquired[0], acquired[1], acquired[-1],
      "sum:", sum(a for a in acquired if a is not None), "missing:", sum(a is None for a in acquired))
