/*
 * Builds the run rows for calibrating and applying the origin-destination model, each tied to the
 * settings flag that switches it.
 */
#include "routines/traveldemand/ODModelRoutines.h"

#include "app/calc/Routine.h"
#include "routines/traveldemand/CalcApplyOD.h"
#include "routines/traveldemand/CalcCaliOD.h"

std::vector<CRoutineRow> ODModelRows()
{
    return {SwitchRow(33, RoutineOf("CCalcCaliOD", kCaliODRoutine), &CODModelSettings::calibrate),
        SwitchRow(34, RoutineOf("CCalcApplyOD", kApplyODRoutine), &CODModelSettings::apply)};
}
