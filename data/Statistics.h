#pragma once
// The statistics function library shared by the routines: random deviates,
// sorts and index sorts, critical values and significance classes of the t,
// normal and chi-square distributions, F and t probabilities, a simple linear
// regression, sample summaries and percentiles, and the convergence
// diagnostics of Markov chain Monte Carlo chains.
//
// The functions work on caller-owned arrays of doubles (pointer and count).
// Apart from the shared stream of UniformDeviate / ExponentialDeviate /
// NormalDeviate (guarded by one lock) they keep no state and may be called from
// any thread.
#include <cstdint>
#include <optional>

// ---------------------------------------------------------------- random numbers

// One step of the Park-Miller minimal standard recurrence
// state' = 16807 state mod (2^31 - 1), computed with Schrage's method.
// state must lie in 1 .. 2^31 - 2; so does the result.
long ParkMillerNext(long state);

// Uniform deviate in (0, 1 - 1.2e-7] from the minimal standard generator with
// a Bays-Durham shuffle table of 32 entries. A seed that is not positive (or
// any seed on the very first call) restarts the stream from max(1, -seed).
// The shuffle table is shared by every caller; each draw advances *seed.
double UniformDeviate(long* seed);

// Exponential deviate of mean 1: -ln of a UniformDeviate draw.
double ExponentialDeviate(long* seed);

// Standard normal deviate by the polar method on UniformDeviate: every other
// call returns the value kept from the previous pair. A negative seed drops the
// kept value (and restarts the uniform stream).
double NormalDeviate(long* seed);

// Returns the shared stream of the three functions above to its state before
// the first draw (no shuffle table, no kept normal value).
void ResetDeviateState();

// An independent random stream with its own shuffle table, for the Markov chain
// routines. Each object is used by one thread at a time.
class CRandomGenerator {
public:
    static constexpr int kTableSize = 32;

    explicit CRandomGenerator(long seed = 1) { Seed(seed); }

    // A seed of 0 or less becomes 1; 40 warm-up steps, the last 32 filling the
    // table from its last entry down; the Metropolis state is cleared.
    void Seed(long seed);

    // Uniform deviate in (0, 1 - 1.2e-7].
    double Uniform();

    // Gamma deviate of shape a and rate b (mean a / b, variance a / b^2);
    // 0 when a <= 0 or b <= 0.
    double Gamma(double a, double b);

    // One step of a Metropolis random walk on the exponential density:
    // proposes |state + 2u - 1|, accepts it with probability
    // min(1, exp(state - proposal)) and returns the (new) state.
    double MetropolisStep();

    // The current state of the Metropolis walk.
    double MetropolisState() const { return m_metropolis; }

private:
    long m_last = 0;
    long m_table[kTableSize] = {};
    long m_state = 1;
    double m_metropolis = 0.0;
};

// ---------------------------------------------------------------- sorting

// Sorts values[0 .. n-1] ascending in place (quicksort, middle element as pivot).
void SortDoubles(double* values, int n);

// Sorts values[start .. end] ascending in place.
void QuickSortRange(double* values, int start, int end);

// Sorts values[0 .. n-1] ascending in place by exchanging neighbours.
void BubbleSort(double* values, int n);

// Index sort with 1-based arrays: values[1 .. n] are read and index[1 .. n] is
// filled so that values[index[1]] <= ... <= values[index[n]]. Both arrays hold
// n + 1 entries; entry 0 is not used.
void IndexSort(int n, const double* values, int* index);

// rank[index[j]] = j for j = 1 .. n (1-based arrays of n + 1 entries).
void RankFromIndex(int n, const int* index, int* rank);

// Comparators for std::sort of records, in descending order of one value.
// A record is indexed as an array of doubles whose entry 0 is its header;
// kRecordFirstValue is the first value after the header, kRecordFourthValue
// the record's fourth double.
inline constexpr int kRecordFirstValue = 1;
inline constexpr int kRecordFourthValue = 3;

