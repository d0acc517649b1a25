/*
 * Supplies a static list that callers can walk to its null end.
 */
#include "routines/interpolation/KernelFunctions.h"

const char* const* GetKernelNames()
{
    static const char* const names[] = {"Normal", "Uniform", "Quartic", "Triangular", "Negative exponential", nullptr};
    return names;
}
