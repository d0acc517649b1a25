#!/usr/bin/python3
"""Reference values of the comparison of observed and predicted trip lengths.

Lengths: the straight line in the distance unit, the external zone's assumed
length for a trip from "External" (any case), and for longitude and latitude
the great circle by the hand formula (a longitude below 0 gets 360 added,
values inside the ranges are multiplied by 0.01745328251994, radius
6367449.783330617 m). Bins: a fixed number over the longest length, or a
constant width with floor(L_max / V) + 1 bins; numpy.histogram with the
explicit edges b V, weighted by the trip counts, each column divided by its
sum; C = numpy.cumsum, standing at the upper edges (b + 1) V; D = max |Cp - Co|,
critical D = sqrt(2 / n_b); coincidence sum min / sum max; averages at the
upper edges; the grouped median interpolated between the last C_k < 0.5 and
the next, from 0 at distance 0. Links: the largest observed first, the
predicted trips of the same pair (texts compared with their case) or 0;
pseudo chi-square sum (o - p)^2 / o.

Fixtures (kept in tests/routines/traveldemand/CompareTripsTest.cpp):
  feet    zones A (0, 0), B (3000, 0), C (0, 4000), D (6000, 8000) in feet,
          lengths in kilometres, the external zone 2 miles; observed and
          predicted tables below; 5 fixed bins, and bins of 0.5 km.
  lonlat  the great-circle lengths of a few pairs in degrees, in metres.

With the argument "files" and a folder: checks the bin table, the report and
the DRAW layer that the example session (examples/compare_trips.script)
wrote there against the example tables.

Run: /usr/bin/python3 tools/verify/compare_trips_reference.py [files FOLDER]
"""
import math
import sys

import numpy as np

FEET_PER_KM = 1000.0 / 0.3048
KM_PER_MILE = 1.609344

ZONES = {'A': (0.0, 0.0), 'B': (3000.0, 0.0), 'C': (0.0, 4000.0), 'D': (6000.0, 8000.0)}
# (origin, destination, trips); "External" starts at (99999, 99999).
OBSERVED = [('A', 'A', 5), ('A', 'B', 12), ('A', 'C', 7), ('B', 'C', 9), ('C', 'D', 3), ('A', 'D', 2),
            ('External', 'A', 4), ('D', 'B', 6)]
PREDICTED = [('A', 'A', 4.5), ('A', 'B', 10.25), ('A', 'C', 8.0), ('B', 'C', 7.5), ('C', 'D', 4.75), ('A', 'D', 3.0),
             ('EXTERNAL', 'A', 5.5), ('B', 'A', 2.0)]
EXTERNAL_MILES = 2.0

LONLAT = [(-84.39, 33.75, -84.29, 33.80), (-179.9, 10.0, 179.9, 10.5), (0.0, 0.0, 0.0, 0.0),
          (12.5, -45.0, 13.0, -44.0), (-0.1, 51.5, 2.35, 48.85)]


def great_circle(x1, y1, x2, y2):
    f = 0.01745328251994

    def lon(x):
        if x < 0:
            x += 360.0
        return x * f if 0.0 <= x <= 360.0 else x

    def lat(y):
        return y * f if -90.0 <= y <= 90.0 else y
    x1, x2, y1, y2 = lon(x1), lon(x2), lat(y1), lat(y2)
    h = math.sin((y2 - y1) / 2) ** 2 + math.cos(y1) * math.cos(y2) * math.sin((x2 - x1) / 2) ** 2
    return 2 * 6367449.783330617 * math.asin(math.sqrt(min(h, 1.0)))


def lengths_km(table):
    out = []
    for o, d, t in table:
        if o.lower() == 'external':
            out.append(EXTERNAL_MILES * KM_PER_MILE)
        else:
            (ox, oy), (dx, dy) = ZONES[o], ZONES[d]
            out.append(math.hypot(dx - ox, dy - oy) / FEET_PER_KM)
    return np.array(out), np.array([t for _, _, t in table], dtype=float)


