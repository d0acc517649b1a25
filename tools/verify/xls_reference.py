#!/usr/bin/python3
"""The values that tests/data/formats/XlsWorkbookTest.cpp keeps for the
.xls fixtures that other readers open and FreeXL did not: read here with
xlrd (Debian's python3-xlrd), an independent reader of BIFF 2 to 8.

- biff2.xls ... biff4_cp.xls (tools/fixtures/make_biff_streams.py): BIFF
  2, 3 and 4 worksheets as files of their own, without and with a CODEPAGE
  record. xlrd takes texts without a CODEPAGE record as ASCII; like Excel on
  Western systems, the reader takes them as Windows-1252, so xlrd is told
  so (encoding_override) for those files.
- mac_sheets.xls (tools/fixtures/make_xls.py): four sheets with non-ASCII
  names, the third active, CODEPAGE Mac Roman.
- blank_past_dimensions.xls (make_xls.py): a formatted blank cell one row
  past the sheet's DIMENSIONS record (xlrd leaves blank cells out).

Prints each sheet's name and its rows (numbers as numbers, texts quoted,
booleans as TRUE/FALSE, blank cells as -).

    /usr/bin/python3 tools/verify/xls_reference.py
"""
import xlrd

FIXTURES = "tests/data/fixtures"


def show(path, encoding=None):
    book = xlrd.open_workbook(path, encoding_override=encoding)
    print(path, "(biff %d, encoding %s)" % (book.biff_version, book.encoding))
    names = book.sheet_names()
    print("  sheets:", names)
    for sheet in book.sheets():
        print("  sheet %r:" % sheet.name)
        for r in range(sheet.nrows):
            cells = []
            for cell in sheet.row(r):
                if cell.ctype == xlrd.XL_CELL_NUMBER:
                    cells.append(repr(cell.value))
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    cells.append('"%s"' % cell.value)
                elif cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    cells.append("TRUE" if cell.value else "FALSE")
                else:
                    cells.append("-")
            print("    ", ", ".join(cells))


for version in (2, 3, 4):
    show(f"{FIXTURES}/biff{version}.xls", "cp1252")
    show(f"{FIXTURES}/biff{version}_cp.xls")
show(f"{FIXTURES}/mac_sheets.xls")
show(f"{FIXTURES}/blank_past_dimensions.xls")
