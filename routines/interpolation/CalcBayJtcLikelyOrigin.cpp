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
#include "routines/common/FieldRows.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/interpolation/CalcJtc.h"

bool BayesRunStateLines(
    CRowText& text, const CRowPageState& state, const std::vector<std::string>& stopLines, bool done)
{
    const CReportWriter report(text.routine, CReportStyle {kSurfaceLabelWidth, false, " "});
    if (state.start)
        text.lines.push_back(report.Label("Start time") + FormatReportClock(*state.start));
    if (!stopLines.empty()) {
        text.lines.push_back("");
        text.lines.insert(text.lines.end(), stopLines.begin(), stopLines.end());
        return false;
    }
    if (!state.end || !done) {
        text.lines.push_back("");
        text.lines.push_back("    Calculating, please wait...");
        return false;
    }
    text.lines.push_back(report.Label("End time") + FormatReportClock(*state.end));
    return true;
}

const CFieldTable<CBayesianJtcSettings>& CBayesianJtcSettings::Fields()
{
    using S = CBayesianJtcSettings;
    auto param = [](int i) { return ElementField("BayJtcParam" + std::to_string(i + 1), IDC_BJ_PARAM1 + i, &S::param, i); };
    auto label = [](int i) {
        return ElementField("BayJtcParam" + std::to_string(i + 1) + "Label", IDC_BJ_LABEL1 + i, &S::labels, i);
    };
    // The filters' boxes, their file names, then each filter's columns (the
    // column lists are filled from the tables and chosen by their handlers).
    auto filter = [](int k, const char* what, auto member, int control) {
        return ElementField("BayJtcF" + std::to_string(k + 1) + what, control, &S::filter, k, member);
    };
    const int f1 = IDC_BJ_F1, f2 = IDC_BJ_F2;
    static const CFieldTable<S> table{
        Field("BayJtcCalcWeight", IDC_BJ_DIAGNOSTICS, &S::calcWeight),
        Field("BayJtcEstimateOrigin", IDC_BJ_ESTIMATE, &S::estimateOrigin),
        Field("BayJtcUseFormula", IDC_BJ_FORMULA, &S::useFormula).Radio(),
        Field("BayJtcProbFunction", IDC_BJ_FUNCTION, &S::function).Combo(),
        param(0), param(1), param(2), param(3),
        label(0), label(1), label(2), label(3),
        Field("BayJtcUnit", IDC_BJ_UNIT, &S::unit).Combo(),
        Field("BayJtcCalibrationInputFile", IDC_BJ_CALIBRATION_FILE, &S::calibrationFile),
        Field("BayJtcNumFile", IDC_BJ_TRIP_FILE, &S::tripFile),
        Field("BayJtcOriginVar", 0, &S::originId),
        Field("BayJtcOriginX", 0, &S::originX),
        Field("BayJtcOriginY", 0, &S::originY),
        Field("BayJtcDestinVar", 0, &S::destId),
        Field("BayJtcDestinX", 0, &S::destX),
        Field("BayJtcDestinY", 0, &S::destY),
        Field("BayJtcTrip", 0, &S::trips),
        Field("BayJtcUseOnlyJtc", IDC_BJ_METHOD_FIRST, &S::method).Radio(),
        Field("BayJtcWeight", IDC_BJ_JTC_WEIGHT, &S::jtcWeight),
        Field("BayJtcODWeight", IDC_BJ_OD_WEIGHT, &S::odWeight),
        filter(0, "", &CBayJtcFilter::on, f1),
        filter(1, "", &CBayJtcFilter::on, f2),
        filter(0, "FileName", &CBayJtcFilter::fileName, f1 + 1),
        filter(1, "FileName", &CBayJtcFilter::fileName, f2 + 1),
        filter(0, "X", &CBayJtcFilter::x, 0),
        filter(0, "Y", &CBayJtcFilter::y, 0),
        filter(0, "Intensity", &CBayJtcFilter::intensity, 0),
        filter(1, "X", &CBayJtcFilter::x, 0),
        filter(1, "Y", &CBayJtcFilter::y, 0),
        filter(1, "Intensity", &CBayJtcFilter::intensity, 0),
    };
    return table;
}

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

COutputSelection Prefixed(COutputSelection output, const char* prefix)
{
    if (output.code != OUTPUT_NONE && !output.fileName.empty())
        output.fileName = PrefixFileName(output.fileName, prefix);
    return output;
}

