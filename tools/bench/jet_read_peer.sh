#!/usr/bin/env bash
# The peer of bench/bench_jet_read --read FILE TABLE: MDB Tools' mdb-export
# (Debian package mdbtools) writes the table as CSV into a pipe, and Python's
# csv module reads it, every field as a number (a field that is no number
# counts 0, as in our reader); prints the rows and the sum of every field.
#   tools/bench/jet_read_peer.sh tests/data/fixtures/jet/AssetItems.accdb "Asset Items"
set -euo pipefail
mdb-export "$1" "$2" | /usr/bin/python3 -c '
import csv, sys
rows = 0
total = 0.0
reader = csv.reader(sys.stdin)
next(reader)
for row in reader:
    rows += 1
    for cell in row:
        try:
            total += float(cell)
        except ValueError:
            pass
print("%d rows, sum %.4f" % (rows, total))
'
