#pragma once
// The computations behind the centrographic routines of the Spatial
// Distribution page, kept apart from the routine threads so that they can be
// checked on their own: the mean centre with its spreads and means, the
// centre of minimum distance, the median centre, directional means and their
// triangulation, and the layer outputs the routines write to.
//
// Every point weighs weight x intensity unless said otherwise. Values that
// cannot be computed (a sum of weights too small for its degrees of freedom,
// a geometric mean over coordinates of both signs, a sum of reciprocals of
// zero) are left empty rather than set to an infinity or NaN.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/calc/OutputSelection.h"

class CBearingIterator;
class CFileOutput;
class CPointSet;

// Called after each of the 100 blocks a pass over the points is cut into.
using StepFunction = std::function<void()>;

// Why a geometric mean has no value.
enum class GeometricMeanState { Defined, MixedSigns, NoWeight };

struct CMcsdStatistics {
    int count = 0;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    double meanX = 0.0, meanY = 0.0;
    double sumWeights = 0.0; // W from the mean
    double passWeights = 0.0; // Sw, summed in the pass
    // sqrt(Sxx / (W - 1)), sqrt(Syy / (W - 1)); empty when W <= 1.
    std::optional<double> sdX, sdY;
    std::optional<double> geometricX, geometricY;
    GeometricMeanState geometricStateX = GeometricMeanState::Defined;
    GeometricMeanState geometricStateY = GeometricMeanState::Defined;
    // Sw / sum(w / v); empty when no point adds to the sum or it is 0.
    std::optional<double> harmonicX, harmonicY;
    // sqrt(sum w d^2 / (W - 2)) in the set's measurement; empty when W <= 2.
    std::optional<double> standardDistance;
};

// One pass over the set after its weighted mean; scale multiplies the
// standard distance (the street network's distance scale for network
// distances, else 1).
CMcsdStatistics ComputeMcsd(const CPointSet& set, double scale, const StepFunction& step);

// The weighted geometric mean of one coordinate from the sums of one pass:
// all coordinates positive (or zero) give exp(sum w ln v / Sw), all negative
// give minus that of |v|; zeros add nothing; both signs: no value.
std::optional<double> GeometricMean(double logSum, double sumWeights, bool anyPositive, bool anyNegative,
                                    GeometricMeanState& state);

struct CMcmdResult {
    double startX = 0.0, startY = 0.0; // the mean by weight
    double centreX = 0.0, centreY = 0.0;
    double deltaX = 0.0, deltaY = 0.0;
    int iterations = 0;
    bool defined = true; // false: the weights sum to 0, so there is no centre
};

// The Weiszfeld iteration from the mean by weight (intensity not used):
// tolerance 1e-6, at most 50 iterations, distances below 0.001 count as 0.001.
// iteration(k) is called as each iteration begins.
CMcmdResult ComputeMcmd(const CPointSet& set, const std::function<void(int)>& iteration, const StepFunction& step);

constexpr double kMcmdTolerance = 1e-6;
constexpr int kMcmdMaxIterations = 50;

// The median of X and of Y (the two middle values averaged for even counts).
// Throws CSpatialException for an empty set.
void ComputeMedianCentre(const CPointSet& set, double& medianX, double& medianY);

struct CDirectionalResult {
    double angle = 0.0; // degrees clockwise from north, 0 <= angle < 360
    std::optional<double> variance; // circular variance; empty when it has no value
    double meanDistance = 0.0;
    double x = 0.0, y = 0.0; // the mean direction at the mean distance from the origin
};

// Rounds an angle up to the next thousandth after bringing it into 0..360.
double NormaliseMeanAngle(double angle);

// Directional means of the set (x angle in degrees, y distance; 1 when the
// set has no distance column): unweighted into a, weighted by distance into
// b. With a bearing source, the mean points are placed around its centre:
// the mean distance (in metres) is turned into the original set's data unit
// (originalDataUnit), or, for spherical data (mapCoordinateCode 1), moved in
// metres and carried back to longitude and latitude.
void ComputeDirectionalMean(const CPointSet& set, const CBearingIterator* source, int mapCoordinateCode,
                            int originalDataUnit, CDirectionalResult& a, CDirectionalResult& b,
                            const StepFunction& step);

// Triangulation of the lower-left mean (from origin 1) and the upper-right
// mean (from origin 2): code 0 intersection, 1 none possible (a vertical
// line), 2 both means coincide, 3 the same line, 4 parallel lines (3 and 4
// give the midpoint).
int Triangulate(double x1, double y1, const CDirectionalResult& lower, double x2, double y2,
                const CDirectionalResult& upper, double& tx, double& ty);

// "%12.6f" of a value, or the text right-aligned in 12 columns.
std::string FormatColumn(const std::optional<double>& value, const char* missing = "undefined");
