/*
 * Analyses the steps between time-ordered points as a correlated walk, for the distance, time and
 * bearing of each step. The three routines, diagnostics, correlogram and prediction, share the
 * same path: BuildWalk turns the points into intervals, a statistic function fills a result, a
 * report function prints it, and the definition after each group ties these together with any
 * output writer. Results are arrays indexed by the WALK_ selectors, whatever order a report prints
 * them in. Too few points or too large a lag end a routine with a CRoutineRefusal, while failed
 * prediction layers are only noted in the report.
 */
#include "routines/spacetime/CalcCorrelatedWalk.h"

#include <algorithm>
#include <cmath>

#include "app/calc/GraphData.h"
#include "app/calc/LayerOutput.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/ResultShape.h"
#include "routines/common/ReportLines.h"
#include "platform/HostServices.h"

namespace {
// "    Sample size ...........:  12"
const CReportStyle kReportStyle {23, true, "  "};
// Indexed by method number, 0 to 2, which WalkPrediction clamps; the variable names below are
// indexed by the WALK_ selectors and must keep to their values.
const char* const kMethodNames[3] = {"Mean", "Median", "Regression"};
const char* const kVariableNames[3] = {"distance", "time", "bearing"};
const char* const kLagRefusal = "Not enough points for the required lag level";

// The step-1 intervals of the primary set in time order; too few points
// refuse the data.
std::vector<CWalkInterval> BuildWalk(const CPointSet& data)
{
    // Five points give four intervals, the least accepted. The check stands before the sort, so
    // code that has called BuildWalk may rely on at least five points.
    const int n = data.GetCount();
    if (n < 5)
        throw CRoutineRefusal(Format("Not enough points, require: %d, found: %d", 5, n));
    return BuildIntervals(data, SortByTime(data), 1);
}

// The lag regression on the intervals; too few pairs refuse the data.
SimpleRegression RegressLag(int selector, int lag, const std::vector<CWalkInterval>& intervals)
{
    // An empty fit becomes a refusal here, so callers get a usable regression or leave by the
    // exception.
    const std::optional<SimpleRegression> fit = FitIntervalLag(intervals, selector, lag);
    if (!fit)
        throw CRoutineRefusal(kLagRefusal);
    return *fit;
}

// The lag of a page's level (0..6).
int LagOf(int level)
{
    // Levels count from 0 and lags from 1: level 0 gives lag 1 and level 6 gives lag 7. A level
    // outside the range is clamped, so 9 also gives 7.
    return std::clamp(level, 0, 6) + 1;
}

// The title and the lines every walk report starts with.
void WalkHeader(CReportWriter& report, const CPointSet& data, const std::string& title, bool underlined)
{
    const int n = data.GetCount();
    report.Line("%s", title.c_str());
    if (underlined)
        report.Underline(title);
    else
        // One short of the title, as it has always been.
        report.Rule(static_cast<int>(title.size()) - 1);
    report.Blank();
    report.SampleSize(n, &data);
    // The lower bound of 0 keeps an empty set from showing -1 intervals.
    report.Row("Number of intervals", "%d", std::max(n - 1, 0));
    report.Row("Measurement type", "%s", data.GetDistanceTypeName());
    // The label has always carried dots of its own.
    report.Row("Input units ....", "%s", data.GetUnitName(false, false));
    report.Row("Time units", "%s", data.GetTimeUnitName(false));
    report.Row("Distance units", "%s", data.GetUnitName(true, false));
    report.Row("Bearing units", "%s", "Degrees");
}

// The walk reports close with the end time once the outputs are written.
template <class Result, void (*Report)(CReportWriter&, const CRoutineInputs&, const CSpaceTimeSettings&, const Result&)>
CRoutineView EndTimeView(const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, const Result& result)
{
    // The report function is a template argument, so one wrapper serves the three walk reports;
    // the correlogram adds its graphs to the view it gets from here.
    CRoutineView view = ReportView<Report>(inputs, settings, result);
    view.recordsEndTime = true;
    return view;
}
} // namespace

