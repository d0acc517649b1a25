#pragma once
// The kernel and its bandwidth as every kernel density estimate is given
// them: the single and dual estimates, the interpolated head-bang, the
// decay-curve calibration and the risk-adjusted clustering all choose a
// kernel, an adaptive bandwidth (a minimum sample size) or a fixed one (an
// interval in a unit) and the unit the densities are given per.
//
// No Qt here.
#include "data/UnitNames.h"
#include "routines/common/KernelFunctions.h"

// The kernel types, in the order of GetKernelNames().
enum class KernelType : int {
    Normal = KERNEL_NORMAL,
    Uniform = KERNEL_UNIFORM,
    Quartic = KERNEL_QUARTIC,
    Triangular = KERNEL_TRIANGULAR,
    NegativeExponential = KERNEL_NEGATIVE_EXPONENTIAL,
};

// How the bandwidth is chosen: by the minimum sample size around each cell,
// one fixed interval, or (the dual estimate) an interval of each file.
enum class Bandwidth : int { Adaptive = 0, Fixed = 1, Variable = 2 };

// "Adaptive", "Fixed Interval" (and "Variable Interval" with variable) and a
// null pointer.
const char* const* GetBandwidthNames(bool variable);

// What the densities of one estimate are given as.
enum class DensityCalculation : int { Absolute = 0, Relative = 1, Probabilities = 2 };

// "Absolute Densities", "Relative densities", "Probabilities" and a null
// pointer; KernelCalculationName gives one of them, "Unknown" outside.
const char* const* GetDensityCalculationNames();
const char* KernelCalculationName(DensityCalculation calculation);

// The kernel block of an estimate.
struct CKernelSettings {
    KernelType kernel = KernelType::Normal;
    Bandwidth bandwidth = Bandwidth::Adaptive;
    // The adaptive bandwidth's minimum sample size.
    double minSample = 100.0;
    // The fixed bandwidth and its unit.
    double interval = 1.0;
    MeasureUnit intervalUnit = MeasureUnit::Miles;
    // The densities are points per this unit (or its square).
    MeasureUnit outUnit = MeasureUnit::Miles;

    bool IsFixed() const { return bandwidth != Bandwidth::Adaptive; }
};
