/*
 * Grows shortest-path trees over a network of one-way links. AddLink collects links, and Links
 * packs them into arrays grouped by node when they are next needed. CPathSearch::Run then labels
 * one node at a time from a heap of candidates, and each labelled node offers its own links in
 * turn. A search keeps its labels apart from the packed links, and its getters walk predecessors
 * back towards the origin of the latest Run.
 */
#include "data/ShortestPathTree.h"

#include <algorithm>

#include "data/SpatialException.h"

CPathSearch::CPathSearch(const CShortestPathTree& tree) : m_tree(tree)
{
    const auto n = static_cast<std::size_t>(tree.GetNodeCount());
    m_labelStamp.assign(n, 0);
    m_predecessor.assign(n, -1);
    m_linkId.assign(n, -1);
    m_cost.assign(n, 0.0);
    m_rank.assign(n, 0);
    m_offerStamp.assign(n, 0);
    // These entries need no meaningful start value, as one is read only after m_offerStamp shows
    // that the current search wrote it.
    m_best.resize(n);
}

void CPathSearch::Start(int origin)
{
    // Raising the stamp voids every label and offer of the previous search without touching the
    // arrays, so starting costs the same for any network size.
    if (++m_stamp == 0) {
        // After 2^32 searches the stamps wrap: clear them once.
        std::fill(m_labelStamp.begin(), m_labelStamp.end(), 0);
        std::fill(m_offerStamp.begin(), m_offerStamp.end(), 0);
        m_stamp = 1;
    }
    m_origin = origin;
    m_complete = false;
    m_heap.clear();
    const auto o = static_cast<std::size_t>(origin);
    m_labelStamp[o] = m_stamp;
    m_predecessor[o] = -1;
    m_linkId[o] = -1;
    m_cost[o] = 0.0;
    m_rank[o] = 0;
    m_nextRank = 1;
    Offer(origin);
}

// Offers the node's links to unlabelled nodes, keeping only candidates that
// beat the best one a node has been offered (a worse one would never be taken).
void CPathSearch::Offer(int node)
{
    const CNetworkLinks& links = *m_links;
    const auto u = static_cast<std::size_t>(node);
    const int begin = links.first[u], end = links.first[u + 1];
    const double base = m_cost[u];
    const int rank = m_rank[u];
    for (int k = begin; k < end; ++k) {
        const auto w = static_cast<std::size_t>(links.neighbour[static_cast<std::size_t>(k)]);
        if (m_labelStamp[w] == m_stamp)
            continue;
        // The cost is that of the whole route: a node at 5.0 with a link of 2.5 offers 7.5.
        const Candidate c{base + links.length[static_cast<std::size_t>(k)], rank, k - begin, node, k};
        if (m_offerStamp[w] == m_stamp && !Later()(m_best[w], c))
            continue;
        m_offerStamp[w] = m_stamp;
        m_best[w] = c;
        // A candidate beaten by this one stays in the heap; Run discards it when it surfaces,
        // since its node is labelled by then.
        m_heap.push_back(c);
        std::push_heap(m_heap.begin(), m_heap.end(), Later());
    }
}

bool CPathSearch::HasUnlabelledNeighbour(int node) const
{
    const CNetworkLinks& links = *m_links;
    const auto u = static_cast<std::size_t>(node);
    for (int k = links.first[u]; k < links.first[u + 1]; ++k)
        if (m_labelStamp[static_cast<std::size_t>(links.neighbour[static_cast<std::size_t>(k)])] != m_stamp)
            return true;
    return false;
}

// A negative target labels every node that can be reached. With resume, an earlier search from the
// same origin continues where it stopped, provided the links are unchanged.
void CPathSearch::Run(int origin, int target, bool resume)
{
    const int n = static_cast<int>(m_labelStamp.size());
    if (origin < 0 || origin >= n || target >= n)
        throw CSpatialException("Invalid data: network node out of range!");
    const CNetworkLinks& links = m_tree.Links();
    // The tree repacks its links in place, so the address alone would not reveal added links; the
    // version does.
    const bool sameLinks = m_links == &links && m_version == links.version;
    m_links = &links;
    m_version = links.version;
    if (!resume || !sameLinks || origin != m_origin)
        Start(origin);
    if (m_complete || (target >= 0 && IsLabelled(target)))
        return;

    while (!m_heap.empty()) {
        std::pop_heap(m_heap.begin(), m_heap.end(), Later());
        const Candidate c = m_heap.back();
        m_heap.pop_back();
        const int v = links.neighbour[static_cast<std::size_t>(c.link)];
        const auto vi = static_cast<std::size_t>(v);
        if (m_labelStamp[vi] == m_stamp)
            continue;
        // Labelled before the rank is chosen, or HasUnlabelledNeighbour would count this very node
        // as a free neighbour of c.from.
        m_labelStamp[vi] = m_stamp;
        m_predecessor[vi] = c.from;
        m_linkId[vi] = links.linkId[static_cast<std::size_t>(c.link)];
        m_cost[vi] = c.cost;
        // The new node takes the frontier place of the node it was reached
        // from when that one has no unlabelled neighbour left; otherwise it
        // joins the frontier after every other node.
        m_rank[vi] = HasUnlabelledNeighbour(c.from) ? m_nextRank++ : m_rank[static_cast<std::size_t>(c.from)];
        // Offered even when this is the target, so that a resumed search finds the heap complete.
        Offer(v);
        if (v == target)
            return;
    }
    // The heap ran empty, so a target still unlabelled cannot be reached, and resuming returns at
    // once.
    m_complete = true;
}

