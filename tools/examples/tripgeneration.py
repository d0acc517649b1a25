#!/usr/bin/python3
"""The example data of the trip-generation calibration ("Calibrate model" of
the travel-demand tab's "Trip generation" group):

- tripgen_zones.dbf: 120 zones of the example city (a 12 x 10 grid of
  centroids, X and Y in feet, ZONE "T001".."T120") with three covariates
  (POPDEN, residents per acre; JOBS, jobs per acre; INCOME, median income in
  thousands) and the crime trips each zone produced (ORIGINS) and attracted
  (DESTINS), drawn from negative-binomial models with a fixed seed;
- travel.param: the zones as primary file and the page calibrating the
  origins by maximum likelihood with the negative binomial model (NB2),
  writing TripGenOut and TripGenCoeff as dBase tables into
  /tmp/zentrafel-travel/origins;
- travel_destinations.param: the destinations calibrated by least squares,
  into /tmp/zentrafel-travel/destinations;
- travel.script: loads travel.param, computes, saves the report and a
  picture of the results window; then the destinations the same way.

tools/verify/tripgen_mle_reference.py --examples FOLDER checks the tables a
session wrote against statsmodels.
"""
import math

from common import CITY_EAST, CITY_NORTH, CITY_SOUTH, CITY_WEST, generator, primary_file, write_dbf, \
    write_param, write_script

OUT = '/tmp/zentrafel-travel'
PAGE = 'Calibrate model'
FIELDS = [('ZONE', 8, 0, 'C'), ('X', 12, 1), ('Y', 12, 1), ('POPDEN', 8, 2), ('JOBS', 8, 2), ('INCOME', 8, 2),
          ('ORIGINS', 6, 0), ('DESTINS', 6, 0)]
COVARIATES = ['POPDEN', 'JOBS', 'INCOME']


def negbin(rng, mean, alpha):
    """Poisson of a gamma mean of shape 1 / alpha: a negative-binomial count."""
    lam = rng.gammavariate(1.0 / alpha, mean * alpha)
    count, total = 0, rng.expovariate(1.0)
    while total < lam:
        count += 1
        total += rng.expovariate(1.0)
    return count


def zones():
    rng = generator(20261215)
    cols, rows = 12, 10
    width, height = (CITY_EAST - CITY_WEST) / cols, (CITY_NORTH - CITY_SOUTH) / rows
    out = []
    for r in range(rows):
        for c in range(cols):
            popden = round(rng.uniform(1.0, 12.0), 2)
            jobs = round(max(1.0, rng.gauss(30.0, 10.0)), 2)
            income = round(max(15.0, rng.gauss(45.0, 12.0)), 2)
            origins = negbin(rng, math.exp(0.3 + 0.15 * popden + 0.01 * jobs - 0.02 * income), 0.35)
            destins = negbin(rng, math.exp(0.5 + 0.05 * popden + 0.03 * jobs - 0.01 * income), 0.25)
            out.append(dict(ZONE='T%03d' % (len(out) + 1), X=CITY_WEST + (c + 0.5) * width,
                            Y=CITY_SOUTH + (r + 0.5) * height, POPDEN=popden, JOBS=jobs, INCOME=income,
                            ORIGINS=origins, DESTINS=destins))
    return out


def calibrate_page(side, model_type, dependent, link, dispersion):
    """The page by maximum likelihood: both tables as dBase into OUT/side."""
    folder = '%s/%s' % (OUT, side)
    lines = ['[%s]' % PAGE,
             'CTDsaveestimateparamout_filetype=128', 'CTDsaveestimateparamout_selection=1',
             'CTDsaveestimateparamout_filename=%s/%s.dbf' % (folder, side),
             'CTDsaveoutputout_filetype=128', 'CTDsaveoutputout_selection=1',
             'CTDsaveoutputout_filename=%s/%s.dbf' % (folder, side),
             'CTDcalimodel=1', 'CTDfileindex=0', 'CTDfilenum=1', 'CTDmodeltype=%d' % model_type,
             'CTDfilter=<Blank>', 'CTDdependvarlist=%s' % dependent, 'CTDdispersiondiag=0',
             'CTDindependvarnum=%d' % len(COVARIATES)]
    lines += ['CTDindependvarname%d=%s' % (i, name) for i, name in enumerate(COVARIATES)]
    lines += ['CTDlinkfunc=%d' % link, 'CTDdispersionestimate=%d' % dispersion, 'CTDestimationmethod=0',
              'CTDautoestimate=0', 'CTDtestprocedure=0', 'CTDpvalue=0.01', 'CTDcalcintercept=1',
              'CTDexpandedoutput=0', 'CTDcalcExposure=0', '']
    return lines


def tripgen_example():
    write_dbf('tripgen_zones.dbf', FIELDS, zones())
    primary = primary_file('examples/tripgen_zones.dbf', {0: 1, 1: 2}, columns=len(FIELDS))
    write_param('travel.param', primary + calibrate_page('origins', 0, 'ORIGINS', 0, 0))
    write_param('travel_destinations.param', primary + calibrate_page('destinations', 1, 'DESTINS', 1, 3))
    write_script('travel.script', [
        '# Trip generation of the example zones calibrated by maximum likelihood: the',
        '# origins by the negative binomial model, then the destinations by least',
        '# squares; each run writes TripGenOut and TripGenCoeff into a folder of its own.',
        'load examples/travel.param', 'select %s' % PAGE, 'compute', 'wait 600',
        'save-results %s/results/origins' % OUT,
        'screenshot results %s/results/origins-window.png' % OUT, 'close-results', 'wait 60',
        'load examples/travel_destinations.param', 'select %s' % PAGE, 'compute', 'wait 600',
        'save-results %s/results/destinations' % OUT, 'quit'])


def main():
    tripgen_example()


if __name__ == '__main__':
    main()
