#pragma once
// The measurement settings' record (app/shell/DataSetupHost.h, the
// Measurement page).
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"

// The measurement settings the main dialog owns and the data-setup pages show
// and change (user-interface thread).
struct CMeasurementSettings {
    int m_nCoordinateIndex = 0; // 0 spherical, 1 projected, 2 directions
    int m_nDistanceType = 0; // 0 direct, 1 indirect (Manhattan), 2 network
    int m_nDataUnit = 0; // 0 degrees .. 5 nautical miles
    double m_dNetworkLength = 0.0;
    double m_dStudyArea = 0.0;
    // The area's unit is the square of this one.
    MeasureUnit m_nAreaUnit = MeasureUnit::Miles;
    MeasureUnit m_nLengthUnit = MeasureUnit::Miles;

    // The Measurement page's options in the order of the parameter files
    // (the coordinate system and data unit are the Primary File page's).
    static const CFieldTable<CMeasurementSettings>& Fields();
};
