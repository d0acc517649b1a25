/*
 * Smooths the values of a point set in repeated passes over fixed neighbour lists and, as a second
 * routine, spreads values smoothed earlier over the reference grid with a kernel. In the first,
 * the prepare step checks that IDs, values and points belong together and fills both the
 * smoother's input and the result, and the main step replaces the smoothed values. The second
 * takes its values from the settings, not from a result of the first, lays them over the primary
 * points as intensities and leaves the calculation to the kernel density functions. Both refuse by
 * exception before any computing starts.
 */
#include "routines/interpolation/CalcHeadbang.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/formats/DbfFile.h"
#include "app/calc/ReportWriter.h"
#include "platform/StringTrim.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"

namespace {

// Rounds to six decimals, halves away from zero: 1.23456789 becomes 1.234568. Only the coordinates
// shown on the page go through it; the table gets them as they are.
double Rounded6(double v)
{
    return std::round(v * 1e6) / 1e6;
}

} // namespace

// --- smoothing ---------------------------------------------------------------------

namespace {

// Works from the settings alone, so that the header can show the baseline before there is a
// result. A count is not expressed per anything and gets 1.
long long RateBaseline(const CInterpolation2Settings& s)
{
    switch (s.type) {
    case HeadBangType::Rate:
        return HeadBangBaseline(s.rateBaseline, s.rateBaselineTyped);
    case HeadBangType::CreatedRate:
        return HeadBangBaseline(s.createRateBaseline, s.createRateBaselineTyped);
    default:
        return 1;
    }
}

const char* TypeName(HeadBangType type)
{
    switch (type) {
    case HeadBangType::Rate:
        return "Rate";
    case HeadBangType::Volume:
        return "Volume";
    case HeadBangType::CreatedRate:
        return "Created Rate";
    default:
        return "";
    }
}

const char* TablePrefix(HeadBangType type)
{
    switch (type) {
    case HeadBangType::Rate:
        return "RateHB";
    case HeadBangType::Volume:
        return "VolHB";
    // PrepareHeadBang has refused every type outside the three, so what arrives here is a created
    // rate.
    default:
        return "CRateHB";
    }
}

// Fills two things side by side: the data the smoother works on and the result the page and the
// table read. Every problem throws CRoutineRefusal, so the main step never meets a half-filled
// state.
CHeadBangState PrepareHeadBang(const CRowRoutineInputs& inputs, const CInterpolation2Settings& s)
{
    CHeadBangState state;
    state.workers = s.threads;
    CHeadBangResult& r = state.result;
    r.type = s.type;
    const CPointSet* primary = inputs.data;
    // Without a second set the primary one stands in for it, so a settings choice of file 1 still
    // finds points.
    const CPointSet* second = inputs.secondData ? inputs.secondData : primary;
    auto fileSet = [&](int file) { return file == 1 ? second : primary; };
    CHeadBangData& data = state.data;
    data.type = r.type;
    // For a created rate the lists are sized by the two counts below instead of this one, as
    // numerator and denominator may ask for different numbers of neighbours.
    data.neighbours = HeadBangNeighbourCount(r.type == HeadBangType::Volume ? s.volumeNeighbor : s.rateNeighbor);
    data.numeratorNeighbours = HeadBangNeighbourCount(s.numNeighbor);
    data.denominatorNeighbours = HeadBangNeighbourCount(s.denNeighbor);
    const std::vector<std::string>* ids = nullptr;
    const CPointSet* set = nullptr;
    switch (r.type) {
    case HeadBangType::Rate:
        set = fileSet(s.rateFile);
        if (!s.hasRateIds)
            throw CRoutineRefusal("Please select ID field for Rate");
        ids = &s.rateIds;
        // Weights count only when they are asked for and the set has them; otherwise each point
        // keeps 1.0. The set can still be null at this point, hence the test, and is refused
        // further down.
        data.weighted = s.rateWeight && set && set->HasWeight();
        break;
    case HeadBangType::Volume:
        set = fileSet(s.volumeFile);
        if (!s.hasVolumeIds)
            throw CRoutineRefusal("Please select ID field for Volume");
        ids = &s.volumeIds;
        break;
    case HeadBangType::CreatedRate:
        // A created rate is tied to the primary set; there is no choice of file for it as there is
        // for the other two types.
        set = primary;
        if (!s.hasNumerators || !s.hasDenominators)
            throw CRoutineRefusal("Please select Numeric Fields for Numerator and Denominator of Rate");
        ids = &s.numeratorIds;
        data.weighted = s.rateWeight2 && set && set->HasWeight();
        break;
    default:
        throw CRoutineRefusal("Choose the type of value to smooth: a rate, a count or a created rate.");
    }
    r.baseline = RateBaseline(s);
    // Only a created rate hands its baseline to the smoother, since its rate is still to be
    // formed. A plain rate's baseline is kept in the result and leaves the values as they are.
    if (r.type == HeadBangType::CreatedRate)
        data.baseline = static_cast<double>(r.baseline);
    if (!set)
        throw CRoutineRefusal("The data set chosen for the head-bang smoothing holds no points.");
    const int n = set->GetCount();
    // Every list pairs with the points by position: a list of another length
    // belongs to another table, and nothing is smoothed with it.
    auto sameCount = [&](std::size_t count, const char* what) {
        if (static_cast<int>(count) != n)
            throw CRoutineRefusal(Format("The %s hold %d record(s) but the data set holds %d point(s): the table does "
                                         "not belong to the data set, and nothing was smoothed.",
                what, static_cast<int>(count), n));
    };
    if (r.type == HeadBangType::CreatedRate) {
        // IDs are optional for a created rate, so their number is checked only when they were
        // chosen. Numerators and denominators are the values themselves and must match the points
        // in any case.
        if (s.hasCreatedIds)
            sameCount(ids->size(), "ID texts");
        sameCount(s.numerators.size(), "numerator values");
        sameCount(s.denominators.size(), "denominator values");
        data.numerators = s.numerators;
        data.denominators = s.denominators;
    } else {
        sameCount(ids->size(), "ID texts");
        if (!set->HasIntensity())
            throw CRoutineRefusal("The data set has no intensity variable: there is no value to smooth.");
    }
    const std::size_t count = static_cast<std::size_t>(n);
    r.ids.assign(count, std::string());
    // The lengths can differ only for a created rate without IDs, as the other types were refused
    // above. The IDs then stay empty texts, one for each point, so that the rows and the table can
    // still index them.
    if (ids->size() == count)
        r.ids = *ids;
    r.xs.resize(count);
    r.ys.resize(count);
    r.weights.assign(count, 1.0);
    data.values.resize(count);
    data.weights.assign(count, 1.0);
    for (int i = 0; i < n; ++i) {
        const CDataPoint* p = set->GetPoint(i);
        const std::size_t I = static_cast<std::size_t>(i);
        r.xs[I] = p->x;
        r.ys[I] = p->y;
        // A created rate has no value of its own yet and starts from 0.0; its numerators and
        // denominators were handed over above.
        data.values[I] = r.type == HeadBangType::CreatedRate ? 0.0 : p->intensity;
        if (data.weighted)
            data.weights[I] = p->weight;
        // These are the weights shown on the page and in the table, kept apart from those the
        // smoother uses. For a count they stay at 1.0.
        if (r.type != HeadBangType::Volume)
            r.weights[I] = data.weighted ? p->weight : 1.0;
    }
    // Row count and table length are both taken from this vector, so it has one element for each
    // point even before the first pass.
    r.smoothed.assign(count, 0.0);
    // Only a pointer is kept: the caller's set has to live until the main step has searched it for
    // neighbours.
    state.set = set;
    return state;
}

// The neighbour lists once, then the passes until nothing changes.
void SmoothHeadBang(CHeadBangState& state, const CRowRoutineInputs&, const CInterpolation2Settings&,
    CExecutor& executor, CProgress& progress)
{
    progress.Phase("Smoothing...");
    CHeadBangResult& r = state.result;
    const CHeadBangData& d = state.data;
    // One set of lists serves both parts of a created rate, so it is made long enough for the
    // larger: 5 neighbours for the numerator and 8 for the denominator give lists of 8.
    const int longest
        = d.type == HeadBangType::CreatedRate ? std::max(d.numeratorNeighbours, d.denominatorNeighbours) : d.neighbours;
    // The lists do not change between passes: found once.
    r.lists = FindHeadBangNeighbours(*state.set, longest, executor);
    r.warnings.clear();
    if (r.lists.distanceErrors > 0)
        r.warnings.emplace_back("An error occurred while processing distance");
    // The data is moved into the smoother here, so the reference d above must not be read any
    // more; the loop asks the smoother for its data instead.
    CHeadBangSmoother smoother(std::move(state.data), r.lists);
    r.passes = 0;
    for (;;) {
        smoother.Pass(executor);
        ++r.passes;
        // Tested after each pass, so the warning appears again for every pass that still meets
        // negative values: three such passes leave three lines.
        if (smoother.Data().type == HeadBangType::Volume && smoother.NegativeCount() > 0)
            r.warnings.emplace_back("Negative value"); // once for the pass
        // Tested after the pass and before the values are replaced, so at least one pass runs and
        // a stopped run still returns what its last pass produced.
        if (r.passes >= kHeadBangPasses || progress.IsStopped())
            break;
        // Feeds the smoothed values back as the input of the next pass. When it reports that
        // nothing changed, another pass would give the same result, so the loop ends.
        if (!smoother.Replace())
            break;
    }
    r.smoothed = smoother.Smoothed();
}

CHeadBangResult FinishHeadBang(
    CHeadBangState& state, const CRowRoutineInputs&, const CInterpolation2Settings&, CProgress&)
{
    return std::move(state.result);
}

// Serves both the output step and the view's table, so the two have the same columns. It gives up
// at the first field or record that fails and returns false.
bool WriteHeadBangTable(CDbfFile& table, const CInterpolation2Settings& settings, const CHeadBangResult& r)
{
    std::string idName = settings.idColumnName.empty() ? std::string("ID") : settings.idColumnName;
    // A dBASE field name holds at most 10 characters, so a longer one is cut: "Neighbourhood"
    // becomes "Neighbourh".
    if (idName.size() > 10)
        idName.resize(10);
    const bool numericId = settings.idKind == 1 || settings.idKind == 2;
    const int n = static_cast<int>(r.smoothed.size());
    // The clamp keeps the column at least 1 wide when there are no IDs or the first is empty, and
    // at most 254, the limit of a dBASE character field.
    const int idWidth = std::clamp(static_cast<int>(r.ids.empty() ? 1 : r.ids.front().size()), 1, 254);
    if (!(numericId ? table.AddField(idName, CDbfFile::FIELD_DECIMAL, 15, 6)
                    : table.AddField(idName, CDbfFile::FIELD_TEXT, idWidth, 0)) ||
        !table.AddField("X", CDbfFile::FIELD_DECIMAL, 15, 6) || !table.AddField("Y", CDbfFile::FIELD_DECIMAL, 15, 6) ||
        !table.AddField("Z_Median", CDbfFile::FIELD_DECIMAL, 15, 6) ||
        !table.AddField("Weight", CDbfFile::FIELD_DECIMAL, 15, 6))
        return false;
    for (int i = 0; i < n; ++i) {
        const std::size_t I = static_cast<std::size_t>(i);
        const int record = table.AppendRecord();
        const std::string& id = r.ids[I];
        // For a numeric column strtod reads the leading number and ignores what follows, so "12 "
        // is stored as 12 and a text without a number as 0. Column numbers follow the order in
        // which the fields were added.
        const bool idOk = numericId ? table.WriteDouble(record, 0, std::strtod(id.c_str(), nullptr))
                                    : table.WriteText(record, 0, id);
        if (record < 0 || !idOk || !table.WriteDouble(record, 1, r.xs[I]) || !table.WriteDouble(record, 2, r.ys[I])
            || !table.WriteDouble(record, 3, r.smoothed[I]) || !table.WriteDouble(record, 4, r.weights[I]))
            return false;
    }
    return true;
}

// The table "RateHB", "VolHB" or "CRateHB" in front of the chosen name.
std::vector<std::string> WriteHeadBangOutputs(
    CRunOutputs& routine, const CRowRoutineInputs&, const CInterpolation2Settings& settings, const CHeadBangResult& r)
{
    const COutputSelection& out = settings.hbOutput;
    // Only the two DBF kinds are written here; any other output code, or an empty name, is passed
    // over without a message.
    if (out.fileName.empty() || (out.code != OUTPUT_DBF && out.code != OUTPUT_DBF_DAT))
        return {};
    const std::string path = ResultTablePath(out.fileName, TablePrefix(r.type), out.code);
    std::string error;
    if (WriteTableAside(
            path, out.code, [&](CDbfFile& table) { return WriteHeadBangTable(table, settings, r); }, error))
        return {};
    // The two failures are told apart by the exact wording of the error text, so this string has
    // to change together with the one WriteTableAside reports.
    const bool created = error != "the records could not be written";
    CReportWriter(routine).Warning(created ? "Cannot create output file!" : "Unable to write outputFile file");
    CReportWriter(routine).Error(Format("the table %s was not written: %s", path.c_str(), error.c_str()));
    // A failed table is reported through the report writer and does not stop the routine, so no
    // lines go back and the smoothed values still stand.
    return {};
}

void HeadBangHeader(std::vector<std::string>& lines, const CRowRoutineInputs& inputs,
    const CInterpolation2Settings& settings, const CHeadBangResult* r)
{
    CReportLines report(lines, CReportStyle {26, true, " "});
    report.Title("Head-Bang Statistic");
    report.Row("Sample size", Format("%d", inputs.data ? inputs.data->GetCount() : 0));
    report.Row("Type of intensity variable", Format("[%s]", TypeName(settings.type)));
    // A count has no baseline; the blank line takes the place of that row.
    if (settings.type == HeadBangType::Volume)
        report.Blank();
    else
        report.Line(
            ReportLabel(CReportStyle {23, false, " "}, "Baseline unit") + Format("per %lld", RateBaseline(settings)));
    if (r)
        for (const std::string& warning : r->warnings)
            report.Warning(warning);
}

int HeadBangRowCount(const CHeadBangResult& r)
{
    return static_cast<int>(r.smoothed.size());
}

std::vector<std::string> HeadBangWindowHeader(
    const CInterpolation2Settings& settings, const CHeadBangResult& r, int first, int last)
{
    std::vector<std::string> lines;
    // The first row counts from 0 and the last is exclusive: 30 and 60 announce 30 observations
    // starting from 31.
    lines.push_back(Format("    Displaying %d observation(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    const char* name = settings.idColumnName.c_str();
    if (r.type == HeadBangType::Volume)
        lines.push_back(Format("    Observation %12s         X            Y\t   Z(median)     Weight", name));
    else
        lines.push_back(Format("    Observation %12s         X            Y    Z(median)     Weight", name));
    CReportLines(lines).ColumnRule("    ", {11, 12, 12, 12, 12, 12});
    return lines;
}

std::string HeadBangRow(const CHeadBangResult& r, int row)
{
    // A row outside the result gives an empty text, so a window that reaches past the end does no
    // harm.
    if (row < 0 || row >= static_cast<int>(r.smoothed.size()))
        return std::string();
    const std::size_t i = static_cast<std::size_t>(row);
    const std::string id = i < r.ids.size() ? TrimWhitespace(r.ids[i]) : std::string();
    return Format("         %06d %12s %12.6f %12.6f %12.6f %12.6f", row + 1, id.c_str(), Rounded6(r.xs[i]),
        Rounded6(r.ys[i]), r.smoothed[i], r.weights[i]);
}

CRowView HeadBangView(const CRowRoutineInputs& inputs, const CInterpolation2Settings& s, const CHeadBangResult* r)
{
    CRowView view;
    HeadBangHeader(view.header, inputs, s, r);
    if (!r)
        return view;
    view.rows = HeadBangRowCount(*r);
    // The settings are captured by reference and the result by pointer, here and in the two
    // functions below, so both must outlive the view.
    view.windowHeader = [&s, r](int first, int last) { return HeadBangWindowHeader(s, *r, first, last); };
    view.row = [r](int row) { return HeadBangRow(*r, row); };
    view.dbf = [&s, r](CDbfFile& table) { return WriteHeadBangTable(table, s, *r); };
    return view;
}

} // namespace

const CRowRoutineDefinition<CInterpolation2Settings, CHeadBangState, CHeadBangResult> kHeadBangRoutine {
    .shortName = "Head-Bang",
    .longName = "Head-Bang Statistic",
    .prepare = PrepareHeadBang,
    .mainStep = SmoothHeadBang,
    .finish = FinishHeadBang,
    .outputs = WriteHeadBangOutputs,
    .view = HeadBangView,
};

CHeadBangResult HeadBangSmoothing(
    const CRowRoutineInputs& inputs, const CInterpolation2Settings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kHeadBangRoutine, inputs, settings, executor, progress);
}

// --- interpolation -------------------------------------------------------------------

namespace {

// The primary points with the head-bang values as their intensities.
class CHeadBangValueSet : public CPointCollector {
public:
    CHeadBangValueSet(const CPointSet& primary, const std::vector<double>& values) : CPointCollector(primary)
    {
        // Set whether or not the primary set has intensities of its own, because each point added
        // below is given one.
        m_hasIntensity = 1;
        Reserve(static_cast<std::size_t>(primary.GetCount()));
        for (int i = 0; i < primary.GetCount(); ++i) {
            // Works on a copy of the point, so the primary set keeps its own intensity. The values
            // are taken by position without a check; PrepareInterpolation has compared the counts
            // before it builds this set.
            CDataPoint p = *primary.GetPoint(i);
            p.intensity = values[static_cast<std::size_t>(i)];
            Add(p);
        }
        Finish();
    }
};

CKernelState PrepareInterpolation(const CRowRoutineInputs& inputs, const CInterpolation2Settings& s)
{
    const CPointSet* primary = inputs.data;
    if (!s.ihb.referenceDefined || !inputs.referenceGrid)
        throw CRoutineRefusal(kNoReferenceGrid);
    if (!s.hasHbValues)
        throw CRoutineRefusal("Select the calculated head-bang file (\"Z_MEDIAN\") for the interpolation.");
    if (!primary)
        throw CRoutineRefusal("The primary file holds no data set.");
    // Position is the only link between a value and its point, so even one record more or less is
    // refused: 100 values for 99 points could sit on the wrong points without any sign of it.
    if (static_cast<int>(s.hbValues.size()) != primary->GetCount())
        throw CRoutineRefusal(Format("The head-bang file %s holds %d record(s) but the primary file holds %d "
                                     "point(s): the values do not belong to its points, and nothing was interpolated.",
            s.hbFileName.c_str(), static_cast<int>(s.hbValues.size()), primary->GetCount()));
    auto values = std::make_shared<CHeadBangValueSet>(*primary, s.hbValues);
    CKernelState state = PrepareKernelDensity(inputs, s.ihb, values.get());
    // The kernel state was prepared from a plain pointer to this set. Handing over the ownership
    // keeps the set alive as long as the state, after the local variable is gone.
    state.ownSet = std::move(values);
    state.workers = s.ihb.threads;
    return state;
}

void Interpolate(CKernelState& state, const CRowRoutineInputs&, const CInterpolation2Settings&, CExecutor& executor,
    CProgress& progress)
{
    progress.Phase("Interpolating...");
    ComputeSeparableKernel(state, executor);
}

CKernelDensityResult FinishInterpolation(
    CKernelState& state, const CRowRoutineInputs&, const CInterpolation2Settings&, CProgress&)
{
    return FinishKernelDensity(state);
}

std::vector<std::string> InterpolationOutputs(
    CRunOutputs& routine, const CRowRoutineInputs&, const CInterpolation2Settings& s, const CKernelDensityResult& r)
{
    WriteKernelGrid(routine, s.ihb.output, "IHB", r);
    return {};
}

void InterpolationHeader(std::vector<std::string>& lines, const CRowRoutineInputs& inputs,
    const CInterpolation2Settings& s, const CKernelDensityResult* r)
{
    // The rows keep the widths and indents reports of this routine have
    // always had.
    CReportLines report(lines, CReportStyle {35, true, " "});
    // Once there is a result, grid and point count come from it; before that the header falls back
    // on the inputs, so it can be shown while the kernel is still being computed.
    const CPointSet* grid = r ? r->grid : inputs.referenceGrid;
    const int points = r ? r->points : (inputs.data ? inputs.data->GetCount() : 0);
    report.Title("Interpolated Head-Bang Statistic", false);
    report.Row("Probability function", KernelReportName(s.ihb.kernel.kernel));
    report.Line(
        ReportLabel(CReportStyle {34, true, " "}, "Reference points ") + Format("%d", grid ? grid->GetCount() : 0));
    const CReportStyle rows {35, false, " ", "   "};
    report.Line(ReportLabel(rows, "Incident points") + Format("%d", points));
    report.Line(ReportLabel(rows, "Measurement type") + (inputs.data ? inputs.data->GetDistanceTypeName() : ""));
    report.Line(ReportLabel(rows, "Type of calculation") + KernelCalculationName(s.ihb.calculation));
    if (r && !r->note.empty())
        report.Line(r->note);
}

std::vector<std::string> InterpolationWindowHeader(int first, int last)
{
    std::vector<std::string> lines;
    lines.push_back(Format("    Displaying %d observation(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back("Observation          X            Y\tZ_MEDIAN ");
    CReportLines(lines).ColumnRule("", {11, 12, 12, 12});
    return lines;
}

std::string InterpolationRow(const CKernelDensityResult& r, int row)
{
    // Estimates pair with the grid's cells by position, so a row needs both; without a grid there
    // are no coordinates to show and the text stays empty.
    if (row < 0 || row >= static_cast<int>(r.estimates.size()) || !r.grid)
        return std::string();
    const CDataPoint* cell = r.grid->GetPoint(row);
    return Format(
        "        %05d   %12.6f %12.6f %20.10f", row + 1, cell->x, cell->y, r.estimates[static_cast<std::size_t>(row)]);
}

// The single estimate's view, with the rows of the grid's cells.
CRowView InterpolationView(
    const CRowRoutineInputs& inputs, const CInterpolation2Settings& s, const CKernelDensityResult* r)
{
    std::vector<std::string> header;
    InterpolationHeader(header, inputs, s, r);
    // Header and row functions are this routine's own, while the view around them is the one for a
    // single kernel estimate.
    return KernelEstimateView(std::move(header), r, InterpolationWindowHeader, InterpolationRow);
}

} // namespace

// Unlike the smoothing above, this routine also has row hooks, and they are the kernel density's
// own. They work on the same state that PrepareInterpolation returns.
const CRowRoutineDefinition<CInterpolation2Settings, CKernelState, CKernelDensityResult> kInterpolatedHeadBangRoutine {
    .shortName = "Interpolated Head-Bang",
    .longName = "Interpolated Head-Bang Statistic",
    .prepare = PrepareInterpolation,
    .rowSources = KernelRowSources,
    .mainStep = Interpolate,
    .addRow = AddKernelRow,
    .finish = FinishInterpolation,
    .outputs = InterpolationOutputs,
    .view = InterpolationView,
};

CKernelDensityResult InterpolatedHeadBang(
    const CRowRoutineInputs& inputs, const CInterpolation2Settings& settings, CExecutor& executor, CProgress& progress)
{
    return RowStatistic(kInterpolatedHeadBangRoutine, inputs, settings, executor, progress);
}
