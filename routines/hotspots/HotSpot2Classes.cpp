#include "routines/hotspots/HotSpot2Classes.h"

#include "routines/hotspots/CalcClusterKMean.h"
#include "routines/hotspots/CalcClusterRnnh.h"
#include "routines/hotspots/CalcStac.h"
#include "routines/hotspots/HotSpotSettings.h"

std::vector<CRoutineClass> HotSpot2Classes()
{
    std::vector<CRoutineClass> classes;
    classes.push_back(RoutineClass<CHotSpot2Settings>("CCalcClusterKMean", [](const CHotSpot2Settings& s, const CRunContext& c) {
        return std::unique_ptr<CCalcThread>(std::make_unique<CCalcClusterKMean>(s, c));
    }));
    classes.push_back(RoutineClass<CHotSpot2Settings>("CCalcStac", [](const CHotSpot2Settings& s, const CRunContext& c) {
        return std::unique_ptr<CCalcThread>(std::make_unique<CCalcStac>(s, c));
    }));
    classes.push_back(RoutineClass<CHotSpot1Settings>("CCalcClusterRNNH", [](const CHotSpot1Settings& s, const CRunContext& c) {
        return std::unique_ptr<CCalcThread>(std::make_unique<CCalcClusterRNNH>(s, c));
    }));
    return classes;
}
