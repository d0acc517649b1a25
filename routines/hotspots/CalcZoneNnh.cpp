#include "routines/hotspots/CalcZoneNnh.h"

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "routines/common/ReportLines.h"

CCalcZoneNNH::CCalcZoneNNH(const CHotSpotZonesSettings& settings, const CRunContext& context)
    : CCalcClusterNNH(settings.nnh, context), m_bUseWeight(settings.useWeightOrIntensity == ZoneValue::Weight)
{
}

CCalcZoneNNH::~CCalcZoneNNH() = default;

void CCalcZoneNNH::GetName(std::string& shortName, std::string& longName)
{
    shortName = "ZNNH";
    longName = "Zonal Nearest Neighbor Hierarchical Clustering";
}

void CCalcZoneNNH::OnInit()
{
    m_refusal.clear();
    m_zoneClusters.clear();
    const CPointSet* data = GetData();
    const bool weight = data && data->HasWeight();
    const bool intensity = data && data->HasIntensity();
    if (!weight && !intensity)
        m_refusal = "This routine requires a weighting variable, either Intensity or Weight (but not both)";
    else if (!m_bUseWeight && !intensity)
        m_refusal = "Please define intensity variable";
    else if (m_bUseWeight && !weight)
        m_refusal = "Please define weight variable";
    if (!m_refusal.empty()) {
        // Nothing is computed: no rows, no table, no runs.
        RefuseData();
        return;
    }
    m_dTotal = 0.0;
    for (int i = 0; i < data->GetCount(); ++i)
        m_dTotal += Value(*data, i);
    CCalcClusterNNH::OnInit();
}

void CCalcZoneNNH::OnSimulationData()
{
    CCalcClusterNNH::OnSimulationData();
    const CPointSet* real = GetRealData();
    CPointSet* simulated = GetData();
    if (!real || !simulated || simulated == real || real->GetCount() == 0)
        return;
    for (int i = 0; i < simulated->GetCount(); ++i) {
        CDataPoint* p = simulated->GetWritablePoint(i);
        const double value = Value(*real, i % real->GetCount());
        if (m_bUseWeight)
            p->weight = value;
        else
            p->intensity = value;
    }
}

void CCalcZoneNNH::StartPass()
{
    if (!m_refusal.empty()) {
        MessagePrintf("%s", m_refusal.c_str());
        Flush();
        return;
    }
    CCalcClusterNNH::StartPass();
}

double CCalcZoneNNH::Value(const CPointSet& points, int point) const
{
    const CDataPoint* p = points.GetPoint(point);
    return m_bUseWeight ? p->weight : p->intensity;
}

std::string CCalcZoneNNH::LayerPrefix() const
{
    return "ZNNH";
}

std::string CCalcZoneNNH::TablePrefix() const
{
    return "ZNNH";
}

double CCalcZoneNNH::SeedScore(const CPointSet& points, int point, int count) const
{
    // The incidents around the seed: value x count (centres of higher
    // orders carry 1).
    return Value(points, point) * count;
}

int CCalcZoneNNH::PassMinimum() const
{
    return 3;
}

bool CCalcZoneNNH::AcceptGroup(const CPointSet& points, const std::vector<int>& members, int) const
{
    if (members.size() < 3)
        return false;
    if (GetOrder() > 1)
        return true;
    double sum = 0.0;
    for (int j : members)
        sum += Value(points, j);
    return sum >= static_cast<double>(GetFirstOrderMinimum());
}

void CCalcZoneNNH::OnClusterAdded(const CPointSet& points, const std::vector<int>& members)
{
    CZoneCluster cluster;
    for (int j : members)
        cluster.points += Value(points, j);
    cluster.zones = static_cast<int>(members.size());
    m_zoneClusters.push_back(cluster);
}

int CCalcZoneNNH::HeaderLines(std::vector<std::string>& lines)
{
    const CPointSet* data = GetRealData() ? GetRealData() : GetData();
    CReportLines report(*this, lines, CReportStyle{29, false, " "});
    report.Line("Zonal Nearest Neighbor Hierarchical Clustering:");
    report.Rule(48);
    report.Blank();
    report.Row("Number of zones", "%d", data ? data->GetCount() : 0);
    report.Row("Number of points", "%.0f", m_dTotal);
    // The rule applied: 3 zones, and in the first order the minimum of points.
    report.Row("Minimum zones per clusters", "%d", 3);
    report.Row("Minimum points per clusters", "%d", static_cast<int>(GetFirstOrderMinimum()));
    AddClusterRows(report, data, "zones", m_nnh.significance);
    return 16;
}

int CCalcZoneNNH::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    lines.push_back(Format("    Displaying %d ellipse(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back("    Order Cluster          Mean X          Mean Y     Rotation       X-Axis       Y-Axis        Area    "
                    "    Points   Zones    Density");
    lines.push_back(ColumnRuleText("    ", {5, 7, 15, 15, 12, 12, 12, 12, 13, 7, 10}));
    return 4;
}

void CCalcZoneNNH::FormatRow(std::string& text, int row)
{
    const std::vector<CNnhCluster>& clusters = GetClusters();
    if (row < 0 || row >= static_cast<int>(clusters.size()) || row >= static_cast<int>(m_zoneClusters.size())) {
        text.clear();
        return;
    }
    const CNnhCluster& c = clusters[static_cast<std::size_t>(row)];
    const CZoneCluster& z = m_zoneClusters[static_cast<std::size_t>(row)];
    const double density = c.area > 0.0 ? z.points / c.area : 0.0;
    text = Format("    %4d  %7d %15.5f %15.5f %12.5f %12.5f %12.5f %12.5f %12.0f %6d %12.6f", c.order, c.number, c.meanX, c.meanY,
                  c.rotation, c.xAxis, c.yAxis, c.area, z.points, z.zones, density);
}

int CCalcZoneNNH::FormatSimulationTable(std::vector<std::string>& lines, std::span<CCalcResult*> results,
                                        std::span<const char* const> labels)
{
    const std::size_t start = lines.size();
    const int count = CCalcClusterNNH::FormatSimulationTable(lines, results, labels);
    // The smallest and largest clusters are counted in zones.
    if (!results.empty() && lines.size() > start + 1)
        lines[start + 1] = "    Percentile Clusters            Area        Zones          Density";
    return count;
}
