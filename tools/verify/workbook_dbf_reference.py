#!/usr/bin/python3
"""The dBase tables "Convert Excel file to DBF" should make of the workbooks
that tools/fixtures/make_conversion_workbooks.sh wrote (tests/data/fixtures/
conversion.xlsx, by Gnumeric; conversion.xls, by LibreOffice), worked out
from the cells as openpyxl (.xlsx) and xlrd (.xls) read them, by the rule of
data/formats/WorkbookDbf.h:

    numbers only          N, as wide as the widest number's shortest fixed
                          text, with the most decimals any of them needs
                          (a field wider than 255 bytes: C, as below)
    TRUE and FALSE only   L (T, F)
    anything else         C as wide as the longest text in UTF-8 bytes:
                          numbers as their shortest text (fixed or with an
                          exponent, whichever is shorter, as C++'s to_chars),
                          booleans as TRUE and FALSE, errors as their text
    no value              C, 1 byte

Prints the fields (name, type, width, decimals) and each record's fields as
the table holds them (right-trimmed text), as the C++ initialisers kept in
tests/data/formats/WorkbookDbfTest.cpp.

With a program (build/app/zentrafel) it also converts each workbook through
a scripted session of the Options page's button and reads the table back with
dbfread (Debian's python3-dbfread; texts in UTF-8, the program's encoding),
checking that every cell's value came through: texts as they are, numbers
equal as doubles, booleans as True and False, an empty cell as none. And
that conversion_long.xlsx (a 300-byte text in B3) is refused with status 3.

    /usr/bin/python3 tools/verify/workbook_dbf_reference.py [build/app/zentrafel]
"""
import decimal
import os
import shutil
import subprocess
import sys
import tempfile

import dbfread
import openpyxl
import xlrd

FIXTURES = "tests/data/fixtures"


def cells_xlsx(path):
    ws = openpyxl.load_workbook(path).active
    rows = []
    for row in ws.iter_rows():
        out = []
        for c in row:
            if c.value is None:
                out.append(("empty", None))
            elif c.data_type == "b":
                out.append(("bool", bool(c.value)))
            elif c.data_type == "e":
                out.append(("error", c.value))
            elif c.data_type == "n":
                out.append(("number", float(c.value)))
            else:
                out.append(("text", c.value))
        rows.append(out)
    return rows


def cells_xls(path):
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    kinds = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_BLANK: "empty", xlrd.XL_CELL_TEXT: "text",
             xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error"}
    rows = []
    for r in range(sheet.nrows):
        out = []
        for c in range(sheet.ncols):
            kind = kinds[sheet.cell_type(r, c)]
            value = sheet.cell_value(r, c)
            if kind == "bool":
                value = bool(value)
            elif kind == "error":
                value = xlrd.error_text_from_code[value]
            elif kind == "empty":
                value = None
            out.append((kind, value))
        rows.append(out)
    return rows


def shortest_digits(x):
    return decimal.Decimal(repr(x))


