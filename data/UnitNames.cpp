/*
 * Turns measurement codes into display names by looking them up in constant tables. The public
 * functions each choose a table, and Entry checks the bounds for them, so an unknown code gives
 * the table's last entry instead of failing. The strings are literals, so callers may keep the
 * pointers.
 */
#include "data/UnitNames.h"

#include <cstddef>

namespace {
struct NamePair {
    const char* longName;
    const char* shortName;
};

constexpr const char* kDistanceTypes[] = {"Direct", "Manhattan", "Network", "Unknown"};

// Degrees come out as metres in their short form: distances of longitude and
// latitude data are measured in metres.
constexpr NamePair kDataUnits[] = {{"Degrees", "m"},     {"Feet", "ft"},       {"Meters", "m"},
                                   {"Miles", "mi"},      {"Kilometers", "km"}, {"Nautical miles", "nmi"},
                                   {"Unknown", "??"}};

// The order differs from kDataUnits: code 2 is Feet here but Meters there, so the two kinds of
// code cannot be interchanged.
constexpr NamePair kMeasureUnits[] = {{"Miles", "mi"},      {"Nautical miles", "nmi"}, {"Feet", "ft"},
                                      {"Kilometers", "km"}, {"Meters", "m"},           {"Unknown", "??"}};

constexpr NamePair kTimeUnits[] = {{"Hours", "hours"},   {"Days", "days"},   {"Weeks", "weeks"},
                                   {"Months", "months"}, {"Years", "years"}, {"Unknown", "??"}};

// The "Unknown" entry must stay last in every table; with the six entries of kTimeUnits, both -1
// and 6 give it.
template <class T, std::size_t N>
const T& Entry(const T (&table)[N], int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return table[N - 1];
    return table[index];
}

template <std::size_t N>
const char* Pick(const NamePair (&table)[N], int index, bool shortForm)
{
    const NamePair& pair = Entry(table, index);
    return shortForm ? pair.shortName : pair.longName;
}
} // namespace

const char* DistanceTypeName(int distanceType)
{
    return Entry(kDistanceTypes, distanceType);
}

const char* DataUnitName(int dataUnit, bool shortForm)
{
    return Pick(kDataUnits, dataUnit, shortForm);
}

const char* MeasureUnitName(int outputUnit, bool shortForm)
{
    return Pick(kMeasureUnits, outputUnit, shortForm);
}

const char* TimeUnitName(int timeUnit, bool shortForm)
{
    return Pick(kTimeUnits, timeUnit, shortForm);
}
