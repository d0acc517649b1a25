/*
 * Runs the diagnostics of the Bayesian journey-to-crime methods over solved offenders and lays out
 * their result. Preparation checks the settings, loads the calibration incidents and groups them
 * by offender; the main step reads the trips and filters and computes; the last step hands over
 * the report, from which the page and the text file are written. A failed check in preparation
 * travels as header.error and a failed read in the main step as stopLines, so the view can show
 * either. The ready flag of the state and the done flag of the report tell the later steps how far
 * the run got.
 */
#include "routines/interpolation/CalcBayJtc.h"

#include <algorithm>

#include "app/calc/ResultPageLink.h"
#include "data/DataPoint.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "platform/StringTrim.h"
#include "platform/TextFile.h"
#include "data/UnitNames.h"
#include "data/formats/DbfFile.h"
#include "data/formats/InputFileSet.h"
#include "routines/interpolation/CalcBayJtcLikelyOrigin.h"
#include "routines/common/DecayFunction.h"

namespace {

// Each early return leaves state.ready unset and the reason in header.error; the main step then
// copies the header and computes nothing.
CBayesDiagnosticsState PrepareDiagnostics(const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s)
{
    CBayesDiagnosticsState state;
    state.workers = s.threads;
    CBayesReportHeader& h = state.header;
    h.functionName = "Unknown";
    const std::string idFile = TrimWhitespace(s.offenderIdFile), idColumn = TrimWhitespace(s.offenderIdColumn);
    if (idFile.empty()) {
        h.error = "Calibration file is not selected!";
        return state;
    }
    // Compares a lowercased copy, so "<None>" and "<NONE>" match too. The unsigned char parameter
    // matters because tolower is undefined for negative char values.
    auto isNone = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text == "<none>";
    };
    if (isNone(idFile) || isNone(idColumn) || idColumn.empty()) {
        h.error = "FromNode ID and ToNode ID must be defined!";
        return state;
    }
    const CPointSet* grid = inputs.referenceGrid;
    if (!grid || grid->GetCount() == 0) {
        h.error = "This routine requires a reference file to be defined.";
        return state;
    }
    // The offender IDs, one per record.
    std::vector<std::string> ids;
    {
        CDbfFile table;
        if (!table.Open(idFile, true)) {
            h.error = "The offender ID file '" + idFile + "' cannot be read: " + table.GetErrorText();
            return state;
        }
        const int field = table.FindField(idColumn);
        if (field < 0) {
            h.error = "The offender ID file '" + idFile + "' has no column '" + idColumn + "'.";
            return state;
        }
        for (int r = 0; r < table.GetRecordCount(); ++r)
            ids.push_back(TrimWhitespace(table.ReadText(r, field)));
    }
    // The calibration set in the coordinate system and unit of its dialog.
    static const int kCodes[3] = {COORD_SPHERICAL, COORD_PROJECTED, COORD_DIRECTIONS};
    // An index outside 0..2 becomes code 3 instead of reading past the end of kCodes.
    const int code
        = s.offenderCoordinateIndex >= 0 && s.offenderCoordinateIndex < 3 ? kCodes[s.offenderCoordinateIndex] : 3;
    // A failure to read the incidents arrives as an exception; catching it here turns it into a
    // header error that the page can show.
    try {
        CMultiFileSource source(s.offenders, code, grid->GetDistanceType(), s.offenderUnitIndex, grid->GetTimeUnit());
        state.calibration = std::make_shared<CPointSet>(source);
    } catch (const std::exception& e) {
        h.error = std::string("The calibration file cannot be read: ") + e.what();
        return state;
    }
    const CPointSet& set = *state.calibration;
    if (set.GetCount() == 0) {
        h.error = "The calibration file holds no incidents.";
        return state;
    }
    // IDs and incidents are paired by position alone, record r with point r, so unequal counts,
    // say 120 records against 118 incidents, would leave the grouping without a partner for some
    // of them.
    if (static_cast<int>(ids.size()) != set.GetCount()) {
        h.error = Format("The offender ID file '%s' holds %d records, the calibration file %d incidents; an ID "
                         "belongs to each incident.",
            idFile.c_str(), static_cast<int>(ids.size()), set.GetCount());
        return state;
    }
    // The grid, trip and filter points are in the coordinates and unit of
    // the main dialog: the calibration set has to be as well.
    if (set.GetCoordinateCode() != grid->GetCoordinateCode() || set.GetDataUnit() != grid->GetDataUnit()) {
        h.error = "The calibration file's coordinate system or data unit differs from that of the data setup pages.";
        return state;
    }
    // The function is given a pointer to the calibration set, so the set has to stay alive with
    // it; state holds both. The name and the error text are passed for the call to fill in.
    std::unique_ptr<CDecayFunction> function = MakeBayesDecayFunction(s, &set, h.functionName, h.error);
    if (!function)
        return state;
    // Unlike the checks above, this failure leaves by exception, so no state is returned and the
    // later steps get no header to show.
    if (!function->Initialize())
        throw CRoutineRefusal(function->GetError());
    // In the calibration set the weight and intensity slots carry the X and Y of the offender's
    // origin, not weights. The four vectors and ids run in parallel, one entry per incident.
    std::vector<double> x, y, ox, oy;
    for (const CDataPoint& p : set.Points()) {
        x.push_back(p.x);
        y.push_back(p.y);
        ox.push_back(p.weight);
        oy.push_back(p.intensity);
    }
    state.offenders = GroupBayesOffenders(x, y, ox, oy, ids);
    // Keeps a stored unit index within 0..4: 7 becomes 4 and -1 becomes 0.
    const int unit = std::clamp(s.offenderOutputUnit, 0, 4);
    try {
        state.outputFactor = set.GetUnitFactor(unit);
    } catch (const std::exception& e) {
        h.error = e.what();
        return state;
    }
    state.function = std::move(function);
    state.grid = grid;
    h.cells = grid->GetCount();
    // Without a main data set the calibration set names the distance type.
    h.measurementType = inputs.data ? inputs.data->GetDistanceTypeName() : set.GetDistanceTypeName();
    h.outputUnit = MeasureUnitName(unit, true);
    h.offenders = state.offenders.Count();
    // Set last, once the function, grid and offenders are all in place, since the main step uses
    // them without checking again.
    state.ready = true;
    return state;
}

