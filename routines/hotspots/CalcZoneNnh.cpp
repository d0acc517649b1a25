/*
 * Binds the shared hierarchical clustering to its zonal variant: the settings are copied from the
 * page's nested record and adjusted, and ZoneNnh hands its inputs to RowStatistic with the routine
 * instantiated here.
 */
#include "routines/hotspots/CalcZoneNnh.h"

namespace {
constexpr CNnhVariant kZoneVariant {NnhKind::Zonal, "ZNNH", "Zonal Nearest Neighbor Hierarchical Clustering",
    "Zonal Nearest Neighbor Hierarchical Clustering:"};
} // namespace

CNnhRoutineSettings ZoneNnhSettingsOf(const CHotSpotZonesSettings& settings)
{
    CNnhRoutineSettings options = NnhSettingsOf(settings.nnh);
    // Any choice other than Weight leaves this false.
    options.zoneWeight = settings.useWeightOrIntensity == ZoneValue::Weight;
    options.gridPairs = false;
    return options;
}

const CNnhDefinition kZoneNnhRoutine = NnhRoutine<kZoneVariant>();

CNnhClusters ZoneNnh(
    const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kZoneNnhRoutine, inputs, settings, executor, progress);
}
