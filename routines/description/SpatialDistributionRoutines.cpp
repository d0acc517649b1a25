#include "routines/description/SpatialDistributionRoutines.h"

#include <type_traits>

#include "routines/description/CalcConvexHull.h"
#include "routines/description/CalcDMean.h"
#include "routines/description/CalcMcmd.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/CalcSde.h"

const char* const kSpatialDistributionClasses[CSpatialDistributionSettings::ROUTINE_COUNT] = {
    "CCalcMcsd", "CCalcSde", "CCalcMcmd", "CCalcDMean", "CCalcMedianCenter", "CCalcConvexHull"};

namespace {
// The rows' numbers, by selector index.
const int kRows[CSpatialDistributionSettings::ROUTINE_COUNT] = {1, 2, 3, 4, 11, 12};

template <class Routine>
CRoutineClass Class(int i)
{
    return RoutineClass<CSpatialDistributionSettings>(
        kSpatialDistributionClasses[i],
        [i](const CSpatialDistributionSettings& settings, const CRunContext& context) -> std::unique_ptr<CCalcThread> {
            auto routine = std::make_unique<Routine>();
            routine->SetOutput(settings.outputs[i]);
            if constexpr (std::is_same_v<Routine, CCalcDMean>)
                routine->SetOrigin(context.originOption, context.originX, context.originY);
            return routine;
        });
}
} // namespace

std::vector<CRoutineRow> SpatialDistributionRows()
{
    std::vector<CRoutineRow> rows;
    for (int i = 0; i < CSpatialDistributionSettings::ROUTINE_COUNT; ++i)
        rows.push_back(CRoutineRow{kRows[i], kSpatialDistributionClasses[i],
                                   [i](const CRoutineSettings& settings, const CRunContext&) {
                                       const auto* record = dynamic_cast<const CSpatialDistributionSettings*>(&settings);
                                       return record && record->on[i] ? std::string(kSpatialDistributionClasses[i]) : std::string();
                                   }});
    return rows;
}

std::vector<CRoutineClass> SpatialDistributionClasses()
{
    using S = CSpatialDistributionSettings;
    return {Class<CCalcMcsd>(S::MCSD),
            Class<CCalcSde>(S::SDE),
            Class<CCalcMcmd>(S::MCMD),
            Class<CCalcDMean>(S::DMEAN),
            Class<CCalcMedianCenter>(S::MEDIAN_CENTER),
            Class<CCalcConvexHull>(S::CONVEX_HULL)};
}
