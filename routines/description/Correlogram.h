#pragma once
// The bins of the autocorrelation correlograms (Moran's I, Geary's C and the
// Getis-Ord general G by distance band), apart from the threads that fill
// them: the bin of a pair, a row's histogram by bin, the bands of the
// cumulative and individual modes.
//
// The distance range [0, maximum] is cut into N equal intervals of width
// maximum / N. A pair at distance d belongs to bin 0 when d is 0 and to bin
// min(ceil(d / width), N) otherwise, so bin k (k >= 1) holds the pairs with
// (k - 1) width < d <= k width, and the band up to bin k (cumulative) holds
// every pair with d <= k width.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline int CorrelogramBin(double distance, double width, int intervals)
{
    if (distance == 0.0)
        return 0;
    const double k = __builtin_ceil(distance / width);
    if (!(k < intervals))
        return intervals;
    return k < 1.0 ? 1 : static_cast<int>(k);
}

// Sums by bin: of the terms, of the weights, and the pair counts (64-bit:
// n(n - 1) passes 2^31 above 46,341 points).
struct CBinSums {
    std::vector<double> term;
    std::vector<double> weight;
    std::vector<std::int64_t> count;

    explicit CBinSums(int intervals = 0);
    int Intervals() const { return static_cast<int>(term.size()) - 1; }
    void Add(int bin, double t, double w)
    {
        term[static_cast<std::size_t>(bin)] += t;
        weight[static_cast<std::size_t>(bin)] += w;
        ++count[static_cast<std::size_t>(bin)];
    }
    // Adds another histogram of the same bins.
    void Merge(const CBinSums& other);
    void Clear();
};

// The values of a correlogram by reported bin.
struct CCorrelogramBands {
    int firstBin = 1;           // the first reported bin (0 or 1)
    std::vector<double> value;  // by bin 0..N; bins below firstBin are 0
};

// Moran's I by band from the term sums d_i d_j w / s2 (s2 the population
// variance) and the weight sums. Cumulative: band k takes every pair with
// b <= k; bin 0 is reported unless it holds fewer than 20 pairs (it is then
// simply not reported: band 1 holds its pairs already). Individual: band k
// takes the pairs with b = k, and bin 0 always goes into band 1, terms and
// weights, so band 1 covers 0 <= d <= width. A band without weight is 0.
CCorrelogramBands MoranBands(const CBinSums& bins, bool individual);
// Geary's C by band from the term sums (z_i - z_j)^2 w / s2 (s2 the sample
// variance): sum / (2 weight sum), with the bands of MoranBands.
CCorrelogramBands GearyBands(const CBinSums& bins, bool individual);

// The Getis-Ord general G by band from the sums of z_i z_j over the
// neighbour pairs by bin (term) and their counts: band k holds the pairs
// with b <= k (its test distance is its label k x width), so band N holds
// every pair. szz: the sum of z_i z_j over all ordered pairs i != j
// ((sum z)^2 - sum z^2); pairs: n(n - 1). Bands 1..N are reported; G(B) and
// E(G) are 0 when their denominator is 0.
struct CGetisOrdBands {
    std::vector<double> g;
    std::vector<double> expected;
};
CGetisOrdBands GetisOrdBands(const CBinSums& bins, double szz, std::int64_t pairs);

// The number of intervals is usable (1 or more); otherwise the text of the
// report's error line.
std::optional<std::string> CheckIntervals(int intervals);
