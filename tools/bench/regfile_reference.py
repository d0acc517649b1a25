#!/usr/bin/python3
"""Peer for bench/bench_regfile: pandas.read_csv on the work text file of
1,000,000 x 6 values that the benchmark writes to
$TMPDIR/zentrafel_bench_regfile.txt (run bench_regfile first).

Usage: /usr/bin/python3 tools/bench/regfile_reference.py [repetitions]
Prints the best and median time of read_csv(path, sep=' ', header=None) and
of converting the frame to float32 (what the data set keeps).
"""
import os
import sys
import tempfile
import time

import numpy as np
import pandas as pd

path = os.path.join(os.environ.get("TMPDIR", tempfile.gettempdir()), "zentrafel_bench_regfile.txt")
reps = int(sys.argv[1]) if len(sys.argv) > 1 else 5
times = []
for _ in range(reps):
    t0 = time.perf_counter()
    df = pd.read_csv(path, sep=" ", header=None)
    a = df.to_numpy(dtype=np.float32)
    times.append(time.perf_counter() - t0)
print(f"pandas {pd.__version__}: read_csv + float32 of {a.shape[0]} x {a.shape[1]}: "
      f"best {min(times) * 1000:.0f} ms, median {sorted(times)[len(times) // 2] * 1000:.0f} ms")
