#!/usr/bin/python3
"""The example incidents every tab reads, and the first run of run.sh:

- incidents.txt / incidents.dbf: 240 incidents of the fictional city of
  Harrowgate in projected coordinates (feet), in four clusters over a
  scattered background, with weight, intensity and time (days) columns;
- incidents_lonlat.txt / incidents_lonlat.dbf: the same incidents in
  longitude and latitude;
- demo.param: the dBase incidents as the primary file (projected, feet,
  days) and the six centrography routines of the Spatial Distribution page
  ticked, each writing its layers as shapefiles into output/demo/layers
  (run.sh creates the folder; nothing is written into the source tree);
- demo.script and start.script: the scripted sessions run.sh starts.
"""
from common import (INCIDENT_FIELDS, LONLAT_FIELDS, OUTPUT, compute_session, incidents, incidents_primary, write_dbf,
                    write_param, write_script, write_text)


def main():
    rows = incidents()
    write_dbf('incidents.dbf', INCIDENT_FIELDS, rows)
    write_dbf('incidents_lonlat.dbf', LONLAT_FIELDS, rows)
    write_text('incidents.txt', [n for n, _, _ in INCIDENT_FIELDS], rows)
    write_text('incidents_lonlat.txt', [n for n, _, _ in LONLAT_FIELDS], rows)

    lines = incidents_primary() + ['[Spatial Distribution]']
    for prefix in ['DMeanOutput_', 'McmdOutput_', 'McsdOutput_', 'SdeOutput_', 'CHullOutput_', 'MdnCntrOutput_']:
        lines += [prefix + 'filetype=2', prefix + 'selection=1', prefix + 'filename=%s/layers/harrowgate.shp' % OUTPUT]
    for key in ['CalcDMean', 'CalcMcmd', 'CalcMcsd', 'CalcSde', 'CalcMedianCenter', 'CalcConvexHull']:
        lines.append(key + '=1')
    write_param('demo.param', lines)
    write_script('demo.script', compute_session(
        ['# The first run: the example incidents through the six centrography routines.'], 'demo.param',
        'Spatial Distribution', '%s/results' % OUTPUT, after=['screenshot results %s/results-window.png' % OUTPUT]))
    write_script('start.script', [
        '# Loads the example settings and leaves the program to the user: press Compute.',
        'load examples/demo.param',
        'select Spatial Distribution'])


if __name__ == '__main__':
    main()
