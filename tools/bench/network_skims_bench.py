#!/usr/bin/python3
"""Peer of bench_network_skims: scipy's shortest paths on the same grid.

    bench_network_skims --export DIR          # once: links, origins, zones
    network_skims_bench.py --data DIR --trees # 1,000 origins to every node
    network_skims_bench.py --data DIR --zones # the 300 x 300 zone matrix

--trees runs scipy.sparse.csgraph.dijkstra(csr, directed=True, indices=...)
from the benchmark's 1,000 origin nodes (in blocks of 100 origins, so that
the 1,000 x 100,000 result is never held whole) and sums the distances.
--zones snaps the 300 zones to their nearest nodes (scipy.spatial.cKDTree),
runs dijkstra from the zones' nodes, and adds the access and egress legs as
the program does (a zone pair on one node, or on nodes without a path: the
straight distance from the first zone to the second zone's node plus the
egress leg). Both print the sum as a checksum to compare with the program's.
"""
import argparse
import os

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra
from scipy.spatial import cKDTree


def load(folder):
    arcs = np.fromfile(os.path.join(folder, "skim_arcs.i32"), dtype=np.int32)
    n, m = int(arcs[0]), int(arcs[1])
    tails, heads = arcs[2:2 + m], arcs[2 + m:2 + 2 * m]
    lengths = np.fromfile(os.path.join(folder, "skim_lengths.f64"), dtype=np.float64)
    # The grid has no parallel links; a csr matrix would sum them.
    graph = csr_matrix((lengths, (tails, heads)), shape=(n, n))
    nodes = np.fromfile(os.path.join(folder, "skim_nodes.f64"), dtype=np.float64).reshape(-1, 2)
    zones = np.fromfile(os.path.join(folder, "skim_zones.f64"), dtype=np.float64).reshape(-1, 2)
    origins = np.fromfile(os.path.join(folder, "skim_origins.i32"), dtype=np.int32)
    return graph, nodes, zones, origins


def trees(graph, origins):
    total = 0.0
    for start in range(0, len(origins), 100):
        d = dijkstra(graph, directed=True, indices=origins[start:start + 100])
        total += float(d[np.isfinite(d)].sum())
    print("trees: %d origins x %d nodes, sum %.10e" % (len(origins), graph.shape[0], total))


def zones(graph, nodes, zones_xy):
    legs, snapped = cKDTree(nodes).query(zones_xy)
    d = dijkstra(graph, directed=True, indices=snapped)[:, snapped]
    reached = np.isfinite(d) & (snapped[:, None] != snapped[None, :])
    straight = np.sqrt(((zones_xy[:, None, :] - nodes[snapped][None, :, :]) ** 2).sum(axis=2))
    skim = np.where(reached, legs[:, None] + np.where(reached, d, 0.0) + legs[None, :], straight + legs[None, :])
    print("zones: %d x %d, sum %.10e" % (len(zones_xy), len(zones_xy), float(skim.sum())))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--trees", action="store_true")
    parser.add_argument("--zones", action="store_true")
    args = parser.parse_args()
    graph, nodes, zones_xy, origins = load(args.data)
    if args.trees:
        trees(graph, origins)
    if args.zones:
        zones(graph, nodes, zones_xy)


if __name__ == "__main__":
    main()
