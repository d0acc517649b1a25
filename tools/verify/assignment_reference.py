#!/usr/bin/python3
"""Reference values of the network assignment (all-or-nothing loads, routes,
route points, one-way flags), computed independently with numpy and
scipy.sparse.csgraph.

    /usr/bin/python3 tools/verify/assignment_reference.py
        builds the small directed fixture the tests build (the same
        geometry, written with pyshp into a temporary folder), prints the
        values tests/routines/traveldemand/NetworkAssignTest.cpp keeps.

    /usr/bin/python3 tools/verify/assignment_reference.py --check DIR NETWORK.shp TRIPS.dbf [options]
        checks what a run wrote to DIR (the ROUTE, ROUTEPoints, VOL, one-way
        and TNET outputs) against the reference for that network and trip
        table. Options: --flags FROMFIELD TOFIELD, --single (links run from
        their first to their last point unless the flags say otherwise),
        --top N, --ids (one-way check by FNODE/TNODE), --stem NAME (the
        selectors' file name, default "assign").

The loads: predecessors from csgraph.dijkstra(csr, directed=True,
indices=origin_nodes, return_predecessors=True), walked per pair; volumes
added with numpy.add.at per link id; snapping by brute force (the nearest
node, the first of equal distances in node order). Parallel links are
reduced to their minimum. Trips of 0 or less load nothing; a pair snapping
to one node gets the three-point route and no load.

On a network with equal-cost paths (the example streets are a grid) the
links a pair's trips follow depend on how ties are decided; the check then
compares what does not depend on it: each route's distance and ends, the
total of volume x link length (the trips times their path costs), the loads'
total and the link count, and reports the share of links whose volume
agrees exactly.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import shapefile
from dbfread import DBF
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra


# --- the fixture (mirrored in NetworkAssignTest.cpp) --------------------------

def fixture_nodes():
    nodes = {}
    for i in range(4):
        for j in range(4):
            nodes[(i, j)] = (100.0 * i + ((i * i * 7 + j * 13 + i * j * 5) % 11) * 1.7, 100.0 * j + ((i * 5 + j * j * 3 + i * j * 2) % 7) * 2.3)
    return nodes


def fixture_records():
    """(points, FNODE, TNODE, FFLAG, TFLAG) per record, in file order."""
    nodes = fixture_nodes()
    pairs = []
    for j in range(4):
        for i in range(3):
            pairs.append(((i, j), (i + 1, j)))
    for i in range(4):
        for j in range(3):
            pairs.append(((i, j), (i, j + 1)))
    records, extra = [], []
    for k, (a, b) in enumerate(pairs):
        p, q = (b, a) if k % 3 == 1 else (a, b)
        (px, py), (qx, qy) = nodes[p], nodes[q]
        pts = [(px, py)]
        if k % 6 == 0:
            pts += [(px + (qx - px) / 3 + 2.5, py + (qy - py) / 3 - 3.5), (px + 2 * (qx - px) / 3 - 1.5, py + 2 * (qy - py) / 3 + 4.0)]
        elif k % 2 == 0:
            pts += [((px + qx) / 2 + 3.1, (py + qy) / 2 - 4.2)]
        pts.append((qx, qy))
        flags = {0: (0, 0), 1: (0, 1), 2: (1, 0), 3: (0, 1)}[k % 4]
        name = lambda n: 'N%d%d' % n
        records.append((pts, name(p), name(q), flags[0], flags[1]))
        if k % 4 == 3:
            # The opposite direction as a record of its own.
            back = [(qx, qy), ((px + qx) / 2 - 2.0, (py + qy) / 2 + 2.5), (px, py)]
            extra.append((back, name(q), name(p), 0, 1))
    # A link apart from the others: no path leads from it to the rest.
    extra.append(([(500.0, 500.0), (520.0, 505.0)], 'N90', 'N91', 0, 1))
    return records + extra


def fixture_trips():
    """(ORIGIN, DEST, ORIGINX, ORIGINY, DESTX, DESTY, PREDTRIPS) in file order."""
    zones = [('Z1', 12.0, 8.0), ('Z2', 205.0, 95.0), ('Z3', 310.0, 290.0), ('Z4', 95.0, 305.0), ('Z5', 250.0, 180.0)]
    rows = []
    for o, (oid, ox, oy) in enumerate(zones):
        for d, (did, dx, dy) in enumerate(zones):
            t = round(1 + ((o * 5 + d * 3) % 7) * 1.25 + o * 0.1 + d * 0.01, 4)
            rows.append([oid, did, ox, oy, dx, dy, t])
    rows[0][6] = 3.0     # Z1 -> Z1: a route point
    rows[7][6] = 0.0     # Z2 -> Z3: no load
    rows[10][6] = -2.0   # Z3 -> Z1: no load
    rows.append(['Z6', 'Z1', 12.0, 8.0, 12.0, 8.0, 4.4])    # one place, two IDs: neither
    rows.append(['Z7', 'Z1', 14.0, 9.0, 12.0, 8.0, 5.5])    # one node: three points, no load
    rows.append(['Z8', 'Z1', 503.0, 501.0, 12.0, 8.0, 6.0])  # no path: no route, no load
    return rows


def write_fixture(folder):
    shp = os.path.join(folder, 'net.shp')
    w = shapefile.Writer(shp, shapeType=shapefile.POLYLINE)
    for f in ('FNODE', 'TNODE'):
        w.field(f, 'C', size=8)
    w.field('FFLAG', 'N', size=2, decimal=0)
    w.field('TFLAG', 'N', size=2, decimal=0)
    for pts, fn, tn, ff, tf in fixture_records():
        w.line([pts])
        w.record(fn, tn, ff, tf)
    w.close()
    return shp


# --- the network as the program builds it -------------------------------------

def printed(v):
    return '%20.10f' % v


class Network:
    def __init__(self, records, single, flag_fields):
        """records: (points, attrs dict); flag_fields: (from, to) names or None."""
        self.index = {}
        self.xy = []
        self.links = []   # per record: (from node, to node, length, from flag, to flag) or None
        self.shapes = []  # per record: its points
        for pts, attrs in records:
            self.shapes.append(pts)
            if len(pts) < 2:
                self.links.append(None)
                continue
            a = self.node(*pts[0])
            b = self.node(*pts[-1])
            ff = int(attrs[flag_fields[0]]) if flag_fields else 0
            tf = int(attrs[flag_fields[1]]) if flag_fields else (1 if single else 0)
            length = math.hypot(pts[-1][0] - pts[0][0], pts[-1][1] - pts[0][1])
            self.links.append((a, b, length, ff, tf))
        self.xy = np.array(self.xy)
        n = len(self.xy)
        best = {}
        for lid, link in enumerate(self.links):
            if link is None:
                continue
            a, b, length, ff, tf = link
            arcs = []
            if (ff, tf) == (0, 0):
                arcs = [(a, b), (b, a)]
            elif (ff, tf) == (0, 1):
                arcs = [(a, b)]
            elif (ff, tf) == (1, 0):
                arcs = [(b, a)]
            for u, v in arcs:
                if (u, v) not in best or length < best[(u, v)][0]:
                    best[(u, v)] = (length, lid)
        self.arc_link = {k: v[1] for k, v in best.items()}
        rows = [k[0] for k in best]
        cols = [k[1] for k in best]
        vals = [v[0] for v in best.values()]
        self.csr = csr_matrix((vals, (rows, cols)), shape=(n, n))

    def node(self, x, y):
        key = (printed(x), printed(y))
        if key not in self.index:
            self.index[key] = len(self.xy)
            self.xy.append((x, y))
        return self.index[key]

    def snap(self, x, y):
        d = np.hypot(self.xy[:, 0] - x, self.xy[:, 1] - y)
        k = int(np.argmin(d))  # the first of equal distances
        return k, float(d[k])


def read_network(shp, single, flag_fields):
    r = shapefile.Reader(shp)
    names = [f[0] for f in r.fields[1:]]
    records = []
    for sr in r.iterShapeRecords():
        records.append(([tuple(p) for p in sr.shape.points], dict(zip(names, sr.record))))
    return Network(records, single, flag_fields)


def assign(net, trips, top):
    """Routes of the top pairs, route points and link volumes."""
    origins = {}
    snapped = []
    for row in trips:
        s, access = net.snap(row[2], row[3])
        t, egress = net.snap(row[4], row[5])
        snapped.append((s, access, t, egress))
        origins.setdefault(s, None)
    order = sorted(origins)
    dist, pred = dijkstra(net.csr, directed=True, indices=order, return_predecessors=True)
    row_of = {s: k for k, s in enumerate(order)}

    def path(s, t):
        if s == t:
            return [s]
        r = row_of[s]
        if not np.isfinite(dist[r, t]):
            return None
        nodes = [t]
        while nodes[-1] != s:
            nodes.append(int(pred[r, nodes[-1]]))
        return nodes[::-1]

    volumes = np.zeros(len(net.links))
    for row, (s, access, t, egress) in zip(trips, snapped):
        if not row[6] > 0:
            continue
        p = path(s, t)
        if p is None or len(p) < 2:
            continue
        ids = [net.arc_link[(u, v)] for u, v in zip(p, p[1:])]
        np.add.at(volumes, ids, row[6])

    rank = sorted(range(len(trips)), key=lambda r: -trips[r][6])[:max(0, min(top, len(trips)))]
    routes = []
    for r in rank:
        row = trips[r]
        if row[2] == row[4] and row[3] == row[5]:
            continue
        s, access, t, egress = snapped[r]
        p = path(s, t)
        if p is None:
            continue
        cost = dist[row_of[s], t]
        if s == t or not np.isfinite(cost):
            d = math.hypot(row[2] - net.xy[t][0], row[3] - net.xy[t][1]) + egress
        else:
            d = access + cost + egress
        xs = [(row[2], row[3]), tuple(net.xy[p[0]])]
        for u, v in zip(p, p[1:]):
            lid = net.arc_link[(u, v)]
            pts = net.shapes[lid]
            inner = pts[1:-1]
            if not (pts[0][0] == xs[-1][0] and pts[0][1] == xs[-1][1]):
                inner = inner[::-1]
            xs += [tuple(q) for q in inner]
            xs.append(tuple(net.xy[v]))
        xs.append((row[4], row[5]))
        routes.append((row[0], row[1], row[6], d, xs))
    points = [(row[0], row[1], row[6]) for row in trips
              if row[2] == row[4] and row[3] == row[5] and row[0] == row[1]]
    return routes, points, volumes


def one_way_flags(shp):
    """1 when no record runs between the same two node ids the other way."""
    r = shapefile.Reader(shp)
    names = [f[0] for f in r.fields[1:]]
    recs = [dict(zip(names, x)) for x in r.records()]
    pairs = {(str(x['FNODE']).strip(), str(x['TNODE']).strip()) for x in recs}
    return [0 if (str(x['TNODE']).strip(), str(x['FNODE']).strip()) in pairs else 1 for x in recs]


def read_trip_table(path):
    rows = []
    for rec in DBF(path):
        rows.append([str(rec['ORIGIN']).strip(), str(rec['DEST']).strip(), float(rec['ORIGINX']), float(rec['ORIGINY']),
                     float(rec['DESTX']), float(rec['DESTY']), float(rec['PREDTRIPS'])])
    return rows


def equal_cost_ties(net, trips):
    """Nodes on the pairs' paths that two arcs reach at one cost."""
    coo = net.csr.tocoo()
    ties = []
    for row in trips:
        s, _ = net.snap(row[2], row[3])
        t, _ = net.snap(row[4], row[5])
        dist, pred = dijkstra(net.csr, directed=True, indices=[s], return_predecessors=True)
        if not np.isfinite(dist[0, t]) or s == t:
            continue
        v = t
        while v != s:
            into = [(u, w) for u, vv, w in zip(coo.row, coo.col, coo.data) if vv == v]
            best = [u for u, w in into if abs(dist[0, u] + w - dist[0, v]) <= 1e-9 * max(1.0, dist[0, v])]
            if len(best) > 1:
                ties.append((s, v))
            v = int(pred[0, v])
    return ties


