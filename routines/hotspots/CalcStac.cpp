#include "routines/hotspots/CalcStac.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cmath>
#include <thread>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ReferenceGrid.h"
#include "data/geometry/ResultShape.h"
#include "data/geometry/StdDevEllipse.h"
#include "platform/ParallelFor.h"
#include "routines/common/ReportLines.h"
#include "routines/hotspots/ClusterLayers.h"
#include "routines/hotspots/ForecastWorkers.h"

namespace {
constexpr double kRadiansToDegrees = 57.29581234117545;
constexpr double kDegreesToRadians = 0.01745328251994;
constexpr double kDegreesPerMetre = 8.998235446029034e-6;
constexpr int kNetworkDistance = 2;
constexpr double kMaxCentres = 250000.0;
constexpr int kBucketsASide = 20;
constexpr std::size_t kRefined = 20;
constexpr int kListed = 25;
constexpr int kMergePasses = 3;

int BucketOf(double value, double origin, double size)
{
    if (!(size > 0.0))
        return 0;
    const double cell = std::floor((value - origin) / size);
    if (!(cell >= 0.0))
        return 0;
    return cell > kBucketsASide - 1 ? kBucketsASide - 1 : static_cast<int>(cell);
}

bool Share(const std::vector<int>& a, const std::vector<int>& b)
{
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else
            return true;
    }
    return false;
}
} // namespace

std::optional<CStacLattice> BuildStacLattice(int scanType, const CStacBoundary& b, double step)
{
    if (!(step > 0.0) || !std::isfinite(step))
        return std::nullopt;
    const double width = b.maxX - b.minX, height = b.maxY - b.minY;
    CStacLattice lattice;
    if (scanType == 0) {
        const double a = std::trunc(width / step), c = std::trunc(height / step);
        if (!((a + 1) * (c + 1) <= kMaxCentres))
            return std::nullopt;
        const int columns = static_cast<int>(a), rows = static_cast<int>(c);
        const double x0 = b.minX + (width - columns * step) / 2, y0 = b.minY + (height - rows * step) / 2;
        lattice.x.reserve(static_cast<std::size_t>((columns + 1) * (rows + 1)));
        lattice.y.reserve(lattice.x.capacity());
        for (int i = 0; i <= columns; ++i) {
            lattice.lineStart.push_back(lattice.x.size());
            for (int j = 0; j <= rows; ++j) {
                lattice.x.push_back(x0 + i * step);
                lattice.y.push_back(y0 + j * step);
            }
        }
    } else {
        const bool wide = width > height;
        const double longer = wide ? width : height, shorter = wide ? height : width;
        const double along = 2 * step, across = std::sqrt(3.0) * step;
        const double positionsAlong = std::trunc(longer / along) + 1, positionsAcross = std::trunc(shorter / across) + 1;
        if (!(positionsAlong * positionsAcross < kMaxCentres + 1))
            return std::nullopt;
        const int nAlong = static_cast<int>(positionsAlong), nAcross = static_cast<int>(positionsAcross);
        const double ratio = longer / along;
        const double g = ratio - std::floor(ratio) >= 0.5 ? 1.0 : 0.0;
        const double offsetAlong = (longer - (g * 0.5 + nAlong - 1) * along) / 2;
        const double offsetAcross = (shorter - (nAcross - 1) * across) / 2;
        for (int j = 0; j < nAcross; ++j) {
            lattice.lineStart.push_back(lattice.x.size());
            const double shift = j % 2 == 1 ? along / 2 : 0.0;
            for (int i = 0; i < nAlong; ++i) {
                const double u = offsetAlong + i * along + shift, v = offsetAcross + j * across;
                lattice.x.push_back(wide ? b.minX + u : b.minX + v);
                lattice.y.push_back(wide ? b.minY + v : b.minY + u);
            }
        }
    }
    lattice.lineStart.push_back(lattice.x.size());
    return lattice;
}

CCalcStac::CCalcStac(const CHotSpot2Settings& settings, const CRunContext& context) : m_settings(settings)
{
    SetRunContext(context);
}

CCalcStac::~CCalcStac() = default;

