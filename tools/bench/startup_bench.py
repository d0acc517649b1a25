#!/usr/bin/python3
"""The program's start alone: a scripted session (offscreen) that loads a
parameter file and quits, each run a whole process, ours and another build's
program (the former code) in turn on the same CPU set.

    tools/bench/startup_bench.py [--build build] [--former BUILD] [--runs 9]
        [--cpus 4-7] [--data /tmp/zentrafel-start] [--workers 4]

Writes in --data a parameter file (the primary file and a kernel density
section, as tools/bench/whole_program_bench.py writes them, naming a small
incidents file of three rows) and the script. Prints per run and as
medians (with ranges) the wall and processor seconds and the resident peak,
and the median of the runs' ratios of the former code's wall time to ours.
"""
import argparse
import os
import statistics

import whole_program_bench as whole

SCRIPT = """# the start alone: the window, its pages, the parameters; then quit
load {param}
quit
"""


def prepare(data):
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "incidents.txt"), "w") as f:
        f.write("ID,X,Y,WEIGHT,INTENSITY,DAY\n1,2140000.0,610000.0,1,1,1\n"
                "2,2150000.0,620000.0,2,3,40\n3,2160000.0,630000.0,3,5,90\n")
    param = os.path.join(data, "start.param")
    with open(param, "w") as f:
        f.write(whole.PRIMARY.format(data=data, columns=30) + whole.KERNEL.format(out=os.path.join(data, "out")))
    script = os.path.join(data, "start.script")
    with open(script, "w") as f:
        f.write(SCRIPT.format(param=param))
    return script


def summary(name, runs):
    walls = [r[0] for r in runs]
    return "%s: %.3f s wall (%.3f-%.3f), %.3f s cpu, peak %.1f-%.1f MiB" % (
        name, statistics.median(walls), min(walls), max(walls), statistics.median(r[1] for r in runs),
        min(r[2] for r in runs), max(r[2] for r in runs))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--former", default="", help="another build folder whose program runs in turn with ours")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--cpus", default="4-7", help="taskset's CPU list ('' for none)")
    ap.add_argument("--data", default="/tmp/zentrafel-start")
    ap.add_argument("--workers", type=int, default=4, help="ZENTRAFEL_WORKERS of the runs")
    args = ap.parse_args()
    ours = os.path.abspath(os.path.join(args.build, "app", "zentrafel"))
    former = os.path.abspath(os.path.join(args.former, "app", "zentrafel")) if args.former else None
    script = prepare(os.path.abspath(args.data))
    runs, formerRuns = [], []
    for i in range(args.runs):
        runs.append(whole.run(ours, script, args.workers, args.cpus))
        line = "run %d: ours %.3f s wall, %.3f s cpu, %.1f MiB" % ((i + 1, ) + runs[-1])
        if former:
            formerRuns.append(whole.run(former, script, args.workers, args.cpus))
            line += "; former %.3f s wall, %.3f s cpu, %.1f MiB" % formerRuns[-1]
        print(line, flush=True)
    print(summary("ours", runs))
    if former:
        print(summary("former", formerRuns))
        ratios = [f[0] / o[0] for f, o in zip(formerRuns, runs)]
        print("former/ours wall ratio %.2f (%.2f-%.2f)" % (statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
