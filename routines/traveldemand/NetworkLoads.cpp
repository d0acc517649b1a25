#include "routines/traveldemand/NetworkLoads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "data/distance/Network.h"
#include "data/distance/ShortestPathTree.h"
#include "platform/Executor.h"

namespace {
struct Snapped {
    int origin;
    int destination;
    int record;
    int route; // the slot of its path, or -1
};

// The pairs that load or whose paths are wanted (routeOf: a slot per pair, or
// empty), snapped, by origin node and then record order. Chunks of records
// are snapped side by side, each put in order of its origin nodes (record
// order kept) and cut into runs of one origin; a run then goes after the
// same origin's runs of the chunks before it.
std::vector<Snapped> SnapPairs(
    CNetwork& network, const std::vector<CTripPair>& pairs, const std::vector<int>& routeOf, CExecutor& executor)
{
    constexpr std::size_t kChunk = 4096;
    const std::size_t chunks = (pairs.size() + kChunk - 1) / kChunk;
    struct Run {
        int origin;
        std::size_t count;
        std::size_t at; // where the run goes
    };
    std::vector<std::vector<Snapped>> parts(chunks);
    std::vector<std::vector<Run>> runs(chunks);
    // The last node found at each place, in a small table by the bits of its
    // coordinates, one a worker: a trip table names its zones again and again.
    struct Place {
        std::uint64_t x = 0, y = 0;
        int node = -1;
    };
    std::vector<std::vector<Place>> places(static_cast<std::size_t>(std::max(1, executor.Workers())));
    executor.For(static_cast<int>(chunks), [&](int c, int worker) {
        std::vector<Place>& known = places[static_cast<std::size_t>(worker)];
        if (known.empty())
            known.resize(4096);
        auto snap = [&](double x, double y) {
            const auto bx = std::bit_cast<std::uint64_t>(x), by = std::bit_cast<std::uint64_t>(y);
            Place& place = known[((bx * 0x9E3779B97F4A7C15ull) ^ (by * 0xC2B2AE3D27D4EB4Full)) >> 52];
            if (place.node < 0 || place.x != bx || place.y != by) {
                double leg = 0;
                network.SnapToNode(x, y, place.node, leg);
                place.x = bx;
                place.y = by;
            }
            return place.node;
        };
        std::vector<Snapped>& part = parts[static_cast<std::size_t>(c)];
        const std::size_t first = static_cast<std::size_t>(c) * kChunk;
        const std::size_t last = std::min(pairs.size(), first + kChunk);
        part.reserve(last - first);
        for (std::size_t r = first; r < last; ++r) {
            const CTripPair& p = pairs[r];
            const int route = routeOf.empty() ? -1 : routeOf[r];
            if (!(p.trips > 0.0) && route < 0)
                continue;
            Snapped s {};
            s.record = static_cast<int>(r);
            s.route = route;
            // The same origin as the pair before it: the same node.
            const CTripPair* before = part.empty() ? nullptr : &pairs[static_cast<std::size_t>(part.back().record)];
            s.origin = before && before->ox == p.ox && before->oy == p.oy ? part.back().origin : snap(p.ox, p.oy);
            s.destination = snap(p.dx, p.dy);
            part.push_back(s);
        }
        auto byOrigin = [](const Snapped& a, const Snapped& b) { return a.origin < b.origin; };
        if (!std::is_sorted(part.begin(), part.end(), byOrigin))
            std::stable_sort(part.begin(), part.end(), byOrigin);
        std::vector<Run>& own = runs[static_cast<std::size_t>(c)];
        for (const Snapped& s : part) {
            if (own.empty() || own.back().origin != s.origin)
                own.push_back(Run {s.origin, 0, 0});
            ++own.back().count;
        }
    });
    // Where each origin's pairs begin, and each run within them.
    std::vector<std::size_t> at(static_cast<std::size_t>(network.GetNodeCount()) + 1, 0);
    for (const std::vector<Run>& own : runs)
        for (const Run& run : own)
            at[static_cast<std::size_t>(run.origin) + 1] += run.count;
    for (std::size_t k = 1; k < at.size(); ++k)
        at[k] += at[k - 1];
    const std::size_t total = at.back();
    for (std::vector<Run>& own : runs)
        for (Run& run : own) {
            run.at = at[static_cast<std::size_t>(run.origin)];
            at[static_cast<std::size_t>(run.origin)] += run.count;
        }
    std::vector<Snapped> sorted(total);
    executor.For(static_cast<int>(chunks), [&](int c) {
        auto from = parts[static_cast<std::size_t>(c)].begin();
        for (const Run& run : runs[static_cast<std::size_t>(c)]) {
            std::copy(from, from + static_cast<std::ptrdiff_t>(run.count),
                sorted.begin() + static_cast<std::ptrdiff_t>(run.at));
            from += static_cast<std::ptrdiff_t>(run.count);
        }
    });
    return sorted;
}

// The path of a pair from a search run from its origin's node s until its
// destination's node t is labelled.
void RecordPath(const CNetwork& network, const CPathSearch& search, const CTripPair& p, int s, int t, CPairPath& out)
{
    out.distance = network.DistanceFromSearch(p.ox, p.oy, p.dx, p.dy, search);
    out.nodes = search.GetPath(t);
    if (out.nodes.empty() || out.nodes.front() != s || out.nodes.back() != t) {
        out.nodes.clear();
        return;
    }
    out.links = search.GetLinks(t, static_cast<int>(out.nodes.size()) - 1);
    out.found = true;
}

// What one group adds: (link, sum of its trips) in the order the links were
// first reached.
using GroupSums = std::vector<std::pair<int, double>>;
} // namespace

