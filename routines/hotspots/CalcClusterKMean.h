#pragma once
// K-means clustering: the incidents are partitioned around k seeds placed in
// the densest cells of a point-count grid over the study area (or read from
// the secondary file). The seeds move to the inverse-distance-weighted means
// of their points until they settle (a total move below 0.01 in data
// coordinates, at most 50 iterations); then every incident goes to its
// nearest seed and each cluster is described by its standard deviational
// ellipse, sums of squares and number of points, in miles whatever the
// pages' output units. Results go to the "KM" table and the ellipse ("KM")
// and convex-hull ("CKM") layers. No simulation runs.
//
// A routine of the framework (app/calc/Routine.h): KMean is the statistic,
// kKMeanRoutine its definition. The seed updates and assignments run on the
// executor's workers over fixed blocks of points whose partial sums are
// combined in block order, so the result never depends on the number of
// workers. On Euclidean sets each point keeps
// its seed and a lower bound of its distance to every other seed between
// the steps (moved by how far the seeds moved): a point whose seed is nearer
// than the bound, or than half the seed's distance to the nearest other
// seed, by more than rounding could change keeps its seed without measuring
// the others. These steps run eight or four points at a time where the
// processor has AVX-512 or AVX2, with the values of the one-point code.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/Routine.h"
#include "data/DataPoint.h"
#include "routines/hotspots/HotSpotSettings.h"

class CExecutor;
class CProgress;
struct CKMeanBounds;
struct CKMeanMembers;
class CStdDevEllipse;

struct CKMeanSeed {
    double x = 0.0;
    double y = 0.0;
};

// One cluster of the run, as reported.
struct CKMeanCluster {
    int number = 0;
    double seedX = 0.0, seedY = 0.0; // the final seed (report columns)
    double meanX = 0.0, meanY = 0.0; // the weighted mean (table)
    double rotation = 0.0; // degrees
    double xAxis = 0.0, yAxis = 0.0; // miles, times the multiplier
    double area = 0.0; // square miles
    double sumSquares = 0.0, meanSquareError = 0.0; // square miles
    int points = 0;
    // The ellipse layer's full axes (data units, times the multiplier).
    double ellipseX = 0.0, ellipseY = 0.0;
};

struct CKMeanResult {
    // Not empty: the routine refused the data, and the page shows this
    // message instead of a report (nothing is written).
    std::string refusal;
    int sampleSize = 0;
    // The clusters asked for (bounded, or the secondary file's points) and
    // the number of seeds found; fewer found are reported ("Only found").
    int requested = 0;
    int found = 0;
    bool seedsFromSecondary = false;
    // The standard deviations of the ellipses.
    double multiplier = 1.0;
    // The grid sizes of the seed passes, in order (none with secondary seeds).
    std::vector<int> seedGrids;
    std::vector<CKMeanSeed> initialSeeds;
    std::vector<CKMeanSeed> finalSeeds;
    int iterations = 0;
    std::vector<CKMeanCluster> clusters;
    // Square miles: the sum of the clusters' sums of squares, and over the
    // number of points.
    double totalSumSquares = 0.0;
    double totalMeanSquaredError = 0.0;
    // Each cluster's member set and ellipse, which the layers draw.
    std::shared_ptr<const CKMeanMembers> members;
};

// The steps of the iterations over one set, on the executor's workers (tests
// give steps of their own to compare with).
class CKMeanSteps {
public:
    // The progress, when given, is stepped from the calling thread.
    CKMeanSteps(const CPointSet& set, CExecutor& executor, CProgress* progress = nullptr);
    virtual ~CKMeanSteps();

    // Each point to its nearest seed (lower index on equal distances),
    // weighted by its weight over its distance (1 at distance 0); a seed
    // moves to the weighted mean of its points, one without points stays.
    virtual std::vector<CKMeanSeed> UpdateSeeds(int k, const std::vector<CKMeanSeed>& seeds);
    // The k clusters of the points nearest to each seed, with their ellipses
    // computed, and the sets they describe.
    virtual std::shared_ptr<CKMeanMembers> AssignClusters(int k, const std::vector<CKMeanSeed>& seeds);

    // The index of the nearest seed (lower index on equal distances).
    static int NearestSeed(const CPointSet& set, const CDataPoint& point, const std::vector<CKMeanSeed>& seeds,
        double* distance = nullptr);
    // The widest vectors the Euclidean steps use, in doubles: 8 (AVX-512),
    // 4 (AVX2) or 1, each as far as the processor has it (default 8). The
    // results are the same at every width; tests narrow it to reach each.
    static void LimitVectorLanes(int lanes);

protected:
    const CPointSet& Set() const { return m_set; }

private:
    // Euclidean sets: the bounds of the set's points, brought to the seeds
    // (made when missing or kept for another k); none otherwise.
    CKMeanBounds* BoundsFor(int k, const std::vector<CKMeanSeed>& seeds);
    // The progress at this share of the points (from the calling thread).
    void ShowProgress(int worker, long long done, int n);

    const CPointSet& m_set;
    CExecutor& m_executor;
    CProgress* m_progress;
    int m_shown = 0;
    std::unique_ptr<CKMeanBounds> m_bounds;
};

// Each cluster's member set and the ellipse over it (the ellipses first go).
struct CKMeanMembers {
    CKMeanMembers();
    ~CKMeanMembers();
    std::vector<std::unique_ptr<CPointSet>> sets;
    std::vector<std::unique_ptr<CStdDevEllipse>> ellipses;
};

// Seeds from the densest cells of a point-count grid over the set (the
// study area sets the cells a seed excludes); k becomes the number found,
// grids the sizes tried. None when no cell holds two points at any grid.
std::optional<std::vector<CKMeanSeed>> FindKMeanSeeds(
    const CPointSet& set, double studyArea, int& k, double separation, std::vector<int>& grids);

// The statistic, with the steps of the iterations given.
CKMeanResult KMeanWith(
    const CRoutineInputs& inputs, const CHotSpot2Settings& settings, CKMeanSteps& steps, CProgress& progress);
CKMeanResult KMean(
    const CRoutineInputs& inputs, const CHotSpot2Settings& settings, CExecutor& executor, CProgress& progress);

// The routine "CCalcClusterKMean": its report, the "KM" table and the
// ellipse ("KM") and hull ("CKM") layers.
extern const CRoutineDefinition<CHotSpot2Settings, CKMeanResult> kKMeanRoutine;