struct CompareDescendingFirstValue {
    template <class Record>
    bool operator()(const Record& a, const Record& b) const
    {
        return a[kRecordFirstValue] > b[kRecordFirstValue];
    }
};

struct CompareDescendingFourthValue {
    template <class Record>
    bool operator()(const Record& a, const Record& b) const
    {
        return a[kRecordFourthValue] > b[kRecordFourthValue];
    }
};

// ---------------------------------------------------------------- critical values

// Critical value of Student's t for a one-tailed alpha (levels 0.1, 0.05, 0.025,
// 0.01, 0.005, 0.0005; alpha picks the largest level not above it). 0 when
// alpha >= 0.5 or df <= 0; below 0.0005: 3.837170839 down to 0.0001 and
// 4.441562652 below that.
double TCriticalValue(int df, double alpha);

// TCriticalValue(df, alpha / 2).
double TCriticalValueTwoTailed(int df, double alpha);

// Standard normal quantile of the class boundary at or above p
// (3.7190 for p <= 0.0001 down to -3.0902 above 0.99).
double ProbabilityClassValue(double p);

// Two-tailed significance level of a normal z: 1 below 1.6449, then 0.1, 0.05,
// 0.01 and 0.001.
double NormalSignificance(double z);

// Significance level of |z| against the normal thresholds (one- or two-tailed):
// 0.1, 0.05, 0.01, 0.001 or 0.0001; 0 when not significant at 0.1.
double PValueClass(double z, bool oneTailed);

// Significance level of a chi-square value with one degree of freedom: 0.1,
// 0.05, 0.025, 0.01, 0.001, 0.0001 or 0.00001; 0 when not significant at 0.1.
double LookupSortedTable(double x);

// Two-tailed significance class of t with df degrees of freedom: 1 (not
// significant at 0.2), 0.2, 0.1, 0.05, 0.02, 0.01 or 0.001. 1 when df < 1.
double TSignificance(int df, double t);

// Significance class of a chi-square value with k degrees of freedom (k capped
// at 16, below 1 taken as 1): 1, 0.1, 0.05, 0.01, 0.001 or 0.0001.
double DfTableSignificance(int k, double x);

// ---------------------------------------------------------------- distributions

// P(X <= F) for the F distribution with integer degrees of freedom (exact finite
// series). 0 for F <= 0 or degrees of freedom below 1.
double FTailProbability(int df1, int df2, double F);

// P(|T| <= |t|) for Student's t with df degrees of freedom: one minus the
// two-tailed p-value.
double TTwoTailedProbability(int df, double t);

// Standard normal distribution function (absolute error below 1e-7).
double NormalCdf(double x);

// Error function (Abramowitz and Stegun 7.1.26, absolute error below 1.5e-7);
// odd in x.
double Erf(double x);

// ln Gamma(x) for x > 0 (Lanczos series); x is taken in single precision.
double LogGamma(double x);

// exp(x) with the argument limited to -700 .. 700 (0 below -700).
double SafeExp(double x);

// n! (1 for n < 1); saturates at INT32_MAX above 12!, which is the largest
// factorial a 32-bit integer holds.
std::int32_t Factorial(int n);

// ---------------------------------------------------------------- samples

// Median of values[0 .. n-1]: the element at n / 2 after sorting, or with
// average set and n even the mean of the elements at n / 2 - 1 and n / 2.
// The values are sorted in place unless sorted says they already are.
// Throws CSpatialException for n <= 0.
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

// ---------------------------------------------------------------- MCMC diagnostics

// The missing-value mark of the chain diagnostics.
inline constexpr double kMissingDiagnostic = 9999.0;

// Batch-means standard error of the chain's mean (batches of trunc(sqrt(n))
// values). out and the result are kMissingDiagnostic for n < 4.
double BatchMeansError(int n, const double* chain, double& out);

// Scale reduction factor of the chain cut into k batches of trunc(n / k)
// values. out and the result are kMissingDiagnostic when k < 2, a batch holds
// fewer than 2 values or the within-batch variance is 0.
double ScaleReductionFactor(int n, const double* chain, double& out, int k);
