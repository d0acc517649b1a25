#include "routines/hotspots/HotSpotResults.h"

#include <algorithm>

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
    for (const auto& cluster : m_clusters) {
        if (!cluster)
            continue;
        // An axis shorter than 0.00001 mile counts as 0.1 mile.
        cluster->SetMinimum(0.00001, 0.1);
        cluster->Compute();
        double angle = 0.0, sx = 0.0, sy = 0.0, area = 0.0;
        cluster->GetAxes(angle, sx, sy, area);
        const CPointSet* set = cluster->GetSet();
        const int points = set ? set->GetCount() : 0;
        // A zero area counts with density 0 (Add); a negative one cannot occur.
        Add(points, area);
    }
}

CStacClusters::~CStacClusters() = default;
