#pragma once
// The settings records of the point-based hot-spot pages, which the pages
// hold and hand their routines at Compute: 'Hot Spot' Analysis I (Mode, Fuzzy
// Mode and hierarchical clustering with its risk-adjusted variant) and II
// (K-means and STAC), each option once in a field table with its key and
// control; and the routine rows they start.
#include <string>
#include <utility>
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"
#include "app/calc/SettingsFields.h"
#include "data/UnitNames.h"
#include "routines/common/InputFile.h"
#include "routines/common/KernelParams.h"

// The pages' templates and controls: 'Hot Spot' Analysis I and II and the
// STAC Parameters dialog.
enum : unsigned {
    IDD_HOTSPOT1 = 151,
    IDC_CALC_NNH = 1501,
    IDC_RISK_ADJUSTED_NNH = 1502,
    IDC_NNH_MIN_POINTS = 1503,
    IDC_NNH_RANDOM_NN = 1504,
    IDC_NNH_FIXED_DISTANCE = 1505,
    IDC_NNH_LIKELIHOOD = 1506,
    IDC_NNH_FIXED_VALUE = 1507,
    IDC_NNH_FIXED_UNIT = 1508,
    IDC_NNH_CLUSTER_MULT = 1509,
    IDC_NNH_OUTPUT_UNIT = 1510,
    IDC_NNH_SIMULATIONS = 1511,
    IDC_RNNH_USE_WEIGHT = 1512,
    IDC_RNNH_USE_INTENSITY = 1513,
    IDC_CALC_MODE = 1514,
    IDC_CALC_FUZZY_MODE = 1515,
    IDC_FUZZY_RADIUS = 1516,
    IDC_FUZZY_RADIUS_UNIT = 1517,
    IDC_SAVE_NNH = 1518,
    IDC_SAVE_NNH_ELLIPSES = 1519,
    IDC_SAVE_NNH_HULLS = 1520,
    IDC_SAVE_MODE = 1521,
    IDC_SAVE_FUZZY_MODE = 1522,
    IDC_RISK_PARAMETERS = 1523,

    IDD_HOTSPOT2 = 170,
    IDC_CALC_KMEAN = 1701,
    IDC_KMEAN_CLUSTERS = 1702,
    IDC_KMEAN_USE_SEC = 1703,
    IDC_KMEAN_SEPARATION = 1704,
    IDC_KMEAN_CLUSTER_MULT = 1705,
    IDC_CALC_STAC = 1706,
    IDC_STAC_OUTPUT_UNIT = 1707,
    IDC_SAVE_KMEAN = 1708,
    IDC_SAVE_KMEAN_ELLIPSES = 1709,
    IDC_SAVE_KMEAN_HULL = 1710,
    IDC_SAVE_STAC = 1711,
    IDC_SAVE_STAC_HULL = 1712,
    IDC_STAC_PARAMETERS = 1713,

    // The Risk parameters dialog.
    IDC_RISK_SOURCE = 1751,
    IDC_RISK_METHOD = 1752,
    IDC_RISK_BANDWIDTH = 1753,
    IDC_RISK_MIN_SAMPLE = 1754,
    IDC_RISK_INTERVAL = 1755,
    IDC_RISK_UNIT = 1756,
    IDC_RISK_OUT_UNIT = 1757,
    IDC_RISK_SENSITIVITY = 1758,

    IDD_STAC_PARAMS = 169,
    IDC_STAC_CONVERT = 1691,
    IDC_STAC_RADIUS = 1692,
    IDC_STAC_RADIUS_UNIT = 1693,
    IDC_STAC_RECTANGULAR = 1694,
    IDC_STAC_TRIANGULAR = 1695,
    IDC_STAC_FROM_DATA = 1696,
    IDC_STAC_FROM_REFERENCE = 1697,
    IDC_STAC_MIN_POINTS = 1698,
    IDC_STAC_ELLIPSE = 1699,
    IDC_STAC_SIMULATIONS = 1700,
};

// The probability levels of the search-radius slider, position 0 to 11; a
// position above 11 counts as 11, one below 0 as 0.
double SearchRadiusLevel(int position);
inline constexpr int kSearchRadiusPositions = 12;

// The ellipse multiplier of the ellipse-size slider: 1 + (position - 1) x 0.5
// (1, 1.5 or 2 standard deviations).
double EllipseMultiplier(int position);

// The Risk parameters dialog's values (they drive the risk-adjusted
// clustering): the file to interpolate, the kernel block every kernel
// estimate is given and the sensitivity.
struct CRiskParams {
    InputFile source = InputFile::Secondary;
    CKernelSettings kernel;
    unsigned sensitivity = 50;

    // The dialog's keys (saved under the page's "rnnhparams_"): interval,
    // minsample, bandwidth, method, outunit, sensitivity, source, unit.
    static const CFieldTable<CRiskParams>& Fields();
};

// How the clustering's search radius is found: from the random
// nearest-neighbour distance at the slider's probability level, or a fixed
// distance.
enum class SearchRadius : int { RandomNn = 0, FixedDistance = 1 };
// Its values, first to last.
constexpr std::pair<SearchRadius, SearchRadius> ChoicesOf(SearchRadius)
{
    return {SearchRadius::RandomNn, SearchRadius::FixedDistance};
}

// The controls of the clustering's key block on a page (each page has its own).
struct CNnhControls {
    int clusterMult, minPoints, outputUnit, simulations, randomNn, fixedUnit, likelihood, fixedValue;
};

