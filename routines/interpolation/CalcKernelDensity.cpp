/*
 * Estimates kernel densities on a reference grid, for one point set or for two that are then
 * compared cell by cell. A prepare step checks the inputs, converts the intervals to data units
 * and builds a CKernelState with one estimate per set. The raw values come either from distance
 * rows through AddKernelRow or, for a separable single estimate, from ComputeSeparableKernel in
 * the main step. The finish step must follow all of these, because scaling needs the sum over the
 * whole grid; it moves the values into the result, which the grid output and the views read.
 */
#include "routines/interpolation/CalcKernelDensity.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/calc/ReportWriter.h"
#include "data/DataPoint.h"
#include "data/PathUtil.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/geometry/ReferenceGrid.h"
#include "routines/common/KernelFunctions.h"
#include "routines/common/ReportLines.h"
#include "routines/interpolation/KernelGrid.h"

namespace {

// The position of a name is the numeric value of its DensityComparison, and FinishDual switches on
// the same numbers, so the order here must not change on its own. The null marks the end of the
// list for callers that walk it.
const char* const kComparisonNames[] = {"Ratio of densities",
                                        "Log ratio of densities",
                                        "Absolute differences in densities",
                                        "Relative differences in densities",
                                        "Absolute sum of densities",
                                        "Relative sum of densities",
                                        nullptr};

// "    Probability function...: Normal"
const CReportStyle kStyle{23, false, " "};

double SumOf(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum;
}

const char* FileName(InputFile file)
{
    return file == InputFile::Primary ? "primary" : "secondary";
}

} // namespace

const char* const* GetDensityComparisonNames()
{
    return kComparisonNames;
}

const char* KernelComparisonName(DensityComparison comparison)
{
    const int code = static_cast<int>(comparison);
    // The limit of 6 keeps the closing null out of reach, so the caller gets a printable text for
    // any code.
    return code >= 0 && code < 6 ? kComparisonNames[code] : "Unknown";
}

// --- the steps --------------------------------------------------------------------

