/*
 * Tests whether pairs of points that are near in space are also near in time, by the Knox 2x2
 * table with its chi-square and by the Mantel correlation of distance with time difference. For
 * both, a prepare function sets up a state with its row source, a row function takes every pair
 * once, and a finish function combines what the rows left into the result that the view prints.
 * Knox may need earlier passes to find its thresholds, since no pair can be counted before both
 * are known. Simulation runs go through the same functions and each yields at most one statistic
 * for the percentile table.
 */
#include "routines/spacetime/CalcKnoxMantel.h"

#include <algorithm>
#include <numeric>

#include "app/calc/ReportWriter.h"
#include "app/calc/RoutineReport.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "platform/Executor.h"
#include "routines/common/ReportLines.h"

// --- shared ------------------------------------------------------------------------

namespace {
// "    Sample size ...........:  12"
const CReportStyle kReportStyle {23, true, "  "};

// The header of the report (title and rule given), with the simulation runs
// when they are given.
std::vector<std::string> SpaceTimeHeader(
    const CPointSet* data, const char* title, int ruleLength, std::optional<int> simulationRuns)
{
    std::vector<std::string> lines;
    CLineAppender sink(lines);
    CReportWriter report(sink, kReportStyle);
    sink.AddLine(title);
    report.Rule(ruleLength);
    report.Blank();
    report.SampleSize(data ? data->GetCount() : 0, data);
    report.Row("Measurement type", "%s", data ? data->GetDistanceTypeName() : "");
    // The label has always carried dots of its own.
    report.Row("Input units ....", "%s", data ? data->GetUnitName(false, false) : "");
    report.Row("Time units", "%s", data ? data->GetTimeUnitName(false) : "");
    // Tests whether a value is present, not whether it is above zero: Knox passes a count even
    // when it is 0 and gets the row, Mantel passes none and gets no row.
    if (simulationRuns)
        report.Row("Simulation runs", "%d", *simulationRuns);
    report.StartTime();
    return lines;
}

// The percentile table of the runs' statistic under its column caption;
// none without runs.
std::vector<std::string> SpaceTimeSimulationTable(const std::optional<CSimulationSummary>& runs, const char* caption)
{
    // Two empty cases differ: without a summary there is no table at all, while a summary that
    // holds no values gives the one-line message below.
    if (!runs)
        return {};
    const std::optional<std::array<double, 12>> percentiles = SpaceTimePercentiles(*runs);
    if (!percentiles)
        return {"    No results found in simulation."};
    std::vector<std::string> lines {
        "    Distribution of simulated index (percentile):", caption, ColumnRuleText("    ", {10, 15})};
    // The labels index the percentiles directly, so there must be no more than 12 of them.
    for (std::size_t k = 0; k < kSimulationLabels.size(); ++k)
        lines.push_back(Format("          %s %15.5f", kSimulationLabels[k], (*percentiles)[k]));
    return lines;
}

// The runs' summary into the result of the real data.
template <class Result>
void TakeRuns(const CRowRoutineInputs&, const CSpaceTimeSettings&, Result& result, CSimulationSummary summary)
{
    result.simulation = std::move(summary);
}

// The matrix of the set with time differences: the primary set's shared one,
// or a new one of its own.
std::shared_ptr<CDistanceMatrix> TimeMatrix(const CPointSet& data, bool fresh)
{
    // A simulation run has its own random points and a later pass needs rows it can read from the
    // start, so both ask for a fresh matrix.
    std::shared_ptr<CDistanceMatrix> matrix = fresh ? NewDistanceMatrix(data, data) : GetDistanceMatrix(data, data);
    // Must be done before rows are read: AddKnoxRow and AddMantelRow skip any row that has no time
    // differences, which would leave the result without pairs.
    matrix->EnableTimeDifferences();
    return matrix;
}
} // namespace

std::optional<std::array<double, 12>> SpaceTimePercentiles(const CSimulationSummary& runs)
{
    // Checked first because front() on an empty vector is undefined. Only the first entry is read,
    // as KnoxStatistic and MantelStatistic give one value for a run.
    if (runs.values.empty())
        return std::nullopt;
    return SimulationTableValues(runs.values.front());
}

// --- Knox --------------------------------------------------------------------------

