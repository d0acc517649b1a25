#!/usr/bin/python3
"""Reference numbers of the mode split: the predicted trips of every
origin-destination pair divided over the modes in proportion to each mode's
impedance value, v_k / sum_k v_k x trips (then rescaled to the trips).

A mode with the default impedance evaluates its function on the straight
line between the zones in its own unit: a distance of 0 becomes a quarter of
that unit, the external origin's row (the last origin, "External" in any
case) the external-zone impedance. A mode bound to a network evaluates it on
the access leg + shortest path + egress leg along its network (scipy's
dijkstra); a pair closer (straight line) than the mode's threshold U, or
whose path has fewer than 4 nodes, gets 0. The external row takes F, and
only the threshold applies. Network measures: distance in miles, travel time
in minutes (link weights in minutes), speed (link weights in miles per hour,
costs in hours), travel cost (link weights in cost units). The thresholds U
in feet: distance U x 5280, minutes U x 5280 x 25 / 60, speed U x 5280 x 25
(hours, as the speed network's costs), cost U x 5280 / cost per mile.

Fixture "routine" (feet, projected): origins Z1 (0, 0), external (5280, 0),
Z3 (0, 5280), EXTERNAL (50000, 50000); destinations Z1 (0, 0),
Z2 (2640, 5280), Z3 (0, 5280); predicted trips 1..12 times 1.5 in pair
order; external-zone impedance 3 miles. The streets: a 5 x 5 grid with
1320 feet between nodes, every link both ways, TIME 1 (minute), SPEED 30,
COST 0.5. Cases:
  A  Walk (default, 1.0 exp(-1.2 x), miles), Bicycle (default, linear 0.5 -
     0.1 x, kilometres), Drive (network distance in miles, 2 exp(-0.5 x),
     U 0.3), Bus (network travel time in minutes, exp(-0.2 x), U 1), Train
     (network speed, exp(-10 x) per hour, U 0.042);
  C  Drive as in A and Bus bound to the network by travel cost (2 per mile,
     linear 1.0 - 0.1 x, U 1).

With "example" (and a folder): the example session's split
(examples/mode_split.script): the zones of examples/od_zones.dbf, the trips
of examples/compare_predicted.dbf, Walk with its default negative
exponential per mile, Drive with its default one along examples/streets.shp
(one-way flags FROMONEWAY and TOONEWAY, distances in miles, U 2 miles);
prints the figures the session test keeps and, with a folder, checks the
TMode1 and TMode3 tables the session wrote there.

Kept in tests/routines/traveldemand/ModeSplitTest.cpp and
tests/routines/traveldemand/page/TravelDemandSessionTest.cpp.
Run: /usr/bin/python3 tools/verify/mode_split_reference.py [example [FOLDER]]
"""
import math
import os
import sys

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra

MILE = 5280.0
KM = 3280.839895013123


def negexp(a, b):
    return lambda x: a * np.exp(-abs(b) * x)


def linear(a, b):
    return lambda x: np.maximum(0.0, a + b * x) if b <= 0 else 0.0 * x


def grid_network(weight):
    """The 5 x 5 grid: node (c, r) at (1320 c, 1320 r); returns the node
    coordinates and the graph with the link weight given."""
    nodes = [(1320.0 * c, 1320.0 * r) for r in range(5) for c in range(5)]
    rows, cols, vals = [], [], []
    for r in range(5):
        for c in range(5):
            a = r * 5 + c
            for b in ([a + 1] if c < 4 else []) + ([a + 5] if r < 4 else []):
                for u, v in ((a, b), (b, a)):
                    rows.append(u)
                    cols.append(v)
                    vals.append(weight)
    return np.array(nodes), csr_matrix((vals, (rows, cols)), shape=(25, 25))


def path_nodes(pred, s, t):
    if s == t:
        return 1
    if pred[t] < 0:
        return 0
    count, v = 1, t
    while v != s:
        v = pred[v]
        count += 1
    return count


