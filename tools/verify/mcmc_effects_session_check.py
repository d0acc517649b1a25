#!/usr/bin/python3
"""Reads back what the Poisson-lognormal example session
(examples/regression_lognormal.script) writes into
output/regression/lognormal and checks it:

- the one-block report equals the golden text kept for the tests
  (tests/routines/regression/fixtures/lognormal_example_one_block.txt), the
  time lines aside;
- the three-block report names three samples, averages the block DICs and
  has the adjusted coefficient table;
- RegCoeff (dbfread): the fields Intercept, POPDEN, INCOME, VACANT (16, 12)
  and Flag (2) = 0 (upper case, as dBase keeps them), the coefficients those of the last report's table;
- RegOut (dbfread): the 400 zones with their fields, PREDICTED =
  HH exp(x . b) at RegCoeff's coefficients and RESIDUAL = CRIMES - PREDICTED.

Run after the session:
    ZENTRAFEL_SEED=12345 build/app/zentrafel --script examples/regression_lognormal.script
    /usr/bin/python3 tools/verify/mcmc_effects_session_check.py [output-folder]
"""
import glob
import math
import os
import sys

import dbfread

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.join(HERE, '../../tests/routines/regression/fixtures/lognormal_example_one_block.txt')
FOLDER = sys.argv[1] if len(sys.argv) > 1 else 'output/regression/lognormal'
failures = 0


def check(condition, what):
    global failures
    print(('ok    ' if condition else 'FAIL  ') + what)
    if not condition:
        failures += 1


def report(folder):
    names = sorted(glob.glob(os.path.join(FOLDER, folder, '*.txt')))
    check(len(names) == 1, '%s holds one report' % folder)
    with open(names[0]) as f:
        return [line.rstrip('\r\n') for line in f]


def without_times(lines):
    return [line for line in lines if 'time...' not in line]


def body(lines):
    # From the reader's first line on (the saved report may carry a title).
    start = next(i for i, line in enumerate(lines) if line.startswith(' DepVar:'))
    end = len(lines)
    while end > start and lines[end - 1].strip() == '':
        end -= 1
    return lines[start:end]


def main():
    with open(GOLDEN) as f:
        golden = [line.rstrip('\n') for line in f]
    while golden and golden[-1].strip() == '':
        golden.pop()
    one = body(without_times(report('one-block')))
    check(one == golden, 'the one-block report equals the golden text')
    three = body(without_times(report('three-blocks')))
    check(' Number of samples:                 3' in three, 'three samples')
    check(any(l.startswith(' DIC:') and l.endswith('(based on average of block sample estimates)') for l in three),
          'the DIC averages the blocks')
    check(any('Adj_Std' in l for l in three), 'the adjusted coefficient table')
    check(sum(l.startswith(' Sample number:') for l in three) == 3, 'three block lines')

    coefficients = dbfread.DBF(os.path.join(FOLDER, 'tables', 'RegCoeffzones.dbf'))
    fields = [(f.name, f.type, f.length, f.decimal_count) for f in coefficients.fields]
    # dBase keeps field names in upper case.
    check(fields == [('INTERCEPT', 'N', 16, 12), ('POPDEN', 'N', 16, 12), ('INCOME', 'N', 16, 12),
                     ('VACANT', 'N', 16, 12), ('FLAG', 'N', 2, 0)], 'RegCoeff fields %s' % fields)
    records = list(coefficients)
    check(len(records) == 1 and records[0]['FLAG'] == 0, 'RegCoeff one record, Flag 0')
    b = [records[0][n] for n in ('INTERCEPT', 'POPDEN', 'INCOME', 'VACANT')]
    # The coefficient table's rows (the percentile table repeats the names later).
    rows = {}
    for line in three:
        if line.startswith('   ') and ':' in line:
            rows.setdefault(line.split(':')[0].strip(), line)
    for name, value in zip(('Intercept', 'POPDEN', 'INCOME', 'VACANT'), b):
        shown = float(rows[name].split(':', 1)[1].split()[0])
        check(abs(shown - value) < 1e-6, '%s %.6f in the report and %.12f in RegCoeff' % (name, shown, value))

    out = list(dbfread.DBF(os.path.join(FOLDER, 'tables', 'RegOutzones.dbf')))
    check(len(out) == 400, 'RegOut has the 400 zones')
    worst = 0.0
    for r in out:
        eta = b[0] + b[1] * r['POPDEN'] + b[2] * r['INCOME'] + b[3] * r['VACANT']
        predicted = r['HH'] * math.exp(eta)
        worst = max(worst, abs(r['PREDICTED'] - predicted) / max(1.0, predicted),
                    abs(r['RESIDUAL'] - (r['CRIMES'] - r['PREDICTED'])))
    check(worst < 1e-5, 'PREDICTED = HH exp(x . b), RESIDUAL = CRIMES - PREDICTED (worst %.2e)' % worst)
    print('%d failures' % failures)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
