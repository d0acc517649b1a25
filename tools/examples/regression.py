#!/usr/bin/python3
"""The example data of the regression tab (regression, discrete choice and
the trip-generation diagnostics):

- counts.dbf / counts.txt: 400 zones of the example city (a 20 x 20 grid of
  zone centres) with a count of burglaries, population density, median
  income, share of vacant dwellings and households (the exposure), drawn
  from a negative binomial model;
- regression.param and regression.script: the zones as the primary file and
  the Poisson-Gamma regression by Markov chain Monte Carlo of the Regression
  I page (5,000 iterations, 1,000 burn-in, households as exposure), writing
  RegOut and RegCoeff into output/regression/tables;
  regression_normal.script: the same with the dependent type "Normal (OLS)";
- diagnostics.param and diagnostics.script: the same zones through the
  diagnostics of the trip-generation page "Calibrate model";
- regression_lognormal.param and regression_lognormal.script: the count
  zones through the Poisson-lognormal regression by Markov chain Monte Carlo
  ("Skewed (Poisson)", "Lognormal", MCMC, no spatial term, households as
  exposure): once with every zone in one block, then with the block sampling
  threshold lowered to 300 so that three blocks of about 200 zones are
  drawn; RegOut and RegCoeff into output/regression/lognormal;
- spatial_counts.dbf: the same 400 zone centres with burglaries drawn from
  a negative binomial model whose log mean also carries a smooth spatial
  field (a high area in the north-west, a low one in the south-east);
- regression_spatial.param, regression_spatial_sar.param and
  regression_spatial.script: those zones through
  the spatial Poisson-Gamma regression by Markov chain Monte Carlo of the
  Regression I page (CAR, then SAR; negative exponential weights with Alpha
  -1 per mile; households as exposure), writing RegOut and RegCoeff into
  output/regression/spatial/car and .../sar;
- regression_spatial_variants.param, regression_spatial_lognormal.param and
  regression_spatial_variants.script: the count zones through the spatial
  regressions by Markov chain Monte Carlo of the Regression I page: the normal
  regression of INCOME on POPDEN and VACANT ("Normal (OLS)", "Normal") and
  the Poisson-lognormal regression of CRIMES on POPDEN, INCOME and VACANT
  ("Skewed (Poisson)", "Lognormal"), each with CAR and SAR effects (alpha -1
  per mile), in one block of every zone and in two sampled blocks of about
  200 zones; the CAR runs in one block output each zone's Phi; RegOut,
  RegCoeff and Phi into output/regression/spatial/<model>-<form>;
- regression_spatial_logit.param and regression_spatial_logit.script: the
  binary zones through the spatial binomial logit regression by Markov chain
  Monte Carlo of the Regression I page (HIT on POPDEN, INCOME and VACANT,
  "Binomial Logit (logistic)" with its empty dispersion entry), with CAR and
  SAR effects, in one block (the CAR run with each zone's Phi) and in two
  sampled blocks; RegOut, RegCoeff and Phi into
  output/regression/spatial/logit-<form>;
- binary.dbf / binary.txt: the same 400 zone centres with a 0/1 dependent
  HIT (whether a zone had a commercial robbery in the year), drawn from a
  logit model of population density, median income and the share of vacant
  dwellings, with the households HH;
- regression_logit.param and regression_logit.script: the binary zones through
  the logit regression by Markov chain Monte Carlo of the Regression I page
  ("Binomial Logit (logistic)", the empty dispersion entry, 5,000 iterations,
  1,000 burn-in), writing RegOut and RegCoeff into
  output/regression/logit;
- regression_mle.param (NB2), regression_mle_poisson.param,
  regression_mle_nb1.param, regression_mle_ols.param, regression_mle_logit.param,
  regression_mle_probit.param and regression_mle.script: the regression by maximum likelihood of the
  Regression I page: NB2, Poisson and Poisson with linear correction (NB1)
  of CRIMES on POPDEN, INCOME and VACANT in the count zones, least squares of
  INCOME on POPDEN and VACANT, and the logit and probit of HIT on POPDEN,
  INCOME and VACANT in the binary zones with backward elimination at 0.01,
  writing RegOut and RegCoeff into output/regression/mle/<model>;
- diagnostics_regression.param and diagnostics_regression.script: the count
  zones through "Calibrate model" (NB2 by maximum likelihood) and
  "Diagnostics" of the Regression I page;
- prediction_spatial_coeff.dbf and prediction_phi.dbf: a coefficient table of
  a spatial model whose effects are individual (Flag 2) and its table of one
  Phi per count zone;
- prediction_mle.param, prediction.param, prediction_spatial.param and
  prediction.script: the NB2 model of the count zones saved by maximum
  likelihood, applied to the zones by the Regression II page, then the
  spatial coefficient table with its Phi table (Poisson), each writing
  RegMakePred into output/regression/prediction;
- choice_cases.dbf, choice_alternatives.dbf, choice.param, choice_cl.param,
  choice_predict.param and choice.script: 300 travellers choosing among four
  modes, the case-by-alternative data set and both discrete choice models
  with their predictions, into output/choice.
"""
import math

