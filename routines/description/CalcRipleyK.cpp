/*
 * Counts point pairs by distance bin, turns the counts into L values and, when runs are asked for,
 * sets them against randomly drawn points. RipleyKOfSet fills a result for one set; RipleyK calls
 * it on the data and then hands the result to the simulation engine, which works through the
 * functions named in kRipleyKRoutine. The table rows are built twice, first from the data alone
 * and again in TakeRipleyKRuns once the envelopes are there. The report, the table file and the
 * graph read those finished rows, so unit conversion and the subtraction of t happen in TableRows
 * alone.
 */
#include "routines/description/CalcRipleyK.h"

#include <algorithm>
#include <cmath>

#include "app/calc/GraphData.h"
#include "app/calc/ReportWriter.h"
#include "app/calc/RoutineReport.h"
#include "app/calc/Simulation.h"
#include "app/calc/SimulationData.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "data/geometry/StudyBorder.h"
#include "routines/common/ClampChoice.h"
#include "routines/common/ColumnRule.h"
#include "routines/common/NearestNeighbour.h"
#include "routines/common/TableOutput.h"
#include "routines/description/RipleyK.h"

namespace {
const CReportStyle kStyle {28, true, "  "};
// The short name of the dumped runs' tables.
const char* const kShortName = "RipleyK";

// The weights of the correction (none for none); a correction it does not
// know is refused, not run as none.
std::unique_ptr<CRipleyWeights> MakeWeights(const CPointSet& set, BorderCorrection border)
{
    // There is no default label: a value outside the three cases leaves the switch and reaches the
    // throw. The null pointer for None is passed on to CountRipleyPairs as it is.
    switch (border) {
    case BorderCorrection::None:
        return nullptr;
    case BorderCorrection::Rectangular:
        return std::make_unique<CRipleyRectangleWeights>(set);
    case BorderCorrection::Circular:
        return std::make_unique<CRipleyCircleWeights>(set);
    }
    throw CRoutineRefusal(UnknownChoice(border, "The border correction"));
}

// Gives 0 for a weighted or intensity-based statistic and for a negative setting: 19 runs with
// useWeight on become 0, and so do -5 runs without it. RipleyKOfSet and the routine definition
// both use this function, so they agree on the number.
int RipleyKRuns(const CRipleyKSettings& settings)
{
    return settings.useWeight || settings.useIntensity ? 0 : std::max(0, settings.runs);
}

// The area of the L values and of the simulation box: the user's study area
// (in the run's context or as the page's setting), else the bounding box's.
double RipleyArea(const CRoutineInputs& inputs)
{
    // An area counts only when it is above zero, so 0, a negative value and NaN fall through to
    // the next source. With 0 in the context and 250 on the page the result is 250; with 0 in both
    // it is the area of the bounds.
    const double userArea = inputs.context.studyArea > 0.0 ? inputs.context.studyArea : inputs.studyArea;
    return userArea > 0.0 ? userArea : inputs.data.GetBoundsArea();
}

// Needs kRipleyBins values in observedL and, once simulation.runs is above 0, as many envelopes.
// At the call from RipleyKOfSet the simulation is still empty, so the envelope columns repeat the
// row's own L - t.
std::vector<CRipleyKRow> TableRows(const CPointSet& set, const CRipleyKSettings& settings, const CRipleyKResult& result)
{
    std::vector<CRipleyKRow> rows;
    // A result without L, as after an early return of RipleyKOfSet, gives an empty table instead
    // of an indexing error.
    if (result.observedL.empty())
        return rows;
    // The factor is the number of data units in one output unit, hence the reciprocal. If 1000
    // data units make one output unit, a distance of 500 is shown as 0.5.
    const double f = 1.0 / DistanceUnitFactor(set.GetDataUnit(), static_cast<int>(settings.unit));
    const bool runs = result.simulation.runs > 0;
    for (int b = 0; b < kRipleyBins; ++b) {
        // Distances start at one bin width, not at zero: a width of 2 gives t = 2 for b = 0 and t
        // = 200 for b = 99.
        const double t = (b + 1) * result.binWidth;
        CRipleyKRow row {};
        row.distance = t * f;
        // L and t are both in data units here, so the difference is taken first and scaled
        // afterwards: L = 5, t = 4 and f = 0.5 give 0.5. A value above 0 means more close pairs
        // than complete randomness would give.
        row.l = (result.observedL[static_cast<std::size_t>(b)] - t) * f;
        if (runs) {
            const CEnvelope& e = result.simulation.envelopes[static_cast<std::size_t>(b)];
            // The envelopes hold plain L values, so they need the same shift by t and the same
            // scaling as the row's own L to be comparable with it.
            auto at = [&](double value) { return (value - t) * f; };
            row.min = at(e.min);
            row.p005 = at(e.p005);
            row.p025 = at(e.p025);
            row.p975 = at(e.p975);
            row.p995 = at(e.p995);
            row.max = at(e.max);
        } else {
            // Filling these columns without runs lets RipleyKGraph copy min and max without asking
            // whether there were any.
            row.min = row.max = row.p005 = row.p025 = row.p975 = row.p995 = row.l;
        }
        rows.push_back(row);
    }
    return rows;
}
} // namespace

