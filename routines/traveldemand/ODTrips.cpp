/*
 * Assigns trip ends to their nearest zones and counts the trips between each origin and
 * destination zone. Point sets are first copied into plain coordinate arrays; the nearest-zone
 * search then turns the locations into zone indices, the counting step pairs the two index lists
 * into a table, and the ranking step orders its cells by trips. Zone IDs are read and checked
 * separately and matched to zones by position, so points and IDs must keep the same order. Nothing
 * is shared between calls; what one step needs from another is passed in.
 */
#include "routines/traveldemand/ODTrips.h"
#include "data/StringUtil.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "data/MergeCursor.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"

namespace {


// Equal only when both strings end together, so "EXTERNAL" matches "External" but "External 2"
// does not.
bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    // The casts to unsigned char are needed because tolower is undefined for negative values,
    // which accented letters give where char is signed.
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == 0;
}

// The Euclidean distance as the data layer computes it.
inline double Euclid(double x1, double y1, double x2, double y2)
{
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}

// A uniform grid over the zones, about one zone a cell, for nearest-zone
// searches by rings of cells around the location's cell.
class CZoneGrid {
public:
    // Needs at least one zone, since the extremes of an empty list cannot be read. Zones are put
    // into cells by a counting sort: count, running sum, then placement.
    explicit CZoneGrid(const CODZones& zones) : m_zones(zones)
    {
        const int n = zones.Count();
        m_x0 = *std::min_element(zones.x.begin(), zones.x.end());
        m_y0 = *std::min_element(zones.y.begin(), zones.y.end());
        const double x1 = *std::max_element(zones.x.begin(), zones.x.end());
        const double y1 = *std::max_element(zones.y.begin(), zones.y.end());
        const double w = x1 - m_x0, h = y1 - m_y0;
        // Cells per side: 100 zones give a 10 by 10 grid, 17 zones give 5 by 5.
        const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
        // Zones that all share one x or one y get a single column or row of size 1, which avoids a
        // division by zero in the cell lookup.
        m_nx = w > 0 ? side : 1;
        m_ny = h > 0 ? side : 1;
        m_cw = w > 0 ? w / m_nx : 1.0;
        m_ch = h > 0 ? h / m_ny : 1.0;
        // A margin for zones that sit on a cell edge (rounding of their cell).
        m_eps = 1e-9 * (std::fabs(m_x0) + std::fabs(m_y0) + w + h + 1.0);
        m_start.assign(static_cast<std::size_t>(m_nx) * m_ny + 1, 0);
        std::vector<int> cell(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            cell[static_cast<std::size_t>(i)] = CellOf(zones.x[static_cast<std::size_t>(i)], zones.y[static_cast<std::size_t>(i)]);
            // Counted one place further on, so that the running sum leaves each cell's first
            // position in its own slot: counts 2, 0, 1 become starts 0, 2, 2, 3.
            ++m_start[static_cast<std::size_t>(cell[static_cast<std::size_t>(i)]) + 1];
        }
        for (std::size_t c = 1; c < m_start.size(); ++c)
            m_start[c] += m_start[c - 1];
        m_items.resize(static_cast<std::size_t>(n));
        // A moving copy of the starts, because m_start itself must stay intact for the searches.
        // Zones are placed in index order, so each cell lists them ascending.
        std::vector<int> fill(m_start.begin(), m_start.end() - 1);
        for (int i = 0; i < n; ++i)
            m_items[static_cast<std::size_t>(fill[static_cast<std::size_t>(cell[static_cast<std::size_t>(i)])]++)] = i;
    }

