#!/usr/bin/python3
"""The table of the vectorised exponential of the MCMC density passes
(routines/regression/McmcExp.cpp): for k = 0 .. 127, 2^(k/128) ~ H (1 + T)
with H the double nearest 2^(k/128) and T the double nearest (2^(k/128) - H)
/ H, stored as the bits of T and the bits of H less k << 45 (the exponent
the reduction adds back). The same table as the C library's exponential, so
that the vectorised one gives its results bit for bit. Prints the C++
initialiser; mpmath at 300 bits."""
import struct

from mpmath import mp, mpf, power

mp.prec = 300


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


entries = []
for k in range(128):
    exact = power(2, mpf(k) / 128)
    h = float(exact)
    t = float((exact - mpf(h)) / mpf(h))
    entries += [bits(t), (bits(h) - (k << 45)) % 2**64]
for i in range(0, len(entries), 4):
    print("    " + ", ".join("0x%016x" % e for e in entries[i:i + 4]) + ",")
