/*
 * Computes travel costs between locations over a network of nodes and links. A point set first
 * collects nodes and queues edges; finishAdd then fixes the node list, builds the network from it
 * and passes it the queue, after which adding raises. A distance query snaps both locations to
 * their nearest nodes, searches between those nodes and adds the legs at either end. Such queries
 * borrow searches from a pool instead of taking the network's lock, so links belong in place
 * before they start, while the path functions share one tree and a remembered origin under that
 * lock.
 */
#include "data/distance/Network.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "data/distance/DistanceRow.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/SyncFactories.h"

// ---------------------------------------------------------------------------
// Snapping
//
// The nearest node is the one a scan of all nodes in index order finds first
// among the smallest distances. For planar measures (Euclidean, Manhattan)
// the nodes are bucketed in a uniform grid and the cells are visited in rings
// around the location until no unvisited cell can hold a node as close as the
// best found; distances are computed with the set's own function, so the
// result is the scan's, ties included. Other measures scan every node with
// the row kernels.

struct CNetwork::SnapGrid {
    // The corner of the finite nodes' bounding box and the size of a cell; together the cells
    // cover just that box.
    double minX = 0, minY = 0, cellW = 1, cellH = 1;
    int columns = 1, rows = 1;
    std::vector<int> first; // cell c holds nodes[first[c] .. first[c + 1] - 1], ascending
    std::vector<int> nodes;

    // A location outside the box gets the nearest border column, so a ring search can start from
    // any finite place.
    int CellX(double x) const { return Cell((x - minX) / cellW, columns); }
    int CellY(double y) const { return Cell((y - minY) / cellH, rows); }
    // Clamped as a double first: a position far outside (or no number) is
    // never converted to an int out of its range.
    static int Cell(double position, int count)
    {
        const double cell = std::floor(position);
        if (!(cell > 0.0))
            return 0;
        // The node at the right edge of a 4-column grid has position 4.0 and belongs in column 3,
        // hence the upper clamp.
        return cell >= static_cast<double>(count - 1) ? count - 1 : static_cast<int>(cell);
    }
};

namespace {
// Nodes measured in one kernel call; the buffer for them, 8 KiB of doubles, lives on the stack.
constexpr int kScanChunk = 1024;

// The ring search ends on a plain x or y difference. That is a lower bound of the distance for
// these two measures, but for others it could end the search too early.
bool IsPlanar(DistanceFunc f)
{
    const DistanceKind kind = KindOfDistance(f);
    return kind == DistanceKind::Euclidean || kind == DistanceKind::Manhattan;
}

int ClampCells(double cells)
{
    if (!(cells >= 1))
        return 1;
    // With both axes at the cap there are 2^30 cells, so a cell index still fits an int.
    return cells > 32768 ? 32768 : static_cast<int>(std::ceil(cells));
}
} // namespace

