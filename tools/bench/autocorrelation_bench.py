#!/usr/bin/python3
"""Peer timings for the global autocorrelation benchmarks (bench/bench_autocorrelation.cpp):
a numpy row-block computation of Moran's I and Geary's C with their z values (1 / d weights),
and of the Getis-Ord general G with permutation runs, on the same clustered points.

Run: /usr/bin/python3 tools/bench/autocorrelation_bench.py   (one thread: OMP/BLAS pinned to 1)
     /usr/bin/python3 tools/bench/autocorrelation_bench.py correlogram   (the three correlograms, 99 runs)
It prints the peer's time per size and the statistics, which the C++ benchmark reproduces.
"""
import os
os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import sys
import time
import resource
import numpy as np

MASK = (1 << 64) - 1


def splitmix(state):
    state = (state + 0x9E3779B97F4A7C15) & MASK
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return state, z ^ (z >> 31)


def clustered_points(n, seed=2026):
    """The benchmark's points: 12 clusters in a 100,000 ft square, offsets within 4,000 ft."""
    s = seed
    centres = []
    for _ in range(12):
        s, a = splitmix(s)
        s, b = splitmix(s)
        centres.append((a / 2**64 * 100000.0, b / 2**64 * 100000.0))
    xs = np.empty(n)
    ys = np.empty(n)
    zs = np.empty(n)
    for i in range(n):
        cx, cy = centres[i % 12]
        s, a = splitmix(s)
        s, b = splitmix(s)
        s, c = splitmix(s)
        xs[i] = cx + (a / 2**64 - 0.5) * 8000.0
        ys[i] = cy + (b / 2**64 - 0.5) * 8000.0
        zs[i] = 1.0 + (i % 12) % 4 + c / 2**64 * 5.0
    return xs, ys, zs


def moran_geary(x, y, z, block=256):
    n = len(z)
    dev = z - z.mean()
    A2 = (dev ** 2).sum()
    A4 = (dev ** 4).sum()
    S0 = 0.0; S1 = 0.0; D = 0.0; N = 0.0; CN = 0.0
    for b in range(0, n, block):
        e = min(n, b + block)
        d = np.sqrt((x[b:e, None] - x[None, :]) ** 2 + (y[b:e, None] - y[None, :]) ** 2)
        with np.errstate(divide="ignore"):
            w = 1.0 / d
        w[~np.isfinite(w)] = 0.0
        rows = w.sum(axis=1)
        S0 += rows.sum()
        S1 += (w * w).sum()
        D += (rows ** 2).sum()
        N += (dev[b:e] * (w @ dev)).sum()
        CN += (w * (z[b:e, None] - z[None, :]) ** 2).sum()
    W = S0 / 2; SW = S1 / 2; Nh = N / 2
    I = n * Nh / (W * A2)
    E = -1.0 / (n - 1)
    VN = (n * n * SW + 3 * W * W - n * D) / ((n * n - 1) * W * W)
    ZN = (I - E) / np.sqrt(VN)
    b2 = A4 / ((np.sqrt(A2 / n)) ** 4 * n)
    VR = (n * ((n * n - 3 * n + 3) * SW + 3 * W * W - n * D) - b2 * ((n * n - n) * SW + 6 * W * W - 2 * n * D)) / (
        (n - 1) * (n - 2) * (n - 3) * W * W)
    ZR = (I - E) / np.sqrt(VR)
    C = (n - 1) * CN / (2 * S0 * A2)
    V = (4 * (n - 1) * (D + S1) - 4 * S0 * S0) / (2 * (n + 1) * S0 * S0)
    ZC = (C - 1) / np.sqrt(abs(V))
    return I, ZN, ZR, C, ZC