// The phases on the executor's workers.
void Diagnose(CBayesDiagnosticsState& state, const CRowRoutineInputs&, const CBayesianJtcSettings& s,
    CExecutor& executor, CProgress&)
{
    // The header and offenders are copied before the ready test, so a stopped run still reports
    // its error and its row count.
    CBayesDiagnosticsReport& r = state.report;
    r.header = state.header;
    r.offenders = state.offenders;
    if (!state.ready)
        return;
    std::string message;
    CBayesTripTable trips;
    // The destination ID column is not among those handed on; the trips are read with the origin
    // ID, both coordinate pairs and the trip count.
    const CBayesTripColumns columns{s.originIdName, s.originXName, s.originYName, s.destXName, s.destYName, s.tripsName};
    if (!ReadBayesTrips(s.tripFile, columns, trips, message)) {
        r.stopLines = {message};
        return;
    }
    // Filter 2 counts only with filter 1.
    const int filters = s.filter[0].on ? (s.filter[1].on ? 2 : 1) : 0;
    // These tables, like trips and grid, are locals whose addresses go into the input below, so
    // they must outlive the computation.
    CBayesPoints filter[2];
    for (int which = 0; which < filters; ++which) {
        const CBayJtcFilter& f = s.filter[which];
        if (!ReadBayesFilter(which, f.fileName, f.xName, f.yName, f.intensityName, filter[which], message)) {
            r.stopLines = {message};
            return;
        }
    }
    const CBayesGrid grid = CBayesGrid::From(*state.grid);
    CDiagnosticsInput in;
    in.grid = &grid;
    in.function = state.function.get();
    in.offenders = &state.offenders;
    in.trips = &trips;
    in.distance = state.calibration->GetDistanceFunc();
    in.outputFactor = state.outputFactor;
    for (int which = 0; which < filters; ++which)
        in.filter[which] = &filter[which];
    r.diagnostics = ComputeBayesDiagnostics(in, executor);
    // Reached only when the computation returns; an exception or an early stop leaves done false,
    // and then no text file is written.
    r.done = true;
}