// Treats the box as a trapezoid with parallel edges a and b and slanted side d, whose height h
// follows from Pythagoras. With a = b = 4 and d = 3 the height is 3 and the area 12; a study area
// of 48 then doubles both sides. The null model and TakeRipleyKRuns both call this, so the flag in
// the result describes the box the points were drawn in.
void RipleySimulationBox(
    const CPointSet& set, double area, double& minX, double& minY, double& maxX, double& maxY, bool& opened)
{
    set.GetBounds(minX, minY, maxX, maxY);
    opened = false;
    // The lower and upper edges are measured separately because on a sphere the same span of
    // longitude has different lengths at two latitudes.
    const double a = set.Distance(minX, minY, maxX, minY);
    const double b = set.Distance(minX, maxY, maxX, maxY);
    const double c = (b - a) / 2.0;
    const double d = set.Distance(minX, minY, minX, maxY);
    // If c exceeds d the root is of a negative number and gives NaN, which the test below sends to
    // the branch for a box without area.
    const double h = std::sqrt(d * d - c * c);
    const double boxArea = (a + b) * h / 2.0;
    // Written as a negated comparison so that NaN is caught along with zero; the division by
    // boxArea further down relies on it.
    if (!(boxArea > 0.0) || !std::isfinite(boxArea)) {
        // A box on one line or spot: its flat side is opened about the
        // centre to the study area.
        ScaleBoxToArea(set, area, minX, minY, maxX, maxY);
        opened = true;
        return;
    }
    // Both sides are multiplied by s, so the area grows by s squared and the root is needed: 48 /
    // 12 = 4 gives s = 2. A study area smaller than the box gives s below 1 and shrinks it.
    const double s = std::sqrt(area / boxArea);
    maxX = minX + (maxX - minX) * s;
    maxY = minY + (maxY - minY) * s;
}

// Leaves observedL and rows empty on either early return. A stop does not clear twoDimensional, so
// a caller must ask the progress object as well as that flag before it relies on L values.
CRipleyKResult RipleyKOfSet(
    const CRoutineInputs& inputs, const CRipleyKSettings& settings, CExecutor& executor, CProgress& progress)
{
    const CPointSet& set = inputs.data;
    CRipleyKResult result;
    const int n = result.sampleSize = set.GetCount();
    // Weighted statistics have no simulated counterpart.
    result.runs = RipleyKRuns(settings);
    result.area = RipleyArea(inputs);
    double total = 0.0;
    for (const CDataPoint& p : set.Points()) {
        // With both options on, a point counts with the product: weight 2 and intensity 3 add 6.
        // With neither, the loop adds nothing and the total becomes the point count below.
        if (settings.useWeight && settings.useIntensity)
            total += p.weight * p.intensity;
        else if (settings.useWeight)
            total += p.weight;
        else if (settings.useIntensity)
            total += p.intensity;
    }
    result.totalWeight = (settings.useWeight || settings.useIntensity) ? total : n;

    // The bins depend on the area alone, so the largest distance and the
    // counts come from one pass.
    result.binWidth = std::sqrt(result.area) * 0.0033333333333333335;
    CRipleyCounts counts;
    // Without points or area nothing is counted and counts keeps its initial values. MakeWeights
    // is called inside this branch, so an unknown border correction is refused only when there is
    // something to count.
    if (n > 0 && result.area > 0.0) {
        const std::unique_ptr<CRipleyWeights> weights = MakeWeights(set, settings.border);
        counts = CountRipleyPairs(
            set, result.binWidth, kRipleyBins, weights.get(), settings.useWeight, settings.useIntensity, executor);
    }
    result.maxDistance = counts.maxDistance;
    // Tested before any count is used, since a stopped pass may have covered just part of the
    // pairs.
    if (progress.IsStopped())
        return result;
    // A simulated set has its L values whatever its largest distance.
    if (!(result.area > 0.0) || (!(result.maxDistance > 0.0) && inputs.simulationRun == 0)) {
        // A simulationRun of 0 marks the data itself. The report, the table writer and RipleyK
        // read this flag to leave out the L values, the file and the runs.
        result.twoDimensional = false;
        return result;
    }
    result.observedL.assign(kRipleyBins, 0.0);
    for (int b = 0; b < kRipleyBins; ++b)
        result.observedL[static_cast<std::size_t>(b)]
            = RipleyL(result.area, counts.totals[static_cast<std::size_t>(b)], n, result.totalWeight);
    result.rows = TableRows(set, settings, result);
    return result;
}

