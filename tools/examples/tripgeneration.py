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
  output/travel/origins;
- travel_destinations.param: the destinations calibrated by least squares,
  into output/travel/destinations;
- travel_predict.param: the origins predicted from the saved TripGenCoeff
  of the origins (Poisson, with 50 trips of the external zones) into
  TripGenMakePred, and the origins of both TripGenOut tables balanced to the
  destinations' total ("Hold destinations constant") into
  output/travel/predict;
- travel.script: loads travel.param, computes, saves the report and a
  picture of the results window; then the destinations the same way; then
  travel_predict.param: the prediction and the balancing from the saved
  tables;
- tripgen_mcmc.param, tripgen_mcmc_lognormal.param, tripgen_mcmc_normal.param:
  the page by Markov chain Monte Carlo (Poisson-Gamma of the origins, 3,000
  iterations after 500 of burn-in) writing into
  output/tripgen-mcmc/<model>; the last two differ only in their
  output folder: tripgen_mcmc.script sets the model on the page itself
  (dispersion "Lognormal", then dependent type "Normal (OLS)" with the
  destinations) before each computation;
- tripgen_mcmc_predict.param, tripgen_mcmc_predict_normal.param: the
  prediction page applying the Poisson-Gamma routine's TripGenCoeff to the
  origins (Poisson) and the normal routine's RegCoeff to the destinations
  (OLS), into output/tripgen-mcmc/predict; tripgen_mcmc.script loads
  them after the calibrations.