// Builds the grid on the first call and returns it unchanged afterwards, so concurrent snaps need
// no lock of their own. The result stays null for a measure that is not planar, for a set without
// finite nodes and for an extent that overflows; SnapToNode then scans.
const CNetwork::SnapGrid* CNetwork::Grid() const
{
    std::call_once(m_gridOnce, [this] {
        if (!IsPlanar(m_distance) || m_nodeCount == 0)
            return;
        auto grid = std::make_unique<SnapGrid>();
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool any = false;
        for (int k = 0; k < m_nodeCount; ++k) {
            const double x = m_xs[static_cast<std::size_t>(k)], y = m_ys[static_cast<std::size_t>(k)];
            if (!std::isfinite(x) || !std::isfinite(y))
                continue; // never closer than a finite node
            if (!any) {
                minX = maxX = x;
                minY = maxY = y;
                any = true;
            }
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        if (!any)
            return;
        const double w = maxX - minX, h = maxY - minY;
        // Aims at two nodes a cell.
        const double cells = std::max(1.0, m_nodeCount / 2.0);
        // Two finite coordinates can still be infinitely far apart in a double, as 1e308 and
        // -1e308 are, and no cell size can be derived from that.
        if (!std::isfinite(w) || !std::isfinite(h))
            return;
        if (w > 0 && h > 0) {
            // Cells come out roughly square: 200 nodes in a 40 x 10 box want 100 cells, so the
            // side is 2 and the grid has 20 columns and 5 rows.
            const double side = std::sqrt(w * h / cells);
            grid->columns = ClampCells(w / side);
            grid->rows = ClampCells(h / side);
        } else if (w > 0) {
            grid->columns = ClampCells(cells);
        } else if (h > 0) {
            grid->rows = ClampCells(cells);
        }
        grid->minX = minX;
        grid->minY = minY;
        // Derived again from the rounded-up count so that the columns fill the box. A zero extent
        // gets width 1, which keeps CellX from dividing by zero.
        grid->cellW = w > 0 ? w / grid->columns : 1.0;
        grid->cellH = h > 0 ? h / grid->rows : 1.0;

        const auto cellCount = static_cast<std::size_t>(grid->columns) * static_cast<std::size_t>(grid->rows);
        std::vector<int> cellOf(static_cast<std::size_t>(m_nodeCount), -1);
        grid->first.assign(cellCount + 1, 0);
        for (int k = 0; k < m_nodeCount; ++k) {
            const double x = m_xs[static_cast<std::size_t>(k)], y = m_ys[static_cast<std::size_t>(k)];
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            const int c = grid->CellY(y) * grid->columns + grid->CellX(x);
            cellOf[static_cast<std::size_t>(k)] = c;
            // Counted one place to the right so that the running sum below yields starts: cells
            // holding 2, 0 and 3 nodes are stored as 0, 2, 0, 3 and become 0, 2, 2, 5.
            ++grid->first[static_cast<std::size_t>(c) + 1];
        }
        for (std::size_t c = 0; c < cellCount; ++c)
            grid->first[c + 1] += grid->first[c];
        grid->nodes.resize(static_cast<std::size_t>(grid->first[cellCount]));
        // A moving write position for each cell, so that first keeps the starts. Going through k
        // upwards is what leaves the nodes of a cell in ascending order.
        std::vector<int> next(grid->first.begin(), grid->first.end() - 1);
        for (int k = 0; k < m_nodeCount; ++k)
            if (cellOf[static_cast<std::size_t>(k)] >= 0)
                grid->nodes[static_cast<std::size_t>(next[static_cast<std::size_t>(cellOf[static_cast<std::size_t>(k)])]++)] = k;
        // Published last, so an exception while building leaves no half-filled grid behind.
        m_grid = std::move(grid);
    });
    return m_grid.get();
}

void CNetwork::SnapByScan(double x, double y, int& node, double& distance) const
{
    double buffer[kScanChunk];
    double best = std::numeric_limits<double>::infinity();
    int bestNode = -1;
    for (int start = 0; start < m_nodeCount; start += kScanChunk) {
        const int count = std::min(kScanChunk, m_nodeCount - start);
        m_targets->Row(m_distance, x, y, static_cast<std::size_t>(start), static_cast<std::size_t>(count), buffer);
        for (int k = 0; k < count; ++k) {
            const double d = std::fabs(buffer[k]);
            // The strict comparison keeps the lowest index among equal distances, and a distance
            // that is not a number never wins.
            if (d < best) {
                best = d;
                bestNode = start + k;
            }
        }
    }
    if (bestNode < 0) {
        // No node at a finite distance: the first node, as the scan starts there.
        bestNode = 0;
        // Node 0 exists here because SnapToNode refuses an empty network before it scans.
        best = std::fabs(m_distance(x, y, m_xs[0], m_ys[0]));
    }
    node = bestNode;
    distance = best;
}

// Finds the nearest node by visiting grid cells in square rings around the location, or by a scan
// when there is no grid or the location is not finite. The distance handed back is already
// multiplied by the access factor; the comparisons that choose the node use the plain distance, as
// the ring bounds are in coordinate units.
void CNetwork::SnapToNode(double x, double y, int& node, double& distance) const
{
    RequireNodes();
    const SnapGrid* grid = Grid();
    if (!grid || !std::isfinite(x) || !std::isfinite(y)) {
        SnapByScan(x, y, node, distance);
        distance *= m_accessFactor;
        return;
    }
    const int cx = grid->CellX(x), cy = grid->CellY(y);
    // Slack for the rounding of cell bounds and distances.
    const double margin = 1e-7 * (grid->cellW + grid->cellH) +
                          1e-12 * (std::fabs(x) + std::fabs(y) + std::fabs(grid->minX) + std::fabs(grid->minY));
    double best = std::numeric_limits<double>::infinity();
    int bestNode = -1;
    auto visit = [&](int i, int j) {
        const auto c = static_cast<std::size_t>(j) * static_cast<std::size_t>(grid->columns) + static_cast<std::size_t>(i);
        for (int p = grid->first[c]; p < grid->first[c + 1]; ++p) {
            const int k = grid->nodes[static_cast<std::size_t>(p)];
            const double d = std::fabs(m_distance(x, y, m_xs[static_cast<std::size_t>(k)], m_ys[static_cast<std::size_t>(k)]));
            // Cells are not visited in index order, so a tie has to be settled by the lower index
            // explicitly to match the scan.
            if (d < best || (d == best && k < bestNode)) {
                best = d;
                bestNode = k;
            }
        }
    };
    for (int r = 0;; ++r) {
        const int i0 = cx - r, i1 = cx + r, j0 = cy - r, j1 = cy + r;
        const int ilo = std::max(i0, 0), ihi = std::min(i1, grid->columns - 1);
        const int jlo = std::max(j0, 0), jhi = std::min(j1, grid->rows - 1);
        for (int j = jlo; j <= jhi; ++j) {
            // The top and bottom rows of the ring are visited in full, the rows between only at
            // their two ends, so no cell comes up twice. Around cell (5, 5), ring 1 takes columns
            // 4 to 6 of rows 4 and 6, and columns 4 and 6 of row 5.
            if (j == j0 || j == j1) {
                for (int i = ilo; i <= ihi; ++i)
                    visit(i, j);
            } else {
                if (i0 >= 0)
                    visit(i0, j);
                if (i1 < grid->columns && i1 != i0)
                    visit(i1, j);
            }
        }
        if (i0 <= 0 && j0 <= 0 && i1 >= grid->columns - 1 && j1 >= grid->rows - 1)
            break; // every cell visited
        // Every node not visited yet lies beyond one of the ring's sides that
        // still has cells behind it.
        double bound = std::numeric_limits<double>::infinity();
        // With minX 0, cell width 10 and x = 23, ring 0 is column 2: nodes to the left are at
        // least 3 away, nodes to the right at least 7. A location outside the box can make a
        // difference negative, which counts as 0.
        if (i0 > 0)
            bound = std::min(bound, std::max(0.0, x - (grid->minX + i0 * grid->cellW)));
        if (i1 < grid->columns - 1)
            bound = std::min(bound, std::max(0.0, grid->minX + (i1 + 1) * grid->cellW - x));
        if (j0 > 0)
            bound = std::min(bound, std::max(0.0, y - (grid->minY + j0 * grid->cellH)));
        if (j1 < grid->rows - 1)
            bound = std::min(bound, std::max(0.0, grid->minY + (j1 + 1) * grid->cellH - y));
        // The bound must exceed the best distance, not just equal it, or a node with a lower index
        // at the same distance could be missed.
        if (bestNode >= 0 && bound - margin > best)
            break;
    }
    // Every cell was visited without a distance below infinity, so the scan supplies its fallback
    // node.
    if (bestNode < 0) {
        SnapByScan(x, y, node, distance);
    } else {
        node = bestNode;
        distance = best;
    }
    distance *= m_accessFactor;
}

// ---------------------------------------------------------------------------
// CNetwork

CNetwork::SearchLease::SearchLease(CNetwork& network, int origin) : m_network(network)
{
    // Moving a search out of the pool under the guard gives this lease sole use of it until the
    // destructor puts it back.
    std::lock_guard<std::mutex> guard(network.m_poolGuard);
    auto& pool = network.m_pool;
    // Prefer the search that last ran from this origin: it goes on from there.
    for (auto it = pool.rbegin(); it != pool.rend(); ++it) {
        if ((*it)->GetOrigin() == origin) {
            m_search = std::move(*it);
            // The base of a reverse iterator lies one past its element, so advancing by one first
            // makes it point to the entry just emptied.
            pool.erase(std::next(it).base());
            return;
        }
    }
    // Another idle search saves building a new one. With an empty pool m_search stays null and Get
    // makes one.
    if (!pool.empty()) {
        m_search = std::move(pool.back());
        pool.pop_back();
    }
}

CNetwork::SearchLease::~SearchLease()
{
    if (!m_search)
        return;
    std::lock_guard<std::mutex> guard(m_network.m_poolGuard);
    // Goes to the back, where the next lease starts looking.
    m_network.m_pool.push_back(std::move(m_search));
}

CCostSearch& CNetwork::SearchLease::Get()
{
    // Made on demand and outside the pool's guard, so that building a search does not hold up
    // other leases.
    if (!m_search)
        m_search = std::make_unique<CCostSearch>(*m_network.m_tree);
    return *m_search;
}

// Takes the count and coordinates of the nodes once, so the set must be complete by now. It also
// keeps a pointer to the set, which therefore has to outlive the network.
CNetwork::CNetwork(const CPointSet& nodeSet)
    : m_tree(std::make_unique<CShortestPathTree>(nodeSet.GetCount())), m_nodeSet(&nodeSet),
      m_nodeCount(nodeSet.GetCount()), m_lock(CreateNamedMutex("NetworkMutex", this)),
      m_distance(nodeSet.GetDistanceFunc())
{
    m_xs.resize(static_cast<std::size_t>(m_nodeCount));
    m_ys.resize(static_cast<std::size_t>(m_nodeCount));
    for (int k = 0; k < m_nodeCount; ++k) {
        const CDataPoint* p = nodeSet.GetPoint(k);
        m_xs[static_cast<std::size_t>(k)] = p->x;
        m_ys[static_cast<std::size_t>(k)] = p->y;
    }
    // Comes after the loop because it is given the addresses of the filled arrays.
    m_targets = std::make_unique<CDistanceTargets>(m_distance, m_xs.data(), m_ys.data(), m_xs.size());
}

CNetwork::~CNetwork() = default;

void CNetwork::RequireNodes() const
{
    if (m_nodeCount == 0)
        throw CSpatialException(kEmptyNetworkError);
}

// A flag of 0 opens the direction that starts at its node and 1 closes it: 0 and 0 add links both
// ways, 0 and 1 only from-to, 1 and 0 only to-from. Other combinations add nothing and raise
// nothing.
void CNetwork::AddEdge(int from, int to, double weight, int fromOneWay, int toOneWay, int linkId)
{
    if (weight < 0)
        throw CSpatialException(kNegativeWeightError);
    // Needs its own test, as a value that is not a number also fails the comparison with 0 above.
    if (std::isnan(weight))
        throw CSpatialException(kWeightNotANumberError);
    if (from < 0 || from >= m_nodeCount || to < 0 || to >= m_nodeCount)
        throw CSpatialException(kNodeOutOfRangeError);
    CSingleLock lock(m_lock.get(), true);
    if (fromOneWay == 0 && toOneWay == 0) {
        m_tree->AddLink(from, to, weight, linkId);
        m_tree->AddLink(to, from, weight, linkId);
    } else if (fromOneWay == 0 && toOneWay == 1) {
        m_tree->AddLink(from, to, weight, linkId);
    } else if (fromOneWay == 1 && toOneWay == 0) {
        m_tree->AddLink(to, from, weight, linkId);
    }
    m_changed = false;
}

double CNetwork::Distance(double x1, double y1, double x2, double y2, bool pathOnly)
{
    int s = -1, t = -1;
    double access = 0, egress = 0;
    SnapToNode(x1, y1, s, access);
    SnapToNode(x2, y2, t, egress);
    double cost = 0;
    bool reached = false;
    {
        // The inner block returns the search to the pool before the legs are joined.
        SearchLease lease(*this, s);
        CCostSearch& search = lease.Get();
        search.Run(s, t, true);
        reached = search.GetCost(t, cost);
    }
    if (pathOnly)
        return cost;
    return JoinLegs(x1, y1, t, access, cost, egress, reached);
}

double CNetwork::JoinLegs(double x1, double y1, int t, double access, double cost, double egress, bool reached) const
{
    // With access 2, path 10 and egress 3 the result is 15. If the path was not reached and the
    // first location lies 9 from node t, a factor of 1 gives 9 + 3 = 12; access and cost are then
    // ignored.
    if (reached)
        return access + cost + egress;
    // The same node, or a node without a path: straight to that node.
    return m_accessFactor * std::fabs(m_distance(x1, y1, m_xs[static_cast<std::size_t>(t)], m_ys[static_cast<std::size_t>(t)])) +
           egress;
}

// Prices a pair of locations from a search that has already run, so one search can serve many
// destinations. It runs nothing itself and leaves the search unchanged.
double CNetwork::DistanceFromSearch(double x1, double y1, double x2, double y2, const CPathSearch& search) const
{
    int s = -1, t = -1;
    double access = 0, egress = 0;
    SnapToNode(x1, y1, s, access);
    SnapToNode(x2, y2, t, egress);
    // Without this check a node the search had not got to yet would pass for unreachable and be
    // given the straight distance.
    if (search.GetOrigin() != s || !(search.IsComplete() || search.IsLabelled(t)))
        throw std::logic_error("DistanceFromSearch: the search has not labelled the path between the locations' nodes");
    double cost = 0;
    const bool reached = search.GetCost(t, cost);
    return JoinLegs(x1, y1, t, access, cost, egress, reached);
}

// Reads the result the last search left in the shared tree, so the caller must hold the lock from
// that search until this returns.
bool CNetwork::PathTo(int origin, int target, std::vector<int>& nodes, std::vector<int>& links)
{
    nodes = m_tree->GetPath(target);
    links.clear();
    // A list that does not run from the origin to the target is no path; both outputs are then
    // left empty.
    if (nodes.front() != origin || nodes.back() != target) {
        nodes.clear();
        return false;
    }
    // A path has one link fewer than nodes: 4 nodes give 3 links, and a path of a single node
    // gives none.
    links = m_tree->GetLinks(target, static_cast<int>(nodes.size()) - 1);
    return true;
}

bool CNetwork::FindPath(double x1, double y1, double x2, double y2, std::vector<int>& nodes, std::vector<int>& links)
{
    // Held across search and read-out, since another path call would overwrite the tree between
    // them.
    CSingleLock lock(m_lock.get(), true);
    int s = -1, t = -1;
    double access = 0, egress = 0;
    SnapToNode(x1, y1, s, access);
    SnapToNode(x2, y2, t, egress);
    m_tree->Search(s, t);
    return PathTo(s, t, nodes, links);
}

bool CNetwork::FindPathCached(double x1, double y1, double x2, double y2, std::vector<int>& nodes, std::vector<int>& links)
{
    CSingleLock lock(m_lock.get(), true);
    // The origin is snapped again only when its coordinates differ at all from the last ones, or
    // after ResetOrigin.
    if (m_originEmpty || x1 != m_originX || y1 != m_originY) {
        SnapToNode(x1, y1, m_originNode, m_originAccess);
        m_originX = x1;
        m_originY = y1;
        m_originEmpty = false;
    }
    int t = -1;
    double egress = 0;
    SnapToNode(x2, y2, t, egress);
    m_tree->BuildFrom(m_originNode);
    return PathTo(m_originNode, t, nodes, links);
}

void CNetwork::ResetOrigin()
{
    CSingleLock lock(m_lock.get(), true);
    m_originEmpty = true;
}

void CNetwork::GetNodeLocation(int node, double& x, double& y) const
{
    if (node < 0 || node >= m_nodeCount)
        throw CSpatialException(kNodeOutOfRangeError);
    x = m_xs[static_cast<std::size_t>(node)];
    y = m_ys[static_cast<std::size_t>(node)];
}

void CNetwork::Invalidate()
{
    CSingleLock lock(m_lock.get(), true);
    m_changed = true;
}

bool CNetwork::IsInvalidated() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_changed;
}