namespace {

// The refusal of a unit that cannot be converted, in the routine's words.
template <class Convert> void ConvertUnits(const char* routine, Convert convert)
{
    // Both prepare steps run their unit factors through here, so whatever the conversion throws
    // reaches the caller as a refusal that begins with the routine's name.
    try {
        convert();
    } catch (const std::exception& e) {
        throw CRoutineRefusal(Format("%s: %s.", routine, e.what()));
    }
}

// A normal kernel of straight-line distance splits into a factor in x times a factor in y, which
// lets a whole grid be computed from its column and row coordinates. That holds only with
// projected coordinates, direct distances and one bandwidth for all cells. The grid must also be
// regular with every cell present, since a missing cell would break the addressing by row and
// column.
bool IsSeparable(const CKernelState& state, const CPointSet& grid, const CPointSet& set, bool rowsOnly)
{
    const auto* regular = dynamic_cast<const CGridPointSet*>(&grid);
    return state.kernel == KernelType::Normal && state.fixed && regular && regular->GetCellCount() == grid.GetCount()
        && set.GetCoordinateCode() == COORD_PROJECTED && set.GetDistanceType() == DISTANCE_DIRECT
        && grid.GetCoordinateCode() == COORD_PROJECTED && grid.GetDistanceType() == DISTANCE_DIRECT && !rowsOnly;
}

// The kernel estimate of one row.
double Estimate(const CKernelState& state, const CKernelEstimate& estimate, CDistanceRow& row)
{
    // A fixed bandwidth is the same for every cell, while an adaptive one is worked out anew from
    // this row's own distances and the minimum sample size. The interval in the settings plays no
    // part in the adaptive case.
    const double h = state.fixed ? estimate.bandwidth : AdaptiveBandwidth(row, state.minSample);
    return KernelEstimate(static_cast<int>(state.kernel), *estimate.set, row.GetValues(), h, state.divisor,
        estimate.useWeight, estimate.useIntensity);
}

// The cells' areas in square output units, made on the first call of a
// pass (none when the cell rectangles do not match the grid).
bool DivideByCellArea(const CKernelState& state, std::optional<std::vector<double>>& areas,
    std::vector<double>& estimates, std::string& warning)
{
    // A false return leaves the estimates as they were, so they stay absolute values; the callers
    // go on and the warning text tells the reader.
    if (!state.grid)
        return false;
    if (!areas) {
        // The areas are kept in the caller's optional, so the second call of a dual estimate skips
        // this block and its lock, and both sets are divided by the same areas.
        areas.emplace();
        // Routines of the run that share the grid may ask at the same time.
        CSingleLock lock(&state.grid->GetMutex(), true);
        std::unique_ptr<CPointCollector> cells = state.grid->MakeCellGrid();
        const int n = cells ? cells->GetCount() : 0;
        if (n == state.grid->GetCount()) {
            areas->resize(static_cast<std::size_t>(n));
            // The box areas are in square data units and the divisor is the length of one output
            // unit in data units. With a divisor of 1000, a cell of 250000 becomes 0.25.
            const double square = state.divisor * state.divisor;
            for (int i = 0; i < n; ++i) {
                const CDataPoint* c = cells->GetPoint(i);
                (*areas)[static_cast<std::size_t>(i)]
                    = state.grid->BoxArea(c->x, c->y, c->weight, c->intensity) / square;
            }
        } else {
            // Emptying the optional keeps a later call from taking the unfilled vector for real
            // areas; that call tries again.
            areas.reset();
            warning = "Unable to compute relative density.";
            return false;
        }
    }
    if (areas->size() != estimates.size()) {
        warning = "Unable to compute relative density.";
        return false;
    }
    for (std::size_t i = 0; i < estimates.size(); ++i)
        estimates[i] /= (*areas)[i];
    return true;
}

// What the result repeats of the state.
CKernelDensityResult ResultOf(const CKernelState& state)
{
    // Needs at least one estimate in the state, and copies only descriptive fields: the finish
    // steps move the values themselves afterwards.
    CKernelDensityResult r;
    r.kernel = state.kernel;
    r.calculation = state.calculation;
    r.fixed = state.fixed;
    r.divisor = state.divisor;
    r.separable = state.separable;
    r.grid = state.grid;
    const CKernelEstimate& first = state.estimates.front();
    r.bandwidth = first.bandwidth;
    r.useWeight = first.useWeight;
    r.useIntensity = first.useIntensity;
    // When the state has a set of its own, the result gets no pointer to it and keeps just the
    // number of points, so readers of the result must accept a null set.
    r.set = state.ownSet ? nullptr : first.set;
    r.points = first.set ? first.set->GetCount() : 0;
    if (state.estimates.size() > 1) {
        const CKernelEstimate& second = state.estimates[1];
        r.secondBandwidth = second.bandwidth;
        r.secondSet = second.set;
        r.secondPoints = second.set ? second.set->GetCount() : 0;
    }
    return r;
}

// The set of the single estimate's file.
const CPointSet* FileSet(const CRowRoutineInputs& inputs, InputFile file)
{
    return file == InputFile::Primary ? inputs.data : inputs.secondData;
}

} // namespace