// --- diagnostics -------------------------------------------------------------------

CWalkDiagnosticsResult WalkDiagnostics(
    const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, CExecutor&, CProgress&)
{
    CWalkDiagnosticsResult result;
    result.sampleSize = inputs.data.GetCount();
    result.lag = LagOf(settings.cwaDLagLevel);
    const std::vector<CWalkInterval> intervals = BuildWalk(inputs.data);
    result.intervals = static_cast<int>(intervals.size());
    // With 12 points and lag 2 there are 11 intervals. This value is 12 - 2 - 1 = 9, and m below
    // is 11 - 2 = 9 pairs, since the first two intervals have no partner that far back. The
    // residual then has 9 - 2 = 7 degrees of freedom and the total 9 - 1 = 8, which leaves the 1
    // that the report prints for the regression.
    result.degreesOfFreedom = result.sampleSize - result.lag - 1;
    const int m = result.intervals - result.lag; // pairs regressed
    result.residualDf = m - 2;
    result.totalDf = m - 1;
    // A refusal for one variable ends the whole routine, so a result that is returned holds all
    // three regressions.
    for (int selector : {WALK_DISTANCE, WALK_TIME, WALK_BEARING})
        result.regressions[static_cast<std::size_t>(selector)] = RegressLag(selector, result.lag, intervals);
    return result;
}

namespace {
void ReportWalkDiagnostics(CReportWriter& writer, const CRoutineInputs& inputs, const CSpaceTimeSettings&,
    const CWalkDiagnosticsResult& result)
{
    CReportWriter report = writer.WithStyle(kReportStyle);
    WalkHeader(report, inputs.data, "Correlated Walk Analysis -- Diagnostics:", true);
    report.Row("Lag", "%d", result.lag);
    report.Row("Degree of freedoms", "%d", result.degreesOfFreedom);
    report.StartTimeAt(inputs.startTime);
    // Printed with time first, while the results are stored by selector; the selector serves as
    // index for both the regression and its name.
    for (int selector : {WALK_TIME, WALK_DISTANCE, WALK_BEARING}) {
        const SimpleRegression& r = result.regressions[static_cast<std::size_t>(selector)];
        report.Blank();
        report.Rule(84, '=', "    ");
        report.Line("    Variable:       %15s              Standard error of estimate: %15.5f",
            kVariableNames[selector], r.estimateSe);
        report.Line("    Multiple R:     %15.5f              Squared multiple R:         %15.5f", r.r, r.rSquared);
        report.Blank();
        report.Line("                        Coefficient              Std Error                t        P(2 Tail)");
        report.Line("    Constant        %15f        %15.5f  %15.5f  %15.5f", r.intercept, r.interceptSe, r.interceptT,
            r.interceptConfidence);
        report.Line(
            "    Lagged variable %15f        %15.5f  %15.5f  %15.5f", r.slope, r.slopeSe, r.slopeT, r.slopeConfidence);
        report.Blank();
        report.Line("    Analysis of Variance");
        report.Line("    Source           Sum-of-Squares    df      Mean-Square          F-ratio                P");
        // The single degree of freedom is fixed because each regression has one predictor, the
        // lagged variable.
        report.Line("    Regression      %15.5f  %4d  %15.5f  %15.5f  %15.5f", r.regressionSS, 1, r.regressionMS, r.F,
            r.confidenceOfF);
        report.Line("    Residual        %15.5f  %4d  %15.5f", r.residualSS, result.residualDf, r.residualMS);
        report.Line("    Total           %15.5f  %4d", r.totalSS, result.totalDf);
    }
}
} // namespace

const CRoutineDefinition<CSpaceTimeSettings, CWalkDiagnosticsResult> kWalkDiagnosticsRoutine {.shortName = "CWA-D",
    .longName = "Correlated Walk Analysis -- Diagnostics",
    .statistic = &WalkDiagnostics,
    .view = &EndTimeView<CWalkDiagnosticsResult, &ReportWalkDiagnostics>};

// --- correlogram -------------------------------------------------------------------

