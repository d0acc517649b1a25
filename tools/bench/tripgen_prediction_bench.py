#!/usr/bin/python3
"""The peer of the trip-generation prediction in bench/bench_prediction: the
same 1,000,000 zones x 5 covariates that the bench leaves in
$TMPDIR/zentrafel-bench-tripgen.dbf (run it first), the same Poisson model
(Intercept 0.75; V1..V5 0.2, -0.35, 0.125, 0.4, -0.15) and the same output:
every field of the zone table and "Adjorigins", then the external zone
("External", 50 trips). Timed apart, best of three:
- read: dbfread's records into a numpy matrix (ZONE kept as text);
- compute: numpy's np.exp(X @ b) on the matrix in memory;
- write: a dBase III writer of the zone table's copy (ZONE text 32, the
  covariates and Adjorigins 15.6), numpy formatting whole columns at once.
Prints the total of the predictions, which bench_prediction prints too, the
threads numpy's BLAS may use and the peak memory.

Run: /usr/bin/python3 tools/bench/tripgen_prediction_bench.py
"""
import os
import resource
import struct
import sys
import tempfile
import time

import numpy as np
from dbfread import DBF

B0 = 0.75
B = np.array([0.2, -0.35, 0.125, 0.4, -0.15])
FIELDS = ["V1", "V2", "V3", "V4", "V5"]


def read(path):
    zones, rows = [], []
    for record in DBF(path):
        zones.append(record["ZONE"])
        rows.append([record[f] for f in FIELDS])
    return zones, np.array(rows, dtype=float)


def compute(X):
    return np.exp(B0 + X @ B)


def column(values, width, decimals):
    """Numbers right-aligned in a field of the width (stars when too wide)."""
    text = np.char.mod("%%%d.%df" % (width, decimals), values).astype("S%d" % (width + 8))
    return np.where(np.char.str_len(text) > width, b"*" * width, text).astype("S%d" % width)


def write(path, zones, X, predicted):
    names = ["ZONE"] + FIELDS + ["Adjorigins"]
    fields = [("ZONE", b"C", 32, 0)] + [(n, b"N", 15, 6) for n in FIELDS + ["Adjorigins"]]
    n = len(zones) + 1
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    # The zone records, then the external zone: its ID and trips, 0 elsewhere.
    ids = np.array([z.encode()[:31] for z in zones] + [b"External"], dtype="S32")
    values = np.vstack([np.column_stack([X, predicted]), [[0.0] * 5 + [50.0]]])
    parts = [np.full(n, b" ", dtype="S1"), np.char.ljust(ids, 32)]
    parts += [column(values[:, k], 15, 6) for k in range(values.shape[1])]
    rows = parts[0]
    for part in parts[1:]:
        rows = np.char.add(rows, part)
    temporary = path + ".part"
    with open(temporary, "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 3, 126, 12, 13, n, header_length, record_length))
        for name, kind, width, decimals in fields:
            f.write(struct.pack("<11sc4xBB14x", name.encode(), kind, width, decimals))
        f.write(b"\r")
        f.write(rows.tobytes())
        f.write(b"\x1a")
    os.replace(temporary, path)
    assert len(names) == len(fields)


def best(runs, step):
    times = []
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = step()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    folder = os.environ.get("TMPDIR", tempfile.gettempdir())
    data = os.path.join(folder, "zentrafel-bench-tripgen.dbf")
    if not os.path.exists(data):
        sys.exit("no %s: run bench/bench_prediction first" % data)
    out = os.path.join(folder, "zentrafel-bench-tripgen-peer.dbf")
    t_read, (zones, X) = best(3, lambda: read(data))
    t_compute, predicted = best(3, lambda: compute(X))
    t_write, _ = best(3, lambda: write(out, zones, X, predicted))
    check = list(DBF(out))
    assert len(check) == len(zones) + 1 and check[-1]["ZONE"] == "External"
    os.remove(out)
    try:
        from threadpoolctl import threadpool_info
        threads = ", ".join("%s %s threads" % (i["internal_api"], i["num_threads"]) for i in threadpool_info())
    except ImportError:
        threads = ""
    # Debian's numpy links the reference BLAS, which has no thread pool.
    threads = threads or "no BLAS thread pool: one thread"
    print("zones %d, total predicted %.6f" % (len(zones), predicted.sum()))
    print("read %.0f ms, compute %.1f ms, write %.0f ms, end to end %.0f ms"
          % (1e3 * t_read, 1e3 * t_compute, 1e3 * t_write, 1e3 * (t_read + t_compute + t_write)))
    print("numpy %s (%s); peak RSS %.0f MB" % (np.__version__, threads,
                                              resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0))


if __name__ == "__main__":
    main()
