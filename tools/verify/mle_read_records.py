#!/usr/bin/python3
"""Reads back the Matrix, Vector and DString records that the library saved
(tests/mle writes them to <build>/mle_records) with numpy, and prints them.

Usage: /usr/bin/python3 tools/verify/mle_read_records.py [build dir]
A record: int32 type, uint32 body length (little-endian), then the body with
its counts in the last 4 (Vector, DString) or 8 (Matrix) bytes.
"""
import os
import sys

import numpy as np


def record(path, expected_type):
    raw = open(path, "rb").read()
    head = np.frombuffer(raw[:8], dtype="<u4")
    assert int(np.frombuffer(raw[:4], dtype="<i4")[0]) == expected_type, "type number"
    body = raw[8:]
    assert len(body) == int(head[1]), "body length"
    return body


build = sys.argv[1] if len(sys.argv) > 1 else "build"
folder = os.path.join(build, "mle_records")

body = record(os.path.join(folder, "matrix.rec"), 2)
rows, cols = np.frombuffer(body[-8:], dtype="<u4")
assert len(body) == 8 * rows * cols + 8
print("Matrix", rows, "x", cols)
print(np.frombuffer(body[:-8], dtype="<f8").reshape(rows, cols))

body = record(os.path.join(folder, "vector.rec"), 3)
dim = int(np.frombuffer(body[-4:], dtype="<u4")[0])
assert len(body) == 8 * dim + 4
print("Vector", dim, np.frombuffer(body[:-4], dtype="<f8"))

body = record(os.path.join(folder, "dstring.rec"), 1)
length = int(np.frombuffer(body[-4:], dtype="<u4")[0])
assert len(body) == length + 4
print("DString", repr(body[:length].decode("ascii")))
