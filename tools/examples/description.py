#!/usr/bin/python3
"""The example data of the description tab:

- autocorrelation.param and autocorrelation.script: the example incidents
  through Moran's I, Geary's C and the Getis-Ord general G (search distance
  1 mile, 99 permutation runs dumped into output/autocorrelation/dumps),
  then Moran's I again with the adjustment for small distances;
- correlogram.param and correlogram.script: the three correlograms on the
  same incidents (ten intervals in feet; Moran cumulative and adjusted,
  Geary individual, Getis-Ord), 99 dumped runs each, dBase tables into
  output/correlogram/tables and a screenshot of the results.
- zones.shp / zones.shx / zones.dbf: 16 zones of the example city (a grid of
  squares of 7,500 ft, the tenth with a park cut out as a hole, the last of
  two parts); zone_centroids.dbf: one record per zone (ZONE, X, Y of its
  centroid, HOUSES, POP); zone_rates.dbf: a rate per zone (ZONE, RATE);
- distance.param and distance.script: the incidents as primary and the zone
  centroids as secondary file over the generated grid, with nearest-neighbour
  analysis (K = 5, rectangular border), Ripley's K (99 runs), the four
  distance matrices and the assignment of the incidents to the zones, first
  to the nearest centroid (weighted by POP), then by point in polygon
  (weighted by RATE of zone_rates.dbf), tables into output/distance.
"""
from common import (INCIDENT_SLOTS, compute_session, file_section, generator, incidents_primary, primary_file,
                    reference_grid, write_dbf, write_param, write_polygons, write_script)

# The zones of the example city: a 4 x 4 grid of squares over the city,
# numbered row by row from the south-west; zone 10 has a park cut out, zone 16
# is two parts (the square's west half and a strip east of the city).
ZONE_X0, ZONE_Y0, ZONE_SIZE = 2_135_000.0, 605_000.0, 7_500.0
# The "Another file" weighting radio of the Distance Analysis I page.
WEIGHTING_FILE_RADIO = 2036


def autocorrelation_example():
    """The same primary file, the three global statistics, the runs of G
    dumped."""
    out = 'output/autocorrelation'
    lines = incidents_primary() + ['[Options]', 'DumpSimData=1', 'DumpPath=%s/dumps' % out, '',
                                   '[Spatial Autocorrelation]', 'CalcSapd=1', 'AdjMoranI=0', 'CalcGearyC=1',
                                   'AdjGearyC=0', 'CalcGetisOrdG=1', 'GetisOrdDistanceNum=1.000000', 'GetisOrdUnit=0',
                                   'GetisOrdSimNum=99']
    write_param('autocorrelation.param', lines)
    write_script('autocorrelation.script', [
        '# Moran\'s I, Geary\'s C and the Getis-Ord G (99 runs, dumped) on the example incidents,',
        '# then Moran\'s I adjusted for small distances.',
        'load examples/autocorrelation.param',
        'select Spatial Autocorrelation',
        'compute',
        'wait 600',
        'save-results %s/plain' % out,
        'close-results',
        'wait 60',
        'set Spatial Autocorrelation 1191 1',
        'set Spatial Autocorrelation 1057 0',
        'set Spatial Autocorrelation 1837 0',
        'compute',
        'wait 600',
        'save-results %s/adjusted' % out,
        'quit'])


def correlogram_example():
    out = 'output/correlogram'
    lines = incidents_primary() + ['[Options]', 'DumpSimData=1', 'DumpPath=%s/dumps' % out, '',
                                   '[Spatial Autocorrelation]']
    for prefix in ['MoranCorreOutput_', 'GearyCorreOutput_', 'GetisOrdCorreOutput_']:
        lines += [prefix + 'filetype=128', prefix + 'selection=1', prefix + 'filename=%s/tables/incidents.dbf' % out]
    lines += ['CalcMoranCorrelogram=1', 'MoranCorreAdjSmall=1', 'MoranIntervalNum=10', 'MoranCorrelogramUnit=2',
              'MoranCorrelogramSimuNum=99', 'GearyCorr=1', 'GearyCorrDistanceNum=10', 'GearyCorrUnit=2',
              'GearyCorrSimNum=99', 'GearyCorrIndInt=1', 'GetisOrdCorr=1', 'GetisOrdCorrSimNum=99',
              'GetisOrdCorrUnit=2', 'MoranCorrIndInt=0', 'GearyCorrAdjSmall=0', 'GetisOrdCorrDistanceNum=10']
    write_param('correlogram.param', lines)
    write_script('correlogram.script', compute_session(
        ['# The Moran, Geary and Getis-Ord correlograms of the example incidents, 99 dumped runs each.'],
        'correlogram.param', 'Spatial Autocorrelation', '%s/results' % out, wait=600,
        after=['screenshot results %s/results-window.png' % out]))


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


