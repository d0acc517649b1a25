/*
 * Reduces a set of clusters to seven numbers and prints how those numbers spread over simulation
 * runs. Clusters enter through Add, which keeps running extremes; ValuesOfClusters then lists them
 * by value code. ClusterSimulationTable expects its input indexed by the same codes, so the
 * numbering of the codes ties the steps together.
 */
#include "routines/hotspots/HotSpotResults.h"

#include <algorithm>

#include "app/calc/SimulationRuns.h"
#include "data/StringUtil.h"
#include "routines/common/ReportLines.h"

#include "data/geometry/StdDevEllipse.h"

double CClusterExtremes::GetValue(int valueType) const
{
    switch (valueType) {
    case CLUSTER_LARGEST: return m_nLargest;
    case CLUSTER_SMALLEST: return m_nSmallest;
    case CLUSTER_LARGEST_AREA: return m_dLargestArea;
    case CLUSTER_SMALLEST_AREA: return m_dSmallestArea;
    case CLUSTER_HIGHEST_DENSITY: return m_dHighestDensity;
    case CLUSTER_LOWEST_DENSITY: return m_dLowestDensity;
    default: return m_nClusters;
    }
}

// The starting values lose every comparison, so the first cluster sets both ends. After 10 points
// on area 2 (density 5) and 6 points on area 3 (density 2), the sizes are 10 and 6, the areas 3
// and 2, and the densities 5 and 2.
void CClusterExtremes::Add(int points, double area)
{
    const double density = area > 0.0 ? points / area : 0.0;
    ++m_nClusters;
    m_nLargest = std::max(m_nLargest, points);
    m_nSmallest = std::min(m_nSmallest, points);
    m_dLargestArea = std::max(m_dLargestArea, area);
    m_dSmallestArea = std::min(m_dSmallestArea, area);
    m_dHighestDensity = std::max(m_dHighestDensity, density);
    m_dLowestDensity = std::min(m_dLowestDensity, density);
}

CStacClusters::CStacClusters(std::vector<std::unique_ptr<CStdDevEllipse>> clusters) : m_clusters(std::move(clusters))
{
    // Empty entries stay in the list but are not added, so GetCount can exceed GetClusterCount,
    // and GetCluster must not be asked for such an entry.
    for (const auto& cluster : m_clusters) {
        if (!cluster)
            continue;
        // An axis shorter than 0.00001 mile counts as 0.1 mile.
        cluster->SetMinimum(0.00001, 0.1);
        // Comes after SetMinimum, so the minimum is already set when the axes are worked out, and
        // before GetAxes reads them.
        cluster->Compute();
        double angle = 0.0, sx = 0.0, sy = 0.0, area = 0.0;
        cluster->GetAxes(angle, sx, sy, area);
        const CPointSet* set = cluster->GetSet();
        const int points = set ? set->GetCount() : 0;
        // A zero area counts with density 0 (Add); a negative one cannot occur.
        Add(points, area);
    }
}

// Defined here because deleting the clusters needs the full ellipse type, which the header only
// declares.
CStacClusters::~CStacClusters() = default;

std::vector<double> ValuesOfClusters(const CClusterExtremes& clusters)
{
    std::vector<double> values;
    // Pushing in code order makes each value's position equal to its code; a new code must
    // continue the sequence without a gap.
    for (int code = CLUSTER_COUNT; code <= CLUSTER_LOWEST_DENSITY; ++code)
        values.push_back(clusters.GetValue(code));
    return values;
}

std::vector<std::string> ClusterSimulationTable(
    const std::vector<std::vector<double>>& atRanks, std::span<const char* const> labels, double unitFactor)
{
    // Areas and densities scale with the square of a length: with a factor of 2, an area of 8
    // prints as 2 and a density of 3 as 12.
    const double u2 = unitFactor * unitFactor;
    // Nothing is checked here: atRanks needs an entry for each of the seven codes, and each entry
    // a value for every label printed.
    auto at = [&atRanks](int code, std::size_t k) { return atRanks[static_cast<std::size_t>(code)][k]; };
    std::vector<std::string> lines;
    lines.push_back("    Distribution of the number of clusters found in simulation (percentile):");
    lines.push_back("    Percentile Clusters            Area       Points          Density");
    lines.push_back(ColumnRuleText("    ", {10, 8, 15, 12, 16}));
    const std::size_t count = std::min<std::size_t>(labels.size(), 12);
    for (std::size_t k = 0; k < count; ++k) {
        // Splits the labels by position, not by their text: k = 5 still shows the smallest values
        // and k = 6 is the first to show the largest. The labels must therefore run from low to
        // high percentiles. The cluster count comes from the same code in both halves.
        const bool lower = k < 6;
        const double area = at(lower ? CLUSTER_SMALLEST_AREA : CLUSTER_LARGEST_AREA, k) / u2;
        // The cast drops any fraction, so a value of 7.9 prints as 7.
        const int points = static_cast<int>(at(lower ? CLUSTER_SMALLEST : CLUSTER_LARGEST, k));
        const double density = at(lower ? CLUSTER_LOWEST_DENSITY : CLUSTER_HIGHEST_DENSITY, k) * u2;
        lines.push_back(Format("          %s %8d %15.5f %12d  %15.6f", labels[k],
            static_cast<int>(at(CLUSTER_COUNT, k)), area, points, density));
    }
    return lines;
}
