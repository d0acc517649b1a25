#!/usr/bin/python3
"""Writes the example data of examples/ (run from anywhere; fixed seed, so the
files come out the same every time):

- incidents.txt / incidents.dbf: 240 incidents of the fictional city of
  Harrowgate in projected coordinates (feet), in four clusters over a
  scattered background, with weight, intensity and time (days) columns;
- incidents_lonlat.txt / incidents_lonlat.dbf: the same incidents in
  longitude and latitude;
- demo.param: the dBase incidents as the primary file (projected, feet,
  days) and the six centrography routines of the Spatial Distribution page
  ticked, each writing its layers as shapefiles into /tmp/zentrafel-demo/layers
  (run.sh creates the folder; nothing is written into the source tree);
- demo.script and start.script: the scripted sessions run.sh starts;
- hotspots.param and hotspots.script: the same primary file with Mode, Fuzzy
  Mode (radius 0.1 mile) and nearest-neighbour hierarchical clustering (19
  simulation runs) ticked on 'Hot Spot' Analysis I, writing the NNH, Mode and
  FMode tables and the NNH1/CNNH1 layers into /tmp/zentrafel-demo/layers,
  and K-means settings on 'Hot Spot' Analysis II; the session computes with
  a fixed seed and saves the result pages.
- population.dbf, hotspots2.param and hotspots2.script: the population at
  risk (households, WEIGHT their size) as the secondary file; K-means (4
  clusters), STAC (radius 0.25 mile, 19 simulation runs) and risk-adjusted
  clustering against the population, writing the KM, ST and RNNH tables and
  their ellipse and hull layers into /tmp/zentrafel-demo/layers;
- incidents_prior.txt / incidents_prior.dbf: a second series (the year
  before: 180 incidents, the clusters shifted and of other sizes), read as
  the secondary file;
- kernel.param and kernel.script: the incidents as primary and the prior
  series as secondary file, a generated reference grid of 60 columns over
  the city, and the single (Quartic, adaptive, relative densities, by
  weight) and dual (Normal, fixed 0.25 mile, ratio) kernel density estimates
  of the Interpolation I page writing ASCII grids and shapefiles into
  /tmp/zentrafel-demo/kernel;
- od_pairs.txt: 150 origin-destination pairs of the example city (offenders'
  homes and their incidents: origin X, origin Y, destination X, destination Y
  in feet), the calibration data of a distance-decay curve;
- jtc.param and jtc.script: journey to crime of a series of 12 incidents
  (the primary file series.txt) over the generated grid with the negative
  exponential formula, writing an ASCII grid into /tmp/zentrafel-demo/jtc.
- jtc_curve.txt, jtc_calibrated.param and jtc_calibrated.script: a decay
  curve calibrated from od_pairs.txt (Normal kernel, fixed 0.25 mile, 50
  bins, absolute densities, miles) and the same journey to crime with it.
- bayes_solved.dbf (14 solved serial offenders: incidents, residence and
  offender ID), bayes_trips.dbf (observed origin-destination trips from 40
  zones), bayes_filter1.dbf and bayes_filter2.dbf (two filter tables),
  bayes_diag_*.param (Bayesian diagnostics without filter, with Filter 1 and
  with both), bayes_origin_00..15.param (the likely origin of the series by
  each of the sixteen methods, with a layer of cells and the accumulator
  table) and bayes.script that runs them all into /tmp/zentrafel-demo/bayes.
- autocorrelation.param and autocorrelation.script: the same incidents through
  Moran's I, Geary's C and the Getis-Ord general G (search distance 1 mile,
  99 permutation runs dumped into /tmp/zentrafel-autocorrelation/dumps), then
  Moran's I again with the adjustment for small distances;
- counts.dbf / counts.txt: 400 zones of the example city (a 20 x 20 grid of
  zone centres) with a count of burglaries, population density, median
  income, share of vacant dwellings and households (the exposure), drawn
  from a negative binomial model (fixed seed);
- regression.param and regression.script: the zones as the primary file and
  the Poisson-Gamma regression by Markov chain Monte Carlo of the Regression
  I page (5,000 iterations, 1,000 burn-in, households as exposure), writing
  RegOut and RegCoeff into /tmp/zentrafel-regression/tables;
- binary.dbf / binary.txt: the same 400 zone centres with a 0/1 dependent
  HIT (whether a zone had a commercial robbery in the year), drawn from a
  logit model of population density, median income and the share of vacant
  dwellings (fixed seed), with the households HH;
- regression_logit.param and regression_logit.script: the binary zones through
  the logit regression by Markov chain Monte Carlo of the Regression I page
  ("Binomial Logit (logistic)", the empty dispersion entry, 5,000 iterations,
  1,000 burn-in), writing RegOut and RegCoeff into
  /tmp/zentrafel-regression/logit;
- correlogram.param and correlogram.script: the three correlograms on the
  same incidents (ten intervals in feet; Moran cumulative and adjusted,
  Geary individual, Getis-Ord), 99 dumped runs each, dBase tables into
  /tmp/zentrafel-correlogram/tables and a screenshot of the results.
- hotspot_zones.dbf, hotspot_zones.param and hotspot_zones.script: 64 zones of the example city (an 8 x
  8 grid of zone centres in feet, each with its text identifier ZONEID, the
  number of example incidents in the zone as COUNT and the households as
  HOUSEHOLDS) through the local Moran (with its theoretical variance, 19
  runs), the local Getis-Ord G (search distance 0.8 mile, 19 runs) and the
  zonal nearest-neighbour clustering of the 'Hot Spot' Analysis of Zones
  page, writing the LMoran, LGetis-Ord and ZNNH tables and the ZNNH1/CZNNH1
  layers into /tmp/zentrafel-zones.
- zones.shp / zones.shx / zones.dbf: 16 zones of the example city (a grid of
  squares of 7,500 ft, the tenth with a park cut out as a hole, the last of
  two parts); zone_centroids.dbf: one record per zone (ZONE, X, Y of its
  centroid, HOUSES, POP); zone_rates.dbf: a rate per zone (ZONE, RATE);
- distance.param and distance.script: the incidents as primary and the zone
  centroids as secondary file over the generated grid, with nearest-neighbour
  analysis (K = 5, rectangular border), Ripley's K (99 runs), the four
  distance matrices and the assignment of the incidents to the zones, first
  to the nearest centroid (weighted by POP), then by point in polygon
  (weighted by RATE of zone_rates.dbf), tables into /tmp/zentrafel-distance.
- spacetime.param and spacetime.script: the same incidents through the six
  routines of the Space-time analysis page (Knox with custom closeness of
  1000 ft and 14 days and Mantel, 19 simulation runs each; correlated walk
  diagnostics, correlogram and prediction; the moving average over 5
  observations), writing the CWAC and STMA tables into
  /tmp/zentrafel-spacetime/tables and the prediction and STMA path layers
  into /tmp/zentrafel-spacetime/layers.
- forecast.dbf: monthly event counts of five districts of the city from
  January 2001 to December 2005 (AREA, YEAR, MONTH, CRIMES), each with its own
  level, trend and seasonal swing;
- forecast.param and forecast.script: the incidents as primary file and
  forecast.dbf chosen as "Other" table on the Time Series Forecasting page
  (months, district-specific seasonal indexes, Holt smoothing, the Trigg
  tracking signal), writing the full table TS_F and the statistics report
  SPTS into /tmp/zentrafel-forecast.
- headbang_zones.dbf: the 64 zones of hotspot_zones.dbf (ZONEID, X, Y) with
  the example incidents in each (CRIMES), its residents (POP) and the crimes
  per 1000 residents (RATE);
- headbang_rate.param, headbang_count.param, headbang_crate.param,
  headbang_interp_absolute.param, headbang_interp_relative.param,
  headbang_interp_probabilities.param and headbang.script: head-bang
  smoothing of the rate (weighted by POP, 8 neighbours), of the count (6
  neighbours) and of the rate created from CRIMES and POP (6 and 8
  neighbours, per 1000) on the Interpolation II page, writing the RateHB,
  VolHB and CRateHB tables into /tmp/zentrafel-headbang/tables; then the
  smoothed rates interpolated to a grid of 30 x 30 cells (Quartic, 0.75 mile)
  as absolute and relative densities and probabilities, the IHB grids into
  /tmp/zentrafel-headbang/grids (make the tables, grids and results/<run>
  folders first).
"""
import math
import os
import random
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'examples')
OUTPUT = '/tmp/zentrafel-demo'

# Harrowgate's town hall, and the size of a foot in degrees there.
ORIGIN_LON, ORIGIN_LAT = -92.4375, 41.6250
ORIGIN_X, ORIGIN_Y = 2_150_000.0, 620_000.0
FEET_PER_DEGREE_LAT = 364_567.0


def incidents():
    rng = random.Random(20260515)
    clusters = [  # centre x, centre y (feet), spread, count
        (2_148_500, 621_800, 900, 60),
        (2_156_200, 616_400, 1_300, 50),
        (2_141_000, 613_500, 700, 35),
        (2_152_800, 628_900, 1_600, 45),
    ]
    rows = []
    for cx, cy, spread, count in clusters:
        for _ in range(count):
            rows.append((cx + rng.gauss(0, spread), cy + rng.gauss(0, spread)))
    for _ in range(50):  # the background over the whole city
        rows.append((rng.uniform(2_135_000, 2_165_000), rng.uniform(605_000, 635_000)))
    out = []
    for i, (x, y) in enumerate(rows):
        weight = rng.choice([1, 1, 1, 2, 2, 3])
        intensity = rng.randint(1, 5)
        day = rng.randint(0, 364)
        lat = ORIGIN_LAT + (y - ORIGIN_Y) / FEET_PER_DEGREE_LAT
        lon = ORIGIN_LON + (x - ORIGIN_X) / (FEET_PER_DEGREE_LAT * math.cos(math.radians(lat)))
        out.append(dict(ID=i + 1, X=round(x, 1), Y=round(y, 1), LON=round(lon, 6), LAT=round(lat, 6), WEIGHT=weight,
                        INTENSITY=intensity, DAY=day))
    return out


