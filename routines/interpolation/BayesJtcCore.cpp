/*
 * Turns incident points, origin-destination trips and up to two weighted filters into surfaces
 * over a grid that are scaled to sum to 1. ReadBayesTrips sorts the trips into a table, Accumulate
 * converts incidents into one weight per trip origin, and BayesDecaySurface spreads weighted
 * points over the cells. ComputeLikelyOrigin then combines such surfaces by the chosen method,
 * while ComputeBayesDiagnostics scores a whole family of them against the known home of each
 * offender. Accumulate must run before ComputeLikelyOrigin for methods using P(O|Jtc), because
 * that function takes the weights as input. Parallel blocks write to separate cells or offenders,
 * so they share no lock.
 */
#include "routines/interpolation/BayesJtcCore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "platform/StringTrim.h"
#include "routines/common/DecayFunction.h"

// Splits [0, count) into consecutive half-open blocks and gives each to the executor. The body may
// run on several blocks at once, so it must write only to elements of its own range and keep its
// scratch buffers local.
void BayesParallelRanges(int count, CExecutor& executor, const std::function<void(int begin, int end)>& body)
{
    if (count <= 0)
        return;
    // Blocks small enough to share the work evenly, large enough to keep the
    // hand-out cheap.
    const int threads = executor.Workers();
    // Aims at about eight blocks per worker, between 1 and 64 items each. For example, 1000 items
    // on 4 workers give 1000 / 32 + 1 = 32 items per block.
    const int block = std::max(1, std::min(64, count / (threads * 8) + 1));
    // The block count is rounded up and the last block is cut at count. With 1000 items in blocks
    // of 32 there are 32 blocks, and the last one covers 992 to 999.
    executor.For((count + block - 1) / block, [&](int k) { body(k * block, std::min(count, (k + 1) * block)); });
}

// --- trips -----------------------------------------------------------------------

void CBayesTripTable::MatchDestination(double x, double y, DistanceFunc distance, int& first, int& last) const
{
    // Finds the destination nearest to (x, y) and returns all trips to it as the half-open range
    // [first, last). An empty table gives 0, 0, so a caller's loop does nothing. The method relies
    // on byDestination being sorted by X and then Y, which keeps trips with equal destinations
    // adjacent.
    first = last = 0;
    const int n = static_cast<int>(byDestination.size());
    if (n == 0)
        return;
    // Starts from the first destination; if it already lies at distance 0, the scan is skipped.
    int candidate = 0;
    double best = distance(x, y, byDestination[0].destX, byDestination[0].destY);
    if (best != 0.0) {
        double prevX = byDestination[0].destX, prevY = byDestination[0].destY;
        for (int i = 1; i < n; ++i) {
            const CBayesTrip& t = byDestination[static_cast<std::size_t>(i)];
            // Repeats of the previous destination are passed over, so the distance is computed
            // once per run of equal coordinates. It also means that candidate is the first index
            // of its run.
            if (t.destX == prevX && t.destY == prevY)
                continue;
            prevX = t.destX;
            prevY = t.destY;
            // Identical coordinates end the search without a distance call.
            if (t.destX == x && t.destY == y) {
                candidate = i;
                break;
            }
            const double d = distance(x, y, t.destX, t.destY);
            // The strict comparison keeps the earlier destination when two are equally near.
            if (d < best) {
                best = d;
                candidate = i;
                if (d == 0.0)
                    break;
            }
        }
    }
    first = candidate;
    last = candidate + 1;
    const CBayesTrip& c = byDestination[static_cast<std::size_t>(candidate)];
    // Extends the range forward only, since candidate is where its run starts. With destinations
    // at X 1, 1, 4 on one Y and plane distance, a point at X 2 gives [0, 2) and a point at X 3
    // gives [2, 3).
    while (last < n && byDestination[static_cast<std::size_t>(last)].destX == c.destX &&
           byDestination[static_cast<std::size_t>(last)].destY == c.destY)
        ++last;
}

// Builds one weight per distinct origin: each incident is matched to its nearest destination, and
// the trips ending there are added to their origins. Incidents that match the same destination add
// its trips again each time. The result has the length and order of originIds, and ys must be as
// long as xs.
void CBayesTripTable::Accumulate(std::span<const double> xs, std::span<const double> ys, DistanceFunc distance,
                                 std::vector<double>& w1) const
{
    w1.assign(originIds.size(), 0.0);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        int first = 0, last = 0;
        MatchDestination(xs[i], ys[i], distance, first, last);
        for (int t = first; t < last; ++t) {
            const CBayesTrip& trip = byDestination[static_cast<std::size_t>(t)];
            // An origin index below 0 marks a trip tied to no origin; BuildBayesTripTable gives
            // every trip an index of 0 or more.
            if (trip.origin >= 0)
                w1[static_cast<std::size_t>(trip.origin)] += trip.trips;
        }
    }
}

namespace {
// Looks a column up by its trimmed name. An empty name gives -1, and the readers below treat any
// negative index as a missing column.
int Field(const CDbfFile& dbf, const std::string& name)
{
    return name.empty() ? -1 : dbf.FindField(TrimWhitespace(name));
}

double ReadNumber(CDbfFile& dbf, int record, int field)
{
    return field < 0 ? 0.0 : dbf.ReadDouble(record, field);
}
} // namespace

