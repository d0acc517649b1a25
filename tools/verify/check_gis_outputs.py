#!/usr/bin/python3
"""Reads the layers and tables that build/tests/tools/write_gis_samples writes
with GDAL (ogrinfo and the osgeo bindings), pyshp and dbfread, and checks
geometry types, feature counts, extents, field names, types and values, ring
orientation and the index against what the sample program wrote.

Run by hand whenever the shapefile or dBase writers change (CI has no GDAL):

    /usr/bin/python3 tools/verify/check_gis_outputs.py [build-folder]

The byte-level facts confirmed here are kept as unit tests in
tests/data/DbfFileTest.cpp and tests/data/ShapeFileTest.cpp.
"""
import math
import os
import subprocess
import sys
import tempfile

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
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
