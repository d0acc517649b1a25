/*
 * Computes for each zone the share of the other zones' intensity found within a search distance,
 * and compares it with shares from permuted intensities. Prepare reads the zones and their totals,
 * MainStep passes SumRows to the simulation engine, and Finish moves the state into the result
 * that the outputs and the view read. SumRows writes the state's per-zone arrays by zone index, so
 * parallel workers touch separate elements. Finish decides whether the result is complete, and
 * without that flag neither table nor rows are given.
 */
#include "routines/hotspots/CalcGetisOrdLocalZone.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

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

// Sets up what the parallel part may only read (zones, totals, distance, unit factor) and sizes
// what it writes. The totals can be taken once because permuting the intensities changes neither
// their sum nor their sum of squares.
State Prepare(const CRowRoutineInputs& inputs, const Settings& settings)
{
    State state;
    const CPointSet* set = inputs.data;
    state.zones = ReadLocalZones(
        set, settings.getisOrdRuns, settings.getisOrdIds, settings.primaryFileCount, settings.primaryFile);
    // Without intensities the source stays null; MainStep tests the same flag and returns before a
    // row is asked for.
    if (!state.zones.noIntensity)
        state.source = GetDistanceMatrix(*set, *set);
    state.seed = inputs.seed;
    // A unit outside 0 to 4 is pulled to the nearer end, and without a data set the factor is 1.
    state.unitFactor = set ? set->GetUnitFactor(std::clamp(static_cast<int>(settings.getisOrdUnit), 0, 4)) : 1.0;
    state.distance = settings.getisOrdDistance;
    // The sum and the sum of squares of the intensities, both needed by LocalG: for 2, 3 and 5
    // they are 10 and 38.
    for (double v : state.zones.real) {
        state.t1 += v;
        state.t2 += v * v;
    }
    // Sized before the loop over the rows, so the workers assign to existing elements and no
    // vector grows under them. rowSeen holds bytes because neighbouring elements of a vector of
    // bool share storage and could not be written from two threads.
    const auto n = static_cast<std::size_t>(state.zones.n);
    state.g.assign(n, CLocalGResult());
    state.neighbours.assign(n, 0);
    state.rowSeen.assign(n, 0);
    state.runsAtOnce = LocalRunsAtOnce(n, state.zones.runs);
    // Runs whose memory cannot be had are refused before any is taken.
    if (state.source && state.zones.runs >= 1) {
        // The refusal is thrown as an exception, so the computation ends here with its text and
        // MainStep is not entered.
        const std::string refusal
            = LocalRunsRefusal(kLocalGetisOrd.skipName, n, state.zones.runs, kGetisOrdLocalRuns.rule);
        if (!refusal.empty())
            throw CRoutineRefusal(refusal);
    }
    return state;
}

