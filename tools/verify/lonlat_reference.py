#!/usr/bin/python3
"""Reference values of the program's longitude/latitude geometry: the
destination along a great circle (GreatCircleDestination, the correlated
walk's predicted location on degree data) and the projected copy of a
degree set (CProjectedPointSet, STAC's "convert to projected"), kept in
tests/data/DataPointTest.cpp, tests/data/PointSetKindsTest.cpp,
tests/routines/spacetime/SpaceTimeTest.cpp and the session tests of the
space-time and hot-spot pages.

    /usr/bin/python3 tools/verify/lonlat_reference.py            # the tables
    /usr/bin/python3 tools/verify/lonlat_reference.py fixtures   # rewrites the data files

Everything is on the sphere of the program's great-circle distance, radius
6367449.783330617 m: PROJ's geodesic (pyproj.Geod(a=R, f=0), Debian's
python3-pyproj) for destinations, distances and azimuths, cross-checked
against GeographicLib (python3-geographiclib) on the same sphere, and PROJ's
spherical azimuthal equidistant projection (+proj=aeqd +R=R) for the
projected copy. The program turns degrees into radians with its own factor
0.01745328251994, 5.7e-7 below pi / 180, so its lengths and directions
differ from these by that share (0.7 mm over 1.2 km; the tests allow 2e-6
of the length plus a millimetre), and its latitude 90 lies 5.7 m short of
the pole. The destinations are also given on the program's own sphere (its
angles scaled by S = 0.01745328251994 / (pi / 180) into PROJ's and back),
where they agree to the millimetre, by the pole too.

Places: near 87.6 W 41.9 N, near 151 E 34 S, across the antimeridian
(179.9 E to 179.9 W) and by the North Pole.
"""
import math
import os
import sys

import numpy as np
from geographiclib.geodesic import Geodesic
from pyproj import Geod, Proj

R = 6367449.783330617
GEOD = Geod(a=R, f=0)
GLIB = Geodesic(R, 0)
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')


def fwd(lon, lat, azimuth, distance):
    lon2, lat2, _ = GEOD.fwd(lon, lat, azimuth, distance)
    g = GLIB.Direct(lat, lon, azimuth, distance)
    assert abs(g['lat2'] - lat2) < 1e-9, (g, lat2)
    assert abs(((g['lon2'] - lon2 + 180) % 360) - 180) < 1e-9, (g, lon2)
    return lon2, lat2


def dist(lon1, lat1, lon2, lat2):
    d = GEOD.inv(lon1, lat1, lon2, lat2)[2]
    assert abs(GLIB.Inverse(lat1, lon1, lat2, lon2)['s12'] - d) < 1e-6
    return d


# The program's degrees: it turns them into radians with 0.01745328251994,
# so its latitude 90 lies 5.7 m short of the pole. Its sphere in PROJ's
# degrees: each of its angles times S.
S = 0.01745328251994 / (math.pi / 180)


def wrap(degrees):
    return ((degrees + 180) % 360) - 180


def program_fwd(lon, lat, compass, distance):
    """The destination on the program's sphere: its angles scaled by S into
    PROJ's, the direction (90 - compass) x 0.01745328251994 radians from
    east, the longitude moved by the change PROJ finds, scaled back."""
    azimuth = 90 - (90 - compass) * S
    lon2, lat2 = fwd(lon * S, lat * S, azimuth, distance)
    return wrap(lon + wrap(lon2 - lon * S) / S), min(lat2 / S, 90.0)


def destinations():
    # start lon, lat, compass bearing (degrees from north), metres
    cases = [
        (-87.60812, 41.865707, 91.37, 1170.02),  # the example of the report
        (-87.6298, 41.8781, 0.0, 5000.0),
        (-87.65, 41.9, 225.0, 12000.0),
        (-87.6, 41.9, 315.5, 250.0),
        (151.2093, -33.8688, 45.0, 3000.0),
        (151.0, -34.0, 180.0, 20000.0),
        (151.3, -33.9, 270.0, 800.0),
        (179.99, -16.5, 90.0, 5000.0),  # east across the antimeridian
        (-179.995, 65.0, 270.0, 2000.0),  # west across it
        (179.9, 0.0, 60.0, 30000.0),
        (10.0, 89.99, 0.0, 5000.0),  # over the pole
        (0.0, 90.0, 90.0, 1000.0),  # from the pole: east is the meridian 90 E
    ]
    print("// lon, lat, compass degrees, metres; destination lon, lat (pyproj Geod on the sphere)")
    for lon, lat, az, d in cases:
        lon2, lat2 = fwd(lon, lat, az, d)
        print(f"    {{{lon!r}, {lat!r}, {az!r}, {d!r}, {lon2!r}, {lat2!r}}},")
    print("// the same on the program's sphere (its degrees scaled by S)")
    for lon, lat, az, d in cases:
        lon2, lat2 = program_fwd(lon, lat, az, d)
        print(f"    {{{lon!r}, {lat!r}, {az!r}, {d!r}, {lon2!r}, {lat2!r}}},")