void CCalcStac::GetName(std::string& shortName, std::string& longName)
{
    shortName = "STAC";
    longName = "Spatial and Temporal Analysis of Crime";
}

void CCalcStac::Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner)
{
    m_projected.reset();
    m_nDataUnit = data ? data->GetDataUnit() : 0;
    m_referenceBoundary.reset();
    if (owner && m_settings.stac.boundarySource == StacBoundary::ReferenceGrid) {
        if (const CPointSet* grid = owner->GetReferenceGrid()) {
            CStacBoundary b;
            if (const auto* cells = dynamic_cast<const CGridPointSet*>(grid)) {
                // The corners of the grid the page defines.
                const double x1 = cells->GetOriginX(), y1 = cells->GetOriginY();
                const double x2 = x1 + cells->GetColumnCount() * cells->GetCellWidth();
                const double y2 = y1 + cells->GetRowCount() * cells->GetCellHeight();
                b = CStacBoundary{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
            } else {
                grid->GetBounds(b.minX, b.minY, b.maxX, b.maxY);
            }
            // A boundary without area counts as not set.
            if (b.minX < b.maxX && b.minY < b.maxY)
                m_referenceBoundary = b;
        }
    }
    if (data && data->GetCoordinateCode() == COORD_SPHERICAL && m_settings.stac.convertData) {
        m_projected = std::make_unique<CProjectedPointSet>(*data);
        data = m_projected.get();
        if (m_referenceBoundary) {
            // The corners go with the points.
            CStacBoundary& b = *m_referenceBoundary;
            LonLatToMetres(b.minX, b.minY, b.minX, b.minY);
            LonLatToMetres(b.maxX, b.maxY, b.maxX, b.maxY);
        }
    }
    CCalcThread::Init(data, secondData, owner);
}

void CCalcStac::OnInit()
{
    CCalcThread::OnInit();
    m_bRefused = false;
    const CRunContext& context = GetRunContext();
    if (context.distanceType == kNetworkDistance && context.networkWeightKind != 0) {
        MessagePrintf("This routine can only work with network distance.");
        m_bRefused = true;
        return;
    }
    const CPointSet* data = GetData();
    SetSimulationRuns(m_settings.stac.simulationRuns);
    m_dRadius = m_settings.stac.scanRadius * (data ? data->GetUnitFactor(static_cast<int>(m_settings.stac.searchRadiusUnit)) : 1.0);
    m_dMultiplier = EllipseMultiplier(std::clamp(m_settings.stac.ellipseStdDev, 1, 3));
    if (m_settings.stac.boundarySource == StacBoundary::ReferenceGrid && !m_referenceBoundary) {
        MessagePrintf("This routine requires a reference file to be defined.");
        m_bRefused = true;
        return;
    }
    m_dUnitFactor = data ? data->GetUnitFactor(static_cast<int>(m_settings.stacOutputUnit)) : 1.0;
}

bool CCalcStac::Validate()
{
    if (m_bRefused || !GetData()) {
        Flush();
        return false;
    }
    return true;
}

void CCalcStac::Cleanup()
{
    m_circles.clear();
    m_circles.shrink_to_fit();
    m_refined.clear();
    m_merged.clear();
    m_buckets = Buckets();
    CCalcThread::Cleanup();
    m_projected.reset();
}

int CCalcStac::WriteDbf(CDbfFile& table)
{
    table.AddField("Cluster", CDbfFile::FIELD_INTEGER, 7, 0);
    for (const char* name : {"Mean X", "Mean Y", "Rotation", "X-Axis", "Y-Axis", "Area"})
        table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
    table.AddField("Points", CDbfFile::FIELD_INTEGER, 7, 0);
    table.AddField("Density", CDbfFile::FIELD_DECIMAL, 15, 6);
    return 1;
}

void CCalcStac::PrintHeader()
{
    const CPointSet* data = GetData();
    const char* unit = MeasureUnitName(m_settings.stacOutputUnit, false);
    CReportWriter report(*this, CReportStyle{23, true, "  "});
    report.Title("Spatial and Temporal Analysis of Crime:");
    report.SampleSize(data ? data->GetCount() : 0, data);
    report.Row("Measurement type", "%s", data ? data->GetDistanceTypeName() : "");
    // These labels have always carried dots of their own.
    report.Row("Scan type.......", "%s", m_settings.stac.scanType == StacScan::Triangular ? "Triangular" : "Rectangular");
    report.Row("Input units ....", "%s", DataUnitName(m_nDataUnit, false));
    report.Row("Output units ...", "%s, Square %s, Points per Square %s", unit, unit, unit);
    report.Row("Standard Deviations", "%3.1f", m_dMultiplier);
    report.StartTime();
}

// --- the scan ------------------------------------------------------------------

int CCalcStac::CountWithin(double cx, double cy) const
{
    const Buckets& b = m_buckets;
    const int c1 = BucketOf(cx - m_dHalfX, m_boundary.minX, b.cellWidth), c2 = BucketOf(cx + m_dHalfX, m_boundary.minX, b.cellWidth);
    const int r1 = BucketOf(cy - m_dHalfY, m_boundary.minY, b.cellHeight), r2 = BucketOf(cy + m_dHalfY, m_boundary.minY, b.cellHeight);
    // The set of this Compute (GetData takes the page lock).
    const CPointSet& set = *m_pScanSet;
    const double r = m_dRadius;
    int count = 0;
    for (int row = r1; row <= r2; ++row) {
        const std::size_t from = b.start[static_cast<std::size_t>(row * kBucketsASide + c1)];
        const std::size_t to = b.start[static_cast<std::size_t>(row * kBucketsASide + c2 + 1)];
        if (m_bEuclidean) {
            for (std::size_t k = from; k < to; ++k) {
                const double dx = b.x[k] - cx, dy = b.y[k] - cy;
                count += std::sqrt(dx * dx + dy * dy) <= r ? 1 : 0;
            }
        } else {
            for (std::size_t k = from; k < to; ++k)
                count += set.Distance(b.x[k], b.y[k], cx, cy) <= r ? 1 : 0;
        }
    }
    return count;
}

void CCalcStac::CollectMembers(double cx, double cy, std::vector<int>& members) const
{
    const Buckets& b = m_buckets;
    const int c1 = BucketOf(cx - m_dHalfX, m_boundary.minX, b.cellWidth), c2 = BucketOf(cx + m_dHalfX, m_boundary.minX, b.cellWidth);
    const int r1 = BucketOf(cy - m_dHalfY, m_boundary.minY, b.cellHeight), r2 = BucketOf(cy + m_dHalfY, m_boundary.minY, b.cellHeight);
    const CPointSet& set = *m_pScanSet;
    members.clear();
    for (int row = r1; row <= r2; ++row) {
        const std::size_t from = b.start[static_cast<std::size_t>(row * kBucketsASide + c1)];
        const std::size_t to = b.start[static_cast<std::size_t>(row * kBucketsASide + c2 + 1)];
        for (std::size_t k = from; k < to; ++k)
            if (set.Distance(b.x[k], b.y[k], cx, cy) <= m_dRadius)
                members.push_back(b.index[k]);
    }
    std::sort(members.begin(), members.end());
}

void CCalcStac::MergeSets(std::vector<std::vector<int>>& sets)
{
    for (int pass = 0; pass < kMergePasses; ++pass) {
        for (std::size_t i = 0; i < sets.size(); ++i) {
            std::size_t j = i + 1;
            while (j < sets.size()) {
                if (Share(sets[i], sets[j])) {
                    std::vector<int> merged;
                    merged.reserve(sets[i].size() + sets[j].size());
                    std::set_union(sets[i].begin(), sets[i].end(), sets[j].begin(), sets[j].end(), std::back_inserter(merged));
                    sets[i] = std::move(merged);
                    sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(j));
                } else {
                    ++j;
                }
            }
        }
    }
}

