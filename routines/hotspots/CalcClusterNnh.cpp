#include "routines/hotspots/CalcClusterNnh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "data/distance/DistanceMatrix.h"
#include "data/distance/RowScan.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"
#include "data/geometry/StdDevEllipse.h"
#include "data/statistics/Distributions.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/common/ReportLines.h"
#include "routines/common/SquaredLimit.h"
#include "routines/hotspots/ClusterLayers.h"

namespace {
constexpr double kRadiansToDegrees = 57.29581234117545;
constexpr int kNetworkDistance = 2;
// "    Sample size..................: 12"
const CReportStyle kReportStyle{29, false, " "};
} // namespace

CCalcClusterNNH::CCalcClusterNNH(const CNnhSettings& settings, const CRunContext& context) : m_nnh(settings)
{
    SetRunContext(context);
}

CCalcClusterNNH::~CCalcClusterNNH()
{
    if (m_passSource)
        m_passSource->RemoveConsumer(this);
}

void CCalcClusterNNH::GetName(std::string& shortName, std::string& longName)
{
    shortName = "NNH";
    longName = "Nearest Neighbor Hierarchical Clustering";
}

void CCalcClusterNNH::OnInit()
{
    m_nFirstMinimum = static_cast<unsigned>(m_nnh.minPoints);
    if (m_nFirstMinimum < 3)
        m_nFirstMinimum = 3;
    else if (m_nFirstMinimum > 10000)
        m_nFirstMinimum = 10;
    m_dP = m_nnh.significance;
    m_dZ = ProbabilityClassValue(m_dP);
    m_dMultiplier = EllipseMultiplier(std::clamp(m_nnh.clusterMult, 1, 3));
    const CPointSet* data = GetData();
    m_dUnitFactor = data ? data->GetUnitFactor(static_cast<int>(m_nnh.outputUnit)) : 1.0;
    m_nOrder = 1;
    m_nNextCluster = 1;
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_pairs.clear();
        m_bPairsOnGrid = false;
    }
    m_clusters.clear();
    // The row source is chosen with the threshold known (above).
    CCalcThreadRow::OnInit();
    if (SaveOutput(m_nnh.out, false, TablePrefix()) != 0)
        m_table = TakeKeptTable();
    m_nNextRecord = 0;
    SetSimulationRuns(m_nnh.simulations);
}

void CCalcClusterNNH::Cleanup()
{
    if (m_passSource) {
        m_passSource->RemoveConsumer(this);
        m_passSource.reset();
    }
    m_centres.reset();
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_pairs.clear();
        m_pairs.shrink_to_fit();
    }
    CloseLayers();
    m_clusters.clear();
    if (m_table) {
        m_table->Close();
        m_table.reset();
    }
    m_simulationResult.reset();
    CCalcThreadRow::Cleanup();
}

bool CCalcClusterNNH::RequestStop()
{
    const bool first = CCalcThreadRow::RequestStop();
    {
        // Row workers waiting for a threshold give up.
        std::lock_guard<std::mutex> guard(m_thresholdMutex);
    }
    m_thresholdChanged.notify_all();
    return first;
}

int CCalcClusterNNH::WriteDbf(CDbfFile& table)
{
    table.AddField("Order", CDbfFile::FIELD_INTEGER, 5, 0);
    table.AddField("Cluster", CDbfFile::FIELD_INTEGER, 7, 0);
    for (const char* name : {"Mean X", "Mean Y", "Rotation", "X-Axis", "Y-Axis", "Area"})
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Points", CDbfFile::FIELD_INTEGER, 7, 0);
    return 1;
}

void CCalcClusterNNH::OnSimulationData()
{
    {
        std::lock_guard<std::mutex> guard(m_thresholdMutex);
        m_bThresholdReady = false;
        m_bRowsWanted.store(false);
    }
    m_nOrder = 1;
    m_bChainEnded.store(false);
    m_simulationResult = std::make_unique<CNnhResult>();
}

// --- pairs on a grid ------------------------------------------------------------

