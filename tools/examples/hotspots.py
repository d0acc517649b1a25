#!/usr/bin/python3
"""The example data of the hot-spot tab and of time series forecasting:

- hotspots.param and hotspots.script: the example incidents as primary file
  with Mode, Fuzzy Mode (radius 0.1 mile) and nearest-neighbour hierarchical
  clustering (19 simulation runs) ticked on 'Hot Spot' Analysis I, writing
  the NNH, Mode and FMode tables and the NNH1/CNNH1 layers into
  output/demo/layers, and K-means settings on 'Hot Spot' Analysis II;
  the session computes with a fixed seed and saves the result pages.
- population.dbf, hotspots2.param and hotspots2.script: the population at
  risk (households, WEIGHT their size) as the secondary file; K-means (4
  clusters), STAC (radius 0.25 mile, 19 simulation runs) and risk-adjusted
  clustering against the population, writing the KM, ST and RNNH tables and
  their ellipse and hull layers into output/demo/layers;
- hotspot_zones.dbf, hotspot_zones.param and hotspot_zones.script: 64 zones
  of the example city (an 8 x 8 grid of zone centres in feet, each with its
  text identifier ZONEID, the number of example incidents in the zone as
  COUNT and the households as HOUSEHOLDS) through the local Moran (with its
  theoretical variance, 19 runs), the local Getis-Ord G (search distance 0.8
  mile, 19 runs) and the zonal nearest-neighbour clustering of the 'Hot Spot'
  Analysis of Zones page, writing the LMoran, LGetis-Ord and ZNNH tables and
  the ZNNH1/CZNNH1 layers into output/zones.
- addresses.dbf and hotspots_mode.param: 70 incidents geocoded to 30 street
  addresses of the city (ID, X and Y in feet, DAY), a few addresses called
  to again and again, through Mode and Fuzzy Mode (radius 0.1 mile) of
  'Hot Spot' Analysis I, writing the Mode and FMode tables into
  output/demo/layers.
- forecast.dbf: monthly event counts of five districts of the city from
  January 2001 to December 2005 (AREA, YEAR, MONTH, CRIMES), each with its own
  level, trend and seasonal swing;
- forecast.param and forecast.script: the incidents as primary file and
  forecast.dbf chosen as "Other" table on the Time Series Forecasting page
  (months, district-specific seasonal indexes, Holt smoothing, the Trigg
  tracking signal), writing the full table TS_F and the statistics report
  SPTS into output/forecast.
"""
import math

from common import (CITY_EAST, CITY_NORTH, CITY_SOUTH, CITY_WEST, INCIDENT_FIELDS, OUTPUT, compute_session,
                    file_section, generator, incident_zone_grid, incidents, incidents_primary, primary_file, write_dbf,
                    write_param, write_script)

FORECAST_AREAS = ['Northgate', 'Riverside', 'Old Town', 'Eastfield', 'Millbrook']


def population():
    """The population at risk of Harrowgate: households spread over the whole
    city, denser in the old town around the town hall and in the eastern
    estates (x, y in feet, WEIGHT the household size)."""
    rng = generator(20261212)
    rows = []
    for _ in range(500):
        rows.append((rng.uniform(CITY_WEST, CITY_EAST), rng.uniform(CITY_SOUTH, CITY_NORTH)))
    for cx, cy, spread, count in ((2_150_000, 620_000, 2_500, 250), (2_157_000, 616_000, 1_800, 150)):
        for _ in range(count):
            rows.append((cx + rng.gauss(0, spread), cy + rng.gauss(0, spread)))
    return [dict(ID=i + 1, X=round(x, 1), Y=round(y, 1), WEIGHT=rng.randint(1, 6), INTENSITY=1, DAY=0)
            for i, (x, y) in enumerate(rows)]


def layer_outputs(outputs):
    """The output selections (prefix, file type, name) into the demo's layer
    folder, as the hot-spot pages write them: without a selection key."""
    lines = []
    for prefix, code, name in outputs:
        lines += [prefix + 'filetype=%d' % code, prefix + 'filename=%s/layers/%s' % (OUTPUT, name)]
    return lines