// ---------------------------------------------------------------------------
// CNetworkPointSet

CNetworkPointSet::CNetworkPointSet(int coordinateCode, int distanceType, int dataUnit, int weightMode,
                                   double unitDivisor, double accessFactor)
    : m_weightMode(weightMode), m_unitDivisor(unitDivisor), m_accessFactor(accessFactor)
{
    // The nodes need a measure that works without a network, because the network snaps locations
    // with this set's own distance function.
    Init(coordinateCode, distanceType == DISTANCE_NETWORK ? DISTANCE_DIRECT : distanceType, dataUnit, TIME_HOURS, 1, 0,
         0, 0, 0);
}

CNetworkPointSet::~CNetworkPointSet()
{
    // The network points back to this set, so it goes first, while the set is still whole.
    m_network.reset();
}

namespace {
__extension__ using Unsigned128 = unsigned __int128;
} // namespace

// Converts a coordinate to whole units of 10^-10, the value it would show with ten decimals,
// without formatting any text. It refuses magnitudes from 1e8 up and values that are not numbers.
// Below that limit the result stays within 10^18 and fits a long long; a negative value that
// rounds to zero gives plain 0.
bool CNetworkPointSet::PrintedUnits(double value, long long& units)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e8))
        return false;
    if (magnitude == 0.0) {
        units = 0;
        return true;
    }
    // magnitude = mantissa x 2^-shift exactly; times 10^10 it is
    // product / 2^shift, rounded here as printing rounds it.
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent); // in [0.5, 1)
    // A double has 53 significant bits, so this is a whole number without loss. For 0.5 it is 2^52
    // with shift 53, and the units come to 5000000000.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int shift = 53 - exponent; // at least 26, as magnitude < 2^27
    const Unsigned128 product = static_cast<Unsigned128>(mantissa) * 10000000000ull; // below 2^87
    std::uint64_t rounded = 0;
    // From this shift on the product is far less than half a unit and rounds to 0; skipping it
    // also avoids shifts as wide as the type.
    if (shift < 127) {
        const auto quotient = static_cast<std::uint64_t>(product >> shift);
        const Unsigned128 remainder = product - (static_cast<Unsigned128>(quotient) << shift);
        const Unsigned128 half = static_cast<Unsigned128>(1) << (shift - 1);
        // An exact half goes to the even neighbour: 2.5 units become 2 and 3.5 become 4.
        rounded = quotient + ((remainder > half || (remainder == half && (quotient & 1u))) ? 1u : 0u);
    }
    units = value < 0.0 ? -static_cast<long long>(rounded) : static_cast<long long>(rounded);
    return true;
}