def distance_example():
    """The zones, their centroid table and a rate per zone, and the session
    of both distance pages over them."""
    out = 'output/distance'
    polygons = zones()
    write_polygons('zones', polygons)
    write_dbf('zones.dbf', [('ZONE', 4, 0)], [dict(ZONE=z + 1) for z in range(len(polygons))])
    rng = generator(20261212)
    centroid_rows, rate_rows = [], []
    for z, parts in enumerate(polygons):
        a = cx = cy = 0.0
        for part in parts:
            pa, px, py = ring_area_centroid(part)
            a, cx, cy = a + pa, cx + pa * px, cy + pa * py
        houses = rng.randint(400, 2_500)
        centroid_rows.append(dict(ZONE=z + 1, X=round(cx / a, 1), Y=round(cy / a, 1), HOUSES=houses,
                                  POP=houses * rng.randint(2, 4)))
        rate_rows.append(dict(ZONE=z + 1, RATE=round(rng.uniform(0.5, 3.0), 3)))
    write_dbf('zone_centroids.dbf', [('ZONE', 4, 0), ('X', 12, 1), ('Y', 12, 1), ('HOUSES', 6, 0), ('POP', 7, 0)],
              centroid_rows)
    write_dbf('zone_rates.dbf', [('ZONE', 4, 0), ('RATE', 8, 3)], rate_rows)

    lines = primary_file('examples/incidents.dbf', INCIDENT_SLOTS)
    lines += file_section('Secondary File', 'examples/zone_centroids.dbf', {0: 1, 1: 2}) + ['']
    lines += reference_grid(60)
    lines += ['[Distance Analysis I]']
    for prefix in ['nnaout_', 'ripleyout_', 'assignprimout_']:
        name = 'zones_assigned.dbf' if prefix == 'assignprimout_' else 'harrowgate.dbf'
        lines += [prefix + 'filetype=128', prefix + 'selection=1', prefix + 'filename=%s/tables/%s' % (out, name)]
    lines += ['calcnna=1', 'calcripleyk=1', 'calcassignprim=1', 'ripleykinterresult=0',
              'weightfilename=examples/zone_rates.dbf', 'ripleykuseintensity=0', 'ripleykuseweight=0',
              'maxpoints=5', 'assignedvarname=INCIDENTS', 'weightedvarname=', 'nnabordercorrection=1',
              'ripleybordercorrection=1', 'ripleyksimulations=99', 'ripleykunit=2', 'nearestneighbor=0',
              'weightingmethod=1', 'secondfileweighting=4', 'weightcolumn=1', 'zonefilename=examples/zones.shp', '']
    lines += ['[Distance Analysis II]', 'calcdismatrix=1', 'calcintermatrix=1', 'calcprimgrid=1',
              'calcsecondgrid=1', 'intermatrixunit=2', 'matrixunit=2', 'pgmatrixunit=3', 'sgmatrixunit=0']
    write_param('distance.param', lines)
    write_script('distance.script', [
        '# Distance analysis of the example incidents: nearest neighbours (K = 5), Ripley\'s K (99 runs),',
        '# the four distance matrices and the incidents assigned to the zones by the nearest centroid;',
        '# then by point in polygon with the rates of another file as weights.',
        'load examples/distance.param',
        'select Distance Analysis I',
        'compute',
        'wait 600',
        'save-results %s/nearest' % out,
        'screenshot results %s/results-window.png' % out,
        'close-results',
        'wait 60',
        'set Distance Analysis I 2032 1',
        'set Distance Analysis I %d 1' % WEIGHTING_FILE_RADIO,
        'compute',
        'wait 600',
        'save-results %s/polygon' % out,
        'quit'])


def main():
    autocorrelation_example()
    correlogram_example()
    distance_example()


if __name__ == '__main__':
    main()