def program_centre(lon, lat):
    """The centre of the copy: the direction of the mean unit vector."""
    k = 0.01745328251994
    lo, la = np.asarray(lon) * k, np.asarray(lat) * k
    x, y, z = np.sum(np.cos(la) * np.cos(lo)), np.sum(np.cos(la) * np.sin(lo)), np.sum(np.sin(la))
    return math.atan2(y, x) / k, math.atan2(z, math.hypot(x, y)) / k


def region(name, lon0, lat0, half_east, half_north, n, seed):
    """n points uniform in a box of the half sizes (metres) about (lon0, lat0)."""
    rng = np.random.default_rng(seed)
    pts = []
    for _ in range(n):
        e, nn = rng.uniform(-half_east, half_east), rng.uniform(-half_north, half_north)
        lon, lat = fwd(lon0, lat0, 90.0, e)
        lon, lat = fwd(lon, lat, 0.0, nn)
        pts.append((round(((lon + 180) % 360) - 180, 6), round(lat, 6)))
    return pts


def projections():
    regions = [
        ("Chicago", region("Chicago", -87.63, 41.88, 7600, 9000, 8, 7)),
        ("Sydney", region("Sydney", 151.1, -33.9, 9000, 8000, 8, 8)),
        ("Antimeridian", region("Antimeridian", 180.0, -17.0, 12000, 6000, 8, 9)),
    ]
    for name, pts in regions:
        lon = [p[0] for p in pts]
        lat = [p[1] for p in pts]
        clon, clat = program_centre(lon, lat)
        aeqd = Proj(proj='aeqd', lon_0=clon, lat_0=clat, R=R)
        x, y = aeqd(lon, lat)
        print(f"// {name}: centre {clon!r}, {clat!r}; lon, lat, east, north (PROJ aeqd)")
        for i in range(len(pts)):
            print(f"    {{{lon[i]!r}, {lat[i]!r}, {x[i]!r}, {y[i]!r}}},")
        print(f"// {name}: great-circle distances of the pairs (0,1), (0,2), ..., (6,7)")
        d = [dist(lon[i], lat[i], lon[j], lat[j]) for i in range(len(pts)) for j in range(i + 1, len(pts))]
        print("    " + ", ".join(repr(v) for v in d))


def step_bearing(lon0, lat0, lon1, lat1):
    """The walk's bearing of a step: atan2 of the north and east legs."""
    dx = dist(lon1, lat1, lon0, lat1)
    if ((lon1 - lon0 + 180) % 360) - 180 < 0:
        dx = -dx
    dy = dist(lon1, lat1, lon1, lat0)
    if lat1 < lat0:
        dy = -dy
    return math.atan2(dy, dx)


def walk(name, events):
    """Mean distance and mean bearing from the last event (methods Mean, lag 1)."""
    events = sorted(events, key=lambda e: e[2])
    d = [dist(a[0], a[1], b[0], b[1]) for a, b in zip(events, events[1:])]
    b = [step_bearing(a[0], a[1], b[0], b[1]) for a, b in zip(events, events[1:])]
    D, bearing = float(np.mean(d)), float(np.mean(b))
    compass = 90 - bearing * 57.29581234117545
    last = events[-1]
    # The direction the walk's mean bearing names, east of north.
    lon2, lat2 = fwd(last[0], last[1], 90 - math.degrees(bearing), D)
    print(f"// {name}: distance {D!r} compass {compass!r} from {last[0]!r}, {last[1]!r} -> {lon2!r}, {lat2!r}")
    return D, compass, lon2, lat2


def walk_events(lon0, lat0, steps, seed, start_day=1.0):
    """A walk that leaves (lon0, lat0) with the steps (metres, compass) given, one day apart."""
    rng = np.random.default_rng(seed)
    events = [(lon0, lat0, start_day)]
    lon, lat = lon0, lat0
    for k, (d, az) in enumerate(steps):
        lon, lat = fwd(lon, lat, az + rng.uniform(-8, 8), d * rng.uniform(0.8, 1.2))
        lon = ((lon + 180) % 360) - 180
        events.append((round(lon, 6), round(lat, 6), start_day + k + 1))
    return events


def chicago_walk():
    # Ten steps of about 1.2 km heading east, ending at the report's event.
    steps = [(1200.0, 95.0)] * 10
    events = walk_events(-87.74, 41.873, steps, 11)
    # Move the walk so that its last event is the report's (-87.60812, 41.865707).
    dlon, dlat = -87.60812 - events[-1][0], 41.865707 - events[-1][1]
    return [(round(e[0] + dlon, 6), round(e[1] + dlat, 6), e[2]) for e in events]