namespace {
// Hashes a pair of units. The table uses the low bits only, so the shifts fold the high bits down
// into them; multiplying just x keeps (x, y) and (y, x) apart as a rule.
std::uint64_t MixUnits(long long x, long long y)
{
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h;
}
} // namespace

int CNetworkPointSet::FindOrAddUnits(long long ux, long long uy, double x, double y)
{
    // Sizes are powers of two from 1024 on, so the mask can replace a remainder. With 512 nodes in
    // 1024 slots, the next call doubles the table, even if its point turns out to be known.
    if (2 * (m_nodeSlotsUsed + 1) > m_nodeSlots.size()) {
        // Grow to keep the table at most half full.
        std::vector<NodeSlot> old(std::max<std::size_t>(1024, 2 * m_nodeSlots.size()), NodeSlot{0, 0, -1});
        old.swap(m_nodeSlots);
        const std::size_t mask = m_nodeSlots.size() - 1;
        for (const NodeSlot& s : old) {
            if (s.node < 0)
                continue;
            // The stored places are all different, so reinserting only has to find a free slot.
            std::size_t i = MixUnits(s.x, s.y) & mask;
            while (m_nodeSlots[i].node >= 0)
                i = (i + 1) & mask;
            m_nodeSlots[i] = s;
        }
    }
    const std::size_t mask = m_nodeSlots.size() - 1;
    std::size_t i = MixUnits(ux, uy) & mask;
    for (;; i = (i + 1) & mask) {
        NodeSlot& s = m_nodeSlots[i];
        // Slots are not freed one by one, so the first empty one proves the place is new and is
        // also where it goes. As half the table stays empty, the loop ends.
        if (s.node < 0)
            break;
        // Points that agree to ten decimals become one node, which keeps the coordinates of the
        // first.
        if (s.x == ux && s.y == uy)
            return s.node;
    }
    // The number is the node's position in m_newNodes, a sequence shared with the nodes keyed by
    // text.
    const int node = static_cast<int>(m_newNodes.size());
    m_nodeSlots[i] = {ux, uy, node};
    ++m_nodeSlotsUsed;
    m_newNodes.emplace_back(m_distanceFunc, x, y, 1.0, 1.0, 0.0);
    return node;
}

