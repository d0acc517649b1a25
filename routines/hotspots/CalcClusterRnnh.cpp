#include "routines/hotspots/CalcClusterRnnh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/PointSet.h"
#include "data/distance/DistanceMatrix.h"
#include "data/geometry/ReferenceGrid.h"
#include "routines/common/KernelFunctions.h"

namespace {
constexpr unsigned kMaxColumns = 200;
constexpr double kDegreesToRadians = 0.01745328251994;
constexpr double kSquareMetresPerSquareDegree = 12347654400.0;

int CellIndex(double value, double origin, double size, int cells)
{
    if (!(size > 0.0) || cells <= 0)
        return 0;
    const double cell = std::floor((value - origin) / size);
    if (!(cell >= 0.0))
        return 0;
    return cell > cells - 1 ? cells - 1 : static_cast<int>(cell);
}
} // namespace

CCalcClusterRNNH::CCalcClusterRNNH(const CHotSpot1Settings& settings, const CRunContext& context)
    : CCalcClusterNNH(settings.nnh, context), m_settings(settings)
{
}

CCalcClusterRNNH::~CCalcClusterRNNH()
{
    if (m_riskSource)
        m_riskSource->RemoveConsumer(this);
    if (m_incidentSource)
        m_incidentSource->RemoveConsumer(this);
}

void CCalcClusterRNNH::GetName(std::string& shortName, std::string& longName)
{
    shortName = "RNNH";
    longName = "Risk-Adjusted Nearest Neighbor Hierarchical Clustering";
}

std::string CCalcClusterRNNH::LayerPrefix() const
{
    return "RNNH";
}

std::string CCalcClusterRNNH::TablePrefix() const
{
    return "RNNH";
}

const CPointSet* CCalcClusterRNNH::RiskSet() const
{
    return m_settings.risk.source == 0 ? GetData() : GetSecondData();
}

void CCalcClusterRNNH::OnInit()
{
    m_grid.reset();
    m_density.clear();
    m_threshold.clear();
    {
        std::lock_guard<std::mutex> guard(m_riskMutex);
        m_dSum = 0.0;
        m_bRiskPending = false;
    }
    const CPointSet* risk = RiskSet();
    if (risk && risk->GetCount() > 0) {
        m_bUseWeight = m_settings.useWeight && risk->HasWeight();
        m_bUseIntensity = m_settings.useIntensity && risk->HasIntensity();
        m_dDivisor = risk->GetUnitFactor(static_cast<int>(m_settings.risk.kernel.outUnit));
        double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
        risk->GetBounds(minX, minY, maxX, maxY);
        const int columns = static_cast<int>(std::clamp<unsigned>(m_settings.risk.sensitivity, 1, kMaxColumns));
        try {
            m_grid = CGridPointSet::CGridPointSetByColumns(minX, minY, maxX - minX, maxY - minY, columns,
                risk->GetCoordinateCode(), risk->GetDistanceType(), risk->GetDataUnit(), risk->GetTimeUnit(),
                risk->GetNetwork());
        } catch (const std::exception& e) {
            MessagePrintf("The risk grid cannot be made over the risk file's extent: %s", e.what());
            m_grid.reset();
        }
    } else {
        MessagePrintf("The risk file holds no points.");
    }
    if (m_grid) {
        m_nColumns = m_grid->GetColumnCount();
        m_nRows = m_grid->GetRowCount();
        double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
        m_grid->GetBounds(minX, minY, maxX, maxY);
        m_dGridMinX = minX;
        m_dGridMinY = minY;
        m_dCellWidth = m_nColumns > 0 ? (maxX - minX) / m_nColumns : 0.0;
        m_dCellHeight = m_nRows > 0 ? (maxY - minY) / m_nRows : 0.0;
        m_density.assign(static_cast<std::size_t>(m_grid->GetCount()), 0.0);
        m_threshold.assign(m_density.size(), 0.0);
        std::lock_guard<std::mutex> guard(m_riskMutex);
        m_bRiskPending = true;
    }
    CCalcClusterNNH::OnInit();
}