from common import (compute_session, file_section, generator, primary_file, write_dbf, write_param, write_script,
                    write_text)

CHOICE_MODES = [('Bus', 2.5, 35.0), ('Car', 6.0, 15.0), ('Rail', 4.0, 22.0), ('Walk', 0.0, 55.0)]


def zone_fields(dependent):
    return [('ID', 6, 0), ('X', 12, 1), ('Y', 12, 1), (dependent, 6, 0), ('POPDEN', 8, 2), ('INCOME', 8, 1),
            ('VACANT', 8, 3), ('HH', 6, 0)]


def zones(seed, dependent, draw):
    """The 400 zone centres with their covariates drawn from a generator of
    the seed given, and the dependent drawn by draw(rng, popden, income,
    vacant, households) after each zone's covariates."""
    rng = generator(seed)
    rows = []
    for i in range(400):
        x = 2_136_000 + (i % 20) * 1_500 + 750
        y = 606_000 + (i // 20) * 1_500 + 750
        popden = round(rng.uniform(1.0, 12.0), 2)
        income = round(rng.gauss(45.0, 12.0), 1)
        vacant = round(rng.uniform(0.0, 0.2), 3)
        households = rng.randint(50, 400)
        rows.append({'ID': i + 1, 'X': x, 'Y': y, dependent: draw(rng, popden, income, vacant, households),
                     'POPDEN': popden, 'INCOME': income, 'VACANT': vacant, 'HH': households})
    return rows


def regression_page(out, dependent, link, dispersion, exposure):
    """The Regression I page: MCMC on POPDEN, INCOME and VACANT, the output
    and the coefficients as dBase tables."""
    return ['[Regression I]', 'SRsaveoutputout_filetype=128', 'SRsaveoutputout_selection=1',
            'SRsaveoutputout_filename=%s/tables/zones.dbf' % out, 'SRsaveestimateparamout_filetype=128',
            'SRsaveestimateparamout_selection=1', 'SRsaveestimateparamout_filename=%s/tables/zones.dbf' % out,
            'SRcalimodel=1', 'SRskewness=0', 'SRfileindex=0', 'SRlinkfunc=%d' % link, 'SRautoestimate=0',
            'SRdispersionestimate=%d' % dispersion, 'SRestimationmethod=1', 'SRdependvarlist=%s' % dependent,
            'SRindependvarnum=3', 'CTDindependvarname0=POPDEN', 'CTDindependvarname1=INCOME',
            'CTDindependvarname2=VACANT', 'SRiternum=5000', 'SRblocksize=400', 'SRburnin=1000',
            'SRblockthreshod=6000', 'SRsamplenum=25', 'SRexpandedoutput=1', 'SRcalcintercept=1',
            'SRcalcExposure=%d' % exposure, 'SRvvar=7']


def poisson(rng, mean):
    # Counting exponential gaps up to the mean (exact for any mean).
    count, total = 0, rng.expovariate(1.0)
    while total < mean:
        count += 1
        total += rng.expovariate(1.0)
    return count


def crimes(rng, popden, income, vacant, households):
    mu = households / 100.0 * math.exp(-0.5 + 0.12 * popden - 0.02 * income + 4.0 * vacant)
    return poisson(rng, rng.gammavariate(3.0, mu / 3.0))


def regression_example():
    rows = zones(20261212, 'CRIMES', crimes)
    fields = zone_fields('CRIMES')
    write_dbf('counts.dbf', fields, rows)
    write_text('counts.txt', [n for n, _, _ in fields], rows)
    out = 'output/regression'
    write_param('regression.param', primary_file('examples/counts.dbf', {0: 1, 1: 2})
                + regression_page(out, 'CRIMES', 0, 0, 1))
    write_script('regression.script', compute_session(
        ['# The Poisson-Gamma regression by Markov chain Monte Carlo of the example zones',
         '# (run with ZENTRAFEL_SEED set for the same chain every time).'],
        'regression.param', 'Regression I', '%s/results' % out, wait=600,
        after=['screenshot results %s/results-window.png' % out]))
    # The same zones through the diagnostics of the trip-generation page
    # "Calibrate model" (zones as origins, maximum likelihood, Diagnostics).
    diagnostics = primary_file('examples/counts.dbf', {0: 1, 1: 2})
    diagnostics += ['[Calibrate model]', 'CTDcalimodel=1', 'CTDfileindex=0', 'CTDfilenum=1', 'CTDmodeltype=0',
                    'CTDdependvarlist=CRIMES', 'CTDdispersiondiag=1', 'CTDindependvarnum=3',
                    'CTDindependvarname0=POPDEN', 'CTDindependvarname1=INCOME', 'CTDindependvarname2=VACANT']
    write_param('diagnostics.param', diagnostics)
    write_script('diagnostics.script', compute_session(
        ['# The diagnostics of a planned trip-generation regression on the example zones.'], 'diagnostics.param',
        'Calibrate model', '%s/diagnostics' % out, wait=600))
    # The same zones through the normal regression: the page's dependent type
    # set to "Normal (OLS)" (which chooses the "Normal" dispersion).
    write_script('regression_normal.script', [
        '# The normal regression by Markov chain Monte Carlo of the example zones: the',
        '# Poisson-Gamma settings with the dependent type set to "Normal (OLS)".',
        'load examples/regression.param',
        'set Regression I 11153 1',
        'compute',
        'wait 600',
        'save-results %s/normal' % out,
        'quit'])


def lognormal_example():
    out = 'output/regression/lognormal'
    write_param('regression_lognormal.param', primary_file('examples/counts.dbf', {0: 1, 1: 2})
                + regression_page(out, 'CRIMES', 0, 3, 1))
    write_script('regression_lognormal.script', [
        '# The Poisson-lognormal regression by Markov chain Monte Carlo of the example zones',
        '# ("Skewed (Poisson)", "Lognormal", MCMC, no spatial term; households as exposure):',
        '# one block of every zone, then three sampled blocks of about 200 zones (run with',
        '# ZENTRAFEL_SEED set for the same blocks every time).',
        'load examples/regression_lognormal.param',
        'select Regression I',
        'compute',
        'wait 600',
        'save-results %s/one-block' % out,
        'close-results',
        'wait 60',
        'set Regression I 11166 300',
        'set Regression I 11164 200',
        'set Regression I 11167 3',
        'compute',
        'wait 600',
        'save-results %s/three-blocks' % out,
        'quit'])


def spatial_field(x, y):
    """The spatial part of the log mean of spatial_counts.dbf: a bump of +0.8
    over the north-west of the grid and a hollow of -0.6 in the south-east
    (each about a mile and a half wide)."""
    def bump(cx, cy, height):
        d2 = ((x - cx) ** 2 + (y - cy) ** 2) / 5280.0 ** 2
        return height * math.exp(-d2 / (2 * 1.5 ** 2))
    return bump(2_142_000, 630_000, 0.8) + bump(2_160_000, 612_000, -0.6)


def spatial_example():
    out = 'output/regression/spatial'

    def draw(rng, popden, income, vacant, households):
        # The covariates' part only; the spatial field is added below from the
        # zone's place (the generator's draws stay in the zones' order).
        return (popden, income, vacant, households, rng.gammavariate(3.0, 1.0 / 3.0), rng.random())

    rows = zones(20261213, 'CRIMES', draw)
    rng = generator(20261214)
    for row in rows:
        popden, income, vacant, households, gamma, _ = row['CRIMES']
        mu = households / 100.0 * math.exp(-0.5 + 0.12 * popden - 0.02 * income + 4.0 * vacant
                                           + spatial_field(row['X'], row['Y']))
        row['CRIMES'] = poisson(rng, mu * gamma)
    write_dbf('spatial_counts.dbf', zone_fields('CRIMES'), rows)
    page = regression_page('%s/car' % out, 'CRIMES', 0, 0, 1)
    page = [line.replace('SRautoestimate=0', 'SRautoestimate=1') for line in page]
    page = [line.replace('%s/car/tables/' % out, '%s/car/' % out) for line in page]
    write_param('regression_spatial.param', primary_file('examples/spatial_counts.dbf', {0: 1, 1: 2}) + page)
    sar = [line.replace('SRautoestimate=1', 'SRautoestimate=2').replace('%s/car/' % out, '%s/sar/' % out)
           for line in page]
    write_param('regression_spatial_sar.param', primary_file('examples/spatial_counts.dbf', {0: 1, 1: 2}) + sar)
    write_script('regression_spatial.script', [
        '# The spatial Poisson-Gamma regression by Markov chain Monte Carlo of the example',
        '# zones with a spatial field ("Skewed (Poisson)", "Gamma", MCMC; households as',
        '# exposure): CAR effects, then SAR effects with the tables into another folder',
        '# (run with ZENTRAFEL_SEED set for the same chains every time).',
        'load examples/regression_spatial.param',
        'select Regression I',
        'compute',
        'wait 600',
        'save-results %s/car/results' % out,
        'close-results',
        'wait 60',
        'load examples/regression_spatial_sar.param',
        'select Regression I',
        'compute',
        'wait 600',
        'save-results %s/sar/results' % out,
        'quit'])



def mle_page(out, dependent, independents, link, dispersion, backward=False, p_to_remove='0.01'):
    """The Regression I page by maximum likelihood: the output and the
    coefficients as dBase tables into out."""
    lines = ['[Regression I]', 'SRsaveoutputout_filetype=128', 'SRsaveoutputout_selection=1',
             'SRsaveoutputout_filename=%s/zones.dbf' % out, 'SRsaveestimateparamout_filetype=128',
             'SRsaveestimateparamout_selection=1', 'SRsaveestimateparamout_filename=%s/zones.dbf' % out,
             'SRcalimodel=1', 'SRskewness=0', 'SRfileindex=0', 'SRlinkfunc=%d' % link, 'SRautoestimate=0',
             'SRdispersionestimate=%d' % dispersion, 'SRestimationmethod=0',
             'SRtestprocedure=%d' % (1 if backward else 0), 'SRpvaluebackward=%s' % p_to_remove,
             'SRdependvarlist=%s' % dependent, 'SRindependvarnum=%d' % len(independents)]
    lines += ['CTDindependvarname%d=%s' % (i, name) for i, name in enumerate(independents)]
    return lines + ['SRcalcintercept=1', 'SRcalcExposure=0']


def mle_example():
    """The maximum-likelihood models of the Regression I page on the count
    and the binary zones (written by regression_example and logit_example)."""
    out = 'output/regression/mle'
    counts = primary_file('examples/counts.dbf', {0: 1, 1: 2})
    binary = primary_file('examples/binary.dbf', {0: 1, 1: 2})
    variables = ['POPDEN', 'INCOME', 'VACANT']
    models = [('nb2', 'regression_mle.param', counts, 'CRIMES', variables, 0, 0, False),
              ('poisson', 'regression_mle_poisson.param', counts, 'CRIMES', variables, 0, 1, False),
              ('nb1', 'regression_mle_nb1.param', counts, 'CRIMES', variables, 0, 2, False),
              ('ols', 'regression_mle_ols.param', counts, 'INCOME', ['POPDEN', 'VACANT'], 1, 3, False),
              ('logit', 'regression_mle_logit.param', binary, 'HIT', variables, 3, 4, True),
              ('probit', 'regression_mle_probit.param', binary, 'HIT', variables, 2, 4, True)]
    steps = []
    for name, param, primary, dependent, independents, link, dispersion, backward in models:
        write_param(param, primary + mle_page('%s/%s' % (out, name), dependent, independents, link, dispersion,
                                              backward))
        if steps:
            steps += ['close-results', 'wait 60']
        steps += ['load examples/%s' % param, 'select Regression I', 'compute', 'wait 600',
                  'save-results %s/results/%s' % (out, name)]
    write_script('regression_mle.script', [
        '# The regression by maximum likelihood of the example zones: NB2, Poisson and',
        '# NB1 of the burglary counts, least squares of the median income, and the',
        '# logit and probit of the robberies with backward elimination at 0.01. Each',
        '# model writes its RegOut and RegCoeff tables into a folder of its own.',
        *steps, 'quit'])


def diagnostics_regression_example():
    """The diagnostics of the Regression I page on the count zones, with the
    NB2 regression by maximum likelihood that "Calibrate model" starts."""
    out = 'output/regression/regression-diagnostics'
    page = mle_page(out, 'CRIMES', ['POPDEN', 'INCOME', 'VACANT'], 0, 0)
    page[page.index('SRskewness=0')] = 'SRskewness=1'
    write_param('diagnostics_regression.param', primary_file('examples/counts.dbf', {0: 1, 1: 2}) + page)
    write_script('diagnostics_regression.script', compute_session(
        ['# The diagnostics of a planned regression of the example zones on the Regression I',
         '# page ("Calibrate model" and "Diagnostics"), beside the NB2 regression by maximum',
         '# likelihood.'], 'diagnostics_regression.param', 'Regression I', '%s/results' % out, wait=600))


def prediction_page(coefficients, link, output, independents, make=1, phi=None):
    """The Regression II page on the primary file's table (with a spatial
    model's Phi table when given)."""
    lines = ['[Regression II]', 'regressionsavepredictvalueout_filetype=128',
             'regressionsavepredictvalueout_selection=1', 'regressionsavepredictvalueout_filename=%s' % output,
             'regressionmakeprediction=%d' % make, 'regressiondatafile=0', 'regressionfilenum=1',
             'regressionlinkfunc=%d' % link, 'regressionparamfilename=%s' % coefficients, 'regressionotherfilename=']
    if phi:
        lines += ['regressionusephi=1', 'regressionphifilename=%s' % phi]
    lines += ['regressionindependvarnum=%d' % len(independents)]
    return lines + ['MPindependvarname%d=%s' % (i, name) for i, name in enumerate(independents)]


def prediction_example():
    """The prediction from saved coefficients on the count zones: the NB2
    model that maximum likelihood saves, then a spatial model's table with
    individual effects (Flag 2) and its Phi table."""
    out = 'output/regression/prediction'
    variables = ['POPDEN', 'INCOME', 'VACANT']
    # The spatial model's tables, as the spatial regression writes them.
    write_dbf('prediction_spatial_coeff.dbf',
              [('Intercept', 16, 12), ('POPDEN', 16, 12), ('INCOME', 16, 12), ('VACANT', 16, 12), ('Flag', 2, 0)],
              [{'Intercept': 0.35, 'POPDEN': 0.118, 'INCOME': -0.0195, 'VACANT': 3.9, 'Flag': 2}])
    rng = generator(20261213)
    phi = []
    for i in range(400):
        x, y = i % 20, i // 20
        phi.append({'ID': i + 1, 'Phi': round(0.25 * math.sin(x / 3.0) * math.cos(y / 4.0) + rng.gauss(0.0, 0.05), 6)})
    write_dbf('prediction_phi.dbf', [('ID', 6, 0), ('Phi', 15, 6)], phi)
    counts = primary_file('examples/counts.dbf', {0: 1, 1: 2})
    write_param('prediction_mle.param', counts + mle_page('%s/mle' % out, 'CRIMES', variables, 0, 0)
                + prediction_page('', 0, '', [], make=0))
    no_regression = ['[Regression I]', 'SRcalimodel=0', '']
    write_param('prediction.param', counts + no_regression
                + prediction_page('%s/mle/RegCoeffzones.dbf' % out, 0, '%s/mle/zones.dbf' % out, variables),
                needs=['Needs a step before loading: examples/prediction_mle.param computed (it writes the',
                       'coefficients output/regression/prediction/mle/RegCoeffzones.dbf this file applies).'])
    write_param('prediction_spatial.param', counts + no_regression
                + prediction_page('examples/prediction_spatial_coeff.dbf', 0, '%s/spatial/zones.dbf' % out,
                                  variables, phi='examples/prediction_phi.dbf'))
    write_script('prediction.script', [
        '# Predictions from saved coefficients on the example zones (Regression II): the NB2',
        '# model saved by maximum likelihood, then a spatial model with one Phi per zone',
        '# ("Use Phi coefficients" and the Phi table, kept in its parameter file).',
        'load examples/prediction_mle.param',
        'select Regression I',
        'compute',
        'wait 600',
        'save-results %s/results/mle-fit' % out,
        'close-results',
        'wait 60',
        'load examples/prediction.param',
        'select Regression II',
        'compute',
        'wait 600',
        'save-results %s/results/mle' % out,
        'close-results',
        'wait 60',
        'load examples/prediction_spatial.param',
        'select Regression II',
        'save %s/results/prediction_spatial_saved.param' % out,
        'compute',
        'wait 600',
        'save-results %s/results/spatial' % out,
        'quit'])


def hit(rng, popden, income, vacant, households):
    eta = -0.8 + 0.25 * popden - 0.04 * income + 6.0 * vacant
    return 1 if rng.random() < 1.0 / (1.0 + math.exp(-eta)) else 0


def logit_example():
    rows = zones(20261214, 'HIT', hit)
    fields = zone_fields('HIT')
    write_dbf('binary.dbf', fields, rows)
    write_text('binary.txt', [n for n, _, _ in fields], rows)
    out = 'output/regression/logit'
    write_param('regression_logit.param', primary_file('examples/binary.dbf', {0: 1, 1: 2})
                + regression_page(out, 'HIT', 3, 4, 0))
    write_script('regression_logit.script', compute_session(
        ['# The logit regression by Markov chain Monte Carlo of the binary example zones',
         '# ("Binomial Logit (logistic)", the empty dispersion entry, MCMC).'],
        'regression_logit.param', 'Regression I', '%s/results' % out, wait=600))


def choice_example():
    """Discrete choice: 300 travellers of Harrowgate (case file: ID, X, Y,
    AGE, INCOME and the MODE chosen among four modes) and the four modes'
    stations (alternatives file: KEY, X, Y, COST, TIME); the data set of a
    conditional model joins them with "Chosen" and "Dist"; the conditional
    model is calibrated on that data set, the multinomial model on the case
    file, and both predict from their saved coefficients."""
    rng = generator(20261213)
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
    write_dbf('choice_cases.dbf', case_fields, cases)
    station_fields = [('KEY', 10, 0, 'C'), ('X', 12, 1), ('Y', 12, 1), ('COST', 8, 2), ('TIME', 8, 1)]
    write_dbf('choice_alternatives.dbf', station_fields, stations)
    out = 'output/choice'
    setup = primary_file('examples/choice_cases.dbf', {0: 1, 1: 2})
    setup += file_section('Secondary File', 'examples/choice_alternatives.dbf', {0: 1, 1: 2}) + ['']

    def selector(prefix, name):
        return ['%sfiletype=128' % prefix, '%sselection=1' % prefix, '%sfilename=%s' % (prefix, name)]

    def page1(dataset, calibrate, model, data_entry, dependent, independents, case_id, reference):
        """The Discrete Choice I page: the primary file set as the case table,
        the secondary one as the alternatives table (ID, MODE and KEY by their
        places in the tables' fields), the data table by its entry (0 the
        primary file set, 2 "Other": browsed in the session, as no parameter
        file keeps that table)."""
        lines = ['[Discrete Choice I]']
        lines += selector('DCsaveestimateparamout_', '%s/tables/modes.dbf' % out)
        lines += selector('DCsaveoutputout_', '%s/tables/modes.dbf' % out)
        lines += selector('DCsaveoutputdatasetout_', '%s/tables/choice_set.dbf' % out)
        lines += ['DCcreateconditionalmodel=%d' % dataset, 'DCcreatedatasetcasefile=0', 'DCcreatedatasetchoicefile=1',
                  'DCcasefilename=', 'DCchoicefilename=', 'DCcasefileid=0', 'DCcasefilechoicevar=5',
                  'DCchoicefilevar=0', 'DCchoiceid=%d' % case_id, 'DCcalimodel=%d' % calibrate, 'DCfilenum=2',
                  'DCfileindex=%d' % data_entry, 'DCdiscretechoicemodel=%d' % model, 'DCrefvalue=0',
                  'DCrefvarlist=%d' % reference, 'DCdistanceunit=3', 'DCdependvarlist=%s' % dependent,
                  'DCindependvarnum=%d' % len(independents)]
        lines += ['CTDindependvarname%d=%s' % (i, n) for i, n in enumerate(independents)]
        return lines + ['']

    def page2(predict, data_entry, data, model, table, choice_var, choices, independents, case_id):
        lines = ['[Discrete Choice II]'] + selector('DCsavepredictvalueout_', '%s/tables/modes.dbf' % out)
        lines += ['DCmakeprediction=%d' % predict, 'DCdatafile=%d' % data_entry, 'DCfilenum=2',
                  'DClinkfunc=%d' % model, 'DCparamfilename=%s' % table, 'DCdatafilename=%s' % data, 'DCrefvar=',
                  'DCchoicevar=%d' % choice_var, 'DCcaseid=%d' % case_id, 'DCchoicenum=%d' % choices,
                  'DCindependvarnum=%d' % len(independents)]
        return lines + ['MPindependvarname%d=%s' % (i, n) for i, n in enumerate(independents)]

    choice_set = '%s/tables/choice_set.dbf' % out
    # The data set and the multinomial model of the chosen mode (MODE of the
    # primary file set, the most frequent mode the reference).
    write_param('choice.param', setup + page1(1, 1, 1, 0, 'MODE', ['AGE', 'INCOME'], 0, 0)
                + page2(0, 0, '', 0, '', -1, 0, [], -1))
    # The conditional model on the data set, and the multinomial prediction
    # on the case file (MODE the choice variable, ID the case ID).
    write_param('choice_cl.param', setup + page1(0, 1, 0, 2, 'CHOSEN', ['COST', 'TIME', 'DIST'], 0, -1)
                + page2(1, 0, '', 1, '%s/tables/DCCoeffMNLmodes.dbf' % out, 5, 4, ['AGE', 'INCOME'], 0),
                needs=['Needs steps: before loading, examples/choice.param computed (it writes the data set',
                       'output/choice/tables/choice_set.dbf and the coefficients DCCoeffMNLmodes.dbf); after',
                       'loading, that data set browsed as Discrete Choice I\'s "Other" data file with its',
                       'variables (as examples/choice.script does): parameter files do not keep that table.'])
    # The conditional prediction on the data set ("Other" on this page keeps its table).
    write_param('choice_predict.param', setup + page1(0, 0, 0, 0, '', [], 0, -1)
                + page2(1, 2, choice_set, 0, '%s/tables/DCCoeffCLmodes.dbf' % out, -1, 4, ['COST', 'TIME', 'DIST'], 0),
                needs=['Needs a step before loading: examples/choice.param and then examples/choice_cl.param',
                       'computed, with its steps (they write the data set and the coefficients',
                       'DCCoeffCLmodes.dbf this file applies).'])
    # The conditional model's data set is chosen with "Browse" (11416) as a
    # user would, then its choice variable (11417, 11418) and independent
    # variables (11421, 11422) by their places in the alphabetical lists
    # (AGE, CHOSEN, COST, DIST, ID, INCOME, KEY, MODE, TIME, X, X, Y, Y) and the
    # case ID (11427: ID, the first field).
    write_script('choice.script', [
        '# Discrete choice on the example travellers: the case-by-alternative data set',
        '# and the multinomial model, then the conditional model on the data set with the',
        '# multinomial prediction, then the conditional prediction.',
        'load examples/choice.param',
        'select Discrete Choice I',
        'compute',
        'wait 600',
        'save-results %s/results/first' % out,
        'close-results',
        'wait 60',
        'load examples/choice_cl.param',
        'save %s/results/choice_cl_saved.param' % out,
        'load %s/results/choice_cl_saved.param' % out,
        'select Discrete Choice I',
        'file %s' % choice_set,
        'click Discrete Choice I 11416',
        'set Discrete Choice I 11417 1',
        'click Discrete Choice I 11418',
        'set Discrete Choice I 11421 2',
        'click Discrete Choice I 11422',
        'set Discrete Choice I 11421 8',
        'click Discrete Choice I 11422',
        'set Discrete Choice I 11421 3',
        'click Discrete Choice I 11422',
        'set Discrete Choice I 11427 0',
        'select Discrete Choice II',
        'compute',
        'wait 600',
        'save-results %s/results/second' % out,
        'close-results',
        'wait 60',
        'load examples/choice_predict.param',
        'select Discrete Choice II',
        'compute',
        'wait 600',
        'save-results %s/results/third' % out,
        'quit'])


SPATIAL_OUT = 'output/regression/spatial'


def spatial_page(dependent, independents, link, dispersion):
    """The Regression I page for the spatial regressions (CAR first)."""
    return ['[Regression I]', 'SRcalimodel=1', 'SRskewness=0', 'SRfileindex=0', 'SRlinkfunc=%d' % link,
            'SRautoestimate=1', 'SRdispersionestimate=%d' % dispersion, 'SRestimationmethod=1',
            'SRdependvarlist=%s' % dependent, 'SRindependvarnum=%d' % len(independents)] + [
            'CTDindependvarname%d=%s' % (k, name) for k, name in enumerate(independents)] + [
            'SRiternum=3000', 'SRblocksize=200', 'SRburnin=1000', 'SRblockthreshod=6000', 'SRsamplenum=2',
            'SRexpandedoutput=1', 'SRcalcintercept=1', 'SRcalcExposure=0']


def spatial_run(folder, form, blocks, phi):
    """One computation of the page in the spatial form (1 CAR, 2 SAR), in one
    block or two sampled ones, the tables (and with phi each zone's Phi) into
    SPATIAL_OUT/folder, the report into its folder "report"."""
    out = SPATIAL_OUT
    steps = ['set Regression I 11156 %d' % form]
    if blocks == 1:
        steps += ['set Regression I 11166 6000']
    else:
        steps += ['set Regression I 11166 300', 'set Regression I 11164 200', 'set Regression I 11167 2']
    if phi:
        steps += ['set Regression I 11169 1', 'set Regression I 11170 0', 'click Regression I 11171',
                  'set Save output 1140 1', 'set Save output 1141 %s/%s/zones.dbf' % (out, folder),
                  'click Save output 1']
    # Each button opens its selector, the dialog "Save output".
    for button in (11172, 11173):
        steps += ['click Regression I %d' % button, 'set Save output 1140 1',
                  'set Save output 1141 %s/%s/zones.dbf' % (out, folder), 'click Save output 1']
    steps += ['compute', 'wait 900', 'save-results %s/%s/report' % (out, folder), 'close-results', 'wait 60']
    if phi:
        steps += ['set Regression I 11169 0']
    return steps


def spatial_variants_example():
    write_param('regression_spatial_variants.param', primary_file('examples/counts.dbf', {0: 1, 1: 2})
                + spatial_page('INCOME', ['POPDEN', 'VACANT'], 1, 3))
    write_param('regression_spatial_lognormal.param', primary_file('examples/counts.dbf', {0: 1, 1: 2})
                + spatial_page('CRIMES', ['POPDEN', 'INCOME', 'VACANT'], 0, 3))
    steps = ['# The spatial normal and Poisson-lognormal regressions by Markov chain Monte Carlo of',
             '# the example zones, each with CAR and SAR effects, in one block (the CAR runs with',
             '# each zone\'s Phi) and in two sampled blocks (run with ZENTRAFEL_SEED set for the',
             '# same chains and blocks every time).']
    for param, model in (('regression_spatial_variants.param', 'normal'),
                         ('regression_spatial_lognormal.param', 'lognormal')):
        steps += ['load examples/%s' % param, 'select Regression I']
        steps += spatial_run('%s-car' % model, 1, 1, True)
        steps += spatial_run('%s-sar' % model, 2, 1, False)
        steps += spatial_run('%s-car-blocks' % model, 1, 2, False)
        steps += spatial_run('%s-sar-blocks' % model, 2, 2, False)
    write_script('regression_spatial_variants.script', steps + ['quit'])


def spatial_logit_example():
    write_param('regression_spatial_logit.param', primary_file('examples/binary.dbf', {0: 1, 1: 2})
                + spatial_page('HIT', ['POPDEN', 'INCOME', 'VACANT'], 3, 4))
    steps = ['# The spatial binomial logit regression by Markov chain Monte Carlo of the binary',
             '# example zones with CAR and SAR effects, in one block (the CAR run with each zone\'s',
             '# Phi) and in two sampled blocks (run with ZENTRAFEL_SEED set for the same chains',
             '# and blocks every time).',
             'load examples/regression_spatial_logit.param', 'select Regression I']
    steps += spatial_run('logit-car', 1, 1, True)
    steps += spatial_run('logit-sar', 2, 1, False)
    steps += spatial_run('logit-car-blocks', 1, 2, False)
    steps += spatial_run('logit-sar-blocks', 2, 2, False)
    write_script('regression_spatial_logit.script', steps + ['quit'])


def main():
    regression_example()
    lognormal_example()
    spatial_example()
    spatial_variants_example()
    spatial_logit_example()
    logit_example()
    mle_example()
    diagnostics_regression_example()
    prediction_example()
    choice_example()


if __name__ == '__main__':
    main()
