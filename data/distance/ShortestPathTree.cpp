/*
 * Finds least-cost paths from one origin over a network of directed links. CShortestPathTree
 * collects the links and packs them by node; the searches read them through Links() and start
 * afresh when their version changes. CPathSearch labels nodes in order of cost from a four-way
 * heap and settles equal costs by frontier rank and link position. For a whole tree it first lets
 * CCostSearch try its bucket queue, and keeps that result only if PathsKnown() holds. CCostSearch
 * falls back to a heap of its own where buckets do not suit the costs.
 */
#include "data/distance/ShortestPathTree.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "data/SpatialException.h"

// The per-node state is made by the first search: a network whose paths are
// never asked for costs nothing for it.
CPathSearch::CPathSearch(const CShortestPathTree& tree) : m_tree(tree) {}

CPathSearch::~CPathSearch() = default;

// Moves a hole up instead of swapping: parents that must come after the entry drop a level, and
// the entry is written once at the end. The parent of index 9 is 2, whose children are 9 to 12.
// Each move also updates heapIndex, by which Offer finds a node's entry.
void CPathSearch::SiftUp(int index)
{
    const HeapEntry entry = m_heap[static_cast<std::size_t>(index)];
    while (index > 0) {
        const int parent = (index - 1) / 4;
        const HeapEntry& above = m_heap[static_cast<std::size_t>(parent)];
        if (!Before(entry, above))
            break;
        m_hot[static_cast<std::size_t>(above.node)].heapIndex = index;
        m_heap[static_cast<std::size_t>(index)] = above;
        index = parent;
    }
    m_heap[static_cast<std::size_t>(index)] = entry;
    m_hot[static_cast<std::size_t>(entry.node)].heapIndex = index;
}

void CPathSearch::SiftDown(int index)
{
    const int size = static_cast<int>(m_heap.size());
    const HeapEntry entry = m_heap[static_cast<std::size_t>(index)];
    const HeapEntry* heap = m_heap.data();
    for (;;) {
        const int firstChild = 4 * index + 1;
        if (firstChild >= size)
            break;
        int best = firstChild;
        if (firstChild + 4 <= size) {
            // The first smallest of four children, without branches to mispredict.
            const HeapEntry* c = heap + firstChild;
            const int low = Before(c[1], c[0]) ? 1 : 0;
            const int high = Before(c[3], c[2]) ? 3 : 2;
            best += Before(c[high], c[low]) ? high : low;
        } else {
            // Only the last parent of the heap gets here, with one to three children; comparing
            // four would read past the entries.
            for (int c = firstChild + 1; c < size; ++c)
                if (Before(heap[c], heap[best]))
                    best = c;
        }
        const HeapEntry& below = heap[best];
        if (!Before(below, entry))
            break;
        m_hot[static_cast<std::size_t>(below.node)].heapIndex = index;
        m_heap[static_cast<std::size_t>(index)] = below;
        index = best;
    }
    m_heap[static_cast<std::size_t>(index)] = entry;
    m_hot[static_cast<std::size_t>(entry.node)].heapIndex = index;
}

// A new stamp makes the state left by earlier searches stale without touching the arrays, since a
// node counts as reached only while its stamp equals m_stamp. 0 is never a current stamp, so
// cleared nodes cannot look reached.
void CPathSearch::NewStamp()
{
    if (++m_stamp == 0) {
        // After 2^32 searches the stamps wrap: clear them once.
        for (HotState& node : m_hot)
            node.stamp = 0;
        m_stamp = 1;
    }
}

// Labels the origin directly, so it never enters the heap. Run must have set m_links and sized the
// state arrays before. Both states of the origin are reset before Offer, which reads its cost and
// rank.
void CPathSearch::Start(int origin)
{
    NewStamp();
    m_byCost = false;
    m_origin = origin;
    m_complete = false;
    m_heap.clear();
    const auto o = static_cast<std::size_t>(origin);
    m_hot[o] = HotState{};
    m_hot[o].stamp = m_stamp;
    m_hot[o].heapIndex = kLabelled;
    m_cold[o] = ColdState{};
    m_nextRank = 1;
    Offer(origin);
}

