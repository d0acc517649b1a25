#pragma once
// The kernel functions the density estimators share.

// The kernel names in code order ("Normal", "Uniform", "Quartic",
// "Triangular", "Negative exponential"), then a null pointer; the kernel code
// of a name is its index. The list is static and not owned by the caller.
const char* const* GetKernelNames();