std::unique_ptr<CPointSet> RipleyKNullModel(
    const CRoutineInputs& inputs, const CRipleyKSettings&, int run, CRandomStream& stream, CSimulationRecord& record)
{
    // The drawn set keeps the data's point count, units, distance type and network, so a run
    // differs from the data in where and when its points lie and its L values stay comparable.
    const CPointSet& set = inputs.data;
    double minX, minY, maxX, maxY;
    bool opened = false;
    RipleySimulationBox(set, RipleyArea(inputs), minX, minY, maxX, maxY, opened);
    double minTime = 0.0, maxTime = 0.0;
    set.GetTimeRange(minTime, maxTime);
    auto points = std::make_unique<CRandomPointSet>(stream, set.GetCount(), minX, minY, maxX, maxY, minTime, maxTime,
        set.GetCoordinateCode(), set.GetDistanceType(), set.GetDataUnit(), set.GetTimeUnit(), set.GetNetwork());
    points->SetStudyArea(set.GetStudyArea());
    // The run computes on the points drawn, whatever the table holds.
    if (inputs.context.dumpSimulatedData)
        DumpRunSet(inputs.context, kShortName, *points, run, record);
    return points;
}

namespace {
// The runs' summary, the box they were drawn in and the envelope's rows,
// into the result of the data.
void TakeRipleyKRuns(
    const CRoutineInputs& inputs, const CRipleyKSettings& settings, CRipleyKResult& result, CSimulationSummary summary)
{
    double minX, minY, maxX, maxY;
    bool opened = false;
    // The box is computed again for its opened flag, which the report mentions; the corners are
    // not used further.
    RipleySimulationBox(inputs.data, result.area, minX, minY, maxX, maxY, opened);
    result.boxOpened = opened;
    // The summary has to be in the result before TableRows is called, because that function takes
    // the run count and the envelopes from result.simulation.
    result.simulation = std::move(summary);
    result.rows = TableRows(inputs.data, settings, result);
}

// The values the runs rank: L of each bin (none: no L, or a run a stop cut
// short).
std::vector<double> RipleyKValues(const CRipleyKResult& result)
{
    // The size test rejects a result that ended early with no L, and the test on runs rejects a
    // weighted statistic; both then yield an empty vector.
    return result.observedL.size() == static_cast<std::size_t>(kRipleyBins) && result.runs > 0 ? result.observedL
                                                                                               : std::vector<double>();
}
} // namespace

CRipleyKResult RipleyK(
    const CRoutineInputs& inputs, const CRipleyKSettings& settings, CExecutor& executor, CProgress& progress)
{
    CRipleyKResult result = RipleyKOfSet(inputs, settings, executor, progress);
    // The stop is tested as well as the flag because a stopped result still has twoDimensional set
    // to true although its L values are missing.
    if (progress.IsStopped() || !result.twoDimensional || result.runs < 1)
        return result;
    // The runs measure in the data's area.
    CRoutineInputs data = inputs;
    // Only the copy is changed. If the data had no user area and its bounds gave 500, RipleyArea
    // now finds 500 on the page setting, so a drawn set with other bounds is still measured in
    // 500. An area in the context still comes first, and result.area already equals it.
    data.studyArea = result.area;
    SimulateRoutine(kRipleyKRoutine, data, settings, result.runs, result, executor, progress);
    return result;
}

