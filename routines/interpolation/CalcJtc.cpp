/*
 * Builds a likelihood surface over the reference grid: a decay function is summed over the
 * distances from a cell to the chosen incidents, and the cell with the highest sum becomes the
 * peak. PrepareJtc makes the function, one zeroed slot per cell and the distance matrix;
 * JtcSources hands out the matrix, AddJtcRow fills a slot per row, and FinishJtc moves the slots
 * into the result. WriteJtcGrid and JtcView then read that result. A function that cannot be made
 * travels as an error text instead, with no matrix, rows or grid output. The helpers at the top
 * format any such surface and keep no state.
 */
#include "routines/interpolation/CalcJtc.h"

#include "app/calc/ReportWriter.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "routines/common/ReportLines.h"
#include "routines/common/DecayFunction.h"

// Writes through both the report and its line vector, so the two must refer to the same lines or
// the location count would land out of order. A peakCell of 0 or less leaves out the four peak
// rows.
void AddSurfaceRows(CReportLines& report, std::vector<std::string>& lines, const CPointSet* grid, int locationCount,
                    const CPointSet* locations, const CPointSet* data, int peakCell, double peakValue)
{
    report.Row("Reference points", Format("%d", grid ? grid->GetCount() : 0));
    AddCountLine(lines, report.Label("Location points") + Format("%d", locationCount), locations);
    report.Row("Measurement type", data ? data->GetDistanceTypeName() : "");
    if (peakCell > 0 && grid) {
        // The peak is numbered from 1 and the grid's points from 0, so peak cell 12 reads point
        // 11.
        const CDataPoint* p = grid->GetPoint(peakCell - 1);
        report.Row("Peak likelihood location", Format("%d", peakCell));
        report.Row("Peak likelihood", Format("%.6f", peakValue));
        report.Row("X-coordinate", Format("%.6f", p->x));
        report.Row("Y-coordinate", Format("%.6f", p->y));
    }
}

// The range is half open and counted from 0: first 0 and last 45 print "Displaying 45 points(s)
// starting from 1".
std::vector<std::string> SurfaceWindowHeader(int first, int last)
{
    std::vector<std::string> lines;
    CReportLines report(lines);
    report.Line(Format("    Displaying %d points(s) starting from %d", last - first, first + 1));
    report.Blank();
    report.Line("    Reference     Likelihood");
    report.ColumnRule("    ", {9, 10}, "     ");
    return lines;
}

std::string SurfaceRow(int row, const std::vector<double>& values)
{
    // A row outside the surface prints as 0 instead of reading past the vector.
    const double v = row >= 0 && row < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(row)] : 0.0;
    return Format("      %05d       %.6f", row + 1, v);
}

std::string SurfaceSaveLine(CRunOutputs& routine, bool saved, const std::string& fileName)
{
    // The line names the surface's files: the report's closing lines do not
    // name them again.
    if (saved)
        routine.NoteNamedInReport(fileName);
    return ReportLabel(CReportStyle {23, false, " "}, saved ? "Result saved to file" : "Unable to save to file") + "'"
        + fileName + "'";
}

// One forward scan with a strict comparison, so ties keep the earliest cell: {1, 3, 3} gives 1. An
// empty vector never enters the loop and returns -1.
int FindJtcPeak(const std::vector<double>& values)
{
    int peak = -1;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (peak < 0 || values[i] > values[static_cast<std::size_t>(peak)])
            peak = static_cast<int>(i);
    return peak;
}

