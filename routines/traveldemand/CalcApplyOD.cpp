/*
 * Predicts the trips between zones from a gravity model whose balancing coefficients are read from
 * a table. Preparation loads the function, the zones and the coefficients into a CApplyODState,
 * each distance row then becomes one row of F, and the finishing step multiplies the factors, cuts
 * small cells, scales and sorts. The outputs and the page work from the finished CApplyODResult
 * and leave it unchanged. An error met in preparation is carried in the state to the result, where
 * it stops the prediction and the outputs. The rows have to be in before finishing, since a row of
 * F that was not filled holds zeros and predicts no trips.
 */
#include "routines/traveldemand/CalcApplyOD.h"

#include <algorithm>
#include <cmath>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/traveldemand/Gravity.h"
#include "routines/traveldemand/ZonePairRoutine.h"

namespace {
// The function's name as the page shows it.
void NameTheFunction(const CODModelSettings& s, CGravityModel& model)
{
    // Just this one combination is renamed; otherwise the name already in the model stays. Call it
    // after MakeGravityImpedance, as the preparation and the page both do.
    if (s.useFormula == DecayForm::Formula && s.distribution == DecayFunctionType::NegativeExponential)
        model.functionName = "Negative exponential";
}

// Returns an empty text on success, otherwise the reason for the refusal. A and B must come in
// already sized to nO and nD, because values are stored by index. The constraint decides which of
// them is overwritten; a side that is not read keeps the caller's 1.0 and so drops out of the
// product.
std::string ReadCoefficients(const CODModelSettings& settings, const std::string& file, int nO, int nD,
    std::vector<double>& A, std::vector<double>& B)
{
    if (file.empty())
        return "Parameters file is empty.";
    CDbfFile table;
    if (!table.Open(file, true))
        return "Parameters file cannot be opened: " + file
            + (table.GetErrorText().empty() ? std::string() : " (" + table.GetErrorText() + ")");
    const int records = table.GetRecordCount(), fields = table.GetFieldCount();
    // A coefficient that is no finite number, or is negative, refuses the
    // table with its field and record.
    std::string problem;
    // Only the first problem is kept, so the message names the earliest bad record. The value is
    // stored even when it is bad and the loop runs on; the refusal comes from returning the
    // problem at the end.
    auto read = [&](int record, int field, std::vector<double>& into) {
        const double value = table.ReadDouble(record, field);
        if (problem.empty()) {
            std::string name;
            int width = 0, decimals = 0;
            table.GetFieldInfo(field, name, width, decimals);
            problem = NonNegativeValueProblem(value, file, name, record);
        }
        into[static_cast<std::size_t>(record)] = value;
    };
    // The table's shape is checked before the first read. A constraint outside the three cases
    // reads nothing and reports no problem, which leaves both sides at 1.0.
    switch (settings.constraint) {
    case ODConstraint::Origins:
        // One record per origin zone, in zone order, because record i becomes A[i]. Further fields
        // are accepted and ignored, as field 0 is the one read.
        if (records != nO || fields < 1)
            return "Mismatch between number of A and origin zones.";
        for (int i = 0; i < nO; ++i)
            read(i, 0, A);
        break;
    case ODConstraint::Destinations:
        if (records != nD || fields < 1)
            return "Mismatch between number of B and destination zones.";
        for (int j = 0; j < nD; ++j)
            read(j, 0, B);
        break;
    case ODConstraint::Both:
        if (records != nO || fields != 2)
            return "Mismatch between number of A,B and origin,destination zones.";
        for (int i = 0; i < nO; ++i)
            read(i, 0, A);
        for (int j = 0; j < nD; ++j)
            read(j, 1, B);
        break;
    }
    return problem;
}

// Each failure returns at once with state.error set and the matrix still null, so ApplyODRows then
// offers no rows and FinishApplyOD passes the text on. The cheap checks come first and the n x m
// storage last.
CApplyODState PrepareApplyOD(const CRowRoutineInputs& inputs, const CODModelSettings& s)
{
    CApplyODState state;
    const CPointSet* primary = inputs.data;
    state.coefficientsFile = TrimWhitespace(s.coefficientsFile);
    // Both ticked (only a parameter file can do so): the application would
    // read a table the calibration may be writing.
    if (s.calibrate && s.apply) {
        state.error = "Calibration and application cannot run in one computation.";
        return state;
    }
    // The function is set up in two parts: this one needs no zones, while PrepareGravityImpedance
    // below runs once the zones are loaded and checked.
    if (!MakeGravityImpedance(s, primary, state.model, state.error))
        return state;
    NameTheFunction(s, state.model);
    CGravityZones& zones = state.model.zones;
    state.error = LoadGravityZones(s, primary, inputs.secondData, zones, false);
    if (!state.error.empty())
        return state;
    const int nO = zones.OriginCount(), nD = zones.DestinationCount();
    // 1.0 is the neutral factor: with an origin constraint, for example, A is read from the table
    // and B stays 1 for all destinations.
    state.A.assign(static_cast<std::size_t>(nO), 1.0);
    state.B.assign(static_cast<std::size_t>(nD), 1.0);
    state.error = ReadCoefficients(s, state.coefficientsFile, nO, nD, state.A, state.B);
    if (!state.error.empty())
        return state;
    state.error = CheckGravityZones(zones.originIds, zones.destIds, zones.sumO, zones.sumD);
    if (!state.error.empty())
        return state;
    if (!PrepareGravityImpedance(s, primary, state.model, state.error))
        return state;
    // Origin-major, nO rows of nD. Both counts are widened before the multiplication, so that a
    // large pair of zone sets does not overflow int. The zeros matter too: a row that
    // AddApplyODRow ignores stays 0.
    state.F.assign(static_cast<std::size_t>(nO) * static_cast<std::size_t>(nD), 0.0);
    // Set last, so a matrix that is present also means that the preparation got past its checks.
    state.matrix = GetDistanceMatrix(*zones.originSet, *zones.destSet);
    return state;
}

// The distance matrix is itself the row source. After a failed preparation the list is empty, and
// no row reaches AddApplyODRow, which relies on a complete model.
std::vector<std::shared_ptr<CRowIterator>> ApplyODRows(const CApplyODState& state)
{
    if (!state.matrix)
        return {};
    return {state.matrix};
}

// Turns one row of distances into function values in row r of F. With 3 destinations, row 2 fills
// F[6] to F[8]. Rows of different indexes write to separate parts of F, and the one counter they
// share is atomic.
void AddApplyODRow(CApplyODState& state, CDistanceRow& row, int)
{
    const CGravityZones& zones = state.model.zones;
    const int r = row.GetIndex(), n = row.GetCount();
    // A row of another length would write across the row borders of F, so it is ignored along with
    // an index outside the origins.
    if (r < 0 || r >= zones.OriginCount() || n != zones.DestinationCount())
        return;
    // The external zone's row is the external length, not a distance.
    const bool externalRow = zones.externalOrigin && r == zones.OriginCount() - 1;
    // Counting uses the row as delivered, before the impedance step below changes the copied
    // distances.
    if (!externalRow)
        CountUnjoinedPairs(row, *state.unjoined);
    // A working copy: the impedance step gets a pointer it can write through, and the row's own
    // values stay as they are.
    std::vector<double> d(row.GetValues(), row.GetValues() + n);
    PrepareImpedanceRow(d.data(), n, state.model.intraLength, externalRow, false, state.model.externalLength);
    state.model.function->Evaluate(
        static_cast<unsigned>(n), d.data(), &state.F[static_cast<std::size_t>(r) * static_cast<std::size_t>(n)]);
}

// Combines the coefficients, the zone terms and F into flows, in this order: cut at the minimum,
// sum, scale, sort. The scale depends on the sum of the cells that survive the cut, so the steps
// cannot change places.
CApplyODResult FinishApplyOD(CApplyODState& state, const CRowRoutineInputs&, const CODModelSettings& s, CProgress&)
{
    CApplyODResult result;
    // Copied before the error test, so that the page of a failed run still has its function name
    // and its count of unjoined pairs.
    result.error = state.error;
    result.functionName = state.model.functionName;
    result.coefficientsFile = state.coefficientsFile;
    result.unjoinedPairs = state.unjoined->load();
    if (!result.error.empty())
        return result;
    // Says that the inputs were usable, not that there are flows. When no cell survives, ready
    // stays true while flows and order are empty, so a reader has to test error before indexing
    // them.
    result.ready = true;
    const CGravityZones& zones = state.model.zones;
    const int nO = zones.OriginCount(), nD = zones.DestinationCount();
    result.origins = nO;
    result.destinations = nD;
    result.originIds = zones.originIds;
    result.destIds = zones.destIds;
    AppendZoneCoordinates(*zones.originSet, result.ox, result.oy);
    AppendZoneCoordinates(*zones.destSet, result.dx, result.dy);
    // The external zone's drawing position over the other origin zones.
    const int drawn = zones.externalOrigin && nO > 1 ? nO - 1 : nO;
    // The external zone is the last origin, so with 5 origins including it the position is worked
    // out from the first 4. When it is the sole origin, drawn stays 1 rather than falling to 0.
    ExternalZonePosition(
        s.externalPosition, result.ox, result.oy, drawn, s.externalX, s.externalY, result.externalX, result.externalY);
    const std::vector<double>& Oa = state.model.Oa;
    const std::vector<double>& Db = state.model.Db;
    result.flows.resize(static_cast<std::size_t>(nO) * static_cast<std::size_t>(nD));
    double sum = 0.0;
    for (int i = 0; i < nO; ++i)
        for (int j = 0; j < nD; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * nD + j;
            double t = Oa[static_cast<std::size_t>(i)] * Db[static_cast<std::size_t>(j)] * state.F[k]
                * state.B[static_cast<std::size_t>(j)] * state.A[static_cast<std::size_t>(i)];
            // The minimum applies to the unscaled trips, and a cell equal to it is kept: with a
            // minimum of 0.5, 0.4 becomes 0 and 0.5 stays. Since scaling follows, a kept cell can
            // still end below the minimum when the scale is less than 1.
            if (t < s.minimumTrips)
                t = 0.0;
            result.flows[k] = ODFlow {i, j, t};
            sum += t;
        }
    // This exit also protects the division below from a zero sum.
    if (sum == 0.0) {
        // Nothing to scale: every cell lies below the minimum.
        result.error = "All predicted cells are below the minimum number of trips per cell.";
        result.flows.clear();
        return result;
    }
    // Gives the trips of the cut cells back to the others in proportion. With an origin total of
    // 100 and kept cells of 30 and 20, the scale is 2 and the flows become 60 and 40.
    const double scale = zones.sumO / sum;
    for (ODFlow& flow : result.flows)
        flow.trips *= scale;
    // Largest first; equal flows in table order.
    result.order.resize(result.flows.size());
    for (std::size_t k = 0; k < result.order.size(); ++k)
        result.order[k] = static_cast<std::int32_t>(k);
    // Sorts indexes and leaves the flows in place, because the point layer finds a pair at i * nD
    // + j. Trips of 5, 9, 5 give the order 1, 0, 2.
    std::stable_sort(result.order.begin(), result.order.end(), [&result](std::int32_t a, std::int32_t b) {
        return result.flows[static_cast<std::size_t>(a)].trips > result.flows[static_cast<std::size_t>(b)].trips;
    });
    return result;
}

// The predicted trip table; empty, or why it could not be written.
std::string WriteApplyODTable(const CODModelSettings& s, const CApplyODResult& result)
{
    const COutputSelection& out = s.tableOutput;
    // No table asked for counts as success, hence the empty text.
    if (out.code == 0 || out.fileName.empty())
        return std::string();
    std::string reason;
    const bool written = WriteTableAside(
        ResultTablePath(out.fileName, "", CDbfFile::MODE_DBF), CDbfFile::MODE_DBF,
        [&](CDbfFile& table) {
            // The field numbers 0 to 6 used in the writes below follow from the order of these
            // AddField calls, so a field added or moved here must be matched there.
            bool ok = table.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 16, 0)
                && table.AddField("DEST", CDbfFile::FIELD_TEXT, 16, 0);
            for (const char* name : {"ORIGINX", "ORIGINY", "DESTX", "DESTY", "PREDTRIPS"})
                ok = ok && table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
            const int total = static_cast<int>(result.flows.size());
            // Stops at the first failed write; returning false then makes the whole table fail.
            for (int k = 0; ok && k < total; ++k) {
                const ODFlow& f = result.flows[static_cast<std::size_t>(k)];
                const std::size_t i = static_cast<std::size_t>(f.origin), j = static_cast<std::size_t>(f.destination);
                ok = table.WriteText(k, 0, result.originIds[i]) && table.WriteText(k, 1, result.destIds[j])
                    && table.WriteDouble(k, 2, result.ox[i]) && table.WriteDouble(k, 3, result.oy[i])
                    && table.WriteDouble(k, 4, result.dx[j]) && table.WriteDouble(k, 5, result.dy[j])
                    && table.WriteDouble(k, 6, f.trips);
            }
            return ok;
        },
        reason);
    if (!written)
        return std::string(kZonePairTableFailure) + " " + out.fileName + ": " + reason;
    return std::string();
}

