#pragma once
// Display names of the measurement codes: two names per entry, the long one
// for captions and the short one for values ("Feet", "ft"). An index beyond a
// table (or below 0) gives its last entry, "Unknown" ("??").
#include <utility>

// "Direct", "Manhattan", "Network", "Unknown".
const char* DistanceTypeName(int distanceType);
// Data units: "Degrees", "Feet", "Meters", "Miles", "Kilometers", "Nautical miles".
const char* DataUnitName(int dataUnit, bool shortForm);
// Output (length and area) units: "Miles", "Nautical miles", "Feet", "Kilometers", "Meters".
const char* MeasureUnitName(int outputUnit, bool shortForm);
// Time units: "Hours", "Days", "Weeks", "Months", "Years".
const char* TimeUnitName(int timeUnit, bool shortForm);

// The output (length and area) units by name, in the order of their codes.
enum class MeasureUnit : int { Miles = 0, NauticalMiles = 1, Feet = 2, Kilometres = 3, Metres = 4 };
// Its values, first to last.
constexpr std::pair<MeasureUnit, MeasureUnit> ChoicesOf(MeasureUnit)
{
    return {MeasureUnit::Miles, MeasureUnit::Metres};
}
// Whether the index names one of the five (a parameter file may hold another).
inline bool IsMeasureUnit(MeasureUnit unit)
{
    const auto [first, last] = ChoicesOf(unit);
    return static_cast<int>(unit) >= static_cast<int>(first) && static_cast<int>(unit) <= static_cast<int>(last);
}
inline const char* MeasureUnitName(MeasureUnit unit, bool shortForm)
{
    return MeasureUnitName(static_cast<int>(unit), shortForm);
}
