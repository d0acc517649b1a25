/*
 * Measures trip lengths, sorts them into bins and compares an observed with a predicted table,
 * both by length distribution and by their largest links. MakeTripBins turns the longest trip into
 * a bin count and width, or an error text with the count left at 0. CompareTripLengths applies
 * those bins to both tables, so their columns line up, then derives averages, cumulative columns,
 * medians and the test level from them. CompareTopLinks works apart from the bins, on the zone
 * pairs alone. Nothing is kept between calls.
 */
#include "routines/traveldemand/CompareTrips.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>

#include "data/StringUtil.h"

double GreatCircleLength(double x1, double y1, double x2, double y2)
{
    // The factor and the radius the trip tables' lengths have always been
    // measured with (the factor is a little below pi / 180).
    constexpr double kRadians = 0.01745328251994;
    constexpr double kRadius = 6367449.783330617;
    auto longitude = [](double x) {
        // One turn at most is added: -87.5 becomes 272.5, while -400 becomes -40, fails the range
        // test below and stays as it is.
        if (x < 0.0)
            x += 360.0;
        return x >= 0.0 && x <= 360.0 ? x * kRadians : x;
    };
    auto latitude = [](double y) { return y >= -90.0 && y <= 90.0 ? y * kRadians : y; };
    x1 = longitude(x1);
    x2 = longitude(x2);
    y1 = latitude(y1);
    y2 = latitude(y2);
    const double sy = std::sin((y2 - y1) / 2.0), sx = std::sin((x2 - x1) / 2.0);
    const double h = sy * sy + std::cos(y1) * std::cos(y2) * sx * sx;
    // Rounding can lift h just above 1 for opposite points, and asin would then give NaN; the cap
    // prevents that.
    return 2.0 * kRadius * std::asin(std::sqrt(std::min(h, 1.0)));
}

CTripBins MakeTripBins(bool fixedNumber, double number, double width, double longest)
{
    CTripBins bins;
    if (fixedNumber) {
        const double n = std::trunc(number);
        // Written as a negation so that NaN is refused too; 0.9 truncates to 0 and is refused as
        // well.
        if (!(n >= 1.0)) {
            bins.error = Format("ERROR: The number of bins (%g) is less than 1.", number);
            return bins;
        }
        if (n > kMaxTripBins) {
            bins.error = Format("ERROR: The number of bins (%.0f) is more than 1,000,000.", n);
            return bins;
        }
        if (!(longest > 0.0) || !std::isfinite(longest)) {
            bins.error = "ERROR: Every trip has the length 0: a fixed number of bins needs a largest length above 0.";
            return bins;
        }
        bins.count = static_cast<int>(n);
        // The longest trip sits exactly on the last upper edge: 25 bins over a length of 10 are
        // 0.4 wide, and 10 / 0.4 gives index 25, which Histogram puts back into bin 24.
        bins.width = longest / n;
        return bins;
    }
    if (!(width > 0.0) || !std::isfinite(width)) {
        bins.error = Format("ERROR: The bin width (%g) is not greater than 0.", width);
        return bins;
    }
    // The added 1 keeps the longest trip inside the last bin even when it falls on an edge: a
    // width of 0.25 and a longest trip of 1.0 make 5 bins.
    const double n = std::floor(std::max(longest, 0.0) / width) + 1.0;
    // Tested while n is still a double, since a value too large for int must not reach the cast; a
    // NaN fails the test too.
    if (!(n <= kMaxTripBins)) {
        bins.error = Format("ERROR: A bin width of %g makes more than 1,000,000 bins for the longest trip (%g).", width,
                            longest);
        return bins;
    }
    bins.count = static_cast<int>(n);
    bins.width = width;
    return bins;
}