// A layer that fails does not fail the run: its exception is caught and reported at the end, and
// the other layer is still tried. If both fail, the later message replaces the earlier one.
void WriteApplyODLayers(const CRowRoutineInputs& inputs, const CODModelSettings& s, const CApplyODResult& result)
{
    const int nO = result.origins, nD = result.destinations;
    std::string layerError;
    // The intra-zonal flows, in table order.
    if (s.pointsOutput.code != 0) {
        try {
            // A null result skips the layer without an error.
            if (std::unique_ptr<CFileOutput> points = CreateLayerOutput(inputs.context, s.pointsOutput, "PODTPoints")) {
                for (int i = 0; i < nO; ++i)
                    for (int j = 0; j < nD; ++j) {
                        const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                        // A pair is intra-zonal when both the place and the ID agree. The
                        // coordinates are compared exactly, so two zones with the same ID but
                        // slightly different places do not match.
                        if (result.ox[a] != result.dx[b] || result.oy[a] != result.dy[b]
                            || result.originIds[a] != result.destIds[b])
                            continue;
                        CPointShape point("PODTPoints", result.ox[a], result.oy[a]);
                        point.WriteWithRecord(*points, result.originIds[a], result.destIds[b],
                            result.flows[a * static_cast<std::size_t>(nD) + b].trips, 0.0);
                    }
                points->Close();
            }
        } catch (const std::exception& e) {
            layerError = e.what();
        }
    }
    // The largest flows; a negative count draws nothing.
    const long long lines = static_cast<long long>(std::trunc(s.linkNum));
    if (s.linksOutput.code != 0 && lines > 0) {
        try {
            if (std::unique_ptr<CFileOutput> links = CreateLayerOutput(inputs.context, s.linksOutput, "PODT")) {
                // Asking for more lines than there are pairs draws each pair once.
                const long long count = std::min<long long>(lines, static_cast<long long>(result.order.size()));
                for (long long k = 0; k < count; ++k) {
                    const ODFlow& f = result.flows[static_cast<std::size_t>(result.order[static_cast<std::size_t>(k)])];
                    const std::size_t i = static_cast<std::size_t>(f.origin),
                                      j = static_cast<std::size_t>(f.destination);
                    // The external zone starts its lines at the position worked out in
                    // FinishApplyOD rather than at its own coordinates. Destinations are taken as
                    // they are.
                    const bool external = IsExternalZone(result.originIds[i]);
                    const double xs[2] = {external ? result.externalX : result.ox[i], result.dx[j]};
                    const double ys[2] = {external ? result.externalY : result.oy[i], result.dy[j]};
                    CAttributedShape line("PODT", xs, ys, 2);
                    line.Write(*links, result.originIds[i], result.destIds[j], f.trips, 0.0, false);
                }
                links->Close();
            }
        } catch (const std::exception& e) {
            layerError = e.what();
        }
    }
    if (!layerError.empty())
        ReportLayerFailure(layerError);
}