// Shared by routines that interpolate one set. A set passed in takes the place of the file chosen
// in the settings, which is then not looked at. Every failed check throws a refusal before the
// distance matrix is requested.
CKernelState PrepareKernelDensity(
    const CRowRoutineInputs& inputs, const CKernelDensitySettings& s, const CPointSet* set)
{
    CKernelState state;
    state.kernel = s.kernel.kernel;
    state.calculation = static_cast<int>(s.calculation);
    state.fixed = s.kernel.IsFixed();
    state.minSample = s.kernel.minSample;
    const CPointSet* grid = inputs.referenceGrid;
    if (!s.referenceDefined || !grid)
        throw CRoutineRefusal(kNoReferenceGrid);
    if (!set)
        set = FileSet(inputs, s.file);
    if (!set)
        throw CRoutineRefusal(Format("The %s file, chosen to be interpolated, holds no data set.", FileName(s.file)));
    CKernelEstimate estimate;
    // The primary file's unit is used even when the secondary file is interpolated; the set's own
    // unit counts only when there is no primary file.
    const int unit = inputs.data ? inputs.data->GetDataUnit() : set->GetDataUnit();
    ConvertUnits("Kernel density estimate", [&] {
        // Both lengths end up in data units: an interval of 2 with a factor of 1000 gives a
        // bandwidth of 2000. The divisor is the factor of the output unit alone.
        estimate.bandwidth = s.kernel.interval * DistanceUnitFactor(unit, static_cast<int>(s.kernel.intervalUnit));
        state.divisor = DistanceUnitFactor(unit, static_cast<int>(s.kernel.outUnit));
    });
    // Written as a negated comparison so that a NaN is refused together with zero, negative and
    // infinite values. An adaptive bandwidth skips the test because Estimate does not read the
    // interval.
    if (state.fixed && !(estimate.bandwidth > 0.0 && std::isfinite(estimate.bandwidth)))
        throw CRoutineRefusal(
            Format("The interval of a fixed bandwidth must be greater than 0 (it is %g).", s.kernel.interval));
    // The wish in the settings counts only when the set carries the column; otherwise each point
    // enters with a factor of 1.
    estimate.useWeight = s.useWeight && set->HasWeight();
    estimate.useIntensity = s.useIntensity && set->HasIntensity();
    estimate.set = set;
    estimate.values.assign(static_cast<std::size_t>(grid->GetCount()), 0.0);
    state.grid = grid;
    // IsSeparable reads the kernel and the fixed flag from the state, so those must be set by now.
    // A separable estimate gets no matrix, which is what keeps KernelRowSources from asking for
    // rows.
    state.separable = IsSeparable(state, *grid, *set, s.rowsOnly);
    if (!state.separable)
        estimate.matrix = GetDistanceMatrix(*grid, *set);
    state.estimates.push_back(std::move(estimate));
    return state;
}

// The position in this list comes back to AddKernelRow as the source number and is used there as
// an index into the estimates. The two agree because a dual estimate has a matrix for both sets
// and a single one has just one entry.
std::vector<std::shared_ptr<CRowIterator>> KernelRowSources(const CKernelState& state)
{
    std::vector<std::shared_ptr<CRowIterator>> sources;
    for (const CKernelEstimate& estimate : state.estimates)
        if (estimate.matrix)
            sources.push_back(estimate.matrix);
    return sources;
}

// May be called for the rows of either set in any order: the source picks the estimate and the
// row's index picks the cell. Numbers out of range are ignored.
void AddKernelRow(CKernelState& state, CDistanceRow& row, int source)
{
    if (source < 0 || source >= static_cast<int>(state.estimates.size()))
        return;
    CKernelEstimate& estimate = state.estimates[static_cast<std::size_t>(source)];
    const int cell = row.GetIndex();
    if (cell < 0 || cell >= static_cast<int>(estimate.values.size()))
        return;
    // Each row writes its own cell only; the sums are taken after the rows.
    estimate.values[static_cast<std::size_t>(cell)] = Estimate(state, estimate, row);
}

// Does the work of all rows at once when the state is separable and returns at once otherwise, so
// the values are filled by one path or the other, never by both.
void ComputeSeparableKernel(CKernelState& state, CExecutor& executor)
{
    if (!state.separable)
        return;
    const CPointSet& grid = *state.grid;
    CKernelEstimate& estimate = state.estimates.front();
    const CPointSet& set = *estimate.set;
    const int columns = grid.GetColumnCount();
    const int rows = grid.GetRowCount();
    std::vector<double> xs(static_cast<std::size_t>(columns)), ys(static_cast<std::size_t>(rows));
    // The grid is stored row by row, so its first row supplies every column's x, and the first
    // cell of each row supplies that row's y. With 4 columns, row 2 starts at point 8.
    for (int c = 0; c < columns; ++c)
        xs[static_cast<std::size_t>(c)] = grid.GetPoint(c)->x;
    for (int r = 0; r < rows; ++r)
        ys[static_cast<std::size_t>(r)] = grid.GetPoint(r * columns)->y;
    const int n = set.GetCount();
    std::vector<double> px(static_cast<std::size_t>(n)), py(static_cast<std::size_t>(n)), m(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = set.GetPoint(i);
        px[static_cast<std::size_t>(i)] = p->x;
        py[static_cast<std::size_t>(i)] = p->y;
        // Weight and intensity multiply into one mass per point: weight 2 and intensity 3 count as
        // 6, and a column not in use counts as 1.
        m[static_cast<std::size_t>(i)]
            = (estimate.useWeight ? p->weight : 1.0) * (estimate.useIntensity ? p->intensity : 1.0);
    }
    SeparableNormalGrid(xs, ys, n, px.data(), py.data(), m.data(), estimate.bandwidth, state.divisor,
        executor.Workers(), estimate.values);
}

