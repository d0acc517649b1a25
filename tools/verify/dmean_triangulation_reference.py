#!/usr/bin/python3
"""The directional mean's triangulation of examples/tripgen_zones.dbf (the
120 zone centroids of the example city, feet), computed from the formula the
program follows, with the bearings, directional means, mean points and
triangulation of centrography_reference.py: bearings from the lower-left and
from the upper-right corner of the data, each set's mean angle and mean
distance, the point where the mean direction meets the mean distance, and the
intersection of the two lines from the corners through those points.

Run: /usr/bin/python3 tools/verify/dmean_triangulation_reference.py

It prints "Triangulated mean...........: -19569107.262522, -20643743.152690"
and "(weighted)................: 2059523.595564, 531169.649095", the
program's figures to the last digit. The formula gives this far point: on a
grid symmetric about its centre the mean directions seen from the two corners
lie almost on one line, so the lines meet far outside the study area. The
program follows the formula; nothing is mended.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from centrography_reference import bearings, directional, mean_point, triangulate  # noqa: E402
from choice_reference import read_dbf  # noqa: E402


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    rows = read_dbf(os.path.join(root, "examples", "tripgen_zones.dbf"))
    points = np.array([(r["X"], r["Y"]) for r in rows])
    x0, y0 = points[:, 0].min(), points[:, 1].min()
    x1, y1 = points[:, 0].max(), points[:, 1].max()
    res = {}
    for name, (ox, oy) in dict(lower=(x0, y0), upper=(x1, y1)).items():
        r = directional(*bearings(points, ox, oy))
        res[name] = (mean_point(ox, oy, r["angle"], r["meanDistance"]),
                     mean_point(ox, oy, r["wAngle"], r["meanDistance"]))
    code, t = triangulate(x0, y0, res["lower"][0], x1, y1, res["upper"][0])
    print("points %d, bounds (%.1f, %.1f) - (%.1f, %.1f); code %d" % (len(points), x0, y0, x1, y1, code))
    if t:
        print("Triangulated mean...........: %.6f, %.6f" % t)
    wcode, tw = triangulate(x0, y0, res["lower"][1], x1, y1, res["upper"][1])
    if code != 1 and tw:
        print("  (weighted)................: %.6f, %.6f (code %d)" % (tw + (wcode,)))


if __name__ == "__main__":
    main()
