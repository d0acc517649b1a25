#pragma once
// The comparison of an observed and a predicted trip-length distribution:
// the length of a trip record, the bins, the proportions per bin, the
// averages and grouped medians, the coincidence ratio, the
// Kolmogorov-Smirnov test and the comparison of the largest links.
//
// No Qt here.
#include <cstddef>
#include <string>
#include <vector>

// Great-circle length in metres of two points given in decimal degrees
// (longitudes below 0 get 360 added; values inside the ranges are turned into
// radians with the factor 0.01745328251994, others are used as they are).
double GreatCircleLength(double x1, double y1, double x2, double y2);

// How the bins are made from the longest trip.
struct CTripBins {
    int count = 0;
    double width = 0.0;
    // Why no bins could be made (empty: count and width are set).
    std::string error;
};
// The most bins the comparison makes.
inline constexpr double kMaxTripBins = 1000000.0;
// fixed: a number of bins (truncated toward zero) over the longest length;
// otherwise bins of the given width (already in the distance unit).
CTripBins MakeTripBins(bool fixedNumber, double number, double width, double longest);

// One table's trips: the length and the count of every record kept.
struct CTripLengths {
    std::vector<double> lengths;
    std::vector<double> trips;
    double total = 0.0;
};

struct CTripLengthComparison {
    int binCount = 0;
    double binWidth = 0.0;
    // Proportion of each table's trips per bin (each column sums to 1 when
    // its table has trips).
    std::vector<double> observed, predicted;
    // The cumulative proportions, C_b standing at the bin's upper edge.
    std::vector<double> observedCumulative, predictedCumulative;
    double observedAverage = 0.0, predictedAverage = 0.0;
    // Grouped medians; NaN when a table has no trips.
    double observedMedian = 0.0, predictedMedian = 0.0;
    double coincidence = 0.0;
    double ksD = 0.0;
    double criticalD = 0.0;
    // 0.01, 0.05 or 0.1; negative: not significant.
    double pValue = -1.0;
};

// Sorts both tables' trips into the bins and compares the distributions.
CTripLengthComparison CompareTripLengths(const CTripLengths& observed, const CTripLengths& predicted, const CTripBins& bins);

// The grouped median of one column of cumulative proportions (C_b at (b+1)·V):
// interpolated between the last C_k below one half and the next, from 0 at
// distance 0; NaN when every C_b is 0.
double GroupedMedian(const std::vector<double>& cumulative, double width);
// The p-value of D for n bins: 0.01, 0.05, 0.1, or -1 (not significant).
double KolmogorovSmirnovLevel(double d, double critical);

// A link of a trip table: its zones and trips.
struct CTripLink {
    std::string origin, destination;
    double trips = 0.0;
};
struct CLinkComparison {
    std::string origin, destination;
    double observed = 0.0, predicted = 0.0;
};
// Compares the largest `count` observed links (largest first, equal counts in
// table order) with the predicted trips of the same zone pairs (texts with
// their case; the first predicted record of a pair; 0 when the predicted
// table lacks the pair); a negative count compares none. One selection over
// the observed links and one look-up per predicted link among the compared
// pairs: no list is sorted whole. pseudoChiSquare: the sum over compared
// links with observed trips of (observed - predicted)^2 / observed.
std::vector<CLinkComparison> CompareTopLinks(const std::vector<CTripLink>& observed, const std::vector<CTripLink>& predicted,
                                             long long count, double& pseudoChiSquare);
