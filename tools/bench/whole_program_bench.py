#!/usr/bin/python3
"""The program as a whole on 1,000,000 incidents: kernel density and
nearest-neighbour analysis run by a scripted session (offscreen), on one
worker and on four, as whole processes in turn on the same CPU set.

    tools/bench/whole_program_bench.py [--build build] [--data /tmp/zentrafel-whole]
        [--pairs 5] [--cpus 4-7] [--workers 1,4] [--only kernel,nna] [--columns 30]
        [--former BUILD] [--dbase]

Writes once, in --data: "incidents.txt" (1,000,000 rows of ID, X, Y, WEIGHT,
INTENSITY, DAY in feet, clustered around 40 centres in a 30,000 ft square,
seeded), a parameter file and a script for each routine:

    kernel  Interpolation I, single kernel density of the primary file:
            quartic, adaptive bandwidth (25 incidents), absolute densities,
            on a 30 x 30 reference grid (--columns), written as an ASCII grid
    nna     Distance Analysis I, nearest-neighbour analysis, K = 5, with the
            rectangle's border correction, its table written as dBase

With --dbase the incidents are read from "incidents.dbf" (the same rows as a
dBase table, written once from the text file), record by record on one
thread as the table readers read, instead of the text file.

Each pair runs the routine on every worker count in turn (ZENTRAFEL_WORKERS,
taskset -c CPUS), each a whole process; prints per run and as medians the
wall and processor seconds, the cores busy (processor / wall), the resident
peak, and the ratio of one worker's wall time to each count's (the median of
the pairs' ratios). The runs' reports go to --data/out/<routine>-<workers>;
the first pair's are compared between the worker counts (they must be the
same). With --former, the program of another build folder (the former code)
runs too, after ours on each worker count, writing to --data/out/<routine>-
<workers>-former; the medians of the pairs' ratios of its wall time to ours
are printed, and the first pair's reports must be the same as ours.
"""
import argparse
import filecmp
import os
import random
import statistics
import struct
import subprocess
import sys
import time

ROWS = 1_000_000
LOWER_LEFT = (2135000.0, 605000.0)
SIDE = 30000.0

PRIMARY = """[Primary File]
filecount=1
filename0={data}/incidents.txt
filetype0=0
filecols0=6
filehdrs0=1
filesep0=,
filetab0=
var0file=0
var0col=1
var1file=0
var1col=2
var2file=0
var2col=3
var3file=0
var3col=4
var4file=-1
var4col=-1
var5file=-1
var5col=-1
var6file=0
var6col=5
coordtype=1
dataunit=1
timeunit=1

[Reference File]
inputsource=1
lowerleftX=2135000
lowerleftY=605000
upperrightX=2165000
upperrightY=635000
cellspec=1
columns={columns}

"""

def section(name, keys):
    """A parameter file's section: its name, then key=value lines."""
    return "[%s]\n" % name + "".join("%s=%s\n" % kv for kv in keys)


# Kernel density of the primary file alone: quartic (2), adaptive (0) on 25
# incidents, absolute densities, the grid written as an ASCII grid (64).
KERNEL = section("Interpolation I", [
    ("singleout_filetype", 64), ("singleout_selection", 1), ("singleout_filename", "{out}/kernel.asc"),
    ("CalcKernelRatio", 0), ("CalcKernelSingle", 1), ("HasPriFile", 1), ("HasSecFile", 0),
    ("KernelSingleEnableFile", 1), ("KernelSingleIntensity", 0), ("KernelSingleWeight", 0),
    ("KernelSingleInterval", 0.5), ("KernelSingleMinSample", 25), ("KernelSingleBandwidth", 0),
    ("KernelSingleCalculate", 0), ("KernelSingleFile", 0), ("KernelSingleMethod", 2),
    ("KernelSingleOutUnit", 0), ("KernelSingleUnit", 0)])

# Nearest-neighbour analysis, K = 5, the rectangle's border correction, the
# table written as dBase (128).
NNA = section("Distance Analysis I", [
    ("nnaout_filetype", 128), ("nnaout_selection", 1), ("nnaout_filename", "{out}/nna.dbf"),
    ("calcnna", 1), ("calcripleyk", 0), ("calcassignprim", 0), ("maxpoints", 5), ("nnabordercorrection", 1)])

ROUTINES = {
    # name: (page, the page's section)
    "kernel": ("Interpolation I", KERNEL),
    "nna": ("Distance Analysis I", NNA),
}

SCRIPT = """# {name} on {rows} incidents, then the result pages saved
load {param}
select {page}
compute
wait 3600
save-results {out}
quit
"""


