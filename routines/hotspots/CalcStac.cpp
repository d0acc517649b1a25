/*
 * Runs the STAC scan for clusters: circles of one radius are laid on a lattice over a boundary,
 * and those holding at least two points are kept. The 20 fullest are turned into sets of point
 * indices, and sets with a point in common are merged. Each set that is large enough becomes a
 * cluster with a deviational ellipse. The routine definition at the end ties the scan to its view,
 * its output layers and its simulation runs, which repeat the scan over randomly drawn points. The
 * report and the outputs read only the finished result, whose listed clusters are already in
 * output units.
 */
#include "routines/hotspots/CalcStac.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/Simulation.h"
#include "app/calc/SimulationData.h"
#include "app/calc/SimulationRuns.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/UnitNames.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ReferenceGrid.h"
#include "data/geometry/ResultShape.h"
#include "data/geometry/StdDevEllipse.h"
#include "platform/Executor.h"
#include "routines/common/ReportLines.h"
#include "routines/hotspots/ClusterLayers.h"

namespace {
// The routine's short name (the results tab's, and the dumped runs' tables').
const char* const kShortName = "STAC";
constexpr double kRadiansToDegrees = 57.29581234117545;
constexpr double kDegreesToRadians = 0.01745328251994;
// The inverse is about 111,133 metres to a degree of latitude; a degree of longitude is shorter
// away from the equator, which the bucket search allows for with a cosine.
constexpr double kDegreesPerMetre = 8.998235446029034e-6;
constexpr int kNetworkDistance = 2;
// Limit on the number of lattice centres. BuildStacLattice tests it in double arithmetic before
// converting to int, so a tiny step cannot overflow the counts.
constexpr double kMaxCentres = 250000.0;
constexpr int kBucketsASide = 20;
constexpr std::size_t kRefined = 20;
constexpr int kListed = 25;
constexpr int kMergePasses = 3;

// Gives the bucket, 0 to 19, of a coordinate along one axis. Values outside the range go to the
// nearest edge bucket, so the result can be used as an index at once. With origin 0 and size 5, 37
// gives 7, -3 gives 0, and 100, the upper edge itself, gives 19 rather than 20.
int BucketOf(double value, double origin, double size)
{
    // A boundary without extent on this axis has size 0; everything then shares bucket 0 and the
    // division is not reached.
    if (!(size > 0.0))
        return 0;
    const double cell = std::floor((value - origin) / size);
    // Written as a negated comparison so that NaN ends here too, before the cast to int below.
    if (!(cell >= 0.0))
        return 0;
    // The comparison is made on the double, so a value far beyond the grid is clamped before it
    // could overflow the cast.
    return cell > kBucketsASide - 1 ? kBucketsASide - 1 : static_cast<int>(cell);
}

// Tells whether two sets have an index in common. Both must be ascending, since the walk moves
// past the smaller value each time: for {1,4,9} and {2,4} it passes 1, then 2, and meets at 4. An
// empty set shares nothing.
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

// Lays out the centres line by line: scan type 0 gives a rectangular lattice, other values a
// triangular one. lineStart holds where each line begins in x and y, so that the scan can hand
// whole lines to workers. Returns nothing for a step that is not positive and finite, or when
// there would be more than 250,000 centres.
std::optional<CStacLattice> BuildStacLattice(int scanType, const CStacBoundary& b, double step)
{
    if (!(step > 0.0) || !std::isfinite(step))
        return std::nullopt;
    const double width = b.maxX - b.minX, height = b.maxY - b.minY;
    CStacLattice lattice;
    if (scanType == 0) {
        const double a = std::trunc(width / step), c = std::trunc(height / step);
        // The counts are still doubles here and the test is negated, so NaN and infinite products
        // are refused as well.
        if (!((a + 1) * (c + 1) <= kMaxCentres))
            return std::nullopt;
        const int columns = static_cast<int>(a), rows = static_cast<int>(c);
        // What is left over after the whole steps is split between both sides. For a width of 10
        // and a step of 3 there are 3 columns of steps and 1 left over, so the centres lie at 0.5,
        // 3.5, 6.5 and 9.5 from the edge.
        const double x0 = b.minX + (width - columns * step) / 2, y0 = b.minY + (height - rows * step) / 2;
        lattice.x.reserve(static_cast<std::size_t>((columns + 1) * (rows + 1)));
        lattice.y.reserve(lattice.x.capacity());
        for (int i = 0; i <= columns; ++i) {
            // A line of this lattice is a column: x is fixed while y runs.
            lattice.lineStart.push_back(lattice.x.size());
            for (int j = 0; j <= rows; ++j) {
                lattice.x.push_back(x0 + i * step);
                lattice.y.push_back(y0 + j * step);
            }
        }
    } else {
        // The lines of the triangular lattice run along the longer side of the boundary; u and v
        // below are positions along and across, whichever axis that is.
        const bool wide = width > height;
        const double longer = wide ? width : height, shorter = wide ? height : width;
        // Centres are 2 steps apart in a line and lines are sqrt(3) steps apart. With every second
        // line shifted by one step, neighbouring centres form equilateral triangles with sides of
        // 2 steps.
        const double along = 2 * step, across = std::sqrt(3.0) * step;
        const double positionsAlong = std::trunc(longer / along) + 1, positionsAcross = std::trunc(shorter / across) + 1;
        if (!(positionsAlong * positionsAcross < kMaxCentres + 1))
            return std::nullopt;
        const int nAlong = static_cast<int>(positionsAlong), nAcross = static_cast<int>(positionsAcross);
        const double ratio = longer / along;
        // When at least half a spacing is left over, the shifted lines fit as well, and the
        // pattern is centred as half a spacing longer. For a side of 11 and a spacing of 4, the
        // ratio is 2.75, there are 3 positions and the offset is (11 - 2.5 * 4) / 2 = 0.5: even
        // lines lie at 0.5, 4.5, 8.5 and odd ones at 2.5, 6.5, 10.5.
        const double g = ratio - std::floor(ratio) >= 0.5 ? 1.0 : 0.0;
        const double offsetAlong = (longer - (g * 0.5 + nAlong - 1) * along) / 2;
        const double offsetAcross = (shorter - (nAcross - 1) * across) / 2;
        for (int j = 0; j < nAcross; ++j) {
            lattice.lineStart.push_back(lattice.x.size());
            const double shift = j % 2 == 1 ? along / 2 : 0.0;
            for (int i = 0; i < nAlong; ++i) {
                const double u = offsetAlong + i * along + shift, v = offsetAcross + j * across;
                // u follows the longer side, so x and y change places when the boundary is taller
                // than wide.
                lattice.x.push_back(wide ? b.minX + u : b.minX + v);
                lattice.y.push_back(wide ? b.minY + v : b.minY + u);
            }
        }
    }
    // The closing entry lets line k be read as lineStart[k] up to lineStart[k + 1], the last line
    // included; the number of lines is therefore the size less one.
    lattice.lineStart.push_back(lattice.x.size());
    return lattice;
}

// Joins sets that share a point, in place. Each set must be ascending and free of duplicates,
// which set_union then preserves. A set takes the position of its earliest part, and that order
// later decides between clusters of equal size.
void MergeStacSets(std::vector<std::vector<int>>& sets)
{
    // One pass can miss an overlap, because a set that has grown is not compared again with those
    // it already passed. With {1,2}, {3,4}, {2,3} the first pass gives {1,2,3}, {3,4}, and only
    // the second joins them into {1,2,3,4}.
    for (int pass = 0; pass < kMergePasses; ++pass) {
        for (std::size_t i = 0; i < sets.size(); ++i) {
            std::size_t j = i + 1;
            while (j < sets.size()) {
                if (Share(sets[i], sets[j])) {
                    std::vector<int> merged;
                    merged.reserve(sets[i].size() + sets[j].size());
                    std::set_union(
                        sets[i].begin(), sets[i].end(), sets[j].begin(), sets[j].end(), std::back_inserter(merged));
                    sets[i] = std::move(merged);
                    // j stays where it is: the erase has moved the next set into this position.
                    sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(j));
                } else {
                    ++j;
                }
            }
        }
    }
}

