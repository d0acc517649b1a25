#pragma once
// The global autocorrelation statistics from their sums: Moran's I with its
// normality and randomisation tests, Geary's C, and the Getis-Ord general G
// with its expectation and variance. The routines gather the sums row by row
// (CalcSapd.h, CalcGetisOrdGG.h); the formulas stand here, apart from the
// threads, so that they are checked on their own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDistanceRow;
class CReportWriter;
class CRowIterator;

// Sums over the rows of the weight source. W and SW run over the pairs
// i < j (half the sums over ordered pairs); D is the sum of the squared
// row totals.
struct CMoranSums {
    double a2 = 0.0; // sum of d_i^2 (d_i = z_i - mean z)
    double a4 = 0.0; // sum of d_i^4
    double sw = 0.0; // sum over i < j of w_ij^2
    double w = 0.0;  // sum over i < j of w_ij
    double n = 0.0;  // sum over i < j of d_i w_ij d_j
    double d = 0.0;  // sum over i of (sum over j of w_ij)^2
};

// The p-values of a normal deviate Z: the normal tail beyond |Z| (one tail)
// and twice it (two tails), as spdep's moran.test gives them (alternative
// "greater" or "less" by the sign of Z, and "two.sided"), and their classes
// as the reports print them (PValueClass of data/statistics/Distributions.h:
// 0.1, 0.05, 0.01, 0.001 or 0.0001 against the rounded normal quantiles; 0
// when not significant at 0.1, printed "n.s."). A Z that is not a number
// has no p-value (NaN) and no class (0).
struct CNormalPValues {
    double oneTail = 0.0;
    double twoTail = 0.0;
    double oneTailClass = 0.0;
    double twoTailClass = 0.0;
};
CNormalPValues NormalPValues(double z);

struct CMoranResult {
    double i = 0.0;
    double expected = 0.0;
    // The variances under normality and randomisation as they enter the Z
    // values: E^2 is not subtracted from either (they are the textbook
    // variances plus E^2).
    double varianceNormal = 0.0;
    double varianceRandom = 0.0;
    double seNormal = 0.0;
    double zNormal = 0.0;
    double zRandom = 0.0;
    // The p-values of zNormal and zRandom (esda's p_norm and p_rand).
    CNormalPValues pNormal;
    CNormalPValues pRandom;
};
CMoranResult ComputeMoran(const CMoranSums& sums, int n);

struct CGearySums {
    double cn = 0.0;  // sum over ordered pairs of w_ij (z_i - z_j)^2
    double s0 = 0.0;  // sum over ordered pairs of w_ij
    double s2 = 0.0;  // sum over ordered pairs of w_ij^2
    double a2 = 0.0;  // sum of d_i^2
    double d = 0.0;   // sum over i of (sum over j of w_ij)^2
};

struct CGearyResult {
    double c = 0.0;
    double adjusted = 0.0; // 1 - C
    double expected = 1.0; // C of a spatially random pattern
    double variance = 0.0;
    double se = 0.0; // sqrt(|variance|)
    double z = 0.0;  // (C - 1) / se
    CNormalPValues p;
};
CGearyResult ComputeGeary(const CGearySums& sums, int n);

// The Getis-Ord general G of one pass: sums over the pairs i != j and the
// neighbour counts of each point as the first point of a pair (row) and as
// the second (column).
struct CGetisOrdSums {
    double swz = 0.0; // sum over neighbour pairs of z_i z_j
    double sz = 0.0;  // sum over all pairs of z_i z_j
    std::vector<std::int64_t> rowCounts;
    std::vector<std::int64_t> columnCounts;
    // The moments of z: sum z, z^2, z^3, z^4.
    double m1 = 0.0, m2 = 0.0, m3 = 0.0, m4 = 0.0;
};

struct CGetisOrdResult {
    double g = 0.0;
    double expected = 0.0;
    double w = 0.0;  // ordered neighbour pairs
    double s1 = 0.0; // 2 W
    double s2 = 0.0; // sum over i of (row count + column count)^2
    double e2 = 0.0; // E(G^2)
    double variance = 0.0;
    double se = 0.0;
    double z = 0.0;  // 0 when not finite
    double difference = 0.0; // G - E(G)
    CNormalPValues p;
};
CGetisOrdResult ComputeGetisOrd(const CGetisOrdSums& sums, int n);

// printf of one value where a not-a-number always prints as "nan" (never
// "-nan").
std::string FormatStatistic(const char* format, double value);
// A report's row of one statistic, formatted so.
void StatisticRow(CReportWriter& report, const char* label, const char* format, double value);

// Row i of a source of rows over n points, and how many of its values belong
// to them (count); a CSpatialException when the source has no such row.
std::unique_ptr<CDistanceRow> PointRow(CRowIterator& rows, int i, int n, int& count);
