#include "routines/description/SpatialAutocorrelationRoutines.h"

#include "routines/description/CalcCorrelogram.h"
#include "routines/description/CalcGetisOrdGG.h"
#include "routines/description/CalcSapd.h"

std::vector<CRoutineRow> SpatialAutocorrelationRows()
{
    using S = CSpatialAutocorrelationSettings;
    return {SwitchRow<S>(5, "CCalcSapd", &S::moranOn),
            SwitchRow<S>(6, "CCalcGearyC", &S::gearyOn),
            SwitchRow<S>(7, "CCalcMoranCorrelogram", &S::moranCorrOn),
            SwitchRow<S>(8, "CCalcGetisOrdGG", &S::getisOrdOn),
            SwitchRow<S>(9, "CCalcGearyCCorr", &S::gearyCorrOn),
            SwitchRow<S>(10, "CCalcGetisOrdGGCorr", &S::getisOrdCorrOn)};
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
            }),
            RoutineClass<S>("CCalcMoranCorrelogram",
                            [](const S& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
                                CCalcCorrelogram::Settings c;
                                c.intervals = s.moranCorrIntervals;
                                c.runs = s.moranCorrRuns;
                                c.unit = s.moranCorrUnit;
                                c.adjusted = s.moranCorrAdjusted;
                                c.individual = s.moranCorrIndividual;
                                c.output = s.moranCorrOutput;
                                return std::make_unique<CCalcMoranCorrelogram>(c);
                            }),
            RoutineClass<S>("CCalcGearyCCorr",
                            [](const S& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
                                CCalcCorrelogram::Settings c;
                                c.intervals = s.gearyCorrIntervals;
                                c.runs = s.gearyCorrRuns;
                                c.unit = s.gearyCorrUnit;
                                c.adjusted = s.gearyCorrAdjusted;
                                c.individual = s.gearyCorrIndividual;
                                c.output = s.gearyCorrOutput;
                                return std::make_unique<CCalcGearyCCorr>(c);
                            }),
            RoutineClass<S>("CCalcGetisOrdGGCorr", [](const S& s, const CRunContext&) -> std::unique_ptr<CCalcThread> {
                CCalcCorrelogram::Settings c;
                c.intervals = s.getisOrdCorrIntervals;
                c.runs = s.getisOrdCorrRuns;
                c.unit = s.getisOrdCorrUnit;
                c.output = s.getisOrdCorrOutput;
                return std::make_unique<CCalcGetisOrdGGCorr>(c);
            })};
}