// Offers the node's links to the nodes not labelled yet; a node keeps the
// best candidate offered to it (a worse one would never be taken).
void CPathSearch::Offer(int node)
{
    const CNetworkLinks& links = *m_links;
    const auto u = static_cast<std::size_t>(node);
    const int begin = links.first[u], end = links.first[u + 1];
    const double base = m_hot[u].cost;
    const int rank = m_cold[u].rank;
    const CNetworkLinks::Arc* arcs = links.arcs.data();
    for (int k = begin; k < end; ++k) {
        const CNetworkLinks::Arc& arc = arcs[k];
        const auto w = static_cast<std::size_t>(arc.neighbour);
        HotState& target = m_hot[w];
        const double cost = base + arc.length;
        // Settles equal costs: it is made from the offering node's rank and the link's position
        // among that node's links. Of two candidates with cost 7, the one with the smaller tie is
        // kept.
        const std::uint64_t tie = Tie(rank, k - begin);
        if (target.stamp != m_stamp) {
            target.stamp = m_stamp;
            target.heapIndex = static_cast<int>(m_heap.size());
            m_heap.push_back({cost, arc.neighbour, links.first[w]});
        } else if (target.heapIndex == kLabelled) {
            continue;
        } else if (cost < target.cost || (cost == target.cost && tie < target.tie)) {
            // Only a better candidate gets here, so the entry can only move towards the root and
            // SiftUp is enough.
            m_heap[static_cast<std::size_t>(target.heapIndex)].cost = cost;
        } else {
            continue;
        }
        target.cost = cost;
        // The heap entry has no field for the tie, so it is stored here before SiftUp puts the
        // entry in order.
        target.tie = tie;
        target.predecessor = node;
        target.linkId = arc.linkId;
        SiftUp(target.heapIndex);
    }
}

// Labelled nodes stay labelled, so each node's scan for an unlabelled
// neighbour goes on from where it last stopped.
bool CPathSearch::HasUnlabelledNeighbour(int node)
{
    const CNetworkLinks& links = *m_links;
    const auto u = static_cast<std::size_t>(node);
    ColdState& state = m_cold[u];
    const int end = links.first[u + 1];
    // openFrom is an index into all arcs, not into the node's own; its reset value 0 lies at or
    // before the node's first link, hence the max. A node without links gives false.
    int k = std::max(state.openFrom, links.first[u]);
    const CNetworkLinks::Arc* arcs = links.arcs.data();
    while (k < end) {
        const HotState& w = m_hot[static_cast<std::size_t>(arcs[k].neighbour)];
        if (w.stamp != m_stamp || w.heapIndex != kLabelled)
            break;
        ++k;
    }
    state.openFrom = k;
    return k < end;
}

