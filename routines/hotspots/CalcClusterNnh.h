#pragma once
// Nearest-neighbour hierarchical clustering: groups of incidents closer to
// each other than a threshold distance. Each point's neighbours within the
// threshold are found on a grid of the points where the measure is straight
// (the plain clustering: every order, and the simulation runs), otherwise
// from the rows of the points' distance matrix. The centres of an order's
// clusters form the next order's points, as long as an order finds at least
// five clusters. Each cluster is reported with its centre, standard
// deviational ellipse, points and density, written to the "NNH" table and to
// the ellipse ("NNH<order>") and convex-hull ("CNNH<order>") layers.
// Simulation runs on random points (the null model UniformRowRunSet, through
// the simulation engine) report the distribution of the number, size, area
// and density of first-order clusters.
//
// Three row routines of the framework (app/calc/RowRoutine.h) share one
// definition and differ by a small variant record (CNnhVariant) and their
// settings: the plain clustering (kNnhRoutine), the risk-adjusted one
// (kRnnhRoutine, CalcClusterRnnh.h) and the zonal one (kZoneNnhRoutine,
// CalcZoneNnh.h). Each order is a pass over the rows of its points (the
// risk-adjusted clustering's first pass is over the rows of its risk
// surface): the row workers record the pairs within the threshold, and the
// order is clustered on the routine's thread before the next pass
// (nextPass). The statistic of each is a function (ClusterNnh, ClusterRnnh,
// ZoneNnh) returning CNnhClusters.
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "platform/LargePages.h"
#include "routines/hotspots/HotSpotResults.h"
#include "routines/hotspots/HotSpotSettings.h"
#include "routines/hotspots/ZoneSettings.h"

class CDataPoint;
class CDistanceRow;
class CNnhGrid;
class CDbfFile;
class CGridPointSet;

// One point pair within the threshold, recorded from its larger index. Made
// without values (arrays of pairs are sized and then filled).
struct CNnhPair {
    CNnhPair() {}
    CNnhPair(unsigned i_, unsigned j_, double distance_) : i(i_), j(j_), distance(distance_) {}
    unsigned i;
    unsigned j;
    double distance;
};
// Pairs are many and made anew for each pass.
using CNnhPairs = LargeArray<CNnhPair>;

// The pairs j < i of the points at most `threshold` apart, with their
// distances, found on a grid of cells a little wider than the threshold: the
// pairs the rows of the points' matrix give (a straight measure at every
// point, whose pairwise values the rows hold bit for bit), in any order.
// False, with no pairs, when a grid does not apply (another measure, no
// positive finite threshold, or too many cells for the points).
bool NnhPairsOnGrid(const CPointSet& points, double threshold, CNnhPairs& pairs, CExecutor& executor);
// The same pairs by measuring every pair with the points' own function.
CNnhPairs NnhPairsByMeasure(const CPointSet& points, double threshold);
// Each point's number of others within the threshold, counted on the grid
// of NnhPairsOnGrid (by blocks of cells on the executor's workers for many
// points); empty when a grid does not apply.
std::vector<int> NnhNeighbourCountsOnGrid(const CPointSet& points, double threshold, CExecutor& executor);

// The standard deviational ellipse and the mean centre of a cluster's
// members: the values CStdDevEllipse (an axis below 0.00001 mile counting as
// 0.1 mile) and CPointSet::GetMean (by weight) give for a set of the members'
// records, bit for bit, computed in the same order without making the set.
struct CNnhClusterShape {
    double angle = 0.0; // radians
    double axis1 = 0.0; // data units (metres for spherical sets)
    double axis2 = 0.0;
    double area = 0.0;
    double meanX = 0.0;
    double meanY = 0.0;
};
CNnhClusterShape NnhClusterShape(const CPointSet& points, const std::vector<int>& members);

// A member of a cluster as its hull is drawn from.
struct CNnhMember {
    double x = 0.0, y = 0.0, weight = 1.0, intensity = 1.0;
};

