#!/usr/bin/python3
"""Writes the seeds of the street-network fuzz target (tools/fuzz/seeds/network/):
three bytes of choices, the lengths of the .shp and the .shx (32-bit little
endian), then the .shp, the .shx and the .dbf. The layers are the example
streets (examples/streets.*: FNODE, TNODE, FROMONEWAY, TOONEWAY, SPEED) and
small cuts of them, with some values made bad on purpose.

    /usr/bin/python3 tools/fuzz/make_network_seeds.py
"""
import math
import os
import struct

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..'))
OUT = os.path.join(ROOT, 'tools', 'fuzz', 'seeds', 'network')


def read(name):
    with open(os.path.join(ROOT, 'examples', name), 'rb') as f:
        return f.read()


def shp_records(shp):
    """(content bytes) of every record, in order."""
    records, at = [], 100
    while at + 8 <= len(shp):
        length = struct.unpack('>i', shp[at + 4:at + 8])[0] * 2
        records.append(shp[at + 8:at + 8 + length])
        at += 8 + length
    return records


def polyline(points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    box = struct.pack('<4d', min(xs), min(ys), max(xs), max(ys))
    return struct.pack('<i', 3) + box + struct.pack('<ii', 1, len(points)) + struct.pack('<i', 0) + \
        b''.join(struct.pack('<2d', x, y) for x, y in points)


def trio(records, header_shp):
    """The .shp and .shx of the record contents, the header's box kept."""
    body, index, offset = b'', b'', 50
    for n, content in enumerate(records, 1):
        body += struct.pack('>ii', n, len(content) // 2) + content
        index += struct.pack('>ii', offset, len(content) // 2)
        offset += 4 + len(content) // 2
    shp = bytearray(header_shp[:100])
    shp[24:28] = struct.pack('>i', (100 + len(body)) // 2)
    shx = bytearray(header_shp[:100])
    shx[24:28] = struct.pack('>i', (100 + len(index)) // 2)
    return bytes(shp) + body, bytes(shx) + index


def cut_dbf(dbf, count, replace=None):
    """The table with its first `count` records; replace: {(record, field): text}."""
    header_length = struct.unpack('<H', dbf[8:10])[0]
    record_length = struct.unpack('<H', dbf[10:12])[0]
    fields, at, offset = [], 32, 1
    while dbf[at] != 0x0D:
        width = dbf[at + 16]
        fields.append((offset, width))
        offset += width
        at += 32
    head = bytearray(dbf[:header_length])
    head[4:8] = struct.pack('<I', count)
    rows = []
    for r in range(count):
        row = bytearray(dbf[header_length + r * record_length:header_length + (r + 1) * record_length])
        for (rr, f), text in (replace or {}).items():
            if rr == r:
                start, width = fields[f]
                row[start:start + width] = text.rjust(width)[:width].encode()
        rows.append(bytes(row))
    return bytes(head) + b''.join(rows) + b'\x1a'


def seed(name, choices, shp, shx, dbf):
    data = bytes(choices) + struct.pack('<II', len(shp), len(shx)) + shp + shx + dbf
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    shp, shx, dbf = read('streets.shp'), read('streets.shx'), read('streets.dbf')
    # Weight SPEED (5) as speeds, flags FROMONEWAY (3) and TOONEWAY (4), ids
    # FNODE (1) and TNODE (2), one-way streets with ids required, projected.
    full = [5 | 3 << 3 | 1 << 6 | 1 << 7, 4 | 1 << 3 | 2 << 6, 2 | 1 << 3]
    seed('streets', full, shp, shx, dbf)
    seed('streets-lengths-two-way', [0, 0, 1 << 3], shp, shx, dbf)
    records = shp_records(shp)
    small_shp, small_shx = trio(records[:12], shp)
    seed('cut-12', full, small_shp, small_shx, cut_dbf(dbf, 12))
    # Fewer table records than lines.
    seed('cut-12-table-6', full, small_shp, small_shx, cut_dbf(dbf, 6))
    # Flags that are not 0 or 1.
    seed('cut-12-bad-flags', full, small_shp, small_shx, cut_dbf(dbf, 12, {(2, 2): '99', (3, 3): '-1'}))
    # A vertex that is no number, and one far too large.
    bad = list(records[:12])
    bad[4] = polyline([(math.nan, 10.0), (20.0, 10.0)])
    bad[5] = polyline([(1e290, 10.0), (20.0, 1e290)])
    bad_shp, bad_shx = trio(bad, shp)
    seed('cut-12-bad-vertices', full, bad_shp, bad_shx, cut_dbf(dbf, 12))
    # Two pieces that do not meet.
    apart = [polyline([(0.0, 0.0), (10.0, 0.0)]), polyline([(10.0, 0.0), (10.0, 10.0)]),
             polyline([(100.0, 100.0), (110.0, 100.0)])]
    apart_shp, apart_shx = trio(apart, shp)
    seed('apart', [0, 0, 1 << 3], apart_shp, apart_shx, cut_dbf(dbf, 3))
    empty_shp, empty_shx = trio([], shp)
    seed('empty', [0, 0, 1 << 3], empty_shp, empty_shx, cut_dbf(dbf, 0))


if __name__ == '__main__':
    main()