namespace {
// A run of simulated points is not worth a grid of more cells than this per point.
constexpr double kGridCellsPerPoint = 4.0;

// A class that no matrix row visits: a simulation run's pairs were found on a
// grid, so its pass has no rows and ends at once.
class CNoNnhRows : public CRowIterator {
public:
    CNoNnhRows() : CRowIterator(kDistanceMatrixCaption) {}
    int RowCount() const override { return 0; }
    std::unique_ptr<CDistanceRow> MakeRow(int) override { return nullptr; }
};
} // namespace

bool NnhPairsOnGrid(const CPointSet& points, double threshold, CNnhPairs& pairs)
{
    pairs.clear();
    const int n = points.GetCount();
    if (n < 2 || !(threshold > 0.0) || !std::isfinite(threshold) || points.GetDistanceFunc() != EuclideanDistance)
        return false;
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (int i = 0; i < n; ++i) {
        const CDataPoint& p = *points.GetPoint(i);
        if (p.distanceFunc != EuclideanDistance || !std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Cells wider than the threshold by more than the rounding of the
    // coordinates' differences: two points within the threshold lie in one
    // cell or in neighbouring ones.
    const double magnitude = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
    const double cell = threshold * (1.0 + 1e-9) + magnitude * 1e-12;
    const double columns = std::floor((x1 - x0) / cell) + 1.0;
    const double rows = std::floor((y1 - y0) / cell) + 1.0;
    if (!(columns * rows <= kGridCellsPerPoint * n + 1024.0))
        return false;
    const int nc = static_cast<int>(columns), nr = static_cast<int>(rows);
    // The points in cell order (cells row by row, points by index within a
    // cell), so the three cells of a row about a point are one run.
    std::vector<int> start(static_cast<std::size_t>(nc) * static_cast<std::size_t>(nr) + 1, 0);
    std::vector<int> cellOfPoint(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CDataPoint& p = *points.GetPoint(i);
        const int cx = std::min(nc - 1, static_cast<int>((p.x - x0) / cell));
        const int cy = std::min(nr - 1, static_cast<int>((p.y - y0) / cell));
        cellOfPoint[static_cast<std::size_t>(i)] = cy * nc + cx;
        ++start[static_cast<std::size_t>(cy * nc + cx) + 1];
    }
    for (std::size_t c = 1; c < start.size(); ++c)
        start[c] += start[c - 1];
    std::vector<int> index(static_cast<std::size_t>(n)), cellAt(static_cast<std::size_t>(n));
    std::vector<double> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (int i = 0; i < n; ++i) {
            const int c = cellOfPoint[static_cast<std::size_t>(i)];
            const auto at = static_cast<std::size_t>(fill[static_cast<std::size_t>(c)]++);
            index[at] = i;
            cellAt[at] = c;
            xs[at] = points.GetPoint(i)->x;
            ys[at] = points.GetPoint(i)->y;
        }
    }
    // Squares against the largest square whose root is within the threshold:
    // the same decisions as the distances, one root per pair found.
    const double limit = HasSquaredLimit(threshold) ? SquaredLimit(threshold) : HUGE_VAL;
    // A point's runs span three cells at most.
    std::size_t longest = 1;
    for (std::size_t c = 0; c + 1 < start.size(); ++c)
        longest = std::max(longest, static_cast<std::size_t>(start[c + 1] - start[c]));
    longest *= 3;
    // Each pair once: the later points of a point's row of cells, and the
    // row above; blocks of points on the workers. The pairs are counted
    // first and then recorded into an array of their number at each block's
    // place (fresh memory is dear to touch).
    auto scan = [&](int first, int end, std::vector<double>& squares, std::vector<int>& near, auto&& pair) {
        squares.resize(longest);
        near.resize(longest);
        for (int p = first; p < end; ++p) {
            const double px = xs[static_cast<std::size_t>(p)], py = ys[static_cast<std::size_t>(p)];
            const int c = cellAt[static_cast<std::size_t>(p)];
            const int cx = c % nc, cy = c / nc;
            for (int row = cy; row <= std::min(cy + 1, nr - 1); ++row) {
                const std::size_t base = static_cast<std::size_t>(row) * static_cast<std::size_t>(nc);
                const int lo = row == cy ? p + 1 : start[base + static_cast<std::size_t>(std::max(cx - 1, 0))];
                const int hi = start[base + static_cast<std::size_t>(std::min(cx + 1, nc - 1)) + 1];
                if (hi <= lo)
                    continue;
                const std::size_t count = static_cast<std::size_t>(hi - lo);
                const double* rx = xs.data() + lo;
                const double* ry = ys.data() + lo;
                double* sq = squares.data();
                for (std::size_t k = 0; k < count; ++k) {
                    const double dx = px - rx[k];
                    const double dy = py - ry[k];
                    sq[k] = dx * dx + dy * dy;
                }
                std::size_t found = 0;
                for (std::size_t k = 0; k < count; ++k) {
                    near[found] = static_cast<int>(k);
                    found += sq[k] <= limit ? 1 : 0;
                }
                for (std::size_t f = 0; f < found; ++f) {
                    const auto k = static_cast<std::size_t>(near[f]);
                    // The pairwise function's value (its difference negated,
                    // the same square).
                    const double d = std::sqrt(sq[k]);
                    if (d <= threshold)
                        pair(p, lo + static_cast<int>(k), d);
                }
            }
        }
    };
    constexpr int kBlock = 512;
    const int blocks = (n + kBlock - 1) / kBlock;
    // Small sets are not worth the threads.
    const int workers = n >= 8192 ? 0 : 1;
    std::vector<std::size_t> offset(static_cast<std::size_t>(blocks) + 1, 0);
    ParallelChunks(n, workers, kBlock, [&](int first, int end) {
        std::vector<double> squares;
        std::vector<int> near;
        std::size_t found = 0;
        scan(first, end, squares, near, [&found](int, int, double) { ++found; });
        offset[static_cast<std::size_t>(first / kBlock) + 1] = found;
    });
    for (std::size_t b = 1; b < offset.size(); ++b)
        offset[b] += offset[b - 1];
    pairs.resize(offset.back());
    ParallelChunks(n, workers, kBlock, [&](int first, int end) {
        std::vector<double> squares;
        std::vector<int> near;
        CNnhPair* out = pairs.data() + offset[static_cast<std::size_t>(first / kBlock)];
        scan(first, end, squares, near, [&](int p, int q, double d) {
            const int a = index[static_cast<std::size_t>(p)], b = index[static_cast<std::size_t>(q)];
            *out++ = CNnhPair{static_cast<unsigned>(std::max(a, b)), static_cast<unsigned>(std::min(a, b)), d};
        });
    });
    return true;
}

CNnhPairs NnhPairsByMeasure(const CPointSet& points, double threshold)
{
    CNnhPairs pairs;
    const int n = points.GetCount();
    for (int i = 1; i < n; ++i) {
        const CDataPoint& p = *points.GetPoint(i);
        for (int j = 0; j < i; ++j) {
            const double d = p.Distance(points.GetPoint(j)->x, points.GetPoint(j)->y);
            if (d <= threshold)
                pairs.push_back(CNnhPair{static_cast<unsigned>(i), static_cast<unsigned>(j), d});
        }
    }
    return pairs;
}

// --- thresholds -------------------------------------------------------------

double CCalcClusterNNH::ThresholdDistance(double area, int n) const
{
    if (n <= 0)
        return 0.0;
    double base = 0.0;
    if (m_nnh.searchRadius == SearchRadius::FixedDistance && !m_nnh.riskAdjusted) {
        const CPointSet* data = GetRealData() ? GetRealData() : GetData();
        base = m_nnh.fixedDistValue * (data ? data->GetUnitFactor(static_cast<int>(m_nnh.fixedDistUnit)) : 1.0);
    } else {
        base = 0.5 * std::sqrt(area / n);
    }
    const double nn = static_cast<double>(n);
    return base - m_dZ * 0.26136 / std::sqrt(nn * nn / area);
}

double CCalcClusterNNH::PairThreshold(int, int)
{
    return m_dThreshold;
}

double CCalcClusterNNH::PointThreshold(int)
{
    return m_dThreshold;
}

std::string CCalcClusterNNH::LayerPrefix() const
{
    return "NNH";
}

void CCalcClusterNNH::OnOrdersFinished()
{
}

std::string CCalcClusterNNH::TablePrefix() const
{
    return "NNH";
}

double CCalcClusterNNH::SeedScore(const CPointSet&, int, int count) const
{
    return count;
}

int CCalcClusterNNH::PassMinimum() const
{
    return m_nOrder == 1 ? static_cast<int>(m_nFirstMinimum) : 3;
}

bool CCalcClusterNNH::AcceptGroup(const CPointSet&, const std::vector<int>& members, int minimum) const
{
    return static_cast<int>(members.size()) >= minimum;
}

void CCalcClusterNNH::OnClusterAdded(const CPointSet&, const std::vector<int>&)
{
}

void CCalcClusterNNH::Publish(bool refused)
{
    {
        std::lock_guard<std::mutex> guard(m_thresholdMutex);
        if (refused)
            m_bRefused = true;
        else
            m_bThresholdReady = true;
        m_bRowsWanted.store(m_bThresholdReady && !m_bRefused);
    }
    m_thresholdChanged.notify_all();
}

bool CCalcClusterNNH::IsThresholdReady() const
{
    std::lock_guard<std::mutex> guard(m_thresholdMutex);
    return m_bThresholdReady;
}

bool CCalcClusterNNH::IsRefused() const
{
    std::lock_guard<std::mutex> guard(m_thresholdMutex);
    return m_bRefused;
}

const CPointSet& CCalcClusterNNH::PassSet() const
{
    return m_nOrder > 1 && m_centres ? *m_centres : *GetData();
}

// --- the pass -----------------------------------------------------------------

void CCalcClusterNNH::StartPass()
{
    const CPointSet* data = GetData();
    const int n = data ? data->GetCount() : 0;
    if (n < 5) {
        MessagePrintf("Too few points (%d, need at least 5)!", n);
        Flush();
        Publish(true);
        return;
    }
    const CRunContext& context = GetRunContext();
    if (context.distanceType == kNetworkDistance && context.networkWeightKind != 0) {
        MessagePrintf("This routine can only work with network distance.");
        Flush();
        Publish(true);
        return;
    }
    m_nNextCluster = 1;
    m_dArea = GetStudyArea();
    m_dThreshold = ThresholdDistance(m_dArea, n);
    if (!IsSimulating())
        m_dFirstThreshold = m_dThreshold;
    if (IsSimulating()) {
        m_bPairsOnGrid = false;
        if (SimulationPairsOnGrid()) {
            // A run's random points are measured once, on a grid, instead of
            // in the rows of a matrix made for the run alone.
            CNnhPairs pairs;
            if (NnhPairsOnGrid(*data, m_dThreshold, pairs)) {
                std::lock_guard<std::mutex> guard(m_pairMutex);
                m_pairs = std::move(pairs);
                m_bPairsOnGrid = true;
            }
        }
    } else if (m_bPairsOnGrid && m_dThreshold != m_dGridThreshold) {
        // The first order's pairs were found for another threshold (the
        // pass has no rows): found again for this one.
        CNnhPairs pairs;
        if (!NnhPairsOnGrid(*data, m_dThreshold, pairs))
            pairs = NnhPairsByMeasure(*data, m_dThreshold);
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_pairs = std::move(pairs);
        m_dGridThreshold = m_dThreshold;
    }
    Publish(false);
}

void CCalcClusterNNH::ResetRowsDone(CRowIterator* source)
{
    CCalcThreadRow::ResetRowsDone(source);
    std::unique_lock<std::mutex> lock(m_thresholdMutex);
    m_thresholdChanged.wait(lock, [this] { return m_bThresholdReady || m_bRefused || IsStopRequested(); });
}

void CCalcClusterNNH::AddRow(CDistanceRow& row)
{
    if (!m_bRowsWanted.load(std::memory_order_acquire))
        return;
    const int i = row.GetIndex();
    const double threshold = PointThreshold(i);
    const double* d = row.GetValues();
    const int count = std::max(0, std::min(i, row.GetCount()));
    // The row's pairs within the threshold (few of the row's values) by a
    // branch-free scan; the worker's buffer is kept from row to row.
    thread_local std::vector<std::uint32_t> positions;
    if (positions.size() < static_cast<std::size_t>(count))
        positions.resize(static_cast<std::size_t>(count));
    const std::size_t found = PositionsAtMost(d, static_cast<std::size_t>(count), threshold, positions.data());
    if (found == 0)
        return;
    std::lock_guard<std::mutex> guard(m_pairMutex);
    for (std::size_t k = 0; k < found; ++k) {
        const std::uint32_t j = positions[k];
        m_pairs.push_back(CNnhPair{static_cast<unsigned>(i), static_cast<unsigned>(j), d[j]});
    }
}

std::shared_ptr<CRowIterator> CCalcClusterNNH::GetRowSource()
{
    CPointSet* data = GetData();
    if (!data)
        return nullptr;
    if (!IsSimulating() && m_nOrder == 1 && FirstOrderPairsOnGrid()) {
        // The first order's pairs of a straight measure come from a grid of
        // the points, not the rows of their matrix.
        const double threshold = ThresholdDistance(GetStudyArea(), data->GetCount());
        CNnhPairs pairs;
        if (data->GetCount() >= 5 && NnhPairsOnGrid(*data, threshold, pairs)) {
            std::lock_guard<std::mutex> guard(m_pairMutex);
            m_pairs = std::move(pairs);
            m_bPairsOnGrid = true;
            m_dGridThreshold = threshold;
        }
    }
    if (m_bPairsOnGrid) {
        if (m_passSource)
            m_passSource->RemoveConsumer(this);
        m_passSource = std::make_shared<CNoNnhRows>();
        return m_passSource;
    }
    m_passSource = IsSimulating() ? NewDistanceMatrix(*data, *data) : GetDistanceMatrix(*data, *data);
    return m_passSource;
}

void CCalcClusterNNH::ComputeStatistic()
{
    if (IsStopRequested() || IsRefused())
        return;
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_bReductionPending = true;
    }
    StopSimulationChain();
    PostThreadMsg(WM_CALC_NEXT_ORDER);
}

