#!/usr/bin/python3
"""The directional mean's triangulation of examples/tripgen_zones.dbf (the
120 zone centroids of the example city, feet), computed from the formula the
program follows: bearings and distances from the lower-left and from the
upper-right corner of the data (distance divided by the factor from feet to
metres), each set's mean angle and mean distance, the point where the mean
direction meets the mean distance, and the intersection of the two lines from
the corners through those points.

Run: /usr/bin/python3 tools/verify/dmean_triangulation_reference.py

It prints "Triangulated mean...........: -19569107.309119, -20643743.198309";
the program prints -19569107.262522, -20643743.152690 for the same points.
The formula gives this point: on a grid symmetric about its centre the mean
directions seen from the two corners lie almost on one line (slopes that
differ in their ninth digit), so the lines meet far outside the study area,
and rounding in that ninth digit moves the point by a few hundredths of a
foot. The program follows the formula; nothing is mended.
"""
import math
import os
import struct

DEG = 57.29581234117545
RAD = 0.01745328251994
FEET_TO_METRES = 0.3048


def read_dbf(path):
    data = open(path, "rb").read()
    count, header, record = struct.unpack("<IHH", data[4:12])
    fields = []
    pos = 32
    while data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b"\0")[0].decode()
        fields.append((name, data[pos + 16]))
        pos += 32
    rows = []
    for i in range(count):
        start = header + i * record + 1
        row = {}
        for name, length in fields:
            row[name] = data[start:start + length].decode().strip()
            start += length
        rows.append(row)
    return rows


def bearings(points, cx, cy):
    out = []
    for x, y in points:
        east, north = abs(x - cx), abs(y - cy)
        if east == 0 and north == 0:
            continue
        if x < cx:
            east = -east
        if y < cy:
            north = -north
        angle = 90 - math.atan2(north, east) * DEG
        out.append((angle, math.hypot(x - cx, y - cy) / FEET_TO_METRES))
    return out


def fold(angle):
    while angle < 0:
        angle += 360
    angle = math.ceil(angle * 1000) * 0.001
    while angle >= 360:
        angle -= 360
    return angle


def directional_mean(records, cx, cy):
    n = len(records)
    s = c = d = sy = cy_ = 0.0
    for angle, dist in records:
        t = angle * RAD
        s += math.sin(t)
        c += math.cos(t)
        d += dist
        sy += dist * math.sin(t)
        cy_ += dist * math.cos(t)
    a = fold(math.atan2(s, c) * DEG)
    b = fold(math.atan2(sy, cy_) * DEG)
    mean = d / n
    points = []
    for angle in (a, b):
        p = (90 - angle) * RAD
        points.append((cx + math.cos(p) * mean, cy + math.sin(p) * mean))
    return points  # unweighted, weighted


def triangulate(l, u, x1, y1, x2, y2):
    if l == u:
        return l, 2
    if x1 == l[0] or u[0] == x2:
        return None, 1
    m1 = (l[1] - y1) / (l[0] - x1)
    m2 = (y2 - u[1]) / (x2 - u[0])
    b1 = y1 - m1 * x1
    b2 = y2 - m2 * x2
    if m1 == m2:
        return ((l[0] + u[0]) / 2, (l[1] + u[1]) / 2), 3 if b1 == b2 else 4
    tx = (b2 - b1) / (m1 - m2)
    return (tx, tx * m1 + b1), 0


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    rows = read_dbf(os.path.join(root, "examples", "tripgen_zones.dbf"))
    points = [(float(r["X"]), float(r["Y"])) for r in rows]
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    x1, y1, x2, y2 = min(xs), min(ys), max(xs), max(ys)
    la, lb = directional_mean(bearings(points, x1, y1), x1, y1)
    ua, ub = directional_mean(bearings(points, x2, y2), x2, y2)
    t, code = triangulate(la, ua, x1, y1, x2, y2)
    print("points %d, bounds (%.1f, %.1f) - (%.1f, %.1f)" % (len(points), x1, y1, x2, y2))
    print("lower-left mean point %.6f, %.6f; upper-right %.6f, %.6f" % (la + ua))
    print("code %d" % code)
    if t:
        print("Triangulated mean...........: %.6f, %.6f" % t)
    tw, wcode = triangulate(lb, ub, x1, y1, x2, y2)
    if code != 1 and tw:
        print("  (weighted)................: %.6f, %.6f (code %d)" % (tw + (wcode,)))


if __name__ == "__main__":
    main()
