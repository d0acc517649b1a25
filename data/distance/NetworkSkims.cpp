/*
 * Turns one search per origin into a row of values, one per destination. The constructor snaps the
 * destinations and keeps their nodes and egress legs; a row method then snaps its origin, runs the
 * search to those nodes and combines the costs it reads with the two legs. The ForEach methods
 * give each worker a search and a row buffer of its own and pass finished rows to a callback,
 * which the matrix methods use to copy rows into place. The destination lists stay unchanged after
 * construction, so workers read them without a lock.
 */
#include "data/distance/NetworkSkims.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "data/SpatialException.h"
#include "data/distance/Network.h"
#include "platform/Executor.h"
#include "platform/System.h"

CNetworkSkims::CNetworkSkims(CNetwork& network, std::vector<double> xs, std::vector<double> ys)
    : m_network(network), m_xs(std::move(xs)), m_ys(std::move(ys))
{
    // Tested on the members, as the parameters have already been moved from.
    if (m_xs.size() != m_ys.size())
        throw CSpatialException("Skims need as many Y coordinates as X coordinates.");
    m_nodes.resize(m_xs.size());
    m_egress.resize(m_xs.size());
    for (std::size_t j = 0; j < m_xs.size(); ++j)
        m_network.SnapToNode(m_xs[j], m_ys[j], m_nodes[j], m_egress[j]);
}

// Snaps the origin first because the lease is taken for its node; the overload snaps again to get
// the access leg. The lease holds the search until the row is filled.
int CNetworkSkims::DistanceRow(double x, double y, bool pathOnly, double* out, int count) const
{
    int origin = -1;
    double access = 0;
    m_network.SnapToNode(x, y, origin, access);
    CNetwork::SearchLease lease(m_network, origin);
    return DistanceRow(lease.Get(), x, y, pathOnly, out, count);
}

int CNetworkSkims::DistanceRow(CCostSearch& search, double x, double y, bool pathOnly, double* out, int count) const
{
    // A count beyond the destinations is cut to their number and a negative one to 0. The
    // threshold below is an integer quotient: with 1000 nodes, 250 destinations or more take the
    // whole tree.
    const int n = std::clamp(count, 0, GetDestinationCount());
    int origin = -1;
    double access = 0;
    m_network.SnapToNode(x, y, origin, access);
    // Run on until each destination's node is labelled: a search that goes
    // on where it stopped gives every node the cost a fresh one gives it.
    // For destinations at a good share of the nodes, the whole tree at once
    // (the same costs, without stopping at each destination).
    if (n >= m_network.GetNodeCount() / 4)
        search.Run(origin, -1, true);
    else
        for (int j = 0; j < n; ++j)
            search.Run(origin, m_nodes[static_cast<std::size_t>(j)], true);
    const double factor = m_network.GetAccessFactor();
    const DistanceFunc measure = m_network.GetNodeSet().GetDistanceFunc();
    int unjoined = 0;
    for (int j = 0; j < n; ++j) {
        const auto k = static_cast<std::size_t>(j);
        const int t = m_nodes[k];
        // Starts at 0 because pathOnly writes it out even when GetCost reports no path.
        double cost = 0;
        const bool reached = search.GetCost(t, cost);
        // A destination on the origin's own node is not counted as unjoined, though it too may
        // take the straight leg below.
        unjoined += !reached && t != origin ? 1 : 0;
        if (pathOnly) {
            out[j] = cost;
        } else if (reached) {
            // For example, an access leg of 2, a path of 10 and an egress leg of 3 give 15.
            out[j] = access + cost + m_egress[k];
        } else {
            // The same node, or a node without a path: straight to that node.
            double nx = 0, ny = 0;
            // The straight leg runs from the origin point itself, not from its node, so the access
            // leg is not added again.
            m_network.GetNodeLocation(t, nx, ny);
            out[j] = factor * std::fabs(measure(x, y, nx, ny)) + m_egress[k];
        }
    }
    return unjoined;
}

void CNetworkSkims::PathNodeCountRow(CPathSearch& search, double x, double y, int* out) const
{
    const int n = GetDestinationCount();
    int origin = -1;
    double access = 0;
    m_network.SnapToNode(x, y, origin, access);
    // A single destination skips the whole tree, as its own run below can stop at that node.
    if (n > 1 && search.LabelsWholeTreesByCost())
        search.Run(origin, -1, true);
    for (int j = 0; j < n; ++j)
        search.Run(origin, m_nodes[static_cast<std::size_t>(j)], true);
    // Path lengths by their predecessors, each node's worked out once.
    std::vector<int> depth(static_cast<std::size_t>(m_network.GetNodeCount()), -1);
    std::vector<int> chain;
    // Seeding the origin with 1 counts it as a node of each path and ends the walks below.
    depth[static_cast<std::size_t>(origin)] = 1;
    for (int j = 0; j < n; ++j) {
        const int t = m_nodes[static_cast<std::size_t>(j)];
        // The origin passes whatever its predecessor and gets its seeded 1. Another node without a
        // predecessor must stop here, or the walk would index depth with a negative number.
        if (t != origin && search.GetPredecessor(t) < 0) {
            out[j] = 0; // no path
            continue;
        }
        int v = t;
        chain.clear();
        // Climbs to the nearest node of known depth, then numbers the chain back down. For a path
        // O-B-C, chain is C, B; B gets 2 and C gets 3. A later destination D behind C climbs one
        // step and gets 4.
        while (depth[static_cast<std::size_t>(v)] < 0) {
            chain.push_back(v);
            v = search.GetPredecessor(v);
        }
        int d = depth[static_cast<std::size_t>(v)];
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            depth[static_cast<std::size_t>(*it)] = ++d;
        out[j] = depth[static_cast<std::size_t>(t)];
    }
}

