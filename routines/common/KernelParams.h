#pragma once
// The kernel and its bandwidth as every kernel density estimate is given
// them: the single and dual estimates, the interpolated head-bang, the
// decay-curve calibration and the risk-adjusted clustering all choose a
// kernel, an adaptive bandwidth (a minimum sample size) or a fixed one (an
// interval in a unit) and the unit the densities are given per.
//
// No Qt here.
#include <cstddef>
#include <string>
#include <utility>

#include "app/calc/SettingsFields.h"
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
// Its values, first to last.
constexpr std::pair<KernelType, KernelType> ChoicesOf(KernelType)
{
    return {KernelType::Normal, KernelType::NegativeExponential};
}

// How the bandwidth is chosen: by the minimum sample size around each cell,
// one fixed interval, or (the dual estimate) an interval of each file.
enum class Bandwidth : int { Adaptive = 0, Fixed = 1, Variable = 2 };
// Its values, first to last.
constexpr std::pair<Bandwidth, Bandwidth> ChoicesOf(Bandwidth)
{
    return {Bandwidth::Adaptive, Bandwidth::Variable};
}

// "Adaptive", "Fixed Interval" (and "Variable Interval" with variable) and a
// null pointer.
const char* const* GetBandwidthNames(bool variable);

// What the densities of one estimate are given as.
enum class DensityCalculation : int { Absolute = 0, Relative = 1, Probabilities = 2 };
// Its values, first to last.
constexpr std::pair<DensityCalculation, DensityCalculation> ChoicesOf(DensityCalculation)
{
    return {DensityCalculation::Absolute, DensityCalculation::Probabilities};
}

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

    // Whether the bandwidth is an interval (fixed or variable) rather than
    // adaptive; a bandwidth it does not know is refused (CRoutineRefusal),
    // not taken as either.
    bool IsFixed() const;
};

// The kernel block's rows in the field table of a record that holds it. The
// single and dual estimates, the risk-adjusted clustering's dialog and the
// decay-curve calibration's kernel dialog each save the block under a key
// prefix of their own, its rows among their own keys; KernelRows names the
// rows once (each key after the prefix, and the member) and an owner puts
// each row where its parameter files keep it.
enum class KernelRow : std::size_t { Interval, MinSample, Bandwidth, Method, OutUnit, Unit };

// How an owner spells the block's keys: its prefix, the keys in lower case
// (the risk-adjusted clustering's "interval", "minsample", ...) and a suffix
// of the interval's and its unit's keys where the owner keeps a second
// interval of its own (the dual estimate's "KernelRatioIntervalOne").
struct CKernelKeys {
    std::string prefix;
    bool lowerCase = false;
    std::string intervalSuffix;

    // The key of a row named `name` after the prefix; `interval` for the
    // interval and its unit.
    std::string Key(const char* name, bool interval = false) const;
};

// The controls that show the block's rows on the owner's page (0: none).
struct CKernelControls {
    int interval = 0, minSample = 0, bandwidth = 0, method = 0, outUnit = 0, unit = 0;
};

// The block's rows as rows of the record, in KernelRow order.
template <class Record> struct CKernelRows {
    CFieldTable<Record> rows;

    CSettingsField<Record> operator[](KernelRow row) const { return rows[static_cast<std::size_t>(row)]; }
};

template <class Record>
CKernelRows<Record> KernelRows(
    CKernelSettings Record::*kernel, const CKernelKeys& keys, const CKernelControls& controls)
{
    using K = CKernelSettings;
    const CFieldTable<K> rows {
        Field(keys.Key("Interval", true), controls.interval, &K::interval),
        Field(keys.Key("MinSample"), controls.minSample, &K::minSample),
        Field(keys.Key("Bandwidth"), controls.bandwidth, &K::bandwidth),
        Field(keys.Key("Method"), controls.method, &K::kernel),
        Field(keys.Key("OutUnit"), controls.outUnit, &K::outUnit),
        Field(keys.Key("Unit", true), controls.unit, &K::intervalUnit),
    };
    return {Nested(kernel, rows)};
}