// Nearest-neighbour hierarchical clustering as 'Hot Spot' Analysis I and the
// zones page both set it: the switch, the search radius, the cluster size,
// the ellipses' size, the output unit, the simulation runs and the three
// outputs (the same key prefixes on both pages).
struct CNnhSettings {
    bool on = false;
    // The risk-adjusted variant runs instead (page I only); its threshold
    // never takes the fixed distance.
    bool riskAdjusted = false;
    // The first-order minimum of points per cluster (unsigned on the page).
    int minPoints = 10;
    SearchRadius searchRadius = SearchRadius::RandomNn;
    // The slider's position and its level, SearchRadiusLevel(likelihood);
    // both are saved.
    int likelihood = 6;
    double significance = 0.5;
    double fixedDistValue = 1.0;
    MeasureUnit fixedDistUnit = MeasureUnit::Miles;
    // The ellipse-size slider's position (EllipseMultiplier).
    int clusterMult = 1;
    MeasureUnit outputUnit = MeasureUnit::Miles;
    int simulations = 0;
    COutputSelection out{}, ellipses{}, hulls{};

    // The keys both pages write in one block after their own ("clustermult"
    // .. "fixeddistvalue"; the pages put them under "nnh"), with the page's
    // controls. The switch and the level stand among each page's own keys.
    static CFieldTable<CNnhSettings> Fields(const CNnhControls& controls);
};

// The STAC Parameters dialog's values.
enum class StacScan : int { Rectangular = 0, Triangular = 1 };
// Its values, first to last.
constexpr std::pair<StacScan, StacScan> ChoicesOf(StacScan)
{
    return {StacScan::Rectangular, StacScan::Triangular};
}
enum class StacBoundary : int { DataSet = 0, ReferenceGrid = 1 };
// Its values, first to last.
constexpr std::pair<StacBoundary, StacBoundary> ChoicesOf(StacBoundary)
{
    return {StacBoundary::DataSet, StacBoundary::ReferenceGrid};
}
struct CStacParams {
    bool convertData = false;
    double scanRadius = 0.5;
    MeasureUnit searchRadiusUnit = MeasureUnit::Miles;
    StacScan scanType = StacScan::Rectangular;
    StacBoundary boundarySource = StacBoundary::ReferenceGrid;
    int minPointPerCluster = 5;
    // The ellipse-size slider's position.
    int ellipseStdDev = 1;
    // Unsigned on the dialog.
    int simulationRuns = 0;

    // The dialog's keys (saved under the page's "stacparam_").
    static const CFieldTable<CStacParams>& Fields();
};

struct CHotSpot1Settings : CRoutineSettings {
    bool calcMode = false;
    bool calcFuzzyMode = false;
    double fuzzyRadius = 0.0;
    MeasureUnit fuzzyRadiusUnit = MeasureUnit::Miles;
    CNnhSettings nnh;
    // The risk-adjusted clustering: the risk set's weight or intensity.
    bool useWeight = false;
    bool useIntensity = false;
    // The Risk parameters dialog's (it saves them itself).
    CRiskParams risk;
    // Whether the primary file assigns X and Y columns (Mode and Fuzzy Mode
    // run only then); taken at Compute.
    bool primaryXY = false;
    COutputSelection modeOut, fuzzyModeOut;

    // The key prefixes of the blocks the page saves beside the record's keys:
    // the output selectors and the Risk Parameters dialog.
    static constexpr const char* kNnhOutputPrefix = "nnhout_";
    static constexpr const char* kNnhEllipsePrefix = "nnhellipse_";
    static constexpr const char* kNnhHullPrefix = "nnhhull_";
    static constexpr const char* kModeOutputPrefix = "modeout_";
    static constexpr const char* kFuzzyModeOutputPrefix = "fuzzymodeout_";
    static constexpr const char* kRiskParamsPrefix = "rnnhparams_";

    // Every option of page I, in the order of the parameter files.
    static const CFieldTable<CHotSpot1Settings>& Fields();
};

struct CHotSpot2Settings : CRoutineSettings {
    bool calcKMean = false;
    bool calcStac = false;
    // Unsigned on the page.
    int kMeanClusters = 5;
    bool kMeanUseSec = false;
    // The separation as typed or chosen, and its number (SeparationOf).
    std::string kMeanSeparation = "4.0";
    double kMeanClusterSep = 4.0;
    int kMeanClusterMult = 1;
    MeasureUnit stacOutputUnit = MeasureUnit::Miles;
    // The STAC Parameters dialog's (it saves them itself).
    CStacParams stac;
    COutputSelection kmeanOut, kmeanEllipse, kmeanHull, stacOut, stacHull;
    // STAC bounded by the Reference File page's corners needs the run's grid.
    bool UsesReferenceGrid() const override { return calcStac && stac.boundarySource == StacBoundary::ReferenceGrid; }

    // The key prefixes of the blocks the page saves beside the record's keys:
    // the output selectors and the STAC Parameters dialog.
    static constexpr const char* kKMeanOutputPrefix = "kmeanout_";
    static constexpr const char* kKMeanEllipsePrefix = "kmeanellipse_";
    static constexpr const char* kKMeanHullPrefix = "kmeanhull_";
    static constexpr const char* kStacOutputPrefix = "stacout_";
    static constexpr const char* kStacHullPrefix = "stachull_";
    static constexpr const char* kStacParamsPrefix = "stacparam_";

    // Every option of page II, in the order of the parameter files.
    static const CFieldTable<CHotSpot2Settings>& Fields();
};

// The rows of page I (42 Mode, 43 Fuzzy Mode: row routines of the
// framework; 44 hierarchical clustering: CCalcClusterNNH or
// CCalcClusterRNNH) and of page II (46 STAC, 48 K-means), with their classes.
std::vector<CRoutineRow> HotSpot1Rows();
std::vector<CRoutineRow> HotSpot2Rows();
