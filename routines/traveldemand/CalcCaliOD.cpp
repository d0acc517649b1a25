/*
 * Turns the distances between zones into the coefficients A and B that make a gravity model meet
 * its trip totals. PrepareCaliOD fills one CCaliODState, AddCaliODRow writes each matrix row into
 * that row's own slot of it, BalanceCaliOD runs after the last row, and FinishCaliOD moves the
 * outcome into a CCaliODResult, which the table and the page read. The state's error governs the
 * whole path: once it is set there are no rows, no balancing and no coefficients, and the page
 * shows the text instead.
 */
#include "routines/traveldemand/CalcCaliOD.h"

#include <algorithm>
#include <cmath>

#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "routines/common/DecayFunction.h"
#include "routines/common/ReportLines.h"
#include "routines/common/TableOutput.h"
#include "routines/traveldemand/ZonePairRoutine.h"

namespace {
// Every early return leaves state.matrix null, so CaliODRows gives no rows and the error reaches
// FinishCaliOD. The model must already hold its zones when PrepareGravityImpedance gets it.
CCaliODState PrepareCaliOD(const CRowRoutineInputs& inputs, const CODModelSettings& s)
{
    CCaliODState state;
    state.constraint = s.constraint;
    state.originExponent = s.originExponent;
    state.destExponent = s.destExponent;
    const CPointSet* primary = inputs.data;
    if (!MakeGravityImpedance(s, primary, state.model, state.error))
        return state;
    state.error = LoadGravityZones(s, primary, inputs.secondData, state.model.zones);
    if (!state.error.empty())
        return state;
    if (!PrepareGravityImpedance(s, primary, state.model, state.error))
        return state;
    const CGravityZones& zones = state.model.zones;
    // Both vectors get their full size here, since the rows write by index and never grow them. A
    // side the constraint does not solve keeps 1.0.
    state.A.assign(static_cast<std::size_t>(zones.OriginCount()), 1.0);
    state.B.assign(static_cast<std::size_t>(zones.DestinationCount()), 1.0);
    // Later steps test this pointer, not the constraint, to tell whether there is balancing to do.
    if (s.constraint == ODConstraint::Both)
        state.balance = std::make_unique<CGravityBalance>(zones.O, zones.D, s.originExponent, s.destExponent);
    // The solved zones must be the rows, because one coefficient needs the impedances to all zones
    // of the other side at once. With 3 origins and 5 destinations, Destinations gives 5 rows of 3
    // values and the other constraints 3 rows of 5.
    if (s.constraint == ODConstraint::Destinations)
        state.matrix = GetDistanceMatrix(*zones.destSet, *zones.originSet);
    else
        state.matrix = GetDistanceMatrix(*zones.originSet, *zones.destSet);
    return state;
}

std::vector<std::shared_ptr<CRowIterator>> CaliODRows(const CCaliODState& state)
{
    if (!state.matrix)
        return {};
    return {state.matrix};
}

// Takes no lock: a row writes only the element or balance row of its own index, the buffers are
// local and the count of unjoined pairs is atomic. Rows may come in any order, but two calls must
// not handle the same index at once.
void AddCaliODRow(CCaliODState& state, CDistanceRow& row, int)
{
    const CGravityZones& zones = state.model.zones;
    const int r = row.GetIndex(), n = row.GetCount();
    const bool byDestination = state.constraint == ODConstraint::Destinations;
    if (r < 0 || r >= (byDestination ? zones.DestinationCount() : zones.OriginCount()))
        return;
    // A copy, because PrepareImpedanceRow gets a writable pointer and its changes must not reach
    // the row's own values.
    std::vector<double> d(row.GetValues(), row.GetValues() + n);
    // The external zone is the last origin. When origins are the rows it is one whole row (row 3
    // of 4 origins); when destinations are the rows it is one value in every row, which the flag
    // passed to PrepareImpedanceRow tells.
    const bool externalRow = !byDestination && zones.externalOrigin && r == zones.OriginCount() - 1;
    // The external zone's row is the external length, not a distance.
    if (!externalRow)
        CountUnjoinedPairs(row, *state.unjoined);
    PrepareImpedanceRow(d.data(), n, state.model.intraLength, externalRow, byDestination && zones.externalOrigin,
        state.model.externalLength);
    std::vector<double> f(static_cast<std::size_t>(n));
    state.model.function->Evaluate(static_cast<unsigned>(n), d.data(), f.data());
    const std::size_t k = static_cast<std::size_t>(r);
    // A single constraint is solved from this one row, so n must match the length of Db or Oa,
    // which is read beside f. Both needs all rows together, so here the impedances are only
    // stored.
    switch (state.constraint) {
    case ODConstraint::Origins:
        state.A[k] = SingleConstraintCoefficient(zones.O[k], state.originExponent, f.data(), state.model.Db.data(), n);
        break;
    case ODConstraint::Destinations:
        state.B[k] = SingleConstraintCoefficient(zones.D[k], state.destExponent, f.data(), state.model.Oa.data(), n);
        break;
    case ODConstraint::Both:
        std::copy(f.begin(), f.end(), state.balance->Row(r));
        break;
    }
}

// Once the rows are in, on the routine's thread: the doubly constrained
// model's balancing on the run's executor (the step of the definition that
// gets it); no further pass over the rows.
bool BalanceCaliOD(
    CCaliODState& state, const CRowRoutineInputs&, const CODModelSettings&, CExecutor& executor, CProgress&)
{
    if (state.error.empty() && state.balance)
        state.iterations = state.balance->Run(kMaxBalanceCalls, kBalanceTolerance, executor);
    return false;
}

CCaliODResult FinishCaliOD(CCaliODState& state, const CRowRoutineInputs&, const CODModelSettings&, CProgress&)
{
    CCaliODResult result;
    result.error = state.error;
    result.functionName = state.model.functionName;
    result.constraint = state.constraint;
    result.unjoinedPairs = state.unjoined->load();
    if (!result.error.empty())
        return result;
    result.origins = state.model.zones.OriginCount();
    result.destinations = state.model.zones.DestinationCount();
    // For constraint Both the state still holds its initial 1.0 values, which the balanced ones
    // replace here. The other constraints keep the result's default of converged.
    if (state.balance) {
        result.iterations = state.iterations;
        result.lastChange = state.balance->LastChange();
        result.converged = state.balance->Converged(kBalanceTolerance);
        state.A = state.balance->A();
        state.B = state.balance->B();
    }
    // The vectors are moved out, so the state has no coefficients left after this step.
    result.A = std::move(state.A);
    result.B = std::move(state.B);
    return result;
}

// The coefficients table; the lines that tell why it could not be written
// (after the rows).
std::vector<std::string> WriteCaliODTable(
    CRunOutputs& routine, const CRowRoutineInputs&, const CODModelSettings& s, const CCaliODResult& result)
{
    if (!result.error.empty()) {
        routine.NoteFailure();
        return {};
    }
    const COutputSelection& out = s.coefficientsOutput;
    if (out.code == 0 || out.fileName.empty())
        return {};
    // A column exists only for a solved side: Origins writes A, Destinations writes B, and Both
    // writes A and then B.
    const bool a = s.constraint != ODConstraint::Destinations;
    const bool b = s.constraint != ODConstraint::Origins;
    std::string reason;
    const bool written = WriteTableAside(
        ResultTablePath(out.fileName, "", CDbfFile::MODE_DBF), CDbfFile::MODE_DBF,
        [&](CDbfFile& table) {
            bool ok = (!a || table.AddField("A", CDbfFile::FIELD_DECIMAL, 15, 6))
                && (!b || table.AddField("B", CDbfFile::FIELD_DECIMAL, 15, 6));
            const int records = a ? result.origins : result.destinations;
            for (int r = 0; r < records && ok; ++r) {
                int field = 0;
                if (a)
                    ok = table.WriteDouble(r, field++, result.A[static_cast<std::size_t>(r)]);
                // The field number is 1 after A was written and 0 when B stands alone. With 6
                // origins and 4 destinations, the records at index 4 and 5 have no destination and
                // get 0.0 in B.
                if (ok && b)
                    ok = table.WriteDouble(
                        r, field, r < result.destinations ? result.B[static_cast<std::size_t>(r)] : 0.0);
            }
            return ok;
        },
        reason);
    if (!written) {
        routine.NoteFailure();
        return {ErrorBannerText(), "File open in another application. Close it or rename output.",
            out.fileName + ": " + reason};
    }
    return {};
}

int CaliODRowCount(const CCaliODResult& result)
{
    if (!result.error.empty())
        return 0;
    return result.constraint == ODConstraint::Destinations ? result.destinations : result.origins;
}

void CaliODHeader(const CODModelSettings& s, const std::string& functionName, std::vector<std::string>& lines)
{
    lines.push_back(" Calibrate origin-destination model:");
    lines.push_back(RuleText(26));
    lines.push_back("");
    lines.push_back(ReportLabel(kGravityFileStyle, "Predicted origin file") + s.originTable);
    lines.push_back(ReportLabel(kGravityFileStyle, "Predicted destination file") + s.destTable);
    lines.push_back(ReportLabel(kGravityFileStyle, "Probability function") + functionName);
}

// first is 0-based and last is one past the end: 45 and 90 print as 45 points starting from 46.
void CaliODWindowHeader(const CCaliODResult& result, int first, int last, std::vector<std::string>& lines)
{
    if (result.constraint == ODConstraint::Both) {
        lines.push_back(Format("    Number of iterations:.............%d", result.iterations));
        if (!result.converged)
            lines.push_back(
                Format("    Not converged: last change %g after %d iterations.", result.lastChange, result.iterations));
    }
    lines.push_back("");
    lines.push_back(Format("    Displaying %d points(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    switch (result.constraint) {
    case ODConstraint::Origins:
        lines.push_back("    Row Number    Predicted A");
        lines.push_back(ColumnRuleText("    ", {10, 10}, "    "));
        break;
    case ODConstraint::Destinations:
        lines.push_back("    Column Number     Predicted B");
        lines.push_back(ColumnRuleText("    ", {13, 11}, "     "));
        break;
    case ODConstraint::Both:
        lines.push_back("    Row Number     Predicted A      Predicted B");
        lines.push_back(ColumnRuleText("    ", {10, 10}, "     ") + "       " + ColumnRuleText("", {11}) + "   ");
        break;
    }
}

// row must be below CaliODRowCount, as the vectors are read unchecked. It prints one higher, so
// row 0 shows as 00001.
std::string CaliODRow(const CCaliODResult& result, int row)
{
    const std::size_t k = static_cast<std::size_t>(row);
    switch (result.constraint) {
    case ODConstraint::Origins:
        return Format("      %05d       %.6f", row + 1, result.A[k]);
    case ODConstraint::Destinations:
        return Format("      %05d           %.6f", row + 1, result.B[k]);
    case ODConstraint::Both:
        return row < result.destinations
            ? Format("      %05d        %.6f         %.6f", row + 1, result.A[k], result.B[k])
            : Format("      %05d        %.6f", row + 1, result.A[k]);
    }
    return std::string();
}

std::vector<std::string> CaliODPage(
    const CRowRoutineInputs& inputs, const CODModelSettings& s, const CCaliODResult* result, const CRowPageState& state)
{
    CZonePairPage page;
    // The function's name before the result: the settings' own.
    std::string functionName;
    if (result) {
        functionName = result->functionName;
    } else {
        // This model is made for its function name and then dropped. Its error is not shown,
        // because PrepareCaliOD makes the same call and keeps the text.
        CGravityModel model;
        std::string error;
        MakeGravityImpedance(s, inputs.data, model, error);
        functionName = model.functionName;
    }
    CaliODHeader(s, functionName, page.header);
    if (result) {
        page.error = result->error;
        page.ready = true;
        page.unjoinedPairs = result->unjoinedPairs;
        const auto [first, last] = RowWindow(state.firstRow, CaliODRowCount(*result));
        if (result->error.empty()) {
            CaliODWindowHeader(*result, first, last, page.window);
            for (int row = first; row < last; ++row)
                page.window.push_back(CaliODRow(*result, row));
        }
    }
    page.trailing = state.outputLines;
    return ZonePairPageLines(page, state.start, state.end);
}

// The lambda holds inputs and s by reference and the result by pointer, so all three must outlive
// the view.
CRowView CaliODView(const CRowRoutineInputs& inputs, const CODModelSettings& s, const CCaliODResult* result)
{
    return ZonePairView(result ? CaliODRowCount(*result) : 0,
        [&inputs, &s, result](const CRowPageState& state) { return CaliODPage(inputs, s, result, state); });
}
} // namespace

const CRowRoutineDefinition<CODModelSettings, CCaliODState, CCaliODResult> kCaliODRoutine {.shortName = "CaliOD",
    .longName = "Calibrate origin-destination model",
    .prepare = &PrepareCaliOD,
    .rowSources = &CaliODRows,
    .addRow = &AddCaliODRow,
    .nextPass = &BalanceCaliOD,
    .finish = &FinishCaliOD,
    .outputs = &WriteCaliODTable,
    .view = &CaliODView};