// Turns the raw densities into the chosen calculation. The sum is taken before any scaling and
// stays in the result as that raw total. The values are moved out of the state, so this can run
// only once for a state.
CKernelDensityResult FinishKernelDensity(CKernelState& state)
{
    CKernelDensityResult r = ResultOf(state);
    CKernelEstimate& estimate = state.estimates.front();
    r.estimates = std::move(estimate.values);
    r.sum = SumOf(r.estimates);
    if (r.sum == 0.0)
        r.note = "    No incident point is within reach of any cell: every estimate is 0.";
    std::optional<std::vector<double>> areas;
    switch (r.calculation) {
    case 0:
        // Afterwards the cells add up to the set's total instead of to the raw sum.
        ScaleToAbsolute(*estimate.set, r.estimates, r.sum, r.useWeight, r.useIntensity);
        break;
    case 1:
        // The absolute values must come first: the division by area then gives an amount per
        // square output unit. If the areas cannot be had, the absolute values remain and the
        // warning says so.
        ScaleToAbsolute(*estimate.set, r.estimates, r.sum, r.useWeight, r.useIntensity);
        DivideByCellArea(state, areas, r.estimates, r.densityWarning);
        break;
    case 2:
        // Dividing by the sum makes the cells add up to 1: raw values 1, 3 and 4 become 0.125,
        // 0.375 and 0.5. A zero sum is passed over to avoid a division by zero.
        if (r.sum != 0.0)
            for (double& v : r.estimates)
                v /= r.sum;
        break;
    default:
        // The raw estimates are kept and still shown as rows, with this message beside them.
        r.message = "Unknown calculation.";
        break;
    }
    return r;
}

void WriteKernelGrid(
    CRunOutputs& routine, const COutputSelection& selection, const char* prefix, const CKernelDensityResult& result)
{
    // Works on a copy because the prefix changes the file name, while the selection belongs to the
    // settings. Nothing is written when output is off, the name is empty or the result has no
    // grid.
    COutputSelection output = selection;
    if (output.code == OUTPUT_NONE || output.fileName.empty() || !result.grid)
        return;
    output.fileName = PrefixFileName(output.fileName, prefix);
    routine.SaveGridOutput(output, *result.grid, result.estimates);
}

// Multiplies every cell by one factor so that the estimates add up to the set's total: a raw sum
// of 0.5 and a total of 200 give a factor of 400. A zero sum leaves the estimates alone, since no
// factor could reach the total.
void ScaleToAbsolute(
    const CPointSet& set, std::vector<double>& estimates, double sum, bool useWeight, bool useIntensity)
{
    if (sum == 0.0)
        return;
    double mx = 0.0, my = 0.0, total = 0.0;
    // The call also fills in the mean coordinates, which are not needed here; only the total is
    // used.
    set.GetMean(mx, my, total, useWeight, useIntensity);
    const double factor = total / sum;
    for (double& v : estimates)
        v *= factor;
}

const char* KernelReportName(KernelType kernel)
{
    const char* const* names = GetKernelNames();
    const int code = static_cast<int>(kernel);
    if (code < 0)
        return "Unknown";
    // Codes 0 to 3 index the name list directly, and every higher code is reported as the negative
    // exponential.
    return code <= 3 ? names[code] : names[KERNEL_NEGATIVE_EXPONENTIAL];
}

// --- single estimate ----------------------------------------------------------------