namespace {
// The row source of a simulation run whose table is counted in its main
// step: no rows, so the pass ends at once.
class CNoRows : public CRowIterator {
public:
    CNoRows() : CRowIterator(kDistanceMatrixCaption) { }
    int RowCount() const override { return 0; }
    std::unique_ptr<CDistanceRow> MakeRow(int) override { return nullptr; }
};

// Chooses how the close thresholds D and T are found and where the pairs come from. Method 0 takes
// the mean, 1 the median and 2 the values in the settings. Only method 2 knows its thresholds here
// and so starts in pass 1, the counting pass; the others reach it through NextKnoxPass.
CKnoxState PrepareKnox(const CRowRoutineInputs& inputs, const CSpaceTimeSettings& settings)
{
    CKnoxState state;
    const CPointSet* data = inputs.data;
    // A stored choice outside the range is pulled to the nearest method, so 7 becomes 2 and -1
    // becomes 0.
    state.method = std::clamp(static_cast<int>(settings.knoxCloseMethod), 0, 2);
    state.n = data ? data->GetCount() : 0;
    const bool tooFew = state.n < 2;
    const auto n = static_cast<std::size_t>(state.n);
    if (state.method == 2) {
        // The setting is scaled by its unit's factor: 2 with a factor of 1000 gives D = 2000.
        // Without data the number is kept as entered.
        state.D
            = settings.knoxCloseDist * (data ? data->GetUnitFactor(static_cast<int>(settings.knoxCloseDistUnit)) : 1.0);
        state.T
            = settings.knoxCloseTime * (data ? data->GetTimeFactor(static_cast<int>(settings.knoxCloseTimeUnit)) : 1.0);
        state.pass = 1;
    } else if (tooFew) {
        // With fewer than two points there is no pair to average. The row sums and medians stay
        // unset, so AddKnoxRow and NextKnoxPass must test n before they touch them.
        state.D = state.T = 0.0;
    } else if (state.method == 0) {
        state.rowSumD.assign(n, 0.0);
        state.rowSumT.assign(n, 0.0);
    } else {
        state.medianD = std::make_unique<CPassMedian>();
        state.medianT = std::make_unique<CPassMedian>();
        // The medians are told the number of pairs up front, which must agree with the number of
        // values AddKnoxRow feeds them in one pass.
        state.medianD->Reset(PairCount(static_cast<std::uint64_t>(n)));
        state.medianT->Reset(PairCount(static_cast<std::uint64_t>(n)));
    }
    if (!data)
        return state;
    state.rowTables.assign(n, CKnoxTable());
    // Custom thresholds on projected data with direct distances: a random
    // run's table is counted on a grid of D-wide cells (the same pairs as
    // the matrix rows, compared exactly as sqrt(dx^2 + dy^2) <= D).
    const bool simulation = inputs.simulationRun >= 0;
    // The real data is counted from matrix rows whatever its settings. The grid also needs method
    // 2 because D sets the cell size and must be known before counting.
    state.onGrid = simulation && state.method == 2 && data->GetCoordinateCode() == 0 && data->GetDistanceType() == 0;
    if (state.onGrid)
        state.source = std::make_shared<CNoRows>();
    else
        state.source = TimeMatrix(*data, state.method == 2 || simulation);
    return state;
}

std::vector<std::shared_ptr<CRowIterator>> KnoxSources(const CKnoxState& state)
{
    // Without data PrepareKnox returns before it makes a source, so there is nothing to read.
    if (!state.source)
        return {};
    return {state.source};
}

// A run counted on a grid: its table, on the executor's workers.
void KnoxMainStep(
    CKnoxState& state, const CRowRoutineInputs& inputs, const CSpaceTimeSettings&, CExecutor& executor, CProgress&)
{
    // In all other cases gridTable stays empty, which is how FinishKnox knows to add up the row
    // tables instead.
    if (!state.onGrid || state.n < 2 || !inputs.data)
        return;
    const CPointSet& data = *inputs.data;
    CSpaceTimeSample sample;
    for (int i = 0; i < data.GetCount(); ++i) {
        const CDataPoint& p = *data.GetPoint(i);
        sample.x.push_back(p.x);
        sample.y.push_back(p.y);
        sample.t.push_back(p.time);
    }
    state.gridTable = KnoxCountGrid(sample, state.D, state.T, &executor);
}

// Handles one matrix row in either kind of pass: in pass 1 it counts the row's pairs into the four
// cells, before that it gathers what the thresholds need. Sums and tables go to the row's own
// slot, so they do not depend on the order in which rows arrive.
void AddKnoxRow(CKnoxState& state, CDistanceRow& row, int)
{
    const int k = row.GetIndex();
    // Row k is read only up to column k - 1, which takes each pair once and leaves out the point
    // with itself. Four points give 0 + 1 + 2 + 3 = 6 pairs.
    const int count = std::min(k, row.GetCount());
    const double* d = row.GetValues();
    const double* t = row.GetTimeDifferences();
    if (state.n < 2 || count <= 0 || !t || k >= state.n)
        return;
    const auto slot = static_cast<std::size_t>(k);
    if (state.pass == 1) {
        CountKnoxRow(d, t, count, state.D, state.T, state.rowTables[slot]);
    } else if (state.method == 0) {
        state.rowSumD[slot] = std::accumulate(d, d + count, 0.0);
        state.rowSumT[slot] = std::accumulate(t, t + count, 0.0);
    } else {
        // Both medians get every threshold pass, even when one of them is already done and the
        // other still needs narrowing.
        state.medianD->Add(d, count);
        state.medianT->Add(t, count);
    }
}

// After a threshold pass: the mean, or the medians once narrowed to their
// values, then the counting pass; each further pass reads a new matrix.
bool NextKnoxPass(CKnoxState& state, const CRowRoutineInputs& inputs, const CSpaceTimeSettings&, CExecutor&, CProgress&)
{
    // Returning false ends the reading of rows. Pass 1 is the last one, so custom thresholds and
    // grid runs stop here at once.
    if (state.pass == 1 || state.n < 2 || !inputs.data)
        return false;
    if (state.method == 0) {
        const double pairs = static_cast<double>(PairCount(static_cast<std::uint64_t>(state.n)));
        // The row sums are added in row order, which keeps the rounding the same from one
        // execution to the next. Pair distances 1, 2 and 3 among three points give D = 6 / 3 = 2.
        state.D = std::accumulate(state.rowSumD.begin(), state.rowSumD.end(), 0.0) / pairs;
        state.T = std::accumulate(state.rowSumT.begin(), state.rowSumT.end(), 0.0) / pairs;
        state.pass = 1;
    } else {
        state.medianD->EndPass();
        state.medianT->EndPass();
        // D and T are set together, only when both medians are final; until then pass keeps its
        // value and the next rows go to the medians again.
        if (state.medianD->IsDone() && state.medianT->IsDone()) {
            state.D = state.medianD->Value();
            state.T = state.medianT->Value();
            state.pass = 1;
        }
    }
    ++state.passes;
    state.source = TimeMatrix(*inputs.data, true);
    return true;
}

// Turns the counts into the result. The thresholds are copied before the check on n, while the
// table, the chi-square and p keep their defaults for fewer than two points.
CKnoxResult FinishKnox(CKnoxState& state, const CRowRoutineInputs&, const CSpaceTimeSettings&, CProgress&)
{
    CKnoxResult result;
    result.n = state.n;
    result.distanceThreshold = state.D;
    result.timeThreshold = state.T;
    result.passes = state.passes;
    if (state.n < 2)
        return result;
    if (state.gridTable) {
        result.table = *state.gridTable;
    } else {
        for (const CKnoxTable& row : state.rowTables)
            result.table.Add(row);
    }
    result.test = KnoxChiSquare(result.table);
    // The significance needs a chi-square, which is missing when a margin of the table is zero,
    // for example when every pair is close in time and the second row is empty.
    if (result.test)
        result.p = KnoxSignificance(result.test->chiSquare);
    return result;
}

void KnoxReport(CReportSink& sink, const CRowRoutineInputs& inputs, const CKnoxResult& result)
{
    CReportWriter report(sink, kReportStyle);
    if (result.n < 2) {
        report.Blank();
        report.Line("    Knox index is undefined: fewer than two points.");
        report.Blank();
        report.EndTime();
        return;
    }
    const CPointSet* data = inputs.data;
    const auto& c = result.table.count;
    // Cells are numbered by row: c0 close in both, c1 close in time only, c2 close in space only,
    // c3 in neither. Counts 4, 2, 1, 3 give row totals 6 and 4, column totals 5 and 5, and 10
    // pairs. The copies also give the variadic %llu formats the exact type they require.
    const unsigned long long c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
    // The table's rows and rules are as wide as its labels.
    CReportWriter table = report.WithStyle(CReportStyle {21, true, " "});
    report.Blank();
    table.Row("\"Close\" time", "%18.5f %s", result.timeThreshold, data ? data->GetTimeUnitName(true) : "");
    table.Row("\"Close\" distance", "%18.5f %s", result.distanceThreshold, data ? data->GetUnitName(true, true) : "");
    report.Blank();
    const char* heading = "                         | Close in space(1)  | Not close in space(0) |";
    // The widths follow the formats below and must change with them: %18 with a space on either
    // side fills 20, %21 fills 23, and the indent of 4 plus 21 reaches the first bar.
    const std::string rule = ColumnRuleText("    ", {21, 20, 23, 17}, "+");
    report.Line("%s", heading);
    report.Line("%s", rule.c_str());
    report.Line("    Close in time(1)     | %18llu | %21llu | %12llu", c0, c1, c0 + c1);
    report.Line("    Not close in time(0) | %18llu | %21llu | %12llu", c2, c3, c2 + c3);
    report.Line("%s", rule.c_str());
    report.Line("                         | %18llu | %21llu | %12llu", c0 + c2, c1 + c3, c0 + c1 + c2 + c3);
    report.Blank();
    if (!result.test) {
        report.Line("    Chi-square is undefined: a margin of the table is zero.");
    } else {
        const auto& e = result.test->expected;
        report.Line("    Expected:");
        report.Line("%s", heading);
        report.Line("%s", rule.c_str());
        report.Line("    Close in time(1)     | %18.5f | %21.5f | %12.5f", e[0], e[1], e[0] + e[1]);
        report.Line("    Not close in time(0) | %18.5f | %21.5f | %12.5f", e[2], e[3], e[2] + e[3]);
        report.Line("%s", rule.c_str());
        report.Line(
            "                         | %18.5f | %21.5f | %12.5f", e[0] + e[2], e[1] + e[3], e[0] + e[1] + e[2] + e[3]);
        report.Blank();
        table.Row("Chi-square", "%18.5f", result.test->chiSquare);
        // Only a p of zero or less prints as "n.s."; a tiny positive one such as 0.000001 still
        // prints as 0.00000.
        if (result.p > 0.0)
            table.Row("P value of Chi-square", "%18.5f", result.p);
        else
            table.Row("P value of Chi-square", "%s", "n.s.");
    }
    report.Blank();
    report.EndTime();
}

// A negative setting means no runs. KnoxView applies the same limit, so the header shows the
// number used here.
int KnoxRuns(const CSpaceTimeSettings& settings)
{
    return std::max(0, settings.knoxSimulations);
}

// A simulation run's value for the table, the chi-square (none: the run adds
// no result).
std::vector<double> KnoxStatistic(const CKnoxResult& result)
{
    if (!result.test)
        return {};
    return {result.test->chiSquare};
}

CRowView KnoxView(const CRowRoutineInputs& inputs, const CSpaceTimeSettings& settings, const CKnoxResult* result)
{
    CRowView view;
    view.header = SpaceTimeHeader(
        inputs.data, "Knox Index: Interaction of Space and Time", 11, std::max(0, settings.knoxSimulations));
    // Before there is a result the view is the header alone.
    if (!result)
        return view;
    KnoxReport(view.report, inputs, *result);
    view.simulationTable = SpaceTimeSimulationTable(result->simulation, "    Percentile      Chi-square");
    // The clock is read when this is called, not when the view is built, so the line shows the
    // time at the end of the runs.
    view.simulationEnd = [](CReportSink& sink) {
        sink.AddLine("");
        sink.AddLine(ReportLabel(kReportStyle, "Simulation ended") + FormatReportClock(std::time(nullptr)));
    };
    return view;
}
} // namespace

