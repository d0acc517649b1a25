#!/usr/bin/python3
"""Tests the deviates that tests/mle draws at fixed seeds (written to
<build>/mle_samples by MleRandom.DeviatesFollowTheirDistributions) with
scipy.stats.kstest, and the Poisson generators with a chi-square test.

Usage: /usr/bin/python3 tools/verify/mle_random_kstest.py [build dir]
Prints the statistic and p-value of each sample.
"""
import os
import sys

import numpy as np
import scipy.stats as st

folder = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "build", "mle_samples")
lam, p = 1.7, 1.3
ks = {
    "normal_polar": st.norm(loc=2.0, scale=3.0).cdf,
    "normal_ratio": st.norm.cdf,
    "gamma_0.5": st.gamma(0.5).cdf,
    "gamma_3.7": st.gamma(3.7).cdf,
    "gamma_20": st.gamma(20.0).cdf,
    "gamma_fishman_2.5": st.gamma(2.5).cdf,
    "gamma_int_7": st.gamma(7).cdf,
    "gamma_rate": st.gamma(3.0, scale=0.5).cdf,
    "weibull": st.weibull_min(c=p, scale=1 / lam).cdf,
    "weibull_from": lambda x: 1 - st.weibull_min(c=p, scale=1 / lam).sf(x) / st.weibull_min(c=p, scale=1 / lam).sf(0.4),
    "weibull_het": lambda x: 1 - (1 + 0.5 * (lam * np.asarray(x)) ** p) ** (-1 / 0.5),
    "logistic": st.logistic.cdf,
}
for name, cdf in ks.items():
    x = np.loadtxt(os.path.join(folder, name + ".txt"))
    r = st.kstest(x, cdf)
    print(f"{name:20s} n={len(x)} D={r.statistic:.5f} p={r.pvalue:.4f}")
for name, mean in [("poisson_mult_4", 4), ("poisson_dev_4", 4), ("poisson_mult_30", 30), ("poisson_dev_30", 30)]:
    x = np.loadtxt(os.path.join(folder, name + ".txt")).astype(int)
    lo, hi = int(st.poisson.ppf(0.001, mean)), int(st.poisson.ppf(0.999, mean))
    obs = [np.sum(x < lo)] + [np.sum(x == k) for k in range(lo, hi + 1)] + [np.sum(x > hi)]
    exp = [st.poisson.cdf(lo - 1, mean)] + [st.poisson.pmf(k, mean) for k in range(lo, hi + 1)] + [st.poisson.sf(hi, mean)]
    exp = np.array(exp) * len(x)
    keep = exp > 0
    obs, exp = np.array(obs)[keep], exp[keep]
    r = st.chisquare(obs, exp)
    print(f"{name:20s} n={len(x)} chi2={r.statistic:.2f} df={len(obs) - 1} p={r.pvalue:.4f}")
