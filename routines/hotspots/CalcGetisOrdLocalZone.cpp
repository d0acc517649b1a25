#include "routines/hotspots/CalcGetisOrdLocalZone.h"

#include <algorithm>
#include <cmath>

#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "routines/common/ReportLines.h"

namespace {
const CLocalZoneKind kLocalGetisOrd {
    "Local Getis-Ord G:", "Local Getis-Ord", "Unable to Start Simulation", "LGetis-Ord", true, 0};

using State = CGetisOrdLocalState;
using Result = CGetisOrdLocalResult;
using Settings = CHotSpotZonesSettings;

State Prepare(const CRowRoutineInputs& inputs, const Settings& settings)
{
    State state;
    const CPointSet* set = inputs.data;
    state.zones = ReadLocalZones(
        set, settings.getisOrdRuns, settings.getisOrdIds, settings.primaryFileCount, settings.primaryFile);
    if (!state.zones.noIntensity)
        state.source = GetDistanceMatrix(*set, *set);
    state.unitFactor = set ? set->GetUnitFactor(std::clamp(static_cast<int>(settings.getisOrdUnit), 0, 4)) : 1.0;
    state.distance = settings.getisOrdDistance;
    for (double v : state.zones.real) {
        state.t1 += v;
        state.t2 += v * v;
    }
    const auto n = static_cast<std::size_t>(state.zones.n);
    state.g.assign(n, CLocalGResult());
    state.neighbours.assign(n, 0);
    state.rowSeen.assign(n, 0);
    state.envelope.assign(n, CEnvelope());
    // The values of the runs are made by the first zone summed.
    state.runGMade = std::make_unique<CMadeOnce>();
    state.summed = std::make_unique<std::atomic<bool>[]>(n);
    state.simulation
        = std::make_unique<CLocalSimulation>(&PermuteValues, state.zones.runs, kGetisOrdLocalRanks, inputs.seed);
    return state;
}

std::vector<std::shared_ptr<CRowIterator>> Sources(const State& state)
{
    if (!state.source)
        return {};
    return {state.source};
}

// The runs drawn once, by whichever thread needs them first.
void EnsureRuns(State& state)
{
    state.simulation->Draw(state.zones.real);
}

// The runs are drawn here while the row workers start and make their first
// rows (unless a worker needed them first).
void MainStep(State& state, const CRowRoutineInputs&, const Settings&, CExecutor&, CProgress&)
{
    if (!state.zones.noIntensity)
        EnsureRuns(state);
}

// The values of run 1..R of zone i and its envelope, from its neighbours
// (G of run 0 too).
void SumRuns(State& state, int i, const std::vector<int>& neighbours)
{
    const int n = state.zones.n, runs = state.zones.runs;
    const auto at = static_cast<std::size_t>(i);
    const auto k = static_cast<std::size_t>(runs) + 1;
    state.runGMade->Ensure([&] { state.runG = CLargeDoubles(static_cast<std::size_t>(n) * k); });
    double* g = state.runG.data() + at * k;
    g[0] = state.g[at].g;
    const CLocalRuns& drawn = state.simulation->Drawing();
    if (runs < 1 || drawn.GetLocationCount() != n) {
        std::fill(g + 1, g + k, 0.0);
        state.summed[at].store(true, std::memory_order_release);
        return;
    }
    // Each worker keeps its sums.
    thread_local std::vector<double> sums, simulated;
    sums.assign(k, 0.0);
    double* a = sums.data();
    for (int j : neighbours) {
        const double* z = drawn.Location(j);
        for (std::size_t r = 1; r < k; ++r)
            a[r] += z[r];
    }
    // The totals of the runs are those of the real data.
    const int w = static_cast<int>(neighbours.size());
    const double* zi = drawn.Location(i);
    for (std::size_t r = 1; r < k; ++r)
        g[r] = w == 0 ? 0.0 : a[r] / (state.t1 - zi[r]);
    // The zone's envelope from its own runs.
    simulated.resize(k - 1);
    state.envelope[at] = state.simulation->EnvelopeAt([g](int r) { return g[r]; }, simulated);
    state.summed[at].store(true, std::memory_order_release);
}

void AddRow(State& state, CDistanceRow& row, int)
{
    const int n = state.zones.n;
    const int i = row.GetIndex();
    if (i < 0 || i >= n)
        throw CSpatialException("The row is not a zone of the data set");
    const double* d = row.GetValues();
    const int count = std::min(row.GetCount(), n);
    const double f = state.unitFactor, limit = state.distance;
    // The neighbours within the search distance (a neighbour exactly at D
    // counts), from the row's distances.
    std::vector<int> neighbours;
    double s = 0.0;
    for (int j = 0; j < count; ++j) {
        if (j == i || !(d[j] / f <= limit))
            continue;
        neighbours.push_back(j);
        s += state.zones.real[static_cast<std::size_t>(j)];
    }
    const auto at = static_cast<std::size_t>(i);
    const int w = static_cast<int>(neighbours.size());
    state.neighbours[at] = w;
    state.g[at] = LocalG(n, w, s, state.zones.real[at], state.t1, state.t2);
    // The runs' values: the runs are drawn by now, or being drawn (by the
    // main step while the workers start) and the worker waits for them.
    // Zones kept waiting with their neighbours would take fresh memory,
    // dearer than the wait.
    EnsureRuns(state);
    SumRuns(state, i, neighbours);
    state.rowSeen[at] = 1;
}

Result Finish(State& state, const CRowRoutineInputs&, const Settings&, CProgress&)
{
    Result result;
    result.noIntensity = state.zones.noIntensity;
    if (!result.noIntensity) {
        // A pass cut short (its error is reported) gives no statistic.
        const bool allRows
            = std::all_of(state.rowSeen.begin(), state.rowSeen.end(), [](unsigned char seen) { return seen != 0; });
        if (allRows) {
            EnsureRuns(state);
            result.drawError = state.simulation->Error();
            result.complete = result.drawError.empty();
        }
    }
    // Rows summed before the pass was cut short give no envelope.
    if (!result.complete)
        state.envelope.assign(state.envelope.size(), CEnvelope());
    result.zones = std::move(state.zones);
    result.unitFactor = state.unitFactor;
    result.g = std::move(state.g);
    result.neighbours = std::move(state.neighbours);
    result.envelope = std::move(state.envelope);
    result.runG = std::move(state.runG);
    result.summed = std::move(state.summed);
    result.zoneRuns = state.simulation->TakeDrawing();
    return result;
}

// The dumps of the runs and the table; the page tells of a dump that failed.
std::vector<std::string> Outputs(
    CRunOutputs& outputs, const CRowRoutineInputs&, const Settings& settings, const Result& result)
{
    if (!result.complete)
        return {};
    const bool envelope = result.zones.runs >= 1;
    std::vector<const char*> fields = {"G", "Expected G", "Dif_G_ExpG", "StdG", "ZTest_G"};
    if (envelope)
        fields.insert(fields.end(), {"G_0_5", "G_2_5", "G_97_5", "G_99_5"});
    const auto zoneValues = [&](int i) {
        const auto at = static_cast<std::size_t>(i);
        const CLocalGResult& g = result.g[at];
        std::vector<double> values = {g.g, g.expected, g.g - g.expected, g.sd, g.z};
        if (envelope) {
            const CEnvelope& e = result.envelope[at];
            values.insert(values.end(), {e.p005, e.p025, e.p975, e.p995});
        }
        return values;
    };
    return WriteLocalZoneOutputs(outputs, kLocalGetisOrd, result.zones, settings.getisOrdOut, fields, zoneValues,
        [&](int run) { return result.RunIntensities(run); });
}

// --- the report -------------------------------------------------------------------

// The heading of the window's columns and its rule.
std::vector<std::string> Columns(const Settings& settings, const Result& result)
{
    const char* field = settings.getisOrdIds.field.c_str();
    if (result.zones.runs >= 1 && result.complete) {
        return {Format("      Observation%12s          X            Y           G      Expected G    G-Exp(G)      "
                       "Stdev G      Z(G)        G(B)0.5      G(B)2.5      G(B)97.5     G(B)99.5",
                    field),
            ColumnRuleText("      ", {11, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 15})};
    }
    return {Format("      Observation%12s          G          Exp(G)     G-Exp(G)      Var(G)       Stdev(G)      "
                   " Z(G) ",
                field),
        ColumnRuleText("      ", {11, 12}) + ColumnRuleText("  ", {12, 12, 12, 12, 11, 17}) + " "};
}

std::string Row(const Result& result, int row)
{
    if (row < 0 || row >= result.zones.n || !result.complete)
        return std::string();
    const auto at = static_cast<std::size_t>(row);
    const std::string id = TrimmedZoneId(result.zones, row);
    const CLocalGResult& g = result.g[at];
    if (result.zones.runs >= 1) {
        const CEnvelope& e = result.envelope[at];
        return Format("         %06d %12s %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f",
            row + 1, id.c_str(), result.zones.xs[at], result.zones.ys[at], g.g, g.expected, g.g - g.expected, g.sd, g.z,
            e.p005, e.p025, e.p975, e.p995);
    }
    return Format("          %06d %12s %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f", row + 1, id.c_str(), g.g, g.expected,
        g.g - g.expected, g.variance, g.sd, g.z);
}

CRowView View(const CRowRoutineInputs& inputs, const Settings& settings, const Result* result)
{
    return LocalZoneView(
        kLocalGetisOrd, inputs.data, settings.getisOrdRuns, settings.getisOrdIds, settings.primaryFileCount,
        settings.primaryFile, result, [&] { return Columns(settings, *result); },
        [result](int row) { return Row(*result, row); });
}
} // namespace

double CGetisOrdLocalResult::RunG(int run, int i) const
{
    const std::size_t at
        = static_cast<std::size_t>(i) * (static_cast<std::size_t>(zones.runs) + 1) + static_cast<std::size_t>(run);
    // A zone not summed (no runs, a pass cut short) has 0.
    const bool done
        = summed && i >= 0 && i < zones.n && summed[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
    return done && at < runG.size() ? runG.data()[at] : 0.0;
}

const CRowRoutineDefinition<CHotSpotZonesSettings, CGetisOrdLocalState, CGetisOrdLocalResult>
    kGetisOrdLocalZoneRoutine {
        .shortName = "Local Getis-Ord",
        .longName = "Local Getis-Ord General G statistic for zones",
        .prepare = Prepare,
        .rowSources = Sources,
        .mainStep = MainStep,
        .addRow = AddRow,
        .finish = Finish,
        .outputs = Outputs,
        .view = View,
    };
