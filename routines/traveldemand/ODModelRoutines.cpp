#include "routines/traveldemand/ODModelRoutines.h"

#include "routines/common/RoutineOf.h"
#include "routines/traveldemand/CalcApplyOD.h"
#include "routines/traveldemand/CalcCaliOD.h"

std::vector<CRoutineClass> ODModelClasses()
{
    return {RowRoutineOf("CCalcCaliOD", kCaliODRoutine), RowRoutineOf("CCalcApplyOD", kApplyODRoutine)};
}

std::vector<CRoutineRow> ODModelRows()
{
    return {SwitchRow(33, "CCalcCaliOD", &CODModelSettings::calibrate),
        SwitchRow(34, "CCalcApplyOD", &CODModelSettings::apply)};
}