namespace {
// The points inside the boundary in a 20 x 20 grid of buckets (the points of
// each cell contiguous: index, x, y), and the circles measured over them.
class CStacBuckets {
public:
    // Sorts the points into the buckets by counting: the first loop counts each cell, the sums
    // give where each cell starts, and the second loop places the points. The set is kept by
    // reference and must outlive the buckets.
    CStacBuckets(const CPointSet& set, const CStacBoundary& boundary, double radius)
        : m_set(set), m_boundary(boundary), m_radius(radius)
    {
        m_cellWidth = (boundary.maxX - boundary.minX) / kBucketsASide;
        m_cellHeight = (boundary.maxY - boundary.minY) / kBucketsASide;
        const int n = set.GetCount();
        // -1 marks a point outside the boundary, which the placing loop skips. Points exactly on
        // the boundary count as inside.
        std::vector<int> cellOf(static_cast<std::size_t>(n), -1);
        // One entry more than there are cells, and each cell counted one place further on, so that
        // the running sum turns counts into starts: cells holding 2, 0 and 3 points give 0, 2, 0,
        // 3 and then 0, 2, 2, 5.
        std::vector<std::size_t> counts(kBucketsASide * kBucketsASide + 1, 0);
        for (int i = 0; i < n; ++i) {
            const CDataPoint& p = *set.GetPoint(i);
            if (p.x < boundary.minX || p.x > boundary.maxX || p.y < boundary.minY || p.y > boundary.maxY)
                continue;
            // Cells are numbered row by row, so neighbouring columns of a row lie next to each
            // other in the arrays and can be read as one run.
            const int cell = BucketOf(p.y, boundary.minY, m_cellHeight) * kBucketsASide
                + BucketOf(p.x, boundary.minX, m_cellWidth);
            cellOf[static_cast<std::size_t>(i)] = cell;
            ++counts[static_cast<std::size_t>(cell) + 1];
            ++m_inside;
        }
        for (std::size_t c = 1; c < counts.size(); ++c)
            counts[c] += counts[c - 1];
        // The starts are copied before the placing loop, which uses counts as the next free
        // position of each cell and so changes it.
        m_start = counts;
        m_index.resize(static_cast<std::size_t>(m_inside));
        m_x.resize(m_index.size());
        m_y.resize(m_index.size());
        for (int i = 0; i < n; ++i) {
            const int cell = cellOf[static_cast<std::size_t>(i)];
            if (cell < 0)
                continue;
            const std::size_t k = counts[static_cast<std::size_t>(cell)]++;
            m_index[k] = i;
            m_x[k] = set.GetPoint(i)->x;
            m_y[k] = set.GetPoint(i)->y;
        }
        // Remembered once so that CountWithin can work out straight distances itself rather than
        // call the set's distance function for each point.
        m_euclidean = set.GetDistanceFunc() == EuclideanDistance;
        if (set.GetCoordinateCode() == COORD_SPHERICAL) {
            // The radius in degrees of latitude, and of longitude at the
            // boundary's latitude farthest from the equator.
            m_halfY = radius * kDegreesPerMetre;
            // The cap at 89 degrees keeps the cosine away from zero near the poles. The widening
            // matters: at latitude 60 the cosine is 0.5, so the search must reach twice as many
            // degrees in longitude as in latitude.
            const double latitude = std::min(89.0, std::max(std::fabs(boundary.minY), std::fabs(boundary.maxY)));
            m_halfX = m_halfY / std::cos(latitude * kDegreesToRadians);
        } else {
            m_halfX = m_halfY = radius;
        }
    }

