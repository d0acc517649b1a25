#!/usr/bin/python3
"""Reference values for the centrography routines' tests
(tests/routines/description/CentrographyTest.cpp), computed independently
with numpy and scipy on the same small fixtures:

- weighted means, standard deviations (W - 1), geometric and harmonic means,
  the standard distance (W - 2);
- the standard deviational ellipse from the eigenvalues of the weighted
  covariance (axes sqrt(2 lambda / (W - 2)));
- the centre of minimum distance by Weiszfeld's iteration, checked against
  scipy.optimize.minimize of the weighted sum of distances;
- medians (numpy.median);
- circular means (scipy.stats.circmean) and circular variances;
- bearings about an origin, the mean point and the triangulation;
- the convex hull (scipy.spatial.ConvexHull).

The program's own angle constant (0.01745328251994) and Earth radius are used
for spherical distances so that the figures agree to many digits.
The example incidents and the workbook session's Jet table (examples/)
close the list.
Run: /usr/bin/python3 tools/verify/centrography_reference.py
"""
import math

import numpy as np
from scipy import optimize, stats
from scipy.spatial import ConvexHull

D2R = 0.01745328251994
R2D = 57.29581234117545
EARTH = 6367449.783330617
FEET_PER_METRE = 3.280839895013123

# x, y, weight, intensity
PROJECTED = np.array([
    [100.0, 200.0, 1.0, 2.0],
    [150.0, 260.0, 2.0, 1.0],
    [300.0, 180.0, 1.0, 1.0],
    [220.0, 400.0, 3.0, 1.0],
    [180.0, 330.0, 1.0, 1.5],
    [400.0, 350.0, 1.0, 1.0],
    [260.0, 120.0, 2.0, 2.0],
    [330.0, 280.0, 1.0, 1.0],
])
# Western longitudes, northern latitudes, unweighted.
SPHERICAL = np.array([
    [-95.36, 29.76, 1, 1],
    [-95.40, 29.70, 1, 1],
    [-95.30, 29.80, 1, 1],
    [-95.45, 29.78, 1, 1],
    [-95.33, 29.65, 1, 1],
    [-95.38, 29.74, 1, 1],
])
# Directions (degrees) and distances.
DIRECTIONS = np.array([[350.0, 2.0], [10.0, 1.0], [20.0, 4.0], [340.0, 3.0], [30.0, 1.5]])


def lon_rad(v):
    return (v + 360.0 if v < 0 else v) * D2R


def great_circle(x1, y1, x2, y2):
    s1 = math.sin((lon_rad(x2) - lon_rad(x1)) * 0.5)
    s2 = math.sin((y2 * D2R - y1 * D2R) * 0.5)
    h = min(1.0, s1 * s1 * math.cos(y2 * D2R) * math.cos(y1 * D2R) + s2 * s2)
    return 2.0 * math.asin(math.sqrt(h)) * EARTH


def euclid(x1, y1, x2, y2):
    return math.hypot(x2 - x1, y2 - y1)


def geometric(v, w):
    nz = v != 0
    if (v[nz] > 0).all():
        return math.exp(np.sum(w[nz] * np.log(v[nz])) / w.sum())
    if (v[nz] < 0).all():
        return -math.exp(np.sum(w[nz] * np.log(-v[nz])) / w.sum())
    return None


def mcsd(data, dist):
    x, y, w = data[:, 0], data[:, 1], data[:, 2] * data[:, 3]
    W = w.sum()
    mx, my = np.average(x, weights=w), np.average(y, weights=w)
    sdx = math.sqrt(np.sum(w * (x - mx) ** 2) / (W - 1))
    sdy = math.sqrt(np.sum(w * (y - my) ** 2) / (W - 1))
    d = np.array([dist(a, b, mx, my) for a, b in zip(x, y)])
    sdd = math.sqrt(np.sum(w * d * d) / (W - 2))
    # scipy's weighted harmonic mean needs positive values: use it when it can.
    hmx = stats.hmean(x, weights=w) if (x > 0).all() else W / np.sum(w / x)
    hmy = stats.hmean(y, weights=w) if (y > 0).all() else W / np.sum(w / y)
    return dict(meanX=mx, meanY=my, W=W, sdX=sdx, sdY=sdy, gmX=geometric(x, w), gmY=geometric(y, w),
                hmX=hmx, hmY=hmy, sdd=sdd)