// Labels nodes until the target is labelled, or all that can be reached when target is negative.
// With resume, a search from the same origin over unchanged links goes on from where it stopped. A
// node out of range throws before any state is changed.
void CPathSearch::Run(int origin, int target, bool resume)
{
    const int n = m_tree.GetNodeCount();
    if (origin < 0 || origin >= n || target >= n)
        throw CSpatialException("Invalid data: network node out of range!");
    if (m_hot.size() != static_cast<std::size_t>(n)) {
        m_hot.resize(static_cast<std::size_t>(n));
        m_cold.resize(static_cast<std::size_t>(n));
    }
    const CNetworkLinks& links = m_tree.Links();
    // The packed links are rebuilt in place in one object, so the address alone would not show a
    // change; the version does.
    const bool sameLinks = m_links == &links && m_version == links.version;
    m_links = &links;
    m_version = links.version;
    if (!resume || !sameLinks || origin != m_origin) {
        // If RunByCosts gives up, the heap search below starts from scratch and applies the tie
        // rule.
        if (target < 0 && LabelsWholeTreesByCost() && RunByCosts(origin))
            return;
        Start(origin);
    }
    // Ends here too when the target is the origin, which Start has labelled, or was labelled
    // before a resumed run.
    if (m_complete || (target >= 0 && IsLabelled(target)))
        return;

    while (!m_heap.empty()) {
        const int v = m_heap.front().node;
        // Copied before pop_back. With a single entry it is the top itself, and nothing is put
        // back.
        const HeapEntry last = m_heap.back();
        m_heap.pop_back();
        if (!m_heap.empty()) {
            m_heap.front() = last;
            SiftDown(0);
            // The next node labelled is most likely the heap's top now: its
            // links and state are fetched while this node's are worked on.
            const HeapEntry& next = m_heap.front();
            __builtin_prefetch(&links.arcs[static_cast<std::size_t>(next.firstLink)]);
            __builtin_prefetch(&m_cold[static_cast<std::size_t>(next.node)]);
        }
        const auto vi = static_cast<std::size_t>(v);
        // Marked before HasUnlabelledNeighbour(from) looks, or v would count as an open neighbour
        // of its own predecessor and could never take over that node's rank.
        m_hot[vi].heapIndex = kLabelled;
        ColdState& labelled = m_cold[vi];
        labelled.openFrom = 0;
        // The new node takes the frontier place of the node it was reached
        // from when that one has no unlabelled neighbour left; otherwise it
        // joins the frontier after every other node.
        const int from = m_hot[vi].predecessor;
        // Set before Offer(v), which builds ties from it. Example: an origin has links only to b
        // and c, and both are reached directly. When b is labelled first, c is still open, so b
        // gets the new rank 1; c then finds nothing open and takes the origin's rank.
        labelled.rank = HasUnlabelledNeighbour(from) ? m_nextRank++ : m_cold[static_cast<std::size_t>(from)].rank;
        Offer(v);
        // Tested after Offer(v), so a resumed run finds the target's links already in the heap.
        if (v == target)
            return;
    }
    m_complete = true;
}

// m_tieVersion is the link version for which a cost search could not settle the paths. While it is
// current no further attempt is made, which saves searching each tree twice; added links allow a
// new try.
bool CPathSearch::LabelsWholeTreesByCost()
{
    const CNetworkLinks& links = m_tree.Links();
    if (m_tieVersion == links.version)
        return false;
    if (!m_costs)
        m_costs = std::make_unique<CCostSearch>(m_tree);
    return m_costs->LabelsInBuckets();
}

// TrackPaths must come before Run, or no predecessors are recorded. On success the labels stay in
// m_costs and m_byCost sends the accessors there, as m_hot is not filled. On failure the caller
// searches again with the heap.
bool CPathSearch::RunByCosts(int origin)
{
    CCostSearch& costs = *m_costs;
    costs.TrackPaths();
    costs.Run(origin, -1, false);
    if (!costs.PathsKnown()) {
        m_tieVersion = m_links->version;
        return false;
    }
    m_origin = origin;
    m_complete = true;
    m_heap.clear();
    m_byCost = true;
    return true;
}

bool CPathSearch::IsLabelled(int node) const
{
    if (m_origin < 0)
        return false;
    if (m_byCost)
        return m_costs->IsLabelledNode(static_cast<std::size_t>(node));
    return Touched(node) && m_hot[static_cast<std::size_t>(node)].heapIndex == kLabelled;
}

// -1 stands for the origin and for a node not labelled, and ends the walks in GetPath and
// GetLinks. A candidate of a node still in the heap may yet change, so it is not given out.
int CPathSearch::GetPredecessor(int node) const
{
    if (!IsLabelled(node) || node == m_origin)
        return -1;
    const auto v = static_cast<std::size_t>(node);
    return m_byCost ? m_costs->PredecessorOf(v) : m_hot[v].predecessor;
}

int CPathSearch::GetLinkId(int node) const
{
    if (!IsLabelled(node) || node == m_origin)
        return -1;
    const auto v = static_cast<std::size_t>(node);
    return m_byCost ? m_costs->LinkIdOf(v) : m_hot[v].linkId;
}

double CPathSearch::GetCostOf(int node) const
{
    if (!IsLabelled(node) || node == m_origin)
        return 0.0;
    const auto v = static_cast<std::size_t>(node);
    return m_byCost ? m_costs->Costs()[v] : m_hot[v].cost;
}

