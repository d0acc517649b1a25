#pragma once
// The Primary File page's record (app/setup/PrimaryFilePage.h).
#include <array>
#include <string>

#include "app/calc/SettingsFields.h"
#include "data/formats/InputFileSet.h"

// The variable slots in the order of the rows on the page and of the
// missing-value keys.
inline constexpr int kVariableRowOrder[]
    = {VAR_X, VAR_Y, VAR_INTENSITY, VAR_WEIGHT, VAR_TIME, VAR_DIRECTION, VAR_DISTANCE};

// The page's options beside its files: the coordinate system, the data
// unit, the time unit and each variable's missing-value text, each once in
// the field table with its key and control.
struct CPrimaryFileSettings {
    std::array<std::string, VAR_COUNT> m_strFilter;
    int m_nCoordinateIndex = 0;
    int m_nDataUnit = 0;
    int m_nTimeUnit = 1;

    // In the order of the parameter files (the missing values in the
    // variables' row order).
    static const CFieldTable<CPrimaryFileSettings>& Fields();
};