int CPathSearch::GetPredecessor(int node) const
{
    return IsLabelled(node) && node != m_origin ? m_predecessor[static_cast<std::size_t>(node)] : -1;
}

int CPathSearch::GetLinkId(int node) const
{
    return IsLabelled(node) && node != m_origin ? m_linkId[static_cast<std::size_t>(node)] : -1;
}

double CPathSearch::GetCostOf(int node) const
{
    return IsLabelled(node) && node != m_origin ? m_cost[static_cast<std::size_t>(node)] : 0.0;
}

// False for the origin as well as for a node not reached; cost is 0 in both cases.
bool CPathSearch::GetCost(int node, double& cost) const
{
    cost = GetCostOf(node);
    return GetPredecessor(node) >= 0;
}

// Runs from the origin to node; a node without a predecessor gives a path of itself alone.
std::vector<int> CPathSearch::GetPath(int node) const
{
    std::vector<int> path{node};
    for (int p = GetPredecessor(node); p >= 0; p = GetPredecessor(p))
        path.push_back(p);
    std::reverse(path.begin(), path.end());
    return path;
}

// Gives at most count links, those nearest to node, in travel order: on the path 0, 4, 7, 9 a
// count of 2 gives the links 4 to 7 and 7 to 9.
std::vector<int> CPathSearch::GetLinks(int node, int count) const
{
    std::vector<int> links;
    for (int v = node; static_cast<int>(links.size()) < count && GetPredecessor(v) >= 0; v = GetPredecessor(v))
        links.push_back(GetLinkId(v));
    std::reverse(links.begin(), links.end());
    return links;
}

// ---------------------------------------------------------------------------

CShortestPathTree::CShortestPathTree(int nodeCount)
    : m_nodeCount(nodeCount < 0 ? 0 : nodeCount), m_countPerNode(static_cast<std::size_t>(m_nodeCount), 0),
      m_search(*this)
{
}

// The link is listed under node only, so travel both ways takes two calls. No lock is taken here,
// so links must not be added while another thread searches.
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

int CShortestPathTree::GetNeighbourCount(int node) const
{
    return m_countPerNode[static_cast<std::size_t>(node)];
}

const CNetworkLinks& CShortestPathTree::Links() const
{
    // The acquire pairs with the release store below, so a thread that sees the flag set also sees
    // the filled arrays. The flag is tested again under the lock because another thread may have
    // packed them meanwhile.
    if (m_compactCurrent.load(std::memory_order_acquire))
        return m_compact;
    std::lock_guard<std::mutex> guard(m_compactGuard);
    if (!m_compactCurrent.load(std::memory_order_relaxed)) {
        // A stable counting sort by node keeps each node's links in the order added.
        const auto n = static_cast<std::size_t>(m_nodeCount);
        CNetworkLinks& c = m_compact;
        c.first.assign(n + 1, 0);
        // Link counts of 2, 0, 1 give first = 0, 2, 2, 3; links added for nodes 0, 2, 0 then land
        // in places 0, 2, 1.
        for (std::size_t k = 0; k < n; ++k)
            c.first[k + 1] = c.first[k] + m_countPerNode[k];
        c.neighbour.resize(m_added.size());
        c.length.resize(m_added.size());
        c.linkId.resize(m_added.size());
        std::vector<int> next(c.first.begin(), c.first.end() - 1);
        for (const PendingLink& link : m_added) {
            const auto at = static_cast<std::size_t>(next[static_cast<std::size_t>(link.node)]++);
            c.neighbour[at] = link.neighbour;
            c.length[at] = link.length;
            c.linkId[at] = link.linkId;
        }
        c.version = m_version;
        m_compactCurrent.store(true, std::memory_order_release);
    }
    return m_compact;
}

void CShortestPathTree::BuildFrom(int origin)
{
    if (m_complete && m_search.GetOrigin() == origin)
        return;
    m_search.Run(origin, -1, false);
    m_complete = true;
}

void CShortestPathTree::Search(int origin, int target)
{
    if (m_complete && m_search.GetOrigin() == origin)
        return;
    m_search.Run(origin, target, false);
    // The search may have stopped at its target, so a later BuildFrom from this origin must run in
    // full.
    m_complete = false;
}
