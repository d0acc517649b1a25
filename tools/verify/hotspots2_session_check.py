#!/usr/bin/python3
"""Reads back what the Hot spots II example session (examples/hotspots2.script)
writes into output/demo/layers with GDAL (osgeo.ogr) and checks it:

- the KM table: one record per cluster, the points of each cluster equal to
  the assignment by sklearn.metrics.pairwise_distances_argmin at the final
  seeds of the K-means port of hotspots2_reference.py (example incidents,
  weights), and the table's mean the weighted mean of those points; the KM
  ellipse and CKM hull layers hold one polygon per cluster carrying its
  points;
- the ST table: the cluster sizes of the STAC port (cKDTree counts, merges)
  on the example incidents; the CST hull layer one polygon per cluster;
- the RNNH table and the first-order RNNH1 / CRNNH1 layers: one feature per
  first-order cluster with its points.

Run after the session:
    ZENTRAFEL_SEED=1 build/app/zentrafel --script examples/hotspots2.script  (or run.sh)
    /usr/bin/python3 tools/verify/hotspots2_session_check.py [layers-folder]
"""
import os
import sys

import dbfread
import numpy as np
from osgeo import ogr
from sklearn.metrics import pairwise_distances_argmin

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hotspots2_reference import kmeans, stac  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FOLDER = sys.argv[1] if len(sys.argv) > 1 else 'output/demo/layers'
failures = 0


def check(condition, what):
    global failures
    print(('ok    ' if condition else 'FAIL  ') + what)
    if not condition:
        failures += 1


def table(name):
    return list(dbfread.DBF(os.path.join(FOLDER, name)))


def layer_points(name):
    ds = ogr.Open(os.path.join(FOLDER, name))
    layer = ds.GetLayer(0)
    out = []
    for feature in layer:
        geometry = feature.GetGeometryRef()
        values = [feature.GetField(i) for i in range(feature.GetFieldCount())]
        numbers = [v for v in values if isinstance(v, (int, float))]
        out.append((geometry.GetGeometryName(), numbers[0] if numbers else None))
    return out


incidents = list(dbfread.DBF(os.path.join(HERE, '..', '..', 'examples', 'incidents.dbf')))
xy = np.array([[r['X'], r['Y']] for r in incidents])
w = np.array([float(r['WEIGHT']) for r in incidents])

# K-means.
grids, initial, seeds, iterations = kmeans(xy, 4, 4.0, w)
lab = pairwise_distances_argmin(xy, seeds)
km = table('KMkmeans.dbf')
check(len(km) == len(seeds), f'KM table: {len(km)} clusters ({len(seeds)} expected, {iterations} iterations)')
for c, record in enumerate(km):
    members = lab == c
    check(record['POINTS'] == members.sum(), f'KM cluster {c + 1}: {record["POINTS"]} points')
    mx = (xy[members, 0] * w[members]).sum() / w[members].sum()
    my = (xy[members, 1] * w[members]).sum() / w[members].sum()
    check(abs(record['MEAN_X'] - mx) < 1e-3 and abs(record['MEAN_Y'] - my) < 1e-3,
          f'KM cluster {c + 1}: weighted mean {record["MEAN_X"]:.3f}, {record["MEAN_Y"]:.3f}')
for name in ('KMkmeans_ellipses.shp', 'CKMkmeans.shp'):
    features = layer_points(name)
    check([f[1] for f in features] == [r['POINTS'] for r in km] and all(f[0] == 'POLYGON' for f in features),
          f'{name}: {len(features)} polygons with the clusters\' points')

# STAC.
out = stac(xy, 0, 0.25 * 5280.0, 5)
sizes = out[5]
st = table('STstac.dbf')
check([r['POINTS'] for r in st] == sizes[:25], f'ST table: cluster sizes {[r["POINTS"] for r in st]} ({sizes} expected)')
hulls = layer_points('CSTstac.shp')
check([f[1] for f in hulls] == [r['POINTS'] for r in st], f'CSTstac.shp: {len(hulls)} hulls')

# Risk-adjusted clustering.
rnnh = table('RNNHhotspots2.dbf')
first = [r for r in rnnh if r['ORDER'] == 1]
check(len(first) > 0, f'RNNH table: {len(rnnh)} clusters, {len(first)} of the first order')
for name in ('RNNH1hotspots2.shp', 'CRNNH1hotspots2.shp'):
    features = layer_points(name)
    check([f[1] for f in features] == [r['POINTS'] for r in first], f'{name}: {len(features)} polygons')

print('failures:', failures)
sys.exit(1 if failures else 0)