// Loads the trips table from a dBase file. On failure it returns false with the reason in message
// and leaves the table empty; on success message is not touched. All six columns are required,
// even though ReadNumber would accept a missing one as 0.
bool ReadBayesTrips(const std::string& file, const CBayesTripColumns& columns, CBayesTripTable& table,
                    std::string& message)
{
    table = CBayesTripTable();
    if (TrimWhitespace(file).empty()) {
        message = "ERROR: Observed orgin-destination trips file is not specified.";
        return false;
    }
    CDbfFile dbf;
    if (!dbf.Open(TrimWhitespace(file), true)) {
        message = "ERROR: Observed orgin-destination trips file '" + TrimWhitespace(file) +
                  "' cannot be read: " + dbf.GetErrorText();
        return false;
    }
    if (dbf.GetRecordCount() <= 0) {
        message = "ERROR: Observed orgin-destination trips file is empty.";
        return false;
    }
    const int id = Field(dbf, columns.originId), ox = Field(dbf, columns.originX), oy = Field(dbf, columns.originY),
              dx = Field(dbf, columns.destX), dy = Field(dbf, columns.destY), tr = Field(dbf, columns.trips);
    if (id < 0 || ox < 0 || oy < 0 || dx < 0 || dy < 0 || tr < 0) {
        message = "ERROR: Observed orgin-destination trips file '" + TrimWhitespace(file) +
                  "' lacks one of the columns chosen for it.";
        return false;
    }
    std::vector<CBayesTrip> trips;
    trips.reserve(static_cast<std::size_t>(dbf.GetRecordCount()));
    for (int r = 0; r < dbf.GetRecordCount(); ++r) {
        CBayesTrip t;
        // IDs are trimmed before grouping, so padding in the file does not split one origin into
        // two.
        t.originId = TrimWhitespace(dbf.ReadText(r, id));
        t.trips = ReadNumber(dbf, r, tr);
        t.originX = ReadNumber(dbf, r, ox);
        t.originY = ReadNumber(dbf, r, oy);
        t.destX = ReadNumber(dbf, r, dx);
        t.destY = ReadNumber(dbf, r, dy);
        trips.push_back(std::move(t));
    }
    dbf.Close();
    BuildBayesTripTable(std::move(trips), table);
    return true;
}

// Groups the trips by origin, then orders them by destination for MatchDestination. It takes the
// vector by value because it sorts and rewrites it. Trips A at (1, 1) with 3, B with 2 and A at
// (9, 9) with 4 give origins A and B, with A placed at (1, 1) and a value of 7.
void BuildBayesTripTable(std::vector<CBayesTrip> trips, CBayesTripTable& table)
{
    table = CBayesTripTable();
    // Distinct origins in byte order of their IDs.
    std::stable_sort(trips.begin(), trips.end(),
                     [](const CBayesTrip& a, const CBayesTrip& b) { return a.originId < b.originId; });
    for (CBayesTrip& t : trips) {
        // A new origin starts whenever the ID changes, which works only because equal IDs are
        // adjacent after the sort. Since that sort is stable, the origin takes the coordinates of
        // its first record in input order.
        if (table.originIds.empty() || table.originIds.back() != t.originId) {
            table.originIds.push_back(t.originId);
            table.origins.Add(t.originX, t.originY, 0.0);
        }
        // The index refers to originIds and not to a position among the trips, so it stays valid
        // through the second sort.
        t.origin = static_cast<int>(table.originIds.size()) - 1;
        table.origins.value.back() += t.trips;
    }
    // Equal destinations must end up next to each other here, because MatchDestination returns
    // them as a single range.
    std::stable_sort(trips.begin(), trips.end(), [](const CBayesTrip& a, const CBayesTrip& b) {
        return a.destX < b.destX || (a.destX == b.destX && a.destY < b.destY);
    });
    table.byDestination = std::move(trips);
}

// Loads the points and intensities of one filter. The value of which only picks the label used in
// messages: 0 is "Filter 1" and any other value is "Filter 2". On failure the points are left
// empty and message holds the reason.
bool ReadBayesFilter(int which, const std::string& file, const std::string& xName, const std::string& yName,
                     const std::string& intensityName, CBayesPoints& points, std::string& message)
{
    points = CBayesPoints();
    const std::string label = which == 0 ? "Filter 1" : "Filter 2";
    if (TrimWhitespace(file).empty()) {
        message = "ERROR: " + label + " file is not specified.";
        return false;
    }
    CDbfFile dbf;
    if (!dbf.Open(TrimWhitespace(file), true)) {
        message = "ERROR: " + label + " file '" + TrimWhitespace(file) + "' cannot be read: " + dbf.GetErrorText();
        return false;
    }
    if (dbf.GetRecordCount() <= 0) {
        message = "ERROR: " + label + " file is empty.";
        return false;
    }
    const int fx = Field(dbf, xName), fy = Field(dbf, yName), fi = Field(dbf, intensityName);
    if (fx < 0 || fy < 0 || fi < 0) {
        message = "ERROR: " + label + " file '" + TrimWhitespace(file) + "' lacks its X, Y or intensity column.";
        return false;
    }
    for (int r = 0; r < dbf.GetRecordCount(); ++r)
        points.Add(dbf.ReadDouble(r, fx), dbf.ReadDouble(r, fy), dbf.ReadDouble(r, fi));
    return true;
}

// --- surfaces ----------------------------------------------------------------------

void BayesNormalise(std::span<double> s)
{
    double sum = 0.0;
    for (double v : s)
        sum += v;
    // A surface whose sum is 0 is left as it is, which avoids dividing by zero.
    if (sum != 0.0)
        for (double& v : s)
            v /= sum;
}

