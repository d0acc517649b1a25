#pragma once
// The diagnostics of a planned regression, before any model is fitted: the
// range of every variable, the skewness and dispersion of the dependent
// variable, its spatial autocorrelation (Moran's I over inverse-distance
// weights), distance-decay coefficients suited to the data's spacing, and the
// pseudo-tolerances of the independent variables. The routines of the
// trip-generation and Regression I pages share this core: they read the data,
// fold the distance rows of their data set into CDiagnosticsRowSums as the
// rows arrive, and write the report once both are done.
#include <string>
#include <vector>

class CExecutor;

class CMutex;

// What the diagnostics read: the dBase table, its variables, and the Primary
// File page's X and Y columns with their missing-value rules (a record whose
// X or Y fails its rule is no point of the data set, so no record here).
struct CVariableDiagnosticsInput {
    std::string dataFile;
    std::string dependent;
    std::vector<std::string> independents;
    std::string xColumn;
    std::string yColumn;
    std::string xRule = "<None>";
    std::string yRule = "<None>";
};

// The valid records' values in file order.
struct CDiagnosticsData {
    std::vector<double> y;
    // One array of y.size() values per independent variable, in page order.
    std::vector<std::vector<double>> x;
    // The valid records (the records of the file less the deleted ones and
    // those left out for a missing location or value).
    int records = 0;
    int Count() const { return static_cast<int>(y.size()); }
};

// Reads the table under the lock (held only while reading; none: no lock)
// with the regressions' reader, the dependent taken as read. False with the
// failure's lines ("Data file is empty.", the table that cannot be opened,
// "No selected field.", the two lines of non-numerical values, "No valid
// records."). The
// lines " DepVar: ..." and " N: ..." are added to `lines` once every record
// is read.
bool ReadDiagnosticsData(const CVariableDiagnosticsInput& input, CDiagnosticsData& data,
    std::vector<std::string>& lines, std::vector<std::string>& failure, CMutex* lock);

// The running sums of the Moran and nearest-neighbour parts, kept per row
// (so rows may arrive in any order and on any thread, each row writing only
// its own entries) and added in row order at the end: the totals never
// depend on the number of workers.
class CDiagnosticsRowSums {
public:
    struct Totals {
        double zz = 0.0;     // sum of (y - mean)^2
        double s0 = 0.0;     // sum of w_ij
        double w2 = 0.0;     // sum of w_ij^2
        double c = 0.0;      // sum of w_ij z_i z_j
        double rows2 = 0.0;  // sum over rows of (row sum)^2
        double nearest = 0.0; // sum of nearest-neighbour distances
    };

    // For n rows of the dependent values (their mean taken here).
    void Reset(const std::vector<double>& y);
    // Row i of the distances from point i to every point (n values). Rows
    // outside 0..n-1 or of another length are ignored.
    void AddRow(int i, const double* distances, int count);
    Totals Combine() const;
    int Rows() const { return static_cast<int>(m_z.size()); }

private:
    std::vector<double> m_z;
    std::vector<Totals> m_rows;
};

// The pieces of the figures.
struct CSkewness {
    double g = 0.0, ses = 0.0, z = 0.0, p = 1.0, ratio = 0.0;
};
struct CMoranDiagnostic {
    double i = 0.0, expected = 0.0, variance = 0.0, z = 0.0, p = 0.0;
};

// A variable's smallest and largest value.
struct CDiagnosticsRange {
    double min = 0.0, max = 0.0;
};

// Every number of the diagnostics of the data read and the rows' totals.
struct CDiagnosticsFigures {
    // The dependent variable's range, then each independent variable's.
    std::vector<CDiagnosticsRange> ranges;
    // A dependent value below 0: nothing after the ranges is computed.
    bool negativeDependent = false;
    // The sum of the dependent values.
    double total = 0.0;
    CSkewness skewness;
    // The table has locations (the rows' totals): Moran's I and the mean
    // nearest-neighbour distance are computed.
    bool spatial = false;
    CMoranDiagnostic moran;
    double meanNearest = 0.0;
    // The pseudo-tolerance of each independent variable, in page order.
    std::vector<double> tolerances;
};

// The figures of the data and the totals (none: a table without locations).
// The least-squares step of the pseudo-tolerances may throw (a singular
// matrix); its work files are made under the lock in a folder of their own
// and removed whichever way the step ends (its records converted on the
// executor's workers).
CDiagnosticsFigures DiagnosticsFigures(const CVariableDiagnosticsInput& input, const CDiagnosticsData& data,
    const CDiagnosticsRowSums::Totals* totals, CExecutor& executor, CMutex* lock);

// The report's lines from the figures of the data and the primary data set's
// data unit (0 degrees: distances in metres). A negative dependent value
// ends it with an empty line and "    Error! Dependent variable can't be
// negative." after the ranges and the skewness heading.
std::vector<std::string> DiagnosticsReport(const CVariableDiagnosticsInput& input, const CDiagnosticsData& data,
    const CDiagnosticsFigures& figures, int dataUnit);

// The report of the Regression I page's diagnostics: the ranges, the sample
// warnings, the skewness test with its advice (every band above 0.05 is not
// significant), Moran's I and the alpha table (figures without locations:
// the spatial sections are skipped with one line), the pseudo-tolerances
// (none without independent variables) and, for two or more, the
// multicollinearity verdict. A negative dependent value ends it after the
// ranges.
std::vector<std::string> RegressionDiagnosticsReport(const CVariableDiagnosticsInput& input,
    const CDiagnosticsData& data, const CDiagnosticsFigures& figures, int dataUnit);

// The alpha section of both reports: the heading, the mean nearest-neighbour
// distance in miles, feet, kilometres and metres (data unit 0: the distance
// in metres), and the alphas of the negative exponential whose weight is
// 0.9, 0.75 and 0.5 at that distance.
std::vector<std::string> AlphaTableLines(double meanNearest, int dataUnit);

// The two-tailed normal band of a skewness z: 1.0 below 1.6449, then 0.1,
// 0.05, 0.01 below 1.959963, 2.575831, 3.29056, else 0.001.
double SkewnessBand(double z);

// The tests of the figures.
CSkewness SkewnessTest(const std::vector<double>& y);
// Moran's I with w = 1/d (symmetric): S1 = 2 sum w^2, S2 = 4 sum (row sum)^2.
CMoranDiagnostic MoranDiagnostic(const CDiagnosticsRowSums::Totals& totals, int n);
// 1 - R^2 of each independent variable on the others (1 for a single one).
std::vector<double> PseudoTolerances(
    const CVariableDiagnosticsInput& input, const CDiagnosticsData& data, CExecutor& executor, CMutex* lock);
// The verdict on the smallest pseudo-tolerance t of two or more variables:
// t >= 0.95 none, 0.8 to below 0.95 possible, 0.7 to below 0.8 probable,
// below 0.7 definite (the last two advise removing a variable).
std::vector<std::string> MulticollinearityVerdict(double t);