def grouped_median(c, v):
    below = [b for b in range(len(c)) if c[b] < 0.5]
    k = below[-1] if below else -1
    low = c[k] if k >= 0 else 0.0
    return ((0.5 - low) / (c[k + 1] - low) + k + 1) * v


def compare(obs, pred, fixed, number=None, width=None):
    (lo, to), (lp, tp) = obs, pred
    longest = max(lo.max(), lp.max())
    if fixed:
        nb = int(number)
        v = longest / nb
    else:
        v = width
        nb = int(math.floor(longest / v)) + 1
    edges = v * np.arange(nb + 1)
    edges[-1] = max(edges[-1], longest)
    ho, _ = np.histogram(lo, bins=edges, weights=to)
    hp, _ = np.histogram(lp, bins=edges, weights=tp)
    po, pp = ho / ho.sum(), hp / hp.sum()
    co, cp = np.cumsum(po), np.cumsum(pp)
    upper = v * np.arange(1, nb + 1)
    return dict(nb=nb, v=v, po=po, pp=pp, avg_o=float(upper @ po), avg_p=float(upper @ pp),
                med_o=grouped_median(co, v), med_p=grouped_median(cp, v),
                cr=float(np.minimum(po, pp).sum() / np.maximum(po, pp).sum()),
                d=float(np.abs(cp - co).max()), crit=math.sqrt(2.0 / nb))


def links(count):
    ranked = sorted(range(len(OBSERVED)), key=lambda i: (-OBSERVED[i][2], i))[:max(count, 0)]
    pred = {(o, d): t for o, d, t in PREDICTED}
    rows = [(OBSERVED[i][0], OBSERVED[i][1], OBSERVED[i][2], pred.get(OBSERVED[i][:2], 0.0)) for i in ranked]
    chi = sum((o - p) ** 2 / o for _, _, o, p in rows if o != 0)
    return rows, chi


def show(name, r):
    print('%s: n_b %d, V %.15g' % (name, r['nb'], r['v']))
    print('  observed  ', ', '.join('%.15g' % x for x in r['po']))
    print('  predicted ', ', '.join('%.15g' % x for x in r['pp']))
    for key in ('avg_o', 'avg_p', 'med_o', 'med_p', 'cr', 'd', 'crit'):
        print('  %-6s %.15g' % (key, r[key]))