// False with cost 0 for the origin as well as for a node not labelled: true means a path of at
// least one link.
bool CPathSearch::GetCost(int node, double& cost) const
{
    cost = GetCostOf(node);
    return GetPredecessor(node) >= 0;
}

// Walks back to the origin and reverses. For the origin or an unlabelled node the path is the node
// alone, so a single entry does not show that it was reached.
std::vector<int> CPathSearch::GetPath(int node) const
{
    std::vector<int> path{node};
    for (int p = GetPredecessor(node); p >= 0; p = GetPredecessor(p))
        path.push_back(p);
    std::reverse(path.begin(), path.end());
    return path;
}

// Gives the last count links in travel order: for the path 0, 4, 7, 9 and count 2, the links into
// 7 and 9. A shorter path gives all its links.
std::vector<int> CPathSearch::GetLinks(int node, int count) const
{
    std::vector<int> links;
    for (int v = node; static_cast<int>(links.size()) < count && GetPredecessor(v) >= 0; v = GetPredecessor(v))
        links.push_back(GetLinkId(v));
    std::reverse(links.begin(), links.end());
    return links;
}

// ---------------------------------------------------------------------------

CCostSearch::CCostSearch(const CShortestPathTree& tree) : m_tree(tree)
{
    // Start resets only this array for all nodes. A node's cost and heap position are leftovers
    // until its state is no longer kUntouched.
    m_state.assign(static_cast<std::size_t>(tree.GetNodeCount()), kUntouched);
    m_cost.resize(static_cast<std::size_t>(tree.GetNodeCount()));
    m_heapIndex.resize(static_cast<std::size_t>(tree.GetNodeCount()));
}

// Like the sift of CPathSearch, but by cost alone: an entry stops below a parent of equal cost.
void CCostSearch::SiftUp(int index)
{
    HeapEntry* heap = m_heap.data();
    const HeapEntry entry = heap[index];
    while (index > 0) {
        const int parent = (index - 1) / 4;
        if (!(entry.cost < heap[parent].cost))
            break;
        m_heapIndex[static_cast<std::size_t>(heap[parent].node)] = index;
        heap[index] = heap[parent];
        index = parent;
    }
    heap[index] = entry;
    m_heapIndex[static_cast<std::size_t>(entry.node)] = index;
}

void CCostSearch::SiftDown(int index)
{
    HeapEntry* heap = m_heap.data();
    const int size = static_cast<int>(m_heap.size());
    const HeapEntry entry = heap[index];
    for (;;) {
        const int firstChild = 4 * index + 1;
        if (firstChild >= size)
            break;
        int best = firstChild;
        if (firstChild + 4 <= size) {
            // The first smallest of four children, without branches to mispredict.
            const HeapEntry* c = heap + firstChild;
            const int low = c[1].cost < c[0].cost ? 1 : 0;
            const int high = c[3].cost < c[2].cost ? 3 : 2;
            best += c[high].cost < c[low].cost ? high : low;
        } else {
            for (int c = firstChild + 1; c < size; ++c)
                if (heap[c].cost < heap[best].cost)
                    best = c;
        }
        if (!(heap[best].cost < entry.cost))
            break;
        m_heapIndex[static_cast<std::size_t>(heap[best].node)] = index;
        heap[index] = heap[best];
        index = best;
    }
    heap[index] = entry;
    m_heapIndex[static_cast<std::size_t>(entry.node)] = index;
}

namespace {
// The bucket width is the shortest link's length over 1 + kBucketMargin. A
// node of bucket k has a cost c with fl(c * r) >= k (r the buckets per unit
// of cost) and a node v labelled with it one with fl(c_v * r) < k + 1; the
// first's offers over a link of length l >= w are fl(c + l), which is at
// least c_v while kBucketMargin exceeds (3 k + 4) * 2^-53: so up to
// kMaxBucket (2^36: a margin of 2.3e-5 needed, 1e-4 kept) no node is
// labelled before an offer that would lower its cost.
constexpr double kBucketMargin = 1e-4;
constexpr double kMaxBucket = 68719476736.0; // 2^36
// Buckets a link may span at most (the longest link over the width): beyond
// it the heap serves better than a ring of mostly empty buckets.
constexpr double kMaxBucketSpan = 4096.0;
// How many entries of a bucket ahead of the one labelled have their links
// fetched.
constexpr std::size_t kFetchAhead = 6;
} // namespace

