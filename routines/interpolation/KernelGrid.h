#pragma once
// The Normal kernel with one fixed bandwidth over a regular grid of projected
// data measured with the direct (Euclidean) distance: exp(-(dx^2 + dy^2) a)
// is the product of a column factor exp(-dx^2 a) and a row factor
// exp(-dy^2 a), so the estimates of all cells are one matrix product of the
// points' row factors and column factors (computed in blocks of points, on
// several threads). The numbers are those of KernelEstimate to rounding.
//
// No Qt here.
#include <vector>

// estimates[r * columns + c] = KernelEstimate(Normal) at (xs[c], ys[r]) over
// the n points (px, py, multipliers m, none: 1) with bandwidth h and divisor
// u. threads: the number of workers (0 or less: the processors).
void SeparableNormalGrid(const std::vector<double>& columnX, const std::vector<double>& rowY, int n, const double* px,
                         const double* py, const double* m, double h, double u, int threads,
                         std::vector<double>& estimates);
