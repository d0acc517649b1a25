/*
 * Joins the zones page's record to its three routines and describes how its options are saved and
 * shown. The clustering settings sit in a nested record shared with page I, so both functions here
 * reach through it, while the local Moran and Getis-Ord options are direct members.
 */
#include "routines/hotspots/ZoneSettings.h"

#include "app/calc/Routine.h"
#include "routines/hotspots/CalcGetisOrdLocalZone.h"
#include "routines/hotspots/CalcLocalMoran.h"
#include "routines/hotspots/CalcZoneNnh.h"

std::vector<CRoutineRow> HotSpotZonesRows()
{
    using S = CHotSpotZonesSettings;
    // The clustering's switch lies inside nnh, and a C++ member pointer cannot name a member of a
    // member, so row 45 tests it with a function where the other two pass a pointer.
    return {ConditionRow<S>(45, NnhRoutineOf<S>("CCalcZoneNNH", kZoneNnhRoutine, ZoneNnhSettingsOf),
                [](const S& record) { return record.nnh.on; }),
        SwitchRow<S>(47, RoutineOf("CCalcLocalMoran", kLocalMoranRoutine), &S::calcLMoran),
        SwitchRow<S>(49, RoutineOf("CCalcGetisOrdLocalZone", kGetisOrdLocalZoneRoutine), &S::calcGetisOrd)};
}

// The nested block's keys get the "nnh" prefix, so "clustermult" becomes "nnhclustermult"; the two
// clustering keys before it are spelled out in full. If CalcLMoran reads 1 and m_bCalcLMoran 0,
// the switch ends off.
const CFieldTable<CHotSpotZonesSettings>& CHotSpotZonesSettings::Fields()
{
    using S = CHotSpotZonesSettings;
    using N = CNnhSettings;
    // Filled by position in the order of CNnhControls, and as all members are int, two swapped
    // entries would still compile and bind options to the wrong controls.
    static const CNnhControls controls{IDC_ZN_CLUSTER_MULT, IDC_ZN_MIN_POINTS, IDC_ZN_OUTPUT_UNIT, IDC_ZN_SIMULATIONS,
                                       IDC_ZN_RANDOM_NN,    IDC_ZN_FIXED_UNIT, IDC_ZN_LIKELIHOOD,  IDC_ZN_FIXED_VALUE};
    // Three switches have two keys each; both are written, and the one
    // later in the table wins on reading. The identifier columns are read
    // here and then checked against the primary file by the page.
    static const CFieldTable<S> table = JoinFields<S>({
        {
            Field("AdjLocalMoran", IDC_ZN_ADJ_LMORAN, &S::adjLocalMoran),
            Field("CalcLMoran", IDC_ZN_CALC_LMORAN, &S::calcLMoran),
            Field("LocalMoranVariance", IDC_ZN_LMORAN_VARIANCE, &S::localMoranVariance),
            Field("m_bCalcLMoran", 0, &S::calcLMoran),
            Field("m_nSelectIDField", IDC_ZN_LMORAN_ID, &S::localMoranIdField).EntriesFromData(),
            Field("m_bHotspotGetisOrdGG", IDC_ZN_CALC_GETIS, &S::calcGetisOrd),
            Field("m_nAMCLRun", IDC_ZN_LMORAN_RUNS, &S::localMoranRuns).Count(),
            Field("m_bLocalMoranVariance", 0, &S::localMoranVariance),
            Field("m_bAdjLocalMoran", 0, &S::adjLocalMoran),
            Field("m_nSelectGetisID", IDC_ZN_GETIS_ID, &S::getisOrdIdField).EntriesFromData(),
            // Written with decimals; a whole number of older files reads as well.
            Field("m_nGetisOrdDistance", IDC_ZN_GETIS_DISTANCE, &S::getisOrdDistance),
            Field("m_nGOSimRun", IDC_ZN_GETIS_RUNS, &S::getisOrdRuns).Count(),
            Field("m_nGetisOrdUnit", IDC_ZN_GETIS_UNIT, &S::getisOrdUnit),
            Field("calcnnh", IDC_ZN_CALC_NNH, &S::nnh, &N::on),
            Field("nnhsignificance", 0, &S::nnh, &N::significance),
        },
        Nested(&S::nnh, N::Fields(controls), "nnh"),
        {Control(IDC_ZN_USE_WEIGHT, &S::useWeightOrIntensity).Radio()},
    });
    return table;
}