// Repeats the division until the sum is within 1e-6 of 1, so rounding left by one pass can be
// corrected by the next. A zero sum returns at once, and the limit of 100 passes ends the loop
// even if the sum never settles.
void BayesRenormalise(std::span<double> s)
{
    for (int pass = 0; pass < 100; ++pass) {
        double sum = 0.0;
        for (double v : s)
            sum += v;
        if (sum == 0.0 || std::fabs(sum - 1.0) < 1e-6)
            return;
        for (double& v : s)
            v /= sum;
    }
}

// Returns the index of the highest value; the strict comparison gives ties to the lowest index. An
// empty span also gives 0, so callers have to check for that case themselves.
int BayesPeak(std::span<const double> s)
{
    int peak = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i] > s[static_cast<std::size_t>(peak)])
            peak = static_cast<int>(i);
    return peak;
}

// Multiplies cell by cell and rescales the product to sum to 1. The second span must be at least
// as long as w.
void BayesMultiply(std::span<double> w, std::span<const double> x)
{
    for (std::size_t i = 0; i < w.size(); ++i)
        w[i] *= x[i];
    BayesNormalise(w);
}

// Divides w by mask where mask is not 0 and rescales just those cells to sum to 1; the others keep
// their old value and stay out of the sum. With w 0.2, 0.3, 0.5 and mask 0.5, 0, 0.5 the quotients
// are 0.4 and 1.0, so w becomes about 0.286, 0.3, 0.714. The whole surface can therefore sum to
// more than 1 until a later step rescales it.
void BayesDivideWhere(std::span<double> w, std::span<const double> mask)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (mask[i] != 0.0) {
            w[i] /= mask[i];
            sum += w[i];
        }
    if (sum != 0.0)
        for (std::size_t i = 0; i < w.size(); ++i)
            if (mask[i] != 0.0)
                w[i] /= sum;
}

// Works like BayesDivideWhere, but multiplies by x and uses mask only to select cells. Cells with
// a mask of 0 are neither multiplied nor rescaled.
void BayesMultiplyWhere(std::span<double> w, std::span<const double> x, std::span<const double> mask)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (mask[i] != 0.0) {
            w[i] *= x[i];
            sum += w[i];
        }
    if (sum != 0.0)
        for (std::size_t i = 0; i < w.size(); ++i)
            if (mask[i] != 0.0)
                w[i] /= sum;
}

// Copies the coordinates in point order, so a cell index found here, such as a peak, is also the
// index of the point in the source set.
CBayesGrid CBayesGrid::From(const CPointSet& grid)
{
    CBayesGrid g;
    g.distance = grid.GetDistanceFunc();
    g.x.reserve(static_cast<std::size_t>(grid.GetCount()));
    g.y.reserve(static_cast<std::size_t>(grid.GetCount()));
    for (int i = 0; i < grid.GetCount(); ++i) {
        g.x.push_back(grid.GetPoint(i)->x);
        g.y.push_back(grid.GetPoint(i)->y);
    }
    return g;
}

// Computes for each cell the sum of the decay function over its distances to all points. With
// weighted set, each term is multiplied by the value of its point; otherwise the values are
// ignored. The sums are raw, and callers normalise them.
void BayesDecaySurface(const CBayesGrid& grid, const CBayesPoints& points, bool weighted, const CDecayFunction& f,
    std::vector<double>& surface, CExecutor& executor)
{
    surface.assign(static_cast<std::size_t>(grid.Count()), 0.0);
    const int m = points.Count();
    BayesParallelRanges(
        grid.Count(), executor, [&](int begin, int end) {
            // Each block allocates its own buffers, as sharing them would let blocks overwrite
            // each other's distances.
            std::vector<double> d(static_cast<std::size_t>(m)), v(static_cast<std::size_t>(m));
            for (int c = begin; c < end; ++c) {
                for (int j = 0; j < m; ++j)
                    d[static_cast<std::size_t>(j)]
                        = grid.distance(grid.x[static_cast<std::size_t>(c)], grid.y[static_cast<std::size_t>(c)],
                            points.x[static_cast<std::size_t>(j)], points.y[static_cast<std::size_t>(j)]);
                double sum = 0.0;
                if (weighted) {
                    f.Evaluate(static_cast<unsigned>(m), d.data(), v.data());
                    for (int j = 0; j < m; ++j)
                        sum += v[static_cast<std::size_t>(j)] * points.value[static_cast<std::size_t>(j)];
                } else {
                    sum = f.SumLikelihood(static_cast<unsigned>(m), d.data());
                }
                surface[static_cast<std::size_t>(c)] = sum;
            }
        });
}

// --- the likely origin -----------------------------------------------------------------

const char* BayesMethodName(BayesMethod method)
{
    // The texts are indexed by the number of the method, so their order must follow the
    // enumeration. IsBayesMethod is tested first and keeps other values from indexing the table.
    static const char* const names[16] = {"P(Jtc)",
                                          "P(O|Jtc)",
                                          "Average of P(Jtc) & P(O|Jtc)",
                                          "Product of P(Jtc) & P(O|Jtc)",
                                          "P(O)",
                                          "Bayesian Risk",
                                          "P(Jtc)*F1",
                                          "P(O|Jtc)*F1",
                                          "Product of P(Jtc) & P(O|Jtc)*F1",
                                          "Bayesian Risk*F1",
                                          "P(Jtc)*F1*F2",
                                          "P(O|Jtc)*F1*F2",
                                          "Product of P(Jtc) & P(O|Jtc)*F1*F2",
                                          "Bayesian Risk*F1*F2",
                                          "Use F1 estimate only",
                                          "Use F1*F2 estimate only"};
    return IsBayesMethod(method) ? names[static_cast<int>(method)] : "Unknown";
}

