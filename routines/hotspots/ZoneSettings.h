#pragma once
// The settings record of the "'Hot Spot' Analysis of Zones" page, which the
// page holds and hands its routines at Compute: the switches and settings of
// the local Moran statistics, the local Getis-Ord statistics and the zonal
// nearest-neighbour clustering (the clustering's key block of page I), each
// option once in a field table with its key and control; the zone
// identifiers read from the first primary file; and the routine rows the page
// starts.
#include <string>
#include <utility>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"
#include "routines/common/LocalZoneStatistic.h"
#include "routines/hotspots/HotSpotSettings.h"

// The page's template and controls.
enum : unsigned {
    IDD_HOTSPOT_ZONES = 225,
    IDC_ZN_CALC_LMORAN = 2501,
    IDC_ZN_ADJ_LMORAN = 2502,
    IDC_ZN_LMORAN_VARIANCE = 2503,
    IDC_ZN_LMORAN_ID = 2504,
    IDC_ZN_LMORAN_RUNS = 2505,
    IDC_ZN_SAVE_LMORAN = 2506,
    IDC_ZN_CALC_GETIS = 2507,
    IDC_ZN_GETIS_ID = 2508,
    IDC_ZN_GETIS_DISTANCE = 2509,
    IDC_ZN_GETIS_UNIT = 2510,
    IDC_ZN_GETIS_RUNS = 2511,
    IDC_ZN_SAVE_GETIS = 2512,
    IDC_ZN_CALC_NNH = 2513,
    IDC_ZN_RANDOM_NN = 2514,
    IDC_ZN_FIXED_DISTANCE = 2515,
    IDC_ZN_FIXED_VALUE = 2516,
    IDC_ZN_FIXED_UNIT = 2517,
    IDC_ZN_LIKELIHOOD = 2518,
    IDC_ZN_CLUSTER_MULT = 2519,
    IDC_ZN_MIN_POINTS = 2520,
    IDC_ZN_OUTPUT_UNIT = 2521,
    IDC_ZN_SIMULATIONS = 2522,
    IDC_ZN_USE_WEIGHT = 2523,
    IDC_ZN_USE_INTENSITY = 2524,
    IDC_ZN_SAVE_NNH = 2525,
    IDC_ZN_SAVE_ELLIPSES = 2526,
    IDC_ZN_SAVE_HULLS = 2527,
};

// The zones' value variable of the zonal clustering (none chosen: the
// intensity).
enum class ZoneValue : int { None = -1, Weight = 0, Intensity = 1 };
// Its values, first to last.
constexpr std::pair<ZoneValue, ZoneValue> ChoicesOf(ZoneValue)
{
    return {ZoneValue::None, ZoneValue::Intensity};
}

struct CHotSpotZonesSettings : CRoutineSettings {
    // Local Moran: the index of the identifier column (-1 none chosen) and
    // the identifiers read from it.
    bool calcLMoran = false;
    bool adjLocalMoran = false;
    bool localMoranVariance = false;
    int localMoranRuns = 0;
    int localMoranIdField = -1;
    CZoneIdTable localMoranIds;
    COutputSelection lmoranOut;
    // Local Getis-Ord.
    bool calcGetisOrd = false;
    int getisOrdIdField = -1;
    double getisOrdDistance = 2.0;
    MeasureUnit getisOrdUnit = MeasureUnit::Miles;
    int getisOrdRuns = 0;
    CZoneIdTable getisOrdIds;
    COutputSelection getisOrdOut;
    // The number of files of the primary input file set and the first of
    // them: identifiers are shown only when the zones come from that one
    // file (taken at Compute).
    int primaryFileCount = 1;
    std::string primaryFile;
    // Zonal nearest-neighbour clustering: the fixed distance of 2 miles by
    // default. The value variable is not saved.
    CNnhSettings nnh{.searchRadius = SearchRadius::FixedDistance, .fixedDistValue = 2.0};
    ZoneValue useWeightOrIntensity = ZoneValue::None;

    // The key prefixes of the page's output selectors.
    static constexpr const char* kLocalMoranOutputPrefix = "lmoranout_";
    static constexpr const char* kGetisOrdOutputPrefix = "getisordout_";
    static constexpr const char* kNnhOutputPrefix = "nnhout_";
    static constexpr const char* kNnhEllipsePrefix = "nnhellipse_";
    static constexpr const char* kNnhHullPrefix = "nnhhull_";

    // Every option, in the order of the parameter files.
    static const CFieldTable<CHotSpotZonesSettings>& Fields();
};

// Rows 45 (CCalcZoneNNH), 47 (CCalcLocalMoran) and 49
// (CCalcGetisOrdLocalZone) of the start order.
std::vector<CRoutineRow> HotSpotZonesRows();