def general_g(x, y, z, s, runs, rng, block=256):
    n = len(z)
    def one(zz, counts):
        swz = 0.0
        cnt = np.zeros(n) if counts else None
        for b in range(0, n, block):
            e = min(n, b + block)
            d = np.sqrt((x[b:e, None] - x[None, :]) ** 2 + (y[b:e, None] - y[None, :]) ** 2)
            m = d <= s
            m[np.arange(e - b), np.arange(b, e)] = False
            swz += (zz[b:e] * (m @ zz)).sum()
            if counts:
                cnt[b:e] = m.sum(axis=1)
        sz = zz.sum() ** 2 - (zz ** 2).sum()
        return swz / sz, cnt
    g, cnt = one(z, True)
    sims = []
    for _ in range(runs):
        sims.append(one(rng.permutation(z), False)[0])
    return g, cnt.sum(), sims


def correlogram(x, y, z, kind, intervals, runs, rng, block=256):
    """Bands of one correlogram (cumulative, 1 / d weights) for the data and `runs` permutations:
    per pass, row blocks of distances, their bins and the per-bin sums (numpy bincount)."""
    n = len(z)
    dmax = 0.0
    for b in range(0, n, block):
        e = min(n, b + block)
        d = np.sqrt((x[b:e, None] - x[None, :]) ** 2 + (y[b:e, None] - y[None, :]) ** 2)
        dmax = max(dmax, d.max())
    width = dmax / intervals
    def one(zz):
        dev = zz - zz.mean()
        var = (dev ** 2).mean() if kind == 0 else (dev ** 2).sum() / (n - 1)
        term = np.zeros(intervals + 1); weight = np.zeros(intervals + 1)
        for b in range(0, n, block):
            e = min(n, b + block)
            d = np.sqrt((x[b:e, None] - x[None, :]) ** 2 + (y[b:e, None] - y[None, :]) ** 2)
            bins = np.where(d == 0, 0, np.minimum(np.ceil(d / width), intervals)).astype(np.int64)
            off = np.ones_like(d, dtype=bool)
            off[np.arange(e - b), np.arange(b, e)] = False
            with np.errstate(divide="ignore"):
                w = 1.0 / d
            w[~np.isfinite(w)] = 0.0
            if kind == 0:
                t = dev[b:e, None] * dev[None, :] * w / var
            elif kind == 1:
                t = (zz[b:e, None] - zz[None, :]) ** 2 * w / var
            else:
                t = zz[b:e, None] * zz[None, :]
                w = np.ones_like(d)
            term += np.bincount(bins[off], weights=t[off], minlength=intervals + 1)
            weight += np.bincount(bins[off], weights=w[off], minlength=intervals + 1)
        ct = np.cumsum(term); cw = np.cumsum(weight)
        if kind == 2:
            return ct / (zz.sum() ** 2 - (zz ** 2).sum())
        return ct / ((2.0 if kind == 1 else 1.0) * cw)
    real = one(z)
    sims = [one(rng.permutation(z)) for _ in range(runs)]
    return real, sims


def main():
    if sys.argv[1:2] == ["correlogram"]:
        rng = np.random.default_rng(1)
        x, y, z = clustered_points(5000)
        for kind in (0, 1, 2):
            t = time.perf_counter()
            real, _ = correlogram(x, y, z, kind, 10, 99, rng)
            el = time.perf_counter() - t
            print(f"correlogram kind={kind} n=5000 N=10 runs=99: {el*1000:.0f} ms  band1={real[1]:.12g} band10={real[10]:.12g}")
        return
    sizes = [int(a) for a in sys.argv[1:]] or [5000, 20000]
    for n in sizes:
        x, y, z = clustered_points(n)
        t = time.perf_counter()
        I, ZN, ZR, C, ZC = moran_geary(x, y, z)
        el = time.perf_counter() - t
        print(f"moran+geary n={n}: {el*1000:.1f} ms  I={I:.12g} ZN={ZN:.12g} ZR={ZR:.12g} C={C:.12g} ZC={ZC:.12g}")
    rng = np.random.default_rng(1)
    for n, runs in ((10000, 19), (20000, 0)):
        x, y, z = clustered_points(n)
        t = time.perf_counter()
        g, w, _ = general_g(x, y, z, 2000.0, runs, rng)
        el = time.perf_counter() - t
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
        print(f"general G n={n} runs={runs}: {el*1000:.1f} ms  G={g:.12g} W={w:.0f} peak RSS so far {peak:.0f} MB")


if __name__ == "__main__":
    main()