double CWalkCorrelogramResult::Correlation(int selector, int lag, bool adjusted) const
{
    // The lag must lie within 0 and maxLag: WalkCorrelogram gives both sets of lists maxLag + 1
    // values, and the index is used as it comes.
    const std::array<std::vector<double>, 3>& values = adjusted ? adjustedCorrelations : correlations;
    return values[static_cast<std::size_t>(selector)][static_cast<std::size_t>(lag)];
}

CWalkCorrelogramResult WalkCorrelogram(const CRoutineInputs& inputs, const CSpaceTimeSettings&, CExecutor&, CProgress&)
{
    const CPointSet& data = inputs.data;
    CWalkCorrelogramResult result;
    const int n = result.sampleSize = data.GetCount();
    const std::vector<CWalkInterval> intervals = BuildWalk(data);
    result.maxLag = CorrelogramLags(n);
    // Each list is filled with 1.0 and has a place for lag 0. The loop below starts at lag 1, so
    // lag 0 keeps 1.0, the correlation of a series with itself.
    for (auto& c : result.correlations)
        c.assign(static_cast<std::size_t>(result.maxLag) + 1, 1.0);
    // The correlation at a lag is the r of the same lag regression that the diagnostics use, so
    // one lag without a fit refuses the whole correlogram.
    for (int k = 1; k <= result.maxLag; ++k)
        for (int selector : {WALK_DISTANCE, WALK_TIME, WALK_BEARING})
            result.correlations[static_cast<std::size_t>(selector)][static_cast<std::size_t>(k)]
                = RegressLag(selector, k, intervals).r;
    // N is the number of intervals, held as a double so that the quotient below isn't an integer
    // division. The adjustment shrinks a correlation by the share of intervals that still have a
    // partner: with N = 10, lag 3 and r = 0.5 it gives 0.5 * 7 / 10 = 0.35. Lag 0 stays at 1.
    // BuildWalk has already refused small sets, so N is at least 4.
    const double N = n - 1;
    for (std::size_t v = 0; v < result.correlations.size(); ++v)
        for (int k = 0; k <= result.maxLag; ++k)
            result.adjustedCorrelations[v].push_back(
                result.correlations[v][static_cast<std::size_t>(k)] * ((N - k) / N));
    // The walk in the order the points were read.
    const CDataPoint& first = *data.GetPoint(0);
    const CDataPoint& last = *data.GetPoint(n - 1);
    result.finalDistance = first.Distance(last.x, last.y);
    // The walk distance is the root of the summed squared steps, not the length of the path. Four
    // steps of 3 give a sum of 36 and a distance of 6; laid in a straight line on a plane they end
    // 12 away, for a drift of 2.
    double squares = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const CDataPoint& a = *data.GetPoint(i);
        const CDataPoint& b = *data.GetPoint(i + 1);
        const double d = a.Distance(b.x, b.y);
        squares += d * d;
    }
    result.walkDistance = std::sqrt(squares);
    // When consecutive points all coincide the walk distance is 0, and drift is set to 0 instead
    // of dividing by it.
    result.drift = result.walkDistance > 0.0 ? result.finalDistance / result.walkDistance : 0.0;
    result.finalBearing = CompassDegrees(StepBearing(data, first.x, first.y, last.x, last.y));
    return result;
}