std::unique_ptr<CCalcResult> CCalcStac::Compute(bool& error)
{
    SetProgress(0);
    error = false;
    const bool real = !IsSimulating();
    const CPointSet& set = *GetData();
    m_pScanSet = &set;
    const bool spherical = set.GetCoordinateCode() == COORD_SPHERICAL;

    // 1. The boundary.
    if (m_referenceBoundary)
        m_boundary = *m_referenceBoundary;
    else
        set.GetBounds(m_boundary.minX, m_boundary.minY, m_boundary.maxX, m_boundary.maxY);

    // 2.-3. The lattice, in coordinate units.
    const double step = std::sqrt(2.0) * m_dRadius * (spherical ? kDegreesPerMetre : 1.0);
    std::optional<CStacLattice> lattice = BuildStacLattice(static_cast<int>(m_settings.stac.scanType), m_boundary, step);
    if (!lattice) {
        if (real) {
            MessagePrintf("Search radius is too small");
            Flush();
        }
        error = true;
        return nullptr;
    }
    m_nCentres = lattice->x.size();

    // 4. Buckets.
    m_buckets = Buckets();
    Buckets& b = m_buckets;
    b.cellWidth = (m_boundary.maxX - m_boundary.minX) / kBucketsASide;
    b.cellHeight = (m_boundary.maxY - m_boundary.minY) / kBucketsASide;
    const int n = set.GetCount();
    std::vector<int> cellOf(static_cast<std::size_t>(n), -1);
    std::vector<std::size_t> counts(kBucketsASide * kBucketsASide + 1, 0);
    m_nInside = 0;
    for (int i = 0; i < n; ++i) {
        const CDataPoint& p = *set.GetPoint(i);
        if (p.x < m_boundary.minX || p.x > m_boundary.maxX || p.y < m_boundary.minY || p.y > m_boundary.maxY)
            continue;
        const int cell = BucketOf(p.y, m_boundary.minY, b.cellHeight) * kBucketsASide + BucketOf(p.x, m_boundary.minX, b.cellWidth);
        cellOf[static_cast<std::size_t>(i)] = cell;
        ++counts[static_cast<std::size_t>(cell) + 1];
        ++m_nInside;
    }
    for (std::size_t c = 1; c < counts.size(); ++c)
        counts[c] += counts[c - 1];
    b.start = counts;
    b.index.resize(static_cast<std::size_t>(m_nInside));
    b.x.resize(b.index.size());
    b.y.resize(b.index.size());
    for (int i = 0; i < n; ++i) {
        const int cell = cellOf[static_cast<std::size_t>(i)];
        if (cell < 0)
            continue;
        const std::size_t k = counts[static_cast<std::size_t>(cell)]++;
        b.index[k] = i;
        b.x[k] = set.GetPoint(i)->x;
        b.y[k] = set.GetPoint(i)->y;
    }
    m_bEuclidean = set.GetDistanceFunc() == EuclideanDistance;
    if (spherical) {
        // The radius in degrees of latitude, and of longitude at the
        // boundary's latitude farthest from the equator.
        m_dHalfY = m_dRadius * kDegreesPerMetre;
        const double latitude = std::min(89.0, std::max(std::fabs(m_boundary.minY), std::fabs(m_boundary.maxY)));
        m_dHalfX = m_dHalfY / std::cos(latitude * kDegreesToRadians);
    } else {
        m_dHalfX = m_dHalfY = m_dRadius;
    }

    // 5. The scan, line by line of centres on the workers.
    const int lines = static_cast<int>(lattice->lineStart.size()) - 1;
    std::vector<std::vector<CStacCircle>> found(static_cast<std::size_t>(std::max(lines, 0)));
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> stopped{false};
    const std::size_t centres = m_nCentres;
    ParallelFor(lines, ForecastWorkerCount(m_nWorkers), [&](int line) {
        if (stopped.load() || IsStopRequested()) {
            stopped = true;
            return;
        }
        const std::size_t from = lattice->lineStart[static_cast<std::size_t>(line)];
        const std::size_t to = lattice->lineStart[static_cast<std::size_t>(line) + 1];
        std::vector<CStacCircle>& out = found[static_cast<std::size_t>(line)];
        for (std::size_t c = from; c < to; ++c) {
            const int count = CountWithin(lattice->x[c], lattice->y[c]);
            if (count >= 2)
                out.push_back(CStacCircle{lattice->x[c], lattice->y[c], count});
        }
        if (std::this_thread::get_id() == caller && centres > 0)
            SetProgress(static_cast<int>(to * 100 / centres));
    });
    if (stopped.load() || IsStopRequested()) {
        SetProgress(0);
        error = true;
        return nullptr;
    }
    m_circles.clear();
    for (auto& line : found)
        m_circles.insert(m_circles.end(), line.begin(), line.end());
    found.clear();

    // 6. Nothing found.
    if (m_circles.empty()) {
        if (real) {
            AddLine("");
            AddLine("    No cluster found!");
        }
        SetProgress(0);
        error = true;
        return nullptr;
    }

    // 7. The 20 fullest circles (lattice order among equal counts) and their members.
    std::vector<CStacCircle> top = m_circles;
    std::stable_sort(top.begin(), top.end(), [](const CStacCircle& a, const CStacCircle& c) { return a.count > c.count; });
    if (top.size() > kRefined)
        top.resize(kRefined);
    m_refined.assign(top.size(), {});
    for (std::size_t k = 0; k < top.size(); ++k)
        CollectMembers(top[k].x, top[k].y, m_refined[k]);

    // 8.-9. Merging, and the minimum size.
    m_merged = m_refined;
    MergeSets(m_merged);
    const std::size_t minimum = static_cast<std::size_t>(std::max(0, m_settings.stac.minPointPerCluster));
    std::erase_if(m_merged, [minimum](const std::vector<int>& s) { return s.size() < minimum; });

    // 10. The clusters, fullest first (merge order among equal sizes).
    std::vector<std::size_t> order(m_merged.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t c) { return m_merged[a].size() > m_merged[c].size(); });
    std::vector<std::unique_ptr<CStdDevEllipse>> clusters;
    for (std::size_t k : order) {
        auto ellipse = std::make_unique<CStdDevEllipse>(set, true);
        for (int i : m_merged[k])
            ellipse->AddRecord(*set.GetPoint(i));
        const_cast<CPointSet*>(ellipse->GetSet())->SetShowProgress(false);
        clusters.push_back(std::move(ellipse));
    }
    m_buckets = Buckets();
    SetProgress(0);
    auto result = std::make_unique<CStacResult>(std::move(clusters));
    // 11. A simulation run without clusters counts for nothing.
    if (!real && result->GetCount() == 0) {
        error = true;
        return nullptr;
    }
    return result;
}

