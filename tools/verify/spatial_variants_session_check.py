#!/usr/bin/python3
"""Reads back what the spatial regressions' example sessions
(examples/regression_spatial_variants.script, examples/regression_spatial_logit.script)
write into output/regression/spatial and checks it, for each model
whose folders are there:

- the one-block reports (normal, lognormal and logit, CAR and SAR) equal the golden
  texts kept for the tests
  (tests/routines/spatialregression/fixtures/spatial_example_<model>_<form>.txt),
  the time lines aside;
- the two-block reports name two samples and have the adjusted table;
- RegCoeff (dbfread): Intercept and the independents (16, 12 decimals), Phi
  unless each zone's Phi is output, Flag 2 for the CAR runs in one block
  (with the Phi table) and 1 for the others;
- Phi (dbfread): the 400 zones' IDs and spatial effects;
- RegOut (dbfread): the 400 zones, PREDICTED = x . b (normal),
  m = exp(x . b + phi) (lognormal) or m / (1 + m) (logit), phi the zone's
  from the Phi table with Flag 2, RegCoeff's Phi with Flag 1, at RegCoeff's
  coefficients, and
  RESIDUAL = the dependent - PREDICTED.

Run after the session:
    ZENTRAFEL_SEED=12345 ZENTRAFEL_SCRIPT=examples/regression_spatial_variants.script build/app/zentrafel
    ZENTRAFEL_SEED=12345 ZENTRAFEL_SCRIPT=examples/regression_spatial_logit.script build/app/zentrafel
    /usr/bin/python3 tools/verify/spatial_variants_session_check.py [output-folder]
"""
import glob
import math
import os
import sys

import dbfread

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '../../tests/routines/spatialregression/fixtures')
FOLDER = sys.argv[1] if len(sys.argv) > 1 else 'output/regression/spatial'
MODELS = {'normal': ('INCOME', ['POPDEN', 'VACANT']), 'lognormal': ('CRIMES', ['POPDEN', 'INCOME', 'VACANT']),
          'logit': ('HIT', ['POPDEN', 'INCOME', 'VACANT'])}
failures = 0


def check(condition, what):
    global failures
    print(('ok    ' if condition else 'FAIL  ') + what)
    if not condition:
        failures += 1


def report(run):
    names = sorted(glob.glob(os.path.join(FOLDER, run, 'report', '*.txt')))
    check(len(names) == 1, '%s holds one report' % run)
    with open(names[0]) as f:
        return [line.rstrip('\r\n') for line in f]


def body(lines):
    # From the reader's first line on (the saved report may carry a title).
    start = next(i for i, line in enumerate(lines) if line.startswith(' DepVar:'))
    kept = [line for line in lines[start:] if 'time...' not in line]
    while kept and kept[-1].strip() == '':
        kept.pop()
    return kept


def tables(model, run, flag):
    dependent, independents = MODELS[model]
    coeff = list(dbfread.DBF(os.path.join(FOLDER, run, 'RegCoeffzones.dbf')))
    check(len(coeff) == 1, '%s RegCoeff has one record' % run)
    c = coeff[0]
    names = ['INTERCEPT'] + independents
    check(all(n in c for n in names), '%s RegCoeff has %s' % (run, ', '.join(names)))
    check(c['FLAG'] == flag, '%s RegCoeff Flag %d' % (run, flag))
    check(('PHI' in c) == (flag == 1), '%s RegCoeff %s Phi' % (run, 'has' if flag == 1 else 'has no'))
    phi = None
    if flag == 2:
        rows = list(dbfread.DBF(os.path.join(FOLDER, run, 'Phizones.dbf')))
        check(len(rows) == 400 and [r['ID'] for r in rows] == list(range(1, 401)), '%s Phi holds the 400 zones' % run)
        phi = [r['PHI'] for r in rows]
    out = list(dbfread.DBF(os.path.join(FOLDER, run, 'RegOutzones.dbf')))
    check(len(out) == 400, '%s RegOut holds the 400 zones' % run)
    worst = 0.0
    for i, r in enumerate(out):
        eta = c['INTERCEPT'] + sum(c[n] * r[n] for n in independents)
        if model != 'normal':
            eta = math.exp(eta + (phi[i] if phi is not None else c['PHI']))
            if model == 'logit':
                eta = eta / (1.0 + eta)
        worst = max(worst, abs(r['PREDICTED'] - eta) / max(1.0, abs(eta)),
                    abs(r['RESIDUAL'] - (r[dependent] - r['PREDICTED'])))
    check(worst < 5e-6, '%s RegOut PREDICTED and RESIDUAL from RegCoeff%s (worst %.2g)'
          % (run, ' and Phi' if phi is not None else '', worst))


def main():
    models = [m for m in MODELS if os.path.isdir(os.path.join(FOLDER, m + '-car'))]
    check(len(models) > 0, 'the folder holds the runs of a session')
    for model in models:
        for form in ('car', 'sar'):
            run = '%s-%s' % (model, form)
            golden = os.path.join(FIXTURES, 'spatial_example_%s_%s.txt' % (model, form))
            with open(golden) as f:
                expected = [line.rstrip('\n') for line in f]
            lines = body(report(run))
            check(lines == expected, '%s report equals %s' % (run, os.path.basename(golden)))
            tables(model, run, 2 if form == 'car' else 1)
            blocks = body(report(run + '-blocks'))
            check(' Number of samples:                 2' in blocks, '%s-blocks names two samples' % run)
            if model != 'logit':
                check(' (based on average of block sample estimates)' in blocks, '%s-blocks averages the DIC' % run)
            check(any(line.startswith('                       Mean         Std        t-value      p-value     Adj_Std')
                      and line.endswith('Odds Ratio') == (model == 'logit')
                      for line in blocks), '%s-blocks has the adjusted table' % run)
            tables(model, run + '-blocks', 1)
    print('%d failures' % failures)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