std::unique_ptr<CGraphData> CorrelogramGraph(const CWalkCorrelogramResult& result, bool adjusted)
{
    auto graph = std::make_unique<CGraphData>();
    // Lag 0 is plotted too, so there is one point more than the highest lag.
    const int count = result.maxLag + 1;
    std::vector<double> x(static_cast<std::size_t>(count)), curves[3];
    // The graph window draws its curves red, blue and green: time, bearing, distance.
    const int order[3] = {WALK_TIME, WALK_BEARING, WALK_DISTANCE};
    // Curves are stored by drawing position and filled through the order table, so a change of
    // that order must also be made in the legend text below.
    for (int c = 0; c < 3; ++c)
        curves[c].resize(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        x[static_cast<std::size_t>(k)] = k;
        for (int c = 0; c < 3; ++c)
            curves[c][static_cast<std::size_t>(k)] = result.Correlation(order[c], k, adjusted);
    }
    graph->SetTitle("Correlogram");
    graph->SetXLabel("Lag");
    graph->SetYLabel("Correlation");
    graph->SetLegend("Time: red\nDistance: green\nBearing: blue\n");
    graph->SetScatter(0);
    graph->SetThirdCurve(1);
    // Lags 0 to 7 whatever the count, correlations from at least -1 to 1.
    graph->SetCorrelogramFrame(7);
    // The third curve, distance, comes after the x values in this call, not beside the other two.
    graph->SetData(count, curves[0].data(), curves[1].data(), x.data(), curves[2].data());
    return graph;
}

namespace {
void ReportWalkCorrelogram(CReportWriter& writer, const CRoutineInputs& inputs, const CSpaceTimeSettings&,
    const CWalkCorrelogramResult& result)
{
    CReportWriter report = writer.WithStyle(kReportStyle);
    WalkHeader(report, inputs.data, "Correlated Walk Analysis -- Correlogram:", false);
    report.StartTimeAt(inputs.startTime);
    // The blank line parts the start time from the summary values; the labels that follow are too
    // long for one line, so a plain line carries their first half and the second writer prints the
    // rest with the value.
    report.Blank();
    // Labels on two lines: their second line further in.
    CReportWriter second = writer.WithStyle(CReportStyle {20, true, "  ", "       "});
    report.Line("    Final distance            ");
    second.Row("to origin", "%15.5f", result.finalDistance);
    report.Row("Random walk distance", "%15.5f", result.walkDistance);
    report.Row("Drift", "%15.5f", result.drift);
    report.Line("    Final bearing             ");
    second.Row("to origin", "%15.5f", result.finalBearing);
    report.Line("    Expected random           ");
    second.Row("walk bearing", "%15.5f", result.expectedBearing);
    // The same table is printed twice, first with the plain correlations and then with the
    // adjusted ones.
    for (bool adjusted : {false, true}) {
        report.Blank();
        if (adjusted) {
            report.Line("    Adjusted:");
            report.Blank();
        }
        report.Line("     Lag                       Correlation");
        report.Line("                     Time         Distance          Bearing");
        // The widths 4, 15, 15 and 15 with two blanks between them repeat those of the row format
        // below; the two must change together.
        report.Line("%s", ColumnRuleText("    ", {4, 15, 15, 15}, "  ").c_str());
        for (int k = 0; k <= result.maxLag; ++k)
            report.Line("    %4d  %15.5f  %15.5f  %15.5f", k, result.Correlation(WALK_TIME, k, adjusted),
                result.Correlation(WALK_DISTANCE, k, adjusted), result.Correlation(WALK_BEARING, k, adjusted));
    }
    report.Blank();
}

// The "CWAC" table: one record per lag with the three correlations. A table
// that cannot be written refuses the run.
void WriteCorrelogramTable(
    const CRoutineInputs&, const CSpaceTimeSettings& settings, const CWalkCorrelogramResult& result)
{
    // No output chosen is a normal end. A code that is neither of the two dBase kinds leaves
    // written false and so ends in the refusal below.
    const COutputSelection& out = settings.correlogramOut;
    if (out.code == OUTPUT_NONE)
        return;
    bool written = false;
    if (out.code == OUTPUT_DBF || out.code == OUTPUT_DBF_DAT) {
        CDbfFile table;
        table.SetMode(out.code);
        // The chain stops at the first step that fails, and rows are written only when the file
        // and its four fields exist. The order in which fields are added fixes the column numbers
        // 0 to 3 used in the loop.
        if (table.Create(PrefixFileName(out.fileName, "CWAC")) && table.AddField("Lag", CDbfFile::FIELD_INTEGER, 5, 0)
            && table.AddField("CORREL_D", CDbfFile::FIELD_DECIMAL, 15, 6)
            && table.AddField("CORREL_T", CDbfFile::FIELD_DECIMAL, 15, 6)
            && table.AddField("CORREL_B", CDbfFile::FIELD_DECIMAL, 15, 6)) {
            for (int k = 0; k <= result.maxLag; ++k) {
                // The record number equals the lag, so the table begins with the record of lag 0.
                // Its columns run distance, time, bearing, unlike the printed table, which has
                // time first.
                table.WriteInt(k, 0, k);
                table.WriteDouble(k, 1, result.Correlation(WALK_DISTANCE, k));
                table.WriteDouble(k, 2, result.Correlation(WALK_TIME, k));
                table.WriteDouble(k, 3, result.Correlation(WALK_BEARING, k));
            }
            written = true;
        }
        // A file that was created but failed on a field is closed as well, before the failure is
        // raised.
        if (table.IsOpen())
            table.Close();
    }
    if (!written) {
        NoteWriteFailure();
        throw CRoutineRefusal(Format("Unable to write the correlogram table %s.", out.fileName.c_str()));
    }
}

std::unique_ptr<CGraphData> WalkCorrelogramGraph(
    const CSpaceTimeSettings&, const CWalkCorrelogramResult& result, int button)
{
    // Button 0 draws the plain correlations and button 1 the adjusted ones, in the order of
    // graphButtons below; other numbers have no graph.
    if (button != 0 && button != 1)
        return nullptr;
    return CorrelogramGraph(result, button == 1);
}
} // namespace