// True for the methods whose calculation in ComputeLikelyOrigin uses P(O|Jtc) or P(O), both of
// which are built from the trips table. The two must be kept in step when a method is added.
bool BayesMethodNeedsTrips(BayesMethod method)
{
    using M = BayesMethod;
    switch (method) {
    case M::OriginGivenJtc:
    case M::Average:
    case M::Product:
    case M::Origins:
    case M::BayesianRisk:
    case M::OriginGivenJtcF1:
    case M::ProductF1:
    case M::BayesianRiskF1:
    case M::OriginGivenJtcF1F2:
    case M::ProductF1F2:
    case M::BayesianRiskF1F2:
        return true;
    default: return false;
    }
}

// Lists the exceptions, so any other value counts as needing P(Jtc). That includes F1Only and
// F1F2Only, for which ComputeLikelyOrigin computes it as stage 1 although their surface comes from
// the filters alone.
bool BayesMethodNeedsJtc(BayesMethod method)
{
    using M = BayesMethod;
    return method != M::OriginGivenJtc && method != M::Origins && method != M::OriginGivenJtcF1
        && method != M::OriginGivenJtcF1F2;
}

// Here which is 0 for the first filter and 1 for the second, as in the filter array of the input.
// No method needs the second filter without the first.
bool BayesMethodNeedsFilter(BayesMethod method, int which)
{
    using M = BayesMethod;
    switch (method) {
    case M::JtcF1:
    case M::OriginGivenJtcF1:
    case M::ProductF1:
    case M::BayesianRiskF1:
    case M::F1Only:
        return which == 0;
    case M::JtcF1F2:
    case M::OriginGivenJtcF1F2:
    case M::ProductF1F2:
    case M::BayesianRiskF1F2:
    case M::F1F2Only:
        return which == 0 || which == 1;
    default:
        return false;
    }
}

// Computes the surface of one method and its peak cell. The grid and function must be set, and so
// must the trips and filters that BayesMethodNeedsTrips and BayesMethodNeedsFilter report for the
// method. For P(O|Jtc), w1 must hold one weight per origin of the trips table.
CLikelyOriginResult ComputeLikelyOrigin(
    const CLikelyOriginInput& in, CExecutor& executor, const std::function<void(int)>& stageEnded)
{
    CLikelyOriginResult out;
    const CBayesGrid& grid = *in.grid;
    const CDecayFunction& f = *in.function;
    using M = BayesMethod;
    const BayesMethod method = in.method;
    // Records the last finished stage and reports it if a callback was given. Numbering restarts
    // for each method, so the same stage number can stand for different surfaces.
    auto end = [&](int stage) {
        out.stages = stage;
        if (stageEnded)
            stageEnded(stage);
    };
    std::vector<double> jtc, w, o, f1, f2;
    auto fillJtc = [&] {
        BayesDecaySurface(grid, in.incidents, false, f, jtc, executor);
        BayesNormalise(jtc);
    };
    // P(O|Jtc) uses the origins' positions but weights them by w1. The origins are copied first,
    // so the total trips in the shared table stay intact for P(O).
    auto fillOjtc = [&] {
        CBayesPoints origins = in.trips->origins;
        origins.value = in.w1;
        BayesDecaySurface(grid, origins, true, f, w, executor);
        BayesNormalise(w);
    };
    // P(O) uses the same origins, weighted by their total trips from the whole table and
    // independent of the incidents.
    auto fillO = [&] {
        BayesDecaySurface(grid, in.trips->origins, true, f, o, executor);
        BayesNormalise(o);
    };
    auto fillFilter = [&](int which, std::vector<double>& s) {
        BayesDecaySurface(grid, *in.filter[which], true, f, s, executor);
        BayesNormalise(s);
    };
    // Most methods build their surface in w; those that end with an untouched P(Jtc) or P(O)
    // redirect this pointer instead.
    std::vector<double>* result = &w;
    switch (method) {
    case M::Jtc:
        fillJtc(), end(1);
        result = &jtc;
        break;
    case M::OriginGivenJtc:
        fillOjtc(), end(1);
        break;
    case M::Average:
        // The weighted average of the two normalised surfaces.
        fillJtc(), end(1);
        fillOjtc();
        // The weights need not add up to 1, because the final renormalising corrects the scale.
        // With weights 1 and 3, a cell with 0.2 and 0.4 gets 1.4, and dividing by the total of 4
        // gives 0.35.
        for (std::size_t i = 0; i < w.size(); ++i)
            w[i] = in.jtcWeight * jtc[i] + in.odWeight * w[i];
        end(2);
        break;
    case M::Product:
        fillJtc(), end(1);
        fillOjtc(), BayesMultiply(w, jtc), end(2);
        break;
    case M::Origins:
        fillO(), end(1);
        result = &o;
        break;
    // These five methods share the product of P(Jtc) and P(O|Jtc) as stages 1 and 2. The risk
    // methods then divide by P(O) as stage 3 before any filter, so a filter's stage number is one
    // higher for them than for the plain products.
    case M::BayesianRisk:
    case M::ProductF1:
    case M::BayesianRiskF1:
    case M::ProductF1F2:
    case M::BayesianRiskF1F2:
        fillJtc(), end(1);
        fillOjtc(), BayesMultiply(w, jtc), end(2);
        if (method == M::BayesianRisk || method == M::BayesianRiskF1 || method == M::BayesianRiskF1F2) {
            fillO(), BayesDivideWhere(w, o), end(3);
            if (method == M::BayesianRiskF1 || method == M::BayesianRiskF1F2) {
                // Passing P(O) as the mask limits the first filter to the cells the division
                // changed. The second filter below is applied to every cell.
                fillFilter(0, f1), BayesMultiplyWhere(w, f1, o), end(4);
                if (method == M::BayesianRiskF1F2)
                    fillFilter(1, f2), BayesMultiply(w, f2), end(5);
            }
        } else {
            fillFilter(0, f1), BayesMultiply(w, f1), end(3);
            if (method == M::ProductF1F2)
                fillFilter(1, f2), BayesMultiply(w, f2), end(4);
        }
        break;
    case M::JtcF1:
    case M::JtcF1F2:
        fillJtc(), end(1);
        // Starts from a copy of the filter and multiplies P(Jtc) into it, so jtc itself stays
        // unchanged.
        fillFilter(0, f1), w = f1, BayesMultiply(w, jtc), end(2);
        if (method == M::JtcF1F2)
            fillFilter(1, f2), BayesMultiply(w, f2), end(3);
        break;
    case M::OriginGivenJtcF1:
    case M::OriginGivenJtcF1F2:
        fillOjtc(), end(1);
        fillFilter(0, f1), BayesMultiply(w, f1), end(2);
        if (method == M::OriginGivenJtcF1F2)
            fillFilter(1, f2), BayesMultiply(w, f2), end(3);
        break;
    case M::F1Only:
    case M::F1F2Only:
        fillJtc(), end(1);
        fillFilter(0, f1), w = f1, end(2);
        if (method == M::F1F2Only)
            fillFilter(1, f2), BayesMultiply(w, f2), end(3);
        break;
    // An unknown method returns an empty surface with no stage reported.
    default: return out;
    }
    out.surface = std::move(*result);
    // Needed because the weighted average and the masked steps can leave a total other than 1. The
    // peak is taken afterwards, and an empty surface gives -1 instead of BayesPeak's 0.
    BayesRenormalise(out.surface);
    out.peak = out.surface.empty() ? -1 : BayesPeak(out.surface);
    return out;
}

