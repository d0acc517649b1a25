#pragma once
// The computations of the Bayesian journey-to-crime routines: the observed
// origin-destination trips (distinct origins, trips sorted by destination,
// the matching destination of an incident), the filter tables, the decay
// surfaces over the reference grid, their normalising and peaks, the sixteen
// likely-origin recipes and the diagnostics over solved cases.
//
// The decay values of the origins are the same for every offender, so one
// pass over the cells evaluates the decay function once per cell and
// distinct origin and forms P(O) once and each offender's P(O|Jtc) from the
// origins its incidents' trips came from.
//
// No Qt here.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "data/DataPoint.h"
#include "platform/StringTrim.h"
#include "routines/interpolation/BayesMethod.h"

class CDecayFunction;
class CExecutor;
class CPointSet;

// Runs body(begin, end) over the ranges of 0..count-1 on the executor's
// workers (the calling thread one of them).
void BayesParallelRanges(int count, CExecutor& executor, const std::function<void(int begin, int end)>& body);

// Locations with a value each (origins with their trips, filter points with
// their intensities, incidents with weight 1).
struct CBayesPoints {
    std::vector<double> x, y, value;
    int Count() const { return static_cast<int>(x.size()); }
    void Add(double px, double py, double v)
    {
        x.push_back(px);
        y.push_back(py);
        value.push_back(v);
    }
};

struct CBayesTrip {
    std::string originId;
    double trips = 0.0;
    double originX = 0.0, originY = 0.0, destX = 0.0, destY = 0.0;
    int origin = -1; // index of its distinct origin
};

// The column names of the trip table (the destination ID is not read).
struct CBayesTripColumns {
    std::string originId, originX, originY, destX, destY, trips;
};

struct CBayesTripTable {
    // The distinct origins in ascending byte order of their IDs, each at the
    // first of its trips in that order, W2 = the sum of their trips.
    std::vector<std::string> originIds;
    CBayesPoints origins; // value = W2
    // The trips sorted by destination X, then Y.
    std::vector<CBayesTrip> byDestination;

    // The trips of the matching destination of (x, y): the first trip whose
    // destination is (x, y), else the nearest destination (the first of equal
    // ones in destination order); [first, last) in byDestination.
    void MatchDestination(double x, double y, DistanceFunc distance, int& first, int& last) const;
    // Adds the trips of the matching destination of each location to w1 (M values).
    void Accumulate(std::span<const double> xs, std::span<const double> ys, DistanceFunc distance,
                    std::vector<double>& w1) const;
};

// The distinct origins and the trips sorted by destination, from the trips
// in table order.
void BuildBayesTripTable(std::vector<CBayesTrip> trips, CBayesTripTable& table);
// Reads the trip table; false with the message the report shows.
bool ReadBayesTrips(const std::string& file, const CBayesTripColumns& columns, CBayesTripTable& table,
                    std::string& message);
// Reads filter table `which` (0 or 1): every record's X, Y and intensity.
bool ReadBayesFilter(int which, const std::string& file, const std::string& xName, const std::string& yName,
                     const std::string& intensityName, CBayesPoints& points, std::string& message);

// Divides by the sum when it is not 0.
void BayesNormalise(std::span<double> surface);
// Divides by the sum while the sum is not 0 and differs from 1 by 1e-6 or more.
void BayesRenormalise(std::span<double> surface);
// The first cell with the largest value; 0 for an empty or all-equal surface.
int BayesPeak(std::span<const double> surface);
// W = W * X, then normalised.
void BayesMultiply(std::span<double> w, std::span<const double> x);
// In the cells where mask is not 0: W = W / mask (divide) or W = W * x; the
// sum over those cells divides them when it is not 0; other cells keep
// their value.
void BayesDivideWhere(std::span<double> w, std::span<const double> mask);
void BayesMultiplyWhere(std::span<double> w, std::span<const double> x, std::span<const double> mask);

// The grid cells as plain coordinates, with the grid's distance function.
struct CBayesGrid {
    std::vector<double> x, y;
    DistanceFunc distance = nullptr;
    int Count() const { return static_cast<int>(x.size()); }
    static CBayesGrid From(const CPointSet& grid);
};

// surface[c] = the sum over the points j of f(d(c, j)) * value[j] (weighted)
// or of f(d(c, j)) (not weighted).
void BayesDecaySurface(const CBayesGrid& grid, const CBayesPoints& points, bool weighted, const CDecayFunction& f,
    std::vector<double>& surface, CExecutor& executor);

// --- the likely origin of one offender --------------------------------------

