#pragma once
// Shortest paths over a street network's links.
//
// The search labels nodes outward from an origin, one at a time, always the
// cheapest link from a labelled node to an unlabelled one. Equal costs are
// decided by a fixed order: the frontier (the labelled nodes that still have
// unlabelled neighbours, in the order they joined it, a node taking the
// place of the node it was reached from when that one has nothing left to
// offer) and, within a frontier node, its links in the order they were added.
// The first candidate in that order wins.
//
// CPathSearch runs that search with a heap of the offered nodes, each keyed
// by its best candidate (cost, frontier rank of the node it comes from, link
// position), improved in place when a better one turns up: a node's frontier
// rank is fixed when it is labelled (the rank of the node it replaces, or a
// new rank after every other one), and the relative order of the live
// frontier nodes never changes afterwards, so the smallest key is exactly the
// candidate the frontier scan would take first. Each search costs
// O(links log nodes) instead of a scan of the whole frontier per step.
//
// CShortestPathTree owns the links (in the order added) and one search, the
// network's own; further CPathSearch objects may search the same links from
// other threads at the same time once the links are all added.
#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <vector>

// The links of every node, in the order they were added (compressed rows).
struct CNetworkLinks {
    std::vector<int> first;       // node k's links are arcs[first[k]] .. arcs[first[k + 1] - 1]
    // What a search reads of a link side by side: one cache line holds four
    // links.
    struct Arc {
        double length;
        int neighbour;
        int linkId;
    };
    std::vector<Arc> arcs;
    std::uint64_t version = 0;    // changes whenever links are added
};

class CShortestPathTree;
class CCostSearch;

// One search from one origin over a tree's links, and its labels.
class CPathSearch {
public:
    explicit CPathSearch(const CShortestPathTree& tree);
    ~CPathSearch();

    // Labels nodes from the origin in search order until the target is
    // labelled (target -1 or unreachable: every reachable node). With resume
    // set, a search already run from the same origin over the same links goes
    // on where it stopped (its labels are those the fresh search makes in the
    // same order); otherwise the search starts afresh. The origin equal to the
    // target labels nothing more.
    //
    // A whole tree started afresh is labelled by the cost search where it
    // can be: searching by buckets of cost, it keeps each node's best
    // candidate, and a node whose cost only one node offers (by its first
    // link of that cost) has its predecessor and link decided without the
    // frontier order, which settles only equal candidates from different
    // nodes. In a bucket search every candidate of a node's final cost is
    // offered before the node is labelled (it comes from an earlier bucket),
    // so such ties are all seen. The first tree of a network that has one is
    // labelled by the heap search, and so are all later ones.
    void Run(int origin, int target, bool resume);
    // True while whole trees are labelled from their costs: a caller with
    // many targets from one origin then runs the whole tree at once.
    bool LabelsWholeTreesByCost();

    int GetOrigin() const { return m_origin; }
    // Every node reachable from the origin is labelled.
    bool IsComplete() const { return m_complete; }
    bool IsLabelled(int node) const;
    // The node a labelled node was reached from (-1 for the origin and for
    // nodes not labelled).
    int GetPredecessor(int node) const;
    // The link id by which a labelled node was reached (-1 otherwise).
    int GetLinkId(int node) const;
    // The cost of a labelled node (0 for the origin and for nodes not labelled).
    double GetCostOf(int node) const;
    // The cost; true when the node has a predecessor.
    bool GetCost(int node, double& cost) const;
    // The nodes from the origin to the node (the node alone when no path led to it).
    std::vector<int> GetPath(int node) const;
    // The link ids of the last `count` steps of the path to the node, in path order.
    std::vector<int> GetLinks(int node, int count) const;
    // Calls step(link id) for each link of the path to a labelled node, from
    // the node back to the origin (none for the origin and for nodes not
    // labelled): the walk of GetLinks without its checks and copies.
    template <class Step> void ForEachLinkBack(int node, Step&& step) const;

private:
    // Per node, for the current search (stamp equal to the search's): either
    // offered (in the heap; cost, tie, predecessor and link id those of the
    // best candidate so far) or labelled (out of the heap; cost, predecessor
    // and link final). Everything a link offered to the node reads or writes
    // lies in one half of a cache line; the frontier's bookkeeping of
    // labelled nodes is kept apart.
    struct HotState {
        double cost = 0.0;
        std::uint64_t tie = 0; // the candidate's frontier rank and link position
        std::uint32_t stamp = 0;
        int heapIndex = -1; // kLabelled once labelled
        int predecessor = -1;
        int linkId = -1;
    };
    struct ColdState {
        int rank = 0;     // labelled: its frontier rank
        int openFrom = 0; // labelled: links before this one lead to labelled nodes
    };
    static constexpr int kLabelled = -1;

