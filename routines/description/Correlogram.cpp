/*
 * Turns histograms of point pairs by distance bin into the reported values of a correlogram.
 * Histograms are filled with Add, combined with Merge and then read by MoranBands, GearyBands or
 * GetisOrdBands. The first two share Ratios, which takes its sums from Bands, while the third
 * accumulates its own terms and pair counts.
 */
#include "routines/description/Correlogram.h"

#include <algorithm>
#include <cmath>

#include "data/StringUtil.h"

CBinSums::CBinSums(int intervals)
{
    // One bin more than there are intervals, for the pairs at distance 0: 10 intervals give 11
    // bins. A negative number counts as 0, so bin 0 exists in any case.
    const std::size_t size = static_cast<std::size_t>(std::max(intervals, 0) + 1);
    term.assign(size, 0.0);
    weight.assign(size, 0.0);
    count.assign(size, 0);
}

void CBinSums::Merge(const CBinSums& other)
{
    // Stops at the shorter of the two histograms; the bins must have been cut with the same width
    // for the sums to mean anything.
    for (std::size_t b = 0; b < term.size() && b < other.term.size(); ++b) {
        term[b] += other.term[b];
        weight[b] += other.weight[b];
        count[b] += other.count[b];
    }
}

void CBinSums::Clear()
{
    // Zeroes the values but keeps the number of bins, so the histogram can be filled again at
    // once.
    std::fill(term.begin(), term.end(), 0.0);
    std::fill(weight.begin(), weight.end(), 0.0);
    std::fill(count.begin(), count.end(), 0);
}

namespace {
// Term and weight sums of each band in the mode, and the first reported bin.
void Bands(const CBinSums& bins, bool individual, std::vector<double>& terms, std::vector<double>& weights,
           int& first)
{
    const int n = bins.Intervals();
    terms.assign(static_cast<std::size_t>(n + 1), 0.0);
    weights.assign(static_cast<std::size_t>(n + 1), 0.0);
    if (individual) {
        for (int k = 0; k <= n; ++k) {
            terms[static_cast<std::size_t>(k)] = bins.term[static_cast<std::size_t>(k)];
            weights[static_cast<std::size_t>(k)] = bins.weight[static_cast<std::size_t>(k)];
        }
        // Bin 0 always goes into band 1, terms and weights alike.
        if (n >= 1) {
            // Moving bin 0 instead of copying it keeps its pairs from counting twice: weights 4
            // and 6 in bins 0 and 1 become 0 and 10.
            terms[1] += terms[0];
            weights[1] += weights[0];
            terms[0] = weights[0] = 0.0;
        }
        first = 1;
        return;
    }
    // Running sums, so band k includes all lower bins: weights 4, 6, 5 become 4, 10, 15.
    double t = 0.0, w = 0.0;
    for (int k = 0; k <= n; ++k) {
        t += bins.term[static_cast<std::size_t>(k)];
        w += bins.weight[static_cast<std::size_t>(k)];
        terms[static_cast<std::size_t>(k)] = t;
        weights[static_cast<std::size_t>(k)] = w;
    }
    // A thin bin 0 is not reported; band 1 holds its pairs already.
    first = bins.count[0] < 20 ? 1 : 0;
    // Cleared only after the running sums are complete, so the higher bands keep the share of bin
    // 0.
    if (first == 1)
        terms[0] = weights[0] = 0.0;
}

CCorrelogramBands Ratios(const CBinSums& bins, bool individual, double factor)
{
    std::vector<double> terms, weights;
    CCorrelogramBands out;
    Bands(bins, individual, terms, weights, out.firstBin);
    out.value.assign(terms.size(), 0.0);
    // Starts at the first reported band, which leaves those below it at 0. The factor is 1 for
    // Moran and 2 for Geary, whose formula has a 2 in the denominator.
    for (std::size_t k = static_cast<std::size_t>(out.firstBin); k < terms.size(); ++k)
        out.value[k] = weights[k] == 0.0 ? 0.0 : terms[k] / (factor * weights[k]);
    return out;
}
} // namespace

CCorrelogramBands MoranBands(const CBinSums& bins, bool individual)
{
    return Ratios(bins, individual, 1.0);
}

CCorrelogramBands GearyBands(const CBinSums& bins, bool individual)
{
    return Ratios(bins, individual, 2.0);
}

CGetisOrdBands GetisOrdBands(const CBinSums& bins, double szz, std::int64_t pairs)
{
    const int n = bins.Intervals();
    CGetisOrdBands out;
    out.g.assign(static_cast<std::size_t>(n + 1), 0.0);
    out.expected.assign(static_cast<std::size_t>(n + 1), 0.0);
    double swzz = 0.0;
    std::int64_t within = 0;
    for (int k = 0; k <= n; ++k) {
        swzz += bins.term[static_cast<std::size_t>(k)];
        within += bins.count[static_cast<std::size_t>(k)];
        // Bin 0 is not reported, but its terms and pairs have been added above and so count in
        // each later band.
        if (k == 0)
            continue;
        // With counts 2, 4 and 6 out of 12 pairs, the expected values of bands 1 and 2 are 6 / 12
        // = 0.5 and 12 / 12 = 1.
        out.g[static_cast<std::size_t>(k)] = szz == 0.0 ? 0.0 : swzz / szz;
        out.expected[static_cast<std::size_t>(k)] =
            pairs == 0 ? 0.0 : static_cast<double>(within) / static_cast<double>(pairs);
    }
    return out;
}

std::optional<std::string> CheckIntervals(int intervals)
{
    if (intervals >= 1)
        return std::nullopt;
    return Format("the number of distance intervals must be 1 or more (it is %d).", intervals);
}