namespace {
CRoutineView WalkCorrelogramView(
    const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, const CWalkCorrelogramResult& result)
{
    CRoutineView view = EndTimeView<CWalkCorrelogramResult, &ReportWalkCorrelogram>(inputs, settings, result);
    ShowGraphsIn(view, settings, result, &WalkCorrelogramGraph);
    return view;
}
} // namespace

const CRoutineDefinition<CSpaceTimeSettings, CWalkCorrelogramResult> kWalkCorrelogramRoutine {.shortName = "CWA-C",
    .longName = "Correlated Walk Analysis -- Correlogram",
    .statistic = &WalkCorrelogram,
    .view = &WalkCorrelogramView,
    .outputs = OutputsOf<&WriteCorrelogramTable>,
    .graphButtons = {"Graph", "Graph (adjusted)", "", ""}};

// --- prediction --------------------------------------------------------------------

namespace {
// The predicted interval of the variable by the method and lag.
double PredictValue(const CPointSet& data, int method, int lag, int selector)
{
    // The lag may be at most four less than the number of points: 10 points allow lag 6 and refuse
    // 7. This leaves at least three pairs for the regression. It holds for the mean and median
    // too, although their values don't depend on the lag. As lags start at 1, fewer than five
    // points are already refused here.
    if (data.GetCount() - 4 < lag)
        throw CRoutineRefusal(kLagRefusal);
    const std::vector<CWalkInterval> intervals = BuildWalk(data);
    const int m = static_cast<int>(intervals.size());
    std::vector<double> v(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i)
        v[static_cast<std::size_t>(i)] = intervals[static_cast<std::size_t>(i)].Value(selector);
    if (method == 0) {
        double sum = 0.0;
        for (double x : v)
            sum += x;
        // BuildWalk guarantees intervals, so m isn't 0 here.
        return sum / m;
    }
    if (method == 1)
        return Median(v.data(), m, true, false);
    // The interval to predict has index m, one past the last, and its lagged partner is m - lag:
    // with 9 intervals and lag 2 that is intervals[7]. An intercept of 2, a slope of 0.5 and a
    // value of 6 there predict 5. The check at the top keeps this index inside the list.
    const SimpleRegression fit = RegressLag(selector, lag, intervals);
    return fit.intercept + fit.slope * intervals[static_cast<std::size_t>(m - lag)].Value(selector);
}
} // namespace

