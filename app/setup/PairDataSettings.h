#pragma once
// The coordinate system and data unit of the origin-destination pairs a
// "Select data" dialog picks (the trip-description dialog of the data-setup
// pages and the pair dialogs of the routine pages): one record whose keys,
// "CoordType" and "UnitType", the page that owns the dialog saves in its
// section after its own prefix.
#include <string>

#include "app/calc/SettingsFields.h"

// Radio indexes: 0 spherical, 1 projected, 2 directions; 0 degrees, 1 feet,
// 2 metres, 3 miles, 4 kilometres, 5 nautical miles; and the distance type
// (not on a dialog, not saved).
struct CPairDataSettings {
    int coordinateIndex = 0;
    int unitIndex = 0;
    int distanceType = 0;

    // "CoordType" and "UnitType" with their radio groups.
    static const CFieldTable<CPairDataSettings>& Fields();
    // The same rows, each key after the owner's prefix.
    static CFieldTable<CPairDataSettings> Fields(const std::string& prefix);
};