    // An offered node in the heap with its candidate's cost; equal costs are
    // decided by the candidates' ties (frontier rank, then link position).
    struct HeapEntry {
        double cost;
        int node;
        int firstLink; // the node's first link, to fetch its links early
    };
    static std::uint64_t Tie(int rank, int position)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(rank)) << 32) | static_cast<std::uint32_t>(position);
    }
    bool Before(const HeapEntry& a, const HeapEntry& b) const
    {
        return a.cost < b.cost ||
               (a.cost == b.cost && m_hot[static_cast<std::size_t>(a.node)].tie < m_hot[static_cast<std::size_t>(b.node)].tie);
    }

    bool Touched(int node) const { return m_hot[static_cast<std::size_t>(node)].stamp == m_stamp; }
    void SiftUp(int index);
    void SiftDown(int index);
    void NewStamp();
    void Start(int origin);
    // The whole tree by the cost search; false (nothing decided) on a tie.
    bool RunByCosts(int origin);
    void Offer(int node);
    bool HasUnlabelledNeighbour(int node);

    const CShortestPathTree& m_tree;
    const CNetworkLinks* m_links = nullptr;
    std::uint64_t m_version = ~std::uint64_t(0);
    int m_origin = -1;
    bool m_complete = false;
    std::uint32_t m_stamp = 0;
    int m_nextRank = 0;
    std::vector<HotState> m_hot;
    std::vector<ColdState> m_cold;
    std::vector<HeapEntry> m_heap; // offered nodes, a 4-ary heap by candidate
    std::unique_ptr<CCostSearch> m_costs; // made by the first tree by costs
    bool m_byCost = false; // the labels are m_costs' (a complete tree)
    std::uint64_t m_tieVersion = ~std::uint64_t(0); // the links on which a tie was met
};

// A search for costs alone. A node's cost does not depend on how equal
// candidates are decided: it is the smallest of the sums (cost of a node
// labelled before it + link length), and a node labelled later never offers
// less, since adding a length that is not negative never makes a sum
// smaller. So this search, which keeps no paths and no frontier order, gives
// every node the cost, bit for bit, and the reachability that CPathSearch
// gives it, with less to keep per node.
//
// Nor does a node's cost depend on the order in which nodes of nearly the
// same cost are labelled, as long as none is labelled while a cheaper offer
// to it can still come. When every link is at least w long, an offer made by
// a node of cost c is at least c + w: the offered nodes are kept in buckets
// of cost (bucket k: costs from k * b to (k + 1) * b, b a little under w) and
// a whole bucket is labelled in any order before the next, with no heap to
// keep. The bucket width leaves room for the rounding of the costs and their
// bucket numbers (see BucketWidthMargin); where links are of zero length, of
// lengths too unequal for a few thousand buckets to span the longest, or
// costs would need more buckets than the margin holds for, the search keeps
// the heap (a bucket search that meets such a cost starts again on it).
class CCostSearch {
public:
    explicit CCostSearch(const CShortestPathTree& tree);

    // As CPathSearch::Run.
    void Run(int origin, int target, bool resume);
    // True when searches over the tree's current links label by buckets.
    bool LabelsInBuckets();
    // Per node, after a run: whether it is labelled (origin included), and
    // its cost (0 for the origin).
    bool IsLabelledNode(std::size_t node) const { return m_state[node] == kDone; }
    const double* Costs() const { return m_cost.data(); }
    // From now on, searches by buckets keep each node's best candidate: the
    // node it came from and the link, and whether another node offered the
    // same cost.
    void TrackPaths();
    // A complete search by buckets kept its candidates and met no such tie.
    bool PathsKnown() const { return m_trackPaths && m_inBuckets && m_complete && m_ties == 0; }
    // A labelled node's candidate when PathsKnown: the node it came from and
    // the link (the origin's: -1 and -1), side by side for a walk.
    struct Candidate {
        int from;
        int linkId;
    };
    const Candidate* Candidates() const { return m_candidates.data(); }
    int PredecessorOf(std::size_t node) const { return m_candidates[node].from; }
    int LinkIdOf(std::size_t node) const { return m_candidates[node].linkId; }

    int GetOrigin() const { return m_origin; }
    bool IsComplete() const { return m_complete; }
    bool IsLabelled(int node) const
    {
        return m_origin >= 0 && m_state[static_cast<std::size_t>(node)] == kDone;
    }
    // The cost of a labelled node (0 for the origin and for nodes not
    // labelled); true when the node is labelled and not the origin.
    bool GetCost(int node, double& cost) const;

private:
    // Per node: whether it is untouched, offered or labelled, in a byte
    // (the whole array stays in a near cache; the heap search passes over
    // links to labelled nodes by it alone, the bucket search by their
    // costs), its cost, and on the heap its place there.
    // An offered node whose best candidate another node offered at the same
    // cost carries the tie mark beside kOffered.
    enum : std::uint8_t { kUntouched = 0, kOffered = 1, kDone = 2, kTied = 4 };
    struct HeapEntry {
        double cost;
        int node;
        int firstLink;
    };