def hotspots_example():
    lines = incidents_primary() + ["['Hot Spot' Analysis I]"]
    lines += layer_outputs([('fuzzymodeout_', 128, 'hotspots.dbf'), ('modeout_', 128, 'hotspots.dbf'),
                            ('nnhellipse_', 2, 'hotspots.shp'), ('nnhhull_', 2, 'hotspots.shp'),
                            ('nnhout_', 128, 'hotspots.dbf')])
    lines += ['calcfuzzymode=1', 'calcmode=1', 'calcnnh=1', 'riskadjustednnh=0', 'fuzzymoderadius=0.100000',
              'nnhsignificance=0.500000', 'fuzzymoderadiusunit=0', 'nnhclustermult=2', 'nnhminpoints=10',
              'nnhoutputunit=0', 'nnhsimulations=19', 'nnhrandomnn=0', 'nnhfixeddistunit=0', 'nnhlikelihood=6',
              'nnhfixeddistvalue=1.000000', '', "['Hot Spot' Analysis II]", 'CalcKMean=0', 'CalcStac=0',
              'KMeanUseSec=0', 'KMeanClusterSep=4.000000', 'KMeanClusterMult=1', 'KMeanClusters=5',
              'StacOutputUnit=0', 'KMeanSeparation=4.0']
    write_param('hotspots.param', lines)
    write_script('hotspots.script', compute_session(
        ['# Hot spots I: Mode, Fuzzy Mode and hierarchical clustering of the example incidents',
         '# (run with ZENTRAFEL_SEED set for a reproducible simulation table).'],
        'hotspots.param', "'Hot Spot' Analysis I", '%s/results' % OUTPUT,
        before=['screenshot %s/hotspots1-page.png' % OUTPUT],
        after=["select 'Hot Spot' Analysis II", 'screenshot %s/hotspots2-page.png' % OUTPUT]))


def hotspots2_example():
    """K-means, STAC (19 simulation runs) and risk-adjusted clustering with
    the population as the risk file."""
    write_dbf('population.dbf', INCIDENT_FIELDS, population())
    lines = incidents_primary() + file_section('Secondary File', 'examples/population.dbf', {0: 1, 1: 2, 2: 3}) + ['']
    lines += ["['Hot Spot' Analysis I]"]
    lines += layer_outputs([('nnhellipse_', 2, 'hotspots2.shp'), ('nnhhull_', 2, 'hotspots2.shp'),
                            ('nnhout_', 128, 'hotspots2.dbf')])
    lines += ['calcfuzzymode=0', 'calcmode=0', 'calcnnh=1', 'riskadjustednnh=1', 'rnnhuseweight=1',
              'rnnhuseintensity=0', 'nnhsignificance=0.500000', 'nnhclustermult=2', 'nnhminpoints=5',
              'nnhoutputunit=0', 'nnhsimulations=0', 'nnhrandomnn=0', 'nnhlikelihood=6', 'rnnhparams_source=1',
              'rnnhparams_method=0', 'rnnhparams_bandwidth=1', 'rnnhparams_interval=0.500000', 'rnnhparams_unit=0',
              'rnnhparams_outunit=0', 'rnnhparams_minsample=100.000000', 'rnnhparams_sensitivity=60', '',
              "['Hot Spot' Analysis II]"]
    lines += layer_outputs([('kmeanout_', 128, 'kmeans.dbf'), ('kmeanellipse_', 2, 'kmeans_ellipses.shp'),
                            ('kmeanhull_', 2, 'kmeans.shp'), ('stacout_', 128, 'stac.dbf'),
                            ('stachull_', 2, 'stac.shp')])
    lines += ['CalcKMean=1', 'CalcStac=1', 'KMeanUseSec=0', 'KMeanClusterSep=4.000000', 'KMeanClusterMult=2',
              'KMeanClusters=4', 'StacOutputUnit=0', 'KMeanSeparation=4.0', 'stacparam_ConvertData=0',
              'stacparam_ScanRadius=0.250000', 'stacparam_SearchRadiusUnit=0', 'stacparam_ScanType=0',
              'stacparam_BoundarySource=0', 'stacparam_MinPointPerCluster=5', 'stacparam_EllipseStdDev=1',
              'stacparam_SimulationRuns=19']
    write_param('hotspots2.param', lines)
    write_script('hotspots2.script', compute_session(
        ['# Hot spots II: K-means, STAC with 19 simulation runs and risk-adjusted clustering of the',
         '# example incidents against the population file (run with ZENTRAFEL_SEED set).'],
        'hotspots2.param', "'Hot Spot' Analysis II", '%s/results' % OUTPUT,
        before=['screenshot %s/hotspots2-kmeans-stac.png' % OUTPUT]))


