#pragma once
// Sample summaries, percentiles, standardising and the simple linear regression.
#include <cstdint>
#include <optional>

// ---------------------------------------------------------------- samples

// Median of values[0 .. n-1]: the element at n / 2 after sorting, or with
// average set and n even the mean of the elements at n / 2 - 1 and n / 2.
// Unless sorted says they already are, the middle is found by selection and
// the values may be left reordered (not sorted); a set holding a value that
// is not a number, or both -0 and +0, is sorted as it always was, since only
// a sort decides which of such values ends in the middle. Throws
// CSpatialException for n <= 0.
double Median(double* values, int n, bool average, bool sorted);

// Replaces values by (value - mean) / sd (sample sd, divisor n - 1). For n < 2
// the values are left alone with mean 0 and sd 1; when all values are equal
// (sd 0) they become 0.
void Standardize(double* values, int n, double& mean, double& sd);

// Subtracts the mean (0 for n <= 0) from every value.
void CenterValues(double* values, int n, double& mean);

// Prepares k columns of n values each: mode 1 standardises, mode 2 centres,
// every column (all) or every column but the first; other modes change nothing.
// means[j] and sds[j] are the values removed (0 and 1 for an unchanged column);
// sums[j] is the sum of column j afterwards.
void PrepareColumns(int k, int n, double* const* columns, int mode, bool all,
                    double* sums, double* means, double* sds);

// Running mean and sample sd after the count-th value: for count >= 2 updates
// from the previous mean and sd, for count 1 gives the value and 0, otherwise
// leaves mean and sd alone.
void UpdateMeanSd(double oldMean, double oldSd, double& mean, double& sd, double value, int count);

// Minimum, maximum and mean of values[0 .. n-1]; all 0 for n <= 0.
void MinMaxMean(const double* values, int n, double& min, double& max, double& mean);

// The missing-value mark of the sample summaries.
inline constexpr double kMissingStatistic = -9999.0;

// Mean, sample sd, coefficient of variation (sd / mean), skewness, minimum,
// maximum and percentage of zeros. Values that cannot be computed are
// kMissingStatistic: mean, min and max for n <= 0, sd for n < 2, the
// coefficient when the sd is missing or the mean is 0, and always the skewness.
// The percentage of zeros is 0 for n <= 0.
void SummaryStatistics(int n, const double* values, double& mean, double& sd, double& variation,
                       double& skewness, double& min, double& max, double& percentZeros);

// The 0.5, 2.5, 5, 10, 25, 50, 75, 90, 95, 97.5 and 99.5 percentiles of
// values[0 .. n-1] (elements of the sorted sample at n/200, n/40, n/20, n/10,
// n/4, n/2, n-1-n/4, n-1-n/10, n-1-n/20, n-1-n/40, n-1-n/200). The values are
// not changed; all 0 for n <= 0.
void Percentiles(int n, const double* values, double out[11]);

// A simple regression y = intercept + slope x, in the order the results are
// listed. The confidences are two-tailed p-values with n - 2 degrees of
// freedom; pOfF is the F distribution function at F with 1 and n - 2 degrees
// of freedom.
struct SimpleRegression {
    double intercept = 0.0;
    double slope = 0.0;
    double interceptSe = 0.0;
    double slopeSe = 0.0;
    double interceptT = 0.0;
    double slopeT = 0.0;
    double interceptConfidence = 0.0;
    double slopeConfidence = 0.0;
    double r = 0.0;
    double rSquared = 0.0;
    double totalSS = 0.0;
    double regressionSS = 0.0;
    double residualSS = 0.0;
    double regressionMS = 0.0;
    double residualMS = 0.0;
    double estimateSe = 0.0;
    double F = 0.0;
    double pOfF = 0.0;
    double confidenceOfF = 0.0;
};

// Least-squares regression of y on x (n pairs); none for n < 3. When x or y is
// constant the fit is degenerate: r is 1, standard errors and t values are 0,
// the slope is 1 for constant x and 0 for constant y.
std::optional<SimpleRegression> LinearRegression(const double* x, const double* y, int n);

// Regression of series[1 .. n-1] on series[0 .. n-2]; none for n < 4.
std::optional<SimpleRegression> LagRegression(const double* series, int n);