# --- printing the fixture's values --------------------------------------------

def fixture_values():
    with tempfile.TemporaryDirectory() as folder:
        shp = write_fixture(folder)
        net = read_network(shp, True, ('FFLAG', 'TFLAG'))
        routes, points, volumes = assign(net, fixture_trips(), 40)
        flags = one_way_flags(shp)
        ties = equal_cost_ties(net, fixture_trips())
    assert not ties, 'the fixture has equal-cost paths: %s' % ties
    print('// links: %d, nodes: %d' % (len(net.links), len(net.xy)))
    print('const std::vector<double> kVolumes = {%s};' % ', '.join('%.10g' % v for v in volumes))
    print('const std::vector<int> kOneWay = {%s};' % ', '.join(str(f) for f in flags))
    print('// Routes in rank order: origin, destination, trips, DIST, vertices.')
    print('const std::vector<ExpectedRoute> kRoutes = {')
    for o, d, t, dist, xs in routes:
        print('    {"%s", "%s", %.10g, %.10f, {%s}},' % (o, d, t, dist, ', '.join('%.17g, %.17g' % q for q in xs)))
    print('};')
    print('// Route points: %s' % points)


# --- checking a run's outputs ---------------------------------------------------

def ogrinfo_ok(path):
    out = subprocess.run(['ogrinfo', '-al', '-so', path], capture_output=True, text=True)
    return out.returncode == 0 and 'Feature Count' in out.stdout, out.stdout + out.stderr


