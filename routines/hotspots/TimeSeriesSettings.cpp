/*
 * Ties the forecasting record to the routine that runs it and to the keys and controls its options
 * go through. The row and the field table share one member, the start switch: the table fills it
 * and the row is started by it.
 */
#include "routines/hotspots/TimeSeriesSettings.h"

#include "app/calc/Routine.h"
#include "routines/hotspots/CalcIncidentDetection.h"

std::vector<CRoutineRow> TimeSeriesRows()
{
    return {SwitchRow<CTimeSeriesSettings>(
        26, RoutineOf("CCalcIncidentDetection", kForecastRoutine), &CTimeSeriesSettings::on)};
}

// Each radio group is bound by its first button, and the enum values run in step with the control
// numbers: Month is 1 and IDC_TS_MONTH is IDC_TS_WEEK + 1, so renumbering either side breaks the
// match.
const CFieldTable<CTimeSeriesSettings>& CTimeSeriesSettings::Fields()
{
    using S = CTimeSeriesSettings;
    // The keys keep the names of their first version: "IDtimeunit" is the
    // areal unit's column, "IDfrequency" the count's, "IDtimeperiod" the
    // season's.
    static const CFieldTable<S> table {
        Field("IDincidentdection", IDC_TS_START, &S::on),
        Field("IDinputfile", IDC_TS_INPUT_FILE, &S::inputFile).EntriesFromData(),
        Field("IDfilename", IDC_TS_FILE_NAME, &S::fileName),
        Field("IDfrequency", IDC_TS_COUNT, &S::countChoice).EntriesFromData(),
        Field("IDtimeunit", IDC_TS_AREA, &S::areaChoice).EntriesFromData(),
        Field("IDtimeperiod", IDC_TS_SEASON, &S::seasonChoice).EntriesFromData(),
        Field("IDyear", IDC_TS_YEAR, &S::yearChoice).EntriesFromData(),
        Field("IDunitday", IDC_TS_WEEK, &S::temporalUnit).Radio(),
        Field("IDjurisdiction", IDC_TS_JURISDICTION, &S::seasonality).Radio(),
        Field("IDchecksimple", IDC_TS_SIMPLE, &S::method).Radio(),
        Field("IDchktrigg", IDC_TS_TRIGG, &S::trigg),
        Field("IDfilenum", 0, &S::fileCount),
        Field("IDoutputoption", IDC_TS_OUTPUT_CURRENT, &S::outputOption).Radio(),
        Field("IDtriggalpha", IDC_TS_ALPHA, &S::triggAlpha),
        Field("IDtriggbeta", IDC_TS_BETA, &S::triggBeta),
        Field("IDtriggerthreshold", IDC_TS_THRESHOLD, &S::triggThreshold),
    };
    // The table holds member pointers and no record, so one static copy serves all records.
    return table;
}
