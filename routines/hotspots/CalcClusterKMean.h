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
// The seed updates and assignments run on worker threads over fixed blocks
// of points whose partial sums are combined in block order, so the result
// never depends on the number of workers. On Euclidean sets each point keeps
// its seed and a lower bound of its distance to every other seed between
// the steps (moved by how far the seeds moved): a point whose seed is nearer
// than the bound, or than half the seed's distance to the nearest other
// seed, by more than rounding could change keeps its seed without measuring
// the others. These steps run eight or four points at a time where the
// processor has AVX-512 or AVX2, with the values of the one-point code.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "data/DataPoint.h"
#include "routines/hotspots/HotSpotSettings.h"

class CDbfFile;
class CFileOutput;
class CExecutor;
struct CKMeanBounds;
class CStdDevEllipse;

struct CKMeanSeed {
    double x = 0.0;
    double y = 0.0;
};

// One cluster of the last run, as reported.
struct CKMeanCluster {
    int number = 0;
    double seedX = 0.0, seedY = 0.0; // the final seed (report columns)
    double meanX = 0.0, meanY = 0.0; // the weighted mean (table)
    double rotation = 0.0; // degrees
    double xAxis = 0.0, yAxis = 0.0; // miles, times the multiplier
    double area = 0.0; // square miles
    double sumSquares = 0.0, meanSquareError = 0.0; // square miles
    int points = 0;
};

class CCalcClusterKMean : public CCalcThread {
public:
    CCalcClusterKMean(const CHotSpot2Settings& settings, const CRunContext& context);
    ~CCalcClusterKMean() override;

    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    int WriteDbf(CDbfFile& table) override;
    void OnInit() override;

    // --- the steps ---
    // Each point to its nearest seed (lower index on equal distances),
    // weighted by its weight over its distance (1 at distance 0); a seed
    // moves to the weighted mean of its points, one without points stays.
    virtual std::vector<CKMeanSeed> UpdateSeeds(int k, const std::vector<CKMeanSeed>& seeds);
    // The k clusters of the points nearest to each seed, with their ellipses
    // computed. The ellipses describe sets the routine keeps until the next
    // call (or its end).
    virtual std::vector<std::unique_ptr<CStdDevEllipse>> AssignClusters(int k, const std::vector<CKMeanSeed>& seeds);
    // Seeds from the densest cells of a point-count grid; k becomes the
    // number found. None when no cell holds two points at any grid tried.
    virtual std::optional<std::vector<CKMeanSeed>> FindInitialSeeds(int& k, double separation);
    // The secondary file's points, k their number; none without a secondary
    // file holding locations.
    virtual std::optional<std::vector<CKMeanSeed>> ReadSecondarySeeds(int& k);

    // The index of the nearest seed (lower index on equal distances).
    static int NearestSeed(const CPointSet& set, const CDataPoint& point, const std::vector<CKMeanSeed>& seeds,
                           double* distance = nullptr);

    // The widest vectors the Euclidean steps use, in doubles: 8 (AVX-512),
    // 4 (AVX2) or 1, each as far as the processor has it (default 8). The
    // results are the same at every width; tests narrow it to reach each.
    static void LimitVectorLanes(int lanes);
    // Workers for the parallel steps: 0 (default) one per processor.
    void SetWorkerCount(int workers) { m_nWorkers = workers; }
    // The grid sizes of the seed passes of the last FindInitialSeeds, in order.
    const std::vector<int>& GetSeedGrids() const { return m_seedGrids; }
    const std::vector<CKMeanSeed>& GetInitialSeeds() const { return m_initialSeeds; }
    const std::vector<CKMeanSeed>& GetFinalSeeds() const { return m_finalSeeds; }
    const std::vector<CKMeanCluster>& GetClusters() const { return m_clusters; }
    int GetIterations() const { return m_nIterations; }
    double GetMultiplier() const { return m_dMultiplier; }

private:
    // One pass of the seed grid with G cells a side: the cells (row x G +
    // column) of the seeds found, at most k.
    std::vector<int> SeedPass(int grid, int k, double radius, double width, double height) const;
    void WriteCluster(int number, CStdDevEllipse& ellipse, const CKMeanSeed& seed, double& totalSquares);
    void CloseOutputs();
    // Items 0..count-1 on the run's workers (or on new threads outside a run).
    void ParallelFor(int count, const std::function<void(int)>& body);
    // Euclidean sets: the bounds of the set's points, brought to the seeds
    // (made when missing or kept for another set or k); none otherwise.
    CKMeanBounds* BoundsFor(int k, const std::vector<CKMeanSeed>& seeds);

    CHotSpot2Settings m_settings;
    double m_dMultiplier = 1.0;
    int m_nWorkers = 0;
    CExecutor* m_workers = nullptr; // during Calculate
    std::unique_ptr<CKMeanBounds> m_bounds;
    std::vector<std::unique_ptr<CPointSet>> m_clusterSets; // the last AssignClusters' sets
    int m_nIterations = 0;
    std::vector<int> m_seedGrids;
    std::vector<CKMeanSeed> m_initialSeeds;
    std::vector<CKMeanSeed> m_finalSeeds;
    std::vector<CKMeanCluster> m_clusters;
    std::unique_ptr<CDbfFile> m_table;
    std::unique_ptr<CFileOutput> m_ellipseWriter;
    std::unique_ptr<CFileOutput> m_hullWriter;
};