CWalkPredictionResult WalkPrediction(
    const CRoutineInputs& inputs, const CSpaceTimeSettings& settings, CExecutor&, CProgress&)
{
    const CPointSet& data = inputs.data;
    CWalkPredictionResult result;
    const int n = result.sampleSize = data.GetCount();
    // Methods and lags are listed as distance, time, bearing, the order of the selectors that
    // index them. Clamping to 0 to 2 keeps a stored method within the cases of PredictValue and
    // the table of method names.
    result.methods = {std::clamp(static_cast<int>(settings.cwaDistMethod), 0, 2),
        std::clamp(static_cast<int>(settings.cwaTimeMethod), 0, 2),
        std::clamp(static_cast<int>(settings.cwaBearingMethod), 0, 2)};
    result.lags = {LagOf(settings.cwaPDistLevel), LagOf(settings.cwaPTimeLevel), LagOf(settings.cwaPBearingLevel)};
    for (int selector : {WALK_DISTANCE, WALK_TIME, WALK_BEARING}) {
        const std::size_t s = static_cast<std::size_t>(selector);
        result.predicted[s] = PredictValue(data, result.methods[s], result.lags[s], selector);
    }
    // Converted once, after the loop, so that the report and the destination below work with the
    // same compass bearing.
    result.predicted[WALK_BEARING] = CompassDegrees(result.predicted[WALK_BEARING]);
    // The reference event of each variable: the last one for the regression,
    // else the one N events from the end.
    for (std::size_t v = 0; v < 3; ++v)
        result.reference[v] = n - (result.methods[v] == 2 ? 1 : result.lags[v]);
    // A regression can extrapolate below zero. The original value is kept for the report's notice,
    // and the zero must be in place before the predicted time is added to an event's time further
    // down.
    if (result.predicted[WALK_TIME] < 0.0) {
        result.negativeTime = result.predicted[WALK_TIME];
        result.predicted[WALK_TIME] = 0.0;
    }
    // Distance and bearing must start from the same event to give one destination. Means at lags 2
    // and 3 refer to different events, so the location stays empty; two regressions agree even
    // with different lags. The reference for time may differ, as it only sets the clock.
    if (result.reference[WALK_DISTANCE] != result.reference[WALK_BEARING])
        return result;
    // The reference counts events by time, so it has to go through the sorted order to reach the
    // right point in the set as read.
    const std::vector<int> order = SortByTime(data);
    const CDataPoint& origin = *data.GetPoint(order[static_cast<std::size_t>(result.reference[WALK_DISTANCE])]);
    const bool spherical = data.GetCoordinateCode() == 1;
    CWalkPredictionResult::Location& location = result.location.emplace();
    WalkDestination(spherical, origin.x, origin.y, result.predicted[WALK_DISTANCE], result.predicted[WALK_BEARING],
        location.x, location.y);
    // The time is added to that of its own reference event, which need not be the event the
    // location starts from.
    location.time = data.GetPoint(order[static_cast<std::size_t>(result.reference[WALK_TIME])])->time
        + result.predicted[WALK_TIME];
    return result;
}