bool CCalcClusterNNH::OnCalcMessage(const ThreadMessage& message)
{
    if (message.message == WM_CALC_NEXT_ORDER) {
        OnNextOrder();
        return true;
    }
    return CCalcThreadRow::OnCalcMessage(message);
}

// --- the clustering step --------------------------------------------------------

void CCalcClusterNNH::OnNextOrder()
{
    CNnhPairs pairs;
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        if (!m_bReductionPending || IsStopRequested())
            return;
        m_bReductionPending = false;
        pairs.swap(m_pairs);
    }
    const CPointSet& points = PassSet();
    const int n = points.GetCount();

    // Neighbour counts, and each point's neighbours with their distances.
    std::vector<int> count(static_cast<std::size_t>(n), 0);
    const std::size_t pairCount = pairs.size();
    const std::size_t block = std::max<std::size_t>(1, (pairCount + 99) / 100);
    SetProgress(0);
    for (std::size_t k = 0; k < pairCount; ++k) {
        ++count[pairs[k].i];
        ++count[pairs[k].j];
        if ((k + 1) % block == 0)
            StepProgress();
    }
    const bool fromPairs = PairsHoldMembers();
    // Each point's pairs, by their place in the pairs' array (which holds the
    // neighbour and the distance): a quarter of the memory of copies.
    std::vector<std::size_t> first;
    LargeArray<std::uint32_t> pairOf;
    if (fromPairs) {
        first.assign(static_cast<std::size_t>(n) + 1, 0);
        for (int i = 0; i < n; ++i)
            first[static_cast<std::size_t>(i) + 1] = first[static_cast<std::size_t>(i)] + static_cast<std::size_t>(count[i]);
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        pairOf.resize(pairCount * 2);
        for (std::size_t k = 0; k < pairCount; ++k) {
            pairOf[next[pairs[k].i]++] = static_cast<std::uint32_t>(k);
            pairOf[next[pairs[k].j]++] = static_cast<std::uint32_t>(k);
        }
    } else {
        pairs.clear();
        pairs.shrink_to_fit();
    }
    SetProgress(0);

    // Seeds by count, largest first, lower index first among equals. Counts
    // are not lowered when neighbours go to other clusters, so this order is
    // the order in which seeds are chosen; used points are skipped.
    const int minimum = PassMinimum();
    std::vector<int> seeds;
    std::vector<double> score(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        if (count[i] >= minimum) {
            seeds.push_back(i);
            score[static_cast<std::size_t>(i)] = SeedScore(points, i, count[i]);
        }
    std::stable_sort(seeds.begin(), seeds.end(), [&score](int a, int b) {
        return score[static_cast<std::size_t>(a)] > score[static_cast<std::size_t>(b)];
    });

    auto centres = std::make_unique<CPointCollector>(points);
    m_nOrderClusters = 0;
    std::vector<int> members;
    const std::size_t seedBlock = std::max<std::size_t>(1, (seeds.size() + 99) / 100);
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        if (IsStopRequested())
            break;
        if ((s + 1) % seedBlock == 0)
            StepProgress();
        const int seed = seeds[s];
        if (count[seed] < 0)
            continue;
        members.clear();
        if (fromPairs) {
            members.push_back(seed);
            for (std::size_t k = first[static_cast<std::size_t>(seed)]; k < first[static_cast<std::size_t>(seed) + 1]; ++k) {
                const CNnhPair& pair = pairs[pairOf[k]];
                const int j = static_cast<int>(pair.i) == seed ? static_cast<int>(pair.j) : static_cast<int>(pair.i);
                if (count[j] >= 0 && pair.distance <= PairThreshold(seed, j))
                    members.push_back(j);
            }
            std::sort(members.begin(), members.end());
        } else {
            const CDataPoint& s0 = *points.GetPoint(seed);
            for (int j = 0; j < n; ++j) {
                if (count[j] < 0)
                    continue;
                const CDataPoint& p = *points.GetPoint(j);
                if (j == seed || s0.Distance(p.x, p.y) <= PairThreshold(seed, j))
                    members.push_back(j);
            }
        }
        for (int j : members)
            count[j] = -1;
        if (!AcceptGroup(points, members, minimum))
            continue;
        AddCluster(points, members, *centres);
    }
    SetProgress(0);
    pairs.clear();
    pairs.shrink_to_fit();
    pairOf.clear();
    pairOf.shrink_to_fit();

    const bool simulating = IsSimulating();
    if (!simulating) {
        ShowRows(false);
        PostThreadMsg(WM_CALC_FLUSH);
    }
    if (m_nOrderClusters > 4 && !simulating && !IsStopRequested()) {
        // The next order clusters this order's centres.
        centres->Finish();
        if (m_passSource)
            m_passSource->RemoveConsumer(this);
        m_passSource.reset();
        m_centres = std::move(centres);
        ++m_nOrder;
        m_nNextCluster = 1;
        m_dThreshold = ThresholdDistance(m_dArea, m_centres->GetCount());
        m_passSource = NewDistanceMatrix(*m_centres, *m_centres);
        m_passSource->Restart(GetRowJobHost(), this);
        return;
    }
    EndChain();
}

