#!/usr/bin/python3
"""Journey-to-crime surfaces of the kernel fixture (tools/verify/kernel_reference.py:
twelve incidents in feet on the 10 x 8 grid of 100-foot cells), distances in
miles, for the five formulas with the page defaults, by numpy and scipy.stats
(tests/routines/interpolation/JtcTest.cpp keeps the values): the likelihood
of cells 0, 37 and 79, and the peak cell (1-based) with its likelihood."""
import math
import numpy as np
from scipy import stats

exec(open(__file__.replace('jtc_reference.py', 'kernel_reference.py')).read().split('def kernel')[0])
x = D / 5280.0
R = math.sqrt(6.2831854) / math.sqrt(2 * math.pi)  # the formulas' constant against scipy's
with np.errstate(divide='ignore', invalid='ignore'):
    surfaces = {
        0: 1.89 * np.exp(-0.06 * x),
        1: 29.5 * stats.norm.pdf(x, 4.2, 4.6) / R,
        2: np.where(x > 0, 8.6 * stats.lognorm.pdf(x * x, s=4.6, scale=math.exp(4.2)) / R, 0.0),
        3: np.maximum(0.0, 1.9 - 0.06 * x),
        4: np.where(x < 0.4, 13.8 * x / 0.4, 13.8 * np.exp(0.2 * 0.4) * np.exp(-0.2 * x)),
    }
for f, values in surfaces.items():
    s = values.sum(axis=1)
    peak = int(np.argmax(s))
    print(f"    {{{f}, {s[0]:.17g}, {s[37]:.17g}, {s[79]:.17g}, {peak + 1}, {s[peak]:.17g}}},")