void CCalcStac::PrintResult(const CCalcResult* result)
{
    const auto* stac = dynamic_cast<const CStacResult*>(result);
    CReportWriter report(*this, CReportStyle{23, false, "  "});
    report.Row("Search radius", "%f", m_dRadius);
    report.Row("Boundary", "%.5f,%.5f to %.5f,%.5f", m_boundary.minX, m_boundary.minY, m_boundary.maxX, m_boundary.maxY);
    report.Row("Points inside boundary", "%d", m_nInside);
    if (GetSimulationRuns() > 0)
        CReportWriter(*this, CReportStyle{23, true, "  "}).Row("Simulation runs", "%d", GetSimulationRuns());
    report.Blank();
    if (!stac || stac->GetCount() == 0) {
        Printf("    No cluster found!");
        return;
    }
    Printf("    Cluster          Mean X          Mean Y     Rotation       X-Axis       Y-Axis            Area Points Cluster Density");
    AddLine(ColumnRuleText("    ", {7, 15, 15, 12, 12, 12, 15, 6, 15}));
    std::unique_ptr<CDbfFile> table;
    if (SaveOutput(m_settings.stacOut, false, "ST") != 0)
        table = TakeKeptTable();
    std::unique_ptr<CFileOutput> ellipseWriter, hullWriter;
    try {
        ellipseWriter = CreateLayerOutput(GetRunContext(), m_settings.stacOut, "ST");
    } catch (const std::exception& e) {
        ReportLayerFailure(m_settings.stacOut.fileName + ": " + e.what());
    }
    try {
        hullWriter = CreateLayerOutput(GetRunContext(), m_settings.stacHull, "CST");
    } catch (const std::exception& e) {
        ReportLayerFailure(m_settings.stacHull.fileName + ": " + e.what());
    }
    const CPointSet& data = *GetData();
    const double m = m_dMultiplier, u = m_dUnitFactor;
    const int listed = std::min(kListed, stac->GetCount());
    for (int k = 0; k < listed; ++k) {
        CStdDevEllipse& ellipse = stac->GetCluster(k);
        ellipse.SetMinimum(0.00001, 0.1);
        double angle = 0.0, sx = 0.0, sy = 0.0, area = 0.0;
        ellipse.GetAxes(angle, sx, sy, area);
        const CPointSet* set = ellipse.GetSet();
        const int points = set->GetCount();
        const double xAxis = sx * m / u, yAxis = sy * m / u, shownArea = area * m * m / (u * u);
        const double density = shownArea > 0.0 ? points / shownArea : 0.0;
        double meanX = 0.0, meanY = 0.0, sumWeights = 0.0;
        set->GetMean(meanX, meanY, sumWeights, true, true);
        const double rotation = angle * kRadiansToDegrees;
        Printf("    %7d %15.5f %15.5f %12.5f %12.5f %12.5f %15.5f %6d    %12.6f", k + 1, meanX, meanY, rotation, xAxis, yAxis,
               shownArea, points, density);
        if (table) {
            table->WriteInt(k, 0, k + 1);
            const double values[] = {meanX, meanY, rotation, xAxis, yAxis, shownArea};
            for (int f = 0; f < 6; ++f)
                table->WriteDouble(k, f + 1, values[f]);
            table->WriteInt(k, 7, points);
            table->WriteDouble(k, 8, density);
        }
        const std::string name = Format("Stac%d", k + 1);
        WriteClusterEllipse(ellipseWriter, 2 * xAxis * u, 2 * yAxis * u, meanX, meanY, rotation,
                            data.GetCoordinateCode() == COORD_SPHERICAL, name, points);
        WriteClusterHull(hullWriter, set, name, points);
    }
    CloseClusterLayers({&ellipseWriter, &hullWriter});
    if (table)
        table->Close();
}