    int Inside() const { return m_inside; }

    // Counts the points within the radius of a centre, those exactly at the radius included. The
    // square around the circle only picks the buckets to read; the distance decides. Nothing in
    // the object is changed, so the workers of the scan share one instance.
    int CountWithin(double cx, double cy) const
    {
        const int c1 = BucketOf(cx - m_halfX, m_boundary.minX, m_cellWidth);
        const int c2 = BucketOf(cx + m_halfX, m_boundary.minX, m_cellWidth);
        const int r1 = BucketOf(cy - m_halfY, m_boundary.minY, m_cellHeight);
        const int r2 = BucketOf(cy + m_halfY, m_boundary.minY, m_cellHeight);
        const double r = m_radius;
        int count = 0;
        for (int row = r1; row <= r2; ++row) {
            const std::size_t from = m_start[static_cast<std::size_t>(row * kBucketsASide + c1)];
            // The start of the cell after c2 is the end of the run. For the last row and column
            // this is entry 400, the closing one.
            const std::size_t to = m_start[static_cast<std::size_t>(row * kBucketsASide + c2 + 1)];
            if (m_euclidean) {
                for (std::size_t k = from; k < to; ++k) {
                    const double dx = m_x[k] - cx, dy = m_y[k] - cy;
                    count += std::sqrt(dx * dx + dy * dy) <= r ? 1 : 0;
                }
            } else {
                for (std::size_t k = from; k < to; ++k)
                    count += m_set.Distance(m_x[k], m_y[k], cx, cy) <= r ? 1 : 0;
            }
        }
        return count;
    }