    // Searches square rings of cells outwards from the location's cell and stops once no
    // unsearched cell can hold a zone that is nearer, or equally near with a lower index.
    int Nearest(double qx, double qy) const
    {
        const int cx = ColumnOf(qx), cy = RowOf(qy);
        int best = -1;
        double bestDistance = 0.0;
        for (int r = 0;; ++r) {
            const int c0 = cx - r, c1 = cx + r, r0 = cy - r, r1 = cy + r;
            for (int row = std::max(r0, 0); row <= std::min(r1, m_ny - 1); ++row) {
                const bool edgeRow = row == r0 || row == r1;
                for (int col = std::max(c0, 0); col <= std::min(c1, m_nx - 1); ++col) {
                    // Inner cells of the block were searched in earlier rings; only its border is
                    // new.
                    if (!edgeRow && col != c0 && col != c1)
                        continue;
                    const std::size_t c = static_cast<std::size_t>(row) * m_nx + col;
                    for (int k = m_start[c]; k < m_start[c + 1]; ++k) {
                        const int z = m_items[static_cast<std::size_t>(k)];
                        const double d = Euclid(qx, qy, m_zones.x[static_cast<std::size_t>(z)], m_zones.y[static_cast<std::size_t>(z)]);
                        // A tie goes to the lower zone index, whatever order the cells are visited
                        // in. The plain scan in NearestZones settles ties the same way.
                        if (best < 0 || d < bestDistance || (d == bestDistance && z < best)) {
                            best = z;
                            bestDistance = d;
                        }
                    }
                }
            }
            // The nearest any zone outside the searched block can be.
            double bound = std::numeric_limits<double>::infinity();
            // A side counts only while cells remain beyond it. With ten columns 10 wide from x =
            // 0, a location at 34 and r = 1, the block spans 20 to 50, so the left side gives 14
            // and the right side 16.
            if (c0 > 0)
                bound = std::min(bound, qx - (m_x0 + c0 * m_cw));
            if (c1 < m_nx - 1)
                bound = std::min(bound, m_x0 + (c1 + 1) * m_cw - qx);
            if (r0 > 0)
                bound = std::min(bound, qy - (m_y0 + r0 * m_ch));
            if (r1 < m_ny - 1)
                bound = std::min(bound, m_y0 + (r1 + 1) * m_ch - qy);
            // No side has cells left, so the whole grid has been searched.
            if (std::isinf(bound))
                return best;
            // The comparison is strict and allows for the margin, because a zone just outside at
            // an equal distance could still win by its lower index.
            if (best >= 0 && bound - m_eps > bestDistance)
                return best;
        }
    }

private:
    int ColumnOf(double x) const
    {
        // Clamped while still a double, so a far-off location cannot overflow the int. The clamp
        // also puts the zone with the largest x, whose quotient is about m_nx, into the last
        // column.
        const double c = std::floor((x - m_x0) / m_cw);
        return c < 0 ? 0 : c >= m_nx ? m_nx - 1 : static_cast<int>(c);
    }
    int RowOf(double y) const
    {
        const double r = std::floor((y - m_y0) / m_ch);
        return r < 0 ? 0 : r >= m_ny ? m_ny - 1 : static_cast<int>(r);
    }
    int CellOf(double x, double y) const { return RowOf(y) * m_nx + ColumnOf(x); }

    // Held by reference: the zones must outlive the grid and stay unchanged.
    const CODZones& m_zones;
    double m_x0 = 0, m_y0 = 0, m_cw = 1, m_ch = 1, m_eps = 0;
    int m_nx = 1, m_ny = 1;
    // The zones of cell c are m_items[m_start[c]] up to, but not including, m_items[m_start[c +
    // 1]].
    std::vector<int> m_start;
    std::vector<int> m_items;
};

} // namespace

// A null set gives no zones. Only the coordinates are filled; the IDs have to be added by the
// caller.
CODZones ZonesOfSet(const CPointSet* set)
{
    CODZones zones;
    if (!set)
        return zones;
    const int n = set->GetCount();
    zones.x.reserve(static_cast<std::size_t>(n));
    zones.y.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = set->GetPoint(i);
        zones.x.push_back(p->x);
        zones.y.push_back(p->y);
    }
    return zones;
}

