#!/usr/bin/python3
"""The values that tests/data/formats/XlsWorkbookTest.cpp keeps for the real
.xls files of tests/fixtures/real/xls/ (written by spreadsheet programs,
shipped by Debian packages), read here with xlrd (Debian's python3-xlrd):

- astap_1476_areas.xls: a BIFF 4 worksheet, a file of its own (astap)
- parseexcel_Test95.xls: a BIFF 5 workbook of two sheets (Spreadsheet-ParseExcel)
- dbd_excel_dbdtest.xls: a BIFF 8 workbook of four sheets (DBD-Excel)

For each sheet its name, and for each column (absolute, from 0) that holds
numbers by the readers' rule (number and date cells, and texts whose whole
text is a decimal number), their count and their sum.

    /usr/bin/python3 tools/verify/xls_real_reference.py
"""
import math
import re

import xlrd

REAL = "tests/fixtures/real/xls"
NUMBER = re.compile(r"^[ \t\n\v\f\r]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t\n\v\f\r]*$")


def number(cell):
    if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
        return cell.value
    if cell.ctype == xlrd.XL_CELL_TEXT and NUMBER.match(cell.value):
        value = float(cell.value)
        return value if math.isfinite(value) else None
    return None


def main():
    for name in ("astap_1476_areas.xls", "parseexcel_Test95.xls", "dbd_excel_dbdtest.xls"):
        # Texts of BIFF 2 to 5 without a CODEPAGE record are Windows-1252 to the program.
        book = xlrd.open_workbook("%s/%s" % (REAL, name), encoding_override="cp1252")
        print("%s (biff %d)" % (name, book.biff_version))
        for sheet in book.sheets():
            columns = {}
            for r in range(sheet.nrows):
                for c, cell in enumerate(sheet.row(r)):
                    value = number(cell)
                    if value is not None:
                        columns.setdefault(c, []).append(value)
            print("  %r: {%s}" % (sheet.name, ", ".join(
                "{%d, %d, %r}" % (c, len(v), math.fsum(v)) for c, v in sorted(columns.items()))))


main()