    // A search afresh from the origin, on the buckets or the heap.
    void Start(int origin, bool buckets);
    void Offer(int node, double base);
    void SiftUp(int index);
    void SiftDown(int index);
    void RunHeap(int target);
    // Decides between the buckets and the heap for the current links.
    void ChooseQueue();
    // False when a cost needs a bucket beyond kMaxBucket (or is not finite).
    template <bool Paths>
    bool OfferToBuckets(int node, double base);
    // False when the search must start again on the heap.
    bool RunBuckets(int target);

    const CShortestPathTree& m_tree;
    const CNetworkLinks* m_links = nullptr;
    std::uint64_t m_version = ~std::uint64_t(0);
    int m_origin = -1;
    bool m_complete = false;
    std::vector<std::uint8_t> m_state;
    std::vector<double> m_cost;
    std::vector<int> m_heapIndex;  // offered nodes on the heap: their place in it
    std::vector<HeapEntry> m_heap; // offered nodes, a 4-ary heap by cost

    // The bucket queue: the offered nodes of bucket k in m_buckets[k & mask]
    // (a node moved to a cheaper bucket leaves an entry behind, passed over
    // once the node is labelled).
    bool m_useBuckets = false; // for the current links
    bool m_inBuckets = false;  // the current search
    double m_bucketsPerCost = 0.0;
    std::uint64_t m_bucketMask = 0;
    std::uint64_t m_bucket = 0; // the bucket being labelled
    std::size_t m_queued = 0;   // entries in the buckets
    struct BucketEntry {
        int node;
        int firstLink; // the node's first link, to fetch its links early
    };
    std::vector<std::vector<BucketEntry>> m_buckets;
    std::vector<std::uint64_t> m_filled; // a bit per bucket that holds entries
    // The candidates kept (TrackPaths), and the labelled nodes with a tie.
    bool m_trackPaths = false;
    std::vector<Candidate> m_candidates;
    int m_ties = 0;
};

template <class Step> void CPathSearch::ForEachLinkBack(int node, Step&& step) const
{
    if (!IsLabelled(node))
        return;
    if (m_byCost) {
        const CCostSearch::Candidate* candidates = m_costs->Candidates();
        for (int v = node; v != m_origin;) {
            const CCostSearch::Candidate& c = candidates[static_cast<std::size_t>(v)];
            step(c.linkId);
            v = c.from;
        }
        return;
    }
    for (int v = node; v != m_origin;) {
        const HotState& h = m_hot[static_cast<std::size_t>(v)];
        step(h.linkId);
        v = h.predecessor;
    }
}

class CShortestPathTree {
public:
    // n nodes without links; no origin.
    explicit CShortestPathTree(int nodeCount);
    CShortestPathTree(const CShortestPathTree&) = delete;
    CShortestPathTree& operator=(const CShortestPathTree&) = delete;

    int GetNodeCount() const { return m_nodeCount; }

    // Appends a link to the node's links; the tree is no longer complete.
    // Links are added before searches run on other threads.
    void AddLink(int node, int neighbour, double length, int linkId);
    // Room for that many links in all, so that adding them does not move the
    // ones added before.
    void ReserveLinks(std::size_t count) { m_added.reserve(count); }

    // The full tree from the origin (nothing to do when it is complete already).
    void BuildFrom(int origin);
    // As BuildFrom, but stops as soon as the target is labelled; nothing to do
    // when a complete tree from this origin exists. Leaves the tree not complete.
    void Search(int origin, int target);

    std::vector<int> GetPath(int node) const { return m_search.GetPath(node); }
    std::vector<int> GetLinks(int node, int count) const { return m_search.GetLinks(node, count); }
    bool GetCost(int node, double& cost) const { return m_search.GetCost(node, cost); }
    int GetPredecessor(int node) const { return m_search.GetPredecessor(node); }
    int GetLinkId(int node) const { return m_search.GetLinkId(node); }
    int GetOrigin() const { return m_search.GetOrigin(); }
    bool IsComplete() const { return m_complete; }

    // The node's links, in the order added.
    int GetNeighbourCount(int node) const;
    // The links in compressed form, current with every link added so far.
    const CNetworkLinks& Links() const;

private:
    struct PendingLink {
        int node;
        int neighbour;
        double length;
        int linkId;
    };

    int m_nodeCount;
    std::vector<PendingLink> m_added;  // every link, in the order added
    std::vector<int> m_countPerNode;
    mutable std::mutex m_compactGuard;
    mutable std::atomic<bool> m_compactCurrent{false};
    mutable CNetworkLinks m_compact;
    std::uint64_t m_version = 0;
    bool m_complete = false;
    CPathSearch m_search;
};