// Every zone's row against the runs laid out (run 0 the data): G_i of the
// data and its moments kept, its G_i in the layout's runs returned zone by
// zone.
CBatchValues SumRows(State& state, const CLocalRuns& drawn, CExecutor& executor, CProgress& progress)
{
    // Column 0 of the layout is the data, so k columns hold k - 1 runs and the returned block has
    // k - 1 values per zone.
    const int n = state.zones.n;
    const auto k = static_cast<std::size_t>(drawn.GetRunCount());
    if (drawn.GetLocationCount() != n)
        return {};
    // By zone: its values in the layout's runs.
    CBatchValues values {
        static_cast<std::size_t>(n), static_cast<int>(k - 1), CLargeDoubles(static_cast<std::size_t>(n) * (k - 1))};
    // Each worker's neighbours and sums.
    struct CBuffers {
        std::vector<int> neighbours;
        std::vector<double> sums;
    };
    // One buffer per worker, cleared and refilled for each row: its vectors keep their capacity
    // from row to row, and no lock is needed.
    std::vector<CBuffers> buffers(static_cast<std::size_t>(std::max(executor.Workers(), 1)));
    const double f = state.unitFactor, limit = state.distance;
    executor.For(n, [&](int i, int worker) {
        // A stop skips the remaining rows without marking them seen; the half-filled values are
        // then discarded after the loop.
        if (progress.IsStopped())
            return;
        const std::unique_ptr<CDistanceRow> row = state.source->MakeRow(i);
        // The zone's results are stored under i, so a row that belongs to another index would put
        // wrong distances on this zone.
        if (!row || row->GetIndex() != i)
            throw CSpatialException("The row is not a zone of the data set");
        const double* d = row->GetValues();
        const int count = std::min(row->GetCount(), n);
        // The neighbours within the search distance (a neighbour exactly at
        // D counts), from the row's distances.
        std::vector<int>& neighbours = buffers[static_cast<std::size_t>(worker)].neighbours;
        neighbours.clear();
        double s = 0.0;
        for (int j = 0; j < count; ++j) {
            // The zone itself is left out. With f = 1000 and a limit of 1.5, a distance of 1500
            // counts and 1501 does not. Writing the test as a negated <= also drops a distance
            // that is not a number.
            if (j == i || !(d[j] / f <= limit))
                continue;
            neighbours.push_back(j);
            s += state.zones.real[static_cast<std::size_t>(j)];
        }
        const auto at = static_cast<std::size_t>(i);
        const int w = static_cast<int>(neighbours.size());
        state.neighbours[at] = w;
        // Each batch of runs passes through here and stores the same values again, since they rest
        // on the real intensities and not on the runs.
        state.g[at] = LocalG(n, w, s, state.zones.real[at], state.t1, state.t2);
        // The runs' values: the neighbours' intensities of every run summed
        // in the order of the neighbours. The totals of the runs are those
        // of the real data.
        std::vector<double>& sums = buffers[static_cast<std::size_t>(worker)].sums;
        // Element 0 stays 0: run 0 is the data, which LocalG has already handled, so the loops
        // over the runs start at 1.
        sums.assign(k, 0.0);
        double* a = sums.data();
        for (int j : neighbours) {
            // A location's values for successive runs lie side by side, so taking the neighbours
            // outside and the runs inside reads memory in order.
            const double* z = drawn.Location(j);
            for (std::size_t r = 1; r < k; ++r)
                a[r] += z[r];
        }
        const double* zi = drawn.Location(i);
        // Zone i's block starts at i * (k - 1), and run r goes to place r - 1 in it. With 4 runs k
        // is 5: zone 2 starts at 8 and its run 4 lands at 11.
        double* zone = values.values.data() + at * (k - 1);
        // The divisor leaves out the intensity that the run put on the zone itself. With a total
        // of 10, 2 on the zone and 4 on its neighbours the share is 4 / 8 = 0.5. A zone without
        // neighbours gets 0 and no division is made.
        for (std::size_t r = 1; r < k; ++r)
            zone[r - 1] = w == 0 ? 0.0 : a[r] / (state.t1 - zi[r]);
        // Set last, so a marked row has all its values stored.
        state.rowSeen[at] = 1;
    });
    if (progress.IsStopped())
        return {};
    return values;
}

// The rows are read here, once for the data and every run: no row comes
// through the row workers.
void MainStep(State& state, const CRowRoutineInputs&, const Settings&, CExecutor& executor, CProgress& progress)
{
    if (state.zones.noIntensity)
        return;
    CLocalDraws draws(kGetisOrdLocalRuns.nullModel, state.zones.real, state.seed, 0.0, state.runsAtOnce);
    state.summary = SimulateLocal(
        kGetisOrdLocalRuns, state.zones.runs, draws, state.zoneRuns,
        [&state](const CLocalRuns& runs, CExecutor& workers, CProgress& stop) {
            return SumRows(state, runs, workers, stop);
        },
        executor, progress, state.drawError);
    // The laid-out runs are given up once they are summarised, so that their memory is not held
    // while the outputs are written; the replay kept below can draw the intensities again.
    state.zoneRuns = CLocalRuns();
    state.replay = draws.Replay();
}

