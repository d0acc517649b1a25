#!/usr/bin/python3
"""Reads the layers, grids and tables that build/tests/tools/write_gis_samples
writes with GDAL (ogrinfo, gdalinfo and the osgeo bindings), pyshp and
dbfread, and checks geometry types, feature counts, extents, field names,
types and values, ring orientation and the index against what the sample
program wrote. BNA, which GDAL no longer reads, is read by a short parser here.

Run by hand whenever the layer or grid writers change (CI has no GDAL):

    /usr/bin/python3 tools/verify/check_gis_outputs.py [build-folder]

The byte-level facts confirmed here are kept as unit tests in
tests/data/formats/DbfFileTest.cpp, ShapeFileTest.cpp, BnaFileTest.cpp,
MifFileTest.cpp, KmlFileTest.cpp and GridFilesTest.cpp.
"""
import csv
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import xml.dom.minidom

import dbfread
import shapefile
from osgeo import gdal, ogr

gdal.UseExceptions()

passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print("FAILED:", what)


def close(a, b, tol=1e-9):
    return a is not None and b is not None and abs(a - b) <= tol * max(1.0, abs(a), abs(b))


# What write_gis_samples writes: geometry name as ogrinfo prints it, feature
# count, extent, fields (name, ogrinfo type, width, precision), and per
# feature the attribute values and the geometry as WKT.
LAYERS = {
    "points": dict(
        geometry="Point", count=3, extent=(-3.25, -50.0, 100.0, 10.0),
        fields=[("ID_", "String", 30, 0), ("FEATURE", "String", 30, 0), ("Z", "Real", 15, 6),
                ("FREQ", "Integer", 8, 0)],
        features=[
            ({"ID_": "P1", "FEATURE": "P1", "Z": 2.5, "FREQ": 3}, "POINT (1.5 2.5)"),
            ({"ID_": "P2", "FEATURE": "P2", "Z": -1.125, "FREQ": 0}, "POINT (-3.25 10)"),
            ({"ID_": "P3", "FEATURE": "P3", "Z": 1e10, "FREQ": 7}, "POINT (100 -50)"),
        ]),
    "lines": dict(
        geometry="Line String", count=2, extent=(-1.0, -1.0, 6.0, 6.0),
        fields=[("ID_", "String", 30, 0), ("FEATURE", "String", 30, 0)],
        features=[
            ({"ID_": "L1"}, "MULTILINESTRING ((0 0,1 1,2 0),(5 5,6 6))"),
            ({"ID_": "L2"}, "LINESTRING (-1 -1,3 2)"),
        ]),
    "polygons": dict(
        geometry="Polygon", count=2, extent=(0.0, 0.0, 30.0, 10.0),
        fields=[("ID_", "String", 30, 0), ("FEATURE", "String", 30, 0), ("Z", "Real", 15, 6)],
        features=[
            ({"ID_": "A", "Z": 64.0}, "POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,8 2,8 8,2 8,2 2))"),
            ({"ID_": "B", "Z": 25.0}, "POLYGON ((20 0,25 5,30 0,20 0))"),
        ]),
    "multipoints": dict(
        geometry="Multi Point", count=2, extent=(-4.0, 0.0, 7.0, 8.0),
        fields=[("ID_", "String", 30, 0), ("FEATURE", "String", 30, 0), ("FREQ", "Integer", 8, 0)],
        features=[
            ({"ID_": "M1", "FREQ": 3}, "MULTIPOINT ((1 1),(2 3),(-4 0))"),
            ({"ID_": "M2", "FREQ": 1}, "MULTIPOINT ((7 8))"),
        ]),
    "linesz": dict(
        geometry="3D Line String", count=1, extent=(0.0, 0.0, 3.0, 3.0),
        fields=[("ID_", "String", 30, 0), ("FEATURE", "String", 30, 0)],
        features=[({"ID_": "Z1"}, "LINESTRING Z (0 0 1,1 2 2,3 3 3)")]),
    "custom": dict(
        geometry="Point", count=2, extent=(0.5, 0.25, 0.5, 0.25),
        fields=[("NAME", "String", 12, 0), ("COUNT", "Integer64", 10, 0), ("SMALL", "Integer", 4, 0),
                ("VALUE", "Real", 12, 4)],
        features=[
            ({"NAME": "ten digits", "COUNT": 4000000000, "SMALL": None, "VALUE": 1.234568e15}, "POINT (0.5 0.25)"),
            ({"COUNT": -42, "SMALL": 9999, "VALUE": None}, "POINT (0.5 0.25)"),
        ]),
    "od": dict(
        geometry="Line String", count=2, extent=(1.0, 2.0, 20.0, 30.0),
        fields=[("ID", "Integer64", 10, 0), ("FEATURE", "String", 30, 0), ("ORIGIN", "String", 30, 0),
                ("DEST", "String", 30, 0), ("ORIGINX", "Real", 15, 6), ("ORIGINY", "Real", 15, 6),
                ("DESTX", "Real", 15, 6), ("DESTY", "Real", 15, 6), ("PREDTRIPS", "Real", 15, 6),
                ("DIST", "Real", 15, 6)],
        features=[
            ({"ID": 1, "FEATURE": "ODTrips1", "ORIGIN": "Z1", "DEST": "Z2", "ORIGINX": 1, "ORIGINY": 2, "DESTX": 5,
              "DESTY": 6, "PREDTRIPS": 40, "DIST": 12.5}, "LINESTRING (1 2,3 4,5 6)"),
            ({"ID": 2, "FEATURE": "ODTrips2", "ORIGIN": "Z3", "DEST": "Z4", "ORIGINX": 10, "ORIGINY": 10,
              "DESTX": 20, "DESTY": 30, "PREDTRIPS": 7.5, "DIST": 22.36068}, "LINESTRING (10 10,20 30)"),
        ]),
    "grid": dict(
        geometry="Polygon", count=6, extent=(0.0, 0.0, 30.0, 20.0),
        fields=[("ID_", "String", 30, 0), ("FEATURE", "String", 30, 0), ("Z", "Real", 15, 6)],
        features=[
            ({"ID_": "CellR1C1", "FEATURE": "CellR1C1", "Z": 1.0}, "POLYGON ((0 0,0 10,10 10,10 0,0 0))"),
            ({"ID_": "CellR1C2", "Z": 2.0}, "POLYGON ((10 0,10 10,20 10,20 0,10 0))"),
            ({"ID_": "CellR1C3", "Z": 3.0}, "POLYGON ((20 0,20 10,30 10,30 0,20 0))"),
            ({"ID_": "CellR2C1", "Z": 4.0}, "POLYGON ((0 10,0 20,10 20,10 10,0 10))"),
            ({"ID_": "CellR2C2", "Z": 5.0}, "POLYGON ((10 10,10 20,20 20,20 10,10 10))"),
            ({"ID_": "CellR2C3", "Z": 6.5}, "POLYGON ((20 10,20 20,30 20,30 10,20 10))"),
        ]),
    "empty": dict(
        geometry="Polygon", count=0, extent=(0.0, 0.0, 0.0, 0.0),
        fields=[("ID_", "String", 30, 0), ("FEATURE", "String", 30, 0)], features=[]),
}