    // The indices of the points within the radius of (cx, cy), ascending.
    void CollectMembers(double cx, double cy, std::vector<int>& members) const
    {
        const int c1 = BucketOf(cx - m_halfX, m_boundary.minX, m_cellWidth);
        const int c2 = BucketOf(cx + m_halfX, m_boundary.minX, m_cellWidth);
        const int r1 = BucketOf(cy - m_halfY, m_boundary.minY, m_cellHeight);
        const int r2 = BucketOf(cy + m_halfY, m_boundary.minY, m_cellHeight);
        // The caller's vector is emptied first, so what it held before does not mix with this
        // circle's points.
        members.clear();
        for (int row = r1; row <= r2; ++row) {
            const std::size_t from = m_start[static_cast<std::size_t>(row * kBucketsASide + c1)];
            const std::size_t to = m_start[static_cast<std::size_t>(row * kBucketsASide + c2 + 1)];
            for (std::size_t k = from; k < to; ++k)
                if (m_set.Distance(m_x[k], m_y[k], cx, cy) <= m_radius)
                    members.push_back(m_index[k]);
        }
        // Points were read bucket by bucket, not by index; Share and set_union in the merging need
        // them ascending.
        std::sort(members.begin(), members.end());
    }

private:
    const CPointSet& m_set;
    CStacBoundary m_boundary;
    double m_radius;
    double m_cellWidth = 0.0, m_cellHeight = 0.0;
    int m_inside = 0;
    std::vector<std::size_t> m_start; // 401 entries
    // Runs parallel to m_x and m_y: position k holds a point's index in the set and its
    // coordinates, with the positions of each cell given by m_start.
    std::vector<int> m_index;
    std::vector<double> m_x, m_y;
    // Half-widths of the searched square in coordinate units.
    double m_halfX = 0.0, m_halfY = 0.0;
    bool m_euclidean = false;
};

// The box in the projection of a longitude/latitude rectangle, whose sides
// are curves there: points along them are projected.
CStacBoundary ProjectedBox(const CAzimuthalEquidistant& projection, const CStacBoundary& b)
{
    constexpr int kSteps = 32;
    // The box starts inside out, so the first projected point sets all four sides.
    CStacBoundary box {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int k = 0; k <= kSteps; ++k) {
        const double lon = b.minX + (b.maxX - b.minX) * k / kSteps;
        const double lat = b.minY + (b.maxY - b.minY) * k / kSteps;
        // One point on each of the four sides; over the steps 0 to 32 these cover the sides from
        // corner to corner.
        const double along[4][2] = {{lon, b.minY}, {lon, b.maxY}, {b.minX, lat}, {b.maxX, lat}};
        for (const auto& p : along) {
            double x = 0.0, y = 0.0;
            projection.Project(p[0], p[1], x, y);
            box = CStacBoundary {
                std::min(box.minX, x), std::min(box.minY, y), std::max(box.maxX, x), std::max(box.maxY, y)};
        }
    }
    return box;
}

// The corners of the run's reference grid when the boundary comes from them
// (none without a grid, or for a grid without area); with the points a
// projected copy, the grid's box goes into its projection.
std::optional<CStacBoundary> ReferenceBoundary(const CRoutineInputs& inputs, const CHotSpot2Settings& settings,
    const std::optional<CAzimuthalEquidistant>& projection)
{
    const CPointSet* grid = inputs.referenceGrid;
    if (settings.stac.boundarySource != StacBoundary::ReferenceGrid || !grid)
        return std::nullopt;
    CStacBoundary b;
    if (const auto* cells = dynamic_cast<const CGridPointSet*>(grid)) {
        // The corners of the grid the page defines.
        const double x1 = cells->GetOriginX(), y1 = cells->GetOriginY();
        const double x2 = x1 + cells->GetColumnCount() * cells->GetCellWidth();
        const double y2 = y1 + cells->GetRowCount() * cells->GetCellHeight();
        // Sorted corners, so that a grid with a negative cell size still gives a box whose minimum
        // lies below its maximum.
        b = CStacBoundary {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    } else {
        grid->GetBounds(b.minX, b.minY, b.maxX, b.maxY);
    }
    // A boundary without area counts as not set.
    if (!(b.minX < b.maxX && b.minY < b.maxY))
        return std::nullopt;
    // The area is tested before this, in the grid's own coordinates; the projected box is only
    // made for a grid that has one.
    if (projection)
        b = ProjectedBox(*projection, b);
    return b;
}

// The progress bar at a share (from the calling thread).
class CShownProgress {
public:
    explicit CShownProgress(CProgress& progress) : m_progress(progress) { }
    // Steps the bar up to the percentage. A smaller one than already shown does nothing, so the
    // bar does not move back.
    void To(int percent)
    {
        for (; m_shown < percent; ++m_shown)
            m_progress.Step();
    }

private:
    CProgress& m_progress;
    int m_shown = 0;
};
} // namespace

// Does the whole scan for one set, the data or a simulated one. It returns early on a refusal, on
// a stop and when no circle holds two points; details, which may be null, are filled only when the
// clusters have been made.
CStacResult StacWithDetails(const CRoutineInputs& inputs, const CHotSpot2Settings& settings, CExecutor& executor,
    CProgress& progress, CStacScanDetails* details)
{
    CStacResult result;
    const CRunContext& context = inputs.context;
    if (context.distanceType == kNetworkDistance && context.networkWeightKind != NetworkWeight::Distance) {
        // The early returns with a refusal leave the outcome at its initial value; StacRefusal
        // passes the text on only while that is Refused.
        result.refusal = "This routine can only work with network distance.";
        return result;
    }
    const CPointSet& set = inputs.data;
    // The unit is taken from the data as read, since the working set may be the projected copy in
    // metres.
    result.inputUnit = (inputs.readData ? *inputs.readData : set).GetDataUnit();
    result.radius = settings.stac.scanRadius * set.GetUnitFactor(static_cast<int>(settings.stac.searchRadiusUnit));
    result.multiplier = EllipseMultiplier(std::clamp(settings.stac.ellipseStdDev, 1, 3));
    // The copy's projection, made again from the data as read (a run's
    // simulated set is drawn in the copy's box).
    if (inputs.readData && inputs.readData->GetCoordinateCode() == COORD_SPHERICAL)
        result.projection = CProjectedPointSet::ProjectionFor(*inputs.readData);
    const std::optional<CStacBoundary> reference = ReferenceBoundary(inputs, settings, result.projection);
    // The grid was asked for, but is missing or has no area: the scan refuses rather than fall
    // back on the bounds of the data.
    if (settings.stac.boundarySource == StacBoundary::ReferenceGrid && !reference) {
        result.refusal = "This routine requires a reference file to be defined.";
        return result;
    }
    result.unitFactor = set.GetUnitFactor(static_cast<int>(settings.stacOutputUnit));
    const bool spherical = set.GetCoordinateCode() == COORD_SPHERICAL;

    // 1. The boundary.
    CStacBoundary& boundary = result.boundary;
    if (reference)
        boundary = *reference;
    else
        set.GetBounds(boundary.minX, boundary.minY, boundary.maxX, boundary.maxY);

    // 2.-3. The lattice, in coordinate units.
    const double step = std::sqrt(2.0) * result.radius * (spherical ? kDegreesPerMetre : 1.0);
    const std::optional<CStacLattice> lattice
        = BuildStacLattice(static_cast<int>(settings.stac.scanType), boundary, step);
    if (!lattice) {
        result.refusal = "Search radius is too small";
        return result;
    }
    result.centres = lattice->x.size();

    // 4. Buckets.
    const CStacBuckets buckets(set, boundary, result.radius);
    result.pointsInside = buckets.Inside();

    // 5. The scan, line by line of centres on the workers.
    const int lines = static_cast<int>(lattice->lineStart.size()) - 1;
    // One list per line of centres: each worker writes only to the list of its own line, so no
    // lock is needed, and joining them by line number gives the same order however the work was
    // shared out.
    std::vector<std::vector<CStacCircle>> found(static_cast<std::size_t>(std::max(lines, 0)));
    std::atomic<bool> stopped {false};
    const std::size_t centres = result.centres;
    CShownProgress shown(progress);
    executor.For(lines, [&](int line, int worker) {
        if (stopped.load() || progress.IsStopped()) {
            stopped = true;
            return;
        }
        const std::size_t from = lattice->lineStart[static_cast<std::size_t>(line)];
        const std::size_t to = lattice->lineStart[static_cast<std::size_t>(line) + 1];
        std::vector<CStacCircle>& out = found[static_cast<std::size_t>(line)];
        for (std::size_t c = from; c < to; ++c) {
            const int count = buckets.CountWithin(lattice->x[c], lattice->y[c]);
            // A circle around a single point is no sign of clustering and is dropped.
            if (count >= 2)
                out.push_back(CStacCircle {lattice->x[c], lattice->y[c], count});
        }
        // Only worker 0 moves the bar. The share is that of the end of its line in the lattice,
        // not a count of the lines done by all workers.
        if (worker == 0 && centres > 0)
            shown.To(static_cast<int>(to * 100 / centres));
    });
    // After a stop some lines were not scanned, so the circles found are left unused.
    if (stopped.load() || progress.IsStopped())
        return result;
    std::vector<CStacCircle> circles;
    for (auto& line : found)
        circles.insert(circles.end(), line.begin(), line.end());
    found.clear();

    // 6. Nothing found.
    if (circles.empty()) {
        result.outcome = StacOutcome::NoCircle;
        return result;
    }

    // 7. The 20 fullest circles (lattice order among equal counts) and their members.
    std::vector<CStacCircle> top = circles;
    std::stable_sort(top.begin(), top.end(), [](const CStacCircle& a, const CStacCircle& c) { return a.count > c.count; });
    if (top.size() > kRefined)
        top.resize(kRefined);
    std::vector<std::vector<int>> refined(top.size());
    for (std::size_t k = 0; k < top.size(); ++k)
        buckets.CollectMembers(top[k].x, top[k].y, refined[k]);

    // 8.-9. Merging, and the minimum size.
    std::vector<std::vector<int>> merged = refined;
    MergeStacSets(merged);
    // A negative setting becomes 0 here; converted to an unsigned size as it stands, it would be
    // huge and remove every set.
    const std::size_t minimum = static_cast<std::size_t>(std::max(0, settings.stac.minPointPerCluster));
    std::erase_if(merged, [minimum](const std::vector<int>& s) { return s.size() < minimum; });

    // 10. The clusters, fullest first (merge order among equal sizes).
    std::vector<std::size_t> order(merged.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Positions are sorted rather than the sets, which leaves merged in merge order for details.
    std::stable_sort(order.begin(), order.end(),
        [&merged](std::size_t a, std::size_t c) { return merged[a].size() > merged[c].size(); });
    std::vector<std::unique_ptr<CStdDevEllipse>> clusters;
    for (std::size_t k : order) {
        auto ellipse = std::make_unique<CStdDevEllipse>(set, true);
        for (int i : merged[k])
            ellipse->AddRecord(*set.GetPoint(i));
        const_cast<CPointSet*>(ellipse->GetSet())->SetShowProgress(false);
        clusters.push_back(std::move(ellipse));
    }
    // Set even when the minimum size removed every set: circles were found, and the list of
    // clusters is merely empty.
    result.outcome = StacOutcome::Clusters;
    result.clusters = std::make_shared<CStacClusters>(std::move(clusters));

    // 11. The clusters as listed.
    const double m = result.multiplier, u = result.unitFactor;
    const int listed = std::min(kListed, result.clusters->GetCount());
    for (int k = 0; k < listed; ++k) {
        CStdDevEllipse& ellipse = result.clusters->GetCluster(k);
        ellipse.SetMinimum(0.00001, 0.1);
        double angle = 0.0, sx = 0.0, sy = 0.0, area = 0.0;
        ellipse.GetAxes(angle, sx, sy, area);
        const CPointSet* members = ellipse.GetSet();
        CStacCluster cluster;
        cluster.points = members->GetCount();
        // Lengths take the multiplier and the unit once, areas twice. With a multiplier of 2 and a
        // unit factor of 1000, a deviation of 500 becomes 1.0, and an area of 785,398 becomes
        // about 3.14.
        cluster.xAxis = sx * m / u;
        cluster.yAxis = sy * m / u;
        cluster.area = area * m * m / (u * u);
        // Points per square output unit; an ellipse without area gets density 0 instead of a
        // division by zero.
        cluster.density = cluster.area > 0.0 ? cluster.points / cluster.area : 0.0;
        double sumWeights = 0.0;
        members->GetMean(cluster.meanX, cluster.meanY, sumWeights, true, true);
        cluster.rotation = angle * kRadiansToDegrees;
        result.listed.push_back(cluster);
    }
    // The lists are moved out last, as the clusters above are built from merged.
    if (details) {
        details->circles = std::move(circles);
        details->refined = std::move(refined);
        details->merged = std::move(merged);
    }
    return result;
}

CStacResult Stac(
    const CRoutineInputs& inputs, const CHotSpot2Settings& settings, CExecutor& executor, CProgress& progress)
{
    return StacWithDetails(inputs, settings, executor, progress, nullptr);
}

namespace {
// The study area the runs are drawn over: the user's, in the square of the
// unit of the set the statistic reads (none given: 0, the box keeps the
// data's bounds).
double StacSimulationArea(const CRoutineInputs& inputs)
{
    return inputs.context.studyAreaSetting > 0.0 ? inputs.studyArea : 0.0;
}
} // namespace

// Draws the points of one run. Stac then scans them like the data, with the settings of the data.
std::unique_ptr<CPointSet> StacNullModel(
    const CRoutineInputs& inputs, const CHotSpot2Settings&, int run, CRandomStream& stream, CSimulationRecord& record)
{
    return DrawUniformRunSet(inputs.data, StacSimulationArea(inputs), inputs.context, kShortName, run, stream, record);
}

namespace {
// The values the runs rank: those of the clusters of a scan that found
// circles (none otherwise: no runs follow such data, and such a run counts
// for nothing).
std::vector<double> StacValues(const CStacResult& result)
{
    if (result.outcome != StacOutcome::Clusters || !result.clusters)
        return {};
    return ValuesOfClusters(*result.clusters);
}

// The runs' percentile table over the runs that found clusters, the box
// they were drawn in and their record, into the result of the data.
void TakeStacRuns(
    const CRoutineInputs& inputs, const CHotSpot2Settings&, CStacResult& result, CSimulationSummary summary)
{
    CStacRuns runs;
    runs.studyArea = StacSimulationArea(inputs);
    runs.flatBox = MakeSimulationBox(inputs.data, runs.studyArea).flat;
    runs.record = std::move(summary.record);
    // Values are held by kind first and run second, and found has the same layout with the runs
    // without clusters left out.
    std::vector<std::vector<double>> found(summary.values.size());
    if (summary.values.size() > CLUSTER_COUNT) {
        const std::vector<double>& counts = summary.values[CLUSTER_COUNT];
        // Dropping a run drops it from every kind of value, so the lists stay aligned. With
        // cluster counts 3, 0 and 2, the first and third runs are kept and found is 2. A run
        // without clusters would otherwise pull the percentiles towards zero.
        for (std::size_t r = 0; r < counts.size(); ++r)
            if (counts[r] > 0.0)
                for (std::size_t v = 0; v < found.size(); ++v)
                    found[v].push_back(summary.values[v][r]);
        runs.found = static_cast<int>(found[CLUSTER_COUNT].size());
    }
    // When no run found a cluster, atRanks stays empty, and the report says so in place of the
    // table.
    if (runs.found > 0)
        for (std::vector<double>& values : found)
            runs.atRanks.push_back(ValuesAtRanks(values, kSimulationPercentiles, CRankRule::FromEachEnd));
    result.runs = std::move(runs);
}

// The runs' notes and their percentile table.
void ReportStacRuns(CReportWriter& report, const CStacResult& result)
{
    if (!result.runs)
        return;
    const CStacRuns& runs = *result.runs;
    if (runs.flatBox)
        report.Line("%s", FlatSimulationBoxNote(runs.studyArea).c_str());
    if (!runs.record.dumpError.empty())
        report.Line("    Simulated data could not be written to %s", runs.record.dumpError.c_str());
    if (runs.found == 0) {
        report.Line("    No results found in simulation.");
        return;
    }
    for (const std::string& line : ClusterSimulationTable(runs.atRanks, kSimulationLabels, result.unitFactor))
        report.Line("%s", line.c_str());
}
} // namespace

namespace {
// Writes the heading for every outcome shown, but ends after it when no circle was found;
// boundary, points inside and number of runs are only given once there were circles.
void ReportStac(
    CReportWriter& report, const CRoutineInputs& inputs, const CHotSpot2Settings& settings, const CStacResult& result)
{
    const CPointSet& data = inputs.data;
    const char* unit = MeasureUnitName(settings.stacOutputUnit, false);
    report.Title("Spatial and Temporal Analysis of Crime:");
    report.SampleSize(data.GetCount(), &data);
    report.Row("Measurement type", "%s", data.GetDistanceTypeName());
    // These labels have always carried dots of their own.
    report.Row("Scan type.......", "%s", settings.stac.scanType == StacScan::Triangular ? "Triangular" : "Rectangular");
    report.Row("Input units ....", "%s", DataUnitName(result.inputUnit, false));
    if (result.projection)
        report.Row("Projection", "Azimuthal equidistant about %.6f,%.6f (metres)", result.projection->CentreLon(),
            result.projection->CentreLat());
    report.Row("Output units ...", "%s, Square %s, Points per Square %s", unit, unit, unit);
    report.Row("Standard Deviations", "%3.1f", result.multiplier);
    report.StartTimeAt(inputs.startTime);
    if (result.outcome == StacOutcome::NoCircle) {
        report.Blank();
        report.Line("    No cluster found!");
        return;
    }
    CReportWriter rows = report.WithStyle(CReportStyle {23, false, "  "});
    rows.Row("Search radius", "%f", result.radius);
    rows.Row("Boundary", "%.5f,%.5f to %.5f,%.5f", result.boundary.minX, result.boundary.minY, result.boundary.maxX,
        result.boundary.maxY);
    rows.Row("Points inside boundary", "%d", result.pointsInside);
    const int runs = settings.stac.simulationRuns;
    if (runs > 0)
        report.Row("Simulation runs", "%d", runs);
    report.Blank();
    // Circles were found but no merged set reached the minimum size. The simulation part still
    // follows.
    if (result.listed.empty()) {
        report.Line("    No cluster found!");
    } else {
        report.Line(
            "    Cluster          Mean X          Mean Y     Rotation       X-Axis       Y-Axis            Area "
            "Points Cluster Density");
        report.Line("%s", ColumnRuleText("    ", {7, 15, 15, 12, 12, 12, 15, 6, 15}).c_str());
        int number = 0;
        for (const CStacCluster& c : result.listed)
            report.Line("    %7d %15.5f %15.5f %12.5f %12.5f %12.5f %15.5f %6d    %12.6f", ++number, c.meanX, c.meanY,
                c.rotation, c.xAxis, c.yAxis, c.area, c.points, c.density);
    }
    // The simulation runs' table follows after an empty line.
    if (runs > 0)
        report.Blank();
    ReportStacRuns(report, result);
}

// Writes the listed clusters to the table and to the ellipse and hull layers, each of which may be
// absent. Without listed clusters nothing is created.
void WriteStacOutputs(const CRoutineInputs& inputs, const CHotSpot2Settings& settings, const CStacResult& result)
{
    if (result.listed.empty())
        return;
    // The table, when the selection names one it can make (else none).
    std::unique_ptr<CDbfFile> table;
    const COutputSelection& out = settings.stacOut;
    if (out.code == OUTPUT_DBF || out.code == OUTPUT_DBF_DAT) {
        table = std::make_unique<CDbfFile>();
        table->SetMode(out.code);
        if (table->Create(PrefixFileName(out.fileName, "ST"))) {
            // The order of the fields is the numbering used when writing below: 0 is the cluster,
            // 1 to 6 are the decimals in the order of values, 7 the points and 8 the density.
            table->AddField("Cluster", CDbfFile::FIELD_INTEGER, 7, 0);
            for (const char* name : {"Mean X", "Mean Y", "Rotation", "X-Axis", "Y-Axis", "Area"})
                table->AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
            table->AddField("Points", CDbfFile::FIELD_INTEGER, 7, 0);
            table->AddField("Density", CDbfFile::FIELD_DECIMAL, 15, 6);
        } else {
            // If the file cannot be created only the table is given up; the layers are still
            // written.
            table.reset();
        }
    }
    std::unique_ptr<CFileOutput> ellipseWriter = OpenClusterLayer(inputs.context, out, "ST");
    std::unique_ptr<CFileOutput> hullWriter = OpenClusterLayer(inputs.context, settings.stacHull, "CST");
    const bool spherical = inputs.data.GetCoordinateCode() == COORD_SPHERICAL;
    const double u = result.unitFactor;
    for (std::size_t k = 0; k < result.listed.size(); ++k) {
        const CStacCluster& c = result.listed[k];
        const int number = static_cast<int>(k) + 1;
        if (table) {
            // Records count from 0, cluster numbers from 1.
            const int r = number - 1;
            table->WriteInt(r, 0, number);
            const double values[] = {c.meanX, c.meanY, c.rotation, c.xAxis, c.yAxis, c.area};
            for (int f = 0; f < 6; ++f)
                table->WriteDouble(r, f + 1, values[f]);
            table->WriteInt(r, 7, c.points);
            table->WriteDouble(r, 8, c.density);
        }
        const std::string name = Format("Stac%d", number);
        // The listed axes are in output units; multiplying by the unit factor returns them to data
        // units, to match the centre. They already contain the multiplier, and are doubled here:
        // an axis of 1.0 with a factor of 1000 is passed as 2000.
        WriteClusterEllipse(
            ellipseWriter, 2 * c.xAxis * u, 2 * c.yAxis * u, c.meanX, c.meanY, c.rotation, spherical, name, c.points);
        // Position k means the same cluster in both lists, because listed was filled from the
        // first cluster onwards.
        WriteClusterHull(hullWriter, result.clusters->GetCluster(static_cast<int>(k)).GetSet(), name, c.points);
    }
    CloseClusterLayers({&ellipseWriter, &hullWriter});
    if (table)
        table->Close();
}

std::string StacRefusal(const CStacResult& result)
{
    return result.outcome == StacOutcome::Refused ? result.refusal : std::string();
}

// The end time follows the clusters (even none large enough), not a scan
// that found no circle.
bool StacFoundCircles(const CStacResult& result)
{
    return result.outcome == StacOutcome::Clusters;
}

int StacRuns(const CHotSpot2Settings& settings)
{
    return settings.stac.simulationRuns;
}

// Spherical data with the conversion asked for: a projected copy in metres.
std::shared_ptr<CPointSet> StacWorkingSet(const CPointSet& data, const CHotSpot2Settings& settings)
{
    // Null means that no copy is made: the data is not spherical, or the conversion was not asked
    // for.
    if (data.GetCoordinateCode() != COORD_SPHERICAL || !settings.stac.convertData)
        return nullptr;
    return std::make_shared<CProjectedPointSet>(data);
}
} // namespace

namespace {
// A refused result gives a view with the refusal alone. Otherwise the report replaces the whole
// view, so recordsEndTime has to be set after it.
CRoutineView StacView(const CRoutineInputs& inputs, const CHotSpot2Settings& settings, const CStacResult& result)
{
    CRoutineView view;
    view.refusal = StacRefusal(result);
    if (!view.refusal.empty())
        return view;
    view = ReportView<&ReportStac>(inputs, settings, result);
    view.recordsEndTime = StacFoundCircles(result);
    return view;
}
} // namespace

// For each run the framework's entries work in turn: StacNullModel draws the points, the statistic
// scans them and StacValues takes out the values to rank. keepValues goes with TakeStacRuns, which
// reads the values run by run to leave out those without clusters.
const CRoutineDefinition<CHotSpot2Settings, CStacResult> kStacRoutine {
    .shortName = kShortName,
    .longName = "Spatial and Temporal Analysis of Crime",
    .statistic = &Stac,
    .view = &StacView,
    .outputs = OutputsOf<&WriteStacOutputs>,
    .simulationRuns = &StacRuns,
    .workingSet = &StacWorkingSet,
    .simulation = {.nullModel = &StacNullModel,
        .values = &StacValues,
        .rule = CRankRule::FromEachEnd,
        .keepValues = true,
        // A run's scan shares its lines out over all the routine's workers,
        // as the scan of the data does.
        .oneRunAtATime = true,
        .summary = &TakeStacRuns},
};
