#pragma once
// Street networks. With the network distance type a distance is measured
// along the streets: from the first location to its nearest node (the access
// leg), along the shortest path between the two nodes, and from the last node
// to the second location (the egress leg). CNetworkPointSet collects the
// nodes and edges of a network as it is read and makes the CNetwork, which
// snaps locations to nodes and searches paths.
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/distance/DistanceRow.h"
#include "data/distance/ShortestPathTree.h"
#include "platform/SyncObjects.h"

inline constexpr const char* kNegativeWeightError = "Invalid data: negative network weight!";
inline constexpr const char* kWeightNotANumberError = "Invalid data: network weight is not a number!";
inline constexpr const char* kNodeOutOfRangeError = "Invalid data: network node out of range!";
inline constexpr const char* kAddAfterFinishError = "getOrAddPoint() cannot be called after finishAdd()!";
inline constexpr const char* kFinishTwiceError = "finishAdd() cannot be called more than once!";
inline constexpr const char* kEmptyNetworkError = "Network distance requires a street network: the network has no nodes.";

// Weight mode in which the given edge weights are speeds.
inline constexpr int NETWORK_WEIGHT_SPEED = 2;
// Weight modes in which the given edge weights are travel times and costs.
inline constexpr int NETWORK_WEIGHT_TIME = 1;
inline constexpr int NETWORK_WEIGHT_COST = 3;

class CNetwork : public CNetworkDistanceSource {
public:
    // A network over the node set's nodes (the set is complete and outlives
    // the network), without links; access factor 1.
    explicit CNetwork(const CPointSet& nodeSet);
    ~CNetwork() override;
    CNetwork(const CNetwork&) = delete;
    CNetwork& operator=(const CNetwork&) = delete;

    // Adds the link(s) of an edge by its one-way flags: (0, 0) both ways,
    // (0, 1) from-to only, (1, 0) to-from only, anything else none. Both
    // directions carry the weight and the link id. A negative weight, a weight
    // that is not a number and nodes outside the set are refused
    // (CSpatialException). Edges are added before distances are asked for.
    void AddEdge(int from, int to, double weight, int fromOneWay, int toOneWay, int linkId);
    // Room for that many edges' links.
    void ReserveEdges(std::size_t count) { m_tree->ReserveLinks(2 * count); }

    // The node nearest to the location by the node set's distance function
    // (the first of equal distances in index order) and the access factor
    // times that distance. CSpatialException when the network has no nodes.
    void SnapToNode(double x, double y, int& node, double& distance) const;

    // Access leg + shortest path + egress leg (pathOnly: the path alone).
    // When the second location's node cannot be reached from the first's (or
    // is the same node), the access leg goes straight to that node: access
    // factor x the distance from (x1, y1) to it, plus the egress leg; the path
    // alone is then 0. Safe to call from many threads at once: every call
    // gives what one search at a time gives.
    double Distance(double x1, double y1, double x2, double y2, bool pathOnly) override;
    // What Distance (pathOnly false) gives, read from a path search over the
    // network's tree already run from the first location's node until the
    // second's is labelled (or every reachable node is).
    double DistanceFromSearch(double x1, double y1, double x2, double y2, const CPathSearch& search) const;

    // The nodes from the first location's node to the second's and the link
    // ids between them; false (both empty) when there is no path.
    bool FindPath(double x1, double y1, double x2, double y2, std::vector<int>& nodes, std::vector<int>& links);
    // As FindPath, reusing the origin's node while (x1, y1) stays the same and
    // the whole tree from that node while it stays the same.
    bool FindPathCached(double x1, double y1, double x2, double y2, std::vector<int>& nodes, std::vector<int>& links);
    // Forgets the origin of FindPathCached.
    void ResetOrigin();

    void GetNodeLocation(int node, double& x, double& y) const;
    int GetNodeCount() const { return m_nodeCount; }
    const CPointSet& GetNodeSet() const { return *m_nodeSet; }
    CShortestPathTree& GetTree() { return *m_tree; }

    // The change mark: set by Invalidate, cleared by every edge added.
    void Invalidate();
    bool IsInvalidated() const;