double GroupedMedian(const std::vector<double>& cumulative, double width)
{
    const int n = static_cast<int>(cumulative.size());
    if (n == 0 || !(cumulative[static_cast<std::size_t>(n - 1)] > 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    // C_-1 = 0 at distance 0, C_b at (b + 1) V; k the last index whose C is
    // below one half.
    int k = -1;
    // The column never falls when the proportions are not negative, so the last index below one
    // half is directly followed by the bin that holds the median.
    for (int b = 0; b < n; ++b)
        if (cumulative[static_cast<std::size_t>(b)] < 0.5)
            k = b;
    if (k + 1 >= n)
        return std::numeric_limits<double>::quiet_NaN();
    const double low = k < 0 ? 0.0 : cumulative[static_cast<std::size_t>(k)];
    const double high = cumulative[static_cast<std::size_t>(k + 1)];
    // With cumulative values 0.2, 0.4, 0.8, 1.0 and width 2, k is 1 and the result is (0.1 / 0.4 +
    // 2) * 2 = 4.5. The divisor is above 0 because low is below one half and high is not.
    return ((0.5 - low) / (high - low) + k + 1) * width;
}

// The largest multiple is tried first, so the strictest level reached is returned. With 8 bins the
// critical value is 0.5, and a D of 0.7 passes 0.68 but not 0.815, giving 0.05. As D cannot exceed
// 1, fewer than 3 bins never reach a level.
double KolmogorovSmirnovLevel(double d, double critical)
{
    if (d >= 1.63 * critical)
        return 0.01;
    if (d >= 1.36 * critical)
        return 0.05;
    if (d >= 1.22 * critical)
        return 0.1;
    return -1.0;
}

namespace {
void Histogram(const CTripLengths& table, const CTripBins& bins, std::vector<double>& out)
{
    out.assign(static_cast<std::size_t>(bins.count), 0.0);
    const std::size_t last = static_cast<std::size_t>(bins.count - 1);
    const double inverse = 1.0 / bins.width;
    const std::size_t n = table.lengths.size();
    for (std::size_t r = 0; r < n; ++r) {
        const double position = std::floor(table.lengths[r] * inverse);
        // Lengths at or below 0 go to the first bin and those past the end to the last. The 1e9
        // cap comes before the cast because converting a double too large for the integer type is
        // undefined.
        const std::size_t b = position <= 0.0 ? 0 : std::min(static_cast<std::size_t>(std::min(position, 1e9)), last);
        out[b] += table.trips[r];
    }
    if (table.total != 0.0)
        for (double& v : out)
            v /= table.total;
}

void Cumulate(const std::vector<double>& p, std::vector<double>& c)
{
    c.resize(p.size());
    std::partial_sum(p.begin(), p.end(), c.begin());
}
} // namespace

CTripLengthComparison CompareTripLengths(const CTripLengths& observed, const CTripLengths& predicted, const CTripBins& bins)
{
    CTripLengthComparison r;
    r.binCount = bins.count;
    r.binWidth = bins.width;
    // Bins that could not be made end here: the columns stay empty and the medians keep their 0,
    // not NaN.
    if (bins.count < 1)
        return r;
    Histogram(observed, bins, r.observed);
    Histogram(predicted, bins, r.predicted);
    const double so = std::accumulate(r.observed.begin(), r.observed.end(), 0.0);
    const double sp = std::accumulate(r.predicted.begin(), r.predicted.end(), 0.0);
    // Rescales by the sums actually binned, which need not match the tables' own totals. When
    // either table is empty, neither column is rescaled.
    if (so != 0.0 && sp != 0.0) {
        for (double& v : r.observed)
            v /= so;
        for (double& v : r.predicted)
            v /= sp;
    }
    double minSum = 0.0, maxSum = 0.0;
    for (int b = 0; b < bins.count; ++b) {
        const double o = r.observed[static_cast<std::size_t>(b)], p = r.predicted[static_cast<std::size_t>(b)];
        // Every trip counts with its bin's upper edge, not its own length: halves in the first two
        // bins of width 2 average 0.5 * 2 + 0.5 * 4 = 3.
        const double edge = (b + 1) * bins.width;
        r.observedAverage += edge * o;
        r.predictedAverage += edge * p;
        minSum += std::min(o, p);
        maxSum += std::max(o, p);
    }
    // Equal distributions give 1 and ones that share no bin give 0. Columns 0.6, 0.4 and 0.5, 0.5
    // give 0.9 / 1.1, about 0.82.
    r.coincidence = maxSum != 0.0 ? minSum / maxSum : 0.0;
    Cumulate(r.observed, r.observedCumulative);
    Cumulate(r.predicted, r.predictedCumulative);
    for (int b = 0; b < bins.count; ++b)
        r.ksD = std::max(r.ksD, std::fabs(r.predictedCumulative[static_cast<std::size_t>(b)] -
                                          r.observedCumulative[static_cast<std::size_t>(b)]));
    r.observedMedian = GroupedMedian(r.observedCumulative, bins.width);
    r.predictedMedian = GroupedMedian(r.predictedCumulative, bins.width);
    // The number of bins, not of trips, serves as the sample size, so the choice of bins alters
    // the test's outcome.
    r.criticalD = std::sqrt(2.0 / bins.count);
    r.pValue = KolmogorovSmirnovLevel(r.ksD, r.criticalD);
    return r;
}

std::vector<CLinkComparison> CompareTopLinks(const std::vector<CTripLink>& observed, const std::vector<CTripLink>& predicted,
                                             long long count, double& pseudoChiSquare)
{
    pseudoChiSquare = 0.0;
    std::vector<CLinkComparison> out;
    const std::size_t n = observed.size();
    const std::size_t q = count <= 0 ? 0 : static_cast<std::size_t>(std::min<long long>(count, static_cast<long long>(n)));
    if (q == 0)
        return out;
    // The q largest, largest first; equal counts keep their table order.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t {0});
    // The index breaks ties, which makes the order total: the selection below then picks the same
    // links on each run, although nth_element is not stable.
    auto larger = [&observed](std::size_t a, std::size_t b) {
        return observed[a].trips > observed[b].trips || (observed[a].trips == observed[b].trips && a < b);
    };
    if (q < n)
        std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(q), order.end(), larger);
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(q), larger);
    order.resize(q);
    // Those q pairs by their zones (texts with their case), each predicted
    // link looked up among them: the first predicted record of a pair counts.
    std::vector<std::size_t> byZones(q);
    // byZones holds ranks into order, not indexes into observed, so found and seen are indexed by
    // rank too.
    std::iota(byZones.begin(), byZones.end(), std::size_t {0});
    auto zonesOf = [&observed, &order](std::size_t k) -> const CTripLink& { return observed[order[k]]; };
    auto before = [](const CTripLink& a, const CTripLink& b) {
        const int c = a.origin.compare(b.origin);
        return c != 0 ? c < 0 : a.destination < b.destination;
    };
    std::sort(byZones.begin(), byZones.end(),
              [&](std::size_t a, std::size_t b) { return before(zonesOf(a), zonesOf(b)); });
    std::vector<double> found(q, 0.0);
    std::vector<char> seen(q, 0);
    std::size_t left = q;
    for (const CTripLink& p : predicted) {
        // equal_range calls the comparison with the link on either side; the type of x tells which
        // argument is the link and which a rank.
        auto range = std::equal_range(byZones.begin(), byZones.end(), p, [&](const auto& x, const auto& y) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, CTripLink>)
                return before(x, zonesOf(y));
            else
                return before(zonesOf(x), y);
        });
        // A pair listed twice among the compared links fills both ranks from the same predicted
        // record. The seen flag, not a nonzero count, marks a match, because a first record with 0
        // trips must also hold.
        for (auto it = range.first; it != range.second; ++it)
            if (!seen[*it]) {
                seen[*it] = 1;
                found[*it] = p.trips;
                --left;
            }
        if (left == 0)
            break;
    }
    out.reserve(q);
    for (std::size_t k = 0; k < q; ++k) {
        const CTripLink& o = observed[order[k]];
        out.push_back({o.origin, o.destination, o.trips, found[k]});
    }
    // Links with 0 observed trips would divide by 0 and are left out of the sum; 10 observed
    // against 7 predicted adds 9 / 10 = 0.9.
    for (const CLinkComparison& link : out)
        if (link.observed != 0.0)
            pseudoChiSquare += (link.observed - link.predicted) * (link.observed - link.predicted) / link.observed;
    return out;
}