def write_incidents(path):
    """1,000,000 incidents around 40 centres, a quarter of them uniform."""
    rng = random.Random(79)
    centres = [
        (LOWER_LEFT[0] + rng.uniform(0.1, 0.9) * SIDE, LOWER_LEFT[1] + rng.uniform(0.1, 0.9) * SIDE,
         rng.uniform(300.0, 2500.0)) for _ in range(40)
    ]
    lines = ["ID,X,Y,WEIGHT,INTENSITY,DAY\n"]
    for i in range(1, ROWS + 1):
        if rng.random() < 0.25:
            x = LOWER_LEFT[0] + rng.random() * SIDE
            y = LOWER_LEFT[1] + rng.random() * SIDE
        else:
            # Drawn again until inside the square (none piled on its edges).
            cx, cy, s = centres[rng.randrange(len(centres))]
            while True:
                x, y = rng.gauss(cx, s), rng.gauss(cy, s)
                if 0.0 <= x - LOWER_LEFT[0] <= SIDE and 0.0 <= y - LOWER_LEFT[1] <= SIDE:
                    break
        lines.append("%d,%.1f,%.1f,%d,%d,%d\n" % (i, x, y, rng.randint(1, 5), rng.randint(1, 9),
                                                  rng.randint(1, 365)))
    tmp = path + ".part"
    with open(tmp, "w") as f:
        f.writelines(lines)
    os.replace(tmp, path)


def write_dbase(text, path):
    """The text file's rows as a dBase III table of numeric fields."""
    fields = [("ID", 8, 0), ("X", 10, 1), ("Y", 9, 1), ("WEIGHT", 3, 0), ("INTENSITY", 3, 0), ("DAY", 4, 0)]
    with open(text) as f:
        count = sum(1 for _ in f) - 1
    record = 1 + sum(width for _, width, _ in fields)
    header = struct.pack("<BBBBIHH20x", 3, 126, 12, 14, count, 32 + 32 * len(fields) + 1, record)
    for name, width, decimals in fields:
        header += struct.pack("<11sc4xBB14x", name.encode(), b"N", width, decimals)
    tmp = path + ".part"
    with open(text) as f, open(tmp, "wb") as out:
        out.write(header + b"\r")
        next(f)
        for line in f:
            row = line.rstrip("\n").split(",")
            out.write((" " + "".join(("%.*f" % (decimals, float(value))).rjust(width)
                                     for (_, width, decimals), value in zip(fields, row))).encode())
        out.write(b"\x1a")
    os.replace(tmp, path)


def prepare(data, names, workers, columns, former=False, dbase=False):
    os.makedirs(data, exist_ok=True)
    incidents = os.path.join(data, "incidents.txt")
    if not os.path.exists(incidents):
        print("writing %s" % incidents, file=sys.stderr)
        write_incidents(incidents)
    primary = PRIMARY.format(data=data, columns=columns)
    if dbase:
        table = os.path.join(data, "incidents.dbf")
        if not os.path.exists(table):
            print("writing %s" % table, file=sys.stderr)
            write_dbase(incidents, table)
        primary = primary.replace("filename0=%s\nfiletype0=0" % incidents, "filename0=%s\nfiletype0=1" % table)
    scripts = {}
    for name in names:
        page, section = ROUTINES[name]
        for n in workers:
            for suffix in ["", "-former"] if former else [""]:
                stem = "%s-%d%s%s" % (name, n, "-dbase" if dbase else "", suffix)
                out = os.path.join(data, "out", stem)
                os.makedirs(out, exist_ok=True)
                param = os.path.join(data, stem + ".param")
                with open(param, "w") as f:
                    f.write(primary + section.format(out=out))
                script = os.path.join(data, stem + ".script")
                with open(script, "w") as f:
                    f.write(SCRIPT.format(name=name, rows=ROWS, param=param, page=page, out=out))
                scripts[(name, n, suffix)] = (script, out)
    return scripts


def run(program, script, workers, cpus):
    """One whole process: wall and processor seconds, resident peak in MiB."""
    env = dict(os.environ)
    env.update({"ZENTRAFEL_SCRIPT": script, "ZENTRAFEL_WORKERS": str(workers), "QT_QPA_PLATFORM": "offscreen"})
    argv = ["taskset", "-c", cpus, program] if cpus else [program]
    start = time.perf_counter()
    child = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = child.stdout.read().decode(errors="replace")
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise SystemExit("%s (%d workers) failed with %d:\n%s" % (script, workers, status, out))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def compared(line):
    """Whether a report line is the same in every run of the same settings."""
    low = line.lower()
    return "time" not in low and "date" not in low and not line.lstrip().startswith(("File written", "File not written"))


