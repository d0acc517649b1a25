#!/usr/bin/python3
"""The rows of bench/README.md's "Rows beside their peers" table, measured in
one run: each workload run as whole processes in turn, ours then the peer's
on the same file, several pairs; each program prints its own clock around the
work ("in process"), and this script takes the wall and processor times and
the resident peak of every process. Prints the markdown table.

    tools/bench/peer_rows.py [--build build-bench] [--data /tmp/zentrafel-peer-rows]
                             [--pairs 5] [--only hull,text,...] [--jags]

Workloads (--only): hull, text, rows, ripley, kmeans, nnh, workers, chain
(the Poisson-Gamma chain beside JAGS, minutes a pair: only with --jags).
The ratio is the peer's time over ours (above 1 we are faster), the median
of the pairs' ratios; the goal column is the ratio a row is to reach.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PY = "/usr/bin/python3"
R = "/usr/bin/Rscript"
POINTS = "/tmp/zentrafel-bench-points.csv"


def run(argv, env=None):
    """Runs a whole process; returns its output, wall and processor seconds
    and resident peak in MiB."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    out = child.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit("%s failed:\n%s" % (" ".join(argv), out))
    return out, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def clock(pattern, text):
    """The in-process milliseconds a program printed."""
    found = re.search(pattern, text)
    if not found:
        raise SystemExit("no time matching %r in:\n%s" % (pattern, text))
    value = float(found.group(1))
    return value * 1000.0 if pattern.endswith("s,") else value


class Side:
    def __init__(self, argv, pattern, env=None):
        self.argv, self.pattern, self.env = argv, pattern, env


def pair_rows(label, ours, peer, call, threads, goal, pairs):
    """Ours and the peer in turn; one table row."""
    mine, theirs = [], []
    run(ours.argv, ours.env)  # warm-up: files in the page cache
    run(peer.argv, peer.env)
    for _ in range(pairs):
        o = run(ours.argv, ours.env)
        p = run(peer.argv, peer.env)
        mine.append((clock(ours.pattern, o[0]),) + o[1:])
        theirs.append((clock(peer.pattern, p[0]),) + p[1:])
    ratio = statistics.median(t[0] / m[0] for m, t in zip(mine, theirs))
    whole = statistics.median(t[1] / m[1] for m, t in zip(mine, theirs))
    med = lambda rows, k: statistics.median(r[k] for r in rows)
    print("| %s | %.1f ms (whole: %.2f s wall, %.2f s cpu) | %.1f ms (whole: %.2f s wall, %.2f s cpu) | `%s` | %.2f (whole %.2f) | %s | %.1f MiB | %.1f MiB | %s |"
          % (label, med(mine, 0), med(mine, 1), med(mine, 2), med(theirs, 0), med(theirs, 1), med(theirs, 2), call,
             ratio, whole, threads, max(r[3] for r in mine), max(r[3] for r in theirs),
             "%.0fx: %s" % (goal, "met" if ratio >= goal else "not met")), flush=True)


def bench(build, name):
    return os.path.join(build, "bench", name)


def workers_env(n):
    env = dict(os.environ)
    env["ZENTRAFEL_WORKERS"] = str(n)
    return env