- tripgen_spatial.param and tripgen_spatial.script: the origins by Markov
  chain Monte Carlo with spatial effects per zone (1,500 iterations after 500
  of burn-in): the page's spatial term, its "Advanced options" dialog (alpha
  -0.5 per mile) and its "Save phi" selector are set through the page; the
  Poisson-Gamma, Poisson-lognormal and normal (destinations) routines each
  run with "CAR" (each zone's Phi, ZONE as its ID: RegCoeff Flag 2) and with
  "SAR" (RegCoeff with Phi, Flag 1), writing TripGenOut, RegCoeff and Phi into
  output/tripgen-spatial/<model>-<form> (run with ZENTRAFEL_SEED set
  for the same chains every time); then tripgen_spatial_predict_gamma.param
  and tripgen_spatial_predict_normal.param: the prediction page applying the
  Poisson-Gamma and the normal CAR RegCoeff (Flag 2) with their Phi tables
  ("Use Phi"), each zone's Phi found by its ZONE, into
  output/tripgen-spatial/predict-<model>-car.

tools/verify/tripgen_mle_reference.py --examples FOLDER checks the tables a
session wrote against statsmodels; tools/verify/tripgen_prediction_reference.py
examples FOLDER the prediction's and the balancing's tables and reports, and
with mcmc or spatial FOLDER the predictions of the two Markov chain sessions.
"""
import math

from common import CITY_EAST, CITY_NORTH, CITY_SOUTH, CITY_WEST, generator, primary_file, write_dbf, \
    write_param, write_script

OUT = 'output/travel'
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


def calibrate_page(side, model_type, dependent, link, dispersion, method=0, out=OUT):
    """The page by maximum likelihood (method 0) or Markov chain Monte Carlo
    (1): both tables as dBase into out/side."""
    folder = '%s/%s' % (out, side)
    lines = ['[%s]' % PAGE,
             'CTDsaveestimateparamout_filetype=128', 'CTDsaveestimateparamout_selection=1',
             'CTDsaveestimateparamout_filename=%s/%s.dbf' % (folder, side),
             'CTDsaveoutputout_filetype=128', 'CTDsaveoutputout_selection=1',
             'CTDsaveoutputout_filename=%s/%s.dbf' % (folder, side),
             'CTDcalimodel=1', 'CTDfileindex=0', 'CTDfilenum=1', 'CTDmodeltype=%d' % model_type,
             'CTDfilter=<Blank>', 'CTDdependvarlist=%s' % dependent, 'CTDdispersiondiag=0',
             'CTDindependvarnum=%d' % len(COVARIATES)]
    lines += ['CTDindependvarname%d=%s' % (i, name) for i, name in enumerate(COVARIATES)]
    lines += ['CTDlinkfunc=%d' % link, 'CTDdispersionestimate=%d' % dispersion,
              'CTDestimationmethod=%d' % method, 'CTDautoestimate=0', 'CTDtestprocedure=0', 'CTDpvalue=0.01',
              'CTDcalcintercept=1', 'CTDexpandedoutput=0', 'CTDcalcExposure=0']
    if method == 1:
        lines += ['CTDiternum=3000', 'CTDburnin=500', 'CTDblocksize=400', 'CTDblockthreshold=6000',
                  'CTDsamplenum=25']
    return lines + ['']


def selector(prefix, filename):
    """A dBase output selector's keys."""
    return ['%sfiletype=128' % prefix, '%sselection=1' % prefix, '%sfilename=%s' % (prefix, filename)]


def prediction_page(coefficients, output, model_type=0, link=0, external=False, phi=''):
    """The prediction page applying a saved coefficient table (and, for a
    model with one Phi per zone, its Phi table) to the example zones, ZONE
    their identifier; the calibration page left unticked."""
    lines = ['[%s]' % PAGE, 'CTDcalimodel=0', '', '[Make prediction]']
    lines += selector('MPsavepredictvalueout_', output)
    lines += ['MPmakeprediction=1', 'MPfileindex=0', 'MPmodeltype=%d' % model_type, 'MPfilenum=1',
              'MPexternaltrip=%d' % (1 if external else 0), 'MPusephi=%d' % (1 if phi else 0),
              'MPlinkfunc=%d' % link, 'MPextertripnum=%.6f' % (50.0 if external else 0.0), 'MPfilter=<Blank>',
              'MPparamfilename=%s' % coefficients, 'MPphifilename=%s' % phi, 'MPoriginid=ZONE',
              'MPindependvarnum=%d' % len(COVARIATES)]
    lines += ['MPindependvarname%d=%s' % (i, name) for i, name in enumerate(COVARIATES)]
    return lines + ['']


def predict_pages():
    """The origins predicted from their saved coefficients with the external
    zone, and the calibrations' predicted origins balanced to the
    destinations."""
    lines = prediction_page('%s/origins/TripGenCoefforigins.dbf' % OUT, '%s/predict/zones.dbf' % OUT, external=True)
    lines += ['[Balance origins/destinations]']
    lines += selector('BODsaveoriginout_', '%s/predict/balanced_origins.dbf' % OUT)
    lines += ['BODbalanceod=1', 'BODdestinconst=0',
              'BODoriginfilename=%s/origins/TripGenOutorigins.dbf' % OUT,
              'BODdestinfilename=%s/destinations/TripGenOutdestinations.dbf' % OUT,
              # PREDORIG and PREDDEST, the ninth fields of the calibrations' TripGenOut tables: kept as
              # given whether or not the tables exist yet.
              'BODoriginvar=8', 'BODdestvar=8', '']
    return lines


def tripgen_example():
    write_dbf('tripgen_zones.dbf', FIELDS, zones())
    primary = primary_file('examples/tripgen_zones.dbf', {0: 1, 1: 2}, columns=len(FIELDS))
    write_param('travel.param', primary + calibrate_page('origins', 0, 'ORIGINS', 0, 0))
    write_param('travel_destinations.param', primary + calibrate_page('destinations', 1, 'DESTINS', 1, 3))
    write_param('travel_predict.param', primary + predict_pages(), needs=[
        'Needs a step before loading: examples/travel.param and examples/travel_destinations.param',
        'computed (they write the coefficients and the predicted origins and destinations this',
        'file reads under output/travel).'])
    write_script('travel.script', [
        '# Trip generation of the example zones calibrated by maximum likelihood: the',
        '# origins by the negative binomial model, then the destinations by least',
        '# squares; each run writes TripGenOut and TripGenCoeff into a folder of its own.',
        '# Then the origins are predicted from their saved coefficients with the external',
        '# zone, and the calibrations\' predicted origins balanced to the destinations.',
        'load examples/travel.param', 'select %s' % PAGE, 'compute', 'wait 600',
        'save-results %s/results/origins' % OUT,
        'screenshot results %s/results/origins-window.png' % OUT, 'close-results', 'wait 60',
        'load examples/travel_destinations.param', 'select %s' % PAGE, 'compute', 'wait 600',
        'save-results %s/results/destinations' % OUT, 'close-results', 'wait 60',
        'load examples/travel_predict.param', 'compute', 'wait 600',
        'save-results %s/results/predict' % OUT, 'quit'])


MCMC_OUT = 'output/tripgen-mcmc'
# The page's "Type of model:", "Type of dependent variable:" and "Type of
# dispersion estimate:" combos; DESTINS is entry 7 of the dependent
# candidates (the zone table's fields in order).
MODEL_TYPE, DEPENDENT_TYPE, DISPERSION = 1388, 1168, 11168


def mcmc_example():
    primary = primary_file('examples/tripgen_zones.dbf', {0: 1, 1: 2}, columns=len(FIELDS))
    for name, param in (('gamma', 'tripgen_mcmc.param'), ('lognormal', 'tripgen_mcmc_lognormal.param'),
                        ('normal', 'tripgen_mcmc_normal.param')):
        write_param(param, primary + calibrate_page(name, 0, 'ORIGINS', 0, 0, method=1, out=MCMC_OUT))
    # The origins predicted from the Poisson-Gamma routine's TripGenCoeff
    # (Poisson), the destinations from the normal routine's RegCoeff (OLS).
    write_param('tripgen_mcmc_predict.param', primary + prediction_page(
        '%s/gamma/TripGenCoeffgamma.dbf' % MCMC_OUT, '%s/predict/gamma.dbf' % MCMC_OUT), needs=[
        'Needs a step before loading: examples/tripgen_mcmc.param computed (it writes the',
        'coefficients TripGenCoeffgamma.dbf this file applies).'])
    write_param('tripgen_mcmc_predict_normal.param', primary + prediction_page(
        '%s/normal/RegCoeffnormal.dbf' % MCMC_OUT, '%s/predict/normal.dbf' % MCMC_OUT, model_type=1, link=1), needs=[
        'Needs a step before loading: examples/tripgen_mcmc_normal.param computed with the normal',
        'model set on its page (as examples/tripgen_mcmc.script does), which writes the',
        'coefficients RegCoeffnormal.dbf this file applies.'])
    write_script('tripgen_mcmc.script', [
        '# Trip generation of the example zones calibrated by Markov chain Monte Carlo:',
        '# the origins by the Poisson-Gamma and the Poisson-lognormal model, then the',
        '# destinations by the normal model; the model is set on the page each time.',
        '# Then the prediction page applies the saved tables to the zones: the',
        '# Poisson-Gamma TripGenCoeff to the origins, the normal RegCoeff to the',
        '# destinations (run with ZENTRAFEL_SEED set for the same chains every time).',
        'load examples/tripgen_mcmc.param', 'select %s' % PAGE, 'compute', 'wait 600',
        'save-results %s/results/gamma' % MCMC_OUT, 'close-results', 'wait 60',
        'load examples/tripgen_mcmc_lognormal.param', 'select %s' % PAGE,
        'set %s %d 3' % (PAGE, DISPERSION), 'compute', 'wait 600',
        'save-results %s/results/lognormal' % MCMC_OUT, 'close-results', 'wait 60',
        'load examples/tripgen_mcmc_normal.param', 'select %s' % PAGE,
        'set %s %d 1' % (PAGE, MODEL_TYPE), 'set %s 1390 7' % PAGE, 'click %s 1391' % PAGE,
        'set %s %d 1' % (PAGE, DEPENDENT_TYPE), 'compute', 'wait 600',
        'save-results %s/results/normal' % MCMC_OUT, 'close-results', 'wait 60',
        'load examples/tripgen_mcmc_predict.param', 'compute', 'wait 600',
        'save-results %s/results/predict-gamma' % MCMC_OUT, 'close-results', 'wait 60',
        'load examples/tripgen_mcmc_predict_normal.param', 'compute', 'wait 600',
        'save-results %s/results/predict-normal' % MCMC_OUT, 'quit'])


SPATIAL_OUT = 'output/tripgen-spatial'
# The page's spatial term, "Output Phi values ..." box, ID list (ZONE is the
# table's first field), the three output selectors and the "Advanced
# options" button; the spatial parameter dialog's alpha and its OK.
SPATIAL_TERM, OUTPUT_PHI, ID_LIST = 11169, 11137, 11158
SAVE_COEFF, SAVE_OUTPUT, SAVE_PHI, ADVANCED = 1396, 1397, 1399, 11135
SPATIAL_DIALOG, ALPHA = 'Spatial regression parameter', 11184


def spatial_example():
    primary = primary_file('examples/tripgen_zones.dbf', {0: 1, 1: 2}, columns=len(FIELDS))
    page = calibrate_page('spatial', 0, 'ORIGINS', 0, 0, method=1, out=SPATIAL_OUT)
    page = [line.replace('CTDiternum=3000', 'CTDiternum=1500') for line in page]
    write_param('tripgen_spatial.param', primary + page)

    def selector(button, folder):
        return ['click %s %d' % (PAGE, button), 'set Save output 1140 1',
                'set Save output 1141 %s/%s/zones.dbf' % (SPATIAL_OUT, folder), 'click Save output 1']

    steps = []
    for model, setup in (('gamma', []), ('lognormal', ['set %s %d 3' % (PAGE, DISPERSION)]),
                         ('normal', ['set %s %d 1' % (PAGE, MODEL_TYPE), 'set %s 1390 7' % PAGE,
                                     'click %s 1391' % PAGE, 'set %s %d 1' % (PAGE, DEPENDENT_TYPE)])):
        steps += ['load examples/tripgen_spatial.param', 'select %s' % PAGE] + setup
        steps += ['click %s %d' % (PAGE, ADVANCED), 'set %s %d -0.5' % (SPATIAL_DIALOG, ALPHA),
                  'click %s 1' % SPATIAL_DIALOG]
        for form, term in (('car', 1), ('sar', 2)):
            folder = '%s-%s' % (model, form)
            steps += ['set %s %d %d' % (PAGE, SPATIAL_TERM, term)]
            if form == 'car':
                steps += ['set %s %d 1' % (PAGE, OUTPUT_PHI), 'set %s %d 0' % (PAGE, ID_LIST)]
                steps += selector(SAVE_PHI, folder)
            else:
                steps += ['set %s %d 0' % (PAGE, OUTPUT_PHI)]
            steps += selector(SAVE_COEFF, folder) + selector(SAVE_OUTPUT, folder)
            steps += ['compute', 'wait 900', 'save-results %s/%s/report' % (SPATIAL_OUT, folder), 'close-results',
                      'wait 60']
    # The origins predicted from the Poisson-Gamma CAR routine's RegCoeff
    # (Flag 2) with its Phi table, each zone's Phi found by its ZONE; the
    # destinations from the normal CAR routine's the same way (OLS).
    for model, model_type, link in (('gamma', 0, 0), ('normal', 1, 1)):
        folder = '%s/%s-car' % (SPATIAL_OUT, model)
        write_param('tripgen_spatial_predict_%s.param' % model, primary + prediction_page(
            '%s/RegCoeffzones.dbf' % folder, '%s/predict-%s-car/zones.dbf' % (SPATIAL_OUT, model), model_type=model_type,
            link=link, phi='%s/Phizones.dbf' % folder), needs=[
            'Needs a step before loading: examples/tripgen_spatial.param computed as the %s model' % model,
            'with CAR and individual Phi values (as examples/tripgen_spatial.script sets them on its',
            'page), which writes the coefficients and the Phi table this file applies.'])
        steps += ['load examples/tripgen_spatial_predict_%s.param' % model, 'compute', 'wait 600',
                  'save-results %s/predict-%s-car/report' % (SPATIAL_OUT, model), 'close-results', 'wait 60']
    write_script('tripgen_spatial.script', [
        '# Trip generation of the example zones calibrated by Markov chain Monte Carlo',
        '# with a spatial effect per zone: the Poisson-Gamma and Poisson-lognormal models',
        '# of the origins and the normal model of the destinations, each with CAR effects',
        '# (each zone\'s Phi in a table of its own) and with SAR effects; the spatial term',
        '# and the alpha of the spatial parameter dialog are set on the page. Then the',
        '# prediction page applies the Poisson-Gamma and the normal CAR RegCoeff (Flag 2)',
        '# with their Phi tables to the zones (run with ZENTRAFEL_SEED set for the same',
        '# chains every time).'] + steps + ['quit'])


def main():
    tripgen_example()
    mcmc_example()
    spatial_example()


if __name__ == '__main__':
    main()