namespace {

void SingleMainStep(
    CKernelState& state, const CRowRoutineInputs&, const CKernelDensitySettings&, CExecutor& executor, CProgress&)
{
    ComputeSeparableKernel(state, executor);
}

CKernelState PrepareSingle(const CRowRoutineInputs& inputs, const CKernelDensitySettings& settings)
{
    // Passes no set of its own, so the file chosen in the settings decides what is interpolated.
    CKernelState state = PrepareKernelDensity(inputs, settings);
    state.workers = settings.threads;
    return state;
}

CKernelDensityResult FinishSingle(
    CKernelState& state, const CRowRoutineInputs&, const CKernelDensitySettings&, CProgress&)
{
    return FinishKernelDensity(state);
}

std::vector<std::string> SingleOutputs(CRunOutputs& routine, const CRowRoutineInputs&,
    const CKernelDensitySettings& settings, const CKernelDensityResult& r)
{
    WriteKernelGrid(routine, settings.output, "K", r);
    return {};
}

// The note on the estimates and the warning on the cells' areas, under the
// header's rows.
void AddNoteLines(CReportLines& report, const CKernelDensityResult* r)
{
    if (!r)
        return;
    if (!r->note.empty())
        report.Line(r->note);
    if (!r->densityWarning.empty())
        report.Warning(r->densityWarning);
}

// Serves both before and after the run: without a result the set and grid come from the inputs,
// with one they come from what was actually computed. The count line goes into the vector behind
// the report, so the order of the calls is the order of the lines.
void SingleHeader(std::vector<std::string>& lines, const CRowRoutineInputs& inputs, const CKernelDensitySettings& s,
    const CKernelDensityResult* r)
{
    CReportLines report(lines, kStyle);
    const CPointSet* grid = r ? r->grid : inputs.referenceGrid;
    const CPointSet* set = r ? r->set : FileSet(inputs, s.file);
    report.Title("Kernel Density Estimate:");
    report.Row("Probability function", KernelReportName(r ? r->kernel : s.kernel.kernel));
    report.Row("Reference points", Format("%d", grid ? grid->GetCount() : 0));
    AddCountLine(lines, report.Label("Incident points") + Format("%d", set ? set->GetCount() : 0), set);
    report.Row("Measurement type", inputs.data ? inputs.data->GetDistanceTypeName() : "");
    report.Row("Type of calculation", KernelCalculationName(s.calculation));
    AddNoteLines(report, r);
}

// The range counts from 0 and excludes last, so first 100 and last 145 read as 45 estimates
// starting from 101.
std::vector<std::string> SingleWindowHeader(const CKernelDensitySettings& s, int first, int last)
{
    std::vector<std::string> lines;
    lines.push_back(Format("    Displaying %d estimates(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back(Format("     Location   %20s   Scientific", KernelCalculationName(s.calculation)));
    CReportLines(lines).ColumnRule("    ", {9, 20, 10}, "   ");
    return lines;
}

// The result's message as the page shows it.
std::vector<std::string> KernelMessages(const CKernelDensityResult& result)
{
    return result.message.empty() ? std::vector<std::string>() : std::vector<std::string> {result.message};
}

int KernelRowCount(const CKernelDensityResult& result)
{
    return static_cast<int>(result.estimates.size());
}

std::string EstimateRow(const CKernelDensityResult& r, int row)
{
    const double v
        = row >= 0 && row < static_cast<int>(r.estimates.size()) ? r.estimates[static_cast<std::size_t>(row)] : 0.0;
    // The value is printed twice, because a very small density would show as zeros in the fixed
    // column and is readable only in the scientific one.
    return Format("        %05d   %20.10f   %e", row + 1, v, v);
}

} // namespace

// Common to the single and the dual view, which differ in their header and window header. The row
// callback holds the raw result pointer, so the result must live as long as the view. Without a
// result only the header is set.
CRowView KernelEstimateView(std::vector<std::string> header, const CKernelDensityResult* r,
    std::function<std::vector<std::string>(int first, int last)> windowHeader,
    std::string (*row)(const CKernelDensityResult&, int))
{
    CRowView view;
    view.header = std::move(header);
    if (!r)
        return view;
    view.messages = KernelMessages(*r);
    view.rows = KernelRowCount(*r);
    view.windowHeader = std::move(windowHeader);
    view.row = [r, row](int k) { return row(*r, k); };
    return view;
}

namespace {

CRowView SingleView(const CRowRoutineInputs& inputs, const CKernelDensitySettings& s, const CKernelDensityResult* r)
{
    std::vector<std::string> header;
    SingleHeader(header, inputs, s, r);
    // The window header callback refers to the settings and does not copy them, so they too must
    // outlive the view.
    return KernelEstimateView(
        std::move(header), r, [&s](int first, int last) { return SingleWindowHeader(s, first, last); }, EstimateRow);
}

} // namespace

// Has both a main step and a row step, because a separable state is computed in the former and any
// other state in the latter.
const CRowRoutineDefinition<CKernelDensitySettings, CKernelState, CKernelDensityResult> kKernelDensityRoutine {
    .shortName = "KernelDensity",
    .longName = "Kernel Density Estimate",
    .prepare = PrepareSingle,
    .rowSources = KernelRowSources,
    .mainStep = SingleMainStep,
    .addRow = AddKernelRow,
    .finish = FinishSingle,
    .outputs = SingleOutputs,
    .view = SingleView,
};

CKernelDensityResult KernelDensity(
    const CRowRoutineInputs& inputs, const CKernelDensitySettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kKernelDensityRoutine, inputs, settings, executor, progress);
}

// --- dual estimate -------------------------------------------------------------------

double KernelRatioThreshold(const std::vector<double>& second)
{
    // Gives the size below which a denominator counts as too small for a ratio. It is 1e-6 unless
    // the tenth of the values tracked below ends on a smaller positive one; with ten values or
    // fewer it stays at 1e-6.
    double eps = 1e-6;
    const std::size_t n = second.size();
    if (n <= 10)
        return eps;
    // Keeps a sorted list of m magnitudes and lets later, smaller ones push out its largest, which
    // avoids sorting the whole grid. With 20 values m is 2: a start of 3e-7 and 5e-7 followed by
    // 4e-7 leaves 3e-7 and 4e-7, so the threshold becomes 4e-7.
    const std::size_t m = n / 10;
    std::vector<double> smallest(m);
    for (std::size_t i = 0; i < m; ++i)
        smallest[i] = std::fabs(second[i]);
    std::sort(smallest.begin(), smallest.end());
    for (std::size_t i = m; i < n; ++i) {
        const double v = std::fabs(second[i]);
        if (v != 0.0 && v < smallest[m - 1]) {
            // Replaces the m-th value and moves into order.
            std::size_t k = m - 1;
            // Shifts larger entries up by one place until the new value fits. The old largest
            // entry is overwritten, so the list keeps its length and its order.
            while (k > 0 && smallest[k - 1] > v) {
                smallest[k] = smallest[k - 1];
                --k;
            }
            smallest[k] = v;
        }
    }
    const double t = smallest[m - 1];
    // The threshold is only ever lowered: a value of 1e-6 or more leaves the default, and so does
    // 0, which would let a zero denominator through.
    if (t > 0.0 && t < 1e-6)
        eps = t;
    return eps;
}

namespace {

// Estimate 0 is the numerator and estimate 1 the denominator, and FinishDual relies on that order.
// The separable flag is not set here, so both sets go through distance rows.
CKernelState PrepareDual(const CRowRoutineInputs& inputs, const CKernelRatioSettings& s)
{
    CKernelState state;
    state.kernel = s.kernel.kernel;
    state.calculation = static_cast<int>(s.comparison);
    state.fixed = s.kernel.IsFixed();
    state.minSample = s.kernel.minSample;
    const CPointSet* grid = inputs.referenceGrid;
    if (!s.referenceDefined || !grid)
        throw CRoutineRefusal(kNoReferenceGrid);
    // Choosing the secondary file as the first one swaps the two roles; both files are needed
    // either way.
    const bool primaryFirst = s.fileOne == InputFile::Primary;
    const CPointSet* first = primaryFirst ? inputs.data : inputs.secondData;
    const CPointSet* second = primaryFirst ? inputs.secondData : inputs.data;
    if (!first || !second)
        throw CRoutineRefusal(
            "The comparison of two kernel density estimates requires a primary and a secondary data set.");
    CKernelEstimate a, b;
    const int unit = inputs.data ? inputs.data->GetDataUnit() : first->GetDataUnit();
    ConvertUnits("Comparison of kernel density estimates", [&] {
        a.bandwidth = s.kernel.interval * DistanceUnitFactor(unit, static_cast<int>(s.kernel.intervalUnit));
        // A fixed interval is the first file's for both files.
        b.bandwidth = s.kernel.bandwidth == Bandwidth::Fixed
            ? a.bandwidth
            : s.intervalTwo * DistanceUnitFactor(unit, static_cast<int>(s.unitTwo));
        state.divisor = DistanceUnitFactor(unit, static_cast<int>(s.kernel.outUnit));
    });
    // The message quotes the interval that failed, the first one when both did. Adaptive
    // bandwidths pass without a test because the estimate does not use the intervals.
    if (state.fixed) {
        const bool firstBad = !(a.bandwidth > 0.0 && std::isfinite(a.bandwidth));
        const bool secondBad = !(b.bandwidth > 0.0 && std::isfinite(b.bandwidth));
        if (firstBad || secondBad)
            throw CRoutineRefusal(Format("The interval of a fixed bandwidth must be greater than 0 (it is %g).",
                firstBad ? s.kernel.interval : s.intervalTwo));
    }
    a.useWeight = s.useWeight && first->HasWeight();
    a.useIntensity = s.useIntensity && first->HasIntensity();
    b.useWeight = s.useWeightTwo && second->HasWeight();
    b.useIntensity = s.useIntensityTwo && second->HasIntensity();
    a.set = first;
    b.set = second;
    a.values.assign(static_cast<std::size_t>(grid->GetCount()), 0.0);
    b.values.assign(static_cast<std::size_t>(grid->GetCount()), 0.0);
    // Both matrices have the grid's cells as their rows, so an index means the same cell in both
    // value vectors and FinishDual can combine them position by position.
    a.matrix = GetDistanceMatrix(*grid, *first);
    b.matrix = GetDistanceMatrix(*grid, *second);
    state.grid = grid;
    state.estimates.push_back(std::move(a));
    state.estimates.push_back(std::move(b));
    return state;
}

// The comparison overwrites the first estimates in place, so the result's main values are the
// compared ones; the second estimates stay beside them. The two sums are taken first and remain
// the raw totals.
CKernelDensityResult FinishDual(CKernelState& state, const CRowRoutineInputs&, const CKernelRatioSettings&, CProgress&)
{
    CKernelDensityResult r = ResultOf(state);
    std::vector<double>& a = r.estimates;
    std::vector<double>& b = r.secondEstimates;
    a = std::move(state.estimates[0].values);
    b = std::move(state.estimates[1].values);
    r.sum = SumOf(a);
    r.secondSum = SumOf(b);
    if (r.sum == 0.0 && r.secondSum == 0.0)
        r.note = "    No incident point of either file is within reach of any cell: every estimate is 0.";
    else if (r.sum == 0.0)
        r.note = "    No incident point of the first file is within reach of any cell: its estimates are 0.";
    else if (r.secondSum == 0.0)
        r.note = "    No incident point of the second file is within reach of any cell: its estimates are 0.";
    // The result has no weight and intensity flags for the second set, so they are read from the
    // state, which still holds everything except the moved values.
    const CKernelEstimate& second = state.estimates[1];
    std::optional<std::vector<double>> areas;
    switch (r.calculation) {
    case 0:
    case 1: {
        // Ratios use the raw densities, without scaling to the sets' totals. The threshold is
        // measured once on the whole denominator before the loop.
        const double eps = KernelRatioThreshold(b);
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::fabs(b[i]) >= eps) {
                // For densities 0.6 and 0.2 the ratio is 3 and its logarithm about 1.0986.
                const double ratio = a[i] / b[i];
                // The logarithm of a zero density has no value.
                a[i] = r.calculation == 0 ? ratio : (ratio > 0.0 ? std::log(ratio) : std::nan(""));
            } else {
                a[i] = r.calculation == 0 ? 0.0 : 1.0;
            }
        }
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
        // Each set is scaled to its own total with its own flags before the two are combined; raw
        // values would compare amounts on different scales.
        ScaleToAbsolute(*r.set, a, r.sum, r.useWeight, r.useIntensity);
        ScaleToAbsolute(*second.set, b, r.secondSum, second.useWeight, second.useIntensity);
        if (r.calculation == 3 || r.calculation == 5) {
            // Both calls share one cache of areas, so the second divides by what the first worked
            // out.
            DivideByCellArea(state, areas, a, r.densityWarning);
            DivideByCellArea(state, areas, b, r.densityWarning);
        }
        const bool difference = r.calculation == 2 || r.calculation == 3;
        // One loop covers four comparisons: 2 and 3 subtract, 4 and 5 add. Cells holding 8 and 5
        // give 3 or 13, and a difference can be negative.
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = difference ? a[i] - b[i] : a[i] + b[i];
        break;
    }
    default:
        r.message = "Unknown calculation.";
        break;
    }
    return r;
}

