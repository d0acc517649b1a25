#!/usr/bin/python3
"""Text into a point set beside data.table's fread (and, where given, the
former code's build), as whole processes in turn on the same CPU set: each
round runs ours, the former build's and fread once, a pause before each.

    tools/bench/read_csv_rounds.py [--build build-bench] [--former BUILD]
        [--file /tmp/zentrafel-bench-points.csv] [--threads 1] [--repeat 1]
        [--rounds 7] [--cpus 7] [--pause 3] [--no-fread]

Each process reads the file --repeat times (1: a single read in a fresh
process, what a user meets; 5: the best of five) with --threads threads
(bench_text_table_read --points FILE THREADS REPEAT, read_csv_fread.R FILE
THREADS REPEAT) and prints its best time; this script keeps the resident
peak of each. Prints every round, then per program the median and range of
the times, the median peak, and the medians of the rounds' ratios of the
others' times to ours (above 1 we are faster). --no-fread leaves fread out
(a file whose columns are not named as the benchmark's, such as
whole_program_bench.py's incidents).
"""
import argparse
import os
import re
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv):
    """Runs a whole process; returns its best time in ms and its resident peak in MiB."""
    child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = child.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(child.pid, 0)
    found = re.search(r"best ([\d.]+) ms", out)
    if status != 0 or not found:
        raise SystemExit("%s failed:\n%s" % (" ".join(argv), out))
    return float(found.group(1)), usage.ru_maxrss / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--former")
    parser.add_argument("--file", default="/tmp/zentrafel-bench-points.csv")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cpus", default="7")
    parser.add_argument("--pause", type=float, default=3.0)
    parser.add_argument("--no-fread", action="store_true")
    args = parser.parse_args()

    pin = ["taskset", "-c", args.cpus]
    shared = [args.file, str(args.threads), str(args.repeat)]
    programs = [("ours", pin + [os.path.join(args.build, "bench", "bench_text_table_read"), "--points"] + shared)]
    if args.former:
        programs.append(
            ("former", pin + [os.path.join(args.former, "bench", "bench_text_table_read"), "--points"] + shared))
    if not args.no_fread:
        programs.append(("fread", pin + ["/usr/bin/Rscript", os.path.join(HERE, "read_csv_fread.R")] + shared))

    print("Load average at the start: %.1f %.1f %.1f; cpus %s, %d threads, best of %d" %
          (os.getloadavg() + (args.cpus, args.threads, args.repeat)))
    times = {name: [] for name, _ in programs}
    peaks = {name: [] for name, _ in programs}
    for r in range(args.rounds):
        line = []
        for name, argv in programs:
            time.sleep(args.pause)
            ms, peak = run(argv)
            times[name].append(ms)
            peaks[name].append(peak)
            line.append("%s %.1f ms (%.1f MiB)" % (name, ms, peak))
        print("round %d (load %.1f): %s" % (r + 1, os.getloadavg()[0], ", ".join(line)))
    print("Load average at the end: %.1f %.1f %.1f" % os.getloadavg())
    for name, _ in programs:
        t = times[name]
        print("%-6s %.1f ms (%.1f-%.1f), peak %.1f MiB" %
              (name, statistics.median(t), min(t), max(t), statistics.median(peaks[name])))
    for name, _ in programs[1:]:
        ratios = [theirs / ours for theirs, ours in zip(times[name], times["ours"])]
        print("%s / ours: %.2f (%.2f-%.2f)" % (name, statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