def ellipse(data, spherical):
    x, y, w = data[:, 0], data[:, 1], data[:, 2] * data[:, 3]
    W = w.sum()
    mx, my = np.average(x, weights=w), np.average(y, weights=w)
    dx, dy = x - mx, y - my
    if spherical:
        dx = np.cos((y + my) / 2 * D2R) * dx * METRES_PER_DEGREE
        dy = dy * METRES_PER_DEGREE
    cov = np.array([[np.sum(w * dx * dx), np.sum(w * dx * dy)], [np.sum(w * dx * dy), np.sum(w * dy * dy)]])
    values, vectors = np.linalg.eigh(cov)
    out = {}
    for k in range(2):
        vx, vy = vectors[:, k]
        theta = math.atan2(-vy, vx) % math.pi  # clockwise from the x axis
        if theta >= math.pi / 2:
            theta -= math.pi / 2
            key = 'sY'
        else:
            key = 'sX'
        out[key] = math.sqrt(2.0 * values[k] / (W - 2))
        if key == 'sX':
            out['angle'] = theta * R2D
    if 'angle' not in out:
        # Both eigenvectors fell in the second quarter: the one along x + 90 is Y.
        out['angle'] = (math.atan2(-vectors[1, 0], vectors[0, 0]) % (math.pi / 2)) * R2D
    return out


def weiszfeld(data, dist):
    x, y, w = data[:, 0], data[:, 1], data[:, 2]
    cx, cy = np.average(x, weights=w), np.average(y, weights=w)
    dX = dY = 1e-6
    k = 0
    while (dX >= 1e-6 or dY >= 1e-6) and k < 50:
        k += 1
        d = np.array([max(dist(a, b, cx, cy), 0.001) for a, b in zip(x, y)])
        f = w / d
        nx, ny = np.sum(f * x) / f.sum(), np.sum(f * y) / f.sum()
        dX, dY = abs(nx - cx), abs(ny - cy)
        cx, cy = nx, ny
    best = optimize.minimize(lambda c: sum(wi * dist(a, b, c[0], c[1]) for a, b, wi in zip(x, y, w)), [cx, cy],
                             method='Nelder-Mead', options=dict(xatol=1e-9, fatol=1e-12))
    return dict(x=cx, y=cy, iterations=k, dX=dX, dY=dY, scipyX=best.x[0], scipyY=best.x[1])


def normalise(angle):
    while angle < 0:
        angle += 360
    angle = math.ceil(angle * 1000) * 0.001
    while angle >= 360:
        angle -= 360
    return angle


def directional(angles, distances):
    t = np.asarray(angles) * D2R
    d = np.asarray(distances)
    n = len(t)
    a = normalise(math.atan2(np.sin(t).sum(), np.cos(t).sum()) * R2D)
    # scipy's circular mean (exact pi) agrees to the rounding of the angle.
    scipy_a = math.degrees(stats.circmean(np.radians(angles), high=2 * math.pi))
    var = 1 - math.hypot(np.sin(t).sum(), np.cos(t).sum()) / n
    b = normalise(math.atan2(np.sum(d * np.sin(t)), np.sum(d * np.cos(t))) * R2D)
    varw = 1 - math.hypot(np.sum(d * np.sin(t)), np.sum(d * np.cos(t))) / d.sum()
    return dict(angle=a, scipyAngle=scipy_a, variance=var, wAngle=b, wVariance=varw, meanDistance=d.mean())


def bearings(data, ox, oy):
    angles, dists = [], []
    for x, y in data[:, :2]:
        east, north = abs(x - ox), abs(y - oy)
        if east == 0 and north == 0:
            continue
        if x < ox:
            east = -east
        if y < oy:
            north = -north
        angles.append(90.0 - math.atan2(north, east) * R2D)
        dists.append(math.hypot(x - ox, y - oy) / FEET_PER_METRE)
    return angles, dists


def mean_point(ox, oy, r, md):
    p = (90 - r) * D2R
    return ox + math.cos(p) * md * FEET_PER_METRE, oy + math.sin(p) * md * FEET_PER_METRE


def triangulate(x1, y1, l, x2, y2, u):
    if l == u:
        return 2, l
    if x1 == l[0] or u[0] == x2:
        return 1, None
    m1 = (l[1] - y1) / (l[0] - x1)
    m2 = (y2 - u[1]) / (x2 - u[0])
    b1, b2 = y1 - m1 * x1, y2 - m2 * x2
    if m1 == m2:
        return (3 if b1 == b2 else 4), ((l[0] + u[0]) / 2, (l[1] + u[1]) / 2)
    tx = (b2 - b1) / (m1 - m2)
    return 0, (tx, tx * m1 + b1)