// Method names as the report shows them ("Unknown" for another index).
const char* BayesMethodName(BayesMethod method);
bool BayesMethodNeedsTrips(BayesMethod method);
bool BayesMethodNeedsJtc(BayesMethod method);
// Whether the method multiplies by filter F1 (which 0) or F2 (which 1).
bool BayesMethodNeedsFilter(BayesMethod method, int which);

struct CLikelyOriginInput {
    BayesMethod method = BayesMethod::Jtc;
    double jtcWeight = 0.5, odWeight = 0.5;
    const CBayesGrid* grid = nullptr;
    const CDecayFunction* function = nullptr;
    CBayesPoints incidents;
    const CBayesTripTable* trips = nullptr; // methods that need them
    std::vector<double> w1;                 // the accumulator, M values
    const CBayesPoints* filter[2] = {nullptr, nullptr};
};

struct CLikelyOriginResult {
    std::vector<double> surface; // the renormalised result
    int peak = -1;               // from 0
    int stages = 0;              // passes of rows over the cells
};

// The method's recipe stage by stage; `stageEnded(k)` is called as stage k
// (1-based) ends.
// The cells are computed on the executor's workers.
CLikelyOriginResult ComputeLikelyOrigin(
    const CLikelyOriginInput& in, CExecutor& executor, const std::function<void(int)>& stageEnded = {});

// --- the diagnostics over solved cases --------------------------------------

// The surfaces of the diagnostics, in the order of the per-offender lists.
enum : int {
    BJ_JTC = 0,
    BJ_OJTC,
    BJ_O,
    BJ_RISK,
    BJ_AVERAGE,
    BJ_PRODUCT,
    BJ_JTC_F,
    BJ_OJTC_F,
    BJ_O_F,
    BJ_RISK_F,
    BJ_PRODUCT_F,
    BJ_SURFACES
};
// The distance list: the surfaces' peaks with the Cmd after the product.
enum : int { BJ_DIST_CMD = 6, BJ_DISTANCES = 12 };

struct CBayesOffenders {
    std::vector<std::string> ids;     // distinct, ascending byte order
    std::vector<int> first, count;    // their incidents in `incidents`
    CBayesPoints incidents;           // grouped by offender
    std::vector<double> homeX, homeY; // the residence of each offender
    int Count() const { return static_cast<int>(ids.size()); }
};

// Groups incidents (x, y, origin x, origin y, id) by ID in ascending byte order.
CBayesOffenders GroupBayesOffenders(std::span<const double> x, std::span<const double> y,
                                    std::span<const double> originX, std::span<const double> originY,
                                    std::span<const std::string> ids);

struct CBayesSummary {
    std::vector<double> mean, median, deviation;
};

struct CDiagnosticsInput {
    const CBayesGrid* grid = nullptr;
    const CDecayFunction* function = nullptr;
    const CBayesOffenders* offenders = nullptr;
    const CBayesTripTable* trips = nullptr;
    DistanceFunc distance = nullptr; // the calibration set's
    double outputFactor = 1.0;       // data units in one output unit
    const CBayesPoints* filter[2] = {nullptr, nullptr};
    // Forms P(O|Jtc) from the literal K x M origin set (the check of the
    // shared pass).
    bool literal = false;
};

struct CDiagnosticsResult {
    int filters = 0; // 0, 1 (F1) or 2 (F1*F2)
    int cells = 0;
    // Per offender: residence cell, values at it, percentiles, distances.
    std::vector<int> homeCell;
    std::vector<std::vector<double>> value, percentile, distance; // [k][list]
    // The peaks of each surface per offender [k][surface].
    std::vector<std::vector<int>> peak;
    CBayesSummary values, percentiles, distances;
    double highest[9] = {}, lowest[9] = {}, closest[10] = {};
    // The phase surfaces (normalised), K x N: P(Jtc), P(O|Jtc); P(O), F1
    // and F2 (N each, the same for every offender).
    std::vector<std::vector<double>> jtc, ojtc;
    std::vector<double> o, f1, f2;
};

// The cells and offenders are computed on the executor's workers.
CDiagnosticsResult ComputeBayesDiagnostics(
    const CDiagnosticsInput& in, CExecutor& executor, const std::function<void(int)>& phaseEnded = {});

// The residence cell of (x, y).
int BayesResidenceCell(const CBayesGrid& grid, double x, double y);
// The centre of minimum distance of points [first, first + count).
void BayesCentreOfMinimumDistance(const CBayesPoints& points, int first, int count, DistanceFunc distance, double& cx,
                                  double& cy);
// Median and sample standard deviation as the report takes them.
double BayesMedian(std::vector<double> values);
double BayesDeviation(std::span<const double> values, double mean);
// The share of a contest: entries sorted (descending or ascending), the
// leading ties share one point; adds to tally.
void BayesContest(std::span<const double> entries, bool highest, double* tally);
