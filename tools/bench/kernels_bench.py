#!/usr/bin/python3
"""Runs the kernel benchmarks of bench/ and their peers on the same data in one
run, and prints the table of bench/README.md: our time, the peer's, the ratio
(peer time / ours: above 1 we are faster), threads and peak memory of each
process.

    tools/bench/kernels_bench.py [--build build] [--only hull,median,...]

Workloads: hull (scipy.spatial.ConvexHull), median (numpy.median), rows
(numpy's vectorised haversine), network (scipy.sparse.csgraph.dijkstra; Boost
Graph's Dijkstra runs inside bench_network), text (data.table::fread with 1
and 8 threads, pandas.read_csv). Our programs write their data sets with
--export DIR; the peers read those files. Every figure is the best of several
runs; peak memory is the resident peak of the process that ran the workload
alone (ours: the benchmark program run for that workload only)."""
import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time

PY = "/usr/bin/python3"


def run_measured(argv, env=None):
    """Runs a program with its output in $KERNELS_BENCH_OUT; returns the peak
    resident memory in MB of that process alone."""
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        out_path = os.environ.get("KERNELS_BENCH_OUT")
        out = os.open(out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644) if out_path else fd
        os.dup2(out, 1)
        os.dup2(fd, 2)
        try:
            os.execve(argv[0], argv, env or os.environ)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        raise SystemExit("%s failed (status %d)" % (" ".join(argv), status))
    return usage.ru_maxrss / 1024.0


