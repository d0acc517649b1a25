#!/usr/bin/python3
"""The example data of the interpolation tab (kernel density, head-bang,
journey to crime and Bayesian journey to crime):

- incidents_prior.txt / incidents_prior.dbf: a second series (the year
  before: 180 incidents, the clusters shifted and of other sizes), read as
  the secondary file;
- kernel.param and kernel.script: the example incidents as primary and the
  prior series as secondary file, a generated reference grid of 60 columns
  over the city, and the single (Quartic, adaptive, relative densities, by
  weight) and dual (Normal, fixed 0.25 mile, ratio) kernel density estimates
  of the Interpolation I page writing ASCII grids and shapefiles into
  output/demo/kernel;
- od_pairs.txt: 150 origin-destination pairs of the example city (offenders'
  homes and their incidents: origin X, origin Y, destination X, destination Y
  in feet), the calibration data of a distance-decay curve;
- jtc.param and jtc.script: journey to crime of a series of 12 incidents
  (the primary file series.txt) over the generated grid with the negative
  exponential formula, writing an ASCII grid into output/demo/jtc.
- jtc_curve.txt, jtc_calibrated.param and jtc_calibrated.script: a decay
  curve calibrated from od_pairs.txt (Normal kernel, fixed 0.25 mile, 50
  bins, absolute densities, miles) and the same journey to crime with it.
- bayes_solved.dbf (14 solved serial offenders: incidents, residence and
  offender ID), bayes_trips.dbf (observed origin-destination trips from 40
  zones), bayes_filter1.dbf and bayes_filter2.dbf (two filter tables),
  bayes_diag_*.param (Bayesian diagnostics without filter, with Filter 1 and
  with both), bayes_origin_00..15.param (the likely origin of the series by
  each of the sixteen methods, with a layer of cells and the accumulator
  table) and bayes.script that runs them all into output/demo/bayes.
- headbang_zones.dbf: the 64 zones of hotspot_zones.dbf (ZONEID, X, Y) with
  the example incidents in each (CRIMES), its residents (POP) and the crimes
  per 1000 residents (RATE);
- headbang_rate.param, headbang_count.param, headbang_crate.param,
  headbang_interp_absolute.param, headbang_interp_relative.param,
  headbang_interp_probabilities.param and headbang.script: head-bang
  smoothing of the rate (weighted by POP, 8 neighbours), of the count (6
  neighbours) and of the rate created from CRIMES and POP (6 and 8
  neighbours, per 1000) on the Interpolation II page, writing the RateHB,
  VolHB and CRateHB tables into output/headbang/tables; then the
  smoothed rates interpolated to a grid of 30 x 30 cells (Quartic, 0.75 mile)
  as absolute and relative densities and probabilities, the IHB grids into
  output/headbang/grids (make the tables, grids and results/<run>
  folders first).
"""
import math

from common import (INCIDENT_FIELDS, INCIDENT_SLOTS, OUTPUT, clustered_points, compute_session, file_section, generator,
                    incident_zone_grid, incidents, path, primary_file, reference_grid, write_dbf, write_param,
                    write_script, write_text)

BAYES_OFFENDERS = 14
BAYES_ORIGINS = 40


def prior_incidents():
    """The year before: 180 incidents, three clusters of other places and
    sizes over the background."""
    rng = generator(20250515)
    rows = clustered_points(rng, [
        (2_149_200, 622_400, 1_100, 40),
        (2_155_000, 617_000, 1_000, 70),
        (2_143_500, 612_000, 900, 20),
    ])
    out = []
    for i, (x, y) in enumerate(rows):
        out.append(dict(ID=i + 1, X=round(x, 1), Y=round(y, 1), WEIGHT=rng.choice([1, 1, 2]),
                        INTENSITY=rng.randint(1, 5), DAY=rng.randint(0, 364)))
    return out