void CCalcClusterNNH::AddCluster(const CPointSet& points, const std::vector<int>& members, CPointCollector& centres)
{
    CStdDevEllipse ellipse(points, true);
    for (int j : members)
        ellipse.AddRecord(*points.GetPoint(j));
    const CPointSet* set = ellipse.GetSet();
    const_cast<CPointSet*>(set)->SetShowProgress(false);
    // An axis shorter than 0.00001 mile counts as 0.1 mile.
    ellipse.SetMinimum(0.00001, 0.1);
    double angle = 0.0, sx = 0.0, sy = 0.0, area = 0.0;
    ellipse.GetAxes(angle, sx, sy, area);
    double meanX = 0.0, meanY = 0.0, sumWeights = 0.0;
    set->GetMean(meanX, meanY, sumWeights, true, false);
    const double m = m_dMultiplier, u = m_dUnitFactor;
    const int size = static_cast<int>(members.size());
    ++m_nOrderClusters;
    if (IsSimulating()) {
        if (m_simulationResult)
            m_simulationResult->AddCluster(size, area * m * m / (u * u));
    } else {
        CNnhCluster cluster;
        cluster.order = m_nOrder;
        cluster.number = m_nNextCluster;
        cluster.meanX = meanX;
        cluster.meanY = meanY;
        cluster.rotation = angle * kRadiansToDegrees;
        cluster.xAxis = sx * m / u;
        cluster.yAxis = sy * m / u;
        cluster.area = area * m * m / (u * u);
        cluster.points = size;
        m_clusters.push_back(cluster);
        OnClusterAdded(points, members);
        if (m_nNextCluster == 1)
            OpenLayers();
        if (m_table) {
            const int r = m_nNextRecord++;
            m_table->WriteInt(r, 0, cluster.order);
            m_table->WriteInt(r, 1, cluster.number);
            m_table->WriteDouble(r, 2, cluster.meanX);
            m_table->WriteDouble(r, 3, cluster.meanY);
            m_table->WriteDouble(r, 4, cluster.rotation);
            m_table->WriteDouble(r, 5, cluster.xAxis);
            m_table->WriteDouble(r, 6, cluster.yAxis);
            m_table->WriteDouble(r, 7, cluster.area);
            m_table->WriteInt(r, 8, cluster.points);
        }
        WriteClusterEllipse(m_ellipseWriter, 2 * sx * m, 2 * sy * m, meanX, meanY, cluster.rotation,
                            points.GetCoordinateCode() == COORD_SPHERICAL, Format("Ell%d", cluster.number), size);
        WriteClusterHull(m_hullWriter, set, Format("Hull%d", cluster.number), size);
    }
    centres.Add(meanX, meanY, 1.0, 1.0);
    ++m_nNextCluster;
}