void CCostSearch::ChooseQueue()
{
    // Stays false on the early returns, so a network with no links or with a link of length 0 is
    // searched with the heap.
    m_useBuckets = false;
    const std::vector<CNetworkLinks::Arc>& arcs = m_links->arcs;
    if (arcs.empty())
        return;
    double shortest = arcs.front().length, longest = arcs.front().length;
    for (const CNetworkLinks::Arc& arc : arcs) {
        shortest = std::min(shortest, arc.length);
        longest = std::max(longest, arc.length);
    }
    if (!(shortest > 0.0) || !std::isfinite(longest))
        return;
    const double perCost = (1.0 + kBucketMargin) / shortest;
    const double span = longest * perCost;
    if (!(span <= kMaxBucketSpan) || !std::isfinite(perCost))
        return;
    // A whole number of words of the bitmap, so that going round the ring
    // goes round the words.
    const std::uint64_t ring = std::max<std::uint64_t>(64, std::bit_ceil(static_cast<std::uint64_t>(span) + 4));
    m_buckets.assign(static_cast<std::size_t>(ring), {});
    m_filled.assign(static_cast<std::size_t>((ring + 63) / 64), 0);
    // Works because the ring is a power of two: bucket 200 in a ring of 128 is slot 72. The ring
    // is longer than the longest link's span, so queued entries of different buckets do not meet
    // in one slot.
    m_bucketMask = ring - 1;
    m_bucketsPerCost = perCost;
    m_useBuckets = true;
}

void CCostSearch::Start(int origin, bool buckets)
{
    std::fill(m_state.begin(), m_state.end(), kUntouched);
    m_origin = origin;
    m_complete = false;
    m_heap.clear();
    m_state[static_cast<std::size_t>(origin)] = kDone;
    m_cost[static_cast<std::size_t>(origin)] = 0.0;
    m_inBuckets = buckets;
    if (buckets) {
        // m_queued counts the entries of all buckets, outdated ones included, so 0 means there is
        // nothing to clear. The bitmap is reset in any case, since a run that gave up can leave
        // the bit of an emptied bucket set.
        if (m_queued > 0)
            for (std::vector<BucketEntry>& bucket : m_buckets)
                bucket.clear();
        std::fill(m_filled.begin(), m_filled.end(), 0);
        m_bucket = 0;
        m_queued = 0;
        m_ties = 0;
        if (m_trackPaths)
            m_candidates[static_cast<std::size_t>(origin)] = {-1, -1};
        // False means a cost beyond the bucket range. The nested call resets what was offered and
        // begins with the heap; m_inBuckets then tells Run which queue is in use.
        if (!(m_trackPaths ? OfferToBuckets<true>(origin, 0.0) : OfferToBuckets<false>(origin, 0.0)))
            Start(origin, false);
        return;
    }
    Offer(origin, 0.0);
}

// A node has at most one heap entry, found through m_heapIndex and lowered in place, so RunHeap
// meets no outdated ones. No predecessor is recorded here.
void CCostSearch::Offer(int node, double base)
{
    const CNetworkLinks& links = *m_links;
    const auto u = static_cast<std::size_t>(node);
    const CNetworkLinks::Arc* arcs = links.arcs.data();
    std::uint8_t* state = m_state.data();
    const int end = links.first[u + 1];
    for (int k = links.first[u]; k < end; ++k) {
        const CNetworkLinks::Arc& arc = arcs[k];
        const auto w = static_cast<std::size_t>(arc.neighbour);
        if (state[w] == kDone)
            continue;
        double& target = m_cost[w];
        const double cost = base + arc.length;
        if (state[w] == kUntouched) {
            state[w] = kOffered;
            target = cost;
            m_heapIndex[w] = static_cast<int>(m_heap.size());
            m_heap.push_back({cost, arc.neighbour, links.first[w]});
            SiftUp(m_heapIndex[w]);
        } else if (cost < target) {
            target = cost;
            m_heap[static_cast<std::size_t>(m_heapIndex[w])].cost = cost;
            SiftUp(m_heapIndex[w]);
        }
    }
}