bool LoadTripsOnNetwork(CNetwork& network, int linkCount, const std::vector<CTripPair>& pairs,
    std::vector<double>& volumes, CExecutor& executor, const CLoadOptions& options)
{
    volumes.assign(static_cast<std::size_t>(std::max(0, linkCount)), 0.0);
    const int cores = std::max(1, executor.Workers());
    std::vector<int> routeOf;
    if (options.paths) {
        options.paths->assign(options.routed.size(), CPairPath());
        routeOf.assign(pairs.size(), -1);
        for (std::size_t k = 0; k < options.routed.size(); ++k) {
            const int pair = options.routed[k];
            if (pair < 0 || static_cast<std::size_t>(pair) >= pairs.size())
                throw std::out_of_range("LoadTripsOnNetwork: a routed pair that is not one of the pairs");
            routeOf[static_cast<std::size_t>(pair)] = static_cast<int>(k);
        }
    }
    const std::vector<Snapped> snapped = SnapPairs(network, pairs, routeOf, executor);
    const long long skipped = static_cast<long long>(pairs.size() - snapped.size());

    // Groups: [starts[g], starts[g + 1]) share an origin node.
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < snapped.size(); ++k)
        if (k == 0 || snapped[k].origin != snapped[k - 1].origin)
            starts.push_back(k);
    const int groups = static_cast<int>(starts.size());
    starts.push_back(snapped.size());
    if (groups == 0) {
        if (options.progress && !options.progress(static_cast<long long>(pairs.size())))
            return false;
        return true;
    }
    const int workers = std::max(1, std::min(cores, groups));
    // A worker runs at most this far ahead of the groups already added, so
    // that the sums waiting to be added stay few.
    const int window = 4 * workers;

    std::mutex guard;
    std::condition_variable added;
    int nextGroup = 0;
    int addedGroups = 0;
    long long done = skipped;
    bool stop = false;
    bool adding = false; // a worker is adding groups to the volumes
    std::exception_ptr failure;
    std::map<int, GroupSums> waiting;
    std::vector<GroupSums> spare; // added groups' sums, emptied, for reuse

    const CShortestPathTree& tree = network.GetTree();
    auto body = [&] {
        try {
            CPathSearch search(tree);
            std::vector<double> row(volumes.size(), 0.0);
            std::vector<int> touched;
            GroupSums sums;
            for (;;) {
                int g = 0;
                {
                    std::unique_lock<std::mutex> lock(guard);
                    added.wait(lock, [&] { return stop || nextGroup >= groups || nextGroup < addedGroups + window; });
                    if (stop || nextGroup >= groups)
                        return;
                    g = nextGroup++;
                    if (sums.capacity() == 0 && !spare.empty()) {
                        sums = std::move(spare.back());
                        spare.pop_back();
                    }
                }
                const std::size_t first = starts[static_cast<std::size_t>(g)];
                const std::size_t last = starts[static_cast<std::size_t>(g) + 1];
                const int origin = snapped[first].origin;
                touched.clear();
                // Many destinations: the whole tree at once, where it is
                // labelled from its costs.
                if (last - first > 1 && search.LabelsWholeTreesByCost())
                    search.Run(origin, -1, true);
                for (std::size_t k = first; k < last; ++k) {
                    const Snapped& pair = snapped[k];
                    const int target = pair.destination;
                    const CTripPair& p = pairs[static_cast<std::size_t>(pair.record)];
                    if (target != origin || pair.route >= 0)
                        search.Run(origin, target, true);
                    if (pair.route >= 0)
                        RecordPath(
                            network, search, p, origin, target, (*options.paths)[static_cast<std::size_t>(pair.route)]);
                    // One node: no link; a routed pair may load nothing.
                    const double t = p.trips;
                    if (target == origin || !(t > 0.0) || search.GetPredecessor(target) < 0)
                        continue;
                    search.ForEachLinkBack(target, [&](int link) {
                        if (link >= 0 && link < linkCount) {
                            double& cell = row[static_cast<std::size_t>(link)];
                            if (cell == 0.0)
                                touched.push_back(link);
                            cell += t;
                        }
                    });
                }
                sums.clear();
                sums.reserve(touched.size());
                for (int link : touched) {
                    sums.emplace_back(link, row[static_cast<std::size_t>(link)]);
                    row[static_cast<std::size_t>(link)] = 0.0;
                }
                std::unique_lock<std::mutex> lock(guard);
                if (stop)
                    return;
                waiting.emplace(g, std::move(sums));
                sums = GroupSums();
                // One worker at a time adds the groups in order, outside the
                // lock, so that the others take their next groups meanwhile;
                // a group that waits for its turn is taken by the adder.
                if (adding)
                    continue;
                adding = true;
                for (auto it = waiting.find(addedGroups); it != waiting.end(); it = waiting.find(addedGroups)) {
                    GroupSums next = std::move(it->second);
                    waiting.erase(it);
                    lock.unlock();
                    for (const auto& [link, sum] : next)
                        volumes[static_cast<std::size_t>(link)] += sum;
                    next.clear();
                    lock.lock();
                    spare.push_back(std::move(next));
                    done += static_cast<long long>(starts[static_cast<std::size_t>(addedGroups) + 1]
                        - starts[static_cast<std::size_t>(addedGroups)]);
                    ++addedGroups;
                    added.notify_all();
                    if (stop)
                        break;
                    if (options.progress && !options.progress(done)) {
                        stop = true;
                        break;
                    }
                }
                adding = false;
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(guard);
            if (!failure)
                failure = std::current_exception();
            stop = true;
            added.notify_all();
        }
    };
    executor.For(workers, [&](int) { body(); });
    if (failure)
        std::rethrow_exception(failure);
    return !stop;
}