// The table and the layers; the error that replaces the window when the
// table could not be written (none: written).
std::vector<std::string> WriteApplyODOutputs(
    CRunOutputs& routine, const CRowRoutineInputs& inputs, const CODModelSettings& s, const CApplyODResult& result)
{
    // Returns no text here because the page already takes its error from the result; a table
    // failure is known nowhere else and has to be returned. After such a failure the layers are
    // not written.
    if (!result.error.empty()) {
        routine.NoteFailure();
        return {};
    }
    if (std::string failure = WriteApplyODTable(s, result); !failure.empty()) {
        routine.NoteFailure();
        return {failure};
    }
    WriteApplyODLayers(inputs, s, result);
    return {};
}

int ApplyODRowCount(const CApplyODResult& result)
{
    return result.ready ? result.origins * result.destinations : 0;
}

// Also called without a result. The page then has just the header, built from the settings, and
// stays without window, error or count.
std::vector<std::string> ApplyODPage(const CRowRoutineInputs& inputs, const CODModelSettings& s,
    const CApplyODResult* result, const CRowPageState& state)
{
    CZonePairPage page;
    // The function's name before the result: the settings' own.
    std::string functionName, coefficientsFile = TrimWhitespace(s.coefficientsFile);
    if (result) {
        functionName = result->functionName;
    } else {
        // A throwaway model, made for the function's name. Its error is dropped, since the header
        // can be shown with whatever name was set by then.
        CGravityModel model;
        std::string error;
        if (MakeGravityImpedance(s, inputs.data, model, error))
            NameTheFunction(s, model);
        functionName = model.functionName;
    }
    auto label = [](const char* text) { return ReportLabel(kGravityFileStyle, text); };
    page.header = {"Apply predicted origin-destination model:", RuleText(26), "",
        label("Predicted origin file") + s.originTable, label("Predicted destination file") + s.destTable,
        label("Modeled coefficients file") + coefficientsFile, label("Measure of impedance") + "Distance",
        label("Impedance function") + functionName};
    if (result) {
        // The table that could not be written replaces the window.
        page.error = result->error;
        // Has to come before the test of page.error below, so that a table failure found in these
        // lines suppresses the window too.
        TakeOutputLines(page, state.outputLines);
        page.ready = true;
        page.unjoinedPairs = result->unjoinedPairs;
        if (page.error.empty()) {
            // The range counts from 0 and excludes last, while the text counts from 1: rows 20 up
            // to 40 read as 20 points starting from 21.
            const auto [first, last] = RowWindow(state.firstRow, ApplyODRowCount(*result));
            page.window = {"", Format("    Displaying %d points(s) starting from %d", last - first, first + 1), "",
                "         OriginID       DestinationID      PredTrips",
                ColumnRuleText("         ", {9}) + "      " + ColumnRuleText("", {13}) + "      "
                    + ColumnRuleText("", {10}) + "   "};
            for (int row = first; row < last; ++row) {
                // Goes through order, so window row 0 is the largest flow.
                const ODFlow& f = result->flows[static_cast<std::size_t>(result->order[static_cast<std::size_t>(row)])];
                page.window.push_back(
                    Format("%16s    %16s       %.6f", result->originIds[static_cast<std::size_t>(f.origin)].c_str(),
                        result->destIds[static_cast<std::size_t>(f.destination)].c_str(), f.trips));
            }
        }
    }
    return ZonePairPageLines(page, state.start, state.end);
}

// The page function keeps references to the inputs and settings and the bare result pointer, so
// all three must outlive the view.
CRowView ApplyODView(const CRowRoutineInputs& inputs, const CODModelSettings& s, const CApplyODResult* result)
{
    return ZonePairView(result ? ApplyODRowCount(*result) : 0,
        [&inputs, &s, result](const CRowPageState& state) { return ApplyODPage(inputs, s, result, state); });
}
} // namespace

// The header's extern declaration gives this constant external linkage; without it a const object
// would be local to this source file.
const CRowRoutineDefinition<CODModelSettings, CApplyODState, CApplyODResult> kApplyODRoutine {.shortName = "ApplyOD",
    .longName = "Apply predicted origin-destination model",
    .prepare = &PrepareApplyOD,
    .rowSources = &ApplyODRows,
    .addRow = &AddApplyODRow,
    .finish = &FinishApplyOD,
    .outputs = &WriteApplyODOutputs,
    .view = &ApplyODView};