// On false some links have been offered and others not, so the search must start again with the
// heap. As a template argument, Paths keeps the path work out of the loop of a cost-only search.
template <bool Paths>
bool CCostSearch::OfferToBuckets(int node, double base)
{
    const CNetworkLinks& links = *m_links;
    const auto u = static_cast<std::size_t>(node);
    const CNetworkLinks::Arc* arcs = links.arcs.data();
    std::uint8_t* state = m_state.data();
    const double perCost = m_bucketsPerCost;
    const int end = links.first[u + 1];
    for (int k = links.first[u]; k < end; ++k) {
        const CNetworkLinks::Arc& arc = arcs[k];
        const auto w = static_cast<std::size_t>(arc.neighbour);
        const std::uint8_t was = state[w];
        double& target = m_cost[w];
        const double cost = base + arc.length;
        // A labelled node is never offered less than its cost (see
        // kBucketMargin): it takes this branch with the offered nodes that
        // are not offered less.
        if (was != kUntouched && !(cost < target)) {
            // An equal candidate from another node: the frontier order would
            // decide between them (the first link of one node wins over its
            // later ones, offered after it).
            if constexpr (Paths)
                if (was != kDone && cost == target && m_candidates[w].from != node)
                    state[w] = kOffered | kTied;
            continue;
        }
        const double position = cost * perCost;
        if (!(position < kMaxBucket))
            return false;
        // Never behind the current bucket: an entry in a slot already passed would be met only
        // after a full turn of the ring.
        const std::uint64_t bucket = std::max(static_cast<std::uint64_t>(position), m_bucket);
        if (was != kUntouched) {
            // Still in the bucket it was in: nothing to move.
            if (std::max(static_cast<std::uint64_t>(target * perCost), m_bucket) == bucket) {
                // Written without kTied, because a tie found at the higher cost no longer matters.
                state[w] = kOffered;
                target = cost;
                if constexpr (Paths)
                    m_candidates[w] = {node, arc.linkId};
                continue;
            }
        }
        // The node gets a further entry and the old one stays behind as outdated. With 0.10001
        // buckets per unit, lowering 57 to 52 stays in bucket 5 and returns above, while lowering
        // it to 38 adds an entry to bucket 3.
        state[w] = kOffered;
        target = cost;
        if constexpr (Paths)
            m_candidates[w] = {node, arc.linkId};
        const std::uint64_t slot = bucket & m_bucketMask;
        m_buckets[static_cast<std::size_t>(slot)].push_back({arc.neighbour, links.first[w]});
        // One bit per slot: slot 72 is bit 8 of word 1. RunBuckets finds buckets only by these
        // bits, so a push without one would be missed.
        m_filled[static_cast<std::size_t>(slot >> 6)] |= std::uint64_t(1) << (slot & 63);
        ++m_queued;
    }
    return true;
}