std::vector<std::string> DualOutputs(
    CRunOutputs& routine, const CRowRoutineInputs&, const CKernelRatioSettings& settings, const CKernelDensityResult& r)
{
    WriteKernelGrid(routine, settings.output, "DK", r);
    return {};
}

// Before the run the two sets follow the file order in the settings; afterwards they come from the
// result, so the labels match what was computed.
void DualHeader(std::vector<std::string>& lines, const CRowRoutineInputs& inputs, const CKernelRatioSettings& s,
    const CKernelDensityResult* r)
{
    CReportLines report(lines, kStyle);
    const bool primaryFirst = s.fileOne == InputFile::Primary;
    const CPointSet* grid = r ? r->grid : inputs.referenceGrid;
    const CPointSet* first = r ? r->set : (primaryFirst ? inputs.data : inputs.secondData);
    const CPointSet* second = r ? r->secondSet : (primaryFirst ? inputs.secondData : inputs.data);
    report.Title("Comparison of Two Kernel Density Estimates:");
    report.Row("Probability function", KernelReportName(s.kernel.kernel));
    report.Row("Reference points", Format("%d", grid ? grid->GetCount() : 0));
    AddCountLine(lines, report.Label("Numerator points") + Format("%d", first ? first->GetCount() : 0), first);
    AddCountLine(lines, report.Label("Denominator points") + Format("%d", second ? second->GetCount() : 0), second);
    report.Row("Type of comparison", KernelComparisonName(s.comparison));
    report.Row("Measurement type", inputs.data ? inputs.data->GetDistanceTypeName() : "");
    AddNoteLines(report, r);
}