CODTripData TripsOfSet(const CPointSet& set)
{
    CODTripData trips;
    const int n = set.GetCount();
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = set.GetPoint(i);
        trips.originX.push_back(p->x);
        trips.originY.push_back(p->y);
        // In a trip set the point's weight and intensity fields carry the destination's x and y.
        trips.destX.push_back(p->weight);
        trips.destY.push_back(p->intensity);
        // The first point's distance measure stands for the whole set.
        if (i == 0)
            trips.distance = p->distanceFunc;
    }
    // True only for the plain Euclidean function without a network, which is what allows
    // NearestZones to use its grid. An empty set gives false.
    trips.euclidean = n > 0 && !trips.distance.Network() && trips.distance.Function() == &EuclideanDistance;
    return trips;
}

// Reads the IDs of the first zoneCount records, record i belonging to zone i; further records are
// ignored. On failure the outcome tells which step failed and the ID list stays empty.
CZoneIdRead ReadZoneIds(const std::string& file, const std::string& column, int zoneCount)
{
    CZoneIdRead result;
    CDbfFile table;
    if (!table.Open(file, true)) {
        result.outcome = CZoneIdRead::CannotOpen;
        result.reason = table.GetErrorText();
        return result;
    }
    if (table.GetRecordCount() < zoneCount) {
        result.outcome = CZoneIdRead::TooFewRecords;
        return result;
    }
    const int field = table.FindField(column);
    if (field < 0) {
        result.outcome = CZoneIdRead::NoField;
        return result;
    }
    result.ids.reserve(static_cast<std::size_t>(zoneCount));
    // Trimmed so that the padding of fixed-width fields neither hides a blank ID nor upsets the
    // comparison of two IDs.
    for (int i = 0; i < zoneCount; ++i)
        result.ids.push_back(TrimWhitespace(table.ReadText(i, field)));
    return result;
}

// Returns the message of the first test that fails, or an empty string when all pass. The order of
// the tests therefore decides which message is shown.
std::string CheckZoneIds(const std::vector<std::string>& originIds, const std::vector<std::string>& destIds)
{
    // Blank IDs throughout name no zone: said as such, not as duplicates.
    auto allBlank = [](const std::vector<std::string>& ids) {
        // A list with a single blank ID is let through, since one zone cannot be confused with
        // another.
        return ids.size() > 1 && std::all_of(ids.begin(), ids.end(), [](const std::string& id) { return id.empty(); });
    };
    if (allBlank(originIds))
        return "Every origin zone ID is blank.";
    if (allBlank(destIds))
        return "Every destination zone ID is blank.";
    // Whether an ID stands twice in the list (the IDs kept in seen).
    auto duplicated = [](const std::vector<std::string>& ids, std::unordered_set<std::string>& seen) {
        // Stops at the first repeat, so seen holds the complete list only when the answer is
        // false. The matching of destinations below relies on that for the origins.
        return std::any_of(ids.begin(), ids.end(), [&seen](const std::string& id) { return !seen.insert(id).second; });
    };
    std::unordered_set<std::string> origins;
    if (duplicated(originIds, origins))
        return "Duplicate Origin ID numbers..";
    for (const std::string& id : destIds)
        if (EqualsIgnoringCase(id, "External"))
            return "External zone in destination file.";
    std::unordered_set<std::string> dests;
    if (duplicated(destIds, dests))
        return "Duplicate Destination ID numbers..";
    // Every destination must exist among the origins, compared with case; origins without a
    // destination are accepted.
    for (const std::string& id : destIds)
        if (!origins.count(id))
            return "Destination ID's are not matched in origin file.";
    return std::string();
}

// The variants differ only in their ending: case 2 has no full stop and case 3 has a space after
// it.
const char* OriginMismatchText(int zoneCase)
{
    switch (zoneCase) {
    case 2:
        return "Mismatch between the number of origin points and IDs";
    case 3:
        return "Mismatch between the number of origin points and IDs. ";
    default:
        return "Mismatch between the number of origin points and IDs.";
    }
}

