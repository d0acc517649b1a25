/*
 * Estimates where one offender probably lives, as a probability for each cell of the reference
 * grid. PrepareOrigin checks the settings and leaves either an error text or an initialised decay
 * function in the state. EstimateOrigin copies the error into the report and goes on only when the
 * function is there; a trip or filter table that cannot be read ends it early with stop lines. The
 * outputs step writes the accumulator table before the surface, and the page shows the first
 * reason that stopped the run in place of the rows.
 */
#include "routines/interpolation/CalcBayJtcLikelyOrigin.h"

#include <algorithm>

#include "app/calc/ReportWriter.h"
#include "app/calc/ResultPageLink.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/interpolation/CalcJtc.h"

bool BayesRunStateLines(
    std::vector<std::string>& lines, const CRowPageState& state, const std::vector<std::string>& stopLines, bool done)
{
    const CReportStyle style {kSurfaceLabelWidth, false, " "};
    if (state.start)
        lines.push_back(ReportLabel(style, "Start time") + FormatReportClock(*state.start));
    // Stop lines are tested before the end time, so a run that was stopped shows its reason and
    // never the waiting line, even when an end time exists.
    if (!stopLines.empty()) {
        lines.push_back("");
        lines.insert(lines.end(), stopLines.begin(), stopLines.end());
        return false;
    }
    // Both are needed to get past here: an end time without a result, or a result without an end
    // time, still shows the waiting line.
    if (!state.end || !done) {
        lines.push_back("");
        lines.push_back("    Calculating, please wait...");
        return false;
    }
    lines.push_back(ReportLabel(style, "End time") + FormatReportClock(*state.end));
    return true;
}

// PrepareOrigin calls this before it has checked the primary set, so the set can be null on entry.
// The clamp pulls a unit outside the list to its nearest end before the cast: 7 becomes 4 and -1
// becomes 0.
std::unique_ptr<CDecayFunction> MakeBayesDecayFunction(const CBayesianJtcSettings& s, const CPointSet* set,
                                                       std::string& name, std::string& error)
{
    // Any choice but the calibrated curve is a formula; the unit is kept
    // within the list.
    return MakeDecayFunction(
        CDecayChoice {s.useFormula == JtcDecayForm::Calibrated, s.calibrationFile, s.function, s.param[0], s.param[1],
            s.param[2], static_cast<MeasureUnit>(std::clamp(static_cast<int>(s.unit), 0, 4))},
        set, name, error);
}