int CNetworkPointSet::getOrAddPoint(double x, double y)
{
    if (m_finished)
        throw CSpatialException(kAddAfterFinishError);
    long long ux = 0, uy = 0;
    // A place cannot land in both tables: just below 1e8 doubles are about 1.5e-8 apart, so none
    // of them prints as 1e8.
    if (PrintedUnits(x, ux) && PrintedUnits(y, uy))
        return FindOrAddUnits(ux, uy, x, y);
    // Beyond the units' range (or not finite): keyed by the printed text.
    // A coordinate that rounds to zero prints as -0.0000000000 when it is
    // negative; without the sign it is the same place as 0.
    std::string xText = Format("%20.10f", x), yText = Format("%20.10f", y);
    for (std::string* text : {&xText, &yText}) {
        const std::size_t minus = text->find("-0.0000000000");
        if (minus != std::string::npos && minus + 13 == text->size())
            (*text)[minus] = ' ';
    }
    const std::string key = xText + "," + yText;
    auto [it, added] = m_nodeIndex.try_emplace(key, static_cast<int>(m_newNodes.size()));
    if (added)
        m_newNodes.emplace_back(m_distanceFunc, x, y, 1.0, 1.0, 0.0);
    return it->second;
}

void CNetworkPointSet::Queue(double x1, double y1, double x2, double y2, double weight, int fromOneWay, int toOneWay)
{
    const int from = getOrAddPoint(x1, y1);
    const int to = getOrAddPoint(x2, y2);
    // Edges wait as node numbers because the network does not exist before finishAdd. The sign of
    // the weight is dropped here, so a negative one does not raise later.
    m_queue.push_back({from, to, fromOneWay, toOneWay, std::fabs(weight)});
}