def network_values(origins, dests, nodes, graph, access):
    """Access + path + egress for every pair, and the path's node count."""
    def snap(p):
        gap = np.hypot(nodes[:, 0] - p[0], nodes[:, 1] - p[1])
        k = int(np.argmin(gap))
        return k, gap[k]
    os_ = [snap(p) for p in origins]
    ds = [snap(p) for p in dests]
    dist = np.zeros((len(origins), len(dests)))
    count = np.zeros((len(origins), len(dests)), dtype=int)
    for i, (s, leg) in enumerate(os_):
        cost, pred = dijkstra(graph, directed=True, indices=s, return_predecessors=True)
        for j, (t, egress) in enumerate(ds):
            count[i, j] = path_nodes(pred, s, t)
            if t != s and np.isfinite(cost[t]):
                dist[i, j] = access * leg + cost[t] + access * egress
            else:
                dist[i, j] = access * math.hypot(origins[i][0] - nodes[t][0], origins[i][1] - nodes[t][1]) + \
                    access * egress
    return dist, count


def split(d, trips, modes, external_row):
    """The trips of every mode, pairs in origin-major order."""
    m, n = d.shape
    values = []
    for mode in modes:
        if mode is None:
            values.append(None)
            continue
        if mode['kind'] == 'default':
            x = d.copy()
            x[x == 0.0] = mode['G']
            if external_row:
                x[-1, :] = mode['F']
            v = mode['f'](x / mode['scale'])
        else:
            x = mode['dist'].copy()
            if external_row:
                x[-1, :] = mode['F']
            v = mode['f'](x)
            zero = d < mode['U']
            count = mode['count'].copy()
            if external_row:
                count[-1, :] = 4
            v = np.where(zero | (count < 4), 0.0, v)
        values.append(v)
    used = [v for v in values if v is not None]
    S = sum(used)
    out = []
    for v in values:
        if v is None:
            out.append(None)
            continue
        share = np.where(S != 0.0, v / np.where(S != 0.0, S, 1.0) * trips, 0.0)
        out.append(share)
    T = sum(o for o in out if o is not None)
    out = [None if o is None else np.where(T != 0.0, o * trips / np.where(T != 0.0, T, 1.0), 0.0) for o in out]
    return out


def routine_fixture():
    origins = [(0.0, 0.0), (5280.0, 0.0), (0.0, 5280.0), (50000.0, 50000.0)]
    dests = [(0.0, 0.0), (2640.0, 5280.0), (0.0, 5280.0)]
    d = np.array([[math.hypot(o[0] - q[0], o[1] - q[1]) for q in dests] for o in origins])
    trips = (np.arange(12, dtype=float) + 1.0).reshape(4, 3) * 1.5
    ext = 3.0  # miles
    return origins, dests, d, trips, ext


def case_modes(case, origins, dests, ext):
    nodes, feet = grid_network(1320.0)
    _, minutes = grid_network(1.0)
    _, hours = grid_network(1320.0 / (30.0 * MILE))
    _, cost = grid_network(0.5)
    drive_d, drive_c = network_values(origins, dests, nodes, feet, 1.0 / MILE)
    drive = dict(kind='network', f=negexp(2.0, -0.5), dist=drive_d / MILE, count=drive_c, F=ext, U=0.3 * MILE)
    if case == 'A':
        walk = dict(kind='default', f=negexp(1.0, -1.2), scale=MILE, G=0.25 * MILE, F=ext * MILE)
        bike = dict(kind='default', f=linear(0.5, -0.1), scale=KM, G=0.25 * KM, F=ext * MILE)
        bus_d, bus_c = network_values(origins, dests, nodes, minutes, 60.0 / (MILE * 25.0))
        bus = dict(kind='network', f=negexp(1.0, -0.2), dist=bus_d, count=bus_c, F=ext * 2.4, U=MILE * 1.0 * 25.0 / 60.0)
        train_d, train_c = network_values(origins, dests, nodes, hours, 1.0 / (MILE * 25.0))
        train = dict(kind='network', f=negexp(1.0, -10.0), dist=train_d, count=train_c, F=ext * 0.04,
                     U=MILE * 0.042 * 25.0)
        return [walk, bike, drive, bus, train]
    cost_d, cost_c = network_values(origins, dests, nodes, cost, 2.0 / MILE)
    bus = dict(kind='network', f=linear(1.0, -0.1), dist=cost_d, count=cost_c, F=MILE * ext * 2.0 / MILE,
               U=MILE * 1.0 / 2.0)
    return [None, None, drive, bus, None]


def fmt(values):
    return '{' + ', '.join('%.17g' % v for v in values) + '}'


