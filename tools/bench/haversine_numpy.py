#!/usr/bin/python3
"""numpy's vectorised haversine on the locations that
`bench_distance_rows --export DIR` writes (DIR/haversine_100000.f64: the
longitudes, then the latitudes, as raw doubles): 16 rows against all
locations, repeated, the way `bench_distance_rows --rows FILE REPEAT` runs the
great-circle rows. The terms of each location (radians, the cosine of the
latitude) are computed once, as ours are; one thread (numpy's ufuncs run on
one). Prints the same line as ours. With "plain" after REPEAT, the formula
as written plainly (the cosines of all latitudes again in every row, a new
array for every step), as tools/bench/kernels_bench.py has it.

    /usr/bin/python3 tools/bench/haversine_numpy.py /tmp/rows/haversine_100000.f64 100
    /usr/bin/python3 tools/bench/haversine_numpy.py /tmp/rows/haversine_100000.f64 100 plain
"""
import sys
import time

import numpy as np

R, D2R = 6367449.783330617, 0.01745328251994
ROWS = 16


def main():
    path = sys.argv[1]
    repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    plain = len(sys.argv) > 3 and sys.argv[3] == "plain"
    xy = np.fromfile(path).reshape(2, -1)
    n = xy.shape[1]
    start = time.perf_counter()
    lon = np.where(xy[0] < 0, xy[0] + 360.0, xy[0]) * D2R
    lat = xy[1] * D2R
    cos_lat = np.cos(lat)
    out = np.empty(n)
    s1 = np.empty(n)
    s2 = np.empty(n)
    total, best = 0.0, float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        for r in range(ROWS):
            if plain:
                a = np.sin((lon - lon[r]) * 0.5)
                b = np.sin((lat - lat[r]) * 0.5)
                h = np.minimum(1.0, a * a * np.cos(lat) * np.cos(lat[r]) + b * b)
                np.multiply(2.0 * R, np.arcsin(np.sqrt(h)), out=out)
                total += out[n // 2]
                continue
            # h = sin^2(dlon / 2) cos(lat1) cos(lat2) + sin^2(dlat / 2), d = 2 R asin(sqrt(min(h, 1)))
            np.subtract(lon, lon[r], out=s1)
            s1 *= 0.5
            np.sin(s1, out=s1)
            s1 *= s1
            s1 *= cos_lat
            s1 *= cos_lat[r]
            np.subtract(lat, lat[r], out=s2)
            s2 *= 0.5
            np.sin(s2, out=s2)
            s2 *= s2
            s1 += s2
            np.minimum(s1, 1.0, out=s1)
            np.sqrt(s1, out=s1)
            np.arcsin(s1, out=s1)
            np.multiply(s1, 2.0 * R, out=out)
            total += out[n // 2]
        best = min(best, time.perf_counter() - t0)
    elapsed = time.perf_counter() - start
    print("great-circle rows (numpy %s%s): %d x %d pairs, %d times: %.1f ms in all, best %.3f ms (%.0f M pairs/s); check %.6f"
          % (np.__version__, ", plain" if plain else "", ROWS, n, repeat, elapsed * 1e3, best * 1e3, ROWS * n / best / 1e6, total))


if __name__ == "__main__":
    main()