void CCalcClusterNNH::OpenLayers()
{
    CloseLayers();
    const std::string prefix = LayerPrefix();
    try {
        m_ellipseWriter = CreateLayerOutput(GetRunContext(), m_nnh.ellipses, Format("%s%d", prefix.c_str(), m_nOrder));
    } catch (const std::exception& e) {
        ReportLayerFailure(m_nnh.ellipses.fileName + ": " + e.what());
    }
    try {
        m_hullWriter = CreateLayerOutput(GetRunContext(), m_nnh.hulls, Format("C%s%d", prefix.c_str(), m_nOrder));
    } catch (const std::exception& e) {
        ReportLayerFailure(m_nnh.hulls.fileName + ": " + e.what());
    }
}

void CCalcClusterNNH::CloseLayers()
{
    CloseClusterLayers({&m_ellipseWriter, &m_hullWriter});
}

void CCalcClusterNNH::EndChain()
{
    if (m_table) {
        m_table->Close();
        m_table.reset();
    }
    CloseLayers();
    if (IsSimulating() && m_simulationResult) {
        if (m_simulationResult->GetClusterCount() > 0)
            AddResult(std::move(m_simulationResult));
        m_simulationResult.reset();
    }
    {
        std::lock_guard<std::mutex> guard(m_pairMutex);
        m_pairs.clear();
    }
    if (m_passSource)
        m_passSource->RemoveConsumer(this);
    m_passSource.reset();
    m_centres.reset();
    OnOrdersFinished();
    m_bChainEnded.store(true);
    ContinueSimulations(true);
}