def hotspot_zones_example():
    """The example zones: an 8 x 8 grid of zone centres over the incidents,
    each zone counting the incidents that fall into it."""
    out = 'output/zones'
    x0, y0, size, counts = incident_zone_grid(incidents())
    rng = generator(20261212)
    zones = []
    for row in range(8):
        for col in range(8):
            zones.append(dict(ZONEID='Z%02d-%02d' % (row + 1, col + 1), X=round(x0 + (col + 0.5) * size, 1),
                              Y=round(y0 + (row + 0.5) * size, 1), COUNT=counts[row][col],
                              HOUSEHOLDS=rng.randint(200, 900)))
    fields = [('ZONEID', 8, 0, 'C'), ('X', 12, 1), ('Y', 12, 1), ('COUNT', 6, 0), ('HOUSEHOLDS', 6, 0)]
    write_dbf('hotspot_zones.dbf', fields, zones)
    # X, Y and the intensity (COUNT); no weight.
    lines = primary_file('examples/hotspot_zones.dbf', {0: 1, 1: 2, 3: 3}, columns=5)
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
    write_param('hotspot_zones.param', lines)
    write_script('hotspot_zones.script', compute_session(
        ['# Hot spots of zones: local Moran, local Getis-Ord G and zonal clustering of the example zones',
         '# (run with ZENTRAFEL_SEED set for reproducible envelopes).'],
        'hotspot_zones.param', "'Hot Spot' Analysis of Zones", '%s/results' % out,
        before=['screenshot %s/zones-page.png' % out]))


def addresses():
    """Incidents geocoded to street addresses: 18 addresses in the old town
    (some a few hundred feet apart) and 12 over the city, a few of them (a
    bar, a shop, a station) the place of many calls; each incident at its
    address's exact coordinates, in no particular order."""
    rng = generator(20261214)
    places = [(2_148_500 + rng.gauss(0, 700), 621_800 + rng.gauss(0, 700)) for _ in range(18)]
    places += [(rng.uniform(CITY_WEST, CITY_EAST), rng.uniform(CITY_SOUTH, CITY_NORTH)) for _ in range(12)]
    calls = [9, 7, 6, 5, 4, 4, 3, 3, 3, 2, 2, 2, 2, 2] + [1] * 16
    rng.shuffle(calls)
    rows = [(round(x, 1), round(y, 1)) for (x, y), count in zip(places, calls) for _ in range(count)]
    rng.shuffle(rows)
    return [dict(ID=i + 1, X=x, Y=y, DAY=rng.randint(0, 364)) for i, (x, y) in enumerate(rows)]


def addresses_example():
    """Mode and Fuzzy Mode of incidents at repeated addresses."""
    write_dbf('addresses.dbf', [('ID', 6, 0), ('X', 12, 1), ('Y', 12, 1), ('DAY', 5, 0)], addresses())
    lines = primary_file('examples/addresses.dbf', {0: 1, 1: 2, 6: 3}, columns=4) + ["['Hot Spot' Analysis I]"]
    lines += layer_outputs([('fuzzymodeout_', 128, 'addresses.dbf'), ('modeout_', 128, 'addresses.dbf')])
    lines += ['calcfuzzymode=1', 'calcmode=1', 'calcnnh=0', 'fuzzymoderadius=0.100000', 'fuzzymoderadiusunit=0']
    write_param('hotspots_mode.param', lines)


def forecast_counts():
    """Monthly counts of the districts, 2001 to 2005."""
    rng = generator(20260532)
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


def forecast_example():
    out = 'output/forecast'
    write_dbf('forecast.dbf', [('AREA', 16, 0, 'C'), ('YEAR', 4, 0), ('MONTH', 2, 0), ('CRIMES', 5, 0)],
              forecast_counts())
    lines = incidents_primary() + ['[Time Series Forecasting]']
    for prefix, name in [('IDsaveoutput_', 'forecast.dbf'), ('IDsaveoutputnext_', 'forecast.dbf'),
                         ('IDsavestatistics_', 'forecast.txt')]:
        lines += [prefix + 'filetype=%d' % (1 if name.endswith('.txt') else 128), prefix + 'selection=1',
                  prefix + 'filename=%s/%s' % (out, name)]
    # Only the primary file is assigned: the choices are "Primary" and "Other"
    # (1); the columns count from 0 in forecast.dbf.
    lines += ['IDincidentdection=1', 'IDinputfile=1', 'IDfilename=examples/forecast.dbf', 'IDfrequency=3',
              'IDtimeunit=0', 'IDtimeperiod=2', 'IDyear=1', 'IDunitday=1', 'IDjurisdiction=1',
              'IDchecksimple=1', 'IDchktrigg=1', 'IDfilenum=1', 'IDoutputoption=1', 'IDtriggalpha=0.900000',
              'IDtriggbeta=0.150000', 'IDtriggerthreshold=1.500000']
    write_param('forecast.param', lines)
    write_script('forecast.script', compute_session(
        ['# Holt forecasts of the example districts\' monthly counts with the Trigg tracking signal.'],
        'forecast.param', 'Time Series Forecasting', '%s/results' % out, wait=120,
        before=['screenshot %s/page.png' % out]))


def main():
    hotspots_example()
    hotspots2_example()
    hotspot_zones_example()
    addresses_example()
    forecast_example()


if __name__ == '__main__':
    main()
