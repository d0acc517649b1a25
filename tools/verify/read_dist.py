#!/usr/bin/python3
"""Reads a distance-matrix file (".dist") with numpy alone and checks it
against the layout and against SciPy's distances for the points it was made
from.

The file is the one tests/data/distance/DistanceMatrixTest.cpp writes in the test
DistanceFile.WrittenFileReadsBackWithNumpy (3 from-points, 5 to-points,
Euclidean). Make it and read it:

    ZENTRAFEL_DIST_OUT=/tmp/three_by_five.dist \\
        build/tests/data/test_data --gtest_filter='DistanceFile.WrittenFileReadsBackWithNumpy'
    /usr/bin/python3 tools/verify/read_dist.py /tmp/three_by_five.dist

It prints the facts it confirmed; the test keeps them as expected values.
"""
import sys

import numpy as np
from scipy.spatial.distance import cdist

# The points of the test, in order.
FROM = np.array([[1.5, 2.25], [-3.0, 4.75], [10.125, -7.5]])
TO = np.array([[0.0, 0.0], [2.5, 1.0], [-1.25, 3.5], [7.0, -2.0], [100.0, 50.5]])

HEADER = np.dtype([("magic", "S4"), ("rows", "<i4"), ("columns", "<i4"), ("pad0", "<i4"),
                   ("from_signature", "<f8"), ("to_signature", "<f8"), ("version", "<i4"), ("pad1", "<i4")])
BLOCK, GRANULARITY = 4096, 65536


def main(path):
    raw = np.fromfile(path, dtype=np.uint8)
    header = raw[:HEADER.itemsize].view(HEADER)[0]
    rows, columns = int(header["rows"]), int(header["columns"])
    data_end = BLOCK + rows * columns * 8
    expected_size = -(-data_end // GRANULARITY) * GRANULARITY

    assert header["magic"] == b"DIST", header["magic"]
    assert header["version"] == 1 and header["pad0"] == 0 and header["pad1"] == 0
    assert (rows, columns) == (len(FROM), len(TO))
    assert raw.size == expected_size, (raw.size, expected_size)
    assert np.all(raw[HEADER.itemsize:BLOCK] == 0xA5)
    assert np.all(raw[data_end:] == 0xA5)

    from_signature = float(np.sum(FROM[:, 0] * FROM[:, 1]))
    to_signature = float(np.sum(TO[:, 0] * TO[:, 1]))
    assert header["from_signature"] == from_signature, (header["from_signature"], from_signature)
    assert header["to_signature"] == to_signature, (header["to_signature"], to_signature)

    matrix = raw[BLOCK:data_end].view("<f8").reshape(rows, columns)
    reference = cdist(FROM, TO)
    max_ulps = np.max(np.abs(matrix.view("<i8") - reference.view("<i8")))

    print(f"file size            {raw.size}")
    print(f"magic, version       {header['magic'].decode()}, {header['version']}")
    print(f"rows x columns       {rows} x {columns}")
    print(f"from signature       {header['from_signature']!r}")
    print(f"to signature         {header['to_signature']!r}")
    print("bytes 40..4095 and after the data are 0xA5")
    print(f"largest difference from scipy cdist: {max_ulps} ulp")
    for i in range(rows):
        print("row", i, ", ".join(repr(float(v)) for v in matrix[i]))


if __name__ == "__main__":
    main(sys.argv[1])
