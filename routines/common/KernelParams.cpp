/*
 * Turns kernel settings into what dialogs, reports and parameter files need: fixed lists of labels
 * ended by a null pointer, a check that separates interval bandwidths from the adaptive one, and
 * the spelling of each saved key.
 */
#include "routines/common/KernelParams.h"

#include <cctype>

#include "app/calc/Routine.h"
#include "routines/common/ClampChoice.h"

namespace {
const char* const kCalculationNames[] = {"Absolute Densities", "Relative densities", "Probabilities", nullptr};
const char* const kBandwidthNames[] = {"Adaptive", "Fixed Interval", "Variable Interval", nullptr};
const char* const kFixedBandwidthNames[] = {"Adaptive", "Fixed Interval", nullptr};
} // namespace

bool CKernelSettings::IsFixed() const
{
    switch (bandwidth) {
    case Bandwidth::Adaptive:
        return false;
    case Bandwidth::Fixed:
    case Bandwidth::Variable:
        return true;
    }
    // Reached only when the stored value is none of the three enumerators, for instance after a
    // cast from an integer.
    throw CRoutineRefusal(UnknownChoice(bandwidth, "The kernel bandwidth"));
}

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

std::string CKernelKeys::Key(const char* name, bool interval) const
{
    // Only the row's name is lower-cased; with prefix "Ab", lowerCase and suffix "One", "Interval"
    // becomes "AbintervalOne".
    std::string key = name;
    if (lowerCase)
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prefix + key + (interval ? intervalSuffix : std::string());
}