METRES_PER_DEGREE = None


def main():
    global METRES_PER_DEGREE
    # The ellipse's metres per degree (data/geometry/StdDevEllipse.cpp).
    METRES_PER_DEGREE = 111132.9
    print('projected mcsd', mcsd(PROJECTED, euclid))
    print('spherical mcsd', mcsd(SPHERICAL, great_circle))
    print('projected ellipse', ellipse(PROJECTED, False))
    print('spherical ellipse', ellipse(SPHERICAL, True))
    print('projected mcmd', weiszfeld(PROJECTED, euclid))
    print('spherical mcmd', weiszfeld(SPHERICAL, great_circle))
    print('medians', np.median(PROJECTED[:, 0]), np.median(PROJECTED[:, 1]))
    print('directions', directional(DIRECTIONS[:, 0], DIRECTIONS[:, 1]))
    # Coordinate data in feet about the lower-left corner, the upper-right
    # corner and a given point (250, 250).
    x0, y0 = PROJECTED[:, 0].min(), PROJECTED[:, 1].min()
    x1, y1 = PROJECTED[:, 0].max(), PROJECTED[:, 1].max()
    res = {}
    for name, (ox, oy) in dict(lower=(x0, y0), upper=(x1, y1), given=(250.0, 250.0)).items():
        a, d = bearings(PROJECTED, ox, oy)
        r = directional(a, d)
        r['point'] = mean_point(ox, oy, r['angle'], r['meanDistance'])
        r['wPoint'] = mean_point(ox, oy, r['wAngle'], r['meanDistance'])
        res[name] = r
        print('bearings', name, r)
    print('triangulated', triangulate(x0, y0, res['lower']['point'], x1, y1, res['upper']['point']))
    print('triangulated weighted', triangulate(x0, y0, res['lower']['wPoint'], x1, y1, res['upper']['wPoint']))
    hull = ConvexHull(PROJECTED[:, :2])
    print('hull', [tuple(PROJECTED[i, :2]) for i in hull.vertices])
    # Spherical data about the lower-left corner: bearings from great-circle
    # legs, the mean point moved in metres and carried back to degrees.
    cx, cy = SPHERICAL[:, 0].min(), SPHERICAL[:, 1].min()
    angles, dists = [], []
    for x, y in SPHERICAL[:, :2]:
        east, north = great_circle(x, y, cx, y), great_circle(x, y, x, cy)
        if east == 0 and north == 0:
            continue
        east = -east if x < cx else east
        north = -north if y < cy else north
        angles.append(90.0 - math.atan2(north, east) * R2D)
        dists.append(great_circle(x, y, cx, cy))
    r = directional(angles, dists)
    p = (90 - r['angle']) * D2R
    ox, oy = math.cos(p) * r['meanDistance'], math.sin(p) * r['meanDistance']
    lat = cy + oy * 8.998235446029034e-06
    lon = cx + ox / (math.cos(lat * D2R) * 6366707.019494 * 6.2831854 / 360.0)
    print('spherical bearings lower', r, 'point', (lon, lat))
    # The example incidents of examples/ (the first run's figures).
    import os
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples', 'incidents.txt')
    table = np.loadtxt(path, delimiter=',', skiprows=1)
    example = np.column_stack([table[:, 1], table[:, 2], table[:, 3], table[:, 4]])
    print('examples mcsd', mcsd(example, euclid))
    print('examples hull vertices', len(ConvexHull(example[:, :2]).vertices))
    print('examples medians', np.median(example[:, 0]), np.median(example[:, 1]))
    # The workbook session's Jet table (examples/assets.txt: Cost as X,
    # Warranty as Y, as mdb-export reads them), unweighted.
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'examples', 'assets.txt')
    table = np.loadtxt(path, delimiter=',', skiprows=1)
    assets = np.column_stack([table[:, 0], table[:, 1], np.ones(len(table)), np.ones(len(table))])
    with np.errstate(divide='ignore'):  # a Warranty of 0: no harmonic mean of Y
        print('assets mcsd', mcsd(assets, euclid))
    print('assets ellipse', ellipse(assets, False))
    print('assets mcmd', weiszfeld(assets, euclid))
    print('assets medians', np.median(assets[:, 0]), np.median(assets[:, 1]))
    print('assets hull vertices', len(ConvexHull(assets[:, :2]).vertices))


if __name__ == '__main__':
    main()
