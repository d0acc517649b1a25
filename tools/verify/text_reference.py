#!/usr/bin/python3
"""The values that tests/data/formats/TextTableSourceTest.cpp keeps for the
comma-separated files of tests/fixtures/real/text/, read here with Python's
csv module, an independent reader of the format (a separator ends one field,
two in a row hold an empty one, a quoted field holds separators).

A record is kept when each of its columns read is a finite decimal number by
the readers' rule (blanks around it aside: an optional sign, digits with an
optional point and fraction, an optional exponent); any other record is
skipped and counted, by its line number (from 1, the title line included).
None of these files quotes a number (a quoted number would be a text to the
program and a number to csv): checked below.

For each file, the columns read and then the records kept (small files) or
their count and the sums of their columns (large ones), and the skipped lines.

    /usr/bin/python3 tools/verify/text_reference.py
"""
import csv
import math
import re

REAL = "tests/fixtures/real/text"
NUMBER = re.compile(r"^[ \t\n\v\f\r]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t\n\v\f\r]*$")

# file, columns read (by position), whether to list the records
FILES = [
    ("office_empty_cells_libreoffice.csv", [0, 1, 4, 5], True),
    ("office_empty_cells_gnumeric.csv", [0, 1, 4, 5], True),
    ("stateplane.csv", [3, 5, 6], False),
    ("gt_datum.csv", [3, 5, 7], False),
]


def number(field):
    if not NUMBER.match(field):
        return None
    value = float(field)
    return value if math.isfinite(value) else None


def main():
    for name, columns, listed in FILES:
        path = "%s/%s" % (REAL, name)
        with open(path, newline="", encoding="latin-1") as f:
            raw = f.read()
        lines = raw.splitlines()
        for k, line in enumerate(lines[1:], 2):
            assert not re.search(r'(^|,)"[ \t]*[+-]?[0-9.]+[ \t]*"(,|$)', line), "a quoted number on line %d" % k
        kept, skipped = [], []
        for k, fields in enumerate(csv.reader(lines[1:]), 2):
            values = [number(fields[c]) if c < len(fields) else None for c in columns]
            if None in values:
                skipped.append(k)
            else:
                kept.append(values)
        print("%s: columns %s" % (name, columns))
        if listed:
            for values in kept:
                print("  {%s}," % ", ".join(repr(v) for v in values))
        else:
            print("  %d records, sums {%s}" % (len(kept), ", ".join(repr(math.fsum(c)) for c in zip(*kept))))
        print("  skipped lines {%s}" % ", ".join(str(k) for k in skipped))


main()
