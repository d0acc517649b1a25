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


def write_dbf(path, fields, rows):
    """A dBase III table of numeric fields: (name, width, decimals)."""
    record_length = 1 + sum(w for _, w, _ in fields)
    header_length = 32 + 32 * len(fields) + 1
    with open(path, 'wb') as f:
        f.write(struct.pack('<BBBBIHH20x', 3, 126, 1, 1, len(rows), header_length, record_length))
        for name, width, decimals in fields:
            f.write(struct.pack('<11sc4xBB14x', name.encode('ascii'), b'N', width, decimals))
        f.write(b'\r')
        for row in rows:
            f.write(b' ')
            for name, width, decimals in fields:
                f.write(('%*.*f' % (width, decimals, row[name])).encode('ascii'))
        f.write(b'\x1a')


def write_text(path, names, rows):
    with open(path, 'w', newline='\r\n') as f:
        f.write(','.join(names) + '\n')
        for row in rows:
            f.write(','.join(str(row[n]) for n in names) + '\n')


def main():
    rows = incidents()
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

    with open(os.path.join(HERE, 'demo.script'), 'w') as f:
        f.write('# The first run: the example incidents through the six centrography routines.\n'
                'load examples/demo.param\n'
                'select Spatial Distribution\n'
                'compute\n'
                'wait 300\n'
                'save-results %s/results\n'
                'screenshot results %s/results-window.png\n'
                'quit\n' % (OUTPUT, OUTPUT))
    with open(os.path.join(HERE, 'start.script'), 'w') as f:
        f.write('# Loads the example settings and leaves the program to the user: press Compute.\n'
                'load examples/demo.param\n'
                'select Spatial Distribution\n')


if __name__ == '__main__':
    main()
