#!/usr/bin/python3
"""The network assignment benchmark in one run: the program's routine
(bench_assignment --routine, all cores unless --threads), Boost Graph's
Dijkstra per origin node with a predecessor walk per pair (bench_assignment
--boost, one thread) and the numpy reference below, on the street-network
benchmark's 100,000-node grid with a 500 x 500 trip table (250,000 pairs),
top 100 routes.

    /usr/bin/python3 tools/bench/assignment_bench.py --build build [--threads N]

The numpy reference is the check of tools/verify/assignment_reference.py at
this size: scipy.sparse.csgraph.dijkstra(csr, directed=True,
indices=origin_nodes, return_predecessors=True) in blocks of 50 origins,
every pair's predecessors walked (all destinations of an origin at once),
volumes added with numpy.add.at per link id; the pairs' nodes are the
program's snapping (exported), trips of 0 or less load nothing. It prints
each peer's time, the checksums (sum of volume x link length, sum of
volumes: equal to the program's within 1e-9 relative), the peak memory and
the ratio of the best peer's time to the program's.
"""
import argparse
import os
import re
import resource
import subprocess
import tempfile
import time

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra


def numpy_reference(folder):
    tails = np.fromfile(os.path.join(folder, 'assign_from.i32'), dtype=np.int32)
    heads = np.fromfile(os.path.join(folder, 'assign_to.i32'), dtype=np.int32)
    lengths = np.fromfile(os.path.join(folder, 'assign_lengths.f64'), dtype=np.float64)
    n = len(np.fromfile(os.path.join(folder, 'assign_nodes.f64'), dtype=np.float64)) // 2
    pairs = np.fromfile(os.path.join(folder, 'assign_pairs.f64'), dtype=np.float64).reshape(-1, 5)
    snapped = np.fromfile(os.path.join(folder, 'assign_snapped.i32'), dtype=np.int32).reshape(-1, 2)
    start = time.perf_counter()
    links = np.arange(len(tails))
    # Both directions of every link (the grid has no parallel links).
    u = np.concatenate([tails, heads]).astype(np.int64)
    v = np.concatenate([heads, tails]).astype(np.int64)
    ids = np.concatenate([links, links])
    graph = csr_matrix((np.concatenate([lengths, lengths]), (u, v)), shape=(n, n))
    keys = u * n + v
    order = np.argsort(keys)
    keys, ids = keys[order], ids[order]
    volumes = np.zeros(len(tails))
    trips = pairs[:, 4]
    load = trips > 0
    origins = np.unique(snapped[load, 0])
    by_origin = {}
    for k in np.nonzero(load)[0]:
        pass
    loading = np.nonzero(load)[0]
    sort = np.argsort(snapped[loading, 0], kind='stable')
    loading = loading[sort]
    bounds = np.searchsorted(snapped[loading, 0], origins)
    bounds = np.append(bounds, len(loading))
    for b in range(0, len(origins), 50):
        block = origins[b:b + 50]
        _, pred = dijkstra(graph, directed=True, indices=block, return_predecessors=True)
        for r, s in enumerate(block):
            members = loading[bounds[b + r]:bounds[b + r + 1]]
            p = pred[r]
            # The link into every node from its predecessor.
            reached = p >= 0
            into = np.full(n, -1)
            into[reached] = ids[np.searchsorted(keys, p[reached].astype(np.int64) * n + np.nonzero(reached)[0])]
            cur = snapped[members, 1].astype(np.int64)
            t = trips[members]
            active = (cur != s) & (p[cur] >= 0)
            cur, t = cur[active], t[active]
            while len(cur):
                np.add.at(volumes, into[cur], t)
                cur = p[cur].astype(np.int64)
                keep = cur != s
                cur, t = cur[keep], t[keep]
    seconds = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
    print('numpy: %.3f s on 1 thread, volume x length %.10e, volumes %.10e, peak %d MB'
          % (seconds, float(volumes @ lengths), float(volumes.sum()), peak))
    return seconds, float(volumes @ lengths), float(volumes.sum())


def run(program, *args):
    out = subprocess.run([program, *args], capture_output=True, text=True, check=True).stdout
    print(out.strip())
    m = re.search(r': ([0-9.]+) s on (\d+) threads, volume x length ([0-9.e+-]+), volumes ([0-9.e+-]+), peak (\d+) MB',
                  out)
    return float(m.group(1)), int(m.group(2)), float(m.group(3)), float(m.group(4)), int(m.group(5))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default='build')
    parser.add_argument('--threads', type=int, default=0)
    args = parser.parse_args()
    program = os.path.join(args.build, 'bench', 'bench_assignment')
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([program, '--export', folder], check=True, capture_output=True)
        ours = run(program, '--routine', folder, str(args.threads))
        loads = run(program, '--loads', folder, str(args.threads))
        boost = run(program, '--boost', folder)
        peer = numpy_reference(folder)
    for name, weighted, total in (('boost', boost[2], boost[3]), ('numpy', peer[1], peer[2])):
        agree = abs(weighted - ours[2]) <= 1e-9 * abs(ours[2]) and abs(total - ours[3]) <= 1e-9 * abs(ours[3])
        print('%s checksums %s the routine\'s' % (name, 'equal' if agree else 'DIFFER FROM'))
    best = min(boost[0], peer[0])
    print('routine %.3f s on %d threads (loads alone %.3f s), best peer %.3f s: ratio %.2f; peak %d MB; load average %s'
          % (ours[0], ours[1], loads[0], best, best / ours[0], ours[4], ' '.join(open('/proc/loadavg').read().split()[:3])))


if __name__ == '__main__':
    main()
