#include "routines/hotspots/HotSpotSettings.h"

#include <algorithm>

#include "routines/hotspots/CalcClusterNnh.h"
#include "routines/hotspots/CalcMode.h"
#include "routines/hotspots/ClusterClasses.h"

namespace {
constexpr double kLevels[kSearchRadiusPositions] = {0.00001, 0.0001, 0.001, 0.01, 0.05, 0.1,
                                                    0.5,     0.75,   0.9,   0.95, 0.99, 0.999};
} // namespace

double SearchRadiusLevel(int position)
{
    return kLevels[std::clamp(position, 0, kSearchRadiusPositions - 1)];
}

double EllipseMultiplier(int position)
{
    return 1.0 + (position - 1) * 0.5;
}

std::vector<CRoutineRow> HotSpot1Rows()
{
    // Mode and Fuzzy Mode need locations: they start only when the primary
    // file has X and Y, whatever their switches say.
    auto located = [](int number, bool CHotSpot1Settings::*on, const char* name) {
        return CRoutineRow{number, name,
                           [on, name = std::string(name)](const CRoutineSettings& settings, const CRunContext&) {
                               const auto* record = dynamic_cast<const CHotSpot1Settings*>(&settings);
                               return record && record->*on && record->primaryXY ? name : std::string();
                           }};
    };
    std::vector<CRoutineRow> rows;
    rows.push_back(located(42, &CHotSpot1Settings::calcMode, "CCalcMode"));
    rows.push_back(located(43, &CHotSpot1Settings::calcFuzzyMode, "CCalcFuzzyMode"));
    rows.push_back(CRoutineRow{44, "CCalcClusterNNH", [](const CRoutineSettings& settings, const CRunContext&) {
                                   const auto* record = dynamic_cast<const CHotSpot1Settings*>(&settings);
                                   if (!record || !record->calcNnh)
                                       return std::string();
                                   return SelectClusterClass(record->riskAdjustedNnh);
                               }});
    return rows;
}

std::vector<CRoutineRow> HotSpot2Rows()
{
    return {SwitchRow<CHotSpot2Settings>(46, "CCalcStac", &CHotSpot2Settings::calcStac),
            SwitchRow<CHotSpot2Settings>(48, "CCalcClusterKMean", &CHotSpot2Settings::calcKMean)};
}

std::vector<CRoutineClass> HotSpotClasses()
{
    std::vector<CRoutineClass> classes;
    classes.push_back(RoutineClass<CHotSpot1Settings>("CCalcMode", [](const CHotSpot1Settings& s, const CRunContext& c) {
        return std::unique_ptr<CCalcThread>(std::make_unique<CCalcMode>(s, c));
    }));
    classes.push_back(RoutineClass<CHotSpot1Settings>("CCalcFuzzyMode", [](const CHotSpot1Settings& s, const CRunContext& c) {
        return std::unique_ptr<CCalcThread>(std::make_unique<CCalcFuzzyMode>(s, c));
    }));
    classes.push_back(RoutineClass<CHotSpot1Settings>("CCalcClusterNNH", [](const CHotSpot1Settings& s, const CRunContext& c) {
        return std::unique_ptr<CCalcThread>(std::make_unique<CCalcClusterNNH>(s, c));
    }));
    return classes;
}
