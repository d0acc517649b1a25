/*
 * Ties the measurement settings to their parameter-file keys and page controls; measuretype, for
 * one, covers a group of three radios starting at IDC_DIRECT, so 2 means network distance.
 */
#include "app/setup/MeasurementSettings.h"

#include "app/setup/MeasurementPage.h"

const CFieldTable<CMeasurementSettings>& CMeasurementSettings::Fields()
{
    using S = CMeasurementSettings;
    static const CFieldTable<S> table {
        Field("covlength", IDC_NETWORK_LENGTH, &S::m_dNetworkLength),
        Field("covarea", IDC_AREA, &S::m_dStudyArea),
        Field("measuretype", IDC_DIRECT, &S::m_nDistanceType).Radio(3),
        Field("covareaunit", IDC_AREA_UNIT, &S::m_nAreaUnit).Combo(),
        Field("covlengthunit", IDC_LENGTH_UNIT, &S::m_nLengthUnit).Combo(),
    };
    return table;
}