void CNetworkSkims::DistanceAndPathNodeCountRow(CPathSearch& search, double x, double y, double* distances,
                                                int* counts) const
{
    // Must come first: the costs read below are the labels this call leaves in the search.
    PathNodeCountRow(search, x, y, counts);
    // The search has labelled every destination's node it can reach; its
    // costs are those of the cost search, bit for bit.
    int origin = -1;
    double access = 0;
    m_network.SnapToNode(x, y, origin, access);
    const double factor = m_network.GetAccessFactor();
    const DistanceFunc measure = m_network.GetNodeSet().GetDistanceFunc();
    const int n = GetDestinationCount();
    for (int j = 0; j < n; ++j) {
        const auto k = static_cast<std::size_t>(j);
        const int t = m_nodes[k];
        double cost = 0;
        if (search.GetCost(t, cost)) {
            distances[j] = access + cost + m_egress[k];
        } else {
            double nx = 0, ny = 0;
            m_network.GetNodeLocation(t, nx, ny);
            distances[j] = factor * std::fabs(measure(x, y, nx, ny)) + m_egress[k];
        }
    }
}

// Zero or negative threads mean one per processor. 8 threads for 3 origins give 3, and no origins
// still give 1.
int CNetworkSkims::WorkerCount(int threads, int origins)
{
    const int wanted = threads > 0 ? threads : GetProcessorCount();
    return std::max(1, std::min(wanted, origins));
}

namespace {
// Rows 0 .. origins - 1 on the executor's workers; each worker makes its own
// state when it takes its first row. The first exception stops the others.
template <typename MakeState, typename Work>
void RunRows(int origins, CExecutor& executor, MakeState makeState, Work work)
{
    std::vector<decltype(makeState())> states(static_cast<std::size_t>(executor.Workers()));
    executor.For(origins, [&](int i, int worker) {
        // A worker uses the slot of its own index, and the vector is not resized while rows run,
        // so no lock is needed.
        auto& state = states[static_cast<std::size_t>(worker)];
        if (!state)
            state = makeState();
        work(*state, i);
    });
}
} // namespace

void CNetworkSkims::ForEachDistanceRow(const double* xs, const double* ys, int origins, bool pathOnly,
    CExecutor& executor, const std::function<void(int, const double*)>& consume) const
{
    struct State {
        std::unique_ptr<CNetwork::SearchLease> lease;
        std::vector<double> row;
    };
    const int n = GetDestinationCount();
    RunRows(
        origins, executor,
        [&] {
            auto state = std::make_unique<State>();
            // No origin is named (-1) because the search serves many; DistanceRow passes each
            // row's origin to Run.
            state->lease = std::make_unique<CNetwork::SearchLease>(m_network, -1);
            state->row.resize(static_cast<std::size_t>(n));
            return state;
        },
        [&](State& state, int i) {
            DistanceRow(state.lease->Get(), xs[i], ys[i], pathOnly, state.row.data(), n);
            // The buffer is overwritten by this worker's next origin, so consume must copy what it
            // wants to keep.
            consume(i, state.row.data());
        });
}

void CNetworkSkims::ForEachPathNodeCountRow(const double* xs, const double* ys, int origins, CExecutor& executor,
    const std::function<void(int, const int*)>& consume) const
{
    struct State {
        std::unique_ptr<CPathSearch> search;
        std::vector<int> row;
    };
    const int n = GetDestinationCount();
    RunRows(
        origins, executor,
        [&] {
            auto state = std::make_unique<State>();
            state->search = std::make_unique<CPathSearch>(m_network.GetTree());
            state->row.resize(static_cast<std::size_t>(n));
            return state;
        },
        [&](State& state, int i) {
            PathNodeCountRow(*state.search, xs[i], ys[i], state.row.data());
            consume(i, state.row.data());
        });
}

std::vector<double> CNetworkSkims::Distances(
    const double* xs, const double* ys, int origins, bool pathOnly, CExecutor& executor) const
{
    const auto n = static_cast<std::size_t>(GetDestinationCount());
    // A negative origin count would turn into a huge size, so it is raised to 0 and gives an empty
    // matrix.
    std::vector<double> matrix(static_cast<std::size_t>(std::max(origins, 0)) * n);
    // Row i fills i * n to i * n + n - 1, so with 4 destinations row 2 fills 8 to 11. Rows do not
    // overlap, which lets workers copy at the same time.
    ForEachDistanceRow(xs, ys, origins, pathOnly, executor, [&](int i, const double* row) {
        std::copy(row, row + n, matrix.begin() + static_cast<std::ptrdiff_t>(i * n));
    });
    return matrix;
}

std::vector<int> CNetworkSkims::PathNodeCounts(
    const double* xs, const double* ys, int origins, CExecutor& executor) const
{
    const auto n = static_cast<std::size_t>(GetDestinationCount());
    std::vector<int> matrix(static_cast<std::size_t>(std::max(origins, 0)) * n);
    ForEachPathNodeCountRow(xs, ys, origins, executor,
        [&](int i, const int* row) { std::copy(row, row + n, matrix.begin() + static_cast<std::ptrdiff_t>(i * n)); });
    return matrix;
}
