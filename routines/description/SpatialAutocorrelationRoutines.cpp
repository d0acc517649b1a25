#include "routines/description/SpatialAutocorrelationRoutines.h"

#include "routines/description/CalcGetisOrdGG.h"
#include "routines/description/CalcSapd.h"

std::vector<CRoutineRow> SpatialAutocorrelationRows()
{
    using S = CSpatialAutocorrelationSettings;
    return {SwitchRow<S>(5, "CCalcSapd", &S::moranOn), SwitchRow<S>(6, "CCalcGearyC", &S::gearyOn),
            SwitchRow<S>(8, "CCalcGetisOrdGG", &S::getisOrdOn)};
}

std::vector<CRoutineClass> SpatialAutocorrelationClasses()
{
    using S = CSpatialAutocorrelationSettings;
    return {RoutineClass<S>("CCalcSapd",
                            [](const S& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
                                return std::make_unique<CCalcSapd>(s.moranAdjusted);
                            }),
            RoutineClass<S>("CCalcGearyC",
                            [](const S& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
                                return std::make_unique<CCalcGearyC>(s.gearyAdjusted);
                            }),
            RoutineClass<S>("CCalcGetisOrdGG", [](const S& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
                return std::make_unique<CCalcGetisOrdGG>(s.getisOrdDistance, s.getisOrdUnit, s.getisOrdRuns);
            })};
}