    int GetWeightMode() const { return m_weightMode; }
    void SetWeightMode(int mode) { m_weightMode = mode; }
    double GetAccessFactor() const { return m_accessFactor; }
    void SetAccessFactor(double factor) { m_accessFactor = factor; }

    // A cost search borrowed from the network's pool for as long as the
    // lease lives (the one that last ran from the origin when there is one,
    // so that it goes on from there), given back when done. Distance uses
    // these; so may anyone who runs many searches on several threads.
    class SearchLease;

private:
    struct SnapGrid;

    void RequireNodes() const;
    const SnapGrid* Grid() const;
    void SnapByScan(double x, double y, int& node, double& distance) const;
    // Access leg + path + egress leg, or, when the path did not reach the
    // second location's node t, the straight way to t and the egress leg.
    double JoinLegs(double x1, double y1, int t, double access, double cost, double egress, bool reached) const;
    bool PathTo(int origin, int target, std::vector<int>& nodes, std::vector<int>& links);

    std::unique_ptr<CShortestPathTree> m_tree;
    int m_weightMode = 0;
    double m_accessFactor = 1.0;
    const CPointSet* m_nodeSet;
    int m_nodeCount;
    std::unique_ptr<CMutex> m_lock;
    bool m_changed = false;

    // The origin of FindPathCached.
    bool m_originEmpty = true;
    double m_originX = 0.0, m_originY = 0.0;
    int m_originNode = -1;
    double m_originAccess = 0.0;

    // Node locations and the measure, for snapping.
    DistanceFunc m_distance;
    std::vector<double> m_xs, m_ys;
    std::unique_ptr<CDistanceTargets> m_targets;
    mutable std::once_flag m_gridOnce;
    mutable std::unique_ptr<SnapGrid> m_grid;

    // Searches for Distance (costs only), one per concurrent caller, kept
    // between calls.
    std::mutex m_poolGuard;
    std::vector<std::unique_ptr<CCostSearch>> m_pool;
};

class CNetwork::SearchLease {
public:
    SearchLease(CNetwork& network, int origin);
    ~SearchLease();
    SearchLease(const SearchLease&) = delete;
    SearchLease& operator=(const SearchLease&) = delete;
    CCostSearch& Get();

private:
    CNetwork& m_network;
    std::unique_ptr<CCostSearch> m_search;
};

// The nodes of a street network, collected while its edges are read, and the
// network made from them.
class CNetworkPointSet : public CPointSet {
public:
    // One record per edge when node ids are given: the ids' texts and a mark
    // (the edge's index until BuildLinkTable makes it 1 one-way, 0 two-way).
    struct LinkRecord {
        std::string fromId;
        std::string toId;
        int mark;
    };

    // An empty set measured with the codes (the network distance type is
    // taken as direct: a network's own nodes are not measured through a
    // network). Edge weights are divided by unitDivisor; the access and
    // egress legs are multiplied by accessFactor; weight mode 2 takes given
    // weights as speeds.
    CNetworkPointSet(int coordinateCode, int distanceType, int dataUnit, int weightMode, double unitDivisor,
                     double accessFactor);
    ~CNetworkPointSet() override;

    // The node at the location, added when new. Locations that print alike
    // with "%20.10f,%20.10f" are one node. Refused after finishAdd.
    int getOrAddPoint(double x, double y);