// Moves the state's vectors into the result, so the state must not be used afterwards. The
// completeness test reads state.zones and therefore stands before the move of the zones.
Result Finish(State& state, const CRowRoutineInputs&, const Settings&, CProgress&)
{
    Result result;
    result.noIntensity = state.zones.noIntensity;
    result.drawError = state.drawError;
    if (!result.noIntensity) {
        // A computation cut short gives no statistic.
        const bool allRows
            = std::all_of(state.rowSeen.begin(), state.rowSeen.end(), [](unsigned char seen) { return seen != 0; });
        // Without runs, seeing each row is enough. With 1000 runs asked for and 600 summarised the
        // result is incomplete, even if each row was seen.
        result.complete
            = allRows && state.drawError.empty() && (state.zones.runs < 1 || state.summary.runs == state.zones.runs);
    }
    result.zones = std::move(state.zones);
    result.unitFactor = state.unitFactor;
    result.g = std::move(state.g);
    result.neighbours = std::move(state.neighbours);
    // Runs cut short give no envelope.
    if (result.complete)
        result.summary = std::move(state.summary);
    result.replay = std::move(state.replay);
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
    // The values follow the order of the field names above, the four envelope ends last; a field
    // added to one list needs its value at the same place in the other.
    const auto zoneValues = [&](int i) {
        const auto at = static_cast<std::size_t>(i);
        const CLocalGResult& g = result.g[at];
        std::vector<double> values = {g.g, g.expected, g.g - g.expected, g.sd, g.z};
        if (envelope) {
            const CEnvelope& e = result.Envelope(i);
            values.insert(values.end(), {e.p005, e.p025, e.p975, e.p995});
        }
        return values;
    };
    // The runs' intensities drawn again, run after run, for the dumps.
    return WriteLocalZoneOutputs(outputs, kLocalGetisOrd, result.zones, settings.getisOrdOut, fields, zoneValues,
        [runs = result.replay](int run) mutable { return runs.Run(run); });
}

// --- the report -------------------------------------------------------------------

// The heading of the window's columns and its rule.
std::vector<std::string> Columns(const Settings& settings, const Result& result)
{
    // Two layouts: with runs the coordinates and the envelope ends are shown, without runs the
    // variance takes a column instead. Row chooses its format by the number of runs as well, so
    // headings and values must be changed together.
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

// The row is counted from 0 and printed from 1, so row 0 shows as 000001. An index outside the
// zones or an incomplete result gives an empty text.
std::string Row(const Result& result, int row)
{
    if (row < 0 || row >= result.zones.n || !result.complete)
        return std::string();
    const auto at = static_cast<std::size_t>(row);
    const std::string id = TrimmedZoneId(result.zones, row);
    const CLocalGResult& g = result.g[at];
    if (result.zones.runs >= 1) {
        const CEnvelope& e = result.Envelope(row);
        return Format("         %06d %12s %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f",
            row + 1, id.c_str(), result.zones.xs[at], result.zones.ys[at], g.g, g.expected, g.g - g.expected, g.sd, g.z,
            e.p005, e.p025, e.p975, e.p995);
    }
    return Format("          %06d %12s %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f", row + 1, id.c_str(), g.g, g.expected,
        g.g - g.expected, g.variance, g.sd, g.z);
}

// The row callback keeps the pointer to the result, which must therefore live as long as rows are
// asked for.
CRowView View(const CRowRoutineInputs& inputs, const Settings& settings, const Result* result)
{
    return LocalZoneView(
        kLocalGetisOrd, inputs.data, settings.getisOrdRuns, settings.getisOrdIds, settings.primaryFileCount,
        settings.primaryFile, result, [&] { return Columns(settings, *result); },
        [result](int row) { return Row(*result, row); });
}
} // namespace

// Draws from a copy, which leaves the stored replay at its start: asking for run 5 and then run 3
// gives the same values as asking in the other order.
std::vector<double> CGetisOrdLocalResult::RunIntensities(int run) const
{
    CLocalReplay runs = replay;
    return runs.Run(run);
}

const CEnvelope& CGetisOrdLocalResult::Envelope(int i) const
{
    return LocalEnvelope(summary, i);
}

const CRowRoutineDefinition<CHotSpotZonesSettings, CGetisOrdLocalState, CGetisOrdLocalResult>
    kGetisOrdLocalZoneRoutine {
        .shortName = "Local Getis-Ord",
        .longName = "Local Getis-Ord General G statistic for zones",
        .prepare = Prepare,
        .mainStep = MainStep,
        .finish = Finish,
        .outputs = Outputs,
        .view = View,
    };
