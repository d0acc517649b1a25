#pragma once
// The spatial autocorrelation routines as the run starts them: the settings
// record of the Spatial Autocorrelation page (every option once, with its
// key and control, in the field table), the routine rows whose conditions
// read it and the classes made from it.
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"

// The page's template and controls.
enum : int {
    IDD_SPATIAL_AUTOCORRELATION = 214,
    IDC_SAPD_CALC_MORAN = 1056,
    IDC_SAPD_CALC_GEARY = 1057,
    IDC_SAPD_CALC_MORAN_CORR = 1344,
    IDC_SAPD_CALC_GETIS_ORD = 1837,
    IDC_SAPD_CALC_GEARY_CORR = 1059,
    IDC_SAPD_CALC_GETIS_ORD_CORR = 1060,
    IDC_SAPD_ADJ_MORAN = 1191,
    IDC_SAPD_ADJ_GEARY = 1192,
    IDC_SAPD_ADJ_MORAN_CORR = 1193,
    IDC_SAPD_MORAN_CORR_RUNS = 1346,
    IDC_SAPD_MORAN_CORR_INTERVALS = 1774,
    IDC_SAPD_MORAN_CORR_UNIT = 1775,
    IDC_SAPD_MORAN_CORR_INDIVIDUAL = 1838,
    IDC_SAPD_MORAN_CORR_SAVE = 1141,
    IDC_SAPD_GETIS_ORD_DISTANCE = 1776,
    IDC_SAPD_GETIS_ORD_UNIT = 1777,
    IDC_SAPD_GETIS_ORD_RUNS = 1778,
    IDC_SAPD_GEARY_CORR_ADJ = 1841,
    IDC_SAPD_GEARY_CORR_UNIT = 1780,
    IDC_SAPD_GEARY_CORR_INDIVIDUAL = 1842,
    IDC_SAPD_GEARY_CORR_RUNS = 1843,
    IDC_SAPD_GEARY_CORR_INTERVALS = 1844,
    IDC_SAPD_GEARY_CORR_SAVE = 1846,
    IDC_SAPD_GETIS_ORD_CORR_RUNS = 1848,
    IDC_SAPD_GETIS_ORD_CORR_INTERVALS = 1849,
    IDC_SAPD_GETIS_ORD_CORR_UNIT = 1781,
    IDC_SAPD_GETIS_ORD_CORR_SAVE = 1851,
};

// What one correlogram runs with (each of the three holds its own).
struct CCorrelogramSettings {
    int intervals = 10;
    int runs = 0;
    MeasureUnit unit = MeasureUnit::Miles;
    // Moran and Geary only.
    bool adjusted = false;
    bool individual = false;
    COutputSelection output;
};

struct CSpatialAutocorrelationSettings : CRoutineSettings {
    // Moran's I and Geary's C.
    bool moranOn = false;
    bool moranAdjusted = false;
    bool gearyOn = false;
    bool gearyAdjusted = false;
    // The Getis-Ord general G: search distance in its unit, permutation runs.
    bool getisOrdOn = false;
    double getisOrdDistance = 1.0;
    MeasureUnit getisOrdUnit = MeasureUnit::Miles;
    int getisOrdRuns = 0;
    // The three correlograms.
    bool moranCorrOn = false;
    CCorrelogramSettings moranCorr;
    bool gearyCorrOn = false;
    CCorrelogramSettings gearyCorr;
    bool getisOrdCorrOn = false;
    CCorrelogramSettings getisOrdCorr;

    // The key prefixes of the page's correlogram selectors: Moran's I, Geary's C
    // and Getis-Ord's G.
    static constexpr const char* kSelectorPrefixes[3]
        = {"MoranCorreOutput_", "GearyCorreOutput_", "GetisOrdCorreOutput_"};

    // Every option, in the order of the parameter files.
    static const CFieldTable<CSpatialAutocorrelationSettings>& Fields();
};

// The page's routine rows (Moran's I, Geary's C, General G and their
// correlograms), each with its place in the start order and its class made
// with its settings.
std::vector<CRoutineRow> SpatialAutocorrelationRows();