namespace {

// The selection is taken by value, so the settings keep the name the user chose and a second run
// does not put the prefix on twice. A selection without a file name stays empty, which the writers
// below test for.
COutputSelection Prefixed(COutputSelection output, const char* prefix)
{
    if (output.code != OUTPUT_NONE && !output.fileName.empty())
        output.fileName = PrefixFileName(output.fileName, prefix);
    return output;
}

// The first check that fails decides the message. Most refusals come back as an error text in the
// state, for the page to show under its header; a calibrated curve that cannot be read is thrown
// as a CRoutineRefusal instead.
CLikelyOriginState PrepareOrigin(const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s)
{
    CLikelyOriginState state;
    state.workers = s.threads;
    if (!IsBayesMethod(s.method)) {
        state.error = "No estimation method is chosen.";
        return state;
    }
    // The weights are compared exactly, as the page states them.
    if (s.method == BayesMethod::Average && s.jtcWeight + s.odWeight != 1.0) {
        // Only the averaging method uses the weights, so other methods pass with any pair. For it,
        // 0.5 and 0.5 are accepted while 0.33 and 0.66 are refused; there is no tolerance.
        state.error = "Weights must sum to 1.0 ";
        return state;
    }
    const CPointSet* primary = inputs.data;
    std::unique_ptr<CDecayFunction> function = MakeBayesDecayFunction(s, primary, state.functionName, state.error);
    if (!function)
        return state;
    // A method that multiplies by a filter needs that filter ticked.
    for (int which = 0; which < 2; ++which)
        if (BayesMethodNeedsFilter(s.method, which) && !(s.filter[0].on && s.filter[which].on)) {
            // The second filter counts as ticked only together with the first: with Filter 1 off
            // and Filter 2 on, a method that needs the second is refused here.
            state.error
                = Format("The method %s needs Filter %d, which is not ticked.", BayesMethodName(s.method), which + 1);
            return state;
        }
    const CPointSet* grid = inputs.referenceGrid;
    if (!grid || grid->GetCount() == 0) {
        state.error = "This routine requires a reference file to be defined.";
        return state;
    }
    if (!primary || primary->GetCount() == 0) {
        state.error = "The primary file holds no incidents.";
        return state;
    }
    // A calibrated curve is read here, before any stage asks for it.
    if (!function->Initialize())
        throw CRoutineRefusal(function->GetError());
    // Set only after the last check has passed, because EstimateOrigin takes a null function as
    // the sign to compute nothing.
    state.function = std::move(function);
    state.grid = grid;
    return state;
}

// The method's stages on the executor's workers.
void EstimateOrigin(CLikelyOriginState& state, const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s,
    CExecutor& executor, CProgress&)
{
    // Filled before the early return, so that a refused run still carries its error text. The
    // state's grid is null after a refusal, which leaves the cell count at 0 and the view without
    // rows.
    CLikelyOriginReport& r = state.report;
    r.error = state.error;
    r.grid = state.grid;
    r.cells = state.grid ? state.grid->GetCount() : 0;
    r.incidents = inputs.data ? inputs.data->GetCount() : 0;
    if (!state.function)
        return;
    const CPointSet* primary = inputs.data;
    CLikelyOriginInput in;
    in.method = s.method;
    in.jtcWeight = s.jtcWeight;
    in.odWeight = s.odWeight;
    // The input holds plain pointers to this grid, to the filters below and to the trips in the
    // report. All of them have to stay in place until ComputeLikelyOrigin has returned.
    const CBayesGrid grid = CBayesGrid::From(*state.grid);
    in.grid = &grid;
    in.function = state.function.get();
    // The third value is a constant 1.0, so a weight or intensity carried by a point has no part
    // in the estimate. The primary set cannot be null here, as PrepareOrigin sets no function
    // without it.
    for (int i = 0; i < primary->GetCount(); ++i)
        in.incidents.Add(primary->GetPoint(i)->x, primary->GetPoint(i)->y, 1.0);
    // The tables the method needs, each refused with its message.
    std::string message;
    if (BayesMethodNeedsTrips(s.method)) {
        const CBayesTripColumns columns {
            s.originIdName, s.originXName, s.originYName, s.destXName, s.destYName, s.tripsName};
        if (!ReadBayesTrips(s.tripFile, columns, r.trips, message)) {
            r.stopLines = {message};
            return;
        }
        // The distances between trips and incidents use the primary set's own distance function,
        // and the result lands in the report because the accumulator table is written from there
        // later.
        r.trips.Accumulate(std::span<const double>(in.incidents.x), std::span<const double>(in.incidents.y),
            primary->GetDistanceFunc(), r.accumulator);
        // WriteOriginOutputs goes by this flag alone for the accumulator table, so a filter table
        // that fails further down does not clear the accumulator already found.
        r.tripsRead = true;
        in.trips = &r.trips;
        in.w1 = r.accumulator;
    }
    // Declared outside the loop because the input keeps the addresses of these elements after the
    // loop has ended. A filter the method does not need is never read, even when it is ticked.
    CBayesPoints filters[2];
    for (int which = 0; which < 2; ++which) {
        if (!BayesMethodNeedsFilter(s.method, which))
            continue;
        const CBayJtcFilter& f = s.filter[which];
        if (!ReadBayesFilter(which, f.fileName, f.xName, f.yName, f.intensityName, filters[which], message)) {
            r.stopLines = {message};
            return;
        }
        in.filter[which] = &filters[which];
    }
    const CLikelyOriginResult result = ComputeLikelyOrigin(in, executor);
    r.stages = result.stages;
    r.surface = result.surface;
    // The index counts from 0 and a negative one means that there is no peak. Index 41 is reported
    // as cell 42 while its value is read at 41; without a peak the report keeps -1.
    if (result.peak >= 0) {
        r.peakCell = result.peak + 1;
        r.peakValue = r.surface[static_cast<std::size_t>(result.peak)];
    }
}

CLikelyOriginReport FinishOrigin(
    CLikelyOriginState& state, const CRowRoutineInputs&, const CBayesianJtcSettings&, CProgress&)
{
    // The report is moved out, so the state's copy must not be read afterwards. The report still
    // points at the caller's reference grid, which has to outlive it.
    return std::move(state.report);
}

// The accumulator table; the lines that stop the routine when it cannot be
// written (none when it was, or none was asked for).
std::vector<std::string> WriteAccumulator(const COutputSelection& output, const CLikelyOriginReport& r)
{
    if (output.code == OUTPUT_NONE || output.fileName.empty())
        return {};
    const int mode = output.code == OUTPUT_DBF_DAT ? OUTPUT_DBF_DAT : OUTPUT_DBF;
    std::string reason;
    const bool written = WriteTableAside(
        ResultTablePath(output.fileName, "", mode), mode,
        [&](CDbfFile& table) {
            // The order of the fields fixes the column numbers 0 to 3 used in the writes below.
            // The chain stops at the first field that cannot be added, and the loop then writes no
            // record.
            bool ok = table.AddField("Origin ID", CDbfFile::FIELD_TEXT, 30, 0)
                && table.AddField("Origin X", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table.AddField("Origin Y", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table.AddField("Accumulator", CDbfFile::FIELD_DECIMAL, 15, 6);
            // The IDs, coordinates and accumulator values pair up by position, one record for each
            // origin, so the three have to keep the same order and length.
            for (std::size_t j = 0; ok && j < r.trips.originIds.size(); ++j) {
                const int row = table.AppendRecord();
                ok = row >= 0 && table.WriteText(row, 0, r.trips.originIds[j])
                    && table.WriteDouble(row, 1, r.trips.origins.x[j])
                    && table.WriteDouble(row, 2, r.trips.origins.y[j]) && table.WriteDouble(row, 3, r.accumulator[j]);
            }
            return ok;
        },
        reason);
    if (written)
        return {};
    // The banner has to stay the first line: StoppedByOutputs recognises a failed write by it and
    // by nothing else.
    return {ErrorBannerText(), "File open in another application. Close it or rename output.",
        Format("    '%s': %s", output.fileName.c_str(), reason.c_str())};
}

// The accumulator table, then the surface's grid: the lines that stopped the
// routine (the table could not be written), or the line on the grid.
std::vector<std::string> WriteOriginOutputs(
    CRunOutputs& routine, const CRowRoutineInputs&, const CBayesianJtcSettings& s, const CLikelyOriginReport& r)
{
    // The table goes first because its failure stops the routine: the return below leaves the
    // surface unsaved as well.
    if (r.tripsRead) {
        std::vector<std::string> stop = WriteAccumulator(Prefixed(s.accumulatorOutput, "AccBJtc"), r);
        if (!stop.empty())
            return stop;
    }
    const COutputSelection output = Prefixed(s.output, "BJtc");
    if (!r.stopLines.empty() || r.surface.empty() || output.code == OUTPUT_NONE || !r.grid)
        return {};
    const int saved = routine.SaveGridOutput(output, *r.grid, r.surface);
    return {SurfaceSaveLine(routine, saved != 0, output.fileName)};
}

// The outputs' lines stopped the routine when they begin with the banner.
bool StoppedByOutputs(const std::vector<std::string>& lines)
{
    return !lines.empty() && lines.front() == ErrorBannerText();
}

void OriginHeader(std::vector<std::string>& lines, const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s,
    const CLikelyOriginReport* r)
{
    CReportLines report(lines, CReportStyle {kSurfaceLabelWidth, false, " "});
    report.Title("Estimate likely origin location of a serial offender:");
    report.Row("Probability method", BayesMethodName(s.method));
    // A refused run ends its header with the error, since the rows on grid, incidents and peak
    // would describe a calculation that did not take place.
    if (r && !r->error.empty()) {
        report.Blank();
        report.Line("    Error! " + r->error);
        return;
    }
    // The incidents' count without the line on skipped records.
    AddSurfaceRows(report, lines, r ? r->grid : inputs.referenceGrid, inputs.data ? inputs.data->GetCount() : 0,
        nullptr, inputs.data, r ? r->peakCell : -1, r ? r->peakValue : 0.0);
    if (s.method == BayesMethod::Average) {
        report.Line(Format("    The weight for the Journey to crime estimate......: %.6f", s.jtcWeight));
        report.Line(Format("    The weight for the Origin-destination estimate......: %.6f", s.odWeight));
    }
}

int OriginRowCount(const CLikelyOriginReport& r)
{
    return r.cells;
}

std::vector<std::string> OriginPage(const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s,
    const CLikelyOriginReport* r, const CRowPageState& state)
{
    std::vector<std::string> lines;
    OriginHeader(lines, inputs, s, r);
    if (r && !r->error.empty())
        return lines;
    // A failure while writing the outputs takes precedence over the stop lines of the main step,
    // and the page then shows it in place of the surface.
    const bool stopped = StoppedByOutputs(state.outputLines);
    if (!BayesRunStateLines(
            lines, state, stopped ? state.outputLines : (r ? r->stopLines : std::vector<std::string>()), r != nullptr))
        return lines;
    // The report is certain to exist from here on, because BayesRunStateLines returns true only
    // when told that the run is done, and that is passed as the test for a report.
    lines.push_back("");
    const int count = static_cast<int>(r->surface.size());
    const auto [first, last] = RowWindow(state.firstRow, count);
    const std::vector<std::string> head = SurfaceWindowHeader(first, last);
    lines.insert(lines.end(), head.begin(), head.end());
    for (int row = first; row < last; ++row)
        lines.push_back(SurfaceRow(row, r->surface));
    // Only lines that did not stop the routine get this far, such as the one on the saved grid; a
    // failed accumulator table has already ended the page above.
    if (!state.outputLines.empty()) {
        lines.push_back("");
        lines.insert(lines.end(), state.outputLines.begin(), state.outputLines.end());
    }
    return lines;
}

CRowView OriginView(const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s, const CLikelyOriginReport* r)
{
    CRowView view;
    OriginHeader(view.header, inputs, s, r);
    // The inputs and settings are captured by reference and the report by pointer, so the view
    // must not be used after any of them is gone.
    view.page = [&inputs, &s, r](const CRowPageState& state) { return OriginPage(inputs, s, r, state); };
    if (!r)
        return view;
    view.rows = OriginRowCount(*r);
    view.windowHeader = SurfaceWindowHeader;
    view.row = [r](int row) { return SurfaceRow(row, r->surface); };
    return view;
}

} // namespace

const CRowRoutineDefinition<CBayesianJtcSettings, CLikelyOriginState, CLikelyOriginReport> kLikelyOriginRoutine {
    .shortName = "Bayesian Jtc",
    .longName = "Bayesian Journey To Crime",
    .prepare = PrepareOrigin,
    .mainStep = EstimateOrigin,
    .finish = FinishOrigin,
    .outputs = WriteOriginOutputs,
    .view = OriginView,
};

CLikelyOriginReport LikelyOrigin(
    const CRowRoutineInputs& inputs, const CBayesianJtcSettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kLikelyOriginRoutine, inputs, settings, executor, progress);
}
