#include "routines/description/SpatialDistributionRoutines.h"

#include "routines/description/CalcConvexHull.h"
#include "routines/description/CalcDMean.h"
#include "routines/description/CalcMcmd.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/CalcSde.h"
#include "routines/description/RoutineClasses.h"
#include "routines/common/RoutineOf.h"

namespace {
using S = CSpatialDistributionSettings;

// The sub-records by routine index.
CCentrographySettings S::*const kRoutines[S::ROUTINE_COUNT]
    = {&S::mcsd, &S::sde, &S::mcmd, &S::dmean, &S::medianCenter, &S::convexHull};
} // namespace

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
    return {SubRecordSwitchRow(1, "CCalcMcsd", &S::mcsd), SubRecordSwitchRow(2, "CCalcSde", &S::sde),
        SubRecordSwitchRow(3, "CCalcMcmd", &S::mcmd), SubRecordSwitchRow(4, "CCalcDMean", &S::dmean),
        SubRecordSwitchRow(11, "CCalcMedianCenter", &S::medianCenter),
        SubRecordSwitchRow(12, "CCalcConvexHull", &S::convexHull)};
}

std::vector<CRoutineClass> SpatialDistributionClasses()
{
    return {RoutineOf("CCalcMcsd", kMcsdRoutine, &S::mcsd), RoutineOf("CCalcSde", kSdeRoutine, &S::sde),
        RoutineOf("CCalcMcmd", kMcmdRoutine, &S::mcmd), RoutineOf("CCalcDMean", kDMeanRoutine, &S::dmean),
        RoutineOf("CCalcMedianCenter", kMedianCenterRoutine, &S::medianCenter),
        RoutineOf("CCalcConvexHull", kConvexHullRoutine, &S::convexHull)};
}
