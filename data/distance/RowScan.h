#pragma once
// Scans of a row of values (distances) for the routines that consume rows:
// counts and positions of the values within a limit, and coincidences. The
// loops are plain compares summed over the row, without a branch per value,
// built like the distance kernels for the baseline, AVX2 and AVX-512 and run
// at the level the distance kernels use (CurrentRowKernelLevel). The results
// are those of the obvious loop over the values one by one (a NaN is never
// within a limit and never equal).
#include <cstddef>
#include <cstdint>

// The number of values v[k] <= limit, k < n.
std::size_t CountAtMost(const double* v, std::size_t n, double limit);
// The number of values v[k] == value, k < n.
std::size_t CountEqual(const double* v, std::size_t n, double value);
// The first k < n with v[k] == value, or n when there is none.
std::size_t FindEqual(const double* v, std::size_t n, double value);
// The positions k < n with v[k] <= limit, ascending, into out (room for n
// positions in the worst case); returns their number.
std::size_t PositionsAtMost(const double* v, std::size_t n, double limit, std::uint32_t* out);
