#!/usr/bin/python3
"""Writes the street network of the example city, for network distances and
the travel-demand model:

- streets.shp / streets.shx / streets.dbf: a polyline layer of Harrowgate's
  streets (feet), a 16 x 16 grid of intersections 2,000 feet apart over the
  city's extent, each street segment one record from intersection to
  intersection. The segments of every fourth east-west street and of every
  fifth north-south street are one way (eastward and northward); a few
  segments bend (five vertices). Fields: FNODE and TNODE (the intersections'
  ids, "N<row>_<column>"), FROMONEWAY and TOONEWAY (the one-way flags: 0 0
  both ways, 0 1 from the first to the last point only) and SPEED (miles per
  hour: 35 on the one-way arterials, 25 elsewhere).
"""
import struct

from common import CITY_EAST, CITY_NORTH, CITY_SOUTH, CITY_WEST, generator, path, write_dbf

SPACING = 2_000
COLUMNS = (CITY_EAST - CITY_WEST) // SPACING + 1
ROWS = (CITY_NORTH - CITY_SOUTH) // SPACING + 1
FIELDS = [('FNODE', 10, 0, 'C'), ('TNODE', 10, 0, 'C'), ('FROMONEWAY', 2, 0), ('TOONEWAY', 2, 0), ('SPEED', 4, 0)]


def node(row, column):
    return (CITY_WEST + column * SPACING, CITY_SOUTH + row * SPACING)


def streets():
    """The street segments: (points, record) in the layer's order."""
    rng = generator(9155)
    segments = []

    def add(a, b, one_way):
        (r1, c1), (r2, c2) = a, b
        (x1, y1), (x2, y2) = node(r1, c1), node(r2, c2)
        points = [(x1, y1), (x2, y2)]
        if rng.random() < 0.1:
            # A bend: three inner vertices off the straight line.
            dx, dy = (x2 - x1) / 4.0, (y2 - y1) / 4.0
            off = rng.choice([-1, 1]) * 150.0
            points = [(x1, y1)] + [(x1 + k * dx - off * dy / SPACING * 4 * (k % 2),
                                    y1 + k * dy + off * dx / SPACING * 4 * (k % 2)) for k in (1, 2, 3)] + [(x2, y2)]
        segments.append((points, {'FNODE': 'N%d_%d' % (r1, c1), 'TNODE': 'N%d_%d' % (r2, c2),
                                  'FROMONEWAY': 0, 'TOONEWAY': 1 if one_way else 0,
                                  'SPEED': 35 if one_way else 25}))

    for r in range(ROWS):
        for c in range(COLUMNS):
            if c + 1 < COLUMNS:
                add((r, c), (r, c + 1), r % 4 == 2)
            if r + 1 < ROWS:
                add((r, c), (r + 1, c), c % 5 == 3)
    return segments


def write_lines(stem, lines):
    """A polyline shapefile (.shp, .shx) of one part per record."""
    records = []
    for points in lines:
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        content = struct.pack('<i4d2i', 3, min(xs), min(ys), max(xs), max(ys), 1, len(points))
        content += struct.pack('<i', 0) + b''.join(struct.pack('<2d', x, y) for x, y in points)
        records.append(content)
    allx = [p[0] for points in lines for p in points]
    ally = [p[1] for points in lines for p in points]
    box = struct.pack('<4d4d', min(allx), min(ally), max(allx), max(ally), 0, 0, 0, 0)

    def header(length_bytes):
        return struct.pack('>7i', 9994, 0, 0, 0, 0, 0, length_bytes // 2) + struct.pack('<2i', 1000, 3) + box

    shp_len = 100 + sum(8 + len(c) for c in records)
    with open(path(stem + '.shp'), 'wb') as f, open(path(stem + '.shx'), 'wb') as x:
        f.write(header(shp_len))
        x.write(header(100 + 8 * len(records)))
        offset = 100
        for number, content in enumerate(records, 1):
            f.write(struct.pack('>2i', number, len(content) // 2) + content)
            x.write(struct.pack('>2i', offset // 2, len(content) // 2))
            offset += 8 + len(content)


def main():
    segments = streets()
    write_lines('streets', [points for points, _ in segments])
    write_dbf('streets.dbf', FIELDS, [record for _, record in segments])


if __name__ == '__main__':
    main()