namespace {
const char* const kSmallSample = "    Estimates may be unreliable as sample size is small.";

void TimeRow(CReportWriter& report, const std::string& label, std::time_t time)
{
    report.Line("%s%s", report.Label(label).c_str(), FormatReportClock(time).c_str());
}

void ReportRipleyKTable(CReportWriter& report, const CRipleyKResult& result);

void ReportRipleyK(
    CReportWriter& writer, const CRoutineInputs& inputs, const CRipleyKSettings& settings, const CRipleyKResult& result)
{
    const CPointSet& set = inputs.data;
    CReportWriter report = writer.WithStyle(kStyle);
    const std::string title = "Ripley's \"K\":";
    report.Line("%s", title.c_str());
    report.Underline(title);
    report.SampleSize(result.sampleSize, &set);
    report.MeasurementType(set);
    report.StartTimeAt(inputs.startTime);
    // In the unit of the table's distances; in the data's own unit (with
    // feet and miles beside degrees) when that is the unit chosen.
    const double toChosen
        = IsMeasureUnit(settings.unit) ? DistanceUnitFactor(set.GetDataUnit(), static_cast<int>(settings.unit)) : 1.0;
    // A factor of exactly 1 covers both a choice that is no measure unit, set to 1.0 above, and a
    // chosen unit equal to the data's. Otherwise the distance is divided: 2500 with a factor of
    // 1000 prints as 2.50.
    if (toChosen == 1.0)
        report.DistanceRow("Maximum distance", result.maxDistance, set.GetDataUnit());
    else
        report.Row("Maximum distance", "%.2f %s", result.maxDistance / toChosen, MeasureUnitName(settings.unit, true));
    // The pair counts and the L values end with the statistic of the data.
    TimeRow(report, "First phase ends at", inputs.statisticEnd);
    // The warning starts below 100 points: 99 points get it, 100 do not.
    const bool small = result.sampleSize < 100;
    if (!result.twoDimensional) {
        report.Line("    Computing Ripley's \"K\" statistic...");
        if (small)
            report.Line("%s", kSmallSample);
        report.Message("Input does not represent a two dimensional set of points.");
        report.Message("The bounding area or the maximum point-to-point distance is zero.");
        return;
    }
    if (small)
        report.Line("%s", kSmallSample);
    TimeRow(report, "Second phase ends at", inputs.statisticEnd);
    // With simulation runs: the last run's end, a dump that failed.
    const CSimulationRecord& record = result.simulation.record;
    // lastRunEnd is empty when no run has ended, so the note on the opened box appears only where
    // points were really drawn.
    if (record.lastRunEnd) {
        if (result.boxOpened)
            report.Line("    The points lie on a line: simulated points are drawn in the box opened to the study area "
                        "about its centre.");
        TimeRow(report, Format("Simulation #%04d ends at", result.simulation.runs), *record.lastRunEnd);
    }
    if (!record.dumpError.empty())
        report.Line("    Simulated data could not be written to %s", record.dumpError.c_str());
    ReportRipleyKTable(report, result);
}

void ReportRipleyKTable(CReportWriter& report, const CRipleyKResult& result)
{
    const bool runs = result.simulation.runs > 0;
    report.Line("%s", "");
    if (!runs) {
        report.Line("    Bin     Distance         L(t)       L(csr)");
        // The rule's widths 3 and 12 repeat the field widths of the %3d and %12.6f rows below;
        // change them together.
        report.Line("%s", ColumnRule("    ", {3, 12, 12, 12}, 1, 1).c_str());
    } else {
        report.Line(
            "    Bin     Distance         L(t)       L(csr)      L(t)min      L(t)max      L(t)0.5      L(t)2.5  "
            "   L(t)97.5     L(t)99.5");
        report.Line("%s", ColumnRule("    ", {3, 12, 12, 12, 12, 12, 12, 12, 12, 12}).c_str());
    }
    for (std::size_t b = 0; b < result.rows.size(); ++b) {
        // L(csr) is printed as a constant 0 because the column shows L - t, and under complete
        // spatial randomness L equals t.
        const CRipleyKRow& r = result.rows[b];
        if (!runs)
            report.Line("    %3d %12.6f %12.6f %12.6f", static_cast<int>(b + 1), r.distance, r.l, 0.0);
        else
            report.Line("    %3d %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f",
                static_cast<int>(b + 1), r.distance, r.l, 0.0, r.min, r.max, r.p005, r.p025, r.p975, r.p995);
    }
}

// Stops at the first call that fails and returns false, which may leave the table partly filled.
bool FillTable(CDbfFile& table, const CRipleyKResult& result)
{
    const bool runs = result.simulation.runs > 0;
    std::vector<const char*> names = {"Distance", "L(t)", "L(csr)"};
    // These names and the values appended further down must keep the same order and number: 3
    // decimal fields without runs, 9 with them.
    if (runs)
        names.insert(names.end(), {"L(t)min", "L(t)max", "L(t)0.5", "L(t)2.5", "L(t)97.5", "L(t)99.5"});
    if (!table.AddField("Bin", CDbfFile::FIELD_INTEGER, 5, 0))
        return false;
    for (const char* name : names)
        if (!table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6))
            return false;
    for (std::size_t b = 0; b < result.rows.size(); ++b) {
        const CRipleyKRow& r = result.rows[b];
        const int record = table.AppendRecord();
        if (record < 0 || !table.WriteInt(record, 0, static_cast<long long>(b + 1)))
            return false;
        std::vector<double> values = {r.distance, r.l, 0.0};
        if (runs)
            values.insert(values.end(), {r.min, r.max, r.p005, r.p025, r.p975, r.p995});
        // Field 0 is the bin number, so value k goes to field k + 1: the distance to field 1 and
        // L(t) to field 2.
        for (std::size_t k = 0; k < values.size(); ++k)
            if (!table.WriteDouble(record, static_cast<int>(k + 1), values[k]))
                return false;
    }
    return true;
}