const char* DestinationMismatchText(int zoneCase)
{
    if (zoneCase == 3)
        return "Mismatch between the number of destination points and Ids. ";
    return "Mismatch between the number of destination points and IDs.";
}

// Numbers the pairing of origin and destination files from 1 to 4. The names are compared exactly,
// and whatever is not one of the first three pairings, such as Secondary with Secondary, is 4.
int ZoneCase(const std::string& originText, const std::string& destText)
{
    if (originText == "Primary" && destText == "Primary")
        return 1;
    if (originText == "Primary" && destText == "Secondary")
        return 2;
    if (originText == "Secondary" && destText == "Primary")
        return 3;
    return 4;
}

// Gives each location the index of its nearest zone, the lowest index on a tie. Entries are -1
// when there are no zones, and also for locations not reached because progress returned false, so
// a caller that stops the run must not use the result as complete.
std::vector<int> NearestZones(const std::vector<double>& x, const std::vector<double>& y, const CODZones& zones,
                              const DistanceFunc& distance, bool euclidean, CExecutor& executor,
                              const std::function<bool(int done)>& progress)
{
    const int n = static_cast<int>(x.size());
    const int nz = zones.Count();
    std::vector<int> result(static_cast<std::size_t>(n), -1);
    if (n == 0 || nz == 0)
        return result;
    // The grid's cell bounds hold only for straight-line distance, so other measures scan every
    // zone, as do lists of 16 zones or fewer. Once built, the grid is only read, so the workers
    // can share it.
    std::unique_ptr<CZoneGrid> grid;
    if (euclidean && nz > 16)
        grid = std::make_unique<CZoneGrid>(zones);

    auto nearest = [&](int t) {
        const double qx = x[static_cast<std::size_t>(t)], qy = y[static_cast<std::size_t>(t)];
        if (grid)
            return grid->Nearest(qx, qy);
        int best = 0;
        double bestDistance = euclidean ? Euclid(qx, qy, zones.x[0], zones.y[0]) : distance(qx, qy, zones.x[0], zones.y[0]);
        for (int z = 1; z < nz; ++z) {
            const double d = euclidean ? Euclid(qx, qy, zones.x[static_cast<std::size_t>(z)], zones.y[static_cast<std::size_t>(z)])
                                       : distance(qx, qy, zones.x[static_cast<std::size_t>(z)], zones.y[static_cast<std::size_t>(z)]);
            if (d < bestDistance) {
                best = z;
                bestDistance = d;
            }
        }
        return best;
    };

    constexpr int kChunk = 512;
    // Rounded up: 1300 locations make 3 chunks, the last with 276.
    const int chunks = (n + kChunk - 1) / kChunk;
    std::atomic<int> done {0};
    std::atomic<bool> stop {false};
    // One chunk of locations; the locations done so far.
    auto chunk = [&](int c) {
        const int begin = c * kChunk;
        const int end = std::min(begin + kChunk, n);
        // Each chunk writes only its own range of the result, so the workers need no lock.
        for (int t = begin; t < end; ++t)
            result[static_cast<std::size_t>(t)] = nearest(t);
        // fetch_add returns the count before the addition, hence the chunk's size is added again.
        return done.fetch_add(end - begin) + (end - begin);
    };
    // A network measure goes through one shared network: the calling thread
    // alone, chunk by chunk, reporting between them.
    if (distance.Network() || executor.Workers() == 1 || chunks == 1) {
        for (int c = 0; c < chunks && !stop.load(); ++c) {
            const int count = chunk(c);
            if (progress && !progress(count))
                stop = true;
        }
        return result;
    }
    // The calling thread (worker 0) reports between its chunks; a worker's
    // failure comes back from For once every worker has stopped.
    executor.For(chunks, [&](int c, int worker) {
        // Chunks not yet begun are skipped after a stop, while those already running finish.
        if (stop.load(std::memory_order_relaxed))
            return;
        chunk(c);
        // The count includes the other workers' chunks. The last report may fall short of n,
        // because chunks that others finish later are not reported.
        if (worker == 0 && progress && !progress(done.load()))
            stop = true;
    });
    return result;
}

