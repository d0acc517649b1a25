#pragma once
// Skims: network distances from origins to many destinations, one search per
// origin. The destinations are snapped to their nodes once; each origin is
// snapped, one search runs from its node until every destination's node is
// labelled (or nothing more can be), and every destination's value is then
// read off that search:
//  * the distance CNetwork::Distance gives for the pair: access leg, path
//    and egress leg; for a destination on the origin's own node or on a node
//    that cannot be reached, the access leg straight to that node plus the
//    egress leg (pathOnly: the path alone, 0 in those cases);
//  * the number of nodes of the path CNetwork::FindPath gives (1 for the
//    origin's own node, 0 when there is no path), from a search that decides
//    equal costs as FindPath's does.
// Many origins run on an executor's workers, each with a search of its own (cost
// searches borrowed from the network's pool, path searches made per thread);
// the network's own tree, that FindPathCached uses, is never touched.
#include <functional>
#include <vector>

class CExecutor;
class CNetwork;
class CCostSearch;
class CPathSearch;

class CNetworkSkims {
public:
    // The destinations (copied) snapped on the network, whose links are all
    // added and which outlives the skims.
    CNetworkSkims(CNetwork& network, std::vector<double> xs, std::vector<double> ys);

    int GetDestinationCount() const { return static_cast<int>(m_xs.size()); }
    CNetwork& GetNetwork() const { return m_network; }

    // out[j] for the first `count` destinations from (x, y), with a search
    // borrowed from the network's pool or the caller's own. Returns how many
    // of them are on another node than the origin's that no path reaches
    // (their distance is the straight access leg).
    int DistanceRow(double x, double y, bool pathOnly, double* out, int count) const;
    int DistanceRow(CCostSearch& search, double x, double y, bool pathOnly, double* out, int count) const;
    // The node counts of the paths to every destination.
    void PathNodeCountRow(CPathSearch& search, double x, double y, int* out) const;
    // Both from one search: the distances (as DistanceRow, pathOnly false)
    // and the node counts of the paths to every destination.
    void DistanceAndPathNodeCountRow(CPathSearch& search, double x, double y, double* distances, int* counts) const;

    // Every origin's row on the executor's workers (no more of them than
    // there are origins). consume(i, row) is called once per origin,
    // from the worker that made the row, while the row lives; calls for
    // different origins may come at the same time. No matrix is held: a
    // worker keeps one row. An exception of consume or of a search stops the
    // other workers and is raised again here.
    void ForEachDistanceRow(const double* xs, const double* ys, int origins, bool pathOnly, CExecutor& executor,
        const std::function<void(int, const double*)>& consume) const;
    void ForEachPathNodeCountRow(const double* xs, const double* ys, int origins, CExecutor& executor,
        const std::function<void(int, const int*)>& consume) const;

    // The whole origin-by-destination matrices, origin-major.
    std::vector<double> Distances(
        const double* xs, const double* ys, int origins, bool pathOnly, CExecutor& executor) const;
    std::vector<int> PathNodeCounts(const double* xs, const double* ys, int origins, CExecutor& executor) const;

    // The number of workers for `origins` rows when asked for `threads` (0:
    // GetProcessorCount; the rows take an executor's Workers()).
    static int WorkerCount(int threads, int origins);

private:
    CNetwork& m_network;
    std::vector<double> m_xs, m_ys;
    std::vector<int> m_nodes;     // each destination's node
    std::vector<double> m_egress; // and its egress leg
};