// One cluster of the real data.
struct CNnhCluster {
    int order = 0;
    int number = 0;
    double meanX = 0.0;
    double meanY = 0.0;
    double rotation = 0.0; // degrees
    double xAxis = 0.0; // output units
    double yAxis = 0.0;
    double area = 0.0; // square output units
    int points = 0; // members (the zonal clustering: zones)
    // The sum of the member zones' values (the zonal clustering; else the
    // members).
    double value = 0.0;
    // The ellipse's axes in data units, before the multiplier (the layers').
    double axis1 = 0.0, axis2 = 0.0;
    std::vector<CNnhMember> members;
    // points / area, 0 when the area is not above 0.
    double Density() const { return area > 0.0 ? points / area : 0.0; }
};

// The risk surface of the risk-adjusted clustering: a kernel density of the
// risk set over a grid of cells, scaled to the number of incidents, and each
// cell's threshold (short where the risk is high).
struct CNnhRiskSurface {
    std::shared_ptr<const CGridPointSet> grid;
    int columns = 0, rows = 0;
    double minX = 0.0, minY = 0.0, cellWidth = 0.0, cellHeight = 0.0;
    // The risk set's weight and intensity are used; the kernel's divisor.
    bool useWeight = false, useIntensity = false;
    double divisor = 1.0;
    // Per cell.
    std::vector<double> densities;
    std::vector<double> thresholds;
    double densitySum = 0.0;
    double cellArea = 0.0; // square data units
    // The cell of a location (the nearest edge cell outside the grid).
    int CellOf(double x, double y) const;
};

enum class NnhKind { Plain, RiskAdjusted, Zonal };

// What the three clusterings differ in: their names (the short name is also
// the prefix of the table and the layers) and the report's title.
struct CNnhVariant {
    NnhKind kind = NnhKind::Plain;
    const char* shortName = "";
    const char* longName = "";
    const char* title = "";
};

// What the statistic makes: every order's clusters of the real data, or the
// extremes of a simulation run's first-order clusters.
struct CNnhClusters {
    const CNnhVariant* variant = nullptr;
    // The first order's threshold (data units) and minimum of points.
    double firstThreshold = 0.0;
    unsigned firstMinimum = 10;
    // In order, then by number.
    std::vector<CNnhCluster> clusters;
    // The zonal clustering: the sum of the zones' values.
    double totalValue = 0.0;
    // The risk-adjusted clustering: the surface of the last risk pass, and
    // the first-order pairs each incident was counted in.
    std::shared_ptr<const CNnhRiskSurface> surface;
    std::vector<int> neighbourCounts;
    // A simulation run's first-order clusters.
    std::shared_ptr<CNnhResult> extremes = std::make_shared<CNnhResult>();
    // The simulation runs' extremes by value code (CLUSTER_COUNT ..
    // CLUSTER_LOWEST_DENSITY), kept in run order (none: no runs).
    std::optional<CSimulationSummary> simulation;
};

// What the simulation runs take from the real data's run: the real set and,
// risk-adjusted, its risk surface. A simulation run's steps are given its
// drawn set only, which carries neither the real zones' values nor the
// bounds of the real risk grid; the real run leaves them here, beside the
// settings every run of the routine shares.
struct CNnhRealRun {
    const CPointSet* data = nullptr;
    std::shared_ptr<const CNnhRiskSurface> surface;
};

// The options of the three clusterings.
struct CNnhRoutineSettings {
    CNnhSettings nnh;
    // Risk-adjusted: page I's risk parameters and the risk set's variables.
    bool useWeight = false;
    bool useIntensity = false;
    CRiskParams risk;
    // Zonal: the zones' value is their weight (else their intensity).
    bool zoneWeight = false;
    // A pass without thresholds of its own per point finds its neighbours on
    // a grid of the points where one applies (the plain clustering); false:
    // from the rows of the points' matrices (the risk-adjusted and zonal
    // clusterings). Pairs and neighbours are the same either way.
    bool gridPairs = true;
    // Shared by the copies of one routine's settings.
    std::shared_ptr<CNnhRealRun> real = std::make_shared<CNnhRealRun>();
};

