#pragma once
// All-or-nothing loading of trips onto a street network: each pair's whole
// trip count goes onto every link of its shortest path (the path
// CNetwork::FindPathCached gives), with no capacity restraint.
//
// The pairs are grouped by the node their origin snaps to; the groups run on
// several threads, each thread with one path search of its own over the
// network's links (the network's own tree, which FindPathCached and FindPath
// use, is never touched, so the network may serve other routines at the same
// time). A group's trips are summed per link within the group in record
// order, and the groups' sums are added to the volumes in the order of their
// origin nodes, whichever thread made them: the volumes are the same, bit for
// bit, on any number of threads. No origin-by-node array is held: a thread
// keeps its search, one volume row and the links its group touched.
//
// No Qt here.
#include <functional>
#include <vector>

class CExecutor;
class CNetwork;

struct CTripPair {
    double ox = 0.0, oy = 0.0, dx = 0.0, dy = 0.0;
    double trips = 0.0;
};

// The shortest path of a pair (the nodes and links CNetwork::FindPath gives;
// found false and both empty when there is none) and the pair's
// CNetwork::Distance.
struct CPairPath {
    bool found = false;
    double distance = 0.0;
    std::vector<int> nodes;
    std::vector<int> links;
};

struct CLoadOptions {
    // Called after each group with the number of pairs done so far (pairs
    // with no trips included), from one thread at a time; false stops the
    // loading.
    std::function<bool(long long done)> progress;
    // Pairs whose paths are wanted as well (indices into the pairs, each
    // once), found on the trees the loads search: (*paths)[k] is the path of
    // pair routed[k]. A routed pair is searched even when it loads nothing.
    std::vector<int> routed;
    std::vector<CPairPath>* paths = nullptr;
};

// The path of each pair on the executor's workers, each with a path search
// of its own.
void FindPathsOnNetwork(
    CNetwork& network, const std::vector<CTripPair>& pairs, std::vector<CPairPath>& paths, CExecutor& executor);

// The volumes of links 0 .. linkCount - 1, found on the executor's workers
// (the pairs are snapped and searched there). Pairs with trips of 0 or less, or
// not a number, load nothing; so does a pair whose ends snap to one node,
// and a pair without a path. False when the progress function stopped the
// loading (the volumes are then incomplete). A search's exception stops the
// other threads and is raised again here.
bool LoadTripsOnNetwork(CNetwork& network, int linkCount, const std::vector<CTripPair>& pairs,
    std::vector<double>& volumes, CExecutor& executor, const CLoadOptions& options = CLoadOptions());