def same_results(a, b):
    """The result pages of two runs, the same text (the run's times aside, and
    the files each run wrote, which lie in its own folder)."""
    for name in sorted(os.listdir(a)):
        pa, pb = os.path.join(a, name), os.path.join(b, name)
        if not os.path.isfile(pa) or name.endswith(".png"):
            continue
        if filecmp.cmp(pa, pb, shallow=False):
            continue
        with open(pa, errors="replace") as fa, open(pb, errors="replace") as fb:
            la = [l for l in fa if compared(l)]
            lb = [l for l in fb if compared(l)]
        if la != lb:
            return name
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--data", default="/tmp/zentrafel-whole")
    ap.add_argument("--pairs", type=int, default=5)
    ap.add_argument("--cpus", default="4-7", help="taskset's CPU list ('' for none)")
    ap.add_argument("--workers", default="1,4")
    ap.add_argument("--only", default="kernel,nna")
    ap.add_argument("--columns", type=int, default=30, help="the reference grid's columns")
    ap.add_argument("--former", default="", help="another build folder whose program runs in turn with ours")
    ap.add_argument("--dbase", action="store_true", help="read the incidents from a dBase table")
    args = ap.parse_args()

    program = os.path.abspath(os.path.join(args.build, "app", "zentrafel"))
    former = os.path.abspath(os.path.join(args.former, "app", "zentrafel")) if args.former else None
    data = os.path.abspath(args.data)
    names = [n for n in args.only.split(",") if n]
    workers = [int(w) for w in args.workers.split(",")]
    scripts = prepare(data, names, workers, args.columns, former is not None, args.dbase)
    print("load average at the start: %.1f %.1f %.1f" % os.getloadavg())
    for name in names:
        runs = {n: [] for n in workers}
        ratios = {n: [] for n in workers}
        formerRuns = {n: [] for n in workers}
        for p in range(args.pairs):
            for n in workers:
                wall, cpu, peak = run(program, scripts[(name, n, "")][0], n, args.cpus)
                runs[n].append((wall, cpu, peak))
                print("%s pair %d, %d worker(s): %.2f s wall, %.2f s cpu (%.2f cores), %.1f MiB"
                      % (name, p + 1, n, wall, cpu, cpu / wall, peak), flush=True)
                if former:
                    wall, cpu, peak = run(former, scripts[(name, n, "-former")][0], n, args.cpus)
                    formerRuns[n].append((wall, cpu, peak))
                    print("%s pair %d, %d worker(s), former: %.2f s wall, %.2f s cpu (%.2f cores), %.1f MiB"
                          % (name, p + 1, n, wall, cpu, cpu / wall, peak), flush=True)
            for n in workers:
                ratios[n].append(runs[workers[0]][p][0] / runs[n][p][0])
            if p == 0:
                for n in workers[1:]:
                    differs = same_results(scripts[(name, workers[0], "")][1], scripts[(name, n, "")][1])
                    if differs:
                        raise SystemExit("%s: %s differs between %d and %d workers" % (name, differs,
                                                                                     workers[0], n))
                for n in workers if former else []:
                    differs = same_results(scripts[(name, n, "")][1], scripts[(name, n, "-former")][1])
                    if differs:
                        raise SystemExit("%s: %s differs from the former code's on %d workers" % (name, differs, n))
        for n in workers:
            wall = statistics.median(r[0] for r in runs[n])
            cpu = statistics.median(r[1] for r in runs[n])
            print("%s, %d worker(s): %.2f s wall (%.2f-%.2f), %.2f s cpu, %.2f cores busy, peak %.1f-%.1f MiB, "
                  "%d/%d wall ratio %.2f (%.2f-%.2f)" % (
                      name, n, wall, min(r[0] for r in runs[n]), max(r[0] for r in runs[n]), cpu, cpu / wall,
                      min(r[2] for r in runs[n]), max(r[2] for r in runs[n]), workers[0], n,
                      statistics.median(ratios[n]), min(ratios[n]), max(ratios[n])))
        for n in workers if former else []:
            wall = statistics.median(r[0] for r in formerRuns[n])
            speed = [f[0] / r[0] for f, r in zip(formerRuns[n], runs[n])]
            print("%s, %d worker(s), former: %.2f s wall (%.2f-%.2f), %.2f s cpu, peak %.1f-%.1f MiB, "
                  "former/ours wall ratio %.2f (%.2f-%.2f)" % (
                      name, n, wall, min(r[0] for r in formerRuns[n]), max(r[0] for r in formerRuns[n]),
                      statistics.median(r[1] for r in formerRuns[n]), min(r[2] for r in formerRuns[n]),
                      max(r[2] for r in formerRuns[n]), statistics.median(speed), min(speed), max(speed)))
    print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