// --- the diagnostics -------------------------------------------------------------------

CBayesOffenders GroupBayesOffenders(std::span<const double> x, std::span<const double> y,
                                    std::span<const double> originX, std::span<const double> originY,
                                    std::span<const std::string> ids)
{
    // Sorts indexes instead of the five parallel inputs, so those stay unchanged and must all have
    // the length of x. The stable sort keeps each offender's incidents in input order. IDs B, A, B
    // are visited as 1, 0, 2 and give offenders A and B with first 0, 1 and count 1, 2.
    std::vector<std::size_t> order(x.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ids[a] < ids[b]; });
    CBayesOffenders out;
    for (std::size_t i : order) {
        // The home comes from the offender's first record; coordinates in later records of the
        // same ID are not read.
        if (out.ids.empty() || out.ids.back() != ids[i]) {
            out.ids.push_back(ids[i]);
            out.first.push_back(out.incidents.Count());
            out.count.push_back(0);
            out.homeX.push_back(originX[i]);
            out.homeY.push_back(originY[i]);
        }
        out.incidents.Add(x[i], y[i], 1.0);
        ++out.count.back();
    }
    return out;
}

// Returns the cell with exactly the home's coordinates, or else the nearest one, with ties going
// to the lowest index. An empty grid gives -1.
int BayesResidenceCell(const CBayesGrid& grid, double x, double y)
{
    if (grid.Count() == 0)
        return -1;
    if (grid.distance(grid.x[0], grid.y[0], x, y) == 0.0)
        return 0;
    int best = 0;
    double bestDistance = grid.distance(grid.x[0], grid.y[0], x, y);
    for (int c = 0; c < grid.Count(); ++c) {
        const double cx = grid.x[static_cast<std::size_t>(c)], cy = grid.y[static_cast<std::size_t>(c)];
        if (cx == x && cy == y)
            return c;
        const double d = grid.distance(cx, cy, x, y);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

// Approximates the point with the smallest total distance to the given points by Weiszfeld's
// iteration: it starts at their mean and repeatedly takes the mean weighted by inverse distance.
// With plane distance, points at X 0, 0 and 3 on one Y start at 1 and move to 0.6 in the first
// step. A count of 0 or less gives (0, 0).
void BayesCentreOfMinimumDistance(const CBayesPoints& points, int first, int count, DistanceFunc distance, double& cx,
                                  double& cy)
{
    cx = cy = 0.0;
    if (count <= 0)
        return;
    for (int i = first; i < first + count; ++i) {
        cx += points.x[static_cast<std::size_t>(i)];
        cy += points.y[static_cast<std::size_t>(i)];
    }
    cx /= count;
    cy /= count;
    // Starting both changes at the threshold lets the first iteration run. The loop then goes on
    // while either coordinate still moves by 1e-6 or more, for at most 50 rounds.
    double changeX = 1e-6, changeY = 1e-6;
    for (int iteration = 0; iteration < 50 && (changeX >= 1e-6 || changeY >= 1e-6); ++iteration) {
        double sw = 0.0, sx = 0.0, sy = 0.0;
        for (int i = first; i < first + count; ++i) {
            const double px = points.x[static_cast<std::size_t>(i)], py = points.y[static_cast<std::size_t>(i)];
            // The floor of 0.001 caps a weight at 1000, so a centre lying exactly on a point does
            // not divide by zero.
            const double w = 1.0 / std::max(distance(cx, cy, px, py), 0.001);
            sw += w;
            sx += w * px;
            sy += w * py;
        }
        const double nx = sx / sw, ny = sy / sw;
        changeX = std::fabs(nx - cx);
        changeY = std::fabs(ny - cy);
        cx = nx;
        cy = ny;
    }
}

// Takes the values by copy because it sorts them. An even count averages the middle two, so 4, 1,
// 3, 2 gives 2.5; an empty list gives 0.
double BayesMedian(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t k = values.size();
    if (k < 2)
        return values[0];
    if (k % 2 == 1)
        return values[k / 2];
    return (values[k / 2 - 1] + values[k / 2]) * 0.5;
}

// Sample standard deviation with a divisor of n - 1, around a mean supplied by the caller. Fewer
// than two values give 0, which also avoids a zero divisor.
double BayesDeviation(std::span<const double> values, double mean)
{
    if (values.size() < 2)
        return 0.0;
    double sum = 0.0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

// Adds one win to the tally, shared between all entries that equal the best value. Entries 5, 9, 9
// with highest set add 0.5 to slots 1 and 2. The tally is not cleared, so results build up over
// calls, and it needs a slot for each entry.
void BayesContest(std::span<const double> entries, bool highest, double* tally)
{
    if (entries.empty())
        return;
    double best = entries[0];
    for (double v : entries)
        if (highest ? v > best : v < best)
            best = v;
    int tied = 0;
    for (double v : entries)
        if (v == best)
            ++tied;
    // Indexed by the number of tied entries. The rounded shares mean that a three-way tie adds
    // 0.9999 in total, and a tie of seven or more, which the table does not cover, adds nothing.
    static const double shares[7] = {0.0, 1.0, 0.5, 0.3333, 0.25, 0.2, 0.1666};
    if (tied >= 7)
        return;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == best)
            tally[i] += shares[tied];
}

namespace {
// Gives the mean, median and deviation of each column over the rows, with one row per offender.
// Without rows all three are 0. Each row must hold at least the given number of columns.
CBayesSummary Summarise(const std::vector<std::vector<double>>& rows, int columns)
{
    CBayesSummary s;
    const std::size_t k = rows.size();
    for (int c = 0; c < columns; ++c) {
        std::vector<double> column;
        column.reserve(k);
        for (const std::vector<double>& row : rows)
            column.push_back(row[static_cast<std::size_t>(c)]);
        double sum = 0.0;
        for (double v : column)
            sum += v;
        const double mean = k ? sum / static_cast<double>(k) : 0.0;
        s.mean.push_back(mean);
        s.median.push_back(BayesMedian(column));
        s.deviation.push_back(BayesDeviation(column, mean));
    }
    return s;
}

void NormaliseRows(std::vector<std::vector<double>>& rows)
{
    for (std::vector<double>& row : rows)
        BayesNormalise(row);
}
} // namespace

// Builds every surface for every offender, scores each one at the offender's home cell, then runs
// the contests and summaries. It combines surfaces itself instead of calling ComputeLikelyOrigin,
// so that the decay values of a cell can serve all offenders at once.
CDiagnosticsResult ComputeBayesDiagnostics(
    const CDiagnosticsInput& in, CExecutor& executor, const std::function<void(int)>& phaseEnded)
{
    CDiagnosticsResult r;
    const CBayesGrid& grid = *in.grid;
    const CBayesOffenders& off = *in.offenders;
    const CDecayFunction& f = *in.function;
    const CBayesTripTable& trips = *in.trips;
    const int n = grid.Count(), k = off.Count(), m = static_cast<int>(trips.originIds.size());
    const std::size_t un = static_cast<std::size_t>(n);
    r.cells = n;
    // The second filter counts only when the first is present.
    r.filters = in.filter[0] ? (in.filter[1] ? 2 : 1) : 0;
    auto phase = [&](int p) {
        if (phaseEnded)
            phaseEnded(p);
    };

    // Phase 0: P(Jtc) of each offender from its incidents.
    r.jtc.assign(static_cast<std::size_t>(k), std::vector<double>(un, 0.0));
    const int incidents = off.incidents.Count();
    BayesParallelRanges(
        n, executor, [&](int begin, int end) {
            std::vector<double> d(static_cast<std::size_t>(incidents)), v(static_cast<std::size_t>(incidents));
            for (int c = begin; c < end; ++c) {
                const double cx = grid.x[static_cast<std::size_t>(c)], cy = grid.y[static_cast<std::size_t>(c)];
                for (int i = 0; i < incidents; ++i)
                    d[static_cast<std::size_t>(i)] = grid.distance(cx, cy, off.incidents.x[static_cast<std::size_t>(i)],
                        off.incidents.y[static_cast<std::size_t>(i)]);
                // The decay is evaluated once per cell for all incidents, and each offender then
                // adds up its own slice of v. This depends on GroupBayesOffenders storing each
                // offender's incidents contiguously.
                f.Evaluate(static_cast<unsigned>(incidents), d.data(), v.data());
                for (int o = 0; o < k; ++o) {
                    double sum = 0.0;
                    for (int i = off.first[static_cast<std::size_t>(o)];
                         i < off.first[static_cast<std::size_t>(o)] + off.count[static_cast<std::size_t>(o)]; ++i)
                        sum += v[static_cast<std::size_t>(i)];
                    r.jtc[static_cast<std::size_t>(o)][static_cast<std::size_t>(c)] = sum;
                }
            }
        });
    NormaliseRows(r.jtc);
    phase(0);

    // W1 of each offender from its incidents' matching destinations, kept
    // as the origins with a weight.
    std::vector<std::vector<double>> w1(static_cast<std::size_t>(k));
    // Holds just the origins with a non-zero weight as pairs of index and weight, which shortens
    // the sum in every cell for offenders whose incidents match few origins.
    std::vector<std::vector<std::pair<int, double>>> sparse(static_cast<std::size_t>(k));
    for (int o = 0; o < k; ++o) {
        const std::size_t first = static_cast<std::size_t>(off.first[static_cast<std::size_t>(o)]);
        const std::size_t count = static_cast<std::size_t>(off.count[static_cast<std::size_t>(o)]);
        trips.Accumulate(std::span<const double>(off.incidents.x).subspan(first, count),
                         std::span<const double>(off.incidents.y).subspan(first, count), in.distance,
                         w1[static_cast<std::size_t>(o)]);
        for (int j = 0; j < m; ++j)
            if (w1[static_cast<std::size_t>(o)][static_cast<std::size_t>(j)] != 0.0)
                sparse[static_cast<std::size_t>(o)].emplace_back(j, w1[static_cast<std::size_t>(o)][static_cast<std::size_t>(j)]);
    }

    // Phases 1 and 2 in one pass: the decay of every distinct origin once
    // per cell, then P(O) and each offender's P(O|Jtc).
    r.ojtc.assign(static_cast<std::size_t>(k), std::vector<double>(un, 0.0));
    r.o.assign(un, 0.0);
    BayesParallelRanges(
        n, executor, [&](int begin, int end) {
            std::vector<double> d(static_cast<std::size_t>(m)), v(static_cast<std::size_t>(m));
            for (int c = begin; c < end; ++c) {
                const double cx = grid.x[static_cast<std::size_t>(c)], cy = grid.y[static_cast<std::size_t>(c)];
                for (int j = 0; j < m; ++j)
                    d[static_cast<std::size_t>(j)] = grid.distance(cx, cy, trips.origins.x[static_cast<std::size_t>(j)],
                        trips.origins.y[static_cast<std::size_t>(j)]);
                f.Evaluate(static_cast<unsigned>(m), d.data(), v.data());
                double o = 0.0;
                for (int j = 0; j < m; ++j)
                    o += v[static_cast<std::size_t>(j)] * trips.origins.value[static_cast<std::size_t>(j)];
                // P(O) is the same for all offenders, so it is stored once per cell, outside the
                // loop over them.
                r.o[static_cast<std::size_t>(c)] = o;
                for (int of = 0; of < k; ++of) {
                    double sum = 0.0;
                    // The literal branch evaluates the decay again for each offender and sums over
                    // all origins, while the other reuses v and skips zero weights. With finite
                    // decay values the non-zero terms are the same in both.
                    if (in.literal) {
                        // Every origin of the offender's block of the K x M set.
                        std::vector<double> fv(static_cast<std::size_t>(m));
                        f.Evaluate(static_cast<unsigned>(m), d.data(), fv.data());
                        for (int j = 0; j < m; ++j)
                            sum += w1[static_cast<std::size_t>(of)][static_cast<std::size_t>(j)]
                                * fv[static_cast<std::size_t>(j)];
                    } else {
                        for (const auto& [j, weight] : sparse[static_cast<std::size_t>(of)])
                            sum += weight * v[static_cast<std::size_t>(j)];
                    }
                    r.ojtc[static_cast<std::size_t>(of)][static_cast<std::size_t>(c)] = sum;
                }
            }
        });
    NormaliseRows(r.ojtc);
    phase(1);
    BayesNormalise(r.o);
    phase(2);
    if (in.filter[0]) {
        BayesDecaySurface(grid, *in.filter[0], true, f, r.f1, executor);
        BayesNormalise(r.f1);
        phase(3);
        if (in.filter[1]) {
            BayesDecaySurface(grid, *in.filter[1], true, f, r.f2, executor);
            BayesNormalise(r.f2);
            phase(4);
        }
    }
    // The combined filter is not normalised, because each filtered surface is rescaled after it is
    // multiplied in.
    std::vector<double> filter;
    if (r.filters) {
        filter = r.f1;
        if (r.filters == 2)
            for (std::size_t c = 0; c < un; ++c)
                filter[c] *= r.f2[c];
    }

    // The derived surfaces, offender by offender.
    const int surfaces = r.filters ? BJ_SURFACES : BJ_PRODUCT + 1;
    // Rows are sized for all surfaces and start at 0, so without filters the filtered columns stay
    // 0 and the summaries can still read every column.
    r.homeCell.assign(static_cast<std::size_t>(k), 0);
    r.value.assign(static_cast<std::size_t>(k), std::vector<double>(BJ_SURFACES, 0.0));
    r.percentile.assign(static_cast<std::size_t>(k), std::vector<double>(BJ_SURFACES, 0.0));
    r.distance.assign(static_cast<std::size_t>(k), std::vector<double>(BJ_DISTANCES, 0.0));
    r.peak.assign(static_cast<std::size_t>(k), std::vector<int>(BJ_SURFACES, 0));
    BayesParallelRanges(
        k, executor, [&](int begin, int end) {
            // The scratch surfaces are reused for all offenders of a block; each surface that is
            // scored is refilled in full before it is read.
            std::vector<std::vector<double>> s(BJ_SURFACES, std::vector<double>(un, 0.0));
            for (int o = begin; o < end; ++o) {
                const std::vector<double>& jtc = r.jtc[static_cast<std::size_t>(o)];
                const std::vector<double>& ojtc = r.ojtc[static_cast<std::size_t>(o)];
                for (std::size_t c = 0; c < un; ++c) {
                    s[BJ_JTC][c] = jtc[c];
                    s[BJ_OJTC][c] = ojtc[c];
                    s[BJ_O][c] = r.o[c];
                    // Cells where P(O) is 0 get a risk of 0 here, whereas BayesDivideWhere leaves
                    // such cells at their earlier value.
                    s[BJ_RISK][c] = r.o[c] != 0.0 ? jtc[c] * ojtc[c] / r.o[c] : 0.0;
                    s[BJ_PRODUCT][c] = jtc[c] * ojtc[c];
                    s[BJ_AVERAGE][c] = (jtc[c] + ojtc[c]) * 0.5;
                }
                BayesNormalise(s[BJ_RISK]);
                BayesNormalise(s[BJ_PRODUCT]);
                BayesNormalise(s[BJ_AVERAGE]);
                if (r.filters) {
                    // Pairs each surface with its filtered counterpart. The average has none, so
                    // it is scored unfiltered only.
                    const int from[5] = {BJ_JTC, BJ_OJTC, BJ_O, BJ_RISK, BJ_PRODUCT};
                    const int to[5] = {BJ_JTC_F, BJ_OJTC_F, BJ_O_F, BJ_RISK_F, BJ_PRODUCT_F};
                    for (int i = 0; i < 5; ++i) {
                        for (std::size_t c = 0; c < un; ++c)
                            s[static_cast<std::size_t>(to[i])][c] = filter[c] * s[static_cast<std::size_t>(from[i])][c];
                        BayesNormalise(s[static_cast<std::size_t>(to[i])]);
                    }
                }
                const double hx = off.homeX[static_cast<std::size_t>(o)], hy = off.homeY[static_cast<std::size_t>(o)];
                const int home = BayesResidenceCell(grid, hx, hy);
                r.homeCell[static_cast<std::size_t>(o)] = home;
                std::vector<double>& value = r.value[static_cast<std::size_t>(o)];
                std::vector<double>& pct = r.percentile[static_cast<std::size_t>(o)];
                std::vector<double>& dist = r.distance[static_cast<std::size_t>(o)];
                for (int i = 0; i < surfaces; ++i) {
                    const std::vector<double>& surface = s[static_cast<std::size_t>(i)];
                    const double v = surface[static_cast<std::size_t>(home)];
                    value[static_cast<std::size_t>(i)] = v;
                    // The percentile is the share of cells at least as high as the home cell, so
                    // lower is better. The home counts itself, which makes 100 / n the best score.
                    // With cells 0.1, 0.4, 0.3, 0.2 and a home value of 0.3, two of four cells
                    // qualify and the result is 50.
                    int above = 0;
                    for (double x : surface)
                        if (x >= v)
                            ++above;
                    pct[static_cast<std::size_t>(i)] = 100.0 * above / n;
                    const int peak = BayesPeak(surface);
                    r.peak[static_cast<std::size_t>(o)][static_cast<std::size_t>(i)] = peak;
                    // Measured from the offender's actual home and not from the centre of its
                    // cell, then divided by outputFactor, which must not be 0.
                    const double d = in.distance(hx, hy, grid.x[static_cast<std::size_t>(peak)],
                                         grid.y[static_cast<std::size_t>(peak)])
                        / in.outputFactor;
                    // The distance rows have an extra slot at BJ_DIST_CMD for the centre of
                    // minimum distance, so surfaces from that index on move up by one.
                    dist[static_cast<std::size_t>(i < BJ_DIST_CMD ? i : i + 1)] = d;
                }
                double cx = 0.0, cy = 0.0;
                BayesCentreOfMinimumDistance(off.incidents, off.first[static_cast<std::size_t>(o)],
                    off.count[static_cast<std::size_t>(o)], in.distance, cx, cy);
                // This distance depends on the incidents alone and serves as a comparison for the
                // peaks of the surfaces.
                dist[BJ_DIST_CMD] = in.distance(hx, hy, cx, cy) / in.outputFactor;
            }
        });

    // The contests.
    const int valueEntries[9] = {BJ_JTC, BJ_OJTC, BJ_O, BJ_RISK, BJ_PRODUCT, BJ_JTC_F, BJ_OJTC_F, BJ_RISK_F, BJ_PRODUCT_F};
    // The contests use these lists, and a tally slot is the position in the list, not the surface
    // index. BJ_AVERAGE and BJ_O_F do not compete on value or percentile. The distance list
    // includes BJ_DIST_CMD, which is why it has one entry more.
    const int distanceEntries[10] = {0, 1, 2, 3, 5, BJ_DIST_CMD, 7, 8, 10, 11};
    // The unfiltered entries come first in both lists, so a shorter count is enough to leave the
    // filtered ones out.
    const int entries = r.filters ? 9 : 5;
    // Runs serially because all offenders add to the same three tallies.
    for (int o = 0; o < k; ++o) {
        std::vector<double> a, b, c;
        for (int i = 0; i < entries; ++i) {
            a.push_back(r.value[static_cast<std::size_t>(o)][static_cast<std::size_t>(valueEntries[i])]);
            b.push_back(r.percentile[static_cast<std::size_t>(o)][static_cast<std::size_t>(valueEntries[i])]);
        }
        for (int i = 0; i < entries + 1; ++i)
            c.push_back(r.distance[static_cast<std::size_t>(o)][static_cast<std::size_t>(distanceEntries[i])]);
        // The highest value at the home wins the first contest, while the lowest percentile and
        // the shortest distance win the other two.
        BayesContest(a, true, r.highest);
        BayesContest(b, false, r.lowest);
        BayesContest(c, false, r.closest);
    }
    r.values = Summarise(r.value, BJ_SURFACES);
    r.percentiles = Summarise(r.percentile, BJ_SURFACES);
    r.distances = Summarise(r.distance, BJ_DISTANCES);
    return r;
}