def print_routine():
    origins, dests, d, trips, ext = routine_fixture()
    for case in ('A', 'C'):
        modes = case_modes(case, origins, dests, ext)
        out = split(d, trips, modes, True)
        print('case %s' % case)
        for k, o in enumerate(out):
            if o is not None:
                print('  mode %d %s' % (k + 1, fmt(o.ravel())))
        for k, mode in enumerate(modes):
            if mode is not None and mode['kind'] == 'network':
                print('  mode %d network %s nodes %s F %.17g U %.17g' % (k + 1, fmt(mode['dist'].ravel()),
                                                                        list(mode['count'].ravel()), mode['F'],
                                                                        mode['U']))


def street_network(xy_o):
    """examples/streets.shp as a mode's network with distance in miles: links
    from each record's first to its last point, the flags' directions."""
    import shapefile
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
    layer = shapefile.Reader(os.path.join(here, 'streets.shp'))
    names = [f[0] for f in layer.fields[1:]]
    index, nodes, arcs = {}, [], {}
    for shape, record in zip(layer.shapes(), layer.records()):
        ends = [tuple(shape.points[0]), tuple(shape.points[-1])]
        for p in ends:
            if p not in index:
                index[p] = len(nodes)
                nodes.append(p)
        a, b = index[ends[0]], index[ends[1]]
        w = float(np.hypot(ends[0][0] - ends[1][0], ends[0][1] - ends[1][1])) / MILE
        flags = (int(record[names.index('FROMONEWAY')]), int(record[names.index('TOONEWAY')]))
        for u, v in {(0, 0): [(a, b), (b, a)], (0, 1): [(a, b)], (1, 0): [(b, a)]}.get(flags, []):
            arcs[(u, v)] = min(arcs.get((u, v), np.inf), w)
    n = len(nodes)
    graph = csr_matrix(([arcs[k] for k in arcs], ([u for u, _ in arcs], [v for _, v in arcs])), shape=(n, n))
    return np.array(nodes), graph


def example_split():
    from dbfread import DBF
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
    zones = list(DBF(os.path.join(here, 'od_zones.dbf')))
    xy = [(float(z['X']), float(z['Y'])) for z in zones]
    ids = [z['ZONE_ID'].strip() for z in zones]
    pred = np.array([float(r['PREDTRIPS']) for r in DBF(os.path.join(here, 'compare_predicted.dbf'))])
    n = len(xy)
    trips = pred.reshape(n, n)
    d = np.array([[math.hypot(a[0] - b[0], a[1] - b[1]) for b in xy] for a in xy])
    nodes, graph = street_network(xy)
    dist, count = network_values(xy, xy, nodes, graph, 1.0 / MILE)
    walk = dict(kind='default', f=negexp(0.0366, -4.95), scale=MILE, G=0.25 * MILE, F=25.0 * MILE)
    drive = dict(kind='network', f=negexp(0.05, -0.10656), dist=dist, count=count, F=25.0, U=2.0 * MILE)
    out = split(d, trips, [walk, None, drive, None, None], False)
    return ids, xy, out


def example(folder=None):
    ids, xy, out = example_split()
    walk, drive = out[0].ravel(), out[2].ravel()
    n = len(ids)
    print('walk total %.17g drive total %.17g' % (walk.sum(), drive.sum()))
    for p in (0, 1, 9, 100, 2015, 4095):
        print('pair %d %s %s walk %.17g drive %.17g' % (p, ids[p // n], ids[p % n], walk[p], drive[p]))
    top = np.argsort(-drive, kind='stable')[:5]
    print('drive top', list(top), fmt(drive[top]))
    intra = [p for p in range(n * n) if p // n == p % n]
    print('intra-zonal points', len(intra))
    if folder:
        from dbfread import DBF
        ok = True
        for name, values in (('TMode1', walk), ('TMode3', drive)):
            table = list(DBF(os.path.join(folder, '%sresult.dbf' % name)))
            got = np.array([float(r['PREDTRIPS']) for r in table])
            worst = float(np.max(np.abs(got - values))) if len(got) == len(values) else float('inf')
            print('%s: %d records, largest difference %.3g' % (name, len(table), worst))
            ok = ok and worst <= 5e-7
        print('match' if ok else 'MISMATCH')
        return 0 if ok else 1
    return 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == 'example':
        return example(sys.argv[2] if len(sys.argv) > 2 else None)
    print_routine()
    return 0


if __name__ == '__main__':
    sys.exit(main())
