#include "routines/common/KernelParams.h"

namespace {
const char* const kCalculationNames[] = {"Absolute Densities", "Relative densities", "Probabilities", nullptr};
const char* const kBandwidthNames[] = {"Adaptive", "Fixed Interval", "Variable Interval", nullptr};
const char* const kFixedBandwidthNames[] = {"Adaptive", "Fixed Interval", nullptr};
} // namespace

const char* const* GetBandwidthNames(bool variable)
{
    return variable ? kBandwidthNames : kFixedBandwidthNames;
}

const char* const* GetDensityCalculationNames()
{
    return kCalculationNames;
}

const char* KernelCalculationName(DensityCalculation calculation)
{
    const int code = static_cast<int>(calculation);
    return code >= 0 && code < 3 ? kCalculationNames[code] : "Unknown";
}