def prior_incidents():
    rng = random.Random(20250515)
    clusters = [
        (2_149_200, 622_400, 1_100, 40),
        (2_155_000, 617_000, 1_000, 70),
        (2_143_500, 612_000, 900, 20),
    ]
    rows = []
    for cx, cy, spread, count in clusters:
        for _ in range(count):
            rows.append((cx + rng.gauss(0, spread), cy + rng.gauss(0, spread)))
    for _ in range(50):
        rows.append((rng.uniform(2_135_000, 2_165_000), rng.uniform(605_000, 635_000)))
    out = []
    for i, (x, y) in enumerate(rows):
        out.append(dict(ID=i + 1, X=round(x, 1), Y=round(y, 1), WEIGHT=rng.choice([1, 1, 2]),
                         INTENSITY=rng.randint(1, 5), DAY=rng.randint(0, 364)))
    return out


def population():
    """The population at risk of Harrowgate: households spread over the whole
    city, denser in the old town around the town hall and in the eastern
    estates (x, y in feet, WEIGHT the household size)."""
    rng = random.Random(20261212)
    rows = []
    for _ in range(500):
        rows.append((rng.uniform(2_135_000, 2_165_000), rng.uniform(605_000, 635_000)))
    for cx, cy, spread, count in ((2_150_000, 620_000, 2_500, 250), (2_157_000, 616_000, 1_800, 150)):
        for _ in range(count):
            rows.append((cx + rng.gauss(0, spread), cy + rng.gauss(0, spread)))
    return [dict(ID=i + 1, X=round(x, 1), Y=round(y, 1), WEIGHT=rng.randint(1, 6), INTENSITY=1, DAY=0)
            for i, (x, y) in enumerate(rows)]


def file_page(section, name, slots):
    lines = ['[%s]' % section, 'filecount=1', 'filename0=%s' % name, 'filetype0=1', 'filecols0=6', 'filehdrs0=0',
             'filesep0=,', 'filetab0=']
    for v in range(7):
        lines.append('var%dfile=%d' % (v, 0 if v in slots else -1))
        lines.append('var%dcol=%d' % (v, slots.get(v, -1)))
    return lines


def write_dbf(path, fields, rows):
    """A dBase III table of numeric fields (name, width, decimals) and text
    fields (name, width, 0, 'C')."""
    record_length = 1 + sum(field[1] for field in fields)
    header_length = 32 + 32 * len(fields) + 1
    with open(path, 'wb') as f:
        f.write(struct.pack('<BBBBIHH20x', 3, 126, 1, 1, len(rows), header_length, record_length))
        for name, width, decimals, *kind in fields:
            f.write(struct.pack('<11sc4xBB14x', name.encode('ascii'), (kind or ['N'])[0].encode('ascii'), width,
                                decimals))
        f.write(b'\r')
        for row in rows:
            f.write(b' ')
            for name, width, decimals, *kind in fields:
                if kind == ['C']:
                    f.write(('%-*s' % (width, row[name]))[:width].encode('ascii'))
                else:
                    f.write(('%*.*f' % (width, decimals, row[name])).encode('ascii'))
        f.write(b'\x1a')


FORECAST_AREAS = ['Northgate', 'Riverside', 'Old Town', 'Eastfield', 'Millbrook']


