/*
 * Pairs the class names of three routines with their routine constants; the risk-adjusted
 * clustering also needs RnnhSettingsOf, which NnhRoutineOf takes as a further argument.
 */
#include "routines/hotspots/HotSpot2Classes.h"

#include "routines/hotspots/CalcClusterKMean.h"
#include "routines/hotspots/CalcClusterRnnh.h"
#include "routines/hotspots/CalcStac.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/common/RoutineOf.h"

std::vector<CRoutineClass> HotSpot2Classes()
{
    return {RoutineOf("CCalcClusterKMean", kKMeanRoutine), RoutineOf("CCalcStac", kStacRoutine),
        NnhRoutineOf("CCalcClusterRNNH", kRnnhRoutine, RnnhSettingsOf)};
}