void CNetworkPointSet::AddEdge(double x1, double y1, double x2, double y2, int fromOneWay, int toOneWay)
{
    // A length is never a speed: in that mode it stays a length. Under times
    // and costs it is measured as the access legs are.
    const double length = Distance(x1, y1, x2, y2);
    const bool asLegs = m_weightMode == NETWORK_WEIGHT_TIME || m_weightMode == NETWORK_WEIGHT_COST;
    // A length of 500 with divisor 1000 is queued as 0.5; under times or costs with an access
    // factor of 0.02 it is queued as 10.
    Queue(x1, y1, x2, y2, asLegs ? length * m_accessFactor : length / m_unitDivisor, fromOneWay, toOneWay);
}

void CNetworkPointSet::AddEdgeWeighted(double x1, double y1, double x2, double y2, double weight, int fromOneWay,
                                       int toOneWay)
{
    // The weight is a speed here and becomes a time: length 50000, speed 100 and divisor 1000 give
    // 0.5.
    if (m_weightMode == NETWORK_WEIGHT_SPEED)
        weight = Distance(x1, y1, x2, y2) / (weight * m_unitDivisor);
    Queue(x1, y1, x2, y2, weight, fromOneWay, toOneWay);
}

void CNetworkPointSet::AddEmptyLink()
{
    if (m_finished)
        throw CSpatialException(kAddAfterFinishError);
    // Holds a place in the queue so that later edges keep their numbers. finishAdd makes no link
    // for it but records -1 for both ends.
    m_queue.push_back({-1, -1, 1, 1, 0.0});
}

