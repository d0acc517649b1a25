#!/usr/bin/python3
"""Reference values of the corpus of real input files (tests/fixtures/real).

Each file is read here by a reader independent of the program: xlrd (.xls),
openpyxl (.xlsx), dbfread (dBase and FoxPro tables; python3-dbf for the NULL
flags of Visual FoxPro tables, which dbfread does not read), GDAL/OGR
(shapefiles) and Python's csv module (delimited text, and the table a Paradox
file was written from). For each case it writes what the program's reader
should give by the rules the README states: the table's column names, the
records read and skipped for the X/Y pair (and the time column where there is
one: a record is read when each of them is a number), and the means of X, Y
and time of the records read, or, for a file the program refuses, why.

The rules: a field is a number when it is a number (a workbook's number or
date cell, a dBase numeric, float, integer, double or currency field, a
shapefile's coordinate) or a text whose whole text, blanks around it aside, is
a finite decimal number; a logical field is 1 or 0 ('?' or blank: missing); a
date is its day number since 1899-12-30, with the time of day as the fraction
(a workbook's date cell is its own serial number); anything else (an empty
field, another text, a boolean or error cell, a memo, a NULL) is missing, and
its record is skipped and counted. Delimited text splits at each separator
(Python's csv reading the quotes).

    /usr/bin/python3 tools/verify/real_corpus_reference.py > tests/data/formats/RealFilesReference.inc

Needs python3-xlrd, python3-openpyxl, python3-dbfread, python3-dbf and
python3-gdal (Debian).
"""
import csv
import datetime
import decimal
import io
import math
import os
import re
import sys
import warnings

import dbf
import dbfread
import openpyxl
import openpyxl.utils.datetime
import xlrd
from osgeo import ogr

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "real")
EPOCH = datetime.datetime(1899, 12, 30)
NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")
BLANKS = " \t\n\v\f\r"

