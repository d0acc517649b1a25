#!/usr/bin/python3
"""Reference values for the observed origin-destination trips.

Each trip goes to the origin zone nearest to its origin and to the
destination zone nearest to its destination: a brute-force numpy argmin over
the distances (argmin takes the first of equal minima, as the routine's scan
in file order does); the counts by numpy.add.at; the ranking as the routine
merges its sorted rows: the most trips first, the lowest origin row on ties,
destinations in file order within a row (a stable sort).

Fixtures (the tests build the same data with the same generator):
  ties    four zones on a square and five trips with exact ties;
  lcg     15 origin zones (primary), 10 destination zones (secondary, three of
          them at the place and with the ID of an origin zone), 300 trips, all
          on an integer lattice (many exact ties), from the generator
          s = (1103515245 s + 12345) mod 2^31, value = s mod m;
  lonlat  6 zones in longitude and latitude and 40 trips, measured with the
          data layer's great-circle distance (haversine, radius
          6367449.783330617 m).

  example the example zones and trips (examples/od_zones.dbf and
          od_trips.dbf, read with dbfread).

With the argument "files" and a folder: reads the OBSERVED table (dbfread)
and the ODT and ODTPoints layers (pyshp, and ogrinfo when GDAL is there)
that the example session (examples/od_trips.script) wrote there and checks
them against the reference.

Kept in tests/routines/traveldemand/ODTripsTest.cpp.
Run: /usr/bin/python3 tools/verify/od_trips_reference.py [files FOLDER]
"""
import math
import os
import shutil
import subprocess
import sys

import numpy as np

R = 6367449.783330617


def lcg(seed):
    s = seed

    def draw(m):
        nonlocal s
        s = (1103515245 * s + 12345) % 2147483648
        return s % m
    return draw


def lcg_fixture():
    draw = lcg(20261213)
    origins = [(float(draw(41)), float(draw(41))) for _ in range(15)]
    origin_ids = ['Z%02d' % (i + 1) for i in range(15)]
    dests = [(float(draw(41)), float(draw(41))) for _ in range(7)]
    dest_ids = ['Z%02d' % (i + 1) for i in (1, 4, 6, 8, 10, 12, 14)]
    # Three destination zones at an origin zone's place with its ID.
    for i in (2, 5, 9):
        dests.append(origins[i])
        dest_ids.append(origin_ids[i])
    trips = [(float(draw(41)), float(draw(41)), float(draw(41)), float(draw(41))) for _ in range(300)]
    return origins, origin_ids, dests, dest_ids, trips


def ties_fixture():
    zones = [(0.0, 0.0), (10.0, 0.0), (0.0, 10.0), (10.0, 10.0)]
    ids = ['A', 'B', 'C', 'D']
    trips = [(5, 0, 10, 5), (5, 5, 5, 5), (9, 9, 1, 1), (5, 0, 10, 5), (10, 5, 0, 5)]
    return zones, ids, zones, ids, [tuple(float(v) for v in t) for t in trips]


def lonlat_fixture():
    draw = lcg(777)
    zones = [(-77.05 + draw(1000) * 1e-4, 38.88 + draw(1000) * 1e-4) for _ in range(6)]
    ids = ['L%d' % (i + 1) for i in range(6)]
    trips = [(-77.05 + draw(1000) * 1e-4, 38.88 + draw(1000) * 1e-4, -77.05 + draw(1000) * 1e-4,
              38.88 + draw(1000) * 1e-4) for _ in range(40)]
    return zones, ids, zones, ids, trips


def euclid(px, py, zones):
    z = np.array(zones)
    return np.sqrt((px - z[:, 0]) ** 2 + (py - z[:, 1]) ** 2)


def great_circle(px, py, zones):
    out = []
    for zx, zy in zones:
        lon1, lon2 = (px + 360.0 if px < 0 else px), (zx + 360.0 if zx < 0 else zx)
        lon1, lon2 = lon1 * math.pi / 180.0, lon2 * math.pi / 180.0
        lat1, lat2 = py * math.pi / 180.0, zy * math.pi / 180.0
        s1 = math.sin((lon2 - lon1) * 0.5)
        s2 = math.sin((lat2 - lat1) * 0.5)
        h = min(s1 * s1 * math.cos(lat2) * math.cos(lat1) + s2 * s2, 1.0)
        out.append(2.0 * math.asin(math.sqrt(h)) * R)
    return np.array(out)


def observe(origins, dests, trips, measure):
    o = np.array([int(np.argmin(measure(t[0], t[1], origins))) for t in trips], dtype=int)
    d = np.array([int(np.argmin(measure(t[2], t[3], dests))) for t in trips], dtype=int)
    counts = np.zeros((len(origins), len(dests)), dtype=int)
    np.add.at(counts, (o, d), 1)
    return o, d, counts


