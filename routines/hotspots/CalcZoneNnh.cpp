#include "routines/hotspots/CalcZoneNnh.h"

namespace {
constexpr CNnhVariant kZoneVariant {NnhKind::Zonal, "ZNNH", "Zonal Nearest Neighbor Hierarchical Clustering",
    "Zonal Nearest Neighbor Hierarchical Clustering:"};

CNnhState PrepareZones(const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings)
{
    return PrepareNnh(kZoneVariant, inputs, settings);
}

void ZoneHeader(
    CRowText& text, const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings, const CNnhClusters* result)
{
    NnhHeader(text, inputs, settings, result, kZoneVariant);
}
} // namespace

CNnhRoutineSettings ZoneNnhSettingsOf(const CHotSpotZonesSettings& settings)
{
    CNnhRoutineSettings options = NnhSettingsOf(settings.nnh);
    options.zoneWeight = settings.useWeightOrIntensity == ZoneValue::Weight;
    options.gridPairs = false;
    return options;
}

const CNnhDefinition kZoneNnhRoutine = NnhRoutine(kZoneVariant, PrepareZones, ZoneHeader);

CNnhClusters ZoneNnh(
    const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kZoneNnhRoutine, inputs, settings, executor, progress);
}