def one_thread_env():
    env = dict(os.environ)
    for k in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        env.pop(k, None)
    env.update(OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1", MKL_NUM_THREADS="1")
    return env


def export(build, data):
    os.makedirs(data, exist_ok=True)
    steps = [
        ("hull_circle_20000.f64", [bench(build, "bench_hull_median"), "--export", data]),
        ("haversine_100000.f64", [bench(build, "bench_distance_rows"), "--export", data]),
        ("ripley_2000.f64", [bench(build, "bench_distance"), "--export", data]),
        ("nnh_20000.f64", [bench(build, "bench_hotspots_nnh"), "--export", data]),
        ("kmeans_100000.f64", [bench(build, "bench_hotspots2"), "--kmeans-export", os.path.join(data, "kmeans_100000.f64")]),
        ("nb2000.csv", [bench(build, "bench_mcmc_regression"), "--export", os.path.join(data, "nb2000.csv")]),
    ]
    for made, argv in steps:
        if not os.path.exists(os.path.join(data, made)):
            run(argv)
    if not os.path.exists(POINTS):
        run([PY, os.path.join(HERE, "read_csv_pandas.py")])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--data", default="/tmp/zentrafel-peer-rows")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--only", default="hull,text,rows,ripley,kmeans,nnh,workers")
    parser.add_argument("--jags", action="store_true", help="also the Poisson-Gamma chain beside JAGS")
    args = parser.parse_args()
    only = set(args.only.split(","))
    if args.jags:
        only.add("chain")
    b, d, n = args.build, args.data, args.pairs
    cores = len(os.sched_getaffinity(0))
    export(b, d)
    print("Load average at the start: %.1f %.1f %.1f on %d processors" % (os.getloadavg() + (cores,)))
    print()
    print("| workload | ours in process (whole process) | peer in process (whole process) | peer call | ratio in process (whole, wall) | threads | peak ours | peak peer | goal |")
    print("|---|---|---|---|---|---|---|---|---|")
    if "hull" in only:
        for shape in ("circle", "disc", "clustered"):
            for size in (20000, 200000, 1000000):
                f = os.path.join(d, "hull_%s_%d.f64" % (shape, size))
                pair_rows("convex hull, %s %dk" % (shape, size // 1000),
                          Side([bench(b, "bench_hull_median"), "--hull", f], r"hull ([\d.]+) ms"),
                          Side([PY, os.path.join(HERE, "hull_peer.py"), f], r"hull ([\d.]+) ms"),
                          "scipy.spatial.ConvexHull(xy)", "1", 3, n)
    if "text" in only:
        for threads in (1, cores):
            pair_rows("text, 1M rows (51 MB) into a point set",
                      Side([bench(b, "bench_text_table_read"), "--points", POINTS, str(threads), "3"], r"best ([\d.]+) ms"),
                      Side([R, os.path.join(HERE, "read_csv_fread.R"), POINTS, str(threads), "3"], r"best ([\d.]+) ms"),
                      'setDTthreads(%d); fread(FILE, select = c("x", "y", "weight", "time"))' % threads, str(threads), 1, n)
    if "rows" in only:
        f = os.path.join(d, "haversine_100000.f64")
        pair_rows("great-circle rows, 16 x 100k pairs (best of 100)",
                  Side([bench(b, "bench_distance_rows"), "--rows", f, "100"], r"best ([\d.]+) ms"),
                  Side([PY, os.path.join(HERE, "haversine_numpy.py"), f, "100"], r"best ([\d.]+) ms", one_thread_env()),
                  "numpy haversine, terms once, in place (haversine_numpy.py)", "1", 2, n)
    if "ripley" in only:
        for workers in (1, cores):
            f = os.path.join(d, "ripley_10000.f64")
            pair_rows("Ripley's K pair counts, 10k clustered points, 100 bins",
                      Side([bench(b, "bench_distance"), "--ripley-counts", f, str(workers)], r"workers=\d+: ([\d.]+) ms", workers_env(workers)),
                      Side([R, os.path.join(HERE, "ripley_peer.R"), "counts", f], r"n=\d+: ([\d.]+) ms"),
                      'Kest(X, r = r, correction = "none")', str(workers), 3, n)
            f = os.path.join(d, "ripley_2000.f64")
            pair_rows("Ripley's K routine, 2,000 points, 99 simulation runs",
                      Side([bench(b, "bench_distance"), "--ripley-routine", f, "99", str(workers)], r"workers=\d+: ([\d.]+) ms", workers_env(workers)),
                      Side([R, os.path.join(HERE, "ripley_peer.R"), "envelope", f], r"nsim=\d+: ([\d.]+) ms"),
                      'envelope(X, Kest, nsim = 99, correction = "border")', str(workers), 3, n)
    if "kmeans" in only:
        f = os.path.join(d, "kmeans_100000.f64")
        pair_rows("K-means, 100k points, k = 10, one start",
                  Side([bench(b, "bench_hotspots2"), "--kmeans", f], r"routine ([\d.]+) ms", workers_env(1)),
                  Side([PY, os.path.join(HERE, "kmeans_reference.py"), "--once", f], r"fit ([\d.]+) ms", one_thread_env()),
                  "KMeans(n_clusters=10, n_init=1, random_state=0).fit(xy)", "1", 3, n)
    if "nnh" in only:
        f = os.path.join(d, "nnh_20000.f64")
        peer = Side([PY, os.path.join(HERE, "nnh_reference.py"), "--pairs", f], r"pairs=\d+ ([\d.]+) ms")
        call = "cKDTree(xy).query_pairs(r=T, output_type='ndarray')"
        for workers in (1, cores):
            pair_rows("NNH pairs within T, 20k clustered points",
                      Side([bench(b, "bench_hotspots_nnh"), "--nnh-pairs", f], r"grid=\d+ ([\d.]+) ms", workers_env(workers)),
                      peer, call, str(workers), 1, n)
            pair_rows("NNH routine, the whole first order (and the orders after it)",
                      Side([bench(b, "bench_hotspots_nnh"), "--nnh", f, str(workers)], r"all=\d+ ([\d.]+) ms", workers_env(workers)),
                      peer, call + " (the pairs alone)", str(workers), 3, n)
    if "workers" in only:
        # The local statistics' simulation runs on 1 and on every worker.
        out_path = os.path.join(d, "zones.json")
        run([bench(b, "bench_zones"), "--benchmark_filter=BM_Local(Moran|G)/2000/99/(1|%d)/" % cores,
             "--benchmark_out=" + out_path, "--benchmark_out_format=json", "--benchmark_repetitions=%d" % n])
        with open(out_path) as f:
            report = json.load(f)
        runs = {}
        for row in report["benchmarks"]:
            if row.get("run_type") != "aggregate":
                runs.setdefault(row["run_name"], []).append(row["real_time"])
        times = {name: statistics.median(values) for name, values in runs.items()}
        for stat in ("Moran", "G"):
            one = [v for k, v in times.items() if k.startswith("BM_Local%s/2000/99/1/" % stat)]
            all_ = [v for k, v in times.items() if k.startswith("BM_Local%s/2000/99/%d/" % (stat, cores))]
            if one and all_:
                print("| local %s, 2,000 zones, 99 runs: 1 worker against %d | %.1f ms on %d | %.1f ms on 1 | the routine itself on one worker | %.2f | 1, %d | | | 5x: %s |"
                      % (stat, cores, all_[0], cores, one[0], one[0] / all_[0], cores, "met" if one[0] / all_[0] >= 5 else "not met"), flush=True)
    if "chain" in only:
        f = os.path.join(d, "nb2000.csv")
        pair_rows("Poisson-Gamma chain, N = 2,000, k = 5, 5,500 iterations",
                  Side([bench(b, "bench_mcmc_regression"), "--chain"], r"chain: ([\d.]+) s,"),
                  Side([R, os.path.join(HERE, "poisson_gamma_jags.R"), f], r"jags: ([\d.]+) s,"),
                  "JAGS 4 through rjags (poisson_gamma_jags.R)", "1", 3, 1)
    print()
    print("Load average at the end: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    sys.exit(main())