def forecast_counts():
    """Monthly counts of the districts, 2001 to 2005 (fixed seed)."""
    rng = random.Random(20260532)
    swing = [0.80, 0.78, 0.90, 0.95, 1.05, 1.15, 1.25, 1.22, 1.08, 1.00, 0.92, 0.90]
    rows = []
    for a, name in enumerate(FORECAST_AREAS):
        level = 12 + 9 * a
        trend = [0.10, -0.05, 0.25, 0.0, 0.15][a]
        amplitude = [1.0, 0.6, 1.3, 0.8, 1.1][a]
        for t in range(60):
            mean = (level + trend * t) * (1 + amplitude * (swing[t % 12] - 1))
            count = max(0, int(round(rng.gauss(mean, math.sqrt(mean)))))
            rows.append(dict(AREA=name, YEAR=2001 + t // 12, MONTH=t % 12 + 1, CRIMES=count))
    return rows


def write_text(path, names, rows):
    with open(path, 'w', newline='\r\n') as f:
        f.write(','.join(names) + '\n')
        for row in rows:
            f.write(','.join(str(row[n]) for n in names) + '\n')


# The zones of the example city: a 4 x 4 grid of squares over the city,
# numbered row by row from the south-west; zone 10 has a park cut out, zone 16
# is two parts (the square's west half and a strip east of the city).
ZONE_X0, ZONE_Y0, ZONE_SIZE = 2_135_000.0, 605_000.0, 7_500.0
# The "Another file" weighting radio of the Distance Analysis I page.
WEIGHTING_FILE_RADIO = 2036


def zones():
    out = []
    for row in range(4):
        for col in range(4):
            x0, y0 = ZONE_X0 + col * ZONE_SIZE, ZONE_Y0 + row * ZONE_SIZE
            x1, y1 = x0 + ZONE_SIZE, y0 + ZONE_SIZE
            parts = [[(x0, y0), (x0, y1), (x1, y1), (x1, y0), (x0, y0)]]  # clockwise: an outer ring
            if len(out) == 9:  # the park: a hole, counter-clockwise
                px, py = x0 + 4_000, y0 + 500
                parts.append([(px, py), (px + 2_500, py), (px + 2_500, py + 2_500), (px, py + 2_500), (px, py)])
            if len(out) == 15:
                xm = x0 + ZONE_SIZE / 2
                parts = [[(x0, y0), (x0, y1), (xm, y1), (xm, y0), (x0, y0)],
                         [(x1 + 500, y0), (x1 + 500, y1), (x1 + 2_500, y1), (x1 + 2_500, y0), (x1 + 500, y0)]]
            out.append(parts)
    return out


def ring_area_centroid(ring):
    a = cx = cy = 0.0
    for (x0, y0), (x1, y1) in zip(ring, ring[1:]):
        c = x0 * y1 - x1 * y0
        a += c
        cx += (x0 + x1) * c
        cy += (y0 + y1) * c
    return a / 2, cx / (3 * a), cy / (3 * a)


def write_polygons(stem, polygons):
    """A polygon shapefile (.shp, .shx) of the parts given, in order."""
    records = []
    for parts in polygons:
        points = [p for part in parts for p in part]
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        starts, k = [], 0
        for part in parts:
            starts.append(k)
            k += len(part)
        content = struct.pack('<i4d2i', 5, min(xs), min(ys), max(xs), max(ys), len(parts), len(points))
        content += struct.pack('<%di' % len(parts), *starts)
        content += b''.join(struct.pack('<2d', x, y) for x, y in points)
        records.append(content)
    allx = [p[0] for parts in polygons for part in parts for p in part]
    ally = [p[1] for parts in polygons for part in parts for p in part]
    box = struct.pack('<4d4d', min(allx), min(ally), max(allx), max(ally), 0, 0, 0, 0)

    def header(length_bytes):
        return struct.pack('>7i', 9994, 0, 0, 0, 0, 0, length_bytes // 2) + struct.pack('<2i', 1000, 5) + box

    shp_len = 100 + sum(8 + len(c) for c in records)
    with open(stem + '.shp', 'wb') as f, open(stem + '.shx', 'wb') as x:
        f.write(header(shp_len))
        x.write(header(100 + 8 * len(records)))
        offset = 100
        for number, content in enumerate(records, 1):
            f.write(struct.pack('>2i', number, len(content) // 2) + content)
            x.write(struct.pack('>2i', offset // 2, len(content) // 2))
            offset += 8 + len(content)


def main():
    rows = incidents()
    hotspot_zone_examples(rows)
    headbang_example(rows)
    projected = [('ID', 6, 0), ('X', 12, 1), ('Y', 12, 1), ('WEIGHT', 4, 0), ('INTENSITY', 4, 0), ('DAY', 5, 0)]
    spherical = [('ID', 6, 0), ('LON', 12, 6), ('LAT', 12, 6), ('WEIGHT', 4, 0), ('INTENSITY', 4, 0), ('DAY', 5, 0)]
    write_dbf(os.path.join(HERE, 'incidents.dbf'), projected, rows)
    write_dbf(os.path.join(HERE, 'incidents_lonlat.dbf'), spherical, rows)
    write_text(os.path.join(HERE, 'incidents.txt'), [n for n, _, _ in projected], rows)
    write_text(os.path.join(HERE, 'incidents_lonlat.txt'), [n for n, _, _ in spherical], rows)

    # Slots: 0 X, 1 Y, 2 weight, 3 intensity, 4 direction, 5 distance, 6 time;
    # columns count from 0 in the table.
    slots = {0: 1, 1: 2, 2: 3, 3: 4, 6: 5}
    lines = ['[Primary File]', 'filecount=1', 'filename0=examples/incidents.dbf', 'filetype0=1', 'filecols0=6',
             'filehdrs0=0', 'filesep0=,', 'filetab0=']
    for v in range(7):
        lines.append('var%dfile=%d' % (v, 0 if v in slots else -1))
        lines.append('var%dcol=%d' % (v, slots.get(v, -1)))
    lines += ['coordtype=1', 'dataunit=1', 'timeunit=1', '', '[Spatial Distribution]']
    for prefix in ['DMeanOutput_', 'McmdOutput_', 'McsdOutput_', 'SdeOutput_', 'CHullOutput_', 'MdnCntrOutput_']:
        lines += [prefix + 'filetype=2', prefix + 'selection=1', prefix + 'filename=%s/layers/harrowgate.shp' % OUTPUT]
    for key in ['CalcDMean', 'CalcMcmd', 'CalcMcsd', 'CalcSde', 'CalcMedianCenter', 'CalcConvexHull']:
        lines.append(key + '=1')
    with open(os.path.join(HERE, 'demo.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(lines) + '\n')

    primary = lines[:lines.index('[Spatial Distribution]')]
    hot = primary + ["['Hot Spot' Analysis I]"]
    for prefix, code, name in [('fuzzymodeout_', 128, 'hotspots.dbf'), ('modeout_', 128, 'hotspots.dbf'),
                               ('nnhellipse_', 2, 'hotspots.shp'), ('nnhhull_', 2, 'hotspots.shp'),
                               ('nnhout_', 128, 'hotspots.dbf')]:
        hot += [prefix + 'filetype=%d' % code, prefix + 'filename=%s/layers/%s' % (OUTPUT, name)]
    hot += ['calcfuzzymode=1', 'calcmode=1', 'calcnnh=1', 'riskadjustednnh=0', 'fuzzymoderadius=0.100000',
            'nnhsignificance=0.500000', 'fuzzymoderadiusunit=0', 'nnhclustermult=2', 'nnhminpoints=10',
            'nnhoutputunit=0', 'nnhsimulations=19', 'nnhrandomnn=0', 'nnhfixeddistunit=0', 'nnhlikelihood=6',
            'nnhfixeddistvalue=1.000000', '', "['Hot Spot' Analysis II]", 'CalcKMean=0', 'CalcStac=0',
            'KMeanUseSec=0', 'KMeanClusterSep=4.000000', 'KMeanClusterMult=1', 'KMeanClusters=5',
            'StacOutputUnit=0', 'KMeanSeparation=4.0']
    with open(os.path.join(HERE, 'hotspots.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(hot) + '\n')
    with open(os.path.join(HERE, 'hotspots.script'), 'w') as f:
        f.write("# Hot spots I: Mode, Fuzzy Mode and hierarchical clustering of the example incidents\n"
                "# (run with ZENTRAFEL_SEED set for a reproducible simulation table).\n"
                "load examples/hotspots.param\n"
                "select 'Hot Spot' Analysis I\n"
                "screenshot %s/hotspots1-page.png\n"
                "compute\n"
                "wait 300\n"
                "save-results %s/results\n"
                "select 'Hot Spot' Analysis II\n"
                "screenshot %s/hotspots2-page.png\n"
                "quit\n" % (OUTPUT, OUTPUT, OUTPUT))
    # Hot spots II: K-means, STAC (19 simulation runs) and risk-adjusted
    # clustering with the population as the risk file.
    risk_rows = population()
    write_dbf(os.path.join(HERE, 'population.dbf'), projected, risk_rows)
    hot2 = primary + file_page('Secondary File', 'examples/population.dbf', {0: 1, 1: 2, 2: 3}) + ['']
    hot2 += ["['Hot Spot' Analysis I]"]
    for prefix, code, name in [('nnhellipse_', 2, 'hotspots2.shp'), ('nnhhull_', 2, 'hotspots2.shp'),
                               ('nnhout_', 128, 'hotspots2.dbf')]:
        hot2 += [prefix + 'filetype=%d' % code, prefix + 'filename=%s/layers/%s' % (OUTPUT, name)]
    hot2 += ['calcfuzzymode=0', 'calcmode=0', 'calcnnh=1', 'riskadjustednnh=1', 'rnnhuseweight=1', 'rnnhuseintensity=0',
             'nnhsignificance=0.500000', 'nnhclustermult=2', 'nnhminpoints=5', 'nnhoutputunit=0', 'nnhsimulations=0',
             'nnhrandomnn=0', 'nnhlikelihood=6', 'rnnhparams_source=1', 'rnnhparams_method=0', 'rnnhparams_bandwidth=1',
             'rnnhparams_interval=0.500000', 'rnnhparams_unit=0', 'rnnhparams_outunit=0', 'rnnhparams_minsample=100.000000',
             'rnnhparams_sensitivity=60', '', "['Hot Spot' Analysis II]"]
    for prefix, code, name in [('kmeanout_', 128, 'kmeans.dbf'), ('kmeanellipse_', 2, 'kmeans_ellipses.shp'),
                               ('kmeanhull_', 2, 'kmeans.shp'), ('stacout_', 128, 'stac.dbf'),
                               ('stachull_', 2, 'stac.shp')]:
        hot2 += [prefix + 'filetype=%d' % code, prefix + 'filename=%s/layers/%s' % (OUTPUT, name)]
    hot2 += ['CalcKMean=1', 'CalcStac=1', 'KMeanUseSec=0', 'KMeanClusterSep=4.000000', 'KMeanClusterMult=2',
             'KMeanClusters=4', 'StacOutputUnit=0', 'KMeanSeparation=4.0', 'stacparam_ConvertData=0',
             'stacparam_ScanRadius=0.250000', 'stacparam_SearchRadiusUnit=0', 'stacparam_ScanType=0',
             'stacparam_BoundarySource=0', 'stacparam_MinPointPerCluster=5', 'stacparam_EllipseStdDev=1',
             'stacparam_SimulationRuns=19']
    with open(os.path.join(HERE, 'hotspots2.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(hot2) + '\n')
    with open(os.path.join(HERE, 'hotspots2.script'), 'w') as f:
        f.write("# Hot spots II: K-means, STAC with 19 simulation runs and risk-adjusted clustering of the\n"
                "# example incidents against the population file (run with ZENTRAFEL_SEED set).\n"
                "load examples/hotspots2.param\n"
                "select 'Hot Spot' Analysis II\n"
                "screenshot %s/hotspots2-kmeans-stac.png\n"
                "compute\n"
                "wait 300\n"
                "save-results %s/results\n"
                "quit\n" % (OUTPUT, OUTPUT))
    prior = prior_incidents()
    write_dbf(os.path.join(HERE, 'incidents_prior.dbf'), projected, prior)
    write_text(os.path.join(HERE, 'incidents_prior.txt'), [n for n, _, _ in projected], prior)
    kernel = file_page('Primary File', 'examples/incidents.dbf', slots)
    kernel += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
    kernel += file_page('Secondary File', 'examples/incidents_prior.dbf', slots) + ['']
    kernel += ['[Reference File]', 'inputsource=1', 'lowerleftX=2135000', 'lowerleftY=605000', 'upperrightX=2165000',
               'upperrightY=635000', 'cellspec=1', 'columns=60', '']
    kernel += ['[Interpolation I]',
               'ratioout_filetype=64', 'ratioout_selection=1', 'ratioout_filename=%s/kernel/harrowgate.asc' % OUTPUT,
               'singleout_filetype=64', 'singleout_selection=1',
               'singleout_filename=%s/kernel/harrowgate.asc' % OUTPUT,
               'CalcKernelRatio=1', 'CalcKernelSingle=1', 'HasPriFile=1', 'HasSecFile=1',
               'KernelRatioIntensity=0', 'KernelRatioIntensityTwo=0', 'KernelRatioWeight=0', 'KernelRatioWeightTwo=0',
               'KernelSingleEnableFile=1', 'KernelSingleIntensity=0', 'KernelSingleWeight=1',
               'KernelRatioIntervalOne=0.25', 'KernelRatioIntervalTwo=0.25', 'KernelRatioMinSample=20',
               'KernelSingleInterval=0.5', 'KernelSingleMinSample=25',
               'KernelRatioBandwidth=1', 'KernelRatioCalculate=0', 'KernelRatioFileOne=0', 'KernelRatioMethod=0',
               'KernelRatioOutUnit=0', 'KernelRatioUnitOne=0', 'KernelRatioUnitTwo=0',
               'KernelSingleBandwidth=0', 'KernelSingleCalculate=1', 'KernelSingleFile=0', 'KernelSingleMethod=2',
               'KernelSingleOutUnit=0', 'KernelSingleUnit=0', 'KernelRatioFileTwo=Secondary']
    with open(os.path.join(HERE, 'kernel.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(kernel) + '\n')
    with open(os.path.join(HERE, 'kernel.script'), 'w') as f:
        f.write('# Kernel density of the example incidents on a reference grid: single and dual.\n'
                'load examples/kernel.param\n'
                'select Interpolation I\n'
                'compute\n'
                'wait 300\n'
                'save-results %s/kernel/results\n'
                'quit\n' % OUTPUT)

    rng = random.Random(20260601)
    with open(os.path.join(HERE, 'od_pairs.txt'), 'w', newline='\r\n') as f:
        for _ in range(150):
            hx, hy = rng.uniform(2_138_000, 2_162_000), rng.uniform(608_000, 632_000)
            d, a = rng.gammavariate(2.0, 2_500.0), rng.uniform(0, 2 * math.pi)
            f.write('%.1f,%.1f,%.1f,%.1f\n' % (hx, hy, hx + d * math.cos(a), hy + d * math.sin(a)))
    series = [dict(ID=k + 1, X=round(2_151_000 + rng.gauss(0, 1_800), 1), Y=round(619_500 + rng.gauss(0, 1_800), 1),
                   WEIGHT=1, INTENSITY=1, DAY=rng.randint(0, 364)) for k in range(12)]
    write_text(os.path.join(HERE, 'series.txt'), [n for n, _, _ in projected], series)
    jtc = ['[Primary File]', 'filecount=1', 'filename0=examples/series.txt', 'filetype0=0', 'filecols0=6',
           'filehdrs0=1', 'filesep0=,', 'filetab0=']
    for v in range(7):
        jtc.append('var%dfile=%d' % (v, 0 if v in (0, 1) else -1))
        jtc.append('var%dcol=%d' % (v, {0: 1, 1: 2}.get(v, -1)))
    jtc += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
    jtc += ['[Reference File]', 'inputsource=1', 'lowerleftX=2135000', 'lowerleftY=605000', 'upperrightX=2165000',
            'upperrightY=635000', 'cellspec=1', 'columns=60', '']
    jtc += ['[Journey-to-Crime]', 'JtcOutput_filetype=64', 'JtcOutput_selection=1',
            'JtcOutput_filename=%s/jtc/series.asc' % OUTPUT, 'CalcJtc=1', 'DrawCrimeTrip=0', 'JtcLocPrimary=1',
            'JtcParam1=1.890000', 'JtcParam2=-0.060000', 'JtcParam3=0.000000', 'JtcParam4=0.000000', 'JtcMethod=0',
            'JtcProbFunction=0', 'JtcUnit=0', 'CalibrationInputFile=', 'JtcParam1Label=Coefficient:',
            'JtcParam2Label=Exponent:', 'JtcParam3Label=', 'JtcParam4Label=', 'JtcPrimary=Primary',
            'JtcSecondary=Secondary']
    with open(os.path.join(HERE, 'jtc.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(jtc) + '\n')
    with open(os.path.join(HERE, 'jtc.script'), 'w') as f:
        f.write('# Journey to crime of an example series over a reference grid.\n'
                'load examples/jtc.param\n'
                'select Journey-to-Crime\n'
                'compute\n'
                'wait 300\n'
                'save-results %s/jtc/results\n'
                'quit\n' % OUTPUT)
    # The same series with an already-calibrated curve: the example pairs'
    # distances smoothed by the Normal kernel (fixed 0.25 mile, the kernel's
    # two-dimensional constant) at 50 bins, absolute densities, in miles;
    # written as the calibration writes its text files.
    with open(os.path.join(HERE, 'od_pairs.txt')) as f:
        pairs = [[float(v) for v in line.split(',')] for line in f if line.strip()]
    far = [math.hypot(c - a, d - b) for a, b, c, d in pairs]
    bins, width, h = 50, max(far) / 50, 0.25
    dens = []
    for i in range(bins):
        H = h
        dens.append(sum(math.exp(-((x - i * width) / 5280.0) ** 2 / (2 * H * H)) for x in far) / (2 * 3.1415927 * H * H))
    total = sum(dens)
    with open(os.path.join(HERE, 'jtc_curve.txt'), 'w', newline='\r\n') as f:
        f.write('2 4\n0.000000 1609.344000\n%d %.6f\n%d 0\n' % (bins, max(far) / 5280.0, len(pairs)))
        for i in range(bins):
            f.write('%.6f %.6f\n' % (i * width / 5280.0, dens[i] * len(pairs) / total))
    calibrated = [line for line in jtc]
    calibrated[calibrated.index('JtcOutput_filename=%s/jtc/series.asc' % OUTPUT)] = \
        'JtcOutput_filename=%s/jtc/curve.asc' % OUTPUT
    calibrated[calibrated.index('JtcMethod=0')] = 'JtcMethod=1'
    calibrated[calibrated.index('CalibrationInputFile=')] = 'CalibrationInputFile=examples/jtc_curve.txt'
    with open(os.path.join(HERE, 'jtc_calibrated.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(calibrated) + '\n')
    with open(os.path.join(HERE, 'jtc_calibrated.script'), 'w') as f:
        f.write('# Journey to crime of the example series with the curve calibrated from the example pairs.\n'
                'load examples/jtc_calibrated.param\n'
                'select Journey-to-Crime\n'
                'compute\n'
                'wait 300\n'
                'save-results %s/jtc/calibrated\n'
                'quit\n' % OUTPUT)

    with open(os.path.join(HERE, 'demo.script'), 'w') as f:
        f.write('# The first run: the example incidents through the six centrography routines.\n'
                'load examples/demo.param\n'
                'select Spatial Distribution\n'
                'compute\n'
                'wait 300\n'
                'save-results %s/results\n'
                'screenshot results %s/results-window.png\n'
                'quit\n' % (OUTPUT, OUTPUT))
    # The autocorrelation session: the same primary file, the three global
    # statistics, the runs of G dumped.
    autocorr = '/tmp/zentrafel-autocorrelation'
    primary = lines[:lines.index('[Spatial Distribution]')]
    auto_lines = primary + ['[Options]', 'DumpSimData=1', 'DumpPath=%s/dumps' % autocorr, '',
                            '[Spatial Autocorrelation]', 'CalcSapd=1', 'AdjMoranI=0', 'CalcGearyC=1', 'AdjGearyC=0',
                            'CalcGetisOrdG=1', 'GetisOrdDistanceNum=1.000000', 'GetisOrdUnit=0', 'GetisOrdSimNum=99']
    with open(os.path.join(HERE, 'autocorrelation.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(auto_lines) + '\n')
    with open(os.path.join(HERE, 'autocorrelation.script'), 'w') as f:
        f.write('# Moran\'s I, Geary\'s C and the Getis-Ord G (99 runs, dumped) on the example incidents,\n'
                '# then Moran\'s I adjusted for small distances.\n'
                'load examples/autocorrelation.param\n'
                'select Spatial Autocorrelation\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/plain\n'
                'close-results\n'
                'wait 60\n'
                'set Spatial Autocorrelation 1191 1\n'
                'set Spatial Autocorrelation 1057 0\n'
                'set Spatial Autocorrelation 1837 0\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/adjusted\n'
                'quit\n' % (autocorr, autocorr))

    corr = '/tmp/zentrafel-correlogram'
    corr_lines = primary + ['[Options]', 'DumpSimData=1', 'DumpPath=%s/dumps' % corr, '',
                            '[Spatial Autocorrelation]']
    for prefix in ['MoranCorreOutput_', 'GearyCorreOutput_', 'GetisOrdCorreOutput_']:
        corr_lines += [prefix + 'filetype=128', prefix + 'selection=1',
                       prefix + 'filename=%s/tables/incidents.dbf' % corr]
    corr_lines += ['CalcMoranCorrelogram=1', 'MoranCorreAdjSmall=1', 'MoranIntervalNum=10', 'MoranCorrelogramUnit=2',
                   'MoranCorrelogramSimuNum=99', 'GearyCorr=1', 'GearyCorrDistanceNum=10', 'GearyCorrUnit=2',
                   'GearyCorrSimNum=99', 'GearyCorrIndInt=1', 'GetisOrdCorr=1', 'GetisOrdCorrSimNum=99',
                   'GetisOrdCorrUnit=2', 'MoranCorrIndInt=0', 'GearyCorrAdjSmall=0', 'GetisOrdCorrDistanceNum=10']
    with open(os.path.join(HERE, 'correlogram.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(corr_lines) + '\n')
    with open(os.path.join(HERE, 'correlogram.script'), 'w') as f:
        f.write('# The Moran, Geary and Getis-Ord correlograms of the example incidents, 99 dumped runs each.\n'
                'load examples/correlogram.param\n'
                'select Spatial Autocorrelation\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/results\n'
                'screenshot results %s/results-window.png\n'
                'quit\n' % (corr, corr))

    # The zones, their centroid table and a rate per zone.
    dist = '/tmp/zentrafel-distance'
    polygons = zones()
    write_polygons(os.path.join(HERE, 'zones'), polygons)
    write_dbf(os.path.join(HERE, 'zones.dbf'), [('ZONE', 4, 0)], [dict(ZONE=z + 1) for z in range(len(polygons))])
    zrng = random.Random(20261212)
    centroid_rows, rate_rows = [], []
    for z, parts in enumerate(polygons):
        a = cx = cy = 0.0
        for part in parts:
            pa, px, py = ring_area_centroid(part)
            a, cx, cy = a + pa, cx + pa * px, cy + pa * py
        houses = zrng.randint(400, 2_500)
        centroid_rows.append(dict(ZONE=z + 1, X=round(cx / a, 1), Y=round(cy / a, 1), HOUSES=houses,
                                  POP=houses * zrng.randint(2, 4)))
        rate_rows.append(dict(ZONE=z + 1, RATE=round(zrng.uniform(0.5, 3.0), 3)))
    write_dbf(os.path.join(HERE, 'zone_centroids.dbf'),
              [('ZONE', 4, 0), ('X', 12, 1), ('Y', 12, 1), ('HOUSES', 6, 0), ('POP', 7, 0)], centroid_rows)
    write_dbf(os.path.join(HERE, 'zone_rates.dbf'), [('ZONE', 4, 0), ('RATE', 8, 3)], rate_rows)

    distance = file_page('Primary File', 'examples/incidents.dbf', slots)
    distance += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
    distance += file_page('Secondary File', 'examples/zone_centroids.dbf', {0: 1, 1: 2}) + ['']
    distance += ['[Reference File]', 'inputsource=1', 'lowerleftX=2135000', 'lowerleftY=605000',
                 'upperrightX=2165000', 'upperrightY=635000', 'cellspec=1', 'columns=60', '']
    distance += ['[Distance Analysis I]']
    for prefix in ['nnaout_', 'ripleyout_', 'assignprimout_']:
        name = 'zones_assigned.dbf' if prefix == 'assignprimout_' else 'harrowgate.dbf'
        distance += [prefix + 'filetype=128', prefix + 'selection=1', prefix + 'filename=%s/tables/%s' % (dist, name)]
    distance += ['calcnna=1', 'calcripleyk=1', 'calcassignprim=1', 'ripleykinterresult=0',
                 'weightfilename=examples/zone_rates.dbf', 'ripleykuseintensity=0', 'ripleykuseweight=0',
                 'maxpoints=5', 'assignedvarname=INCIDENTS', 'weightedvarname=', 'nnabordercorrection=1',
                 'ripleybordercorrection=1', 'ripleyksimulations=99', 'ripleykunit=2', 'nearestneighbor=0',
                 'weightingmethod=1', 'secondfileweighting=4', 'weightcolumn=1', 'zonefilename=examples/zones.shp', '']
    distance += ['[Distance Analysis II]', 'calcdismatrix=1', 'calcintermatrix=1', 'calcprimgrid=1',
                 'calcsecondgrid=1', 'intermatrixunit=2', 'matrixunit=2', 'pgmatrixunit=3', 'sgmatrixunit=0']
    with open(os.path.join(HERE, 'distance.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(distance) + '\n')
    with open(os.path.join(HERE, 'distance.script'), 'w') as f:
        f.write('# Distance analysis of the example incidents: nearest neighbours (K = 5), Ripley\'s K (99 runs),\n'
                '# the four distance matrices and the incidents assigned to the zones by the nearest centroid;\n'
                '# then by point in polygon with the rates of another file as weights.\n'
                'load examples/distance.param\n'
                'select Distance Analysis I\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/nearest\n'
                'screenshot results %s/results-window.png\n'
                'close-results\n'
                'wait 60\n'
                'set Distance Analysis I 2032 1\n'
                'set Distance Analysis I %d 1\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/polygon\n'
                'quit\n' % (dist, dist, WEIGHTING_FILE_RADIO, dist))
    st = '/tmp/zentrafel-spacetime'
    st_lines = primary + ['[Space-time analysis]']
    for prefix, code, name in [('CWalkCgramOutput_', 128, 'tables/walk.dbf'), ('CWalkOutput_', 0, ''),
                               ('CWalkPOutput_', 2, 'layers/walk.shp'), ('SpatialTemporalOutput_', 128, 'tables/stma.dbf'),
                               ('SpatialTemporalGraphOutput_', 2, 'layers/stma.shp')]:
        st_lines += [prefix + 'filetype=%d' % code, prefix + 'selection=%d' % (1 if code else 0),
                     prefix + 'filename=%s' % ('%s/%s' % (st, name) if name else '')]
    st_lines += ['CorrelatedWalk=1', 'CorrelatedWalkCorrelogram=1', 'CorrelatedWalkPrediction=1', 'KnoxIndex=1',
                 'MantelAdj=0', 'MantelIndex=1', 'CwaIncludeCoVar=0', 'SpatialTemporalAverage=1',
                 'KnoxCloseDist=1000.000000', 'KnoxCloseDistUnit=2', 'KnoxCloseTime=14.000000', 'KnoxCloseTimeUnit=1',
                 'KnoxSimulations=19', 'CwaBearingMethod=2', 'CwaDistMethod=2', 'CwaDLagLevel=0', 'CwaPBearingLevel=0',
                 'CwaPDistLevel=0', 'CwaPTimeLevel=0', 'CwaTimeMethod=0', 'KnoxCloseMethod=2', 'MantelSimulations=19',
                 'SpatialTemporalSpanNum=5']
    with open(os.path.join(HERE, 'spacetime.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(st_lines) + '\n')
    with open(os.path.join(HERE, 'spacetime.script'), 'w') as f:
        f.write('# The six space-time routines on the example incidents (fixed seed for the simulation tables).\n'
                'load examples/spacetime.param\n'
                'select Space-time analysis\n'
                'screenshot %s/spacetime-page.png\n'
                'compute\n'
                'wait 300\n'
                'save-results %s/results\n'
                'screenshot results %s/results-window.png\n'
                'quit\n' % (st, st, st))
    forecast = '/tmp/zentrafel-forecast'
    write_dbf(os.path.join(HERE, 'forecast.dbf'),
              [('AREA', 16, 0, 'C'), ('YEAR', 4, 0), ('MONTH', 2, 0), ('CRIMES', 5, 0)], forecast_counts())
    forecast_lines = primary + ['[Time Series Forecasting]']
    for prefix, name in [('IDsaveoutput_', 'forecast.dbf'), ('IDsaveoutputnext_', 'forecast.dbf'),
                         ('IDsavestatistics_', 'forecast.txt')]:
        forecast_lines += [prefix + 'filetype=%d' % (1 if name.endswith('.txt') else 128), prefix + 'selection=1',
                           prefix + 'filename=%s/%s' % (forecast, name)]
    # Only the primary file is assigned: the choices are "Primary" and "Other"
    # (1); the columns count from 0 in forecast.dbf.
    forecast_lines += ['IDincidentdection=1', 'IDinputfile=1', 'IDfilename=examples/forecast.dbf', 'IDfrequency=3',
                       'IDtimeunit=0', 'IDtimeperiod=2', 'IDyear=1', 'IDunitday=1', 'IDjurisdiction=1',
                       'IDchecksimple=1', 'IDchktrigg=1', 'IDfilenum=1', 'IDoutputoption=1', 'IDtriggalpha=0.900000',
                       'IDtriggbeta=0.150000', 'IDtriggerthreshold=1.500000']
    with open(os.path.join(HERE, 'forecast.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(forecast_lines) + '\n')
    with open(os.path.join(HERE, 'forecast.script'), 'w') as f:
        f.write('# Holt forecasts of the example districts\' monthly counts with the Trigg tracking signal.\n'
                'load examples/forecast.param\n'
                'select Time Series Forecasting\n'
                'screenshot %s/page.png\n'
                'compute\n'
                'wait 120\n'
                'save-results %s/results\n'
                'quit\n' % (forecast, forecast))

    with open(os.path.join(HERE, 'start.script'), 'w') as f:
        f.write('# Loads the example settings and leaves the program to the user: press Compute.\n'
                'load examples/demo.param\n'
                'select Spatial Distribution\n')


def write_zone_dbf(path, fields, rows):
    """A dBase III table of text ('C') and numeric ('N') fields: (name, type, width, decimals)."""
    record_length = 1 + sum(w for _, _, w, _ in fields)
    header_length = 32 + 32 * len(fields) + 1
    with open(path, 'wb') as f:
        f.write(struct.pack('<BBBBIHH20x', 3, 126, 1, 1, len(rows), header_length, record_length))
        for name, kind, width, decimals in fields:
            f.write(struct.pack('<11sc4xBB14x', name.encode('ascii'), kind.encode('ascii'), width, decimals))
        f.write(b'\r')
        for row in rows:
            f.write(b' ')
            for name, kind, width, decimals in fields:
                if kind == 'C':
                    f.write(str(row[name]).ljust(width)[:width].encode('ascii'))
                else:
                    f.write(('%*.*f' % (width, decimals, row[name])).encode('ascii'))
        f.write(b'\x1a')


def hotspot_zone_examples(points):
    """The example zones: an 8 x 8 grid of zone centres over the incidents,
    each zone counting the incidents that fall into it."""
    out = '/tmp/zentrafel-zones'
    xs = [p['X'] for p in points]
    ys = [p['Y'] for p in points]
    x0, y0 = min(xs), min(ys)
    size = max(max(xs) - x0, max(ys) - y0) / 8.0 + 1.0
    rng = random.Random(20261212)
    counts = [[0] * 8 for _ in range(8)]
    for p in points:
        counts[int((p['Y'] - y0) // size)][int((p['X'] - x0) // size)] += 1
    zones = []
    for row in range(8):
        for col in range(8):
            zones.append(dict(ZONEID='Z%02d-%02d' % (row + 1, col + 1), X=round(x0 + (col + 0.5) * size, 1),
                              Y=round(y0 + (row + 0.5) * size, 1), COUNT=counts[row][col],
                              HOUSEHOLDS=rng.randint(200, 900)))
    fields = [('ZONEID', 'C', 8, 0), ('X', 'N', 12, 1), ('Y', 'N', 12, 1), ('COUNT', 'N', 6, 0),
              ('HOUSEHOLDS', 'N', 6, 0)]
    write_zone_dbf(os.path.join(HERE, 'hotspot_zones.dbf'), fields, zones)
    lines = ['[Primary File]', 'filecount=1', 'filename0=examples/hotspot_zones.dbf', 'filetype0=1', 'filecols0=5',
             'filehdrs0=0', 'filesep0=,', 'filetab0=']
    # X, Y and the intensity (COUNT); no weight.
    for v in range(7):
        lines.append('var%dfile=%d' % (v, 0 if v in (0, 1, 3) else -1))
        lines.append('var%dcol=%d' % (v, {0: 1, 1: 2, 3: 3}.get(v, -1)))
    lines += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
    lines += ["['Hot Spot' Analysis of Zones]"]
    for prefix in ['lmoranout_', 'getisordout_', 'nnhout_']:
        lines += [prefix + 'filetype=128', prefix + 'filename=%s/tables/zones.dbf' % out]
    for prefix in ['nnhellipse_', 'nnhhull_']:
        lines += [prefix + 'filetype=2', prefix + 'filename=%s/layers/zones.shp' % out]
    lines += ['AdjLocalMoran=0', 'CalcLMoran=1', 'LocalMoranVariance=1', 'm_bCalcLMoran=1', 'm_nSelectIDField=0',
              'm_bHotspotGetisOrdGG=1', 'm_nAMCLRun=19', 'm_bLocalMoranVariance=1', 'm_bAdjLocalMoran=0',
              'm_nSelectGetisID=0', 'm_nGetisOrdDistance=0.800000', 'm_nGOSimRun=19', 'm_nGetisOrdUnit=0',
              'calcnnh=1', 'nnhsignificance=0.500000', 'nnhclustermult=1', 'nnhminpoints=10', 'nnhoutputunit=0',
              'nnhsimulations=0', 'nnhrandomnn=1', 'nnhfixeddistunit=0', 'nnhlikelihood=6',
              'nnhfixeddistvalue=1.000000']
    with open(os.path.join(HERE, 'hotspot_zones.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(HERE, 'hotspot_zones.script'), 'w') as f:
        f.write('# Hot spots of zones: local Moran, local Getis-Ord G and zonal clustering of the example zones\n'
                '# (run with ZENTRAFEL_SEED set for reproducible envelopes).\n'
                'load examples/hotspot_zones.param\n'
                "select 'Hot Spot' Analysis of Zones\n"
                'screenshot %s/zones-page.png\n'
                'compute\n'
                'wait 300\n'
                'save-results %s/results\n'
                'quit\n' % (out, out))


def headbang_example(points):
    """The example zones of the head-bang examples: the 8 x 8 zones of
    hotspot_zones.dbf with the incidents counted in each (CRIMES), the
    residents (POP) and the crimes per 1000 residents (RATE); parameter files
    that smooth the rate (weighted by POP), the count and the rate created
    from CRIMES and POP, and one that interpolates a written head-bang table
    to a grid of 30 x 30 cells, with the session that runs them in turn."""
    out = '/tmp/zentrafel-headbang'
    xs = [p['X'] for p in points]
    ys = [p['Y'] for p in points]
    x0, y0 = min(xs), min(ys)
    size = max(max(xs) - x0, max(ys) - y0) / 8.0 + 1.0
    counts = [[0] * 8 for _ in range(8)]
    for p in points:
        counts[int((p['Y'] - y0) // size)][int((p['X'] - x0) // size)] += 1
    rng = random.Random(20261213)
    zones = []
    for row in range(8):
        for col in range(8):
            pop = rng.randint(600, 3_000)
            crimes = counts[row][col]
            zones.append(dict(ZONEID='Z%02d-%02d' % (row + 1, col + 1), X=round(x0 + (col + 0.5) * size, 1),
                              Y=round(y0 + (row + 0.5) * size, 1), CRIMES=crimes, POP=pop,
                              RATE=round(crimes / pop * 1000.0, 4)))
    fields = [('ZONEID', 'C', 8, 0), ('X', 'N', 12, 1), ('Y', 'N', 12, 1), ('CRIMES', 'N', 6, 0),
              ('POP', 'N', 7, 0), ('RATE', 'N', 10, 4)]
    write_zone_dbf(os.path.join(HERE, 'headbang_zones.dbf'), fields, zones)

    def primary(intensity_column):
        lines = ['[Primary File]', 'filecount=1', 'filename0=examples/headbang_zones.dbf', 'filetype0=1',
                 'filecols0=6', 'filehdrs0=0', 'filesep0=,', 'filetab0=']
        # X, Y, the weight (POP) and the intensity.
        slots = {0: 1, 1: 2, 2: 4, 3: intensity_column}
        for v in range(7):
            lines.append('var%dfile=%d' % (v, 0 if v in slots else -1))
            lines.append('var%dcol=%d' % (v, slots.get(v, -1)))
        lines += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
        lines += ['[Reference File]', 'inputsource=1', 'lowerleftX=2135000', 'lowerleftY=605000',
                  'upperrightX=2165000', 'upperrightY=635000', 'cellspec=1', 'columns=30', '']
        return lines

    def smoothing(name, intensity_column, keys):
        lines = primary(intensity_column)
        lines += ['[Interpolation II]', 'hboutput_filetype=128',
                  'hboutput_filename=%s/tables/zones.dbf' % out, 'm_bHBStat=1', 'm_bIHBStat=0'] + keys
        with open(os.path.join(HERE, name), 'w', newline='\r\n') as f:
            f.write('\n'.join(lines) + '\n')

    smoothing('headbang_rate.param', 5, ['m_nRate=0', 'm_nHBRateFile=0', 'm_nHBRateID=0', 'm_bHBRateWeight=1',
                                         'm_nHBRateNeighbor=4', 'm_nHBRateBaseline=3'])
    smoothing('headbang_count.param', 3, ['m_nRate=1', 'm_nRm_nHBVolumeFileate=0', 'm_nHBVolumeID=0',
                                          'm_nHBVolumeNeighbor=2'])
    smoothing('headbang_crate.param', 3, ['m_nRate=2', 'm_nHBCreateRateNumFile=0', 'm_nHBCreateRateNumID=0',
                                          'm_nHBCreateRateNUMField=3', 'm_nHBCreateRateDENField=4',
                                          'm_bHBRateWeight2=0', 'm_nHBCreateRateNumNeighbor=2',
                                          'm_nHBCreateRateDenNeighbor=4', 'm_nHBCreateRateBaseline=3'])
    for calculate, name in enumerate(['absolute', 'relative', 'probabilities']):
        lines = primary(5)
        lines += ['[Interpolation II]', 'm_bHBStat=0', 'm_bIHBStat=1', 'ihboutput_filetype=64',
                  'ihboutput_filename=%s/grids/%s.asc' % (out, name), 'IHBKernelMethod=2', 'IHBKernelBandwidth=1',
                  'IHBKernelInterval=0.75', 'IHBKernelUnit=0', 'IHBKernelOutUnit=0', 'IHBKernelCalculate=%d' % calculate]
        with open(os.path.join(HERE, 'headbang_interp_%s.param' % name), 'w', newline='\r\n') as f:
            f.write('\n'.join(lines) + '\n')
    script = ['# Head-bang smoothing of the example zones: the crime rate per 1000 residents (weighted by',
              '# the residents), the count of crimes and the rate created from crimes and residents; then the',
              '# smoothed rates interpolated to a grid as absolute and relative densities and probabilities.',
              'select Interpolation II']
    for kind in ['rate', 'count', 'crate']:
        script += ['load examples/headbang_%s.param' % kind, 'select Interpolation II', 'compute', 'wait 300',
                   'save-results %s/results/%s' % (out, kind), 'close-results']
    for name in ['absolute', 'relative', 'probabilities']:
        script += ['load examples/headbang_interp_%s.param' % name, 'select Interpolation II',
                   'file %s/tables/RateHBzones.dbf' % out, 'click Interpolation II 1933', 'compute', 'wait 300',
                   'save-results %s/results/%s' % (out, name), 'close-results']
    script += ['quit']
    with open(os.path.join(HERE, 'headbang.script'), 'w') as f:
        f.write('\n'.join(script) + '\n')


def poisson(rng, mean):
    # Counting exponential gaps up to the mean (exact for any mean).
    count, total = 0, rng.expovariate(1.0)
    while total < mean:
        count += 1
        total += rng.expovariate(1.0)
    return count


def regression_example():
    rng = random.Random(20261212)
    rows = []
    for i in range(400):
        x = 2_136_000 + (i % 20) * 1_500 + 750
        y = 606_000 + (i // 20) * 1_500 + 750
        popden = round(rng.uniform(1.0, 12.0), 2)
        income = round(rng.gauss(45.0, 12.0), 1)
        vacant = round(rng.uniform(0.0, 0.2), 3)
        households = rng.randint(50, 400)
        mu = households / 100.0 * math.exp(-0.5 + 0.12 * popden - 0.02 * income + 4.0 * vacant)
        crimes = poisson(rng, rng.gammavariate(3.0, mu / 3.0))
        rows.append(dict(ID=i + 1, X=x, Y=y, CRIMES=crimes, POPDEN=popden, INCOME=income, VACANT=vacant,
                         HH=households))
    fields = [('ID', 6, 0), ('X', 12, 1), ('Y', 12, 1), ('CRIMES', 6, 0), ('POPDEN', 8, 2), ('INCOME', 8, 1),
              ('VACANT', 8, 3), ('HH', 6, 0)]
    write_dbf(os.path.join(HERE, 'counts.dbf'), fields, rows)
    write_text(os.path.join(HERE, 'counts.txt'), [n for n, _, _ in fields], rows)
    out = '/tmp/zentrafel-regression'
    lines = file_page('Primary File', 'examples/counts.dbf', {0: 1, 1: 2})
    lines += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
    lines += ['[Regression I]', 'SRsaveoutputout_filetype=128', 'SRsaveoutputout_selection=1',
              'SRsaveoutputout_filename=%s/tables/zones.dbf' % out, 'SRsaveestimateparamout_filetype=128',
              'SRsaveestimateparamout_selection=1', 'SRsaveestimateparamout_filename=%s/tables/zones.dbf' % out,
              'SRcalimodel=1', 'SRskewness=0', 'SRfileindex=0', 'SRlinkfunc=0', 'SRautoestimate=0',
              'SRdispersionestimate=0', 'SRestimationmethod=1', 'SRdependvarlist=CRIMES', 'SRindependvarnum=3',
              'CTDindependvarname0=POPDEN', 'CTDindependvarname1=INCOME', 'CTDindependvarname2=VACANT',
              'SRiternum=5000', 'SRblocksize=400', 'SRburnin=1000', 'SRblockthreshod=6000', 'SRsamplenum=25',
              'SRexpandedoutput=1', 'SRcalcintercept=1', 'SRcalcExposure=1', 'SRvvar=7']
    with open(os.path.join(HERE, 'regression.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(HERE, 'regression.script'), 'w') as f:
        f.write('# The Poisson-Gamma regression by Markov chain Monte Carlo of the example zones\n'
                '# (run with ZENTRAFEL_SEED set for the same chain every time).\n'
                'load examples/regression.param\n'
                'select Regression I\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/results\n'
                'screenshot results %s/results-window.png\n'
                'quit\n' % (out, out))
    # The same zones through the diagnostics of the trip-generation page
    # "Calibrate model" (zones as origins, maximum likelihood, Diagnostics).
    diagnostics = file_page('Primary File', 'examples/counts.dbf', {0: 1, 1: 2})
    diagnostics += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
    diagnostics += ['[Calibrate model]', 'CTDcalimodel=1', 'CTDfileindex=0', 'CTDfilenum=1', 'CTDmodeltype=0',
                    'CTDdependvarlist=CRIMES', 'CTDdispersiondiag=1', 'CTDindependvarnum=3',
                    'CTDindependvarname0=POPDEN', 'CTDindependvarname1=INCOME', 'CTDindependvarname2=VACANT']
    with open(os.path.join(HERE, 'diagnostics.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(diagnostics) + '\n')
    with open(os.path.join(HERE, 'diagnostics.script'), 'w') as f:
        f.write('# The diagnostics of a planned trip-generation regression on the example zones.\n'
                'load examples/diagnostics.param\n'
                'select Calibrate model\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/diagnostics\n'
                'quit\n' % out)
    # The same zones through the normal regression: the page's dependent type
    # set to "Normal (OLS)" (which chooses the "Normal" dispersion).
    with open(os.path.join(HERE, 'regression_normal.script'), 'w') as f:
        f.write('# The normal regression by Markov chain Monte Carlo of the example zones: the\n'
                '# Poisson-Gamma settings with the dependent type set to "Normal (OLS)".\n'
                'load examples/regression.param\n'
                'set Regression I 11153 1\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/normal\n'
                'quit\n' % out)


BAYES_OFFENDERS = 14
BAYES_ORIGINS = 40


def bayes_jtc_examples():
    """Solved cases, observed trips and two filter tables for the example
    city (feet), the parameter files of the Bayesian diagnostics (no filter,
    F1, F1*F2) and of the likely origin of the example series by each of the
    sixteen methods, and one script that runs them all."""
    rng = random.Random(20261212)
    grid_lines = ['[Reference File]', 'inputsource=1', 'lowerleftX=2135000', 'lowerleftY=605000',
                  'upperrightX=2165000', 'upperrightY=635000', 'cellspec=1', 'columns=60', '']

    def near(x, y, scale):
        d, a = rng.gammavariate(2.0, scale), rng.uniform(0, 2 * math.pi)
        return (round(min(max(x + d * math.cos(a), 2_135_100), 2_164_900), 1),
                round(min(max(y + d * math.sin(a), 605_100), 634_900), 1))

    # The origins of the observed trips: residential zones over the city.
    origins = []
    for j in range(BAYES_ORIGINS):
        origins.append(('Z%02d' % (j + 1), round(rng.uniform(2_137_000, 2_163_000), 1),
                        round(rng.uniform(607_000, 633_000), 1)))
    # Solved cases: each offender lives in one zone's area and strikes
    # around it.
    solved = []
    destinations = []
    for k in range(BAYES_OFFENDERS):
        zone = origins[rng.randrange(BAYES_ORIGINS)]
        home = near(zone[1], zone[2], 400.0)
        for _ in range(rng.randint(3, 8)):
            x, y = near(home[0], home[1], 1_800.0)
            solved.append(dict(X=x, Y=y, HOME_X=home[0], HOME_Y=home[1], OFFENDER='S%d' % (k + 1)))
            destinations.append((x, y))
    write_dbf(os.path.join(HERE, 'bayes_solved.dbf'),
              [('X', 12, 1), ('Y', 12, 1), ('HOME_X', 12, 1), ('HOME_Y', 12, 1), ('OFFENDER', 10, 0, 'C')], solved)
    # Observed trips: from the zones to the places where solved cases and the
    # example series happened, and to other places.
    with open(os.path.join(HERE, 'series.txt')) as f:
        next(f)
        for line in f:
            parts = line.strip().split(',')
            destinations.append((float(parts[1]), float(parts[2])))
    trips = []
    for t, (dx, dy) in enumerate(destinations):
        for _ in range(rng.randint(1, 3)):
            o = origins[rng.randrange(BAYES_ORIGINS)]
            trips.append(dict(ORIG_ID=o[0], ORIG_X=o[1], ORIG_Y=o[2], DEST_ID='D%03d' % (t + 1), DEST_X=dx, DEST_Y=dy,
                              TRIPS=float(rng.randint(1, 6))))
    for t in range(60):
        o = origins[rng.randrange(BAYES_ORIGINS)]
        dx, dy = near(o[1], o[2], 3_000.0)
        trips.append(dict(ORIG_ID=o[0], ORIG_X=o[1], ORIG_Y=o[2], DEST_ID='E%03d' % (t + 1), DEST_X=dx, DEST_Y=dy,
                          TRIPS=float(rng.randint(1, 4))))
    write_dbf(os.path.join(HERE, 'bayes_trips.dbf'),
              [('ORIG_ID', 8, 0, 'C'), ('ORIG_X', 12, 1), ('ORIG_Y', 12, 1), ('DEST_ID', 8, 0, 'C'),
               ('DEST_X', 12, 1), ('DEST_Y', 12, 1), ('TRIPS', 6, 1)], trips)
    # Filter 1: where people live (zone populations); filter 2: land use.
    write_dbf(os.path.join(HERE, 'bayes_filter1.dbf'), [('X', 12, 1), ('Y', 12, 1), ('INTENSITY', 8, 1)],
              [dict(X=o[1], Y=o[2], INTENSITY=float(rng.randint(200, 3000))) for o in origins])
    write_dbf(os.path.join(HERE, 'bayes_filter2.dbf'), [('X', 12, 1), ('Y', 12, 1), ('INTENSITY', 8, 1)],
              [dict(X=round(rng.uniform(2_136_000, 2_164_000), 1), Y=round(rng.uniform(606_000, 634_000), 1),
                    INTENSITY=float(rng.randint(1, 10))) for _ in range(25)])

    primary = ['[Primary File]', 'filecount=1', 'filename0=examples/series.txt', 'filetype0=0', 'filecols0=6',
               'filehdrs0=1', 'filesep0=,', 'filetab0=']
    for v in range(7):
        primary.append('var%dfile=%d' % (v, 0 if v in (0, 1) else -1))
        primary.append('var%dcol=%d' % (v, {0: 1, 1: 2}.get(v, -1)))
    primary += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']

    def page(diagnostics, method, filters, output='', accumulator='', jtc_weight=0.5, od_weight=0.5):
        lines = ['[Bayesian Journey-to-Crime Estimation]',
                 'BayJtcOutput_filetype=%d' % (2 if output else 0), 'BayJtcOutput_selection=%d' % (1 if output else 0),
                 'BayJtcOutput_filename=%s' % output,
                 'BayJtcAccumuOutput_filetype=%d' % (128 if accumulator else 0),
                 'BayJtcAccumuOutput_selection=%d' % (1 if accumulator else 0),
                 'BayJtcAccumuOutput_filename=%s' % accumulator,
                 'BayJtcCustom_CoordType=1', 'BayJtcCustom_UnitType=1',
                 'BayJtcCustom_filecount=1', 'BayJtcCustom_filename0=examples/bayes_solved.dbf',
                 'BayJtcCustom_filetype0=1', 'BayJtcCustom_filecols0=5', 'BayJtcCustom_filehdrs0=0',
                 'BayJtcCustom_filesep0=,', 'BayJtcCustom_filetab0=']
        # Residence X and Y, incident X and Y, offender ID.
        for v, column in enumerate((2, 3, 0, 1, 4)):
            lines += ['BayJtcCustom_var%dfile=0' % v, 'BayJtcCustom_var%dcol=%d' % (v, column)]
        lines += ['BayJtcCalcWeight=%d' % (1 if diagnostics else 0), 'BayJtcEstimateOrigin=%d' % (0 if diagnostics else 1),
                  'BayJtcUseFormula=0', 'BayJtcProbFunction=0', 'BayJtcParam1=1.000000', 'BayJtcParam2=0.800000',
                  'BayJtcParam3=0.000000', 'BayJtcParam4=0.000000', 'BayJtcUnit=0', 'BayJtcCalibrationInputFile=',
                  'BayJtcNumFile=examples/bayes_trips.dbf', 'BayJtcOriginVar=0', 'BayJtcOriginX=1', 'BayJtcOriginY=2',
                  'BayJtcDestinVar=3', 'BayJtcDestinX=4', 'BayJtcDestinY=5', 'BayJtcTrip=6',
                  'BayJtcUseOnlyJtc=%d' % method, 'BayJtcWeight=%.6f' % jtc_weight, 'BayJtcODWeight=%.6f' % od_weight,
                  'BayJtcF1=%d' % (1 if filters >= 1 else 0), 'BayJtcF2=%d' % (1 if filters == 2 else 0),
                  'BayJtcF1FileName=examples/bayes_filter1.dbf', 'BayJtcF2FileName=examples/bayes_filter2.dbf',
                  'BayJtcF1X=0', 'BayJtcF1Y=1', 'BayJtcF1Intensity=2', 'BayJtcF2X=0', 'BayJtcF2Y=1',
                  'BayJtcF2Intensity=2']
        return primary + grid_lines + lines

    def write_param(name, lines):
        with open(os.path.join(HERE, name), 'w', newline='\r\n') as f:
            f.write('\n'.join(lines) + '\n')

    script = ['# Bayesian journey to crime over the example city: the diagnostics over the solved',
              '# cases without filter, with Filter 1 and with both filters, then the likely origin',
              '# of the example series by each of the sixteen methods, with its layer and the',
              '# accumulator table of the matched origins.']
    for filters, name in ((0, 'none'), (1, 'f1'), (2, 'f1f2')):
        write_param('bayes_diag_%s.param' % name, page(True, 0, filters))
        script += ['load examples/bayes_diag_%s.param' % name, 'select Bayesian Journey-to-Crime Estimation',
                   'compute', 'wait 300', 'save-results %s/bayes/diag_%s' % (OUTPUT, name), 'close-results']
    for method in range(16):
        weights = (0.25, 0.75) if method == 2 else (0.5, 0.5)
        write_param('bayes_origin_%02d.param' % method,
                    page(False, method, 2 if method >= 6 else 0, '%s/bayes/origin_%02d.shp' % (OUTPUT, method),
                         '%s/bayes/acc_%02d.dbf' % (OUTPUT, method), *weights))
        script += ['load examples/bayes_origin_%02d.param' % method, 'select Bayesian Journey-to-Crime Estimation',
                   'compute', 'wait 300', 'save-results %s/bayes/origin_%02d' % (OUTPUT, method), 'close-results']
    script.append('quit')
    with open(os.path.join(HERE, 'bayes.script'), 'w') as f:
        f.write('\n'.join(script) + '\n')
def logit_example():
    rng = random.Random(20261214)
    rows = []
    for i in range(400):
        x = 2_136_000 + (i % 20) * 1_500 + 750
        y = 606_000 + (i // 20) * 1_500 + 750
        popden = round(rng.uniform(1.0, 12.0), 2)
        income = round(rng.gauss(45.0, 12.0), 1)
        vacant = round(rng.uniform(0.0, 0.2), 3)
        households = rng.randint(50, 400)
        eta = -0.8 + 0.25 * popden - 0.04 * income + 6.0 * vacant
        hit = 1 if rng.random() < 1.0 / (1.0 + math.exp(-eta)) else 0
        rows.append(dict(ID=i + 1, X=x, Y=y, HIT=hit, POPDEN=popden, INCOME=income, VACANT=vacant, HH=households))
    fields = [('ID', 6, 0), ('X', 12, 1), ('Y', 12, 1), ('HIT', 6, 0), ('POPDEN', 8, 2), ('INCOME', 8, 1),
              ('VACANT', 8, 3), ('HH', 6, 0)]
    write_dbf(os.path.join(HERE, 'binary.dbf'), fields, rows)
    write_text(os.path.join(HERE, 'binary.txt'), [n for n, _, _ in fields], rows)
    out = '/tmp/zentrafel-regression/logit'
    lines = file_page('Primary File', 'examples/binary.dbf', {0: 1, 1: 2})
    lines += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
    lines += ['[Regression I]', 'SRsaveoutputout_filetype=128', 'SRsaveoutputout_selection=1',
              'SRsaveoutputout_filename=%s/tables/zones.dbf' % out, 'SRsaveestimateparamout_filetype=128',
              'SRsaveestimateparamout_selection=1', 'SRsaveestimateparamout_filename=%s/tables/zones.dbf' % out,
              'SRcalimodel=1', 'SRskewness=0', 'SRfileindex=0', 'SRlinkfunc=3', 'SRautoestimate=0',
              'SRdispersionestimate=4', 'SRestimationmethod=1', 'SRdependvarlist=HIT', 'SRindependvarnum=3',
              'CTDindependvarname0=POPDEN', 'CTDindependvarname1=INCOME', 'CTDindependvarname2=VACANT',
              'SRiternum=5000', 'SRblocksize=400', 'SRburnin=1000', 'SRblockthreshod=6000', 'SRsamplenum=25',
              'SRexpandedoutput=1', 'SRcalcintercept=1', 'SRcalcExposure=0', 'SRvvar=7']
    with open(os.path.join(HERE, 'regression_logit.param'), 'w', newline='\r\n') as f:
        f.write('\n'.join(lines) + '\n')
    with open(os.path.join(HERE, 'regression_logit.script'), 'w') as f:
        f.write('# The logit regression by Markov chain Monte Carlo of the binary example zones\n'
                '# ("Binomial Logit (logistic)", the empty dispersion entry, MCMC).\n'
                'load examples/regression_logit.param\n'
                'select Regression I\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/results\n'
                'quit\n' % out)
CHOICE_MODES = [('Bus', 2.5, 35.0), ('Car', 6.0, 15.0), ('Rail', 4.0, 22.0), ('Walk', 0.0, 55.0)]


def choice_example():
    """Discrete choice: 300 travellers of Harrowgate (case file: ID, X, Y,
    AGE, INCOME and the MODE chosen among four modes) and the four modes'
    stations (alternatives file: KEY, X, Y, COST, TIME); the data set of a
    conditional model joins them with "Chosen" and "Dist"; the conditional
    model is calibrated on that data set, the multinomial model on the case
    file, and both predict from their saved coefficients."""
    rng = random.Random(20261213)
    stations = []
    for k, (key, cost, time) in enumerate(CHOICE_MODES):
        stations.append(dict(KEY=key, X=2_150_000 + 4_000 * k, Y=612_000 + 3_000 * (k % 2), COST=cost, TIME=time))
    cases = []
    for i in range(300):
        age = rng.randint(18, 80)
        income = round(rng.gauss(45.0, 15.0), 1)
        u = []
        for k, (key, cost, time) in enumerate(CHOICE_MODES):
            v = -0.35 * cost - 0.05 * time + [0.0, 0.02 * income - 0.5, 0.01 * income, 1.2 - 0.03 * age][k]
            u.append(v - math.log(-math.log(rng.random())))
        mode = CHOICE_MODES[u.index(max(u))][0]
        cases.append(dict(ID=i + 1, X=round(2_140_000 + rng.uniform(0, 30_000), 1),
                          Y=round(600_000 + rng.uniform(0, 24_000), 1), AGE=age, INCOME=income, MODE=mode))
    case_fields = [('ID', 6, 0), ('X', 12, 1), ('Y', 12, 1), ('AGE', 4, 0), ('INCOME', 8, 1), ('MODE', 10, 0, 'C')]
    write_dbf(os.path.join(HERE, 'choice_cases.dbf'), case_fields, cases)
    station_fields = [('KEY', 10, 0, 'C'), ('X', 12, 1), ('Y', 12, 1), ('COST', 8, 2), ('TIME', 8, 1)]
    write_dbf(os.path.join(HERE, 'choice_alternatives.dbf'), station_fields, stations)
    out = '/tmp/zentrafel-choice'
    setup = file_page('Primary File', 'examples/choice_cases.dbf', {0: 1, 1: 2})
    setup += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
    setup += file_page('Secondary File', 'examples/choice_alternatives.dbf', {0: 1, 1: 2}) + ['']

    def selector(prefix, name):
        return ['%sfiletype=128' % prefix, '%sselection=1' % prefix, '%sfilename=%s' % (prefix, name)]

    def page1(dataset, calibrate, model, data, dependent, independents, case_id):
        lines = ['[Discrete Choice I]']
        lines += selector('DCsaveestimateparamout_', '%s/tables/modes.dbf' % out)
        lines += selector('DCsaveoutputout_', '%s/tables/modes.dbf' % out)
        lines += selector('DCsaveoutputdatasetout_', '%s/tables/choice_set.dbf' % out)
        lines += ['DCcreateconditionalmodel=%d' % dataset, 'DCcreatedatasetcasefile=0', 'DCcreatedatasetchoicefile=1',
                  'DCcasefilename=examples/choice_cases.dbf', 'DCchoicefilename=examples/choice_alternatives.dbf',
                  'DCcasefileid=ID', 'DCcasefilechoicevar=MODE', 'DCchoicefilevar=KEY', 'DCchoiceid=%s' % case_id,
                  'DCcalimodel=%d' % calibrate, 'DCdatafilename=%s' % data, 'DCdiscretechoicemodel=%d' % model,
                  'DCrefvarlist=Most frequent', 'DCdistanceunit=3', 'DCdependvarlist=%s' % dependent,
                  'DCindependvarnum=%d' % len(independents)]
        lines += ['CTDindependvarname%d=%s' % (i, n) for i, n in enumerate(independents)]
        return lines + ['']

    def page2(predict, data, table, independents, case_id):
        lines = ['[Discrete Choice II]'] + selector('DCsavepredictvalueout_', '%s/tables/modes.dbf' % out)
        lines += ['DCmakeprediction=%d' % predict, 'DClinkfunc=0', 'DCparamfilename=%s' % table,
                  'DCdatafilename=%s' % data, 'DCcaseid=%s' % case_id, 'DCchoicenum=0',
                  'DCindependvarnum=%d' % len(independents)]
        lines += ['MPindependvarname%d=%s' % (i, n) for i, n in enumerate(independents)]
        return lines + ['']

    choice_set = '%s/tables/choice_set.dbf' % out
    files = {
        # the data set and the multinomial model of the chosen mode
        'choice.param': setup + page1(1, 1, 1, 'examples/choice_cases.dbf', 'MODE', ['AGE', 'INCOME'], 'ID')
        + page2(0, '', '', [], ''),
        # the conditional model on the data set, and the multinomial prediction
        'choice_cl.param': setup + page1(0, 1, 0, choice_set, 'CHOSEN', ['COST', 'TIME', 'DIST'], 'ID')
        + page2(1, 'examples/choice_cases.dbf', '%s/tables/DCCoeffMNLmodes.dbf' % out, ['AGE', 'INCOME'], 'ID'),
        # the conditional prediction on the data set
        'choice_predict.param': setup + page1(0, 0, 0, choice_set, 'CHOSEN', ['COST', 'TIME', 'DIST'], 'ID')
        + page2(1, choice_set, '%s/tables/DCCoeffCLmodes.dbf' % out, ['COST', 'TIME', 'DIST'], 'ID'),
    }
    for name, lines in files.items():
        with open(os.path.join(HERE, name), 'w', newline='\r\n') as f:
            f.write('\n'.join(lines))
    with open(os.path.join(HERE, 'choice.script'), 'w') as f:
        f.write('# Discrete choice on the example travellers: the case-by-alternative data set\n'
                '# and the multinomial model, then the conditional model on the data set with the\n'
                '# multinomial prediction, then the conditional prediction.\n'
                'load examples/choice.param\n'
                'select Discrete Choice I\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/results/first\n'
                'close-results\n'
                'wait 60\n'
                'load examples/choice_cl.param\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/results/second\n'
                'close-results\n'
                'wait 60\n'
                'load examples/choice_predict.param\n'
                'compute\n'
                'wait 600\n'
                'save-results %s/results/third\n'
                'quit\n' % (out, out, out))


if __name__ == '__main__':
    main()
    regression_example()
    bayes_jtc_examples()
    logit_example()
    choice_example()