def ours(build, program, bench_filter, repetitions=5):
    """Best real time in ms and best rate (items per second) of each benchmark
    matching the filter, and the program's peak resident memory in MB (run
    with a filter that picks one workload, that is the workload's peak)."""
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
        out_path = f.name
    argv = [os.path.join(build, "bench", program), "--benchmark_filter=" + bench_filter,
            "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions]
    os.environ["KERNELS_BENCH_OUT"] = out_path
    peak = run_measured(argv)
    del os.environ["KERNELS_BENCH_OUT"]
    with open(out_path) as f:
        report = json.load(f)
    os.unlink(out_path)
    best, rate = {}, {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        name = b["run_name"] if "run_name" in b else b["name"]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        best[name] = min(best.get(name, float("inf")), b["real_time"] * scale)
        rate[name] = max(rate.get(name, 0.0), b.get("items_per_second", 0.0))
    return best, rate, peak


PEER_PRELUDE = r"""
import time, sys, resource
import numpy as np
def best_of(fn, repeat=5):
    fn()
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter(); fn(); best = min(best, time.perf_counter() - t)
    return best * 1000.0
"""


def peer(code, *args):
    """Runs a peer snippet in a fresh interpreter; it prints one time in ms."""
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as f:
        f.write(PEER_PRELUDE + code)
        path = f.name
    with tempfile.NamedTemporaryFile(suffix=".txt", delete=False) as f:
        out_path = f.name
    os.environ["KERNELS_BENCH_OUT"] = out_path
    peak = run_measured([PY, path] + [str(a) for a in args])
    del os.environ["KERNELS_BENCH_OUT"]
    with open(out_path) as f:
        ms = float(f.read().split()[-1])
    os.unlink(path)
    os.unlink(out_path)
    return ms, peak


def r_peer(code, *args):
    with tempfile.NamedTemporaryFile("w", suffix=".R", delete=False) as f:
        f.write(code)
        path = f.name
    with tempfile.NamedTemporaryFile(suffix=".txt", delete=False) as f:
        out_path = f.name
    os.environ["KERNELS_BENCH_OUT"] = out_path
    peak = run_measured(["/usr/bin/Rscript", path] + [str(a) for a in args])
    del os.environ["KERNELS_BENCH_OUT"]
    with open(out_path) as f:
        ms = float(f.read().split()[-1])
    os.unlink(path)
    os.unlink(out_path)
    return ms, peak


ROWS = []


def row(workload, our_ms, peer_name, peer_ms, threads, our_mb, peer_mb):
    ROWS.append((workload, our_ms, peer_name, peer_ms, threads, our_mb, peer_mb))
    ratio = peer_ms / our_ms if our_ms > 0 else float("nan")
    print("| %s | %.2f ms | %s %.2f ms | %.2f | %s | %.0f MB | %.0f MB |" %
          (workload, our_ms, peer_name, peer_ms, ratio, threads, our_mb, peer_mb), flush=True)


def hull(build, data):
    for shape in ("clustered", "disc", "circle"):
        for n in (20000, 200000, 1000000):
            name = "BM_ConvexHull/%s/%d" % (shape, n)
            times, _, mb = ours(build, "bench_hull_median", name + "$", 3 if n == 1000000 else 5)
            path = os.path.join(data, "hull_%s_%d.f64" % (shape, n))
            ms, pmb = peer("""
from scipy.spatial import ConvexHull
xy = np.fromfile(sys.argv[1]).reshape(-1, 2)
print(best_of(lambda: ConvexHull(xy), 3))
""", path)
            row("hull %s %dk" % (shape, n // 1000), times[name], "scipy ConvexHull", ms, 1, mb, pmb)


def median(build, data):
    for n in (200000, 1000000):
        name = "BM_Median/%d" % n
        times, _, mb = ours(build, "bench_hull_median", name + "$")
        ms, pmb = peer("""
v = np.fromfile(sys.argv[1])
print(best_of(lambda: np.median(v), 10))
""", os.path.join(data, "median_%d.f64" % n))
        row("median %dk" % (n // 1000), times[name], "numpy.median", ms, 1, mb, pmb)


def rows(build, data):
    times, rate, mb = ours(build, "bench_distance_rows", "BM_RowHaversine|BM_RowEuclidean|BM_RowManhattan|BM_Limit")
    pairs = 16 * 100000
    ms, pmb = peer("""
xy = np.fromfile(sys.argv[1]).reshape(2, -1)
lon, lat = np.radians(xy[0]), np.radians(xy[1])
out = np.empty_like(lon)
def rows():
    for r in range(16):
        s1 = np.sin((lon - lon[r]) * 0.5); s2 = np.sin((lat - lat[r]) * 0.5)
        h = np.minimum(1.0, s1 * s1 * np.cos(lat) * np.cos(lat[r]) + s2 * s2)
        np.multiply(2.0 * 6367449.783330617, np.arcsin(np.sqrt(h)), out=out)
print(best_of(rows, 5))
""", os.path.join(data, "haversine_100000.f64"))
    # The same with the terms of each location (radians, cosines of the
    # latitudes) computed once and the row worked in place, as ours are.
    ms_once, pmb_once = peer("""
xy = np.fromfile(sys.argv[1]).reshape(2, -1)
lon, lat = np.radians(xy[0]), np.radians(xy[1])
cos_lat = np.cos(lat)
out = np.empty_like(lon); s1 = np.empty_like(lon); s2 = np.empty_like(lon)
def rows(s1=s1, s2=s2):
    for r in range(16):
        np.subtract(lon, lon[r], out=s1); s1 *= 0.5; np.sin(s1, out=s1); s1 *= s1; s1 *= cos_lat; s1 *= cos_lat[r]
        np.subtract(lat, lat[r], out=s2); s2 *= 0.5; np.sin(s2, out=s2); s2 *= s2; s1 += s2
        np.minimum(s1, 1.0, out=s1); np.sqrt(s1, out=s1); np.arcsin(s1, out=s1)
        np.multiply(s1, 2.0 * 6367449.783330617, out=out)
print(best_of(rows, 5))
""", os.path.join(data, "haversine_100000.f64"))
    for threads in (1, 8):
        ours_rate = rate["BM_RowHaversine/real_time/threads:%d" % threads]
        # Times for the same 1.6 M pairs at each rate.
        for name, peer_ms, peer_mb in (("numpy haversine", ms, pmb), ("numpy haversine, terms once, in place", ms_once, pmb_once)):
            row("great circle rows, 1.6 M pairs (M pairs/s: ours %.0f, numpy %.0f)" % (ours_rate / 1e6, pairs / peer_ms / 1e3),
                pairs / ours_rate * 1000.0, name, peer_ms, threads, mb, peer_mb)
    for kind in ("Euclidean", "Manhattan"):
        for threads in (1, 8):
            limit = rate["BM_Limit%sAvx512/real_time/threads:%d" % (kind, threads)]
            for level, name in ((0, "baseline"), (1, "AVX2"), (2, "AVX-512")):
                key = "BM_Row%s/level:%d/real_time/threads:%d" % (kind, level, threads)
                if key in rate:
                    print("| %s rows %s | %.2f G pairs/s | limit loop (AVX-512 intrinsics) %.2f G pairs/s | %.0f%% of the limit | %d | %.0f MB | |" %
                          (kind, name, rate[key] / 1e9, limit / 1e9, 100.0 * rate[key] / limit, threads, mb))


def network(build, data):
    times, _, mb = ours(build, "bench_network", "BM_BuildNetwork|BM_FullTree(Heap|Cost|Bgl)|BM_Snapped1000", 3)
    ms, pmb = peer("""
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra
raw = open(sys.argv[1], "rb").read()
n, m, origin = np.frombuffer(raw[:12], dtype=np.int32)
a = np.frombuffer(raw[12:12 + 4 * m], dtype=np.int32)
b = np.frombuffer(raw[12 + 4 * m:12 + 8 * m], dtype=np.int32)
w = np.frombuffer(raw[12 + 8 * m:], dtype=np.float64)
g = csr_matrix((w, (a, b)), shape=(n, n))
print(best_of(lambda: dijkstra(g, indices=int(origin)), 5))
""", os.path.join(data, "network_links.bin"))
    costs = times["BM_FullTreeCostSearch"]
    paths = times["BM_FullTreeHeapSearch"]
    row("shortest-path costs from one node, 100k nodes", costs, "scipy csgraph.dijkstra", ms, 1, mb, pmb)
    row("shortest-path costs from one node, 100k nodes", costs, "Boost Graph dijkstra", times["BM_FullTreeBglDijkstra"], 1, mb, mb)
    row("shortest-path tree with paths and tie order, 100k nodes", paths, "Boost Graph dijkstra (costs only)",
        times["BM_FullTreeBglDijkstra"], 1, mb, mb)
    row("1000 snapped network distances", times["BM_Snapped1000Distances"], "Boost Graph dijkstra (same snaps)",
        times["BM_Snapped1000BglDijkstra"], 1, mb, mb)
    print("| network build, 100k nodes, 200k streets | %.1f ms | | | 1 | %.0f MB | |" % (times["BM_BuildNetwork"], mb))


def text(build, data):
    times, _, mb = ours(build, "bench_text_table_read", "BM_PointSetFromText", 5)
    path = os.path.join(tempfile.gettempdir(), "zentrafel-bench-points.csv")
    size_mb = os.path.getsize(path) / 1e6
    for threads in (1, 8):
        key = [k for k in times if k.startswith("BM_PointSetFromText") and ("threads:%d/" % threads) in k + "/"]
        if not key:
            continue
        ours_ms = times[key[0]]
        try:
            ms, pmb = r_peer("""
suppressMessages(library(data.table))
a <- commandArgs(TRUE)
setDTthreads(as.integer(a[2]))
invisible(fread(a[1]))
best <- Inf
for (i in 1:5) { t <- Sys.time(); d <- fread(a[1], select = c("x", "y", "weight", "time")); best <- min(best, as.numeric(Sys.time() - t, units = "secs")) }
cat(best * 1000, "\\n", file = Sys.getenv("KERNELS_BENCH_OUT"))
""", path, threads)
            row("text 1M rows -> points (file %.0f MB)" % size_mb, ours_ms, "data.table fread", ms, threads, mb, pmb)
        except SystemExit as e:
            print("data.table: %s" % e)
        if threads == 1:
            ms, pmb = peer("""
import pandas as pd
print(best_of(lambda: pd.read_csv(sys.argv[1], usecols=["x", "y", "weight", "time"]), 3))
""", path)
            row("text 1M rows -> points (file %.0f MB)" % size_mb, ours_ms, "pandas read_csv", ms, 1, mb, pmb)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--only", default="hull,median,rows,network,text")
    args = parser.parse_args()
    data = tempfile.mkdtemp(prefix="zentrafel-kernels-")
    for program in ("bench_hull_median", "bench_distance_rows", "bench_network"):
        subprocess.check_call([os.path.join(args.build, "bench", program), "--export", data])
    print("| workload | ours | peer | ratio (peer/ours) | threads | peak memory ours | peak memory peer |")
    print("|---|---|---|---|---|---|---|")
    for name in args.only.split(","):
        globals()[name](args.build, data)


if __name__ == "__main__":
    main()
