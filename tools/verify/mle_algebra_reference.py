#!/usr/bin/python3
"""Reference values for the numerical library's algebra tests (tests/mle).

Run with /usr/bin/python3 (numpy, scipy). Prints the values that the tests
keep, as C++ initialiser lists, with 17 significant digits.
"""
import struct

import numpy as np
import scipy.linalg as sl
from scipy.linalg.blas import dnrm2


def arr(name, a):
    a = np.asarray(a, dtype=float).ravel()
    print(f"// {name}")
    print("{" + ", ".join(repr(float(x)) for x in a) + "}")


# Products, inverse and determinant.
A = np.array([[4.0, -2.0, 1.0], [3.0, 6.0, -4.0], [2.0, 1.0, 8.0]])
B = np.array([[1.0, 2.0], [0.0, 1.0], [5.0, -1.0]])
v = np.array([1.5, -2.0, 0.25])
arr("A*B", A @ B)
arr("A*v", A @ v)
arr("v*A", v @ A)
arr("inv(A)", np.linalg.inv(A))
print("// det(A)", repr(float(np.linalg.det(A))))
C = np.array([[0.0, 2.0, 1.0, 3.0], [1.0, 1.0, 0.0, 2.0], [4.0, -1.0, 2.0, 0.5], [2.0, 3.0, -1.0, 1.0]])
arr("inv(C)", np.linalg.inv(C))
print("// det(C)", repr(float(np.linalg.det(C))))
# A solved against right-hand sides B by Gauss-Jordan.
arr("solve(A,B)", np.linalg.solve(A, B))

# Norm against the reference BLAS.
for name, x in [
    ("(3,4)", [3.0, 4.0]),
    ("(1e-300,1e-300)", [1e-300, 1e-300]),
    ("(1e300,1e300,1e300)", [1e300, 1e300, 1e300]),
    ("(0,1e-300,2e-300,3,1e300,-2e300)", [0.0, 1e-300, 2e-300, 3.0, 1e300, -2e300]),
    ("(1e-310,-3e-310,5e-320)", [1e-310, -3e-310, 5e-320]),
    ("(1e-300,-3e-300,1.5)", [1e-300, -3e-300, 1.5]),
    ("(-1.25,2.5,0,7.75,-3)", [-1.25, 2.5, 0.0, 7.75, -3.0]),
]:
    print(f"// Norm{name} =", repr(float(dnrm2(np.array(x)))))

# Cholesky factor, solves and inverse of a positive definite H.
H = np.array([[6.0, 2.0, 1.0, -1.0], [2.0, 5.0, 2.0, 0.5], [1.0, 2.0, 4.0, 1.0], [-1.0, 0.5, 1.0, 3.0]])
b = np.array([1.0, -2.0, 3.0, 0.5])
L = sl.cholesky(H, lower=True)
arr("L", L)
arr("solve L y = b", sl.solve_triangular(L, b, lower=True))
arr("solve Lt x = b", sl.solve_triangular(L.T, b, lower=False))
arr("cho_solve(-b)", sl.cho_solve((L, True), -b))
arr("inv(L)", np.linalg.inv(L))
arr("inv(H)", np.linalg.inv(H))
arr("Lt L", L.T @ L)

# QR update: R (upper) + u v'.
R = np.array([[2.0, -1.0, 0.5], [0.0, 3.0, 1.0], [0.0, 0.0, 1.5]])
u = np.array([0.5, -1.0, 2.0])
w = np.array([1.0, 0.25, -0.75])
Q = np.eye(3)
Q1, R1 = sl.qr_update(Q, R, u, w)
arr("qr_update R", R1)
arr("(R+uv')'(R+uv')", (R + np.outer(u, w)).T @ (R + np.outer(u, w)))

# BFGS on H: H + yy'/y's - Hs s'H / s'Hs.
s = np.array([0.1, -0.2, 0.05, 0.3])
y = np.array([0.7, -0.5, 0.4, 1.1])
Hs = H @ s
arr("BFGS(H)", H + np.outer(y, y) / (y @ s) - np.outer(Hs, Hs) / (s @ Hs))

# Record bytes.
print("// Matrix 2x3 record:", struct.pack("<iI6dII", 2, 56, 1, 2, 3, 4, 5, 6, 2, 3).hex())
print("// DString AB record:", struct.pack("<iI2sI", 1, 6, b"AB", 2).hex())
