#!/usr/bin/python3
"""The example data of the space-time tab:

- spacetime.param and spacetime.script: the example incidents through the six
  routines of the Space-time analysis page (Knox with custom closeness of
  1000 ft and 14 days and Mantel, 19 simulation runs each; correlated walk
  diagnostics, correlogram and prediction; the moving average over 5
  observations), writing the CWAC and STMA tables into
  output/spacetime/tables and the prediction and STMA path layers
  into output/spacetime/layers.
"""
from common import compute_session, incidents_primary, write_param, write_script


def spacetime_example():
    out = 'output/spacetime'
    lines = incidents_primary() + ['[Space-time analysis]']
    for prefix, code, name in [('CWalkCgramOutput_', 128, 'tables/walk.dbf'), ('CWalkOutput_', 0, ''),
                               ('CWalkPOutput_', 2, 'layers/walk.shp'),
                               ('SpatialTemporalOutput_', 128, 'tables/stma.dbf'),
                               ('SpatialTemporalGraphOutput_', 2, 'layers/stma.shp')]:
        lines += [prefix + 'filetype=%d' % code, prefix + 'selection=%d' % (1 if code else 0),
                  prefix + 'filename=%s' % ('%s/%s' % (out, name) if name else '')]
    lines += ['CorrelatedWalk=1', 'CorrelatedWalkCorrelogram=1', 'CorrelatedWalkPrediction=1', 'KnoxIndex=1',
              'MantelAdj=0', 'MantelIndex=1', 'CwaIncludeCoVar=0', 'SpatialTemporalAverage=1',
              'KnoxCloseDist=1000.000000', 'KnoxCloseDistUnit=2', 'KnoxCloseTime=14.000000', 'KnoxCloseTimeUnit=1',
              'KnoxSimulations=19', 'CwaBearingMethod=2', 'CwaDistMethod=2', 'CwaDLagLevel=0', 'CwaPBearingLevel=0',
              'CwaPDistLevel=0', 'CwaPTimeLevel=0', 'CwaTimeMethod=0', 'KnoxCloseMethod=2', 'MantelSimulations=19',
              'SpatialTemporalSpanNum=5']
    write_param('spacetime.param', lines)
    write_script('spacetime.script', compute_session(
        ['# The six space-time routines on the example incidents (fixed seed for the simulation tables).'],
        'spacetime.param', 'Space-time analysis', '%s/results' % out,
        before=['screenshot %s/spacetime-page.png' % out], after=['screenshot results %s/results-window.png' % out]))


def main():
    spacetime_example()


if __name__ == '__main__':
    main()