namespace {

// The order of the checks matters: an unusable function returns early with its error text, before
// the grid and incident checks that throw a refusal. Initialisation and the matrix come last, once
// the inputs are known to exist.
CJtcState PrepareJtc(const CRowRoutineInputs& inputs, const CJourneyToCrimeSettings& s)
{
    CJtcState state;
    const CPointSet* primary = inputs.data;
    state.function = MakeDecayFunction(CDecayChoice {s.method != DecayMethod::Formula, s.calibrationFile, s.function,
                                           s.param1, s.param2, s.param3, s.unit},
        primary, state.functionName, state.functionError);
    // A function that cannot be used: the report says why, without rows.
    if (!state.function)
        return state;
    const CPointSet* grid = inputs.referenceGrid;
    if (!s.referenceDefined || !grid)
        throw CRoutineRefusal("This routine requires a reference file to be defined.");
    const CPointSet* set = s.locPrimary ? primary : inputs.secondData;
    if (!set)
        throw CRoutineRefusal(Format(
            "The %s file, chosen for the incidents, holds no data set.", s.locPrimary ? "primary" : "secondary"));
    // The curve is read here, before any row can ask for it.
    if (!state.function->Initialize())
        throw CRoutineRefusal(state.function->GetError());
    state.grid = grid;
    state.set = set;
    // AddJtcRow drops rows whose cell has no slot, so the vector must have its full size before
    // the first row arrives.
    state.likelihoods.assign(static_cast<std::size_t>(grid->GetCount()), 0.0);
    state.matrix = GetDistanceMatrix(*grid, *set);
    return state;
}

// The matrix is null when PrepareJtc returned early; the empty list then means AddJtcRow gets no
// row and never touches the null function.
std::vector<std::shared_ptr<CRowIterator>> JtcSources(const CJtcState& state)
{
    if (!state.matrix)
        return {};
    return {state.matrix};
}

// The row's index is the grid cell and its values are the distances to the incidents. Each row
// assigns its own slot and adds to no shared total, so the order of the rows does not change the
// surface.
void AddJtcRow(CJtcState& state, CDistanceRow& row, int)
{
    const int cell = row.GetIndex();
    if (cell < 0 || cell >= static_cast<int>(state.likelihoods.size()))
        return;
    state.likelihoods[static_cast<std::size_t>(cell)]
        = state.function->SumLikelihood(static_cast<unsigned>(row.GetCount()), row.GetValues());
}

// The likelihoods are moved out, so the state cannot be finished twice. With no likelihoods the
// peak keeps its defaults, -1 and 0.
CJtcResult FinishJtc(CJtcState& state, const CRowRoutineInputs&, const CJourneyToCrimeSettings&, CProgress&)
{
    CJtcResult r;
    r.functionName = state.functionName;
    r.functionError = state.functionError;
    r.grid = state.grid;
    r.set = state.set;
    r.likelihoods = std::move(state.likelihoods);
    const int peak = FindJtcPeak(r.likelihoods);
    if (peak >= 0) {
        r.peakCell = peak + 1;
        r.peakLikelihood = r.likelihoods[static_cast<std::size_t>(peak)];
    }
    return r;
}

// The surface's grid with "JTC" in front of its name, and the line on it.
std::vector<std::string> WriteJtcGrid(
    CRunOutputs& routine, const CRowRoutineInputs&, const CJourneyToCrimeSettings& s, const CJtcResult& r)
{
    // The settings are constant, so the prefix goes on a copy; the same prefixed name is then used
    // for saving and for the report line.
    COutputSelection output = s.output;
    if (output.code == OUTPUT_NONE || !r.grid)
        return {};
    if (!output.fileName.empty())
        output.fileName = PrefixFileName(output.fileName, "JTC");
    const int saved = routine.SaveGridOutput(output, *r.grid, r.likelihoods);
    return {"", SurfaceSaveLine(routine, saved != 0, output.fileName)};
}

// Has three shapes: without a result it shows the inputs and no peak, with a function error it
// stops after the error line, and otherwise it shows the surface's rows with the peak.
void JtcHeader(std::vector<std::string>& lines, const CRowRoutineInputs& inputs, const CJourneyToCrimeSettings& s,
    const CJtcResult* r)
{
    CReportLines report(lines, CReportStyle {kSurfaceLabelWidth, false, " "});
    report.Title("Journey-to-crime analysis:");
    if (!r) {
        // The function is named once the surface is made.
        const CPointSet* set = s.locPrimary ? inputs.data : inputs.secondData;
        AddSurfaceRows(report, lines, inputs.referenceGrid, set ? set->GetCount() : 0, set, inputs.data, -1, 0.0);
        return;
    }
    report.Row("Probability function", r->functionName);
    if (!r->functionError.empty()) {
        report.Blank();
        report.Line("    Error! " + r->functionError);
        return;
    }
    AddSurfaceRows(
        report, lines, r->grid, r->set ? r->set->GetCount() : 0, r->set, inputs.data, r->peakCell, r->peakLikelihood);
}

int JtcRowCount(const CJtcResult& r)
{
    return static_cast<int>(r.likelihoods.size());
}

std::string JtcFileRow(const CJtcResult& r, int row)
{
    const double v
        = row >= 0 && row < static_cast<int>(r.likelihoods.size()) ? r.likelihoods[static_cast<std::size_t>(row)] : 0.0;
    return Format("        %05d,  %.6f", row + 1, v);
}

// The row callbacks keep the raw result pointer, so the result must outlive the view. Without a
// result the view holds the header alone.
CRowView JtcView(const CRowRoutineInputs& inputs, const CJourneyToCrimeSettings& s, const CJtcResult* r)
{
    CRowView view;
    JtcHeader(view.header, inputs, s, r);
    if (!r)
        return view;
    view.rows = JtcRowCount(*r);
    view.windowHeader = SurfaceWindowHeader;
    view.row = [r](int row) { return SurfaceRow(row, r->likelihoods); };
    view.fileRow = [r](int row) { return JtcFileRow(*r, row); };
    return view;
}

} // namespace

const CRowRoutineDefinition<CJourneyToCrimeSettings, CJtcState, CJtcResult> kJtcRoutine {
    .shortName = "Jtc",
    .longName = "Journey To Crime",
    .prepare = PrepareJtc,
    .rowSources = JtcSources,
    .addRow = AddJtcRow,
    .finish = FinishJtc,
    .outputs = WriteJtcGrid,
    .view = JtcView,
};

CJtcResult JourneyToCrime(
    const CRowRoutineInputs& inputs, const CJourneyToCrimeSettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kJtcRoutine, inputs, settings, executor, progress);
}
