/*
 * Compares the mean distances from points to their nearest neighbours with those expected of a
 * random pattern, order by order. Nna checks the inputs, gathers the distance sums once and hands
 * them to one of two analyses: along a network for Manhattan distance, over an area otherwise. The
 * outcome stored in the result steers the report and the table step, because the test blocks are
 * filled only for a computed run. For such a run the report is left open and the table step adds
 * the end time, so it has to run after the report. Table and graph both draw on the same list of
 * orders.
 */
#include "routines/description/CalcNna.h"

#include <algorithm>
#include <cmath>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StudyBorder.h"
#include "data/statistics/Distributions.h"
#include "routines/common/ClampChoice.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/common/TableOutput.h"

namespace {
// The header's rows, the areal blocks' and the linear report's.
const CReportStyle kStyle {19, false, " "};
const CReportStyle kArealStyle {33, true, "  "};
const CReportStyle kLinearStyle {41, true, "  "};

// Square metres in a square degree at the equator.
constexpr double SQUARE_METRES_PER_DEGREE = 1.23476544e10;
constexpr double RADIANS_PER_DEGREE = 0.01745328251994;

// A variance that is not a number also gives 0, since its comparison with 0 is false.
double SquareRootOrZero(double variance)
{
    // A variance that rounds below 0 belongs to equal distances.
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

// The border of the correction (none for none); a correction it does not
// know is refused, not run as none.
std::unique_ptr<CStudyBorder> MakeBorder(const CPointSet& set, BorderCorrection border)
{
    // There is no default label, so a value outside the enumeration leaves the switch and reaches
    // the throw. The null returned for None is a valid answer and means that no border is applied.
    switch (border) {
    case BorderCorrection::None:
        return nullptr;
    case BorderCorrection::Rectangular:
        return std::make_unique<CRectangularBorder>(set);
    case BorderCorrection::Circular:
        return std::make_unique<CCircularBorder>(set);
    }
    throw CRoutineRefusal(UnknownChoice(border, "The border correction"));
}

CNnaAreaTest AreaTest(const CNearestNeighbourSums& sums, double mean, double area)
{
    const double n = sums.n;
    const double rho = n / area;
    CNnaAreaTest test;
    test.area = area;
    test.expected = 1.0 / (2.0 * std::sqrt(rho));
    test.dispersed = 1.07453 / std::sqrt(rho);
    test.index = mean / test.expected;
    test.standardError = 0.26136 / std::sqrt(n * rho);
    // The sign shows the direction: negative when points lie closer together than random ones
    // would, positive when they lie further apart.
    test.z = (mean - test.expected) / test.standardError;
    test.pOneTail = PValueClass(test.z, true);
    test.pTwoTail = PValueClass(test.z, false);
    return test;
}

// Fills the areal part of the result: the spread of the nearest distances, a test over the
// bounding rectangle, a second one over the user's area if it is above 0, and the list of orders.
// It divides by n - 1, so it needs the two points that Nna guarantees.
void Areal(const CRoutineInputs& inputs, const CNearestNeighbourSums& sums, CNnaResult& result)
{
    const CPointSet& set = inputs.data;
    const double n = sums.n;
    result.mean = sums.sum1 / n;
    // The sample variance taken from running sums, without a second pass over the distances.
    // Distances of 1, 2 and 3 have the sum 6 and the sum of squares 14, so the variance is (14 - 3
    // * 2 * 2) / 2 = 1.
    result.standardDeviation = SquareRootOrZero((sums.sum11 - n * result.mean * result.mean) / (n - 1.0));

    double minX, minY, maxX, maxY;
    set.GetBounds(minX, minY, maxX, maxY);
    double rectangle = (maxX - minX) * (maxY - minY);
    // With a nonzero coordinate code the bounds are in degrees, and the rectangle has to be turned
    // into square metres before it can be compared with distances. A degree of longitude shrinks
    // with the cosine of the latitude, for which the mean Y stands in: one square degree at
    // latitude 60 becomes half of the equatorial value, about 6.17e9 square metres.
    if (set.GetCoordinateCode() != 0) {
        double meanX = 0.0, meanY = 0.0, sumWeights = 0.0;
        set.GetMean(meanX, meanY, sumWeights, true, false);
        rectangle *= std::cos(meanY * RADIANS_PER_DEGREE) * SQUARE_METRES_PER_DEGREE;
    }
    const double userArea = inputs.context.studyArea;
    result.rectangle = AreaTest(sums, result.mean, rectangle);
    if (userArea > 0.0)
        result.userArea = AreaTest(sums, result.mean, userArea);

    // The orders every point reached.
    const int orders = std::min(sums.ordersReached, sums.ordersAsked);
    // The square root of the density used for the orders. The user's area takes precedence over
    // the rectangle here, so the expected distances in the order table follow the user's area test
    // whenever there is one.
    const double s = std::sqrt(n / (userArea > 0.0 ? userArea : rectangle));
    for (int k = 1; k <= orders; ++k) {
        // The expected distance to the k-th neighbour is k * (2k)! / ((2^k * k!)^2 * s).
        // Multiplying it up factor by factor avoids factorials that would overflow for large k.
        // Order 1 gives 0.5 / s, the same as the expected distance in AreaTest, and order 2 gives
        // 2 * 3/4 * 4/8 = 0.75 / s; at a density of 0.01 these are 5 and 7.5.
        double e = k / s;
        for (int i = 1; i <= k; ++i)
            e *= (k + i) / (4.0 * i);
        // Orders count from 1 but the sums are stored from 0, hence k - 1.
        const double mean = sums.orderSums[static_cast<std::size_t>(k - 1)] / n;
        result.orders.push_back({mean, e, mean / e});
    }
}

// Fills the linear part of the result for a network of known length. Nna has already made sure
// that the length is above 0 and that there are at least two points, which the divisions by n - 1
// need.
void Linear(const CRoutineInputs& inputs, const CNearestNeighbourSums& sums, CNnaResult& result)
{
    const double n = sums.n;
    CNnaLinearTest& test = result.linear.emplace();
    test.length = inputs.context.networkLength;
    result.mean = sums.sum1 / n;
    // The same sample standard deviation as in the areal analysis, written without the mean: for
    // distances of 1, 2 and 3 it is the root of (3 * 14 - 36) / (3 * 2) = 1.
    result.standardDeviation = SquareRootOrZero((n * sums.sum11 - sums.sum1 * sums.sum1) / (n * (n - 1.0)));
    test.standardError = result.standardDeviation / std::sqrt(n);
    // Half the average spacing along the network. With 11 points on a length of 1000 the expected
    // distance is 0.5 * 1000 / 10 = 50.
    test.expected = 0.5 * test.length / (n - 1.0);
    test.index = result.mean / test.expected;
    test.t = (result.mean - test.expected) / test.standardError;
    test.degreesOfFreedom = sums.n - 1;
    // The square of t follows the F distribution with 1 and n - 1 degrees of freedom. Squaring
    // drops the sign, which makes the p-value two-tailed.
    test.p = 1.0 - FTailProbability(1, test.degreesOfFreedom, test.t * test.t);
    // Here 0 is a marker for "not significant", so a significant p is raised to at least 0.000001
    // to keep it apart from the marker and visible in six decimals. A p of 0.2 becomes 0, 0.03
    // stays, and 1e-9 becomes 0.000001. A p that is not a number fails the comparison and becomes
    // 0 too.
    test.pReported = test.p <= 0.05 ? std::max(test.p, 1e-6) : 0.0;

    // Orders up to n - 1: the expected distance of order n has no points left.
    const int orders = std::min({sums.ordersReached, sums.ordersAsked, sums.n - 1});
    for (int k = 1; k <= orders; ++k) {
        const double mean = sums.orderSums[static_cast<std::size_t>(k - 1)] / n;
        // The divisor shrinks with the order: with 11 points on a length of 1000, order 1 expects
        // 50 and order 2 expects 500 / 9, about 55.56.
        const double expected = 0.5 * test.length / (n - k);
        result.orders.push_back({mean, expected, mean / expected});
    }
}
} // namespace

CNnaResult Nna(const CRoutineInputs& inputs, const CNnaSettings& settings, CExecutor& executor, CProgress&)
{
    const CPointSet& set = inputs.data;
    CNnaResult result;
    result.sampleSize = set.GetCount();
    // At least one order is computed, even for a setting of 0 or below, because the mean nearest
    // distance comes from order 1.
    result.ordersAsked = std::max(1, settings.maxPoints);
    const bool manhattan = set.GetDistanceType() == 1;
    // Written as a negated comparison so that a length that is not a number is turned away as
    // well. This test comes before the sample size, so a run that lacks both reports the missing
    // length.
    if (manhattan && !(inputs.context.networkLength > 0.0)) {
        result.outcome = CNnaResult::Outcome::NoNetworkLength;
        return result;
    }
    if (result.sampleSize < 2) {
        result.outcome = CNnaResult::Outcome::InsufficientData;
        return result;
    }
    // Made only after the early returns, so an unknown border correction is refused only for a run
    // that would really be computed. The pointer stays owned here and outlives the computation,
    // which just borrows it.
    const std::unique_ptr<CStudyBorder> border = MakeBorder(set, settings.border);
    const CNearestNeighbourSums sums = ComputeNearestNeighbourSums(set, result.ordersAsked, border.get(), executor);
    // Replaces the requested number with the one the computation worked with. The reports compare
    // the length of the order list with this value to decide whether some orders were not reached.
    result.ordersAsked = sums.ordersAsked;
    result.minDistance = sums.minDistance;
    result.maxDistance = sums.maxDistance;
    if (manhattan)
        Linear(inputs, sums, result);
    else
        Areal(inputs, sums, result);
    return result;
}

namespace {
// A p-value class, "n.s." for none.
void PValueRow(CReportWriter& report, const char* label, double p)
{
    // An exact comparison is right here, because 0 is a marker for "not significant" and not a
    // measured probability.
    if (p == 0.0)
        report.Row(label, "%13s", "n.s.");
    else
        report.Row(label, "%.5f", p);
}

void AreaBlock(CReportWriter& report, const CNnaAreaTest& test, int unit)
{
    report.AreaRow("Area", test.area, unit);
    report.DistanceRow("Mean Random Distance", test.expected, unit);
    report.DistanceRow("Mean Dispersed Distance", test.dispersed, unit);
    report.Row("Nearest Neighbor Index", "%.4f", test.index);
    report.DistanceRow("Standard Error", test.standardError, unit);
    report.Row("Test Statistic (Z)", "%.4f", test.z);
    PValueRow(report, "p-value (one tail)", test.pOneTail);
    PValueRow(report, "p-value (two tail)", test.pTwoTail);
}

// Prints three caption lines from the caller and one row per order. The captions are laid out by
// hand to match the column widths of the row format, so the two have to be changed together.
void OrderTable(
    CReportWriter& report, const CNnaResult& result, const char* first, const char* second, const char* third)
{
    report.Line("%s", first);
    report.Line("%s", second);
    report.Line("%s", third);
    for (std::size_t k = 0; k < result.orders.size(); ++k) {
        const CNnaOrder& order = result.orders[k];
        report.Line("  %3d          %13.4f          %13.4f        %13.5f", static_cast<int>(k + 1), order.mean,
            order.expected, order.index);
    }
}

void OrdersNotReached(CReportWriter& report, const CNnaResult& result)
{
    report.Line("    Only orders 1 to %d are reported: not every point has %d neighbors.",
        static_cast<int>(result.orders.size()), result.ordersAsked);
}

void ReportAreal(CReportWriter& header, const CPointSet& set, const CNnaResult& result)
{
    const int unit = set.GetDataUnit();
    CReportWriter report = header.WithStyle(kArealStyle);
    report.DistanceRow("Mean Nearest Neighbor Distance", result.mean, unit);
    report.Line("    Standard Dev of Nearest");
    report.DistanceRow("Neighbor Distance", result.standardDeviation, unit);
    report.DistanceRow("Minimum Distance", result.minDistance, unit);
    report.DistanceRow("Maximum Distance", result.maxDistance, unit);
    report.Blank();
    report.Line("    Based on Bounding Rectangle:");
    AreaBlock(report, *result.rectangle, unit);
    if (result.userArea) {
        report.Blank();
        report.Line("    Based on User Input Area:");
        AreaBlock(report, *result.userArea, unit);
    }
    report.Blank();
    // Orders can fall short when some point has too few neighbours; the note then explains why the
    // table is shorter than asked.
    if (static_cast<int>(result.orders.size()) < result.ordersAsked)
        OrdersNotReached(report, result);
    OrderTable(report, result, "             Mean Nearest            Expected Nearest       Nearest",
        "  Order      Neighbor Distance (m)   Neighbor Distance (m)  Neighbor Index",
        "  *****      *********************   *********************  **************");
}

void ReportLinear(CReportWriter& header, const CPointSet& set, const CNnaResult& result)
{
    const int unit = set.GetDataUnit();
    // Valid only for a result with a linear test; ReportNna checks this before it calls.
    const CNnaLinearTest& test = *result.linear;
    CReportWriter report = header.WithStyle(kLinearStyle);
    report.DistanceRow("Mean Linear Nearest Neighbor Distance", result.mean, unit);
    report.DistanceRow("Minimum Distance", result.minDistance, unit);
    report.DistanceRow("Maximum Distance", result.maxDistance, unit);
    report.Blank();
    report.Line("    Based on User Input length:");
    report.DistanceRow("Length", test.length, unit);
    report.DistanceRow("Mean Random Linear Distance", test.expected, unit);
    report.Row("Nearest Neighbor Index", "%.4f", test.index);
    report.DistanceRow("Standard Deviation", result.standardDeviation, unit);
    report.DistanceRow("Standard Error", test.standardError, unit);
    report.Row("Test Statistic (t)", "%.4f", test.t);
    report.Row("Degrees of Freedom", "%d", test.degreesOfFreedom);
    if (test.pReported == 0.0)
        report.Row("p-value (two tail)", "%13s", "n.s.");
    else
        report.Row("p-value (two tail)", "%.6f", test.pReported);
    if (static_cast<int>(result.orders.size()) < result.ordersAsked) {
        report.Blank();
        OrdersNotReached(report, result);
    }
    // With a single order the table would only repeat the mean, the expected distance and the
    // index printed above, so it is left out.
    if (result.ordersAsked > 1) {
        report.Blank();
        OrderTable(report, result, "             Mean Linear             Expected Nearest       Linear Nearest",
            "  Order      Nearest Neighbor(m)     Neighbor Distance (m)  Neighbor Index",
            "  *****      *******************     *********************  **************");
    }
}

void ReportNna(CReportWriter& writer, const CRoutineInputs& inputs, const CNnaSettings&, const CNnaResult& result)
{
    const CPointSet& set = inputs.data;
    CReportWriter report = writer.WithStyle(kStyle);
    report.Title("Nearest neighbor analysis:");
    report.SampleSize(result.sampleSize, &set);
    report.MeasurementType(set);
    report.StartTimeAt(inputs.startTime);
    report.Blank();
    // The two outcomes without results break out to the shared blank line and end time below,
    // whereas a computed run returns from inside the switch and leaves the report open.
    switch (result.outcome) {
    case CNnaResult::Outcome::NoNetworkLength:
        report.Error("total length of street network required for calculations.");
        break;
    case CNnaResult::Outcome::InsufficientData:
        report.InsufficientData();
        break;
    case CNnaResult::Outcome::Computed:
        // The table follows, then the end time (WriteNnaTable).
        if (result.linear)
            ReportLinear(report, set, result);
        else
            ReportAreal(report, set, result);
        return;
    }
    report.Blank();
    report.EndTime();
}

// The order of the AddField calls fixes the column numbers 0 to 3 used by the writes below. The
// first failure ends the work and returns false, which the caller turns into an error in the
// report.
bool FillTable(CDbfFile& table, const CNnaResult& result)
{
    if (!table.AddField("Order", CDbfFile::FIELD_INTEGER, 5, 0)
        || !table.AddField("NNdistance", CDbfFile::FIELD_DECIMAL, 15, 6)
        || !table.AddField("ExpectedNN", CDbfFile::FIELD_DECIMAL, 15, 6)
        || !table.AddField("NNindex", CDbfFile::FIELD_DECIMAL, 15, 6))
        return false;
    for (std::size_t k = 0; k < result.orders.size(); ++k) {
        const CNnaOrder& order = result.orders[k];
        const int record = table.AppendRecord();
        // The record number is tested first, so nothing is written to a record that could not be
        // appended.
        if (record < 0 || !table.WriteInt(record, 0, static_cast<long long>(k + 1))
            || !table.WriteDouble(record, 1, order.mean) || !table.WriteDouble(record, 2, order.expected)
            || !table.WriteDouble(record, 3, order.index))
            return false;
    }
    return true;
}

// The table of the orders (a table not written is said in the report), then
// the report's end time.
void WriteNnaTable(CReportWriter& writer, const CRoutineInputs&, const CNnaSettings& settings, const CNnaResult& result)
{
    // For the other outcomes ReportNna has already written the end time, and going on would write
    // it twice.
    if (result.outcome != CNnaResult::Outcome::Computed)
        return;
    const COutputSelection& output = settings.output;
    if (output.code == OUTPUT_DBF || output.code == OUTPUT_DBF_DAT) {
        const std::string path = ResultTablePath(output.fileName, "Nna", output.code);
        std::string error;
        if (!WriteTableAside(
                path, output.code, [&result](CDbfFile& table) { return FillTable(table, result); }, error))
            writer.Error("the table " + path + " was not written: " + error);
    }
    // Reached whether or not a table was asked for or could be written, so a computed run still
    // gets its end time after a failed table. The header style is taken again to line this row up
    // with the start time.
    writer.Blank();
    writer.WithStyle(kStyle).EndTime();
}
} // namespace

std::unique_ptr<CGraphData> NnaGraph(const CNnaSettings&, const CNnaResult& result, int)
{
    auto graph = std::make_unique<CGraphData>();
    graph->SetTitle("K-order Nearest Neighbor");
    graph->SetXLabel("Order");
    graph->SetYLabel("Nearest Neighbor Index");
    graph->SetLegend("Nearest neighbor index: blue\nNearest neighbor index = 1: red\n");
    graph->SetScatter(0);
    const std::size_t count = result.orders.size();
    // A constant series of ones, as long as the index series, draws the reference line: indexes
    // below it mean neighbours closer than expected, above it further apart.
    std::vector<double> ones(count, 1.0), indexes(count), x(count);
    for (std::size_t k = 0; k < count; ++k) {
        x[k] = static_cast<double>(k + 1);
        indexes[k] = result.orders[k].index;
    }
    graph->SetData(static_cast<int>(count), ones.data(), indexes.data(), x.data(), nullptr);
    return graph;
}

namespace {
CRoutineView NnaView(const CRoutineInputs& inputs, const CNnaSettings& settings, const CNnaResult& result)
{
    CRoutineView view = ReportView<&ReportNna>(inputs, settings, result);
    // Attaches the graph to the finished report view. NnaGraph takes everything it draws from the
    // result, so no distance is computed again.
    ShowGraphsIn(view, settings, result, &NnaGraph);
    return view;
}
} // namespace

// Only the first of the four button labels is filled, which is why NnaGraph can ignore its button
// argument.
const CRoutineDefinition<CNnaSettings, CNnaResult> kNnaRoutine {.shortName = "Nna",
    .longName = "Nearest neighbor analysis",
    .statistic = &Nna,
    .view = &NnaView,
    .outputs = OutputsOf<&WriteNnaTable>,
    .graphButtons = {"Graph", "", "", ""}};
