#!/usr/bin/python3
"""Prints the numbers the dBase, FoxPro and point-shapefile readers' tests
expect from the fixtures of tests/fixtures/real/, read by other readers: the
tables by dbfread (Debian package python3-dbfread) with python3-dbf telling
the Visual FoxPro NULLs, the layers by GDAL's Python bindings (python3-gdal),
the dates as days since 1899-12-30 by Python's datetime, and the mean time
between pairs of incidents (the Knox mean "close" time) by numpy.

Run from the repository root: /usr/bin/python3 tools/verify/dbf_reference.py
"""
import datetime
import decimal
import itertools

import dbf
import dbfread
import numpy
from osgeo import ogr

REAL = "tests/fixtures/real/"
ZERO = datetime.datetime(1899, 12, 30)


def day_number(value):
    if value is None:
        return None
    if not isinstance(value, datetime.datetime):
        value = datetime.datetime(value.year, value.month, value.day)
    return (value - ZERO) / datetime.timedelta(days=1)


def number(value):
    if value is None:
        return None
    if isinstance(value, bool):
        return 1.0 if value else 0.0
    if isinstance(value, (datetime.date, datetime.datetime)):
        return day_number(value)
    if isinstance(value, (int, float, decimal.Decimal)):
        return float(value)
    try:
        return float(value)
    except ValueError:
        return None


def show(rows):
    for row in rows:
        print("    {" + ", ".join("M" if v is None else repr(v) for v in row) + "},")


# The Visual FoxPro table: values by dbfread, NULLs by python3-dbf.
path = REAL + "dbf/incidents_vfp.dbf"
table = dbf.Table(path)
table.open(dbf.READ_ONLY)
nulls = [[value is dbf.Null for value in record] for record in table]
table.close()
rows = []
for record, null in zip(dbfread.DBF(path, load=True, ignore_missing_memofile=True), nulls):
    rows.append([None if is_null else number(value) for value, is_null in zip(record.values(), null)])
print(path, list(dbfread.DBF(path).field_names))
show(rows)

# The dBase III table of the GIS converter.
path = REAL + "dbf/dated.dbf"
records = list(dbfread.DBF(path))
print(path, list(dbfread.DBF(path).field_names))
show([[number(v) for v in r.values()] for r in records])
times = [day_number(r["WHEN"]) for r in records if r["WHEN"] is not None]
pairs = [abs(a - b) for a, b in itertools.combinations(times, 2)]
print("dated.dbf: days of WHEN", times, "mean time between pairs:", repr(float(numpy.mean(pairs))),
      "of", len(pairs), "pairs")

# The layers: X and Y of each record (none for a null shape), the shape type.
for name in ["pointz", "pointm", "multipoint", "multipointz", "multipointm", "several", "polygons", "lines"]:
    source = ogr.Open(REAL + "shapefile/" + name + ".shp")
    layer = source.GetLayer(0)
    points = []
    for feature in layer:
        geometry = feature.GetGeometryRef()
        if geometry is None:
            points.append(None)
        elif geometry.GetGeometryCount() > 0:
            points.append([geometry.GetGeometryRef(i).GetPoint_2D() for i in range(geometry.GetGeometryCount())])
        else:
            points.append(geometry.GetPoint_2D())
    print(name, ogr.GeometryTypeToName(layer.GetGeomType()), points)