void CCalcStac::PrintSimulationTable(std::span<CCalcResult*> results, std::span<const char* const> labels)
{
    if (results.empty()) {
        Printf("    No results found in simulation.");
        return;
    }
    const double u2 = m_dUnitFactor * m_dUnitFactor;
    const CPercentileRecord clusters = PercentileTable(results, CLUSTER_COUNT);
    const CPercentileRecord smallestArea = PercentileTable(results, CLUSTER_SMALLEST_AREA);
    const CPercentileRecord smallest = PercentileTable(results, CLUSTER_SMALLEST);
    const CPercentileRecord lowestDensity = PercentileTable(results, CLUSTER_LOWEST_DENSITY);
    const CPercentileRecord largestArea = PercentileTable(results, CLUSTER_LARGEST_AREA);
    const CPercentileRecord largest = PercentileTable(results, CLUSTER_LARGEST);
    const CPercentileRecord highestDensity = PercentileTable(results, CLUSTER_HIGHEST_DENSITY);
    Printf("    Distribution of the number of clusters found in simulation (percentile):");
    Printf("    Percentile Clusters            Area       Points          Density");
    AddLine(ColumnRuleText("    ", {10, 8, 15, 12, 16}));
    const std::size_t count = std::min<std::size_t>(labels.size(), 12);
    for (std::size_t k = 0; k < count; ++k) {
        const bool lower = k < 6;
        const double area = (lower ? smallestArea[k]->GetValue(CLUSTER_SMALLEST_AREA) : largestArea[k]->GetValue(CLUSTER_LARGEST_AREA)) / u2;
        const int points = static_cast<int>(lower ? smallest[k]->GetValue(CLUSTER_SMALLEST) : largest[k]->GetValue(CLUSTER_LARGEST));
        const double density =
            (lower ? lowestDensity[k]->GetValue(CLUSTER_LOWEST_DENSITY) : highestDensity[k]->GetValue(CLUSTER_HIGHEST_DENSITY)) * u2;
        Printf("          %s %8d %15.5f %12d  %15.6f", labels[k], static_cast<int>(clusters[k]->GetValue(CLUSTER_COUNT)), area,
               points, density);
    }
}