def walks():
    chicago = chicago_walk()
    sydney = walk_events(151.18, -33.87, [(900.0, 30.0)] * 8, 12)
    antimeridian = walk_events(179.94, -16.8, [(1500.0, 80.0)] * 8, 13)
    for name, events in (("Chicago", chicago), ("Sydney", sydney), ("Antimeridian", antimeridian)):
        print(f"// {name} walk: lon, lat, day")
        for e in events:
            print(f"    {{{e[0]!r}, {e[1]!r}, 1, 1, {e[2]!r}}},")
        walk(name, events)
    return chicago


def stac_clusters():
    """Seven compact clusters of 12 incidents (within 150 m of their centres)
    in a city near 87.6 W 41.9 N, two kilometres or more apart, and 30
    incidents scattered over the city."""
    rng = np.random.default_rng(21)
    centres = [(-87.700, 41.830), (-87.655, 41.862), (-87.610, 41.840), (-87.690, 41.905),
               (-87.630, 41.915), (-87.585, 41.885), (-87.660, 41.955)]
    rows = []
    for c, (lon, lat) in enumerate(centres):
        for _ in range(12):
            r, a = 150.0 * math.sqrt(rng.uniform()), rng.uniform(0, 360)
            x, y = fwd(lon, lat, a, r)
            rows.append((round(x, 6), round(y, 6), c + 1))
    while len(rows) < 7 * 12 + 30:
        x, y = -87.72 + rng.uniform() * 0.16, 41.82 + rng.uniform() * 0.15
        if all(dist(x, y, lon, lat) > 900.0 for lon, lat in centres) and \
                all(dist(x, y, r[0], r[1]) > 900.0 for r in rows[7 * 12:]):
            rows.append((round(x, 6), round(y, 6), 0))
    lon = [r[0] for r in rows]
    lat = [r[1] for r in rows]
    d = [dist(lon[i], lat[i], lon[j], lat[j]) for i in range(len(rows)) for j in range(i + 1, len(rows))]
    east = dist(min(lon), 41.885, max(lon), 41.885)
    print(f"// STAC set: {len(rows)} incidents, east-west span {east!r} m at 41.885 N, "
          f"closest pair {min(d)!r} m")
    for c in range(1, 8):
        members = [r for r in rows if r[2] == c]
        far = max(dist(a[0], a[1], b[0], b[1]) for a in members for b in members)
        print(f"//   cluster {c}: widest pair {far!r} m")
    # The copy's box: the incidents in PROJ's aeqd about the program's centre.
    clon, clat = program_centre(lon, lat)
    aeqd = Proj(proj='aeqd', lon_0=clon, lat_0=clat, R=R)
    x, y = aeqd(lon, lat)
    print(f"// STAC copy: centre {clon!r}, {clat!r}; box {min(x)!r}, {min(y)!r} to {max(x)!r}, {max(y)!r}")
    # A reference grid's box from -87.75, 41.80 to -87.55, 42.00: its sides
    # densely sampled in the same projection.
    t = np.linspace(0.0, 1.0, 2001)
    glon = np.concatenate([-87.75 + 0.2 * t, -87.75 + 0.2 * t, np.full_like(t, -87.75), np.full_like(t, -87.55)])
    glat = np.concatenate([np.full_like(t, 41.80), np.full_like(t, 42.00), 41.80 + 0.2 * t, 41.80 + 0.2 * t])
    gx, gy = aeqd(glon, glat)
    print(f"// grid box {gx.min()!r}, {gy.min()!r} to {gx.max()!r}, {gy.max()!r}")
    return rows


def write_fixtures(chicago, stac):
    walk_path = os.path.join(ROOT, 'tests', 'routines', 'spacetime', 'fixtures', 'walk_lonlat.txt')
    os.makedirs(os.path.dirname(walk_path), exist_ok=True)
    with open(walk_path, 'w') as out:
        out.write("ID,LON,LAT,WEIGHT,INTENSITY,DAY\n")
        for i, e in enumerate(chicago):
            out.write(f"{i + 1},{e[0]:.6f},{e[1]:.6f},1,1,{e[2]:g}\n")
    stac_path = os.path.join(ROOT, 'tests', 'routines', 'hotspots', 'fixtures', 'stac_lonlat.txt')
    with open(stac_path, 'w') as out:
        out.write("ID,LON,LAT,WEIGHT,INTENSITY,CLUSTER\n")
        for i, r in enumerate(stac):
            out.write(f"{i + 1},{r[0]:.6f},{r[1]:.6f},1,1,{r[2]}\n")
    print("wrote", walk_path, stac_path)


if __name__ == '__main__':
    destinations()
    projections()
    chicago = walks()
    stac = stac_clusters()
    if len(sys.argv) > 1 and sys.argv[1] == 'fixtures':
        write_fixtures(chicago, stac)
