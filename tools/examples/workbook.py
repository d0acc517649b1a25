#!/usr/bin/python3
"""The example data of the workbook and database session (Spatial
Description tab): the same centrography read from an old workbook and a Jet
database, and from comma-separated text.

- incidents.xls: the example incidents (the columns of incidents.dbf) as an
  Excel 97 workbook (BIFF 8), one sheet "Incidents", titles in the first row;
  written with xlwt (Debian package python3-xlwt), not with our own code;
- assets.accdb: an ACE database with the table "Asset Items" (65 records; its
  fields Cost, currency, and Warranty, long integer, serve as X and Y). No
  Debian package writes Jet or ACE files: this is the public sample of the
  tests' fixtures (tests/data/fixtures/jet/AssetItems.accdb), copied;
- assets.txt: its fields Cost and Warranty as comma-separated text, read
  with MDB Tools' mdb-export (Debian package mdbtools), not through ODBC;
- workbook.param: incidents.xls as the primary file (type 7) and the table
  "Asset Items" of assets.accdb as the secondary file (type 6), the six
  Spatial Distribution routines ticked; workbook_jet.param: the table as the
  primary file (the routines run on the primary file only);
- workbook_csv.param and workbook_jet_csv.param: the same from incidents.txt
  and assets.txt (type 0);
- workbook.script and workbook_csv.script: the two runs each, reports into
  output/workbook/xls and /jet, and /csv and /jet_csv.
"""
import csv
import io
import shutil
import subprocess

import xlwt

from common import INCIDENT_FIELDS, INCIDENT_SLOTS, file_section, incidents, path, primary_file, write_param, write_script

OUT = 'output/workbook'
JET_FIXTURE = path('../tests/data/fixtures/jet/AssetItems.accdb')
JET_TABLE = 'Asset Items'
# Cost and Warranty among the table's fields (counted from 0), and in assets.txt.
JET_SLOTS = {0: 8, 1: 9}
TEXT_SLOTS = {0: 0, 1: 1}
ROUTINES = ['CalcDMean=1', 'CalcMcmd=1', 'CalcMcsd=1', 'CalcSde=1', 'CalcMedianCenter=1', 'CalcConvexHull=1']


def write_workbook():
    book = xlwt.Workbook()
    sheet = book.add_sheet('Incidents')
    names = [field[0] for field in INCIDENT_FIELDS]
    for c, name in enumerate(names):
        sheet.write(0, c, name)
    for r, row in enumerate(incidents(), start=1):
        for c, name in enumerate(names):
            sheet.write(r, c, row[name])
    book.save(path('incidents.xls'))


def write_assets():
    shutil.copyfile(JET_FIXTURE, path('assets.accdb'))
    text = subprocess.run(['mdb-export', path('assets.accdb'), JET_TABLE], check=True, capture_output=True,
                          text=True).stdout
    with open(path('assets.txt'), 'w', newline='\r\n') as f:
        f.write('COST,WARRANTY\n')
        for row in csv.DictReader(io.StringIO(text)):
            f.write('%r,%d\n' % (float(row['Cost']), int(row['Warranty'])))


def table_section(section, name, slots, filetype, columns, headers=0, table=''):
    lines = file_section(section, name, slots, filetype=filetype, columns=columns, headers=headers)
    return [line if line != 'filetab0=' else 'filetab0=%s' % table for line in lines]


def assets_primary(text):
    if text:
        lines = table_section('Primary File', 'examples/assets.txt', TEXT_SLOTS, 0, 2, headers=1)
    else:
        lines = table_section('Primary File', 'examples/assets.accdb', JET_SLOTS, 6, 13, table=JET_TABLE)
    return lines + ['coordtype=1', 'dataunit=1', 'timeunit=1', '']


def write_params():
    distribution = ['[Spatial Distribution]'] + ROUTINES
    xls = table_section('Primary File', 'examples/incidents.xls', INCIDENT_SLOTS, 7, 6)
    xls += ['coordtype=1', 'dataunit=1', 'timeunit=1', '']
    jet = table_section('Secondary File', 'examples/assets.accdb', JET_SLOTS, 6, 13, table=JET_TABLE) + ['']
    write_param('workbook.param', xls + jet + distribution)
    write_param('workbook_jet.param', assets_primary(False) + distribution)
    text = primary_file('examples/incidents.txt', INCIDENT_SLOTS, filetype=0, headers=1)
    text += table_section('Secondary File', 'examples/assets.txt', TEXT_SLOTS, 0, 2, headers=1) + ['']
    write_param('workbook_csv.param', text + distribution)
    write_param('workbook_jet_csv.param', assets_primary(True) + distribution)


def runs(pairs):
    lines = []
    for param, folder in pairs:
        lines += ['load examples/%s' % param, 'select Spatial Distribution', 'compute', 'wait 300',
                  'save-results %s/%s' % (OUT, folder), 'close-results', 'wait 60']
    return lines + ['quit']


def write_scripts():
    write_script('workbook.script', [
        '# Centrography from an old workbook and a Jet database: the example incidents of',
        '# incidents.xls as the primary file with the table "Asset Items" of assets.accdb as the',
        '# secondary file, then that table as the primary file (Cost as X, Warranty as Y).',
        *runs([('workbook.param', 'xls'), ('workbook_jet.param', 'jet')])])
    write_script('workbook_csv.script', [
        '# The workbook session\'s data read from comma-separated text: the same reports.',
        *runs([('workbook_csv.param', 'csv'), ('workbook_jet_csv.param', 'jet_csv')])])


def main():
    write_workbook()
    write_assets()
    write_params()
    write_scripts()


if __name__ == '__main__':
    main()