PYSHP_TYPES = {"points": 1, "lines": 3, "polygons": 5, "multipoints": 8, "linesz": 13, "custom": 1, "od": 3,
               "grid": 5, "empty": 5}


def parse_ogrinfo_summary(text):
    info = {"fields": []}
    in_fields = False
    for line in text.splitlines():
        if line.startswith("Geometry: "):
            info["geometry"] = line[len("Geometry: "):].strip()
        elif line.startswith("Feature Count: "):
            info["count"] = int(line.split(":")[1])
        elif line.startswith("Extent: "):
            a, b = line[len("Extent: "):].split(" - ")
            x0, y0 = (float(v) for v in a.strip("()").split(","))
            x1, y1 = (float(v) for v in b.strip("()").split(","))
            info["extent"] = (x0, y0, x1, y1)
            in_fields = True
        elif in_fields and ": " in line and "(" in line and not line.startswith(" "):
            name, rest = line.split(": ", 1)
            kind, size = rest.split(" (")
            width, precision = size.rstrip(")").split(".")
            info["fields"].append((name, kind, int(width), int(precision)))
    return info


def ogrinfo(*args):
    result = subprocess.run(["ogrinfo", "-ro", *args], capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def check_layer(folder, name, expected):
    path = os.path.join(folder, name + ".shp")
    if not os.path.exists(path):
        check(False, f"{name}: {path} was not written")
        return
    code, out, err = ogrinfo("-al", "-so", path)
    check(code == 0 and "ERROR" not in err and "Warning" not in err, f"{name}: ogrinfo -so complains: {err.strip()}")
    info = parse_ogrinfo_summary(out)
    check(info.get("geometry") == expected["geometry"], f"{name}: geometry {info.get('geometry')} != {expected['geometry']}")
    check(info.get("count") == expected["count"], f"{name}: feature count {info.get('count')} != {expected['count']}")
    check(info.get("extent") == expected["extent"], f"{name}: extent {info.get('extent')} != {expected['extent']}")
    check(info["fields"] == expected["fields"], f"{name}: fields {info['fields']} != {expected['fields']}")

    code, out, err = ogrinfo("-al", path)
    check(code == 0 and "ERROR" not in err and "Warning" not in err, f"{name}: ogrinfo -al complains: {err.strip()}")
    check(out.count("OGRFeature(") == expected["count"], f"{name}: ogrinfo -al lists {out.count('OGRFeature(')} features")

    # Values and geometries through the GDAL bindings.
    ds = ogr.Open(path, 0)
    layer = ds.GetLayer(0)
    features = list(layer)
    check(len(features) == len(expected["features"]), f"{name}: GDAL reads {len(features)} features")
    for i, (feature, (values, wkt)) in enumerate(zip(features, expected["features"])):
        for field, want in values.items():
            got = feature.GetField(field)
            if want is None or isinstance(want, str):
                ok = got == want
            else:
                ok = close(got, want)
            check(ok, f"{name}[{i}].{field}: GDAL reads {got!r}, wrote {want!r}")
        geometry = feature.GetGeometryRef()
        want_geometry = ogr.CreateGeometryFromWkt(wkt)
        check(geometry is not None and geometry.Equals(want_geometry),
              f"{name}[{i}]: geometry {geometry.ExportToWkt() if geometry else None} != {wkt}")
        if geometry is not None and geometry.GetGeometryType() in (ogr.wkbPolygon, ogr.wkbMultiPolygon):
            check(geometry.IsValid(), f"{name}[{i}]: GDAL finds the polygon invalid")
    ds = None

    # pyshp: shape types, parts, ring orientation, the index and the table.
    reader = shapefile.Reader(os.path.join(folder, name))
    check(reader.shapeType == PYSHP_TYPES[name], f"{name}: pyshp shape type {reader.shapeType}")
    check(len(reader) == expected["count"], f"{name}: pyshp counts {len(reader)}")
    check(tuple(reader.bbox) == expected["extent"], f"{name}: pyshp bbox {reader.bbox}")
    offsets = []
    with open(os.path.join(folder, name + ".shx"), "rb") as shx:
        shx.seek(100)
        while True:
            entry = shx.read(8)
            if len(entry) < 8:
                break
            offsets.append(int.from_bytes(entry[:4], "big") * 2)
    expected_offset = 100
    for i, shape in enumerate(reader.shapes()):
        check(offsets[i] == expected_offset, f"{name}[{i}]: index offset {offsets[i]} != {expected_offset}")
        with open(os.path.join(folder, name + ".shp"), "rb") as shp:
            shp.seek(offsets[i])
            header = shp.read(8)
        number = int.from_bytes(header[:4], "big")
        length = int.from_bytes(header[4:], "big") * 2
        check(number == i + 1, f"{name}[{i}]: record number {number}")
        expected_offset += 8 + length
        if reader.shapeType == 5:
            parts = list(shape.parts) + [len(shape.points)]
            rings = [shape.points[parts[k]:parts[k + 1]] for k in range(len(parts) - 1)]
            for k, ring in enumerate(rings):
                check(ring[0] == ring[-1], f"{name}[{i}] ring {k} is not closed")
            # The first ring of every sample polygon is outer, later ones are holes.
            check(shapefile.signed_area(rings[0]) < 0, f"{name}[{i}]: outer ring is not clockwise")
            for k, ring in enumerate(rings[1:], 1):
                check(shapefile.signed_area(ring) > 0, f"{name}[{i}]: hole {k} is not counter-clockwise")
    check(os.path.getsize(os.path.join(folder, name + ".shp")) == expected_offset,
          f"{name}: .shp length does not end after the last record")
    records = reader.records()
    for i, (values, _) in enumerate(expected["features"]):
        for field, want in values.items():
            got = records[i][field]
            ok = got == want if (want is None or isinstance(want, str)) else close(got, want)
            check(ok, f"{name}[{i}].{field}: pyshp reads {got!r}, wrote {want!r}")

    table = dbfread.DBF(os.path.join(folder, name + ".dbf"))
    check([f.name for f in table.fields] == [f[0] for f in expected["fields"]], f"{name}: dbfread field names")
    check(len(table) == expected["count"], f"{name}: dbfread counts {len(table)}")
    if expected["count"] == 0:
        check(table.date is None, f"{name}: a table without values keeps a zero date")


def check_tables(folder):
    for ext in ("dbf", "dat"):
        path = os.path.join(folder, "table." + ext)
        table = dbfread.DBF(path)
        check([(f.name, f.type, f.length, f.decimal_count) for f in table.fields] ==
              [("LONG_TEXT", "C", 300, 0), ("ID", "N", 10, 0), ("MEAN_X_DIS", "N", 15, 6)],
              f"table.{ext}: dbfread fields {[(f.name, f.type, f.length) for f in table.fields]}")
        rows = list(table)
        check(len(rows) == 3, f"table.{ext}: {len(rows)} records")
        wants = [(100 * "a", 1, 0.5), (200 * "b", 2147483648, -123.456789), (300 * "c", 9999999999, 1e10)]
        for i, (row, want) in enumerate(zip(rows, wants)):
            check((row["LONG_TEXT"], row["ID"]) == want[:2] and close(row["MEAN_X_DIS"], want[2]),
                  f"table.{ext}[{i}]: {tuple(row.values())[1:]}")
        check(table.date is not None, f"table.{ext}: no last-update date")
    with open(os.path.join(folder, "table.dbf"), "rb") as a, open(os.path.join(folder, "table.dat"), "rb") as b:
        check(a.read() == b.read(), "table.dbf and table.dat differ")
    # Text fields wider than 255 use the high byte of the descriptor's decimal
    # count, which GDAL's shapefile driver ignores (it reads 300 as 44), so
    # GDAL is asked only about the narrow fields of the layers above.


def signed_area(ring):
    """Twice the signed area; negative for a clockwise ring (y upwards)."""
    return sum(ring[k][0] * ring[(k + 1) % len(ring)][1] - ring[(k + 1) % len(ring)][0] * ring[k][1]
               for k in range(len(ring)))


def check_crlf(path, name):
    with open(path, "rb") as f:
        data = f.read()
    bare = data.replace(b"\r\n", b"").count(b"\n")
    check(bare == 0 and data.count(b"\r") == data.count(b"\r\n"), f"{name}: lines do not all end with CR LF")
    return data


def parse_ogrinfo_features(text):
    """The features of ogrinfo -al: a list of (fields {name: text}, geometry WKT or None)."""
    features = []
    current = None
    for line in text.splitlines():
        if line.startswith("OGRFeature("):
            current = [{}, None]
            features.append(current)
        elif current is not None and line.startswith("  "):
            body = line[2:]
            if " (" in body and ") = " in body:
                name, rest = body.split(" (", 1)
                current[0][name] = rest.split(") = ", 1)[1]
            elif body and body.split(" ")[0].isupper() and "(" in body and not body.startswith("Style"):
                current[1] = body.strip()
    return features


def value_matches(got_text, want):
    if want is None:
        return got_text is None
    if isinstance(want, str):
        return got_text == want
    try:
        return close(float(got_text), want, 1e-6)
    except (TypeError, ValueError):
        return False


# Interchange layers: the fields as ogrinfo -so lists them, and per feature
# the attribute values and the geometry. Warnings GDAL gives for a layer on
# purpose are listed: an integer column written with a blank after the number
# ("%d ", the format of the frequency lines) is read, but reported as parsed
# incompletely.
MIF_LAYERS = {
    "mif_cells": dict(
        count=6, fields=[("GRIDCELL", "String", 16, 0), ("Z", "Real", 12, 6)], warnings=[],
        features=[
            ({"GRIDCELL": "CellR1C1", "Z": 1.0}, "POLYGON ((0 0,0 10,10 10,10 0,0 0))"),
            ({"GRIDCELL": "CellR1C2", "Z": 2.0}, "POLYGON ((10 0,10 10,20 10,20 0,10 0))"),
            ({"GRIDCELL": "CellR1C3", "Z": 3.0}, "POLYGON ((20 0,20 10,30 10,30 0,20 0))"),
            ({"GRIDCELL": "CellR2C1", "Z": 4.0}, "POLYGON ((0 10,0 20,10 20,10 10,0 10))"),
            ({"GRIDCELL": "CellR2C2", "Z": 5.0}, "POLYGON ((10 10,10 20,20 20,20 10,10 10))"),
            ({"GRIDCELL": "CellR2C3", "Z": 6.5}, "POLYGON ((20 10,20 20,30 20,30 10,20 10))"),
        ]),
    "mif_points": dict(
        count=2, fields=[("DummyVariable", "String", 25, 0), ("Freq", "Integer", 0, 0)],
        warnings=["parsed incompletely to integer"],
        features=[
            ({"DummyVariable": "P,1", "Freq": 3}, "POINT (1.5 2.5)"),
            ({"DummyVariable": 'say "hi"', "Freq": 0}, "POINT (-3.25 10)"),
        ]),
    "mif_lines": dict(
        count=1, fields=[("GRIDCELL", "String", 16, 0), ("Z", "Real", 12, 6)], warnings=[],
        features=[({"GRIDCELL": "L1", "Z": 2.25}, "LINESTRING (0 0,1 1,2 0)")]),
    "mif_multipoints": dict(
        count=1, fields=[("DummyVariable", "String", 25, 0)], warnings=[],
        features=[({"DummyVariable": "M1"}, "MULTIPOINT ((1 1),(2 3),(-4 0))")]),
    "mif_od": dict(
        count=2, fields=[("GRIDCELL", "String", 16, 0), ("OriginID", "String", 12, 0),
                         ("DestinationID", "String", 12, 0), ("Trips", "Real", 12, 6), ("Dist", "Real", 12, 6)],
        warnings=[],
        features=[
            ({"GRIDCELL": "LOAD1", "OriginID": "Z,1", "DestinationID": "Z2", "Trips": 40.0, "Dist": 12.5},
             "LINESTRING (1 2,3 4,5 6)"),
            ({"GRIDCELL": "LOAD2", "OriginID": "Z3", "DestinationID": 'Z"4"', "Trips": 7.5, "Dist": 22.36068},
             "LINESTRING (10 10,20 30)"),
        ]),
}

KML_LAYERS = {
    "kml_points": [({"Name": "PtA & <B>"}, "POINT Z (1.5 2.5 0)"), ({"Name": "PtC"}, "POINT Z (-3.25 10 0)")],
    "kml_lines": [({"Name": "ResBox"}, "LINESTRING Z (0 0 20,0 1 20,2 1 20,2 0 20,0 0 20)"),
                  ({"Name": "ResEll"}, "LINESTRING Z (12 10 20,10 9 20,8 10 20,10 11 20,12 10 20)")],
    "kml_empty": [],
}


def warnings_of(err):
    return [line for line in err.splitlines() if line.strip() and not line.startswith("INFO")]


def check_ogr_features(name, out, expected_features):
    features = parse_ogrinfo_features(out)
    check(len(features) == len(expected_features), f"{name}: ogrinfo -al lists {len(features)} features")
    for i, ((fields, wkt), (want_fields, want_wkt)) in enumerate(zip(features, expected_features)):
        for field, want in want_fields.items():
            check(value_matches(fields.get(field), want), f"{name}[{i}].{field}: ogrinfo shows {fields.get(field)!r}, "
                                                          f"wrote {want!r}")
        got = ogr.CreateGeometryFromWkt(wkt) if wkt else None
        check(got is not None and got.Equals(ogr.CreateGeometryFromWkt(want_wkt)),
              f"{name}[{i}]: ogrinfo geometry {wkt} != {want_wkt}")
        if got is not None and got.GetGeometryType() == ogr.wkbPolygon:
            ring = got.GetGeometryRef(0).GetPoints()
            check(signed_area(ring) < 0, f"{name}[{i}]: outer ring is not clockwise")


def check_mif(folder, name, expected):
    path = os.path.join(folder, name + ".mif")
    for ext in ("mif", "mid"):
        check_crlf(os.path.join(folder, name + "." + ext), f"{name}.{ext}")
    code, out, err = ogrinfo("-al", "-so", path)
    unexpected = [w for w in warnings_of(err) if not any(a in w for a in expected["warnings"])]
    check(code == 0 and not unexpected, f"{name}: ogrinfo -so complains: {unexpected}")
    info = parse_ogrinfo_summary(out)
    check(info.get("count") == expected["count"], f"{name}: feature count {info.get('count')} != {expected['count']}")
    # MIF layers mix geometry kinds: ogrinfo lists the fields after the SRS.
    fields = []
    for line in out.splitlines():
        if ": " in line and " (" in line and not line.startswith(" ") and line.split(": ")[0] in \
                [f[0] for f in expected["fields"]]:
            field, rest = line.split(": ", 1)
            kind, size = rest.split(" (")
            width, precision = size.rstrip(")").split(".")
            fields.append((field, kind, int(width), int(precision)))
    check(fields == expected["fields"], f"{name}: fields {fields} != {expected['fields']}")
    code, out, err = ogrinfo("-al", path)
    unexpected = [w for w in warnings_of(err) if not any(a in w for a in expected["warnings"])]
    check(code == 0 and not unexpected, f"{name}: ogrinfo -al complains: {unexpected}")
    check_ogr_features(name, out, expected["features"])


def check_kml(folder, name, expected):
    path = os.path.join(folder, name + ".kml")
    data = check_crlf(path, name + ".kml")
    check(data.endswith(b"</Document></kml>"), f"{name}: the document does not end with its closing elements")
    try:
        xml.dom.minidom.parseString(data)
    except Exception as e:  # noqa: BLE001 - any parse failure is the finding
        check(False, f"{name}: not well-formed XML: {e}")
    code, out, err = ogrinfo("-al", path)
    check(code == 0 and not warnings_of(err), f"{name}: ogrinfo -al complains: {warnings_of(err)}")
    check_ogr_features(name, out, expected)
    # Both KML drivers read the names as written.
    for driver in ("KML", "LIBKML"):
        ds = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=[driver])
        names = []
        for k in range(ds.GetLayerCount()):
            names += [f.GetField("Name") for f in ds.GetLayer(k)]
        check(names == [f[0]["Name"] for f in expected], f"{name}: {driver} reads the names {names}")
        ds = None