// Counts trips row by row, one row per origin: with nD = 5, origin 2 and destination 3 fall in
// cell 13. Indices must lie below nO and nD; negative ones, meaning no zone, are left out.
CODTripTable CountTrips(const std::vector<int>& originZone, const std::vector<int>& destZone, int nO, int nD)
{
    CODTripTable table;
    table.nO = nO;
    table.nD = nD;
    table.trips.assign(static_cast<std::size_t>(nO) * static_cast<std::size_t>(nD), 0);
    const std::size_t n = std::min(originZone.size(), destZone.size());
    for (std::size_t t = 0; t < n; ++t)
        if (originZone[t] >= 0 && destZone[t] >= 0)
            ++table.trips[static_cast<std::size_t>(originZone[t]) * nD + destZone[t]];
    return table;
}

// Lists up to limit pairs by falling trip count, by sorting each origin's row and then merging the
// rows. Pairs without trips are not filtered out, so a large limit brings them in.
std::vector<ODRankedPair> RankPairs(const CODTripTable& table, long long limit)
{
    std::vector<ODRankedPair> ranked;
    if (table.nO <= 0 || table.nD <= 0 || limit <= 0)
        return ranked;
    std::vector<ODPairCell> cells(table.trips.size());
    std::vector<const ODPairCell*> rows(static_cast<std::size_t>(table.nO));
    for (int i = 0; i < table.nO; ++i) {
        ODPairCell* row = &cells[static_cast<std::size_t>(i) * table.nD];
        for (int j = 0; j < table.nD; ++j)
            row[j] = ODPairCell {j, table.At(i, j)};
        // The stable sort keeps equal counts in destination order.
        std::stable_sort(row, row + table.nD, [](const ODPairCell& a, const ODPairCell& b) { return a.trips > b.trips; });
        rows[static_cast<std::size_t>(i)] = row;
    }
    CMergeCursor<ODPairCell> cursor(table.nO, table.nD, rows.data(), &ODPairCell::trips);
    // Capped at the number of cells: a 3 by 4 table yields at most 12 pairs, even with a limit of
    // 100.
    const long long count = std::min<long long>(limit, static_cast<long long>(cells.size()));
    ranked.reserve(static_cast<std::size_t>(count));
    int row = -1;
    while (static_cast<long long>(ranked.size()) < count) {
        const ODPairCell* cell = cursor.Next(row);
        if (!cell)
            break;
        ranked.push_back(ODRankedPair {row, cell->destination, cell->trips});
    }
    return ranked;
}

// Finds the pairs whose origin and destination are the same zone. With one shared set these are
// simply equal indices; otherwise coordinates and ID must all agree exactly, and both ID lists
// must be filled beforehand.
std::vector<std::pair<int, int>> IntraZonalPairs(const CODZones& origins, const CODZones& dests, bool sameSet)
{
    std::vector<std::pair<int, int>> pairs;
    if (sameSet) {
        for (int i = 0; i < std::min(origins.Count(), dests.Count()); ++i)
            pairs.emplace_back(i, i);
        return pairs;
    }
    for (int i = 0; i < origins.Count(); ++i)
        for (int j = 0; j < dests.Count(); ++j)
            if (origins.x[static_cast<std::size_t>(i)] == dests.x[static_cast<std::size_t>(j)] &&
                origins.y[static_cast<std::size_t>(i)] == dests.y[static_cast<std::size_t>(j)] &&
                origins.ids[static_cast<std::size_t>(i)] == dests.ids[static_cast<std::size_t>(j)])
                pairs.emplace_back(i, j);
    return pairs;
}
