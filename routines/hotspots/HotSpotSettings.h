#pragma once
// What the point-based hot-spot pages hand their routines at Compute: the
// switches and settings of 'Hot Spot' Analysis I (Mode, Fuzzy Mode and
// hierarchical clustering with its risk-adjusted variant) and II (K-means and
// STAC), and the routine rows they start.
#include <vector>

#include "app/calc/OutputSelection.h"
#include "app/calc/RunSettings.h"

// The probability levels of the search-radius slider, position 0 to 11; a
// position above 11 counts as 11, one below 0 as 0.
double SearchRadiusLevel(int position);
inline constexpr int kSearchRadiusPositions = 12;

// The ellipse multiplier of the ellipse-size slider: 1 + (position - 1) x 0.5
// (1, 1.5 or 2 standard deviations).
double EllipseMultiplier(int position);

// The Risk parameters dialog's values (they drive the risk-adjusted
// clustering).
struct CRiskParams {
    int source = 1; // 0 primary, 1 secondary
    int method = 0; // kernel code
    int bandwidth = 0; // 0 adaptive, 1 fixed interval
    double minSample = 100.0;
    double interval = 1.0;
    int unit = 0;
    int outUnit = 0;
    unsigned sensitivity = 50;
};

// The STAC Parameters dialog's values.
struct CStacParams {
    bool convertData = false;
    double scanRadius = 0.5;
    int searchRadiusUnit = 0;
    int scanType = 0; // 0 rectangular, 1 triangular
    int boundarySource = 1; // 0 the data set's extent, 1 the reference grid's corners
    int minPointPerCluster = 5;
    int ellipseStdDev = 1;
    unsigned simulationRuns = 0;
};

struct CHotSpot1Settings : CRoutineSettings {
    bool calcNnh = false;
    bool riskAdjustedNnh = false;
    bool calcMode = false;
    bool calcFuzzyMode = false;
    // Whether the primary file assigns X and Y columns (Mode and Fuzzy Mode
    // run only then).
    bool primaryXY = false;
    unsigned minPoints = 10;
    int randomNn = 0; // 0 random nearest-neighbour distance, 1 fixed distance
    double significance = 0.5;
    double fixedDistValue = 1.0;
    int fixedDistUnit = 0;
    int clusterMult = 1;
    int outputUnit = 0;
    unsigned simulations = 0;
    bool useWeight = false;
    bool useIntensity = false;
    double fuzzyRadius = 0.0;
    int fuzzyRadiusUnit = 0;
    CRiskParams risk;
    COutputSelection nnhOut, nnhEllipse, nnhHull, modeOut, fuzzyModeOut;
};

struct CHotSpot2Settings : CRoutineSettings {
    bool calcKMean = false;
    bool calcStac = false;
    unsigned kMeanClusters = 5;
    bool kMeanUseSec = false;
    double kMeanClusterSep = 4.0;
    int kMeanClusterMult = 1;
    int stacOutputUnit = 0;
    CStacParams stac;
    COutputSelection kmeanOut, kmeanEllipse, kmeanHull, stacOut, stacHull;
    // STAC bounded by the Reference File page's corners needs the run's grid.
    bool UsesReferenceGrid() const override { return calcStac && stac.boundarySource == 1; }
};

// The rows of page I (42 Mode, 43 Fuzzy Mode, 44 hierarchical clustering)
// and of page II (46 STAC, 48 K-means).
std::vector<CRoutineRow> HotSpot1Rows();
std::vector<CRoutineRow> HotSpot2Rows();
// The routine classes built so far: CCalcMode, CCalcFuzzyMode, CCalcClusterNNH.
std::vector<CRoutineClass> HotSpotClasses();