void CCalcClusterRNNH::Cleanup()
{
    if (m_riskSource) {
        m_riskSource->RemoveConsumer(this);
        m_riskSource.reset();
    }
    if (m_incidentSource) {
        m_incidentSource->RemoveConsumer(this);
        m_incidentSource.reset();
    }
    CCalcClusterNNH::Cleanup();
    m_grid.reset();
    m_density.clear();
    m_threshold.clear();
}

bool CCalcClusterRNNH::IsRiskPassPending() const
{
    std::lock_guard<std::mutex> guard(m_riskMutex);
    return m_bRiskPending;
}

double CCalcClusterRNNH::GetDensitySum() const
{
    std::lock_guard<std::mutex> guard(m_riskMutex);
    return m_dSum;
}

std::vector<int> CCalcClusterRNNH::GetNeighbourCounts() const
{
    std::lock_guard<std::mutex> guard(m_riskMutex);
    return m_neighbours;
}

int CCalcClusterRNNH::CellOf(double x, double y) const
{
    const int column = CellIndex(x, m_dGridMinX, m_dCellWidth, m_nColumns);
    const int row = CellIndex(y, m_dGridMinY, m_dCellHeight, m_nRows);
    const int cell = row * m_nColumns + column;
    return std::clamp(cell, 0, std::max(0, static_cast<int>(m_threshold.size()) - 1));
}

std::shared_ptr<CRowIterator> CCalcClusterRNNH::GetRowSource()
{
    if (!m_grid)
        return nullptr; // refused: no rows
    if (IsRiskPassPending()) {
        const CPointSet* risk = RiskSet();
        if (!risk)
            return nullptr;
        if (m_riskSource)
            m_riskSource->RemoveConsumer(this);
        m_riskSource = IsSimulating() ? NewDistanceMatrix(*m_grid, *risk) : GetDistanceMatrix(*m_grid, *risk);
        return m_riskSource;
    }
    return CCalcClusterNNH::GetRowSource();
}

void CCalcClusterRNNH::StartPass()
{
    if (!m_grid) {
        // The reason is in the messages already.
        Flush();
        return;
    }
    if (IsRiskPassPending())
        return; // the risk rows need no threshold
    {
        std::lock_guard<std::mutex> guard(m_riskMutex);
        m_neighbours.assign(static_cast<std::size_t>(GetData() ? GetData()->GetCount() : 0), 0);
    }
    CCalcClusterNNH::StartPass();
}

void CCalcClusterRNNH::ResetRowsDone(CRowIterator* source)
{
    if (source && source == m_riskSource.get() && IsRiskPassPending()) {
        CCalcThreadRow::ResetRowsDone(source);
        return;
    }
    CCalcClusterNNH::ResetRowsDone(source);
}

void CCalcClusterRNNH::AddRow(CDistanceRow& row)
{
    if (row.GetSource() == m_riskSource.get() && IsRiskPassPending()) {
        const CPointSet* risk = RiskSet();
        const int i = row.GetIndex();
        if (!risk || i < 0 || i >= static_cast<int>(m_density.size()))
            return;
        const CKernelSettings& kernel = m_settings.risk.kernel;
        const double h = kernel.IsFixed() ? kernel.interval * risk->GetUnitFactor(static_cast<int>(kernel.intervalUnit))
                                          : AdaptiveBandwidth(row, kernel.minSample);
        const double density = KernelEstimate(
            static_cast<int>(kernel.kernel), *risk, row.GetValues(), h, m_dDivisor, m_bUseWeight, m_bUseIntensity);
        m_density[static_cast<std::size_t>(i)] = density;
        std::lock_guard<std::mutex> guard(m_riskMutex);
        m_dSum += density;
        return;
    }
    if (GetOrder() > 1 || !IsThresholdReady()) {
        CCalcClusterNNH::AddRow(row);
        return;
    }
    // First order: a pair counts only within the smaller of its two points'
    // thresholds, so the counts do not depend on which point's row holds it.
    const int i = row.GetIndex();
    const CPointSet& points = *GetData();
    const int count = std::min(i, row.GetCount());
    CDistanceRow filtered(row.GetSource(), i, row.GetCount());
    double* values = filtered.GetWritableValues();
    const double* d = row.GetValues();
    const double own = PointThreshold(i);
    std::vector<int> found;
    for (int j = 0; j < row.GetCount(); ++j)
        values[j] = std::numeric_limits<double>::infinity();
    for (int j = 0; j < count; ++j) {
        const CDataPoint& p = *points.GetPoint(j);
        const double limit = std::min(own, m_threshold.empty() ? 0.0 : m_threshold[static_cast<std::size_t>(CellOf(p.x, p.y))]);
        if (d[j] <= limit) {
            values[j] = d[j];
            found.push_back(j);
        }
    }
    if (!found.empty()) {
        std::lock_guard<std::mutex> guard(m_riskMutex);
        if (m_neighbours.size() == static_cast<std::size_t>(points.GetCount())) {
            m_neighbours[static_cast<std::size_t>(i)] += static_cast<int>(found.size());
            for (int j : found)
                ++m_neighbours[static_cast<std::size_t>(j)];
        }
    }
    CCalcClusterNNH::AddRow(filtered);
}

