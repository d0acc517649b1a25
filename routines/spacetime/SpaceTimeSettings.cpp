/*
 * Connects the settings record of the space-time page with the routines it starts and with the
 * keys and controls of its options. SpaceTimeRows pairs routine definitions with the switches that
 * turn them on, and Fields binds members of the record to their names and control numbers. Both
 * work through pointers to members, so the record's values are read later, from the record passed
 * in.
 */
#include "routines/spacetime/SpaceTimeSettings.h"

#include <utility>

#include "app/calc/Routine.h"
#include "routines/spacetime/CalcCorrelatedWalk.h"
#include "routines/spacetime/CalcKnoxMantel.h"
#include "routines/spacetime/CalcSpatialTemporalAverage.h"

namespace {
// The switch's class, only while the routines are available.
CRoutineRow AvailableRow(int number, CRoutineClass routineClass, bool CSpaceTimeSettings::*on)
{
    // The member pointer is captured by value because the condition outlives this call. It tests
    // the record it is given, so a ticked switch has no effect while available is false.
    return ConditionRow<CSpaceTimeSettings>(number, std::move(routineClass),
        [on](const CSpaceTimeSettings& record) { return record.available && record.*on; });
}
} // namespace

std::vector<CRoutineRow> SpaceTimeRows()
{
    using S = CSpaceTimeSettings;
    // The number, class name, definition and switch of a row belong together; a mismatch would
    // still compile, since the switches share one type.
    return {AvailableRow(54, RoutineOf("CCalcKnoxIndex", kKnoxRoutine), &S::knoxIndex),
        AvailableRow(55, RoutineOf("CCalcMantelIndex", kMantelRoutine), &S::mantelIndex),
        AvailableRow(
            56, RoutineOf("CCalcSpatialTemporalAverage", kSpatialTemporalAverageRoutine), &S::spatialTemporalAverage),
        AvailableRow(57, RoutineOf("CCalcCorrelatedWalkCgram", kWalkCorrelogramRoutine), &S::correlatedWalkCorrelogram),
        AvailableRow(58, RoutineOf("CCalcCorrelatedWalk", kWalkDiagnosticsRoutine), &S::correlatedWalk),
        AvailableRow(59, RoutineOf("CCalcCorrelatedWalkPred", kWalkPredictionRoutine), &S::correlatedWalkPrediction)};
}

const CFieldTable<CSpaceTimeSettings>& CSpaceTimeSettings::Fields()
{
    using S = CSpaceTimeSettings;
    // Built once, on the first call, and shared afterwards. The availability flag and the four
    // output selections have no entry here. The lag fields hold a list index from 0, so index 2
    // means lag 3.
    static const CFieldTable<S> table {
        Field("CorrelatedWalk", IDC_CWA_DIAGNOSTICS, &S::correlatedWalk),
        Field("CwaIncludeCoVar", IDC_CWA_INCLUDE_COVAR, &S::cwaIncludeCoVar),
        Field("CwaDLagLevel", IDC_CWA_DLAG, &S::cwaDLagLevel).Combo(kLagLevels),
        Field("CorrelatedWalkCorrelogram", IDC_CWA_CORRELOGRAM, &S::correlatedWalkCorrelogram),
        Field("CorrelatedWalkPrediction", IDC_CWA_PREDICTION, &S::correlatedWalkPrediction),
        Field("CwaDistMethod", IDC_CWA_DIST_METHOD, &S::cwaDistMethod),
        Field("CwaTimeMethod", IDC_CWA_TIME_METHOD, &S::cwaTimeMethod),
        Field("CwaBearingMethod", IDC_CWA_BEARING_METHOD, &S::cwaBearingMethod),
        Field("CwaPDistLevel", IDC_CWA_PDIST_LAG, &S::cwaPDistLevel).Combo(kLagLevels),
        Field("CwaPTimeLevel", IDC_CWA_PTIME_LAG, &S::cwaPTimeLevel).Combo(kLagLevels),
        Field("CwaPBearingLevel", IDC_CWA_PBEARING_LAG, &S::cwaPBearingLevel).Combo(kLagLevels),
        Field("KnoxIndex", IDC_KNOX_INDEX, &S::knoxIndex),
        Field("KnoxCloseMethod", IDC_KNOX_METHOD, &S::knoxCloseMethod),
        Field("KnoxCloseDist", IDC_KNOX_DIST, &S::knoxCloseDist),
        Field("KnoxCloseDistUnit", IDC_KNOX_DIST_UNIT, &S::knoxCloseDistUnit),
        Field("KnoxCloseTime", IDC_KNOX_TIME, &S::knoxCloseTime),
        Field("KnoxCloseTimeUnit", IDC_KNOX_TIME_UNIT, &S::knoxCloseTimeUnit),
        Field("KnoxSimulations", IDC_KNOX_SIMULATIONS, &S::knoxSimulations).Count(),
        Field("MantelIndex", IDC_MANTEL_INDEX, &S::mantelIndex),
        Field("MantelAdj", IDC_MANTEL_ADJ, &S::mantelAdj),
        Field("MantelSimulations", IDC_MANTEL_SIMULATIONS, &S::mantelSimulations).Count(),
        Field("SpatialTemporalAverage", IDC_STMA, &S::spatialTemporalAverage),
        Field("SpatialTemporalSpanNum", IDC_STMA_SPAN, &S::spatialTemporalSpanNum),
    };
    return table;
}