# The cases: (file under tests/fixtures/real, X, Y, time or None, options).
# Columns are named as the file names them, or given by their position (from
# 0) where it names none. Options: text files "sep", "columns" (the count
# declared; default: the header's), "headers" (default 1), "encoding";
# Paradox tables "table" and "source" (the csv the table was written from).
CASES = [
    # Workbooks (.xls): a BIFF 4 worksheet, Excel 95 and 97 files, a 1904 workbook, a Japanese
    # BIFF 7 file, sheets whose used range starts past A1, an active sheet
    # that is not the first, error and boolean cells, and files written by
    # gnumeric (BIFF 7 and 8) and LibreOffice (BIFF 8).
    ("xls/parseexcel_Test95.xls", 1, 1, None, {}),
    ("xls/parseexcel_Test97.xls", 1, 1, None, {}),
    ("xls/parseexcel_Test1904.xls", 1, 1, 1, {}),
    ("xls/dbd_excel_dbdtest.xls", "No", "Age", None, {}),
    ("xls/dbd_excel_testj.xls", 0, 3, None, {}),
    ("xls/readxl_datasets.xls", "mpg", "disp", "hp", {}),
    ("xls/readxl_clippy.xls", "weight", "weight", "death", {}),
    ("xls/readxl_geometry.xls", 0, 1, None, {}),
    ("xls/gdata_ExampleExcelFile.xls", 0, 3, 6, {}),
    ("xls/gdata_ExampleExcelFile.xls", 0, 4, 1, {}),
    ("xls/gdata_ExampleExcelFile_1904.xls", 0, 3, 6, {}),
    ("xls/gdata_iris.xls", "Sepal.Length", "Petal.Width", None, {}),
    ("xls/xlrd_namesdemo.xls", 1, 2, None, {}),
    ("xls/pyutilib_test_data.xls", 5, 6, None, {}),
    ("xls/astap_1476_areas.xls", 1, 2, None, {}),
    ("xls/gnumeric_burkitt_biff7.xls", "X", "Y", "DATE", {}),
    ("xls/gnumeric_burkitt_biff8.xls", "X", "Y", "DATE", {}),
    ("xls/lo_burkitt_excel97.xls", "X", "Y", "DATE", {}),
    # Workbooks (.xlsx).
    ("xlsx/readxl_clippy.xlsx", "weight", "weight", "death", {}),
    ("xlsx/readxl_geometry.xlsx", 0, 1, None, {}),
    ("xlsx/gdata_ExampleExcelFile.xlsx", 0, 3, 6, {}),
    ("xlsx/gdata_ExampleExcelFile.xlsx", 0, 4, 2, {}),
    ("xlsx/gdata_ExampleExcelFile_1904.xlsx", 0, 3, 6, {}),
    ("xlsx/xlsx2csv_float.xlsx", 0, 0, None, {}),
    ("xlsx/xlsx2csv_skip_empty_lines.xlsx", 0, 0, None, {}),
    ("xlsx/xlsx2csv_twolettercolumns.xlsx", 0, 27, None, {}),
    ("xlsx/openxlsx_inlineStr.xlsx", 0, 1, None, {}),
    ("xlsx/pyutilib_test_data.xlsx", 5, 6, None, {}),
    ("xlsx/gnumeric_burkitt.xlsx", "X", "Y", "DATE", {}),
    ("xlsx/lo_burkitt.xlsx", "X", "Y", "DATE", {}),
    # dBase tables: numeric, float, character, date and logical fields.
    ("dbf/pysal_columbus.dbf", "X", "Y", None, {}),
    ("dbf/pysal_burkitt.dbf", "X", "Y", "DATE", {}),
    ("dbf/foreign_sids.dbf", "AREA", "PERIMETER", None, {}),
    ("dbf/foreign_sids.dbf", "FIPS", "BIR74", None, {}),
    ("dbf/glpk_stands.dbf", "ACRES", "MBF", None, {}),
    ("dbf/glpk_stands.dbf", "MGT_YEAR", "AGE", None, {}),
    ("dbf/spdata_NY8_utm18.dbf", "X", "Y", None, {}),
    ("dbf/terralib_EstadosBrasil.dbf", "SPRAREA", "POPUL", None, {}),
    ("dbf/lazarus_testdata.dbf", "TRACKID", "DAYOFWEEK", "DATE", {}),
    ("dbf/biblio.dbf", "Number", "Edition", None, {}),
    ("dbf/lo_burkitt.dbf", "X", "Y", "DATE", {}),
    ("dbf/ogr_capitals.dbf", "UN_CODE", "Y_2003", None, {}),
    # dBase III with memo, FoxPro 2 and Visual FoxPro tables of every field
    # type python3-dbf writes, with NULLs.
    ("dbf/python3dbf_db3_memo.dbf", "X", "Y", "WHEN", {}),
    ("dbf/python3dbf_db3_memo.dbf", "ID", "SICK", None, {}),
    ("dbf/python3dbf_db3_memo.dbf", "ID", "NOTE", None, {}),
    ("dbf/python3dbf_foxpro2.dbf", "X", "Y", "WHEN", {}),
    ("dbf/python3dbf_foxpro2.dbf", "ID", "SICK", None, {}),
    ("dbf/python3dbf_foxpro2.dbf", "ID", "PIC", None, {}),
    ("dbf/python3dbf_vfp_alltypes.dbf", "X", "Y", "WHEN", {}),
    ("dbf/python3dbf_vfp_alltypes.dbf", "ID", "AGE", "STAMP", {}),
    ("dbf/python3dbf_vfp_alltypes.dbf", "T", "SICK", None, {}),
    ("dbf/python3dbf_vfp_alltypes.dbf", "NAME", "ID", None, {}),
    ("dbf/python3dbf_vfp_alltypes.dbf", "ID", "NOTE", None, {}),
    ("dbf/python3dbf_vfp_alltypes.dbf", "ID", "PIC", None, {}),
    ("dbf/python3dbf_vfp_alltypes.dbf", "ID", "PHOTO", None, {}),
    # Shapefiles: points, points with Z, M and both, multipoints of one point
    # each, and the shapes refused.
    ("shapefile/goshp_point.shp", "X", "Y", None, {}),
    ("shapefile/goshp_pointz.shp", "X", "Y", None, {}),
    ("shapefile/goshp_pointm.shp", "X", "Y", None, {}),
    ("shapefile/pysal_juvenile.shp", "X", "Y", None, {}),
    ("shapefile/pysal_burkitt.shp", "X", "Y", "DATE", {}),
    ("shapefile/phpshp_capitals.shp", "X", "Y", "Y_2003", {}),
    ("shapefile/ogr_burkitt_pointz.shp", "X", "Y", "DATE", {}),
    ("shapefile/ogr_burkitt_pointm.shp", "X", "Y", "DATE", {}),
    ("shapefile/ogr_burkitt_pointzm.shp", "X", "Y", "DATE", {}),
    ("shapefile/ogr_burkitt_multipoint.shp", "X", "Y", "DATE", {}),
    ("shapefile/goshp_multipoint.shp", "X", "Y", None, {}),
    ("shapefile/goshp_multipointz.shp", "X", "Y", None, {}),
    ("shapefile/goshp_polygon.shp", "X", "Y", None, {}),
    ("shapefile/goshp_polygonz.shp", "X", "Y", None, {}),
    ("shapefile/goshp_polyline.shp", "X", "Y", None, {}),
    ("shapefile/goshp_polylinem.shp", "X", "Y", None, {}),
    ("shapefile/goshp_multipatch.shp", "X", "Y", None, {}),
    ("shapefile/sf_storms_xyzm.shp", "X", "Y", None, {}),
    # Delimited text: empty fields, quoted separators, a colon, a semicolon
    # and no header, CR and CRLF line ends.
    ("text/rustcsv_uspop-null.csv", "Longitude", "Latitude", "Population", {"sep": ","}),
    ("text/rustcsv_uspop-null.csv", "Latitude", "Longitude", None, {"sep": ","}),
    ("text/rustcsv_smallpop-colon.csv", "population", "population", None, {"sep": ":"}),
    ("text/pysal_calempdensity.csv", "sq. km", "emp/sq km", "Number of employees", {"sep": ","}),
    ("text/pysal_GData_utm.csv", "X", "Y", "TotPop90", {"sep": ","}),
    ("text/pysal_Tokyomortality.csv", "X_CENTROID", "Y_CENTROID", "POP65", {"sep": ","}),
    ("text/glpk_distances.csv", "distance", "distance", None, {"sep": ","}),
    ("text/terralib_BairrosRecife2.csv", 0, 1, None, {"sep": ";", "headers": 0, "columns": 4, "encoding": "latin-1"}),
    ("text/csvspectrum_comma_in_quotes.csv", "zip", "zip", None, {"sep": ","}),
    ("text/ggobi_places.csv", "Long", "Lat", "Pop", {"sep": ","}),
    ("text/gnumeric_burkitt.csv", "X", "Y", "T", {"sep": ","}),
    ("text/gnumeric_capitals.csv", "UN_CODE", "Y_2003", "CAPIT_1_0", {"sep": ","}),
    ("text/lo_capitals_semicolon.csv", "UN_CODE", "Y_2003", None, {"sep": ";"}),
    ("text/ogr_burkitt.csv", 0, 1, "T", {"sep": ","}),
    # A Paradox table gnumeric wrote (no reader outside pxlib: the values are
    # those of the csv it was written from).
    ("paradox/gnumeric_burkitt.db", "X", "Y", "DATE", {"table": "gnumeric_burkitt", "source": "text/gnumeric_burkitt.csv"}),
]