def kernel_example():
    prior = prior_incidents()
    write_dbf('incidents_prior.dbf', INCIDENT_FIELDS, prior)
    write_text('incidents_prior.txt', [n for n, _, _ in INCIDENT_FIELDS], prior)
    lines = primary_file('examples/incidents.dbf', INCIDENT_SLOTS)
    lines += file_section('Secondary File', 'examples/incidents_prior.dbf', INCIDENT_SLOTS) + ['']
    lines += reference_grid(60)
    lines += ['[Interpolation I]',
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
    write_param('kernel.param', lines)
    write_script('kernel.script', compute_session(
        ['# Kernel density of the example incidents on a reference grid: single and dual.'], 'kernel.param',
        'Interpolation I', '%s/kernel/results' % OUTPUT))


def series_primary():
    """The series of journey to crime as the primary file: X and Y of the
    text table series.txt."""
    return primary_file('examples/series.txt', {0: 1, 1: 2}, filetype=0, headers=1)


def jtc_examples():
    """The origin-destination pairs, the series, journey to crime with the
    formula and with a curve calibrated from the pairs; returns the series."""
    rng = generator(20260601)
    with open(path('od_pairs.txt'), 'w', newline='\r\n') as f:
        for _ in range(150):
            hx, hy = rng.uniform(2_138_000, 2_162_000), rng.uniform(608_000, 632_000)
            d, a = rng.gammavariate(2.0, 2_500.0), rng.uniform(0, 2 * math.pi)
            f.write('%.1f,%.1f,%.1f,%.1f\n' % (hx, hy, hx + d * math.cos(a), hy + d * math.sin(a)))
    series = [dict(ID=k + 1, X=round(2_151_000 + rng.gauss(0, 1_800), 1), Y=round(619_500 + rng.gauss(0, 1_800), 1),
                   WEIGHT=1, INTENSITY=1, DAY=rng.randint(0, 364)) for k in range(12)]
    write_text('series.txt', [n for n, _, _ in INCIDENT_FIELDS], series)
    jtc = series_primary() + reference_grid(60)
    jtc += ['[Journey-to-Crime]', 'JtcOutput_filetype=64', 'JtcOutput_selection=1',
            'JtcOutput_filename=%s/jtc/series.asc' % OUTPUT, 'CalcJtc=1', 'DrawCrimeTrip=0', 'JtcLocPrimary=1',
            'JtcParam1=1.890000', 'JtcParam2=-0.060000', 'JtcParam3=0.000000', 'JtcParam4=0.000000', 'JtcMethod=0',
            'JtcProbFunction=0', 'JtcUnit=0', 'CalibrationInputFile=', 'JtcParam1Label=Coefficient:',
            'JtcParam2Label=Exponent:', 'JtcParam3Label=', 'JtcParam4Label=', 'JtcPrimary=Primary',
            'JtcSecondary=Secondary']
    write_param('jtc.param', jtc)
    write_script('jtc.script', compute_session(
        ['# Journey to crime of an example series over a reference grid.'], 'jtc.param', 'Journey-to-Crime',
        '%s/jtc/results' % OUTPUT))
    # The same series with an already-calibrated curve: the example pairs'
    # distances smoothed by the Normal kernel (fixed 0.25 mile, the kernel's
    # two-dimensional constant) at 50 bins, absolute densities, in miles;
    # written as the calibration writes its text files. The pairs are read
    # back so that the curve sees them as rounded in the file.
    with open(path('od_pairs.txt')) as f:
        pairs = [[float(v) for v in line.split(',')] for line in f if line.strip()]
    far = [math.hypot(c - a, d - b) for a, b, c, d in pairs]
    bins, width, h = 50, max(far) / 50, 0.25
    dens = []
    for i in range(bins):
        dens.append(sum(math.exp(-((x - i * width) / 5280.0) ** 2 / (2 * h * h)) for x in far)
                    / (2 * 3.1415927 * h * h))
    total = sum(dens)
    with open(path('jtc_curve.txt'), 'w', newline='\r\n') as f:
        f.write('2 4\n0.000000 1609.344000\n%d %.6f\n%d 0\n' % (bins, max(far) / 5280.0, len(pairs)))
        for i in range(bins):
            f.write('%.6f %.6f\n' % (i * width / 5280.0, dens[i] * len(pairs) / total))
    calibrated = [line for line in jtc]
    calibrated[calibrated.index('JtcOutput_filename=%s/jtc/series.asc' % OUTPUT)] = \
        'JtcOutput_filename=%s/jtc/curve.asc' % OUTPUT
    calibrated[calibrated.index('JtcMethod=0')] = 'JtcMethod=1'
    calibrated[calibrated.index('CalibrationInputFile=')] = 'CalibrationInputFile=examples/jtc_curve.txt'
    write_param('jtc_calibrated.param', calibrated)
    write_script('jtc_calibrated.script', compute_session(
        ['# Journey to crime of the example series with the curve calibrated from the example pairs.'],
        'jtc_calibrated.param', 'Journey-to-Crime', '%s/jtc/calibrated' % OUTPUT))
    return series


def bayes_jtc_examples(series):
    """Solved cases, observed trips and two filter tables for the example
    city (feet), the parameter files of the Bayesian diagnostics (no filter,
    F1, F1*F2) and of the likely origin of the example series by each of the
    sixteen methods, and one script that runs them all."""
    rng = generator(20261212)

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
    write_dbf('bayes_solved.dbf',
              [('X', 12, 1), ('Y', 12, 1), ('HOME_X', 12, 1), ('HOME_Y', 12, 1), ('OFFENDER', 10, 0, 'C')], solved)
    # Observed trips: from the zones to the places where solved cases and the
    # example series happened, and to other places.
    destinations += [(s['X'], s['Y']) for s in series]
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
    write_dbf('bayes_trips.dbf',
              [('ORIG_ID', 8, 0, 'C'), ('ORIG_X', 12, 1), ('ORIG_Y', 12, 1), ('DEST_ID', 8, 0, 'C'),
               ('DEST_X', 12, 1), ('DEST_Y', 12, 1), ('TRIPS', 6, 1)], trips)
    # Filter 1: where people live (zone populations); filter 2: land use.
    write_dbf('bayes_filter1.dbf', [('X', 12, 1), ('Y', 12, 1), ('INTENSITY', 8, 1)],
              [dict(X=o[1], Y=o[2], INTENSITY=float(rng.randint(200, 3000))) for o in origins])
    write_dbf('bayes_filter2.dbf', [('X', 12, 1), ('Y', 12, 1), ('INTENSITY', 8, 1)],
              [dict(X=round(rng.uniform(2_136_000, 2_164_000), 1), Y=round(rng.uniform(606_000, 634_000), 1),
                    INTENSITY=float(rng.randint(1, 10))) for _ in range(25)])

    setup = series_primary() + reference_grid(60)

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
        lines += ['BayJtcCalcWeight=%d' % (1 if diagnostics else 0),
                  'BayJtcEstimateOrigin=%d' % (0 if diagnostics else 1),
                  'BayJtcUseFormula=0', 'BayJtcProbFunction=0', 'BayJtcParam1=1.000000', 'BayJtcParam2=0.800000',
                  'BayJtcParam3=0.000000', 'BayJtcParam4=0.000000', 'BayJtcUnit=0', 'BayJtcCalibrationInputFile=',
                  'BayJtcNumFile=examples/bayes_trips.dbf', 'BayJtcOriginVar=0', 'BayJtcOriginX=1', 'BayJtcOriginY=2',
                  'BayJtcDestinVar=3', 'BayJtcDestinX=4', 'BayJtcDestinY=5', 'BayJtcTrip=6',
                  'BayJtcUseOnlyJtc=%d' % method, 'BayJtcWeight=%.6f' % jtc_weight, 'BayJtcODWeight=%.6f' % od_weight,
                  'BayJtcF1=%d' % (1 if filters >= 1 else 0), 'BayJtcF2=%d' % (1 if filters == 2 else 0),
                  'BayJtcF1FileName=examples/bayes_filter1.dbf', 'BayJtcF2FileName=examples/bayes_filter2.dbf',
                  'BayJtcF1X=0', 'BayJtcF1Y=1', 'BayJtcF1Intensity=2', 'BayJtcF2X=0', 'BayJtcF2Y=1',
                  'BayJtcF2Intensity=2']
        return setup + lines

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
    write_script('bayes.script', script)


def headbang_example():
    """The example zones of the head-bang examples: the 8 x 8 zones of
    hotspot_zones.dbf with the incidents counted in each (CRIMES), the
    residents (POP) and the crimes per 1000 residents (RATE); parameter files
    that smooth the rate (weighted by POP), the count and the rate created
    from CRIMES and POP, and one that interpolates a written head-bang table
    to a grid of 30 x 30 cells, with the session that runs them in turn."""
    out = 'output/headbang'
    x0, y0, size, counts = incident_zone_grid(incidents())
    rng = generator(20261213)
    zones = []
    for row in range(8):
        for col in range(8):
            pop = rng.randint(600, 3_000)
            crimes = counts[row][col]
            zones.append(dict(ZONEID='Z%02d-%02d' % (row + 1, col + 1), X=round(x0 + (col + 0.5) * size, 1),
                              Y=round(y0 + (row + 0.5) * size, 1), CRIMES=crimes, POP=pop,
                              RATE=round(crimes / pop * 1000.0, 4)))
    fields = [('ZONEID', 8, 0, 'C'), ('X', 12, 1), ('Y', 12, 1), ('CRIMES', 6, 0), ('POP', 7, 0), ('RATE', 10, 4)]
    write_dbf('headbang_zones.dbf', fields, zones)

    def primary(intensity_column):
        # X, Y, the weight (POP) and the intensity.
        return (primary_file('examples/headbang_zones.dbf', {0: 1, 1: 2, 2: 4, 3: intensity_column})
                + reference_grid(30))

    def smoothing(name, intensity_column, keys):
        lines = primary(intensity_column)
        lines += ['[Interpolation II]', 'hboutput_filetype=128',
                  'hboutput_filename=%s/tables/zones.dbf' % out, 'm_bHBStat=1', 'm_bIHBStat=0'] + keys
        write_param(name, lines)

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
                  'IHBKernelInterval=0.75', 'IHBKernelUnit=0', 'IHBKernelOutUnit=0',
                  'IHBKernelCalculate=%d' % calculate]
        write_param('headbang_interp_%s.param' % name, lines, needs=[
            'Needs a step before Compute: examples/headbang_rate.param computed first, then its',
            'smoothed table %s/tables/RateHBzones.dbf browsed on the Interpolation II page' % out,
            '(the calculated head-bang file, as headbang.script does).'])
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
    write_script('headbang.script', script)


def main():
    kernel_example()
    bayes_jtc_examples(jtc_examples())
    headbang_example()


if __name__ == '__main__':
    main()