def rank(counts, limit):
    rows = [sorted(range(counts.shape[1]), key=lambda j: -counts[i, j]) for i in range(counts.shape[0])]
    pos = [0] * counts.shape[0]
    ranked = []
    while len(ranked) < limit:
        best, row = -10000000, -1
        for i, r in enumerate(rows):
            if pos[i] < len(r) and counts[i, r[pos[i]]] > best:
                best, row = counts[i, r[pos[i]]], i
        if row < 0:
            break
        ranked.append((row, rows[row][pos[row]], int(best)))
        pos[row] += 1
    # The merge is the order by (-trips, origin, destination).
    lex = sorted(((i, j, int(counts[i, j])) for i in range(counts.shape[0]) for j in range(counts.shape[1])),
                 key=lambda c: (-c[2], c[0], c[1]))
    assert ranked == lex[:len(ranked)]
    return ranked


def cells(counts):
    return ', '.join('{%d, %d, %d}' % (i, j, counts[i, j]) for i, j in zip(*np.nonzero(counts)))


def intra(origins, oids, dests, dids, same):
    if same:
        return [(i, i) for i in range(len(origins))]
    return [(i, j) for i in range(len(origins)) for j in range(len(dests))
            if origins[i] == dests[j] and oids[i] == dids[j]]


def report(name, fixture, measure, same):
    origins, oids, dests, dids, trips = fixture
    o, d, counts = observe(origins, dests, trips, measure)
    ranked = rank(counts, min(len(trips), counts.size))
    print('// %s: %d trips, %d x %d zones' % (name, len(trips), len(origins), len(dests)))
    print('origin zones: {%s}' % ', '.join(map(str, o)))
    print('destination zones: {%s}' % ', '.join(map(str, d)))
    print('nonzero cells {origin, destination, trips}: {%s}' % cells(counts))
    print('ranked (first 20): {%s}' % ', '.join('{%d, %d, %d}' % r for r in ranked[:20]))
    print('ranked entries: %d, with trips: %d' % (len(ranked), sum(1 for r in ranked if r[2] > 0)))
    print('intra-zonal points {origin, destination, trips}: {%s}'
          % ', '.join('{%d, %d, %d}' % (i, j, counts[i, j]) for i, j in intra(origins, oids, dests, dids, same)))
    print()
    return counts, ranked


def example_fixture():
    """The example zones (od_zones.dbf, both sides) and trips (od_trips.dbf)."""
    from dbfread import DBF
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples')
    zones = list(DBF(os.path.join(here, 'od_zones.dbf')))
    trips = list(DBF(os.path.join(here, 'od_trips.dbf')))
    xy = [(z['X'], z['Y']) for z in zones]
    ids = [z['ZONE_ID'].strip() for z in zones]
    return xy, ids, xy, ids, [(t['OX'], t['OY'], t['DX'], t['DY']) for t in trips]


def check_files(folder):
    """The example session's OBSERVED table and ODT / ODTPoints layers."""
    from dbfread import DBF
    import shapefile
    origins, oids, dests, dids, trips = example_fixture()
    counts, ranked = report('example', (origins, oids, dests, dids, trips), euclid, True)
    table = list(DBF(os.path.join(folder, 'OBSERVEDtrips.dbf')))
    assert len(table) == counts.size
    for k, rec in enumerate(table):
        i, j = divmod(k, len(dests))
        assert rec['ORIGIN'] == oids[i] and rec['DEST'] == dids[j], (k, rec)
        assert abs(rec['ORIGINX'] - origins[i][0]) < 1e-6 and abs(rec['DESTY'] - dests[j][1]) < 1e-6
        assert rec['FREQ'] == counts[i, j]
    assert sum(r['FREQ'] for r in table) == len(trips)
    lines = shapefile.Reader(os.path.join(folder, 'ODTtrips.shp'))
    expected = [r for r in ranked if r[2] > 0][:100]
    assert len(lines) == len(expected), (len(lines), len(expected))
    for shape, rec, (i, j, n) in zip(lines.shapes(), lines.records(), expected):
        assert rec['ORIGIN'] == oids[i] and rec['DEST'] == dids[j] and rec['PREDTRIPS'] == n, (rec, i, j, n)
        assert tuple(shape.points[0]) == origins[i] and tuple(shape.points[-1]) == dests[j]
    points = shapefile.Reader(os.path.join(folder, 'ODTPointstrips.shp'))
    pairs = intra(origins, oids, dests, dids, True)
    assert len(points) == len(pairs)
    for shape, rec, (i, j) in zip(points.shapes(), points.records(), pairs):
        assert rec['ORIGIN'] == oids[i] and rec['DEST'] == oids[i] and rec['PREDTRIPS'] == counts[i, j]
        assert tuple(shape.points[0]) == origins[i]
    # GDAL opens both layers, when it is installed.
    if shutil.which('ogrinfo'):
        for layer in ('ODTtrips.shp', 'ODTPointstrips.shp'):
            out = subprocess.run(['ogrinfo', '-al', '-so', os.path.join(folder, layer)], capture_output=True,
                                 text=True, check=True).stdout
            print(layer, [line for line in out.splitlines() if line.startswith(('Geometry', 'Feature Count'))])
    print('files in %s match' % folder)


def main():
    if len(sys.argv) > 2 and sys.argv[1] == 'files':
        check_files(sys.argv[2])
        return
    report('ties', ties_fixture(), euclid, True)
    report('lcg', lcg_fixture(), euclid, False)
    report('lonlat', lonlat_fixture(), great_circle, True)
    report('example', example_fixture(), euclid, True)


if __name__ == '__main__':
    main()