const CRowRoutineDefinition<CSpaceTimeSettings, CKnoxState, CKnoxResult> kKnoxRoutine {
    .shortName = "Knox",
    .longName = "Knox Index",
    .prepare = PrepareKnox,
    .rowSources = KnoxSources,
    .mainStep = KnoxMainStep,
    .addRow = AddKnoxRow,
    .nextPass = NextKnoxPass,
    .finish = FinishKnox,
    .simulationRuns = KnoxRuns,
    .simulation = {.nullModel = UniformRowRunSet<CSpaceTimeSettings>,
        .values = KnoxStatistic,
        .keepValues = true,
        .summary = TakeRuns<CKnoxResult>},
    .view = KnoxView,
    .textPage = true,
};

// --- Mantel ------------------------------------------------------------------------

namespace {
// Sets up one empty moments slot per point. Without data there are no slots and no source, and
// FinishMantel then reports n = 0 and no index.
CMantelState PrepareMantel(const CRowRoutineInputs& inputs, const CSpaceTimeSettings& settings)
{
    CMantelState state;
    state.adjust = settings.mantelAdj;
    if (!inputs.data)
        return state;
    // The real data's rows are the primary set's shared matrix; a simulation
    // run reads a matrix of its own random set.
    state.source = TimeMatrix(*inputs.data, inputs.simulationRun >= 0);
    state.rows.assign(static_cast<std::size_t>(inputs.data->GetCount()), CPairMoments());
    return state;
}

std::vector<std::shared_ptr<CRowIterator>> MantelSources(const CMantelState& state)
{
    if (!state.source)
        return {};
    return {state.source};
}

// Takes the pairs of row k with the points before it, as AddKnoxRow does. Row 0 has none and
// leaves its slot empty, which adds nothing to the total.
void AddMantelRow(CMantelState& state, CDistanceRow& row, int)
{
    const int k = row.GetIndex();
    const int count = std::min(k, row.GetCount());
    const double* t = row.GetTimeDifferences();
    if (count <= 0 || !t || k >= static_cast<int>(state.rows.size()))
        return;
    // Each row writes its own moments; they are merged in row order.
    state.rows[static_cast<std::size_t>(k)] = CPairMoments::OfRow(row.GetValues(), t, count, state.adjust);
}

// The index is the correlation between distance and time difference over all pairs, taken from the
// merged moments, so the pairs themselves need not be kept.
CMantelResult FinishMantel(CMantelState& state, const CRowRoutineInputs&, const CSpaceTimeSettings&, CProgress&)
{
    CPairMoments total;
    for (const CPairMoments& m : state.rows)
        total.Merge(m);
    CMantelResult result;
    result.n = static_cast<int>(state.rows.size());
    // Two points make a single pair, and one pair cannot vary; three points make three pairs. The
    // index can still be missing after this when either variable is constant.
    if (result.n >= 3)
        result.index = total.Correlation();
    return result;
}

void MantelReport(CReportSink& sink, const CMantelResult& result)
{
    CReportWriter report(sink, kReportStyle);
    report.Blank();
    // The number of points is tested first because too few points also leave the index empty, and
    // the second message would then give the wrong reason.
    if (result.n < 3)
        report.Line("    Mantel index is undefined: fewer than three points.");
    else if (!result.index)
        report.Line("    Mantel index is undefined: the distances or the time differences do not vary.");
    else
        report.Row("Mantel index", "%12.5f", *result.index);
    report.Blank();
    report.EndTime();
}

int MantelRuns(const CSpaceTimeSettings& settings)
{
    return std::max(0, settings.mantelSimulations);
}

// A simulation run's value for the table, the index (none: the run adds no
// result).
std::vector<double> MantelStatistic(const CMantelResult& result)
{
    // An undefined run is left out rather than entered as 0, which would shift the percentiles.
    if (!result.index)
        return {};
    return {*result.index};
}

CRowView MantelView(const CRowRoutineInputs& inputs, const CSpaceTimeSettings&, const CMantelResult* result)
{
    CRowView view;
    view.header = SpaceTimeHeader(inputs.data, "Mantel Index:", 13, std::nullopt);
    if (!result)
        return view;
    MantelReport(view.report, *result);
    view.simulationTable = SpaceTimeSimulationTable(result->simulation, "    Percentile    Mantel Index");
    view.simulationEnd = [](CReportSink& sink) { CReportWriter(sink, kReportStyle).Line(" Simulation finished!"); };
    return view;
}
} // namespace

// Has no main step and no next pass: the moments need no thresholds beforehand, so one reading of
// the rows is enough.
const CRowRoutineDefinition<CSpaceTimeSettings, CMantelState, CMantelResult> kMantelRoutine {
    .shortName = "Mantel",
    .longName = "Mantel Index",
    .prepare = PrepareMantel,
    .rowSources = MantelSources,
    .addRow = AddMantelRow,
    .finish = FinishMantel,
    .simulationRuns = MantelRuns,
    .simulation = {.nullModel = UniformRowRunSet<CSpaceTimeSettings>,
        .values = MantelStatistic,
        .keepValues = true,
        .summary = TakeRuns<CMantelResult>},
    .view = MantelView,
    .textPage = true,
};