def number_text(text):
    """The number a text is by the readers' rule, or None."""
    field = text.strip(BLANKS)
    if not NUMBER.fullmatch(field):
        return None
    value = float(field)
    return value if math.isfinite(value) else None


def day_number(value):
    """A date or date and time as days since 1899-12-30."""
    if isinstance(value, datetime.datetime):
        delta = value - EPOCH
    else:
        delta = datetime.datetime.combine(value, datetime.time()) - EPOCH
    return delta.days + (delta.seconds + delta.microseconds / 1e6) / 86400.0


# ---------------------------------------------------------------------------
# Each reader gives (column names, rows of values: a float or None).


def read_xls(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    active = [s for s in book.sheets() if s.sheet_visible] or [book.sheet_by_index(0)]
    sheet = active[0]
    listed = [
        (r, c)
        for r in range(sheet.nrows)
        for c in range(sheet.row_len(r))
        if sheet.cell_type(r, c) != xlrd.XL_CELL_EMPTY
    ]
    if not listed:
        return [""], []
    r0, r1 = min(r for r, _ in listed), max(r for r, _ in listed)
    c0, c1 = min(c for _, c in listed), max(c for _, c in listed)

    def value(r, c):
        if c >= sheet.row_len(r):
            return None
        kind, v = sheet.cell_type(r, c), sheet.cell_value(r, c)
        if kind in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
            return float(v)
        if kind == xlrd.XL_CELL_TEXT:
            return number_text(v)
        return None

    names = []
    for c in range(c0, c1 + 1):
        kind = sheet.cell_type(r0, c) if c < sheet.row_len(r0) else xlrd.XL_CELL_EMPTY
        if kind == xlrd.XL_CELL_TEXT:
            names.append(sheet.cell_value(r0, c))
        elif kind in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
            names.append("%f" % sheet.cell_value(r0, c))
        else:
            names.append("")
    rows = [[value(r, c) for c in range(c0, c1 + 1)] for r in range(r0 + 1, r1 + 1)]
    return names, rows


def read_xlsx(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        book = openpyxl.load_workbook(path, data_only=True)
    sheet = book.active or book.worksheets[0]
    cells = sheet._cells  # every cell the sheet lists, with or without a value
    if not cells:
        return [""], []
    r0, r1 = min(r for r, _ in cells), max(r for r, _ in cells)
    c0, c1 = min(c for _, c in cells), max(c for _, c in cells)

    def value(r, c):
        cell = cells.get((r, c))
        if cell is None or cell.value is None:
            return None
        v = cell.value
        if isinstance(v, bool):
            return None
        if isinstance(v, (int, float)):
            return float(v)
        if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
            return float(openpyxl.utils.datetime.to_excel(v, book.epoch))
        if isinstance(v, str) and cell.data_type in ("s", "str", "inlineStr"):
            return number_text(v)
        return None

    names = []
    for c in range(c0, c1 + 1):
        cell = cells.get((r0, c))
        v = None if cell is None else cell.value
        if isinstance(v, str) and cell.data_type in ("s", "str", "inlineStr"):
            names.append(v)
        elif v is not None and not isinstance(v, bool) and value(r0, c) is not None:
            names.append("%f" % value(r0, c))
        else:
            names.append("")
    rows = [[value(r, c) for c in range(c0, c1 + 1)] for r in range(r0 + 1, r1 + 1)]
    return names, rows


def read_dbf(path):
    table = dbfread.DBF(path, char_decode_errors="replace", ignore_missing_memofile=True)
    fields = [f for f in table.fields if f.name != "_NULLFLAGS"]
    nulls = None
    with open(path, "rb") as f:
        version = f.read(1)[0]
    if version in (0x30, 0x31, 0x32):
        # Visual FoxPro: dbfread does not read NULL flags; python3-dbf does.
        vfp = dbf.Table(path)
        vfp.open(dbf.READ_ONLY)
        nulls = [[r[f.name.lower()] is dbf.Null for f in fields] for r in vfp]
        vfp.close()

    def value(field, v):
        t = field.type
        if v is None:
            return None
        if t in "NF":
            return float(v) if math.isfinite(float(v)) else None
        if t in "IY+BO":
            return float(v)
        if t == "L":
            return 1.0 if v else 0.0
        if t in "DT@":
            return day_number(v)
        if t in "CV":
            return number_text(v)
        return None  # memo, general, picture, binary

    rows = []
    for n, record in enumerate(table):
        row = [value(f, record[f.name]) for f in fields]
        if nulls is not None:
            row = [None if nulls[n][i] else v for i, v in enumerate(row)]
        rows.append(row)
    return [f.name for f in fields], rows


SHAPE_WORDS = [
    ((ogr.wkbLineString, ogr.wkbMultiLineString), "lines"),
    ((ogr.wkbPolygon, ogr.wkbMultiPolygon), "polygons"),
]


def read_shp(path):
    """Names and rows, or the refusal's words (what the file holds)."""
    with open(path, "rb") as f:
        header = f.read(100)
    shape_type = int.from_bytes(header[32:36], "little")
    source = ogr.Open(path)
    layer = source.GetLayer(0)
    defn = layer.GetLayerDefn()
    names = ["X", "Y"] + [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    points = {1: "point", 11: "point", 21: "point", 8: "multi", 18: "multi", 28: "multi"}
    if shape_type not in points:
        words = {3: "lines", 13: "lines", 23: "lines", 5: "polygons", 15: "polygons", 25: "polygons", 31: "multipatches"}
        return None, words[shape_type]
    rows = []
    for n, feature in enumerate(layer):
        geometry = feature.GetGeometryRef()
        if points[shape_type] == "multi" and geometry is not None and geometry.GetGeometryCount() > 1:
            return None, "multipoints of several points (record %d holds %d)" % (n + 1, geometry.GetGeometryCount())
        if points[shape_type] == "multi" and geometry is not None:
            geometry = geometry.GetGeometryRef(0)
        row = [geometry.GetX(), geometry.GetY()]
        for i in range(defn.GetFieldCount()):
            kind = defn.GetFieldDefn(i).GetType()
            if not feature.IsFieldSetAndNotNull(i):
                row.append(None)
            elif kind in (ogr.OFTReal, ogr.OFTInteger, ogr.OFTInteger64):
                row.append(feature.GetFieldAsDouble(i))
            elif kind == ogr.OFTDate:
                y, m, d = feature.GetFieldAsDateTime(i)[:3]
                row.append(day_number(datetime.date(y, m, d)))
            elif kind == ogr.OFTString:
                row.append(number_text(feature.GetFieldAsString(i)))
            else:
                row.append(None)
        rows.append(row)
    return names, rows


def read_text(path, sep, headers, encoding):
    with open(path, newline="", encoding=encoding) as f:
        records = [r for r in csv.reader(f, delimiter=sep) if r]
    names = records[0] if headers else []
    rows = [[number_text(v) for v in r] for r in records[headers:]]
    return names, rows


def read_paradox_source(path):
    """The csv a Paradox table was written from: numbers, and dates (Y/M/D)."""
    with open(path, newline="") as f:
        records = list(csv.reader(f))

    def value(text):
        m = re.fullmatch(r"(\d{4})/(\d{2})/(\d{2})", text)
        if m:
            return day_number(datetime.date(int(m[1]), int(m[2]), int(m[3])))
        return number_text(text)

    return records[0], [[value(v) for v in r] for r in records[1:]]


# ---------------------------------------------------------------------------


def column(names, which):
    return which if isinstance(which, int) else names.index(which)


def compute(case):
    path, x, y, t, options = case
    full = os.path.join(ROOT, path)
    kind = path.split("/")[0]
    out = {"file": path, "kind": kind, "refusal": "", "table": options.get("table", ""), "sep": options.get("sep", "")}
    out["headers"] = options.get("headers", 1)
    if kind == "xls":
        names, rows = read_xls(full)
    elif kind == "xlsx":
        names, rows = read_xlsx(full)
    elif kind == "dbf":
        names, rows = read_dbf(full)
    elif kind == "shapefile":
        names, rows = read_shp(full)
        if names is None:
            out.update(refusal=rows, names=[], columns=0, x=0, y=1, t=-1, read=0, skipped=0, means=(0, 0, 0))
            return out
    elif kind == "text":
        names, rows = read_text(full, options["sep"], out["headers"], options.get("encoding", "utf-8"))
    elif kind == "paradox":
        names, rows = read_paradox_source(os.path.join(ROOT, options["source"]))
    columns = options.get("columns", len(names))
    if kind == "text":
        # The program names a text file's columns by their place.
        names = ["Column %d" % (c + 1) for c in range(columns)]
        file_names = read_text(full, options["sep"], 1, options.get("encoding", "utf-8"))[0]
        x, y = (c if isinstance(c, int) else file_names.index(c) for c in (x, y))
        t = t if t is None or isinstance(t, int) else file_names.index(t)
    xi, yi = column(names, x), column(names, y)
    ti = -1 if t is None else column(names, t)
    read, skipped, sums = 0, 0, [0.0, 0.0, 0.0]
    for row in rows:
        wanted = [xi, yi] + ([ti] if ti >= 0 else [])
        values = [row[c] if c < len(row) else None for c in wanted]
        if any(v is None for v in values):
            skipped += 1
            continue
        read += 1
        for k, v in enumerate(values):
            sums[k] += v
    means = tuple(s / read if read else 0.0 for s in sums)
    out.update(names=names, columns=columns, x=xi, y=yi, t=ti, read=read, skipped=skipped, means=means)
    return out


def cpp_string(text):
    data = text.encode("utf-8")
    body = "".join(
        "\\\\" if b == 0x5C else '\\"' if b == 0x22 else chr(b) if 0x20 <= b < 0x7F else "\\%03o" % b for b in data
    )
    return '"' + body + '"'


def main():
    print("// Written by tools/verify/real_corpus_reference.py (xlrd, openpyxl, dbfread,")
    print("// python3-dbf, GDAL/OGR and Python's csv module); do not edit.")
    print("// { file, kind, separator, header rows, table, columns, column names,")
    print("//   x, y, time, records read, records skipped, mean x, mean y, mean time,")
    print("//   refusal (what a file of other shapes holds) }")
    for case in CASES:
        r = compute(case)
        names = "{" + ", ".join(cpp_string(n) for n in r["names"]) + "}"
        print(
            "{%s, %s, %s, %d, %s, %d, %s, %d, %d, %d, %d, %d, %.17g, %.17g, %.17g, %s},"
            % (
                cpp_string(r["file"]),
                cpp_string(r["kind"]),
                cpp_string(r["sep"]),
                r["headers"],
                cpp_string(r["table"]),
                r["columns"],
                names,
                r["x"],
                r["y"],
                r["t"],
                r["read"],
                r["skipped"],
                r["means"][0],
                r["means"][1],
                r["means"][2],
                cpp_string(r["refusal"]),
            )
        )


if __name__ == "__main__":
    main()
