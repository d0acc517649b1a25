#!/usr/bin/python3
"""Peer of bench_mode_split: the same mode split with scipy and numpy.

    bench_mode_split --export DIR              # once: both networks, zones
    mode_split_bench.py --data DIR             # the split, timed whole

For each of the two networks (Drive: lengths in miles; Bus: minutes) the 300
zones are snapped to their nearest nodes (scipy.spatial.cKDTree) and
scipy.sparse.csgraph.dijkstra(csr, directed=True, indices=zone nodes,
return_predecessors=True) gives the skim: access leg + path + egress leg
(legs times the network's access factor; a zone pair on one node: the
straight distance from the first zone to that node plus the egress leg),
and the path node counts from the predecessors (walked for all destinations
at once). Then the five modes' values and shares in numpy: Walk 0.0366
exp(-4.95 x) per mile, Bicycle 0.5 - 0.02 x per kilometre, Train lognormal
(6, 2, 12.31) per kilometre on straight lines (0 replaced by a quarter of
the unit); Drive 0.05 exp(-0.10656 x) and Bus 0.02 exp(-0.05 x) on their
skims, 0 for pairs closer than 0.5 mile (Drive) or 0.5 minute at 25 miles
per hour (Bus) and for paths of fewer than 4 nodes. Prints the time, the
trips per mode (to compare with the program's) and the peak memory.
"""
import argparse
import os
import resource
import time

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra
from scipy.spatial import cKDTree

MILE = 1609.344
KM = 1000.0
ROOT_TWO_PI = np.sqrt(6.2831854)


def load_network(folder, name):
    arcs = np.fromfile(os.path.join(folder, name + "_arcs.i32"), dtype=np.int32)
    n, m = int(arcs[0]), int(arcs[1])
    tails, heads = arcs[2:2 + m], arcs[2 + m:2 + 2 * m]
    lengths = np.fromfile(os.path.join(folder, name + "_lengths.f64"), dtype=np.float64)
    graph = csr_matrix((lengths, (tails, heads)), shape=(n, n))
    nodes = np.fromfile(os.path.join(folder, name + "_nodes.f64"), dtype=np.float64).reshape(-1, 2)
    access = float(np.fromfile(os.path.join(folder, name + "_access.f64"), dtype=np.float64)[0])
    return graph, nodes, access


def skim(graph, nodes, access, zones):
    legs, snapped = cKDTree(nodes).query(zones)
    legs = legs * access
    cost, pred = dijkstra(graph, directed=True, indices=snapped, return_predecessors=True)
    d = cost[:, snapped]
    reached = np.isfinite(d) & (snapped[:, None] != snapped[None, :])
    straight = access * np.sqrt(((zones[:, None, :] - nodes[snapped][None, :, :]) ** 2).sum(axis=2))
    dist = np.where(reached, legs[:, None] + np.where(reached, d, 0.0) + legs[None, :], straight + legs[None, :])
    # Node counts: every destination's predecessor chain walked at once.
    counts = np.zeros(d.shape, dtype=np.int64)
    for i in range(len(zones)):
        v = snapped.copy()
        c = np.ones(len(zones), dtype=np.int64)
        alive = v != snapped[i]
        c[alive & (pred[i, v] < 0)] = 0
        alive &= pred[i, v] >= 0
        while alive.any():
            v = np.where(alive, pred[i, v], v)
            c += alive
            alive &= v != snapped[i]
        counts[i] = c
    del cost, pred
    return dist, counts


def lognormal(x, mean, sd, coefficient):
    x2 = x * x
    safe = np.where(x2 == 0.0, 1.0, x2)
    l = np.log(safe) - mean
    v = coefficient / (ROOT_TWO_PI * sd) * np.exp(-(l * l) / (2 * sd * sd)) / safe
    return np.where(x2 == 0.0, 0.0, v)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    args = parser.parse_args()
    zones = np.fromfile(os.path.join(args.data, "zones.f64"), dtype=np.float64).reshape(-1, 2)
    drive_net = load_network(args.data, "drive")
    bus_net = load_network(args.data, "bus")
    start = time.perf_counter()
    n = len(zones)
    i, j = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    trips = 1.0 + (i * 7 + j * 13) % 10
    d = np.sqrt(((zones[:, None, :] - zones[None, :, :]) ** 2).sum(axis=2))
    values = []
    for unit, f in ((MILE, lambda x: 0.0366 * np.exp(-4.95 * x)), (KM, lambda x: np.maximum(0.0, 0.5 - 0.02 * x))):
        values.append(f(np.where(d == 0.0, 0.25 * unit, d) / unit))
    for (graph, nodes, access), f, u in ((drive_net, lambda x: 0.05 * np.exp(-0.10656 * x), 0.5 * MILE),
                                         (bus_net, lambda x: 0.02 * np.exp(-0.05 * x), MILE * 0.5 * 25.0 / 60.0)):
        dist, counts = skim(graph, nodes, access, zones)
        values.append(np.where((d < u) | (counts < 4), 0.0, f(dist)))
    values.append(lognormal(np.where(d == 0.0, 0.25 * KM, d) / KM, 6.0, 2.0, 12.31))
    S = sum(values)
    ok = S != 0.0
    shares = [np.where(ok, v / np.where(ok, S, 1.0) * trips, 0.0) for v in values]
    T = sum(shares)
    shares = [np.where(T != 0.0, s * trips / np.where(T != 0.0, T, 1.0), 0.0) for s in shares]
    elapsed = time.perf_counter() - start
    # Walk, Bicycle, Drive, Bus, Train: the program's mode order.
    sums = [float(s.sum()) for s in shares]
    print("scipy/numpy: %d x %d zones, 5 modes (2 networks of %d nodes): %.3f s, peak RSS %.0f MB"
          % (n, n, drive_net[0].shape[0], elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0))
    print("trips per mode: " + " ".join("%.6f" % s for s in sums))


if __name__ == "__main__":
    main()
