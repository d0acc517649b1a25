#pragma once
// Spatial and temporal analysis of crime (STAC): search circles of a fixed
// radius laid on a rectangular or triangular lattice over the boundary (the
// data's extent or the reference grid's corners); the circles with at least
// two incidents are recorded, the 20 fullest are refined into member sets,
// sets that share an incident are merged (three passes), and each remaining
// set with enough points becomes a cluster described by its standard
// deviational ellipse. Results go to the "ST" table or ellipse layer and the
// "CST" hull layer; simulation runs on random points give percentile tables
// of the number, size, area and density of the clusters.
//
// A routine of the framework (app/calc/Routine.h): Stac is the statistic,
// StacNullModel the null model of its simulation runs (complete spatial
// randomness in the data's box scaled to the study area), kStacRoutine its
// definition; the runs go through the simulation engine
// (app/calc/Simulation.h) and their percentile table into the result. The
// scan runs on the executor's workers over
// lines of centres; the circles are collected in lattice order and every
// sort is stable, so results never depend on the number of workers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "routines/hotspots/HotSpotResults.h"
#include "routines/hotspots/HotSpotSettings.h"

class CExecutor;
class CProgress;
class CStdDevEllipse;

// A recorded circle: its centre and the number of incidents within the radius.
struct CStacCircle {
    double x = 0.0;
    double y = 0.0;
    int count = 0;
};

// The boundary of the scan (data coordinates).
struct CStacBoundary {
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
};

// The centres of a lattice over the boundary with base step x: in lattice
// order (rectangular: column by column; triangular: line by line along the
// longer side), grouped in lines. None when the lattice would hold more than
// 250000 centres (or the step is not above 0).
struct CStacLattice {
    std::vector<double> x, y;
    // Start of each line in x/y, and the end.
    std::vector<std::size_t> lineStart;
};
std::optional<CStacLattice> BuildStacLattice(int scanType, const CStacBoundary& boundary, double step);

// What became of a run: refused (the page shows the refusal instead of a
// report), no circle held two incidents, or clusters (none may be large
// enough).
enum class StacOutcome : int { Refused = 0, NoCircle = 1, Clusters = 2 };

// One cluster as reported: its ellipse's mean, rotation (degrees), axes and
// area (output units, times the multiplier), points and density.
struct CStacCluster {
    double meanX = 0.0, meanY = 0.0;
    double rotation = 0.0;
    double xAxis = 0.0, yAxis = 0.0, area = 0.0;
    int points = 0;
    double density = 0.0;
};

// What the simulation runs came to: the percentile table of the runs that
// found clusters (those whose clusters were all too small count for
// nothing), and what the runs tell the reader.
struct CStacRuns {
    // The runs that found clusters.
    int found = 0;
    // atRanks[code][k]: the value code of the clusters (HotSpotResults.h:
    // ValuesOfClusters) at the k-th percentile of kSimulationPercentiles among
    // those runs (none without them).
    std::vector<std::vector<double>> atRanks;
    // The runs' box had no area (MakeSimulationBox), and the study area the
    // runs were drawn over (0: none given).
    bool flatBox = false;
    double studyArea = 0.0;
    // The runs' record: the first dump of a run's set that failed.
    CSimulationRecord record;
};

struct CStacResult {
    StacOutcome outcome = StacOutcome::Refused;
    std::string refusal;
    // The header's numbers: the data unit of the points as read, the
    // multiplier of the ellipses and the output unit's factor.
    int inputUnit = 0;
    double multiplier = 1.0;
    double unitFactor = 1.0;
    // The scan: its radius (data units; metres for degrees), its boundary,
    // the points inside it and the centres scanned.
    double radius = 0.0;
    CStacBoundary boundary;
    int pointsInside = 0;
    std::size_t centres = 0;
    // Spherical data scanned in a projected copy: the copy's projection
    // (the data's coordinates above, the clusters' and the layers' are
    // metres in it).
    std::optional<CAzimuthalEquidistant> projection;
    // Every cluster, fullest first, with the extremes the simulation runs
    // collect (none unless the outcome is Clusters).
    std::shared_ptr<CStacClusters> clusters;
    // The first 25 of them as listed.
    std::vector<CStacCluster> listed;
    // The simulation runs (none without runs, or after a scan that found no
    // circle).
    std::optional<CStacRuns> runs;
};

// The sets the scan went through, for tests: the recorded circles (lattice
// order), the member sets after refinement (before merging) and after
// merging and the minimum-size rule (sorted point indices).
struct CStacScanDetails {
    std::vector<CStacCircle> circles;
    std::vector<std::vector<int>> refined;
    std::vector<std::vector<int>> merged;
};

// The statistic, with the scan's sets kept in details when given.
CStacResult StacWithDetails(const CRoutineInputs& inputs, const CHotSpot2Settings& settings, CExecutor& executor,
    CProgress& progress, CStacScanDetails* details = nullptr);
CStacResult Stac(
    const CRoutineInputs& inputs, const CHotSpot2Settings& settings, CExecutor& executor, CProgress& progress);

// The null model of the simulation runs: run `run`'s set (from 1), drawn
// from the stream as DrawUniformRunSet draws it in the box of the data (the
// set the statistic reads) scaled to the user's study area (none given:
// its bounds), dumped as the Options page asks (the run's record notes the
// first failure).
std::unique_ptr<CPointSet> StacNullModel(const CRoutineInputs& inputs, const CHotSpot2Settings& settings, int run,
    CRandomStream& stream, CSimulationRecord& record);

// The three merge passes over member sets (sorted indices) in order.
void MergeStacSets(std::vector<std::vector<int>>& sets);

// The routine "CCalcStac": its report with the simulation runs' percentile
// table, the "ST" table or ellipse layer and the "CST" hull layer; spherical
// data with the conversion asked for are scanned as a projected copy, and
// the runs drawn over it.
extern const CRoutineDefinition<CHotSpot2Settings, CStacResult> kStacRoutine;
