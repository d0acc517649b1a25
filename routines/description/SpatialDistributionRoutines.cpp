#include "routines/description/SpatialDistributionRoutines.h"

#include "routines/description/CalcConvexHull.h"
#include "routines/description/CalcDMean.h"
#include "routines/description/CalcMcmd.h"
#include "routines/description/CalcMcsd.h"
#include "routines/description/CalcSde.h"

const char* const kSpatialDistributionClasses[CSpatialDistributionSettings::ROUTINE_COUNT] = {
    "CCalcMcsd", "CCalcSde", "CCalcMcmd", "CCalcDMean", "CCalcMedianCenter", "CCalcConvexHull"};

namespace {
using S = CSpatialDistributionSettings;

// The sub-records by routine index.
CCentrographySettings S::*const kRoutines[S::ROUTINE_COUNT]
    = {&S::mcsd, &S::sde, &S::mcmd, &S::dmean, &S::medianCenter, &S::convexHull};
// The rows' numbers, by routine index.
const int kRows[S::ROUTINE_COUNT] = {1, 2, 3, 4, 11, 12};

// The class of a routine made from its sub-record.
template <class Routine>
CRoutineClass Class(int i)
{
    return RoutineClass<S>(
        kSpatialDistributionClasses[i], [i](const S& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
            return std::make_unique<Routine>(s.Routine(i));
        });
}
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
    std::vector<CRoutineRow> rows;
    for (int i = 0; i < S::ROUTINE_COUNT; ++i)
        rows.push_back(CRoutineRow {
            kRows[i], kSpatialDistributionClasses[i], [i](const CRoutineSettings& settings, const CRunContext&) {
                const auto* record = dynamic_cast<const S*>(&settings);
                return record && record->Routine(i).on ? std::string(kSpatialDistributionClasses[i]) : std::string();
            }});
    return rows;
}

std::vector<CRoutineClass> SpatialDistributionClasses()
{
    return {Class<CCalcMcsd>(S::MCSD), Class<CCalcSde>(S::SDE), Class<CCalcMcmd>(S::MCMD),
        RoutineClass<S>(kSpatialDistributionClasses[S::DMEAN],
            [](const S& s, const CRunContext& context) -> std::unique_ptr<CCalcThread> {
                return std::make_unique<CCalcDMean>(s.dmean, context);
            }),
        Class<CCalcMedianCenter>(S::MEDIAN_CENTER), Class<CCalcConvexHull>(S::CONVEX_HULL)};
}
