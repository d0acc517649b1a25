/*
 * Ties the journey-to-crime page's saved keys to its record members and controls through one
 * table, built on the first call and shared by reference afterwards.
 */
#include "routines/interpolation/JourneyToCrimeSettings.h"

#include "routines/common/FieldRows.h"

const CFieldTable<CJourneyToCrimeSettings>& CJourneyToCrimeSettings::Fields()
{
    using S = CJourneyToCrimeSettings;
    // Row order is the order of keys in the file. The four labels live in one array, so their rows
    // carry an index one below the number in the key: "JtcParam3Label" is labels[2]. A fifth label
    // would need a longer array as well as a row.
    static const CFieldTable<S> table {
        Field("CalcJtc", IDC_CALC_JTC, &S::calcJtc),
        Field("DrawCrimeTrip", IDC_DRAW_CRIME_TRIP, &S::drawCrimeTrip),
        // The file list's entry is set by its handler (its entries are
        // the saved names).
        Field("JtcLocPrimary", 0, &S::locPrimary),
        Field("JtcParam1", IDC_JTC_PARAM1, &S::param1),
        Field("JtcParam2", IDC_JTC_PARAM2, &S::param2),
        Field("JtcParam3", IDC_JTC_PARAM3, &S::param3),
        Field("JtcParam4", IDC_JTC_PARAM4, &S::param4),
        Field("JtcMethod", IDC_JTC_FORMULA, &S::method).Radio(),
        Field("JtcProbFunction", IDC_JTC_FUNCTION, &S::function).Combo(),
        Field("JtcUnit", IDC_JTC_UNIT, &S::unit),
        Field("CalibrationInputFile", IDC_JTC_CALIBRATION_FILE, &S::calibrationFile),
        ElementField("JtcParam1Label", IDC_JTC_LABEL1, &S::labels, 0),
        ElementField("JtcParam2Label", IDC_JTC_LABEL2, &S::labels, 1),
        ElementField("JtcParam3Label", IDC_JTC_LABEL3, &S::labels, 2),
        ElementField("JtcParam4Label", IDC_JTC_LABEL4, &S::labels, 3),
        Field("JtcPrimary", 0, &S::primaryName),
        Field("JtcSecondary", 0, &S::secondaryName),
    };
    return table;
}
