#!/usr/bin/python3
"""Times pandas.read_csv on the file of bench/bench_text_table_read: 1,000,000
incidents (id, x, y, weight, time), written here with the same bytes when it
is missing. Run beside build/bench/bench_text_table_read to compare."""
import os
import tempfile
import time

import pandas as pd

ROWS = 1_000_000
PATH = os.path.join(tempfile.gettempdir(), "zentrafel-bench-points.csv")


def write_file():
    with open(PATH, "w", newline="\n") as f:
        f.write("id,x,y,weight,time\n")
        for i in range(ROWS):
            a = (i * 7919) % 1000003
            b = (i * 104729) % 999983
            f.write("%d,%.6f,%.6f,%.3f,%.4f\n" % (i + 1, 500000.0 + a * 0.731, 4000000.0 + b * 0.419,
                                                 1 + (i % 7) * 0.5, (i % 1000) * 0.25))


def best_of(fn, repeat=5):
    fn()
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


if __name__ == "__main__":
    if not os.path.exists(PATH) or os.path.getsize(PATH) < 1000:
        write_file()
    frame = pd.read_csv(PATH)
    assert len(frame) == ROWS
    for engine in ("c", "pyarrow"):
        try:
            t = best_of(lambda: pd.read_csv(PATH, engine=engine))
        except Exception as e:  # pyarrow may be missing
            print("pandas %s read_csv: not available (%s)" % (pd.__version__, e))
            continue
        print("pandas %s read_csv (engine=%s): %.1f ms for %d rows" % (pd.__version__, engine, t * 1000, ROWS))
    t = best_of(lambda: pd.read_csv(PATH, usecols=["x", "y", "weight", "time"]))
    print("pandas read_csv of the four used columns: %.1f ms" % (t * 1000))
