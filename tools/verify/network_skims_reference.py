#!/usr/bin/python3
"""Reference skims for the street-network tests.

Makes small random networks (jittered lattices with one-way links, links that
run neither way, parallel links, zero-cost links and a part that cannot be
reached), snaps origin and destination points to their nearest nodes by brute
force (scipy.spatial.distance.cdist, the first of equal distances), and
computes for every origin-destination pair:

  * the network distance: access leg + shortest path + egress leg, the legs
    multiplied by the network's access factor; when the destination's node is
    the origin's own or cannot be reached, the access leg goes straight to the
    destination's node (access factor x distance) plus the egress leg;
  * the path alone (0 in those two cases);
  * the number of nodes of the shortest path (1 on the origin's own node, 0
    without a path), or -1 where shortest paths of different node counts tie.

Shortest paths come from scipy.sparse.csgraph.dijkstra(csr, directed=True,
indices=origins) on the link list, parallel links reduced to their minimum
first (a csr matrix would sum them); a network with zero-cost links goes
through networkx's single_source_dijkstra instead (a sparse matrix cannot
hold a zero-cost link apart from no link). Ties are found with
networkx.all_shortest_paths.

Writes tests/data/distance/NetworkSkimsReference.inc (C++ initialisers the
test includes):

    /usr/bin/python3 tools/verify/network_skims_reference.py
"""
import math
import os
import sys

import networkx as nx
import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra
from scipy.spatial.distance import cdist

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "tests", "data", "distance", "NetworkSkimsReference.inc")


def lattice(rng, columns, rows, zero_share, cut_column, parallel, access_factor, name):
    """One fixture: edges (x1, y1, x2, y2, weight, fromFlag, toFlag) and queries."""
    xs = np.zeros((rows, columns))
    ys = np.zeros((rows, columns))
    for r in range(rows):
        for c in range(columns):
            # Coordinates on a 1/64 grid print exactly.
            xs[r, c] = round((c * 100.0 + rng.uniform(-20, 20)) * 64) / 64
            ys[r, c] = round((r * 100.0 + rng.uniform(-20, 20)) * 64) / 64
    flag_choices = [(0, 0), (0, 0), (0, 0), (0, 1), (1, 0), (1, 1)]
    edges = []

    def add(a, b):
        (r1, c1), (r2, c2) = a, b
        x1, y1, x2, y2 = xs[r1, c1], ys[r1, c1], xs[r2, c2], ys[r2, c2]
        length = math.hypot(x2 - x1, y2 - y1)
        weight = 0.0 if rng.uniform() < zero_share else length * rng.uniform(0.8, 1.6)
        flags = flag_choices[rng.randint(len(flag_choices))]
        edges.append((x1, y1, x2, y2, weight, flags[0], flags[1]))

    for r in range(rows):
        for c in range(columns):
            if c + 1 < columns and c + 1 != cut_column:
                add((r, c), (r, c + 1))
            if r + 1 < rows:
                add((r, c), (r + 1, c))
    for k in range(parallel):
        e = edges[rng.randint(len(edges))]
        edges.append((e[0], e[1], e[2], e[3], e[4] * rng.uniform(0.5, 1.5), 0, 0))

    lo_x, hi_x = xs.min() - 30, xs.max() + 30
    lo_y, hi_y = ys.min() - 30, ys.max() + 30
    origins = [(rng.uniform(lo_x, hi_x), rng.uniform(lo_y, hi_y)) for _ in range(7)]
    destinations = [(rng.uniform(lo_x, hi_x), rng.uniform(lo_y, hi_y)) for _ in range(9)]
    # Points on nodes: an origin and a destination sharing a node.
    origins.append((xs[1, 1], ys[1, 1]))
    destinations.append((xs[1, 1], ys[1, 1]))
    destinations.append((xs[rows - 1, columns - 1], ys[rows - 1, columns - 1]))
    return {"name": name, "access": access_factor, "edges": edges, "origins": origins, "destinations": destinations}