    // What a coordinate prints as with "%.10f", as a number: the coordinate
    // in units of 10^-10 rounded to the nearest (an exact tie to the even
    // one, as printing rounds), with -0 as 0. Only for coordinates below
    // 10^8 in magnitude (false otherwise: the number would not fit, or the
    // coordinate is not finite); every other coordinate prints differently
    // from all of these.
    static bool PrintedUnits(double value, long long& units);
    // An edge weighted by its length: the set's distance between the ends
    // divided by the unit divisor, or, when the weights are travel times or
    // costs (modes 1 and 3), converted as the access legs are (times the
    // access factor), so that paths and legs share one measure.
    void AddEdge(double x1, double y1, double x2, double y2, int fromOneWay, int toOneWay);
    // An edge with a given weight; in weight mode 2 the weight is a speed and
    // becomes length / (speed x unit divisor). The absolute value is kept.
    void AddEdgeWeighted(double x1, double y1, double x2, double y2, double weight, int fromOneWay, int toOneWay);
    // A link without ends (a record with no line): it keeps its place in the
    // link list, so that link i stays record i, and adds nothing to the
    // graph; its ends are -1.
    void AddEmptyLink();
    // Room for that many edges.
    void ReserveEdges(std::size_t count) { m_queue.reserve(count); }
    // Takes the nodes into the set and makes the network with every edge in
    // the order queued (an edge's position is its link id). Once only.
    void finishAdd();
    bool IsFinished() const { return m_finished; }

    // Link table (filled by the network builder when node ids are given).
    void AddLinkRecord(const std::string& fromId, const std::string& toId, int edgeIndex);
    // Marks every record 1 (one-way), then 0 (two-way) for both records of
    // every pair whose ids are swapped copies of each other.
    void BuildLinkTable();
    const std::vector<LinkRecord>& GetLinkTable() const { return m_linkTable; }

    // The drawing shape of an edge read from a line with more points than its
    // two ends: every point but the last, (x, y) pairs, and the number of
    // points of the whole line.
    void AddEdgeShape(const double* points, int pointCount);
    int GetShapeCount() const { return static_cast<int>(m_shapeCounts.size()); }
    int GetShapePointCount(int shape) const { return m_shapeCounts[static_cast<std::size_t>(shape)]; }
    const std::vector<double>& GetShapePoints() const { return m_shapePoints; }
    // The shape of an edge (the one queued last when the shape was added), or
    // -1 for an edge drawn by its two ends alone.
    int GetEdgeShape(int edge) const
    {
        return edge >= 0 && static_cast<std::size_t>(edge) < m_edgeShapes.size() ? m_edgeShapes[static_cast<std::size_t>(edge)] : -1;
    }
    // Where a shape's points begin in GetShapePoints (a point index: its x is
    // at twice that).
    std::size_t GetShapeStart(int shape) const { return m_shapeStarts[static_cast<std::size_t>(shape)]; }

    // The network (none before finishAdd).
    CNetwork* GetNetwork() const { return m_network.get(); }
    int GetEdgeCount() const { return static_cast<int>(m_edgeFrom.size()); }
    // The end nodes of an edge (-1 for an empty link).
    int GetEdgeFrom(int edge) const { return m_edgeFrom[static_cast<std::size_t>(edge)]; }
    int GetEdgeTo(int edge) const { return m_edgeTo[static_cast<std::size_t>(edge)]; }
    int GetWeightMode() const { return m_weightMode; }
    double GetUnitDivisor() const { return m_unitDivisor; }
    double GetAccessFactor() const { return m_accessFactor; }

private:
    struct QueuedEdge {
        int from, to;
        int fromOneWay, toOneWay;
        double weight;
    };
    void Queue(double x1, double y1, double x2, double y2, double weight, int fromOneWay, int toOneWay);

    int m_weightMode;
    double m_unitDivisor;
    double m_accessFactor;
    std::unique_ptr<CNetwork> m_network;
    bool m_finished = false;
    // Nodes by the printed units of their coordinates (open addressing), and
    // by their text for the rare locations outside the units' range.
    struct NodeSlot {
        long long x, y;
        int node; // -1: empty
    };
    int FindOrAddUnits(long long ux, long long uy, double x, double y);
    std::vector<NodeSlot> m_nodeSlots;
    std::size_t m_nodeSlotsUsed = 0;
    std::unordered_map<std::string, int> m_nodeIndex;
    CPointList m_newNodes;
    std::vector<QueuedEdge> m_queue;
    std::vector<int> m_edgeFrom, m_edgeTo;
    std::vector<LinkRecord> m_linkTable;
    std::vector<double> m_shapePoints;
    std::vector<int> m_shapeCounts;
    std::vector<std::size_t> m_shapeStarts;
    std::vector<int> m_edgeShapes;
};