def check_files(folder):
    """The example session's outputs against the example tables."""
    import dbfread
    import shapefile
    examples = __file__.rsplit('/tools/', 1)[0] + '/examples/'

    def table(name, trips):
        rows = list(dbfread.DBF(examples + name))
        lengths = np.array([math.hypot(r['DESTX'] - r['ORIGINX'], r['DESTY'] - r['ORIGINY']) / 5280.0 for r in rows])
        return lengths, np.array([float(r[trips]) for r in rows])
    obs, pred = table('compare_observed.dbf', 'FREQ'), table('compare_predicted.dbf', 'PREDTRIPS')
    r = compare(obs, pred, True, number=25)
    # dBase field names are kept in capitals.
    bins = list(dbfread.DBF(folder + '/comparison.dbf'))
    assert len(bins) == r['nb'], (len(bins), r['nb'])
    for b, row in enumerate(bins):
        assert row['BIN'] == b + 1
        assert abs(row['BINDIST'] - (b + 1) * r['v']) < 1e-5, row
        assert abs(row['OBSERVPROP'] - r['po'][b]) < 1e-5, (b, row, r['po'][b])
        assert abs(row['PREDPROP'] - r['pp'][b]) < 1e-5, (b, row, r['pp'][b])
    report = open(folder + '/results/CompareTrips.txt', encoding='latin-1').read()
    for line in (' Average observed trip length......: %.6f' % r['avg_o'],
                 ' Average Predicted trip length.....: %.6f' % r['avg_p'],
                 ' Median observed trip length.......: %.6f' % r['med_o'],
                 ' Median predicted trip length......: %.6f' % r['med_p'],
                 ' Coincidence ratio.................: %.6f' % r['cr'],
                 ' Komologorov-Smirnov test:               D = %.6f' % r['d'],
                 '                                Critical D = %.6f' % r['crit']):
        assert line in report, line
    # The results window's image: a PNG of some size.
    png = open(folder + '/results-window.png', 'rb').read()
    assert png[:8] == b'\x89PNG\r\n\x1a\n' and len(png) > 10000, len(png)
    # The drawn pairs (those of od_pairs.txt, as od_trips.dbf holds them), in file order, named by
    # the zones of their ends.
    draw = shapefile.Reader(folder + '/DRAWtrips.shp')
    pairs = [[float(v) for v in line.split(',')] for line in open(examples + 'od_pairs.txt').read().split()]
    trips = list(dbfread.DBF(examples + 'od_trips.dbf'))
    assert len(trips) == len(pairs), (len(trips), len(pairs))
    assert len(draw) == len(pairs), (len(draw), len(pairs))
    assert draw.shapeType == shapefile.POLYLINE
    for shape, record, (ox, oy, dx, dy), trip in zip(draw.shapes(), draw.records(), pairs, trips):
        assert len(shape.points) == 2, shape.points
        (x0, y0), (x1, y1) = shape.points
        assert max(abs(x0 - ox), abs(y0 - oy), abs(x1 - dx), abs(y1 - dy)) < 1e-6, (shape.points, ox, oy, dx, dy)
        assert record['ORIGIN'].strip() == trip['OZONE'].strip(), (record, trip)
        assert record['DEST'].strip() == trip['DZONE'].strip(), (record, trip)
        assert record['PREDTRIPS'] == 0, record
    try:
        import subprocess
        info = subprocess.run(['ogrinfo', '-al', '-so', folder + '/DRAWtrips.shp'], capture_output=True, text=True,
                              check=True).stdout
        assert 'Feature Count: %d' % len(pairs) in info and 'Line String' in info, info
        print('ogrinfo reads the DRAW layer: %d line features' % len(pairs))
    except FileNotFoundError:
        print('ogrinfo (gdal-bin) is not installed: the layer was read with pyshp alone')
    # The worksheet saved, and saved again after loading it, keeps its fields.
    for name in ('worksheet.param', 'worksheet-again.param'):
        text = open(folder + '/' + name, encoding='latin-1').read()
        section = text[text.index('[File Worksheet3]'):]
        for line in ('tdcodobservedtripfile=examples/compare_observed.dbf',
                     'tdcodpredtripfile=examples/compare_predicted.dbf',
                     'tdcodsavedcompare=%s/comparison.dbf' % folder):
            assert line in section, (name, line)
    print('files in %s agree (%d bins, %d drawn trips)' % (folder, len(bins), len(draw)))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == 'files':
        check_files(sys.argv[2])
        return
    obs, pred = lengths_km(OBSERVED), lengths_km(PREDICTED)
    print('lengths observed ', ', '.join('%.15g' % x for x in obs[0]))
    show('feet fixed 5', compare(obs, pred, True, number=5))
    show('feet width 0.5 km', compare(obs, pred, False, width=0.5))
    for count in (3, 10):
        rows, chi = links(count)
        print('links %d: %s chi %.15g' % (count, rows, chi))
    print('great circle (m):', ', '.join('%.15g' % great_circle(*p) for p in LONLAT))
    # Edge cases of the median.
    print('median first bin above half', grouped_median(np.cumsum([0.7, 0.3]), 2.0))
    print('median exactly half', grouped_median(np.cumsum([0.25, 0.25, 0.5]), 1.0))
    print('median one bin', grouped_median(np.array([1.0]), 4.0))


if __name__ == '__main__':
    main()
