#include "routines/hotspots/ZoneSettings.h"

#include "data/StringUtil.h"
#include "routines/hotspots/CalcGetisOrdLocalZone.h"
#include "routines/hotspots/CalcLocalMoran.h"
#include "routines/hotspots/CalcZoneNnh.h"

std::vector<std::string> ResolveZoneIds(const CZoneIdTable& table, int zoneCount, int primaryFileCount, std::string& why,
                                        const std::string& primaryFile)
{
    why.clear();
    const auto n = static_cast<std::size_t>(zoneCount > 0 ? zoneCount : 0);
    std::vector<std::string> none(n);
    if (!table.built)
        return none;
    if (primaryFileCount != 1) {
        why = Format("    Zone identifiers are not shown: the zones come from %d primary files, the identifiers from one.",
                     primaryFileCount);
        return none;
    }
    if (!primaryFile.empty() && primaryFile != table.file) {
        why = Format("    Zone identifiers are not shown: they were read from %s, the zones come from %s.",
                     table.file.c_str(), primaryFile.c_str());
        return none;
    }
    if (table.ids.size() != n) {
        why = Format("    Zone identifiers are not shown: the data set has %d zones and %s has %d records (records "
                     "were left out on reading).",
                     zoneCount, table.file.c_str(), static_cast<int>(table.ids.size()));
        return none;
    }
    return table.ids;
}

std::vector<CRoutineRow> HotSpotZonesRows()
{
    return {SwitchRow<CHotSpotZonesSettings>(45, "CCalcLocalMoran", &CHotSpotZonesSettings::calcLMoran),
            SwitchRow<CHotSpotZonesSettings>(47, "CCalcGetisOrdLocalZone", &CHotSpotZonesSettings::calcGetisOrd),
            SwitchRow<CHotSpotZonesSettings>(49, "CCalcZoneNNH", &CHotSpotZonesSettings::calcNnh)};
}

std::vector<CRoutineClass> HotSpotZonesClasses()
{
    std::vector<CRoutineClass> classes;
    classes.push_back(RoutineClass<CHotSpotZonesSettings>(
        "CCalcLocalMoran", [](const CHotSpotZonesSettings& s, const CRunContext& c) {
            return std::unique_ptr<CCalcThread>(std::make_unique<CCalcLocalMoran>(s, c));
        }));
    classes.push_back(RoutineClass<CHotSpotZonesSettings>(
        "CCalcGetisOrdLocalZone", [](const CHotSpotZonesSettings& s, const CRunContext& c) {
            return std::unique_ptr<CCalcThread>(std::make_unique<CCalcGetisOrdLocalZone>(s, c));
        }));
    classes.push_back(RoutineClass<CHotSpotZonesSettings>(
        "CCalcZoneNNH", [](const CHotSpotZonesSettings& s, const CRunContext& c) {
            return std::unique_ptr<CCalcThread>(std::make_unique<CCalcZoneNNH>(s, c));
        }));
    return classes;
}