def parse_bna(path):
    """The features of a BNA file: (name, count as written, [(x, y)...])."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    features = []
    k = 0
    while k < len(lines) and lines[k]:
        header = next(csv.reader([lines[k]]))
        name, count = header[0], int(header[1])
        points = [tuple(float(v) for v in lines[k + 1 + j].split(",")) for j in range(abs(count))]
        features.append((name, count, points))
        k += 1 + abs(count)
    return features


BNA_LAYERS = {
    "bna_polygons": dict(
        features=[("HullA", 5, [(0, 0), (0, 10), (10, 10), (10, 0), (0, 0)]),
                  ('HullB,"q"', 5, [(20, 0), (20, 5), (30, 5), (30, 0), (20, 0)])],
        fields=[("GRIDCELL", "C", 30, 0), ("Z", "N", 20, 10)],
        records=[{"GRIDCELL": "HullA", "Z": 64.0}, {"GRIDCELL": 'HullB,"q"', "Z": None}]),
    "bna_lines": dict(features=[("L1", -2, [(-1, -1), (3, 2)])], fields=None, records=None),
    "bna_od": dict(
        features=[("ODTrips1", -3, [(1, 2), (3, 4), (5, 6)])],
        fields=[("ORIGIN", "C", 30, 0), ("DEST", "C", 30, 0), ("ORIGINX", "N", 15, 6), ("ORIGINY", "N", 15, 6),
                ("DESTX", "N", 15, 6), ("DESTY", "N", 15, 6), ("FREQ", "N", 15, 6), ("DIST", "N", 15, 6)],
        records=[{"ORIGIN": "Z1", "DEST": "Z2", "ORIGINX": 1, "ORIGINY": 2, "DESTX": 5, "DESTY": 6, "FREQ": 40,
                  "DIST": 12.5}]),
}


def check_bna(folder, name, expected):
    path = os.path.join(folder, name + ".bna")
    check_crlf(path, name + ".bna")
    features = parse_bna(path)
    check(features == [(n, c, [tuple(map(float, p)) for p in pts]) for n, c, pts in expected["features"]],
          f"{name}: BNA features {features}")
    for n, c, pts in features:
        if c > 2:
            check(signed_area(pts) < 0, f"{name}: polygon {n} is not clockwise")
    dbf = os.path.join(folder, name + ".dbf")
    if expected["fields"] is None:
        check(not os.path.exists(dbf), f"{name}: a table was written without being asked for")
        return
    table = dbfread.DBF(dbf)
    fields = [(f.name, f.type, f.length, f.decimal_count) for f in table.fields]
    check(fields == expected["fields"], f"{name}: table fields {fields}")
    rows = list(table)
    check(len(rows) == len(features), f"{name}: {len(rows)} records for {len(features)} features")
    for i, (row, want) in enumerate(zip(rows, expected["records"])):
        for field, value in want.items():
            got = row[field]
            ok = got == value if (value is None or isinstance(value, str)) else close(got, value)
            check(ok, f"{name}[{i}].{field}: dbfread reads {got!r}, wrote {value!r}")


# Grids: the same cells written as an ASCII grid and as x,y,z lines. Per grid
# its size (columns, rows), its extent (x min, y min, x max, y max) and its
# cells (centre -> value, None for no value). GDAL's XYZ driver reads only
# grids whose lines run by increasing x within a row and that have more than
# one column; the others are checked against the ASCII grid by this script.
GRIDS = {
    "grid_square": dict(size=(3, 2), extent=(100, 200, 130, 220), xyz_gdal=True,
                        cells={(105, 205): 1, (115, 205): 2, (125, 205): 3, (105, 215): 4, (115, 215): None,
                               (125, 215): 6.5}),
    "grid_oblong": dict(size=(3, 3), extent=(0, 0, 30, 25), xyz_gdal=True,
                        cells={(5 + 10 * c, round(25 / 6 + 25 / 3 * r, 6)): 1 + c + 3 * r
                               for r in range(3) for c in range(3)}),
    "grid_reversed": dict(size=(3, 2), extent=(0, 0, 30, 20), xyz_gdal=False,
                          cells={(25, 15): 6, (15, 15): 5, (5, 15): 4, (25, 5): 3, (15, 5): 2, (5, 5): 1}),
    "grid_column": dict(size=(1, 3), extent=(-5, -5, 5, 25), xyz_gdal=False,
                        cells={(0, 0): 0.5, (0, 10): -1.5, (0, 20): 2.5}),
}


def gdalinfo_stats(path):
    result = subprocess.run(["gdalinfo", "-json", "-stats", path], capture_output=True, text=True)
    if result.returncode != 0:
        return None, result.stderr
    return json.loads(result.stdout), result.stderr


def raster_cells(path):
    """Centre -> value of every pixel that has data."""
    ds = gdal.Open(path)
    gt = ds.GetGeoTransform()
    band = ds.GetRasterBand(1)
    nodata = band.GetNoDataValue()
    values = band.ReadAsArray()
    cells = {}
    for j in range(ds.RasterYSize):
        for i in range(ds.RasterXSize):
            v = float(values[j][i])
            x = gt[0] + (i + 0.5) * gt[1] + (j + 0.5) * gt[2]
            y = gt[3] + (i + 0.5) * gt[4] + (j + 0.5) * gt[5]
            cells[(round(x, 6), round(y, 6))] = None if (nodata is not None and v == nodata) else v
    return cells


def extent_of(info):
    corners = info["cornerCoordinates"]
    xs = [corners[k][0] for k in ("upperLeft", "lowerLeft", "lowerRight", "upperRight")]
    ys = [corners[k][1] for k in ("upperLeft", "lowerLeft", "lowerRight", "upperRight")]
    return (min(xs), min(ys), max(xs), max(ys))


def same_cells(got, want):
    if set(got) != set(want):
        return False
    return all((got[k] is None) == (want[k] is None) and (want[k] is None or close(got[k], want[k], 1e-6))
               for k in want)


def check_grid(folder, name, expected):
    want_cells = {(round(x, 6), round(y, 6)): v for (x, y), v in expected["cells"].items()}
    values = [v for v in want_cells.values() if v is not None]
    asc = os.path.join(folder, name + ".asc")
    check_crlf(asc, name + ".asc")
    info, err = gdalinfo_stats(asc)
    check(info is not None and not warnings_of(err), f"{name}.asc: gdalinfo -stats fails: {err.strip()}")
    if info is None:
        return
    band = info["bands"][0]
    check(tuple(info["size"]) == expected["size"], f"{name}.asc: size {info['size']}")
    check(all(close(a, b) for a, b in zip(extent_of(info), expected["extent"])),
          f"{name}.asc: extent {extent_of(info)} != {expected['extent']}")
    check(band.get("noDataValue") == -9999, f"{name}.asc: NODATA {band.get('noDataValue')}")
    check(close(band["minimum"], min(values)) and close(band["maximum"], max(values)) and
          close(band["mean"], sum(values) / len(values), 1e-6),
          f"{name}.asc: statistics {band['minimum']} {band['maximum']} {band['mean']}")
    check(same_cells(raster_cells(asc), want_cells), f"{name}.asc: cells {raster_cells(asc)}")

    dat = os.path.join(folder, name + ".dat")
    data = check_crlf(dat, name + ".dat")
    lines = {}
    for line in data.decode().split("\r\n"):
        if line:
            x, y, z = (float(v) for v in line.split(","))
            lines[(round(x, 6), round(y, 6))] = z
    check(same_cells(lines, {k: v for k, v in want_cells.items() if v is not None}),
          f"{name}.dat: lines {lines}")
    if not expected["xyz_gdal"]:
        return
    xyz = os.path.join(folder, name + ".xyz")
    shutil.copyfile(dat, xyz)
    xinfo, err = gdalinfo_stats(xyz)
    check(xinfo is not None and not warnings_of(err), f"{name}.xyz: gdalinfo -stats fails: {err.strip()}")
    if xinfo is None:
        return
    xband = xinfo["bands"][0]
    check(tuple(xinfo["size"]) == tuple(info["size"]), f"{name}: sizes differ {xinfo['size']} {info['size']}")
    check(all(close(a, b) for a, b in zip(extent_of(xinfo), extent_of(info))),
          f"{name}: extents differ: xyz {extent_of(xinfo)}, asc {extent_of(info)}")
    check(all(close(xband[k], band[k], 1e-6) for k in ("minimum", "maximum", "mean")),
          f"{name}: statistics differ: xyz {[xband[k] for k in ('minimum', 'maximum', 'mean')]}, "
          f"asc {[band[k] for k in ('minimum', 'maximum', 'mean')]}")
    check(same_cells(raster_cells(xyz), raster_cells(asc)), f"{name}: cells differ between .xyz and .asc")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    program = os.path.join(build, "tests", "tools", "write_gis_samples")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is missing: build the project first")
    with tempfile.TemporaryDirectory(prefix="zentrafel-gis-") as folder:
        subprocess.run([program, folder], check=True)
        for name, expected in LAYERS.items():
            check_layer(folder, name, expected)
        check_tables(folder)
        for name, expected in MIF_LAYERS.items():
            check_mif(folder, name, expected)
        for name, expected in KML_LAYERS.items():
            check_kml(folder, name, expected)
        for name, expected in BNA_LAYERS.items():
            check_bna(folder, name, expected)
        for name, expected in GRIDS.items():
            check_grid(folder, name, expected)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
