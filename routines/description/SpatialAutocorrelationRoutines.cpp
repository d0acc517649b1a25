/*
 * Ties the options of the spatial autocorrelation page to the routines that a run starts. One
 * table binds each option's file key and page control to a field of the settings record, and the
 * row list reads the on/off fields of that same record to decide which routines run. The two meet
 * only through member pointers, so the order of the table and the order of the rows are
 * independent.
 */
#include "routines/description/SpatialAutocorrelationRoutines.h"

#include "app/calc/Routine.h"
#include "routines/description/CalcCorrelogram.h"
#include "routines/description/CalcGetisOrdGG.h"
#include "routines/description/CalcSapd.h"
#include "routines/description/RoutineClasses.h"

// Rows 5 to 10 of the start order, each pairing a routine with the switch that turns it on. The
// three correlograms also name their own sub-record, while the options of the other three are
// fields of the record itself.
std::vector<CRoutineRow> SpatialAutocorrelationRows()
{
    using S = CSpatialAutocorrelationSettings;
    // The "CalcSapd" key, for example, fills moranOn, and that field switches row 5.
    return {SwitchRow<S>(5, RoutineOf("CCalcSapd", kMoranIRoutine), &S::moranOn),
        SwitchRow<S>(6, RoutineOf("CCalcGearyC", kGearyCRoutine), &S::gearyOn),
        SwitchRow<S>(7, RoutineOf("CCalcMoranCorrelogram", kMoranCorrelogramRoutine, &S::moranCorr), &S::moranCorrOn),
        SwitchRow<S>(8, RoutineOf("CCalcGetisOrdGG", kGetisOrdGRoutine), &S::getisOrdOn),
        SwitchRow<S>(9, RoutineOf("CCalcGearyCCorr", kGearyCorrelogramRoutine, &S::gearyCorr), &S::gearyCorrOn),
        SwitchRow<S>(
            10, RoutineOf("CCalcGetisOrdGGCorr", kGetisOrdCorrelogramRoutine, &S::getisOrdCorr), &S::getisOrdCorrOn)};
}

// An option of a correlogram is reached by two pointers: &S::moranCorr with &C::intervals gives
// moranCorr.intervals. All three correlograms share one type, so naming the wrong sub-record still
// compiles.
const CFieldTable<CSpatialAutocorrelationSettings>& CSpatialAutocorrelationSettings::Fields()
{
    using S = CSpatialAutocorrelationSettings;
    using C = CCorrelogramSettings;
    // The order in which parameter files hold the keys; the last three are
    // missing from files of older versions (a missing key keeps the value).
    static const CFieldTable<S> table{
        Field("CalcSapd", IDC_SAPD_CALC_MORAN, &S::moranOn),
        Field("AdjGearyC", IDC_SAPD_ADJ_GEARY, &S::gearyAdjusted),
        Field("AdjMoranI", IDC_SAPD_ADJ_MORAN, &S::moranAdjusted),
        Field("CalcGearyC", IDC_SAPD_CALC_GEARY, &S::gearyOn),
        Field("CalcMoranCorrelogram", IDC_SAPD_CALC_MORAN_CORR, &S::moranCorrOn),
        Field("CalcGetisOrdG", IDC_SAPD_CALC_GETIS_ORD, &S::getisOrdOn),
        Field("MoranCorreAdjSmall", IDC_SAPD_ADJ_MORAN_CORR, &S::moranCorr, &C::adjusted),
        Field("MoranIntervalNum", IDC_SAPD_MORAN_CORR_INTERVALS, &S::moranCorr, &C::intervals),
        Field("MoranCorrelogramUnit", IDC_SAPD_MORAN_CORR_UNIT, &S::moranCorr, &C::unit),
        Field("MoranCorrelogramSimuNum", IDC_SAPD_MORAN_CORR_RUNS, &S::moranCorr, &C::runs).Count(),
        Field("GetisOrdDistanceNum", IDC_SAPD_GETIS_ORD_DISTANCE, &S::getisOrdDistance),
        Field("GetisOrdUnit", IDC_SAPD_GETIS_ORD_UNIT, &S::getisOrdUnit),
        Field("GetisOrdSimNum", IDC_SAPD_GETIS_ORD_RUNS, &S::getisOrdRuns).Count(),
        Field("GearyCorrDistanceNum", IDC_SAPD_GEARY_CORR_INTERVALS, &S::gearyCorr, &C::intervals).Range(0, 99999999),
        Field("GearyCorrUnit", IDC_SAPD_GEARY_CORR_UNIT, &S::gearyCorr, &C::unit),
        Field("GearyCorrSimNum", IDC_SAPD_GEARY_CORR_RUNS, &S::gearyCorr, &C::runs).Count(),
        Field("GearyCorrIndInt", IDC_SAPD_GEARY_CORR_INDIVIDUAL, &S::gearyCorr, &C::individual),
        Field("GearyCorr", IDC_SAPD_CALC_GEARY_CORR, &S::gearyCorrOn),
        Field("GetisOrdCorr", IDC_SAPD_CALC_GETIS_ORD_CORR, &S::getisOrdCorrOn),
        Field("GetisOrdCorrSimNum", IDC_SAPD_GETIS_ORD_CORR_RUNS, &S::getisOrdCorr, &C::runs).Count(),
        Field("GetisOrdCorrUnit", IDC_SAPD_GETIS_ORD_CORR_UNIT, &S::getisOrdCorr, &C::unit),
        Field("MoranCorrIndInt", IDC_SAPD_MORAN_CORR_INDIVIDUAL, &S::moranCorr, &C::individual),
        Field("GearyCorrAdjSmall", IDC_SAPD_GEARY_CORR_ADJ, &S::gearyCorr, &C::adjusted),
        Field("GetisOrdCorrDistanceNum", IDC_SAPD_GETIS_ORD_CORR_INTERVALS, &S::getisOrdCorr, &C::intervals),
    };
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    return table;
}