// Labels nodes bucket by bucket. Order within a bucket does not matter, as no link is shorter than
// a bucket is wide. True means the target was labelled or the queue ran empty, false that a cost
// left the bucket range.
bool CCostSearch::RunBuckets(int target)
{
    const CNetworkLinks& links = *m_links;
    const std::size_t words = m_filled.size();
    while (m_queued > 0) {
        // The next bucket that holds entries, round the ring from the current.
        std::uint64_t slot = m_bucket & m_bucketMask;
        std::size_t word = static_cast<std::size_t>(slot >> 6);
        std::uint64_t bits = m_filled[word] >> (slot & 63);
        if (bits == 0) {
            std::uint64_t skipped = 64 - (slot & 63);
            // Ends because m_queued is above 0, so some slot has its bit set.
            for (;;) {
                word = word + 1 == words ? 0 : word + 1;
                bits = m_filled[word];
                if (bits != 0)
                    break;
                skipped += 64;
            }
            // With 128 slots and m_bucket 70, the slot is bit 6 of word 1. If no bit is set from
            // there on, skipped is 58; bit 3 in word 0 makes ahead 61, and the new bucket 131 is
            // slot 3.
            const std::uint64_t ahead = skipped + static_cast<std::uint64_t>(std::countr_zero(bits));
            m_bucket += ahead;
        } else {
            m_bucket += static_cast<std::uint64_t>(std::countr_zero(bits));
        }
        slot = m_bucket & m_bucketMask;
        std::vector<BucketEntry>& bucket = m_buckets[static_cast<std::size_t>(slot)];
        while (!bucket.empty()) {
            const int node = bucket.back().node;
            bucket.pop_back();
            --m_queued;
            // The links of a node a few entries on, labelled soon.
            if (bucket.size() > kFetchAhead)
                __builtin_prefetch(&links.arcs[static_cast<std::size_t>(bucket[bucket.size() - kFetchAhead].firstLink)]);
            const auto v = static_cast<std::size_t>(node);
            const std::uint8_t was = m_state[v];
            // An outdated entry: the node was lowered into an earlier bucket and labelled from
            // there.
            if (was == kDone)
                continue;
            m_state[v] = kDone;
            if (m_trackPaths) {
                // was keeps the state from before kDone replaced it, so only ties still standing
                // when the node is labelled are counted.
                m_ties += was >> 2; // the tie mark
                if (!OfferToBuckets<true>(node, m_cost[v]))
                    return false;
            } else if (!OfferToBuckets<false>(node, m_cost[v])) {
                return false;
            }
            if (node == target) {
                if (bucket.empty())
                    m_filled[static_cast<std::size_t>(slot >> 6)] &= ~(std::uint64_t(1) << (slot & 63));
                return true;
            }
        }
        m_filled[static_cast<std::size_t>(slot >> 6)] &= ~(std::uint64_t(1) << (slot & 63));
    }
    m_complete = true;
    return true;
}

void CCostSearch::Run(int origin, int target, bool resume)
{
    const int n = static_cast<int>(m_cost.size());
    if (origin < 0 || origin >= n || target >= n)
        throw CSpatialException("Invalid data: network node out of range!");
    const CNetworkLinks& links = m_tree.Links();
    const bool sameLinks = m_links == &links && m_version == links.version;
    m_links = &links;
    m_version = links.version;
    // The choice rests on the link lengths alone, so it is repeated only when the links change.
    if (!sameLinks)
        ChooseQueue();
    if (!resume || !sameLinks || origin != m_origin)
        Start(origin, m_useBuckets);
    if (m_complete || (target >= 0 && IsLabelled(target)))
        return;
    // Start may have gone over to the heap, so m_inBuckets is asked and not m_useBuckets.
    if (m_inBuckets) {
        if (RunBuckets(target))
            return;
        // The labels of the unfinished bucket search are dropped, and the heap begins again at the
        // origin.
        Start(origin, false);
        if (target >= 0 && IsLabelled(target))
            return;
    }
    RunHeap(target);
}

void CCostSearch::RunHeap(int target)
{
    const CNetworkLinks& links = *m_links;
    while (!m_heap.empty()) {
        // Copied because the front is overwritten below while its node and cost are still needed.
        const HeapEntry top = m_heap.front();
        const HeapEntry last = m_heap.back();
        m_heap.pop_back();
        if (!m_heap.empty()) {
            m_heap.front() = last;
            SiftDown(0);
            // The next node labelled is most likely the heap's top now.
            __builtin_prefetch(&links.arcs[static_cast<std::size_t>(m_heap.front().firstLink)]);
        }
        m_state[static_cast<std::size_t>(top.node)] = kDone;
        Offer(top.node, top.cost);
        if (top.node == target)
            return;
    }
    m_complete = true;
}

// Call it before the run whose paths are wanted. Further calls change nothing, so they keep the
// candidates of the last search.
void CCostSearch::TrackPaths()
{
    if (m_trackPaths)
        return;
    m_trackPaths = true;
    m_candidates.assign(m_cost.size(), Candidate {-1, -1});
    // Searches run before knew no paths.
    m_origin = -1;
}