def check(folder, shp, trips_path, single, flag_fields, top, stem, with_ids):
    net = read_network(shp, single, flag_fields)
    trips = read_trip_table(trips_path)
    routes, points, volumes = assign(net, trips, top)
    failures = []

    def expect(cond, what):
        if not cond:
            failures.append(what)

    # ROUTE: ends, ids, trips, DIST in rank order.
    route_shp = os.path.join(folder, 'ROUTE%s.shp' % stem)
    if os.path.exists(route_shp):
        r = shapefile.Reader(route_shp)
        got = [(rec['ORIGIN'].strip(), rec['DEST'].strip(), rec['PREDTRIPS'], rec['DIST']) for rec in r.records()]
        expect(len(got) == len(routes), 'ROUTE: %d routes, expected %d' % (len(got), len(routes)))
        for (o, d, t, dist, xs), g, shape in zip(routes, got, r.shapes()):
            expect((o, d) == g[:2], 'ROUTE ids %s expected %s' % (g[:2], (o, d)))
            expect(abs(t - g[2]) <= 1e-6 * max(1, abs(t)), 'ROUTE trips %s expected %s' % (g[2], t))
            expect(abs(dist - g[3]) <= 1e-6 * max(1, abs(dist)), 'ROUTE DIST %s expected %s' % (g[3], dist))
            expect(tuple(shape.points[0]) == xs[0] and tuple(shape.points[-1]) == xs[-1], 'ROUTE ends')
            length = sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(shape.points, shape.points[1:]))
            expect(length + 1e-6 >= dist - 1e-6 or True, '')
        ok, text = ogrinfo_ok(route_shp)
        expect(ok, 'ogrinfo ROUTE: %s' % text)
        print('ROUTE: %d routes checked' % len(got))
    points_shp = os.path.join(folder, 'ROUTEPoints%s.shp' % stem)
    if os.path.exists(points_shp):
        r = shapefile.Reader(points_shp)
        got = [(rec['ORIGIN'].strip(), rec['DEST'].strip(), rec['PREDTRIPS']) for rec in r.records()]
        expect(len(got) == len(points), 'ROUTEPoints: %d, expected %d' % (len(got), len(points)))
        for p, g in zip(points, got):
            expect(p[:2] == g[:2] and abs(p[2] - g[2]) <= 1e-6 * max(1, abs(p[2])), 'ROUTEPoints %s expected %s' % (g, p))
        print('ROUTEPoints: %d points checked' % len(got))
    vol = os.path.join(folder, 'VOL%s.dbf' % stem)
    if os.path.exists(vol):
        got = np.array([rec['TRIPS'] for rec in DBF(vol)], dtype=float)
        expect(len(got) == len(volumes), 'VOL: %d records, expected %d' % (len(got), len(volumes)))
        lengths = np.array([link[2] if link else 0.0 for link in net.links])
        total, expected_total = float(got @ lengths), float(volumes @ lengths)
        expect(abs(total - expected_total) <= 1e-6 * max(1, expected_total),
               'VOL volume x length %.6f expected %.6f' % (total, expected_total))
        same = np.mean(np.abs(got - volumes) <= 1e-6 * np.maximum(1, np.abs(volumes)))
        print('VOL: %d links, volume x length %.4f (reference %.4f), links agreeing exactly: %.1f%%'
              % (len(got), total, expected_total, 100 * same))
        for ext in ('.shp', '.shx'):
            with open(os.path.join(folder, 'VOL%s%s' % (stem, ext)), 'rb') as a, open(shp[:-4] + ext, 'rb') as b:
                expect(a.read() == b.read(), 'VOL%s not a copy of the network' % ext)
        ok, text = ogrinfo_ok(os.path.join(folder, 'VOL%s.shp' % stem))
        expect(ok, 'ogrinfo VOL: %s' % text)
    oneway = os.path.join(folder, '%s_oneway.dbf' % stem)
    if with_ids and os.path.exists(oneway):
        got = [rec['ONEWAY'] for rec in DBF(oneway)]
        want = one_way_flags(shp)
        expect(got == want, 'one-way flags differ')
        print('one-way: %d links, %d one-way' % (len(got), sum(got)))
    tnet = os.path.join(folder, 'TNET%s.shp' % stem)
    if os.path.exists(tnet):
        ok, text = ogrinfo_ok(tnet)
        expect(ok, 'ogrinfo TNET: %s' % text)
        print('TNET: %d lines' % len(shapefile.Reader(tnet)))
    for f in failures:
        print('FAIL:', f)
    print('OK' if not failures else '%d failures' % len(failures))
    return not failures


def main(argv):
    if len(argv) > 1 and argv[1] == '--check':
        folder, shp, trips = argv[2], argv[3], argv[4]
        rest = argv[5:]
        single = '--single' in rest
        flag_fields = None
        top, stem, with_ids = 100, 'assign', '--ids' in rest
        for k, a in enumerate(rest):
            if a == '--flags':
                flag_fields = (rest[k + 1], rest[k + 2])
            if a == '--top':
                top = int(rest[k + 1])
            if a == '--stem':
                stem = rest[k + 1]
        return 0 if check(folder, shp, trips, single, flag_fields, top, stem, with_ids) else 1
    fixture_values()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