CLikelyOriginState PrepareOrigin(const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s)
{
    CLikelyOriginState state;
    if (!IsBayesMethod(s.method)) {
        state.error = "No estimation method is chosen.";
        return state;
    }
    // The weights are compared exactly, as the page states them.
    if (s.method == BayesMethod::Average && s.jtcWeight + s.odWeight != 1.0) {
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
    state.function = std::move(function);
    state.grid = grid;
    return state;
}

// The method's stages on the executor's workers.
void EstimateOrigin(CLikelyOriginState& state, const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s,
    CExecutor& executor, CProgress&)
{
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
    const CBayesGrid grid = CBayesGrid::From(*state.grid);
    in.grid = &grid;
    in.function = state.function.get();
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
        r.trips.Accumulate(std::span<const double>(in.incidents.x), std::span<const double>(in.incidents.y),
            primary->GetDistanceFunc(), r.accumulator);
        r.tripsRead = true;
        in.trips = &r.trips;
        in.w1 = r.accumulator;
    }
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
    if (result.peak >= 0) {
        r.peakCell = result.peak + 1;
        r.peakValue = r.surface[static_cast<std::size_t>(result.peak)];
    }
}

CLikelyOriginReport FinishOrigin(
    CLikelyOriginState& state, const CRowRoutineInputs&, const CBayesianJtcSettings&, CProgress&)
{
    return std::move(state.report);
}

int OriginWorkers(const CBayesianJtcSettings& settings)
{
    return settings.threads;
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
            bool ok = table.AddField("Origin ID", CDbfFile::FIELD_TEXT, 30, 0)
                && table.AddField("Origin X", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table.AddField("Origin Y", CDbfFile::FIELD_DECIMAL, 15, 6)
                && table.AddField("Accumulator", CDbfFile::FIELD_DECIMAL, 15, 6);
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
    return {ErrorBannerText(), "File open in another application. Close it or rename output.",
        Format("    '%s': %s", output.fileName.c_str(), reason.c_str())};
}

// The accumulator table, then the surface's grid: the lines that stopped the
// routine (the table could not be written), or the line on the grid.
std::vector<std::string> WriteOriginOutputs(
    CCalcThread& routine, const CRowRoutineInputs&, const CBayesianJtcSettings& s, const CLikelyOriginReport& r)
{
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

void OriginHeader(
    CRowText& text, const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s, const CLikelyOriginReport* r)
{
    CReportLines report(text.routine, text.lines, CReportStyle {kSurfaceLabelWidth, false, " "});
    report.Title("Estimate likely origin location of a serial offender:");
    report.Row("Probability method", BayesMethodName(s.method));
    if (r && !r->error.empty()) {
        report.Blank();
        report.Line("    Error! " + r->error);
        return;
    }
    // The incidents' count without the line on skipped records.
    AddSurfaceRows(report, text.lines, r ? r->grid : inputs.referenceGrid, inputs.data ? inputs.data->GetCount() : 0,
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

void OriginWindowHeader(CRowText& text, const CBayesianJtcSettings&, const CLikelyOriginReport&, int first, int last)
{
    SurfaceWindowHeader(text.routine, text.lines, first, last);
}

std::string OriginRow(const CBayesianJtcSettings&, const CLikelyOriginReport& r, int row)
{
    return SurfaceRow(row, r.surface);
}

void OriginPage(CRowText& text, const CRowRoutineInputs& inputs, const CBayesianJtcSettings& s,
    const CLikelyOriginReport* r, const CRowPageState& state)
{
    OriginHeader(text, inputs, s, r);
    if (r && !r->error.empty())
        return;
    const bool stopped = StoppedByOutputs(state.outputLines);
    if (!BayesRunStateLines(
            text, state, stopped ? state.outputLines : (r ? r->stopLines : std::vector<std::string>()), r != nullptr))
        return;
    text.lines.push_back("");
    const int count = static_cast<int>(r->surface.size());
    const auto [first, last] = RowWindow(state.firstRow, count);
    OriginWindowHeader(text, s, *r, first, last);
    for (int row = first; row < last; ++row)
        text.lines.push_back(OriginRow(s, *r, row));
    if (!state.outputLines.empty()) {
        text.lines.push_back("");
        text.lines.insert(text.lines.end(), state.outputLines.begin(), state.outputLines.end());
    }
}

} // namespace

const CRowRoutineDefinition<CBayesianJtcSettings, CLikelyOriginState, CLikelyOriginReport> kLikelyOriginRoutine {
    .shortName = "Bayesian Jtc",
    .longName = "Bayesian Journey To Crime",
    .prepare = PrepareOrigin,
    .mainStep = EstimateOrigin,
    .finish = FinishOrigin,
    .header = OriginHeader,
    .rowCount = OriginRowCount,
    .windowHeader = OriginWindowHeader,
    .row = OriginRow,
    .outputsShown = WriteOriginOutputs,
    .page = OriginPage,
    .workers = OriginWorkers,
};

CLikelyOriginReport LikelyOrigin(
    const CRowRoutineInputs& inputs, const CBayesianJtcSettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kLikelyOriginRoutine, inputs, settings, executor, progress);
}