std::vector<std::string> DualWindowHeader(const CKernelRatioSettings& s, int first, int last)
{
    std::vector<std::string> lines;
    lines.push_back(Format("    Displaying %d estimates(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back(Format("    Location    %s       Scientific", KernelComparisonName(s.comparison)));
    CReportLines(lines).ColumnRule("    ", {9, 20, 10}, "   ");
    return lines;
}

CRowView DualView(const CRowRoutineInputs& inputs, const CKernelRatioSettings& s, const CKernelDensityResult* r)
{
    std::vector<std::string> header;
    DualHeader(header, inputs, s, r);
    return KernelEstimateView(
        std::move(header), r, [&s](int first, int last) { return DualWindowHeader(s, first, last); }, EstimateRow);
}

} // namespace

// Has no main step: all values come from the rows of the two matrices, and the row sources, row
// step and view builder are shared with the single estimate.
const CRowRoutineDefinition<CKernelRatioSettings, CKernelState, CKernelDensityResult> kKernelRatioRoutine {
    .shortName = "DualKernel",
    .longName = "Comparision of Kernel Densities",
    .prepare = PrepareDual,
    .rowSources = KernelRowSources,
    .addRow = AddKernelRow,
    .finish = FinishDual,
    .outputs = DualOutputs,
    .view = DualView,
};

CKernelDensityResult KernelRatio(
    const CRowRoutineInputs& inputs, const CKernelRatioSettings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kKernelRatioRoutine, inputs, settings, executor, progress);
}
