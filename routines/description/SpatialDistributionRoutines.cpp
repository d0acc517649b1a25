/*
 * Ties the Spatial Distribution settings to the six centrographic routines through member
 * pointers: one table finds a routine's sub-record by index, another binds its switch to a key and
 * a control, and the rows join it to a start position and a class. The settings record holds the
 * state; the tables only say where in it to look.
 */
#include "routines/description/SpatialDistributionRoutines.h"

#include "routines/description/CalcConvexHull.h"
#include "routines/description/CalcDMean.h"
#include "routines/description/CalcMcmd.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/CalcSde.h"
#include "routines/description/RoutineClasses.h"
#include "app/calc/Routine.h"

namespace {
using S = CSpatialDistributionSettings;

// The sub-records by routine index.
CCentrographySettings S::*const kRoutines[S::ROUTINE_COUNT]
    = {&S::mcsd, &S::sde, &S::mcmd, &S::dmean, &S::medianCenter, &S::convexHull};
} // namespace

// The index is not checked and must lie in 0 to ROUTINE_COUNT - 1. kRoutines follows the order of
// the enum, so Routine(3) reaches dmean.
CCentrographySettings& CSpatialDistributionSettings::Routine(int index)
{
    return this->*kRoutines[index];
}

const CCentrographySettings& CSpatialDistributionSettings::Routine(int index) const
{
    return this->*kRoutines[index];
}

const CFieldTable<CSpatialDistributionSettings>& CSpatialDistributionSettings::Fields()
{
    using C = CCentrographySettings;
    // Built on the first call and shared by all settings records, as it is given member pointers
    // and no values.
    static const CFieldTable<S> table {
        Field("CalcDMean", IDC_CALC_DMEAN, &S::dmean, &C::on),
        Field("CalcMcmd", IDC_CALC_MCMD, &S::mcmd, &C::on),
        Field("CalcMcsd", IDC_CALC_MCSD, &S::mcsd, &C::on),
        Field("CalcSde", IDC_CALC_SDE, &S::sde, &C::on),
        Field("CalcMedianCenter", IDC_CALC_MEDIAN_CENTER, &S::medianCenter, &C::on),
        Field("CalcConvexHull", IDC_CALC_CONVEX_HULL, &S::convexHull, &C::on),
    };
    return table;
}

std::vector<CRoutineRow> SpatialDistributionRows()
{
    // Each row names its sub-record twice, for the class's settings and for the switch; the two
    // must agree.
    return {SubRecordSwitchRow(1, RoutineOf("CCalcMcsd", kMcsdRoutine, &S::mcsd), &S::mcsd),
        SubRecordSwitchRow(2, RoutineOf("CCalcSde", kSdeRoutine, &S::sde), &S::sde),
        SubRecordSwitchRow(3, RoutineOf("CCalcMcmd", kMcmdRoutine, &S::mcmd), &S::mcmd),
        SubRecordSwitchRow(4, RoutineOf("CCalcDMean", kDMeanRoutine, &S::dmean), &S::dmean),
        SubRecordSwitchRow(
            11, RoutineOf("CCalcMedianCenter", kMedianCenterRoutine, &S::medianCenter), &S::medianCenter),
        SubRecordSwitchRow(12, RoutineOf("CCalcConvexHull", kConvexHullRoutine, &S::convexHull), &S::convexHull)};
}