def fixed_text(x):
    """The shortest fixed text that reads back as x (no exponent, no trailing zeros)."""
    text = format(shortest_digits(x), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def general_text(x):
    """As C++'s std::to_chars(value): the shorter of fixed and exponent form, fixed on a tie."""
    fixed = fixed_text(x)
    sign, digits, exponent = shortest_digits(x).normalize().as_tuple()
    mantissa = "".join(map(str, digits)) or "0"
    power = exponent + len(mantissa) - 1
    sci = ("-" if sign else "") + mantissa[0] + ("." + mantissa[1:] if len(mantissa) > 1 else "")
    sci += "e" + ("-" if power < 0 else "+") + "%02d" % abs(power)
    return fixed if len(fixed) <= len(sci) else sci


def stored_name(title):
    out = ""
    for ch in title:
        if len(out) == 10:
            break
        ch = ch.upper() if "a" <= ch <= "z" else ch
        out += ch if ("A" <= ch <= "Z" or "0" <= ch <= "9") else "_"
    return out


def letters(column):
    text = ""
    c = column + 1
    while c > 0:
        text = chr(ord("A") + (c - 1) % 26) + text
        c = (c - 1) // 26
    return text


def expected_table(rows):
    titles, body = rows[0], rows[1:]
    fields, columns, taken = [], [], set()
    for c, (kind, title) in enumerate(titles):
        values = [row[c] for row in body if c < len(row) and row[c][0] != "empty"]
        kinds = {k for k, _ in values}
        if kinds == {"number"}:
            parts = [fixed_text(v) for _, v in values]
            decimals = max(len(p.split(".")[1]) if "." in p else 0 for p in parts)
            whole = max(len(p.split(".")[0]) for p in parts)
            width = whole + (decimals + 1 if decimals else 0)
            if width <= 255:
                columns.append(("N", decimals))
                field = ("N", width, decimals)
            else:
                kinds = {"number", "wide"}
        if kinds == {"bool"}:
            columns.append(("L", 0))
            field = ("L", 1, 0)
        elif kinds and kinds != {"number"}:
            texts = [cell_text(k, v) for k, v in values]
            columns.append(("C", 0))
            field = ("C", max(1, max(len(t.encode("utf-8")) for t in texts)), 0)
        elif not kinds:
            columns.append(("C", 0))
            field = ("C", 1, 0)
        name = stored_name(cell_text(kind, title) if kind != "empty" else "") or letters(c)
        base, n = name, 2
        while name in taken:
            name = base[:10 - len(str(n))] + str(n)
            n += 1
        taken.add(name)
        fields.append((name,) + field)
    records = []
    for row in body:
        record = []
        for c, (name, ftype, width, decimals) in enumerate(fields):
            kind, value = row[c] if c < len(row) else ("empty", None)
            if kind == "empty":
                record.append("")
            elif ftype == "N":
                text = fixed_text(value)
                if decimals:
                    have = len(text.split(".")[1]) if "." in text else 0
                    text += ("" if "." in text else ".") + "0" * (decimals - have)
                record.append(text)
            elif ftype == "L":
                record.append("T" if value else "F")
            else:
                record.append(cell_text(kind, value))
        records.append(record)
    return fields, records


def cell_text(kind, value):
    if kind == "number":
        return general_text(value)
    if kind == "bool":
        return "TRUE" if value else "FALSE"
    return str(value)


def cpp(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def print_table(name, fields, records):
    print("// %s" % name)
    print("{")
    print("    {" + ", ".join("{%s, '%s', %d, %d}" % (cpp(n), t, w, d) for n, t, w, d in fields) + "},")
    print("    {")
    for record in records:
        print("        {" + ", ".join(cpp(v) for v in record) + "},")
    print("    },")
    print("},")


def convert(program, work, book, table):
    script = os.path.join(work, "s.script")
    with open(script, "w") as f:
        f.write("select Options\nfile %s\nfile %s\nclick Options 1319\nquit\n" % (book, table))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(QT_QPA_PLATFORM="offscreen", HOME=work, ZENTRAFEL_CONFIG_DIR=work, ZENTRAFEL_SCRIPT=script)
    run = subprocess.run([program], env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
    return run.returncode, run.stderr.decode("utf-8", "replace")


def check(program, book, rows, fields):
    work = tempfile.mkdtemp()
    try:
        table = os.path.join(work, "book.dbf")
        status, said = convert(program, work, os.path.abspath(book), table)
        assert status == 0, (book, status, said)
        dbf = dbfread.DBF(table, encoding="utf-8", char_decode_errors="strict")
        got = [(f.name, f.type, f.length, f.decimal_count) for f in dbf.fields]
        assert got == [tuple(f) for f in fields], (book, got, fields)
        records = list(dbf)
        assert len(records) == len(rows) - 1, (book, len(records))
        for r, (row, record) in enumerate(zip(rows[1:], records)):
            for c, (name, ftype, _, _) in enumerate(fields):
                kind, value = row[c] if c < len(row) else ("empty", None)
                held = record[name]
                where = "%s row %d column %s" % (book, r + 2, letters(c))
                if kind == "empty":
                    assert held in (None, ""), (where, held)
                elif ftype == "N":
                    assert float(held) == value, (where, held, value)
                elif ftype == "L":
                    assert held is value, (where, held, value)
                elif kind == "number":
                    assert float(held) == value, (where, held, value)
                else:
                    assert held == cell_text(kind, value), (where, held, value)
        print("// %s: %s read back by dbfread: every cell's value" % (book, program))
    finally:
        shutil.rmtree(work)


def check_refusal(program, book):
    work = tempfile.mkdtemp()
    try:
        table = os.path.join(work, "long.dbf")
        status, said = convert(program, work, os.path.abspath(book), table)
        assert status == 3 and not os.path.exists(table), (status, said)
        assert "!B3" in said and "300 bytes" in said, said
        print("// %s: refused, status 3: %s" % (book, [l for l in said.splitlines() if "!B3" in l][0]))
    finally:
        shutil.rmtree(work)


def main():
    program = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
    for name, reader in (("conversion.xlsx", cells_xlsx), ("conversion.xls", cells_xls)):
        book = os.path.join(FIXTURES, name)
        rows = reader(book)
        fields, records = expected_table(rows)
        print_table(name, fields, records)
        if program:
            check(program, book, rows, fields)
    if program:
        check_refusal(program, os.path.join(FIXTURES, "conversion_long.xlsx"))


if __name__ == "__main__":
    main()
