#!/usr/bin/python3
"""The example data of the travel-demand tab's observed trips:

- od_zones.dbf: 64 zones of the example city (centroids of an 8 x 8 grid over
  the city, X and Y in feet, ZONE_ID "Z01".."Z64"), the primary file whose
  points are both the origin and the destination zones;
- od_trips.dbf: the example offenders' homes and incidents of od_pairs.txt
  (TRIP, OX, OY, DX, DY in feet) with the zone of each end added (OZONE,
  DZONE: the zone whose square holds it);
- od_trips.param: the zones as primary file, the "Describe origin-destination
  trips" page with the observed trips (ZONE_ID on both sides, 100 top links,
  the OBSERVED table, ODT and ODTPoints as shapefiles) and the impedance
  calibration (text file impedance.txt) into output/demo/odtrips, the trips'
  table and columns of both "Select data" dialogs kept in the file;
- od_trips_jtc.param: journey to crime of the zones' centroids over a
  generated grid with the impedance curve that the session calibrates;
- od_trips.script: loads od_trips.param, computes and saves the report;
  then presses "Calibrate!", and runs journey to crime with the calibrated
  curve.

- gravity_zones.dbf: the same 64 zones with ID and PREDICTED (a trip total
  per zone, the same on both sides, so the totals balance);
- gravity_cali0.param .. gravity_cali2.param: the trip-distribution model
  pages calibrating the gravity model with each constraint (negative
  exponential impedance per mile) into output/demo/gravity, and
  gravity_apply.param: the doubly constrained model applied with the
  coefficients of gravity_cali2 (the predicted table, PODT and PODTPoints);
- gravity.script: the three calibrations, then the application;
- gravity_network.param and gravity_network.script: the doubly constrained
  calibration again, with distances along the example streets
  (streets.shp, built on the Measurement page) into
  output/demo/gravity/network.

- assignment.param and assignment_alt.param: the example predicted trips
  (compare_predicted.dbf) assigned on the example streets, with the one-way
  check and the transit network of the example incidents (a line per
  WEIGHT value) into output/demo/assignment: through the
  Measurement page's network, and through the page's alternative network
  with straight-line distances on the Measurement page;
- assignment.script: both assignments, each network described in its
  Network Parameters dialog (streets.shp, single directional with the
  one-way flags FROMONEWAY and TOONEWAY, node ids FNODE and TNODE, feet).

- compare_observed.dbf: the observed trip table of the example trips between
  the 64 zones (every pair, origin-major: ORIGIN, DEST, ORIGINX, ORIGINY,
  DESTX, DESTY, FREQ), as the observed-trips routine writes it;
- compare_predicted.dbf: the same pairs with PREDTRIPS from an
  origin-constrained gravity model, O_i D_j exp(-0.8 d_ij) over the sum for
  the origin, d in miles (0.25 mile within a zone);
- compare_trips.param: the zones as primary file and "Compare observed &
  predicted  " with both tables, 25 bins, the top 10 links and the bin table
  comparison.dbf into output/demo/compare; compare_trips_draw.param:
  the Journey-to-Crime page drawing the example pairs of od_pairs.txt as
  od_trips.dbf holds them (its "Select data" dialog's file and columns kept
  in the file, the zones OZONE and DZONE as the origin and destination IDs;
  DRAW layer trips.shp, projected feet);
- compare_trips.script: compares the two tables (report, results window
  screenshot), fills File Worksheet3 and saves it, then draws the pairs of
  od_trips.dbf, and loads and saves the worksheet again; tools/verify/compare_trips_reference.py checks
  the outputs.

- mode_split.param and mode_split.script: the predicted trips of
  compare_predicted.dbf between the zones of od_zones.dbf divided over two
  modes: Walk with its default impedance (negative exponential per mile)
  and Drive along the example streets (streets.shp, set in the mode's
  Network Parameters dialog opened by its button: one-way flags FROMONEWAY
  and TOONEWAY, distances in miles); the TMode tables, TripMode lines and
  TripModePoints into output/demo/modesplit;
  tools/verify/mode_split_reference.py checks them.

The pairs are those that interpolation.py writes to od_pairs.txt (its fixed
seed gives the same file every time); run that script first when it is
missing.
"""
import math