// What the passes of a run work on (below).
struct CNnhState;

using CNnhDefinition = CRowRoutineDefinition<CNnhRoutineSettings, CNnhState, CNnhClusters>;
extern const CNnhDefinition kNnhRoutine;

// The routine class of a clustering made from its page's record.
template <class PageSettings>
CRoutineClass NnhRoutineOf(
    const char* name, const CNnhDefinition& definition, CNnhRoutineSettings (*settingsOf)(const PageSettings&))
{
    return RoutineClass<PageSettings>(
        name, [&definition, settingsOf](const PageSettings& settings, const CRunContext& context) {
            return MakeRoutine(definition, settingsOf(settings), context);
        });
}

// The plain clustering's options.
CNnhRoutineSettings NnhSettingsOf(const CNnhSettings& nnh);
CNnhRoutineSettings NnhSettingsOf(const CHotSpot1Settings& settings);

// The threshold of a pass over n points in the study area A (square data
// units): the fixed distance (unless risk-adjusted) in the data's unit, or
// 0.5 sqrt(A / n), less z x 0.26136 / sqrt(n^2 / A); 0 for no points.
double NnhThresholdDistance(const CNnhSettings& nnh, const CPointSet* data, double area, int n);
// The first order's minimum of points (3 to 10000; 10 above).
unsigned NnhFirstMinimum(const CNnhSettings& nnh);

CNnhClusters ClusterNnh(
    const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings, CExecutor& executor, CProgress& progress);

// --- shared with the variants' files ---
// What the passes of one run work on.
struct CNnhState {
    CNnhState();
    ~CNnhState();
    CNnhState(CNnhState&&) noexcept;
    CNnhState& operator=(CNnhState&&) noexcept;

    const CNnhVariant* variant = nullptr;
    CNnhRoutineSettings settings;
    // The run's data (the simulated set in a simulation run, the zones with
    // the real values for the zonal clustering's runs).
    const CPointSet* data = nullptr;
    std::unique_ptr<CPointSet> ownData;
    const CPointSet* risk = nullptr;
    bool simulation = false;
    double studyArea = 0.0;
    double z = 0.0;
    double multiplier = 1.0;
    double unitFactor = 1.0;
    unsigned firstMinimum = 10;
    // Risk-adjusted: the surface (its densities and thresholds are made by
    // the risk pass unless taken from the real data's run), and each
    // incident's threshold in the first order.
    std::shared_ptr<const CNnhRiskSurface> surface;
    std::vector<double> limits;

    // The pass: over the risk rows (a density per cell, each written by its
    // row), or over the points of an order (the data, or the centres of the
    // order before; every order's centres are kept for the run).
    bool riskPass = false;
    std::vector<double> densities;
    int order = 1;
    const CPointSet* points = nullptr;
    std::vector<std::unique_ptr<CPointSet>> centres;
    double threshold = 0.0;
    // The order's pairs are within each incident's threshold (limits).
    bool cellLimits = false;
    // The order's neighbours: on a grid of its points (the pass has no
    // rows), or the pairs its rows gave (under the mutex).
    std::unique_ptr<CNnhGrid> grid;
    bool onGrid = false;
    std::unique_ptr<std::mutex> pairMutex = std::make_unique<std::mutex>();
    CNnhPairs pairs;
    CNnhClusters result;
    // The source of the pass (declared after the sets it measures, so it
    // goes first).
    std::shared_ptr<CRowIterator> source;

    // A pass starts: an order's pairs so far are dropped.
    void StartRows(const CRowIterator& source, int index);
    // An order's pass reads the values before each row's index; the risk
    // pass whole rows (of another set).
    bool ReadsEarlierColumnsOnly(const CRowIterator& source) const;
};