// --- the report -------------------------------------------------------------------

int CCalcClusterNNH::RowCount()
{
    return static_cast<int>(m_clusters.size());
}

std::string CCalcClusterNNH::ReportTitle() const
{
    return "Nearest Neighbor Hierarchical Clustering:";
}

int CCalcClusterNNH::HeaderLines(std::vector<std::string>& lines)
{
    const CPointSet* data = GetRealData() ? GetRealData() : GetData();
    CReportLines report(*this, lines, kReportStyle);
    report.Title(ReportTitle());
    report.SampleSize(data ? data->GetCount() : 0, data);
    AddClusterRows(report, data, "points", m_dP);
    return 13;
}

void CCalcClusterNNH::AddClusterRows(CReportLines& report, const CPointSet* data, const char* what, double p) const
{
    const char* unit = MeasureUnitName(m_nnh.outputUnit, false);
    // Two rows of a label on two lines.
    CReportLines second = report.Styled(CReportStyle{27, false, " ", "      "});
    report.Line("    Likelihood of grouping");
    second.Row(Format("pair of %s by chance", what), "%.5f (%.3f%%)", p, 100.0 * p);
    report.Line("    Z-value for confidence");
    second.Row("interval", "%5.3f", 0.0 - m_dZ);
    report.Row("Measurement type", "%s", data ? data->GetDistanceTypeName() : "");
    report.Row("Output units", "%s, Square %s, Points per Square %s", unit, unit, unit);
    report.Styled(CReportStyle{29, true, " "}).Row("Standard Deviations", "%3.1f", m_dMultiplier);
    report.Row("Clusters found", "%d", static_cast<int>(m_clusters.size()));
    report.Row("Simulation runs", "%d", GetSimulationRuns());
}