from common import CITY_EAST, CITY_NORTH, CITY_SOUTH, CITY_WEST, OUTPUT, incidents_primary, path, primary_file, \
    reference_grid, write_dbf, write_param, write_script

OUT = '%s/odtrips' % OUTPUT
ZONE_SIDE = (CITY_EAST - CITY_WEST) / 8.0
PAGE = 'Describe origin-destination trips'


def zone_of(x, y):
    col = min(max(int((x - CITY_WEST) // ZONE_SIDE), 0), 7)
    row = min(max(int((y - CITY_SOUTH) // ZONE_SIDE), 0), 7)
    return 'Z%02d' % (row * 8 + col + 1)


def zones():
    rows = []
    for row in range(8):
        for col in range(8):
            rows.append(dict(X=CITY_WEST + (col + 0.5) * ZONE_SIDE, Y=CITY_SOUTH + (row + 0.5) * ZONE_SIDE,
                             ZONE_ID='Z%02d' % (row * 8 + col + 1)))
    return rows


def trips():
    with open(path('od_pairs.txt')) as f:
        pairs = [[float(v) for v in line.split(',')] for line in f if line.strip()]
    return [dict(TRIP=k + 1, OX=ox, OY=oy, DX=dx, DY=dy, OZONE=zone_of(ox, oy), DZONE=zone_of(dx, dy))
            for k, (ox, oy, dx, dy) in enumerate(pairs)]


def trip_pairs(prefix):
    """The trips of od_trips.dbf as a "Select data" dialog keeps them in a
    parameter file: the table and its columns OX, OY, DX and DY."""
    lines = ['%sfilecount=1' % prefix, '%sfilename0=examples/od_trips.dbf' % prefix, '%sfiletype0=1' % prefix,
             '%sfilecols0=7' % prefix, '%sfilehdrs0=0' % prefix, '%sfilesep0=,' % prefix, '%sfiletab0=' % prefix]
    return lines + [line for k in range(4)
                    for line in ('%svar%dfile=0' % (prefix, k), '%svar%dcol=%d' % (prefix, k, k + 1))]


def od_trips_example():
    write_dbf('od_zones.dbf', [('X', 12, 1), ('Y', 12, 1), ('ZONE_ID', 8, 0, 'C')], zones())
    write_dbf('od_trips.dbf', [('TRIP', 6, 0), ('OX', 12, 1), ('OY', 12, 1), ('DX', 12, 1), ('DY', 12, 1),
                               ('OZONE', 8, 0, 'C'), ('DZONE', 8, 0, 'C')], trips())
    lines = primary_file('examples/od_zones.dbf', {0: 0, 1: 1}, columns=3)
    lines += ['[%s]' % PAGE,
              'CODTJtcCalibrationOutput_filetype=1', 'CODTJtcCalibrationOutput_selection=1',
              'CODTJtcCalibrationOutput_filename=%s/impedance.txt' % OUT,
              'CODTJtcCustom2_CoordType=1', 'CODTJtcCustom2_UnitType=1'] + trip_pairs('CODTJtcCustom2_')
    lines += ['CODTJtcCustom_CoordType=1', 'CODTJtcCustom_UnitType=1'] + trip_pairs('CODTJtcCustom_')
    lines += [
              'CODTJtcKernelParams_KernelNumInterval=50',
              'CODTsaveresultout_filetype=128', 'CODTsaveresultout_selection=1',
              'CODTsaveresultout_filename=%s/trips.dbf' % OUT,
              'CODTsavelinkout_filetype=2', 'CODTsavelinkout_selection=1',
              'CODTsavelinkout_filename=%s/trips.shp' % OUT,
              'CODTsavepointsout_filetype=2', 'CODTsavepointsout_selection=1',
              'CODTsavepointsout_filename=%s/trips.shp' % OUT,
              'CODTcalctripnum=1', 'CODTcaliimpedance=1', 'CODToriginfile=0', 'CODTdestinfile=0',
              'CODToriginid=2', 'CODTdestinid=2', 'CODTlinknum=100', 'CODTfilenum=1', '']
    write_param('od_trips.param', lines)
    jtc = primary_file('examples/od_zones.dbf', {0: 0, 1: 1}, columns=3) + reference_grid(30)
    jtc += ['[Journey-to-Crime]', 'JtcOutput_filetype=64', 'JtcOutput_selection=1',
            'JtcOutput_filename=%s/jtc.asc' % OUT, 'CalcJtc=1', 'DrawCrimeTrip=0', 'JtcLocPrimary=1',
            'JtcMethod=1', 'JtcProbFunction=0', 'JtcUnit=0', 'CalibrationInputFile=%s/impedance.txt' % OUT, '',
            # The observed trips were computed before.
            '[%s]' % PAGE, 'CODTcalctripnum=0', '']
    write_param('od_trips_jtc.param', jtc, needs=[
        'Needs a step before loading: examples/od_trips.param computed and its impedance curve',
        'calibrated ("Calibrate!" on its page), which writes output/demo/odtrips/impedance.txt.'])
    session = ['# Observed trips of the example offenders between the example zones, and the impedance',
               '# curve calibrated from the same trips, read by a journey-to-crime run.',
               'load examples/od_trips.param', 'select %s' % PAGE]
    # The trips' table and columns, of both "Select data" dialogs, come with the parameter file.
    session += ['compute', 'wait 300', 'save-results %s/results' % OUT, 'close-results']
    session += ['click %s 1834' % PAGE, 'wait 30', 'click Impedance calibration function 2',
                'load examples/od_trips_jtc.param', 'select Journey-to-Crime', 'compute', 'wait 300',
                'save-results %s/jtc' % OUT, 'quit']
    write_script('od_trips.script', session)


GRAVITY = '%s/gravity' % OUTPUT


def gravity_param(constraint, apply):
    lines = primary_file('examples/gravity_zones.dbf', {0: 0, 1: 1}, columns=4)
    lines += ['[Setup origin-destination model]', 'SETODJtcParam1=1.000000', 'SETODJtcParam2=-0.500000',
              'SETODJtcParam3=0.000000', 'SETODJtcParam4=0.000000', 'SETODusejtcfunc=1', 'SETODJtcProbFunction=0',
              'SETODCalibrationInputFile=', 'SETODJtcParam1Label=Coefficient:', 'SETODJtcParam2Label=Exponent:',
              'SETODJtcParam3Label=', 'SETODJtcParam4Label=', 'SETODpredictoriginfile=0', 'SETODpredictdestinfile=0',
              'SETODfilenum=1', 'SETODoriginid=2', 'SETODdestinid=2', 'SETODoriginvar=3', 'SETODdestinvar=3',
              'SETODoriginexp=1.000000', 'SETODdestexp=1.000000', 'SETODminitripnum=0.050000',
              'SETODexterzoneimped=25.000000', 'SETODintrazoneimped=0.250000', 'SETODexterzoneimpedunit=0',
              'SETODintrazoneimpedunit=0', 'SETODconstraintype=%d' % constraint, 'SETODdistanceunit=0', '']
    lines += ['[Origin-destination model]',
              'AODsaveimpedparamout_filetype=128', 'AODsaveimpedparamout_selection=1',
              'AODsaveimpedparamout_filename=%s/coeff%d.dbf' % (GRAVITY, constraint)]
    if apply:
        lines += ['AODsaveodfileout_filetype=128', 'AODsaveodfileout_selection=1',
                  'AODsaveodfileout_filename=%s/predicted.dbf' % GRAVITY,
                  'AODsavegraphout_filetype=2', 'AODsavegraphout_selection=1',
                  'AODsavegraphout_filename=%s/flows.shp' % GRAVITY,
                  'AODsavepointsout_filetype=2', 'AODsavepointsout_selection=1',
                  'AODsavepointsout_filename=%s/flows.shp' % GRAVITY]
    lines += ['AODcaliod=%d' % (0 if apply else 1), 'AODapplyod=%d' % (1 if apply else 0), 'AODmeancenter=0',
              'AODlinknum=100.000000', 'AODexterx=0.000000', 'AODextery=0.000000',
              'AODimpedfilename=%s' % ('%s/coeff2.dbf' % GRAVITY if apply else ''), '']
    return lines


def gravity_example():
    rows = [dict(z, ID=z['ZONE_ID'], PREDICTED=float(5 + (k * 7) % 11)) for k, z in enumerate(zones())]
    write_dbf('gravity_zones.dbf', [('X', 12, 1), ('Y', 12, 1), ('ID', 8, 0, 'C'), ('PREDICTED', 8, 1)], rows)
    session = ['# The gravity model of the example zones: calibrated with each constraint, then the doubly',
               '# constrained model applied with its coefficients.']
    for constraint in range(3):
        write_param('gravity_cali%d.param' % constraint, gravity_param(constraint, False))
        session += ['load examples/gravity_cali%d.param' % constraint, 'select Origin-destination model', 'compute',
                    'wait 300', 'save-results %s/cali%d' % (GRAVITY, constraint), 'close-results']
    write_param('gravity_apply.param', gravity_param(2, True), needs=[
        'Needs a step before loading: examples/gravity_cali2.param computed (it writes the',
        'coefficients output/demo/gravity/coeff2.dbf this file applies).'])
    session += ['load examples/gravity_apply.param', 'select Origin-destination model', 'compute', 'wait 300',
                'save-results %s/apply' % GRAVITY, 'quit']
    write_script('gravity.script', session)


# The Network Parameters dialog of the Measurement page: its button on the
# page, Browse, the one-way flag combos (after "<None>": FROMONEWAY is the
# third field), the distance unit combo (Feet) and OK.
NETWORK_PARAMS = 1348
NETWORK_BROWSE, FROM_FLAG, TO_FLAG, NETWORK_UNIT = 1358, 1256, 1257, 1437


def network_gravity_example():
    """The doubly constrained gravity model calibrated with distances along
    the example streets (streets.py writes streets.shp)."""
    lines = gravity_param(2, False)
    lines = [line.replace('%s/coeff2.dbf' % GRAVITY, '%s/network/coeff.dbf' % GRAVITY) for line in lines]
    lines += ['[Measurement Parameters]', 'measuretype=2', '']
    write_param('gravity_network.param', lines, needs=[
        'Needs a step before Compute: the street network examples/streets.shp defined on the',
        'Measurement Parameters page (as examples/gravity_network.script does); parameter files',
        'do not keep it.'])
    write_script('gravity_network.script', [
        '# The gravity model of the example zones calibrated with distances along the example',
        '# streets: the Measurement page builds examples/streets.shp as a network (one-way',
        '# flags FROMONEWAY and TOONEWAY, lengths in feet), then the doubly constrained model',
        '# is calibrated with zone-to-zone network distances.',
        'load examples/gravity_network.param',
        'select Measurement Parameters',
        'click Measurement Parameters %d' % NETWORK_PARAMS,
        'file examples/streets.shp',
        'click Network Parameters %d' % NETWORK_BROWSE,
        'set Network Parameters %d 3' % FROM_FLAG,
        'set Network Parameters %d 4' % TO_FLAG,
        'set Network Parameters %d 2' % NETWORK_UNIT,
        'click Network Parameters 1',
        'select Origin-destination model',
        'compute',
        'wait 300',
        'save-results %s/network/results' % GRAVITY,
        'quit'])


COMPARE = '%s/compare' % OUTPUT
COMPARE_PAGE = 'Compare observed & predicted  '


def compare_tables():
    """The observed trip counts between the zones and an origin-constrained
    gravity prediction of them, every pair in origin-major order."""
    zs = zones()
    index = {z['ZONE_ID']: k for k, z in enumerate(zs)}
    n = len(zs)
    counts = [[0] * n for _ in range(n)]
    for t in trips():
        counts[index[t['OZONE']]][index[t['DZONE']]] += 1
    origins = [sum(row) for row in counts]
    dests = [sum(counts[i][j] for i in range(n)) for j in range(n)]

    def miles(i, j):
        return 0.25 if i == j else math.hypot(zs[i]['X'] - zs[j]['X'], zs[i]['Y'] - zs[j]['Y']) / 5280.0
    observed, predicted = [], []
    for i in range(n):
        weights = [dests[j] * math.exp(-0.8 * miles(i, j)) for j in range(n)]
        total = sum(weights)
        for j in range(n):
            row = dict(ORIGIN=zs[i]['ZONE_ID'], DEST=zs[j]['ZONE_ID'], ORIGINX=zs[i]['X'], ORIGINY=zs[i]['Y'],
                       DESTX=zs[j]['X'], DESTY=zs[j]['Y'])
            observed.append(dict(row, FREQ=counts[i][j]))
            predicted.append(dict(row, PREDTRIPS=round(origins[i] * weights[j] / total if total else 0.0, 6)))
    return observed, predicted


def compare_example():
    observed, predicted = compare_tables()
    ends = [('ORIGIN', 16, 0, 'C'), ('DEST', 16, 0, 'C'), ('ORIGINX', 15, 6), ('ORIGINY', 15, 6), ('DESTX', 15, 6),
            ('DESTY', 15, 6)]
    write_dbf('compare_observed.dbf', ends + [('FREQ', 12, 0)], observed)
    write_dbf('compare_predicted.dbf', ends + [('PREDTRIPS', 15, 6)], predicted)
    lines = primary_file('examples/od_zones.dbf', {0: 0, 1: 1}, columns=3)
    lines += ['[%s]' % COMPARE_PAGE, 'CODTsaveresultout_filetype=128', 'CODTsaveresultout_selection=1',
              'CODTsaveresultout_filename=%s/comparison.dbf' % COMPARE,
              'CODTcompareod=1', 'CODTcomparetoplink=1', 'CODTlinknum=10', 'CODTbinnumchoice=0', 'CODTintervalunit=0']
    # The lists' positions: trips last, then the zones and their coordinates.
    positions = dict(destinvar=1, destinx=4, destiny=5, originvar=0, originx=2, originy=3, trip=6)
    for side in ('observed', 'predict'):
        lines += ['CODT%s%s=%d' % (side, key, value) for key, value in positions.items()]
    lines += ['CODTobservednum=examples/compare_observed.dbf', 'CODTpredictnum=examples/compare_predicted.dbf',
              'CODTfixedbinnum=25.000000', 'CODTconstintervalnum=0.250000', '']
    write_param('compare_trips.param', lines)
    draw = primary_file('examples/od_zones.dbf', {0: 0, 1: 1}, columns=3)
    draw += ['[Journey-to-Crime]', 'DrawTripOutput_filetype=2', 'DrawTripOutput_selection=1',
             'DrawTripOutput_filename=%s/trips.shp' % COMPARE, 'JtcCustom2_CoordType=1', 'JtcCustom2_UnitType=1']
    # The pairs of od_pairs.txt as od_trips.dbf holds them, as the page's "Select data" dialog keeps
    # them: the table (TRIP, OX, OY, DX, DY, OZONE, DZONE), origin X and Y, destination X and Y, and
    # the zones of the two ends as the origin and destination IDs (the DRAW layer's ORIGIN and DEST).
    draw += ['JtcCustom2_filecount=1', 'JtcCustom2_filename0=examples/od_trips.dbf', 'JtcCustom2_filetype0=1',
             'JtcCustom2_filecols0=7', 'JtcCustom2_filehdrs0=0', 'JtcCustom2_filesep0=,', 'JtcCustom2_filetab0=']
    draw += [line for k in range(6) for line in ('JtcCustom2_var%dfile=0' % k, 'JtcCustom2_var%dcol=%d' % (k, k + 1))]
    draw += ['CalcJtc=0', 'DrawCrimeTrip=1', '', '[%s]' % COMPARE_PAGE, 'CODTcompareod=0', '']
    write_param('compare_trips_draw.param', draw)
    sheet = 'File Worksheet3'
    session = ['# Observed and predicted trip lengths of the example zones compared; a worksheet filled and',
               '# saved; the example crime trips drawn from the Journey-to-Crime page.',
               'load examples/compare_trips.param', 'select %s' % COMPARE_PAGE.strip(), 'compute', 'wait 300',
               'save-results %s/results' % COMPARE, 'screenshot results %s/results-window.png' % COMPARE,
               'close-results', 'select %s' % sheet,
               'set %s 2300 examples/compare_observed.dbf' % sheet, 'set %s 2304 examples/compare_predicted.dbf' % sheet,
               'set %s 2324 %s/comparison.dbf' % (sheet, COMPARE), 'save %s/worksheet.param' % COMPARE,
               'load examples/compare_trips_draw.param', 'select Journey-to-Crime']
    # The pairs' file and columns come with the parameter file.
    session += ['compute', 'wait 300', 'save-results %s/draw' % COMPARE, 'close-results',
                'load %s/worksheet.param' % COMPARE, 'save %s/worksheet-again.param' % COMPARE, 'quit']
    write_script('compare_trips.script', session)


MODE_SPLIT = '%s/modesplit' % OUTPUT
# The Parameters button of mode 3 (Drive) on "Calibrate mode split:II".
DRIVE_PARAMETERS = 1713


def mode_param(prefix, mode, name, used, network, params, labels):
    keys = ['%smode%d=%d' % (prefix, mode, used), '%smodename%d=%s' % (prefix, mode, name),
            '%susejtcfunc%d=1' % (prefix, mode), '%sJtcProbFunction%d=0' % (prefix, mode)]
    keys += ['%sJtcParam%d%d=%f' % (prefix, p + 1, mode, v) for p, v in enumerate(params)]
    keys += ['%sJtcParam%dLabel%d=%s' % (prefix, p + 1, mode, v) for p, v in enumerate(labels)]
    keys += ['%sCalibrationInputFile%d=' % (prefix, mode),
             '%sdistanceunit%d=0' % (prefix, 1 if mode == 5 else mode),
             '%snetworkused%d=%d' % (prefix, mode, network), '%sminimped%d=2.000000' % (prefix, mode)]
    return keys


def mode_split_example():
    """The example predicted trips split over Walk and Drive (streets.py
    writes streets.shp)."""
    lines = primary_file('examples/od_zones.dbf', {0: 0, 1: 1}, columns=3)
    lines += ['[Setup for mode split model]',
              'CMSsaveresultout_filetype=128', 'CMSsaveresultout_selection=1',
              'CMSsaveresultout_filename=%s/result.dbf' % MODE_SPLIT,
              'CMSsavegraphout_filetype=2', 'CMSsavegraphout_selection=1',
              'CMSsavegraphout_filename=%s/trips.shp' % MODE_SPLIT,
              'CMSsavepointsout_filetype=2', 'CMSsavepointsout_selection=1',
              'CMSsavepointsout_filename=%s/trips.shp' % MODE_SPLIT,
              'CMSpredictoriginfile=0', 'CMSpredictdestinfile=0', 'CMSfilenum=1', 'CMSpredictoriginid=2',
              'CMSpredictdestinid=2', 'CMpredodfilename=examples/compare_predicted.dbf', 'CMSpredicttripnum=6',
              'CMSexterzoneimped=25.000000', 'CMSexterzoneimpedunit=0', 'CMSsplitmodel=1', 'CMSmeancenter=0',
              'CMSexterx=0.000000', 'CMSextery=0.000000', 'CMlinknum=50.000000', '']
    exponential = ['Coefficient:', 'Exponent:', '']
    lines += ['[Calibrate mode split:I]']
    lines += mode_param('CM12', 1, 'Walk', 1, 0, [0.0366, -4.95, 0.0], exponential)
    lines += mode_param('CM12', 2, 'Bicycle', 0, 0, [0.0033, -0.8, 0.0], exponential) + ['']
    lines += ['[Calibrate mode split:II]']
    lines += mode_param('CM34', 3, 'Drive', 1, 1, [0.05, -0.10656, 0.0], exponential)
    lines += mode_param('CM34', 4, 'Bus', 0, 0, [0.005, -0.267, 0.0], exponential) + ['']
    write_param('mode_split.param', lines, needs=[
        'Needs a step before Compute: the street network examples/streets.shp of the Drive mode,',
        'defined in the Network Parameters dialog of Calibrate mode split:II (as',
        'examples/mode_split.script does); parameter files do not keep it.'])
    write_script('mode_split.script', [
        '# The example predicted trips between the zones split over two modes: Walk with its default',
        '# impedance on straight lines, Drive along the example streets (examples/streets.shp set in',
        "# the mode's Network Parameters dialog: one-way flags FROMONEWAY and TOONEWAY, miles).",
        'load examples/mode_split.param',
        'select Calibrate mode split:II',
        'click Calibrate mode split:II %d' % DRIVE_PARAMETERS,
        'file examples/streets.shp',
        'click Network Parameters %d' % NETWORK_BROWSE,
        'set Network Parameters %d 3' % FROM_FLAG,
        'set Network Parameters %d 4' % TO_FLAG,
        'click Network Parameters 1',
        'select Setup for mode split model',
        'compute',
        'wait 300',
        'save-results %s/results' % MODE_SPLIT,
        'quit'])


ASSIGNMENT = '%s/assignment' % OUTPUT
ASSIGNMENT_PAGE = 'Network assignment'
# The page's "Parameters" button (the alternative network's dialog) and the
# Network Parameters dialog's single-directional radio and node-id combos
# (after "<None>": FNODE is the first field, TNODE the second). The one-way
# flags are chosen first: the dialog offers them while the network is
# bi-directional, and keeps them.
ALTERNATIVE_PARAMS = 1627
SINGLE_DIRECTION, FROM_NODE, TO_NODE = 1721, 1258, 1266


def assignment_param(alternative):
    folder = '%s/%s' % (ASSIGNMENT, 'alternative' if alternative else 'measure')
    lines = incidents_primary()
    lines += ['[Measurement Parameters]', 'measuretype=%d' % (0 if alternative else 2), '']
    # Nothing of the trip-distribution pages runs.
    lines += ['[Origin-destination model]', 'AODcaliod=0', 'AODapplyod=0', '']
    lines += ['[%s]' % ASSIGNMENT_PAGE]
    for prefix, code, name in (('CTNsavegraphout_', 2, 'assign.shp'), ('CTNsavepointsout_', 2, 'assign.shp'),
                               ('CTNsaveoutputnetworkout_', 0 if alternative else 2, 'assign.shp'),
                               ('CTNsaveonewayfileout_', 2, 'assign_oneway.shp'),
                               ('CTNsavetransitnetworkout_', 2, 'assign.shp'),
                               ('CTNsaveconstructnetworkout_', 0, '')):
        lines += ['%sfiletype=%d' % (prefix, code), '%sselection=%d' % (prefix, 1 if code else 0),
                  '%sfilename=%s' % (prefix, '%s/%s' % (folder, name) if name else '')]
    if alternative:
        # The network load through the alternative network as well.
        lines = [line.replace('CTNsaveoutputnetworkout_filetype=0', 'CTNsaveoutputnetworkout_filetype=2')
                 .replace('CTNsaveoutputnetworkout_selection=0', 'CTNsaveoutputnetworkout_selection=1') for line in lines]
    # The predicted table's fields: ORIGIN, DEST, ORIGINX, ORIGINY, DESTX,
    # DESTY, PREDTRIPS; the incidents' WEIGHT is the transit line ID (after
    # "<None>", ID, X and Y).
    lines += ['CTNnetworkassign=1', 'CTNcheckoneway=1', 'CTNcreatetransitnetwork=1', 'CTNoriginx=2', 'CTNoriginy=3',
              'CTNoriginid=0', 'CTNdestx=4', 'CTNdesty=5', 'CTNdestid=1', 'CTNpredtrip=6',
              'CTNmeasurepage=%d' % (1 if alternative else 0), 'CTNlinknum=100', 'CTNprimid=4',
              'CTNfilename=examples/compare_predicted.dbf', '']
    return lines


def assignment_example():
    """The example predicted trips assigned on the example streets, through
    the Measurement page's network and through the page's own."""
    write_param('assignment.param', assignment_param(False), needs=[
        'Needs a step before Compute: the street network examples/streets.shp defined on the',
        'Measurement Parameters page (as examples/assignment.script does); parameter files do not',
        'keep it.'])
    write_param('assignment_alt.param', assignment_param(True), needs=[
        'Needs a step before Compute: the street network examples/streets.shp given as the',
        'Network assignment page\'s alternative network (as examples/assignment.script does);',
        'parameter files do not keep it.'])
    describe = ['file examples/streets.shp', 'click Network Parameters %d' % NETWORK_BROWSE,
                'set Network Parameters %d 3' % FROM_FLAG, 'set Network Parameters %d 4' % TO_FLAG,
                'click Network Parameters %d' % SINGLE_DIRECTION,
                'set Network Parameters %d 1' % FROM_NODE, 'set Network Parameters %d 2' % TO_NODE,
                'set Network Parameters %d 2' % NETWORK_UNIT, 'click Network Parameters 1']
    write_script('assignment.script', [
        '# The example predicted trips assigned on the example streets (single directional,',
        '# one-way flags FROMONEWAY and TOONEWAY, node ids FNODE and TNODE, feet): routes of the',
        '# top 100 pairs, route points, link volumes (VOLassign), the one-way check and the',
        '# transit network of the example incidents; first through the Measurement page\'s',
        '# network, then through the page\'s alternative network (its dialog opened by its',
        '# button).',
        'load examples/assignment.param',
        'select Measurement Parameters',
        'click Measurement Parameters %d' % NETWORK_PARAMS,
        *describe,
        'select %s' % ASSIGNMENT_PAGE,
        'compute',
        'wait 300',
        'save-results %s/measure' % ASSIGNMENT,
        'close-results',
        'load examples/assignment_alt.param',
        'select %s' % ASSIGNMENT_PAGE,
        'click %s %d' % (ASSIGNMENT_PAGE, ALTERNATIVE_PARAMS),
        *describe,
        'compute',
        'wait 300',
        'save-results %s/alternative' % ASSIGNMENT,
        'quit'])


def main():
    od_trips_example()
    gravity_example()
    network_gravity_example()
    compare_example()
    mode_split_example()
    assignment_example()


if __name__ == '__main__':
    main()