void CNetworkPointSet::finishAdd()
{
    if (m_finished)
        throw CSpatialException(kFinishTwiceError);
    m_finished = true;
    // The nodes have to be in the set before the network is made, since its constructor reads them
    // from there.
    TakeList(std::move(m_newNodes));
    m_newNodes = CPointList();
    // Swapping with an empty container gives the memory back, which clearing need not do.
    std::unordered_map<std::string, int>().swap(m_nodeIndex);
    std::vector<NodeSlot>().swap(m_nodeSlots);
    m_nodeSlotsUsed = 0;
    m_network = std::make_unique<CNetwork>(*this);
    m_network->SetWeightMode(m_weightMode);
    m_network->SetAccessFactor(m_accessFactor);
    m_network->ReserveEdges(m_queue.size());
    m_edgeFrom.reserve(m_queue.size());
    m_edgeTo.reserve(m_queue.size());
    for (std::size_t k = 0; k < m_queue.size(); ++k) {
        // The position in the queue becomes the link id and the index into m_edgeFrom and
        // m_edgeTo, so skipped entries still take up a number.
        const QueuedEdge& e = m_queue[k];
        if (e.from >= 0)
            m_network->AddEdge(e.from, e.to, e.weight, e.fromOneWay, e.toOneWay, static_cast<int>(k));
        m_edgeFrom.push_back(e.from);
        m_edgeTo.push_back(e.to);
    }
    std::vector<QueuedEdge>().swap(m_queue);
}

