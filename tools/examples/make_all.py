#!/usr/bin/python3
"""Writes all the example data of examples/ (run from anywhere with
/usr/bin/python3; fixed seeds, so the files come out the same every time).

Each tab's data comes from a script of its own beside this one, which can
also be run alone; see README.md here for how to add a tab's examples.
"""
import importlib

# The shared incidents and the first run, then one script per tab.
SCRIPTS = ['demo', 'description', 'hotspots', 'interpolation', 'spacetime', 'regression', 'od_trips', 'streets',
           'tripgeneration', 'workbook']


def main():
    for name in SCRIPTS:
        importlib.import_module(name).main()


if __name__ == '__main__':
    main()