int CCalcClusterNNH::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    lines.push_back(Format("    Displaying %d ellipse(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back("    Order Cluster          Mean X          Mean Y     Rotation       X-Axis       Y-Axis         Area "
                    "Points      Density");
    lines.push_back(ColumnRuleText("    ", {5, 7, 15, 15, 12, 12, 12, 12, 6, 12}));
    return 4;
}

void CCalcClusterNNH::FormatRow(std::string& text, int row)
{
    if (row < 0 || row >= static_cast<int>(m_clusters.size())) {
        text.clear();
        return;
    }
    const CNnhCluster& c = m_clusters[static_cast<std::size_t>(row)];
    text = Format("    %4d  %7d %15.5f %15.5f %12.5f %12.5f %12.5f %12.5f %6d %12.6f", c.order, c.number, c.meanX, c.meanY,
                  c.rotation, c.xAxis, c.yAxis, c.area, c.points, c.Density());
}

void CCalcClusterNNH::FormatFileRow(std::string& text, int row)
{
    FormatRow(text, row);
}

int CCalcClusterNNH::FormatSimulationTable(std::vector<std::string>& lines, std::span<CCalcResult*> results,
                                           std::span<const char* const> labels)
{
    if (results.empty()) {
        lines.push_back("    No clusters found in simulation.");
        return 1;
    }
    // Each statistic at its percentiles of the results sorted by it.
    const CPercentileRecord clusters = PercentileTable(results, CLUSTER_COUNT);
    const CPercentileRecord smallestArea = PercentileTable(results, CLUSTER_SMALLEST_AREA);
    const CPercentileRecord smallest = PercentileTable(results, CLUSTER_SMALLEST);
    const CPercentileRecord lowestDensity = PercentileTable(results, CLUSTER_LOWEST_DENSITY);
    const CPercentileRecord largestArea = PercentileTable(results, CLUSTER_LARGEST_AREA);
    const CPercentileRecord largest = PercentileTable(results, CLUSTER_LARGEST);
    const CPercentileRecord highestDensity = PercentileTable(results, CLUSTER_HIGHEST_DENSITY);
    lines.push_back("    Distribution of the number of clusters found in simulation (percentile):");
    lines.push_back("    Percentile Clusters            Area       Points          Density");
    lines.push_back(ColumnRuleText("    ", {10, 8, 15, 12, 16}));
    const std::size_t count = std::min<std::size_t>(labels.size(), 12);
    for (std::size_t k = 0; k < count; ++k) {
        const bool lower = k < 6;
        const double area = lower ? smallestArea[k]->GetValue(CLUSTER_SMALLEST_AREA) : largestArea[k]->GetValue(CLUSTER_LARGEST_AREA);
        const int points = static_cast<int>(lower ? smallest[k]->GetValue(CLUSTER_SMALLEST) : largest[k]->GetValue(CLUSTER_LARGEST));
        const double density = lower ? lowestDensity[k]->GetValue(CLUSTER_LOWEST_DENSITY)
                                     : highestDensity[k]->GetValue(CLUSTER_HIGHEST_DENSITY);
        lines.push_back(Format("          %s %8d %15.5f %12d  %15.6f", labels[k],
                               static_cast<int>(clusters[k]->GetValue(CLUSTER_COUNT)), area, points, density));
    }
    return static_cast<int>(lines.size());
}
