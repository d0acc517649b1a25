#!/usr/bin/python3
"""The .xls workbook of bench/bench_xls_read: 65,000 incidents x 4 numeric
columns (x, y, weight, time) under a title row, in BIFF 8 (the largest sheet
holds 65,536 rows), written with xlwt. The peer reads it with xlrd into
floats, as our reader gives its rows.

    /usr/bin/python3 tools/bench/xls_read_xlrd.py --write [FILE]   write the file
    /usr/bin/python3 tools/bench/xls_read_xlrd.py [FILE]           read it once

FILE defaults to $TMPDIR/zentrafel-bench-65000x4.xls."""
import os
import sys
import tempfile

ROWS = 65_000
DEFAULT = os.path.join(tempfile.gettempdir(), "zentrafel-bench-65000x4.xls")


def write(path):
    import xlwt

    book = xlwt.Workbook()
    sheet = book.add_sheet("Incidents")
    for c, title in enumerate(("x", "y", "weight", "time")):
        sheet.write(0, c, title)
    for i in range(ROWS):
        a = (i * 7919) % 1000003
        b = (i * 104729) % 999983
        row = sheet.row(i + 1)
        row.write(0, 500000.0 + a * 0.731)
        row.write(1, 4000000.0 + b * 0.419)
        row.write(2, 1 + (i % 7) * 0.5)
        row.write(3, (i % 1000) * 0.25)
    book.save(path)


def read(path):
    import xlrd

    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    rows = []
    for r in range(1, sheet.nrows):
        rows.append([float(v) if isinstance(v, float) else 0.0 for v in sheet.row_values(r, 0, 4)])
    return rows


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if a != "--write"]
    path = args[0] if args else DEFAULT
    if "--write" in sys.argv[1:]:
        write(path)
    else:
        rows = read(path)
        assert len(rows) == ROWS, len(rows)
        print(len(rows), sum(r[0] for r in rows))