def solve(fx):
    # Nodes in order of first appearance, as the network numbers them.
    index = {}
    nodes = []
    for e in fx["edges"]:
        for p in ((e[0], e[1]), (e[2], e[3])):
            if p not in index:
                index[p] = len(nodes)
                nodes.append(p)
    n = len(nodes)
    arcs = {}
    for e in fx["edges"]:
        a, b = index[(e[0], e[1])], index[(e[2], e[3])]
        w = abs(e[4])
        dirs = {(0, 0): [(a, b), (b, a)], (0, 1): [(a, b)], (1, 0): [(b, a)]}.get((e[5], e[6]), [])
        for u, v in dirs:
            arcs[(u, v)] = min(arcs.get((u, v), math.inf), w)
    graph = nx.DiGraph()
    graph.add_nodes_from(range(n))
    for (u, v), w in arcs.items():
        graph.add_edge(u, v, weight=w)

    node_xy = np.array(nodes)
    h = fx["access"]

    def snap(points):
        d = cdist(np.array(points), node_xy)
        k = np.argmin(d, axis=1)  # the first of equal distances
        return k, d[np.arange(len(points)), k]

    onodes, odist = snap(fx["origins"])
    dnodes, ddist = snap(fx["destinations"])
    zero = any(w == 0 for w in arcs.values())
    if zero:
        costs = []
        for s in onodes:
            dist = nx.single_source_dijkstra_path_length(graph, int(s), weight="weight")
            costs.append([dist.get(t, math.inf) for t in range(n)])
        costs = np.array(costs)
    else:
        rows = [u for (u, v) in arcs]
        cols = [v for (u, v) in arcs]
        vals = [arcs[k] for k in arcs]
        csr = csr_matrix((vals, (rows, cols)), shape=(n, n))
        costs = dijkstra(csr, directed=True, indices=onodes)

    distance, path_only, counts = [], [], []
    for i, s in enumerate(onodes):
        ox, oy = fx["origins"][i]
        for j, t in enumerate(dnodes):
            cost = costs[i, t]
            reached = t != s and math.isfinite(cost)
            egress = h * ddist[j]
            if reached:
                distance.append(h * odist[i] + cost + egress)
                path_only.append(cost)
            else:
                tx, ty = nodes[t]
                distance.append(h * math.sqrt((ox - tx) ** 2 + (oy - ty) ** 2) + egress)
                path_only.append(0.0)
            if t == s:
                counts.append(1)
            elif not reached:
                counts.append(0)
            else:
                lengths = {len(p) for p in nx.all_shortest_paths(graph, int(s), int(t), weight="weight")}
                counts.append(lengths.pop() if len(lengths) == 1 else -1)
    return distance, path_only, counts


def cpp(v):
    return repr(float(v)) if math.isfinite(v) else "INFINITY"


def main():
    rng = np.random.RandomState(155)
    fixtures = [
        lattice(rng, 7, 6, 0.0, 6, 5, 1.0, "one-way lattice with an unreachable column"),
        lattice(rng, 6, 5, 0.3, -1, 3, 0.5, "lattice with zero-cost links"),
        lattice(rng, 9, 8, 0.0, 4, 8, 2.0, "lattice cut in two halves"),
    ]
    lines = ["// Generated by tools/verify/network_skims_reference.py; do not edit.", "{"]
    for fx in fixtures:
        distance, path_only, counts = solve(fx)
        lines.append("    {")
        lines.append('        "%s", %s,' % (fx["name"], cpp(fx["access"])))
        lines.append("        {")
        for e in fx["edges"]:
            lines.append("            {%s, %s, %s, %s, %s, %d, %d}," % (cpp(e[0]), cpp(e[1]), cpp(e[2]), cpp(e[3]), cpp(e[4]), e[5], e[6]))
        lines.append("        },")
        for key in ("origins", "destinations"):
            lines.append("        {" + ", ".join("{%s, %s}" % (cpp(x), cpp(y)) for x, y in fx[key]) + "},")
        lines.append("        {" + ", ".join(cpp(v) for v in distance) + "},")
        lines.append("        {" + ", ".join(cpp(v) for v in path_only) + "},")
        lines.append("        {" + ", ".join(str(v) for v in counts) + "},")
        lines.append("    },")
        ties = sum(1 for c in counts if c < 0)
        print("%s: %d links, %d pairs, %d tied node counts" % (fx["name"], len(fx["edges"]), len(counts), ties), file=sys.stderr)
    lines.append("}")
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", os.path.normpath(OUT), file=sys.stderr)


if __name__ == "__main__":
    main()
