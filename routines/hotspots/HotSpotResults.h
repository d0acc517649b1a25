#pragma once
// The results of the hot-spot routines that the simulation driver collects
// and sorts by value code: the first-order clusters of one simulation run of
// hierarchical clustering, and the clusters of one STAC run.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/calc/CalcResult.h"

class CStdDevEllipse;

// The value codes of the cluster results.
enum : int {
    CLUSTER_COUNT = 0,
    CLUSTER_LARGEST = 1,
    CLUSTER_SMALLEST = 2,
    CLUSTER_LARGEST_AREA = 3,
    CLUSTER_SMALLEST_AREA = 4,
    CLUSTER_HIGHEST_DENSITY = 5,
    CLUSTER_LOWEST_DENSITY = 6,
};

// The extremes of a set of clusters: their number, the largest and smallest
// cluster (points), ellipse area and density. Without a cluster the smallest
// values are the largest integer and double.
class CClusterExtremes : public CCalcResult {
public:
    // Codes 1 to 6 as above; any other code gives the number of clusters.
    double GetValue(int valueType) const override;

    int GetClusterCount() const { return m_nClusters; }

protected:
    // density = points / area when area is above 0, else 0.
    void Add(int points, double area);

private:
    int m_nClusters = 0;
    int m_nLargest = 0;
    int m_nSmallest = 2147483647;
    double m_dLargestArea = 0.0;
    double m_dSmallestArea = 1.7976931348623157e308;
    double m_dHighestDensity = 0.0;
    double m_dLowestDensity = 1.7976931348623157e308;
};

// The first-order clusters of one simulation run of hierarchical clustering.
class CNnhResult : public CClusterExtremes {
public:
    // One cluster of the given points and ellipse area (square output units).
    void AddCluster(int points, double area) { Add(points, area); }
};

// The clusters of one STAC run, each a standard deviational ellipse over the
// cluster's points. It owns the clusters; their extremes are computed at
// construction from the ellipses' areas (square data units, no multiplier).
class CStacClusters : public CClusterExtremes {
public:
    explicit CStacClusters(std::vector<std::unique_ptr<CStdDevEllipse>> clusters);
    ~CStacClusters() override;

    int GetCount() const { return static_cast<int>(m_clusters.size()); }
    CStdDevEllipse& GetCluster(int index) const { return *m_clusters[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::unique_ptr<CStdDevEllipse>> m_clusters;
};

// The values of a set of clusters that simulation runs rank, by value code
// (CLUSTER_COUNT to CLUSTER_LOWEST_DENSITY, seven values).
std::vector<double> ValuesOfClusters(const CClusterExtremes& clusters);

// The distribution of the simulation runs' clusters at the percentiles of
// the labels (kSimulationLabels, at most 12), from the runs' values at the
// labels' percentiles (atRanks[code][k] the value of code, ValuesOfClusters,
// at label k's): the number of clusters, and the smallest (first six) or
// largest (last six) area, cluster and density; the areas are divided and
// the densities multiplied by the square of the unit factor. The heading,
// its rule and one line per label.
std::vector<std::string> ClusterSimulationTable(
    const std::vector<std::vector<double>>& atRanks, std::span<const char* const> labels, double unitFactor = 1.0);