void FindPathsOnNetwork(
    CNetwork& network, const std::vector<CTripPair>& pairs, std::vector<CPairPath>& paths, CExecutor& executor)
{
    paths.assign(pairs.size(), CPairPath());
    const CShortestPathTree& tree = network.GetTree();
    // Each worker's search, made when it takes its first pair.
    std::vector<std::unique_ptr<CPathSearch>> searches(static_cast<std::size_t>(executor.Workers()));
    executor.For(static_cast<int>(pairs.size()), [&](int task, int worker) {
        std::unique_ptr<CPathSearch>& own = searches[static_cast<std::size_t>(worker)];
        if (!own)
            own = std::make_unique<CPathSearch>(tree);
        CPathSearch& search = *own;
        const auto k = static_cast<std::size_t>(task);
        const CTripPair& p = pairs[k];
        int s = -1, t = -1;
        double leg = 0;
        network.SnapToNode(p.ox, p.oy, s, leg);
        network.SnapToNode(p.dx, p.dy, t, leg);
        // A search from the same origin goes on where it stopped; a whole
        // tree labelled by costs costs less than most searches that stop at
        // their target.
        if (search.LabelsWholeTreesByCost())
            search.Run(s, -1, true);
        search.Run(s, t, true);
        RecordPath(network, search, p, s, t, paths[k]);
    });
}