void CCalcClusterRNNH::ComputeStatistic()
{
    if (!IsRiskPassPending()) {
        CCalcClusterNNH::ComputeStatistic();
        return;
    }
    if (IsStopRequested())
        return;
    // The sum in cell order, so that it does not depend on the order in
    // which the workers delivered the rows.
    double sum = 0.0;
    for (double density : m_density)
        sum += density;
    {
        std::lock_guard<std::mutex> guard(m_riskMutex);
        m_bRiskPending = false;
        m_dSum = sum;
    }
    StopSimulationChain();
    const CPointSet* data = GetData();
    const CPointSet* risk = RiskSet();
    const int n = data ? data->GetCount() : 0;
    const double ratio = sum > 0.0 ? n / sum : 0.0;
    double area = m_dCellWidth * m_dCellHeight;
    if (risk && risk->GetCoordinateCode() == COORD_SPHERICAL) {
        double meanX = 0.0, meanY = 0.0, weights = 0.0;
        risk->GetMean(meanX, meanY, weights, true, false);
        area *= std::cos(meanY * kDegreesToRadians) * kSquareMetresPerSquareDegree;
    }
    m_dCellArea = area;
    const double z = GetZValue();
    for (std::size_t c = 0; c < m_density.size(); ++c) {
        const double expected = ratio * m_density[c];
        m_threshold[c] = expected > 0.0 ? 0.5 * std::sqrt(area / expected) - z * 0.26136 / std::sqrt(expected * expected / area) : 0.0;
    }
    // The pass over the incidents, with the thresholds of their cells.
    {
        std::lock_guard<std::mutex> guard(m_riskMutex);
        m_neighbours.assign(static_cast<std::size_t>(n), 0);
    }
    CCalcClusterNNH::StartPass();
    if (IsRefused() || !data)
        return;
    if (m_incidentSource)
        m_incidentSource->RemoveConsumer(this);
    m_incidentSource = NewDistanceMatrix(*data, *data);
    m_incidentSource->Restart(GetRowJobHost(), this);
}

double CCalcClusterRNNH::PointThreshold(int point)
{
    if (GetOrder() > 1 || m_threshold.empty())
        return GetThreshold();
    const CPointSet& points = *GetData();
    if (point < 0 || point >= points.GetCount())
        return 0.0;
    const CDataPoint& p = *points.GetPoint(point);
    return m_threshold[static_cast<std::size_t>(CellOf(p.x, p.y))];
}

double CCalcClusterRNNH::PairThreshold(int seed, int candidate)
{
    if (GetOrder() > 1)
        return GetThreshold();
    return std::min(PointThreshold(seed), PointThreshold(candidate));
}

void CCalcClusterRNNH::OnOrdersFinished()
{
    if (m_settings.risk.source == 0 && m_grid) {
        // Every simulation run estimates the surface of its own points.
        std::lock_guard<std::mutex> guard(m_riskMutex);
        m_bRiskPending = true;
        m_dSum = 0.0;
    }
}

std::string CCalcClusterRNNH::ReportTitle() const
{
    return "Risk-Adjusted Nearest Neighbor Hierarchical Clustering:";
}