bool CCostSearch::LabelsInBuckets()
{
    const CNetworkLinks& links = m_tree.Links();
    if (m_links != &links || m_version != links.version) {
        m_links = &links;
        m_version = links.version;
        ChooseQueue();
        // The next run starts afresh.
        m_origin = -1;
    }
    return m_useBuckets;
}

bool CCostSearch::GetCost(int node, double& cost) const
{
    // A node that is only offered has a cost that may still fall, so it counts as not reached.
    const bool reached = IsLabelled(node) && node != m_origin;
    cost = reached ? m_cost[static_cast<std::size_t>(node)] : 0.0;
    return reached;
}

// ---------------------------------------------------------------------------

CShortestPathTree::CShortestPathTree(int nodeCount)
    : m_nodeCount(nodeCount < 0 ? 0 : nodeCount), m_countPerNode(static_cast<std::size_t>(m_nodeCount), 0),
      m_search(*this)
{
}

// Adds one direction only; a two-way link takes two calls. The new version makes searches start
// afresh, and the cleared flag makes Links() pack again. Links() reads m_added under
// m_compactGuard, which is not taken here, so no other thread may be searching meanwhile.
void CShortestPathTree::AddLink(int node, int neighbour, double length, int linkId)
{
    if (node < 0 || node >= m_nodeCount || neighbour < 0 || neighbour >= m_nodeCount)
        throw CSpatialException("Invalid data: network node out of range!");
    m_added.push_back({node, neighbour, length, linkId});
    ++m_countPerNode[static_cast<std::size_t>(node)];
    ++m_version;
    m_compactCurrent.store(false, std::memory_order_release);
    m_complete = false;
}

// Counts links, not distinct neighbours: two links to the same node count twice. The node must be
// in range, as it is not checked.
int CShortestPathTree::GetNeighbourCount(int node) const
{
    return m_countPerNode[static_cast<std::size_t>(node)];
}

// Packs the links on the first call after a change. The acquire load pairs with the release store,
// so a thread that sees the flag set also sees the finished arrays. The second test under the lock
// keeps threads that waited from packing again.
const CNetworkLinks& CShortestPathTree::Links() const
{
    if (m_compactCurrent.load(std::memory_order_acquire))
        return m_compact;
    std::lock_guard<std::mutex> guard(m_compactGuard);
    if (!m_compactCurrent.load(std::memory_order_relaxed)) {
        // A stable counting sort by node keeps each node's links in the order added.
        const auto n = static_cast<std::size_t>(m_nodeCount);
        CNetworkLinks& c = m_compact;
        // Node k owns the arcs from first[k] up to first[k + 1]. Link counts 2, 0 and 3 give 0, 2,
        // 2, 5: node 1 has an empty range and node 2 owns arcs 2 to 4.
        c.first.assign(n + 1, 0);
        for (std::size_t k = 0; k < n; ++k)
            c.first[k + 1] = c.first[k] + m_countPerNode[k];
        c.arcs.resize(m_added.size());
        // Where each node's next link goes, moved on by one per link placed. The order within a
        // node matters because CPathSearch builds its ties from a link's position.
        std::vector<int> next(c.first.begin(), c.first.end() - 1);
        for (const PendingLink& link : m_added) {
            const auto at = static_cast<std::size_t>(next[static_cast<std::size_t>(link.node)]++);
            c.arcs[at] = {link.length, link.neighbour, link.linkId};
        }
        c.version = m_version;
        m_compactCurrent.store(true, std::memory_order_release);
    }
    return m_compact;
}

// m_complete is the tree's own mark that its last search covered all that the origin reaches, so
// asking again for the same origin costs nothing until a link is added.
void CShortestPathTree::BuildFrom(int origin)
{
    if (m_complete && m_search.GetOrigin() == origin)
        return;
    m_search.Run(origin, -1, false);
    m_complete = true;
}

// A complete tree from this origin already answers for each target and is kept. Otherwise the
// search stops at the target, and the mark is cleared so that a later BuildFrom runs in full.
void CShortestPathTree::Search(int origin, int target)
{
    if (m_complete && m_search.GetOrigin() == origin)
        return;
    m_search.Run(origin, target, false);
    m_complete = false;
}