// Risk-adjusted (CalcClusterRnnh.cpp).
// The distance within which two incidents pair in the first order: the
// smaller of their cells' thresholds.
double NnhPairThreshold(const CNnhRiskSurface& surface, const CDataPoint& a, const CDataPoint& b);
// The surface's grid over the risk set (a CRoutineRefusal when there is
// none), without densities.
std::shared_ptr<CNnhRiskSurface> NnhRiskGrid(const CPointSet* risk, const CNnhRoutineSettings& settings);
// A cell's density from its row of the risk set (the row workers).
void NnhRiskRow(CNnhState& state, CDistanceRow& row);
// The state's surface from the densities of the pass: their sum, the cell
// area and each cell's threshold.
void NnhRiskSurface(CNnhState& state);

// The steps of the three clusterings (CalcClusterNnh.cpp), gathered by
// NnhRoutine with a variant's prepare and view.
CNnhState PrepareNnh(const CNnhVariant& variant, const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings);
std::vector<std::shared_ptr<CRowIterator>> NnhSources(const CNnhState& state);
void NnhAddRow(CNnhState& state, CDistanceRow& row, int);
bool NnhNextPass(
    CNnhState& state, const CRowRoutineInputs&, const CNnhRoutineSettings&, CExecutor& executor, CProgress& progress);
CNnhClusters NnhFinish(CNnhState& state, const CRowRoutineInputs&, const CNnhRoutineSettings&, CProgress&);
// The table and the layers, returning the lines that say what they could not
// write (also lines of the report; the page shows them under its header).
std::vector<std::string> NnhOutputs(CRunOutputs& outputs, const CRowRoutineInputs& inputs,
    const CNnhRoutineSettings& settings, const CNnhClusters& result);
void NnhHeader(std::vector<std::string>& lines, const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings,
    const CNnhClusters* result, const CNnhVariant& variant);
void NnhWindowHeader(std::vector<std::string>& lines, const CNnhClusters& result, int first, int last);
std::string NnhRow(const CNnhClusters& result, int row);
// The "NNH" ("RNNH", "ZNNH") table: every cluster of the real data.
bool NnhTable(CDbfFile& table, const CNnhClusters& result);
int NnhSimulationRuns(const CNnhRoutineSettings& settings);
// A run's extremes by value code; none when the run found no first-order
// cluster (it adds nothing to the simulation table).
std::vector<double> NnhSimulationValues(const CNnhClusters& result);
// The runs' summary into the result of the real data.
void NnhTakeRuns(const CRowRoutineInputs&, const CNnhRoutineSettings&, CNnhClusters& result, CSimulationSummary runs);
// The table of the runs of the result (none without runs).
std::vector<std::string> NnhSimulationTable(const CNnhClusters& real);
// What a clustering shows: the variant's header, a row per cluster with the
// window's head lines, the table of SaveOutput and the simulation runs'
// table.
CRowView NnhView(const CNnhVariant& variant, const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings,
    const CNnhClusters* result);

// The prepare and view steps of a variant.
template <const CNnhVariant& variant>
CNnhState PrepareVariant(const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings)
{
    return PrepareNnh(variant, inputs, settings);
}

template <const CNnhVariant& variant>
CRowView VariantView(const CRowRoutineInputs& inputs, const CNnhRoutineSettings& settings, const CNnhClusters* result)
{
    return NnhView(variant, inputs, settings, result);
}

// The definition of a clustering: the variant's names, prepare and view,
// and the steps all three share. The first pass reads the risk rows
// (risk-adjusted) or the first order's; each further pass (nextPass) the
// rows of the next order's points. An order whose neighbours are found on a
// grid reads a source without rows.
template <const CNnhVariant& variant> constexpr CNnhDefinition NnhRoutine()
{
    return CNnhDefinition {
        .shortName = variant.shortName,
        .longName = variant.longName,
        .prepare = PrepareVariant<variant>,
        .rowSources = NnhSources,
        .addRow = NnhAddRow,
        .nextPass = NnhNextPass,
        .finish = NnhFinish,
        .simulationRuns = NnhSimulationRuns,
        .simulation = {.nullModel = UniformRowRunSet<CNnhRoutineSettings>,
            .values = NnhSimulationValues,
            .keepValues = true,
            .summary = NnhTakeRuns},
        .outputs = NnhOutputs,
        .view = VariantView<variant>,
        .readsStudyArea = true,
    };
}