// Moves the report out, so state.report must not be read afterwards.
CBayesDiagnosticsReport FinishDiagnostics(
    CBayesDiagnosticsState& state, const CRowRoutineInputs&, const CBayesianJtcSettings&, CProgress&)
{
    return std::move(state.report);
}

void DiagnosticsHeader(std::vector<std::string>& lines, const CBayesDiagnosticsReport* r)
{
    if (r) {
        BayesDisplayHeader(r->header, lines);
        return;
    }
    // Until the diagnostics are known: the title and its rule.
    std::vector<std::string> header;
    // A default header supplies the title lines; the first two are kept, or fewer if the display
    // gives fewer.
    BayesDisplayHeader(CBayesReportHeader(), header);
    lines.insert(lines.end(), header.begin(), header.begin() + std::min<std::ptrdiff_t>(2, std::ssize(header)));
}

// Counts the grouped offenders, not finished results: a run stopped by an unreadable trip file
// still has its rows.
int DiagnosticsRowCount(const CBayesDiagnosticsReport& r)
{
    return r.offenders.Count();
}

// Builds the page in stages: the header, then the run's state or stop lines, then the window of
// offenders. It ends early on a header error or when the state lines say there is no more to show.
std::vector<std::string> DiagnosticsPage(const CBayesDiagnosticsReport* r, const CRowPageState& state)
{
    std::vector<std::string> lines;
    DiagnosticsHeader(lines, r);
    if (r && !r->header.error.empty())
        return lines;
    // Past this test r is dereferenced freely, so a true return has to imply a report.
    if (!BayesRunStateLines(lines, state, r ? r->stopLines : std::vector<std::string>(), r && r->done))
        return lines;
    lines.push_back("");
    lines.push_back("");
    const int count = r->offenders.Count();
    // firstRow counts from 1. With 12 offenders and firstRow 20, 19 is clamped to 11 and last
    // becomes 12, which shows the final offender; with none, both are 0 and the window is empty.
    const int first = std::clamp(state.firstRow - 1, 0, std::max(count - 1, 0));
    const int last = std::min(first + kBayesWindowOffenders, count);
    BayesDisplayBody(r->diagnostics, r->offenders.ids, first, last, lines);
    return lines;
}

// Returns false and leaves text untouched unless the diagnostics were completed.
bool DiagnosticsFile(std::string& text, const CBayesDiagnosticsReport& r, int first, int last)
{
    if (!r.done)
        return false;
    text = BayesFileReport(r.header, r.diagnostics, r.offenders.ids, first, last);
    return true;
}

// Both callbacks capture the pointer r, not a copy, so the report has to outlive the view.
CRowView DiagnosticsView(const CRowRoutineInputs&, const CBayesianJtcSettings&, const CBayesDiagnosticsReport* r)
{
    CRowView view;
    DiagnosticsHeader(view.header, r);
    view.page = [r](const CRowPageState& state) { return DiagnosticsPage(r, state); };
    // The text file is the report's own (none until a result is in).
    view.file = [r](std::string& text, int first, int last) { return r && DiagnosticsFile(text, *r, first, last); };
    if (!r)
        return view;
    view.rows = DiagnosticsRowCount(*r);
    return view;
}

} // namespace

const CRowRoutineDefinition<CBayesianJtcSettings, CBayesDiagnosticsState, CBayesDiagnosticsReport>
    kBayesDiagnosticsRoutine {
        .shortName = "Bayesian Jtc",
        .longName = "Bayesian Journey To Crime",
        .prepare = PrepareDiagnostics,
        .mainStep = Diagnose,
        .finish = FinishDiagnostics,
        .view = DiagnosticsView,
    };

// Runs the same definition through RowStatistic, so a change to one of its steps reaches this
// direct call as well.
CBayesDiagnosticsReport BayesDiagnostics(
    const CRowRoutineInputs& inputs, const CBayesianJtcSettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kBayesDiagnosticsRoutine, inputs, settings, executor, progress);
}