// The table of the bins (a table not written is said in the report).
void WriteRipleyKTable(
    CReportWriter& report, const CRoutineInputs&, const CRipleyKSettings& settings, const CRipleyKResult& result)
{
    const COutputSelection& output = settings.output;
    // A degenerate set has no rows, and other output codes are not tables, so in both cases no
    // file is started.
    if (!result.twoDimensional || (output.code != OUTPUT_DBF && output.code != OUTPUT_DBF_DAT))
        return;
    const std::string path = ResultTablePath(output.fileName, "Ripley", output.code);
    std::string error;
    if (!WriteTableAside(
            path, output.code, [&result](CDbfFile& table) { return FillTable(table, result); }, error))
        report.Error("the table " + path + " was not written: " + error);
}
} // namespace

std::unique_ptr<CGraphData> RipleyKGraph(const CRipleyKSettings& settings, const CRipleyKResult& result, int)
{
    auto graph = std::make_unique<CGraphData>();
    graph->SetTitle("Ripley's K");
    // The distances and L(t) (a distance too) are in the table's unit.
    const std::string unit = IsMeasureUnit(settings.unit) ? MeasureUnitName(settings.unit, false) : "";
    graph->SetXLabel(CGraphData::LabelWithUnit("Distance", unit));
    graph->SetYLabel(CGraphData::LabelWithUnit("L value", unit));
    graph->SetScatter(0);
    std::vector<double> x, l, low, high;
    for (const CRipleyKRow& r : result.rows) {
        x.push_back(r.distance);
        l.push_back(r.l);
        low.push_back(r.min);
        high.push_back(r.max);
    }
    // Without runs the L values fill the first two curve arguments and the third is null. With
    // runs the order is least, L, largest, which the colours named in the legend depend on.
    if (result.simulation.runs == 0) {
        graph->SetLegend("L(t): blue\n");
        graph->SetData(static_cast<int>(x.size()), l.data(), l.data(), x.data(), nullptr);
    } else {
        graph->SetThirdCurve(1);
        graph->SetLegend("L(t): blue\nL(t)min: red\nL(t)max: green\n");
        graph->SetData(static_cast<int>(x.size()), low.data(), l.data(), x.data(), high.data());
    }
    return graph;
}

namespace {
CRoutineView RipleyKView(const CRoutineInputs& inputs, const CRipleyKSettings& settings, const CRipleyKResult& result)
{
    CRoutineView view = ReportView<&ReportRipleyK>(inputs, settings, result);
    ShowGraphsIn(view, settings, result, &RipleyKGraph);
    return view;
}
} // namespace

// Designated initialisers must follow the order in which the members are declared, so an entry
// moved out of turn does not compile. The extern declaration in the header gives this constant
// external linkage, which a const at namespace scope would otherwise lack.
const CRoutineDefinition<CRipleyKSettings, CRipleyKResult> kRipleyKRoutine {.shortName = "RipleyK",
    .longName = "Ripley's K statistic",
    .statistic = &RipleyKOfSet,
    .view = &RipleyKView,
    .outputs = OutputsOf<&WriteRipleyKTable>,
    .simulationRuns = &RipleyKRuns,
    .simulation = {.nullModel = &RipleyKNullModel,
        .values = &RipleyKValues,
        .rule = CRankRule::FromEachEnd,
        .keepValues = true,
        .summary = &TakeRipleyKRuns},
    .graphButtons = {"Graph", "", "", ""}};