namespace {
void ReportWalkPrediction(
    CReportWriter& writer, const CRoutineInputs& inputs, const CSpaceTimeSettings&, const CWalkPredictionResult& result)
{
    CReportWriter report = writer.WithStyle(kReportStyle);
    WalkHeader(report, inputs.data, "Correlated Walk Analysis -- Predictions:", true);
    report.StartTimeAt(inputs.startTime);
    // Set only when a negative prediction was replaced, so its presence alone decides on the
    // notice.
    if (result.negativeTime) {
        report.Blank();
        report.Line("    Predicted time interval is negative (probably due to excessive lag)");
        report.Line("      and has been changed to zero. Original value: %15.5f", *result.negativeTime);
    }
    report.Blank();
    report.Line("             Variable  Predicted value  From event           Method         Lag");
    report.Line("%s", ColumnRuleText("    ", {17, 15, 10, 15, 10}, "  ").c_str());
    const struct {
        const char* label;
        int selector;
    } rows[3]
        = {{"Time interval", WALK_TIME}, {"Distance interval", WALK_DISTANCE}, {"Bearing interval", WALK_BEARING}};
    for (const auto& row : rows) {
        const std::size_t s = static_cast<std::size_t>(row.selector);
        // The reference is stored from 0 and printed from 1, hence the added 1.
        report.Line("    %17s  %15.5f  %10d  %15s  %10d", row.label, result.predicted[s], result.reference[s] + 1,
            kMethodNames[result.methods[s]], result.lags[s]);
    }
    report.Blank();
    // Without a location there are no coordinates to print, so the report ends with the reason.
    if (!result.location) {
        report.Line("    Unable to pin-point location, reference for distance and bearing are different.");
        return;
    }
    report.Row("Predicted time", "%15.5f", result.location->time);
    report.Row("Predicted X coordinate", "%15.5f", result.location->x);
    report.Row("Predicted Y coordinate", "%15.5f", result.location->y);
}

// The layers of the predicted location; a layer that cannot be written is
// said in the report.
void WriteWalkPredictionLayers(CReportWriter& report, const CRoutineInputs& inputs, const CSpaceTimeSettings& settings,
    const CWalkPredictionResult& result)
{
    const COutputSelection& out = settings.walkPredictionOut;
    // Nothing is written without a location, without a file output chosen or without a file name;
    // none of these counts as a failure.
    if (!result.location || !MakesFileOutput(out.code) || out.fileName.empty())
        return;
    const CPointSet& data = inputs.data;
    const CRunContext& context = inputs.context;
    const double x = result.location->x, y = result.location->y;
    const std::vector<int> order = SortByTime(data);
    std::string error;
    // The last event in time, not in the order read. The "PW" line runs from here to the predicted
    // point even when the prediction itself refers to an earlier event.
    const CDataPoint& lastEvent = *data.GetPoint(order.back());
    double centreX = 0.0, centreY = 0.0;
    // The centre of minimum distance gives the "POrigL" point and the start of the "Path" line.
    MinimumDistanceCentre(data, centreX, centreY);
    // Coordinates are gathered in time order so that the "Events" line joins the points in the
    // sequence in which they happened.
    std::vector<double> xs, ys;
    for (int i : order) {
        xs.push_back(data.GetPoint(i)->x);
        ys.push_back(data.GetPoint(i)->y);
    }
    // Returns a writer that holds its own copies of the coordinates, since it runs only after this
    // helper has returned.
    auto polyline = [](double x0, double y0, double x1, double y1) {
        return [=](CFileOutput& o) {
            const double px[2] = {x0, x1}, py[2] = {y0, y1};
            CAttributedShape line("", px, py, 2);
            return line.WritePolyline(o);
        };
    };
    // Layers are written one after another and the first failure stops the rest; those before it
    // have already been written, and error is then reported for the one that failed.
    const bool written = WritePointLayer(context, out, "PredDestL", x, y, error)
        && WriteSelectionLayer(context, out, "PW", polyline(lastEvent.x, lastEvent.y, x, y), error)
        && WritePointLayer(context, out, "POrigL", centreX, centreY, error)
        && WriteSelectionLayer(context, out, "Path", polyline(centreX, centreY, x, y), error)
        && WriteSelectionLayer(
            context, out, "Events",
            [&](CFileOutput& o) {
                CAttributedShape line("", xs.data(), ys.data(), static_cast<int>(xs.size()));
                return line.WritePolyline(o);
            },
            error);
    // Here a failure is told in the report and the run goes on, as the prediction is complete
    // without its layers; the correlogram table refuses the run instead.
    if (!written) {
        report.Blank();
        report.Line("    Unable to save to file! %s", error.c_str());
        ReportLayerFailure(error);
    }
}
} // namespace

const CRoutineDefinition<CSpaceTimeSettings, CWalkPredictionResult> kWalkPredictionRoutine {.shortName = "CWA-P",
    .longName = "Correlated Walk Analysis -- Prediction",
    .statistic = &WalkPrediction,
    .view = &EndTimeView<CWalkPredictionResult, &ReportWalkPrediction>,
    .outputs = OutputsOf<&WriteWalkPredictionLayers>};