void CNetworkPointSet::AddLinkRecord(const std::string& fromId, const std::string& toId, int edgeIndex)
{
    m_linkTable.push_back({fromId, toId, edgeIndex});
}

// Marks with 0 the records whose reverse is in the table too, and with 1 the rest: of A to B, B to
// A and A to C, only the last keeps 1. Duplicates pair off one to one, so a second A to B without
// a second B to A keeps 1. A record from an id to itself meets itself and gets 0.
void CNetworkPointSet::BuildLinkTable()
{
    const std::size_t n = m_linkTable.size();
    for (LinkRecord& r : m_linkTable)
        r.mark = 1;
    // Positions are sorted instead of the records, so the table keeps its order.
    std::vector<std::size_t> byFromTo(n), byToFrom(n);
    for (std::size_t k = 0; k < n; ++k)
        byFromTo[k] = byToFrom[k] = k;
    const auto& t = m_linkTable;
    std::stable_sort(byFromTo.begin(), byFromTo.end(), [&t](std::size_t a, std::size_t b) {
        return t[a].fromId != t[b].fromId ? t[a].fromId < t[b].fromId : t[a].toId < t[b].toId;
    });
    std::stable_sort(byToFrom.begin(), byToFrom.end(), [&t](std::size_t a, std::size_t b) {
        return t[a].toId != t[b].toId ? t[a].toId < t[b].toId : t[a].fromId < t[b].fromId;
    });
    // One merge pass: a record (A, B) of the first order meets its swapped
    // copy (B, A) in the second, where it is keyed (A, B) too.
    std::size_t i = 0, j = 0;
    while (i < n && j < n) {
        const LinkRecord& a = t[byFromTo[i]];
        const LinkRecord& b = t[byToFrom[j]];
        const int first = a.fromId.compare(b.toId);
        // Must rank the ids exactly as the two sorts do, or the merge would step past matches.
        const int order = first != 0 ? first : a.toId.compare(b.fromId);
        if (order < 0) {
            ++i;
        } else if (order > 0) {
            ++j;
        } else {
            m_linkTable[byFromTo[i]].mark = 0;
            m_linkTable[byToFrom[j]].mark = 0;
            ++i;
            ++j;
        }
    }
}

void CNetworkPointSet::AddEdgeShape(const double* points, int pointCount)
{
    if (!points || pointCount <= 0)
        return;
    const int shape = static_cast<int>(m_shapeCounts.size());
    m_shapeStarts.push_back(m_shapePoints.size() / 2);
    m_shapePoints.insert(m_shapePoints.end(), points, points + 2 * static_cast<std::size_t>(pointCount - 1));
    m_shapeCounts.push_back(pointCount);
    if (!m_queue.empty()) {
        // The shape goes to the edge queued last, so it has to be added right after that edge.
        // Edges passed over get -1: a first shape given after three edges leaves -1, -1, 0.
        m_edgeShapes.resize(m_queue.size(), -1);
        m_edgeShapes.back() = shape;
    }
}
