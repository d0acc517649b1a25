#include "routines/hotspots/CalcLocalMoran.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/SapdIterator.h"
#include "routines/common/ReportLines.h"

namespace {
const CLocalZoneKind kLocalMoran {"Local Moran:", "Local Moran", "An exception has been thrown", "LMoran", false, 1};
} // namespace

CLocalMoranPass::CLocalMoranPass(const CRowRoutineInputs& inputs, const CHotSpotZonesSettings& settings)
    : m_zones(ReadLocalZones(
        inputs.data, settings.localMoranRuns, settings.localMoranIds, settings.primaryFileCount, settings.primaryFile)),
      m_n(m_zones.n), m_runs(m_zones.runs), m_adjusted(settings.adjLocalMoran),
      m_varianceAsked(settings.localMoranVariance), m_seed(inputs.seed)
{
    // The moments of the intensities (the runs permute their deviations from
    // the mean, each zone's simulated values are divided by m2).
    IntensityMoments();
    if (!m_zones.noIntensity)
        m_source = m_adjusted ? SapdAdjIterator::GetInstance(*inputs.data) : SapdIterator::GetInstance(*inputs.data);
    const auto n = static_cast<std::size_t>(m_n);
    // The runs a batch lays out, each zone's places a whole number of the
    // kernel's columns.
    m_runsAtOnce = LocalRunsAtOnce(n, m_runs);
    const auto k = static_cast<std::size_t>(m_runsAtOnce) + 1;
    m_stride = (k + kWeightedRunsStep - 1) / kWeightedRunsStep * kWeightedRunsStep;
    // Runs whose memory cannot be had are refused before any is taken.
    if (m_source && m_runs >= 1) {
        const std::string refusal = LocalRunsRefusal(kLocalMoran.skipName, n, m_runs, kLocalMoranRuns.rule, m_stride);
        if (!refusal.empty())
            throw CRoutineRefusal(refusal);
    }
    m_rowSeen.assign(n, 0);
    m_values.assign(n, 0.0);
    m_expected.assign(n, 0.0);
    m_w.assign(n, 0.0);
    m_v2.assign(n, 0.0);
    // Rows are taken in groups of 4 to 16 (at most 2 MB of weights each
    // unless 4 rows need more), a whole number of the kernel's rows.
    m_batchRows
        = std::clamp<std::size_t>((std::size_t(1) << 21) / (8 * std::max<std::size_t>(n, 1)), kWeightedRowsStep, 16);
    m_batchRows -= m_batchRows % kWeightedRowsStep;
}

void CLocalMoranPass::IntensityMoments()
{
    // The mean of the intensities, their population variance and their
    // kurtosis; the same for every run, since a permutation leaves them
    // unchanged.
    double sum = 0.0;
    for (double v : m_zones.real)
        sum += v;
    m_mean = m_n > 0 ? sum / m_n : 0.0;
    double s2 = 0.0, s4 = 0.0;
    for (double v : m_zones.real) {
        const double d = v - m_mean;
        s2 += d * d;
        s4 += d * d * d * d;
    }
    m_m2 = m_n > 0 ? s2 / m_n : 0.0;
    m_b2 = m_m2 > 0.0 ? (s4 / m_n) / (m_m2 * m_m2) : 0.0;
}

void CLocalMoranPass::Compute(CExecutor& executor, CProgress& progress)
{
    if (!m_source)
        return;
    // The intensities are permuted as deviations from their mean, which a
    // permutation does not change.
    CLocalDraws draws(kLocalMoranRuns.nullModel, m_zones.real, m_seed, m_mean, m_runsAtOnce, m_stride);
    m_summary = SimulateLocal(
        kLocalMoranRuns, m_runs, draws, m_zoneRuns,
        [this](const CLocalRuns& runs, CExecutor& workers, CProgress& stop) { return SumRows(runs, workers, stop); },
        executor, progress, m_drawError);
    m_zoneRuns = CLocalRuns();
    m_replay = draws.Replay();
}

CBatchValues CLocalMoranPass::SumRows(const CLocalRuns& runs, CExecutor& executor, CProgress& progress)
{
    const auto n = static_cast<std::size_t>(m_n);
    const std::size_t k = static_cast<std::size_t>(runs.GetRunCount());
    const std::size_t stride = runs.GetStride();
    if (runs.GetLocationCount() != m_n || n == 0)
        return {};
    // By zone: its values in the layout's runs.
    CBatchValues values {n, static_cast<int>(k - 1), CLargeDoubles(n * (k - 1))};
    const std::size_t batch = m_batchRows;
    const std::size_t blocked = (batch + kWeightedRowsStep - 1) / kWeightedRowsStep * kWeightedRowsStep;
    const int groups = static_cast<int>((n + batch - 1) / batch);
    // Each worker's rows of weights and sums.
    struct CBuffers {
        std::vector<double> weights, sums;
    };
    std::vector<CBuffers> buffers(static_cast<std::size_t>(std::max(executor.Workers(), 1)));
    const bool adjusted = m_adjusted;
    executor.For(groups, [&](int g, int worker) {
        if (progress.IsStopped())
            return;
        CBuffers& buffer = buffers[static_cast<std::size_t>(worker)];
        buffer.weights.resize(blocked * n);
        buffer.sums.resize(blocked * stride);
        const std::size_t first = static_cast<std::size_t>(g) * batch;
        const std::size_t rows = std::min(batch, n - first);
        // The rows' weights: two zones at the same place weigh 0 with each
        // other under either weighting (the adjusted weight of a distance 0
        // is a / a = 1, the inverse one is not finite and comes as 0).
        for (std::size_t b = 0; b < rows; ++b) {
            const std::size_t at = first + b;
            const std::unique_ptr<CDistanceRow> row = m_source->MakeRow(static_cast<int>(at));
            if (!row || row->GetIndex() != static_cast<int>(at))
                throw CSpatialException("The row is not a zone of the data set");
            double* kept = buffer.weights.data() + b * n;
            double sumW = 0.0, sumW2 = 0.0;
            const double* w = row->GetValues();
            const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(row->GetCount()), n);
            for (std::size_t j = 0; j < n; ++j) {
                double wj = j < count ? w[j] : 0.0;
                if (j == at || !std::isfinite(wj) || (adjusted && wj >= 1.0))
                    wj = 0.0;
                kept[j] = wj;
                sumW += wj;
                sumW2 += wj * wj;
            }
            m_expected[at] = -sumW / (m_n - 1.0);
            m_w[at] = sumW;
            m_v2[at] = sumW2;
        }
        // The sums over j of w_ij z_j(r) of every run r for the group's rows
        // at once, a block of rows and runs at a time in registers over a
        // block of zones at a time in the cache. Every sum is taken in the
        // order of j, whatever rows it is taken with, so the values do not
        // depend on the workers. The rows a short group lacks weigh nothing.
        const std::size_t tiled = (rows + kWeightedRowsStep - 1) / kWeightedRowsStep * kWeightedRowsStep;
        std::fill(buffer.weights.begin() + static_cast<std::ptrdiff_t>(rows * n),
            buffer.weights.begin() + static_cast<std::ptrdiff_t>(tiled * n), 0.0);
        std::fill(buffer.sums.begin(), buffer.sums.begin() + static_cast<std::ptrdiff_t>(tiled * stride), 0.0);
        AddWeightedRuns(buffer.weights.data(), tiled, n, runs.Values(), stride, buffer.sums.data());
        for (std::size_t b = 0; b < rows; ++b) {
            const std::size_t at = first + b;
            const double* zi = runs.Location(static_cast<int>(at));
            const double* a = buffer.sums.data() + b * stride;
            m_values[at] = zi[0] * a[0] / m_m2;
            double* zone = values.values.data() + at * (k - 1);
            for (std::size_t r = 1; r < k; ++r)
                zone[r - 1] = zi[r] * a[r] / m_m2;
            m_rowSeen[at] = 1;
        }
    });
    if (progress.IsStopped())
        return {};
    return values;
}

CLocalMoranResult CLocalMoranPass::Finish()
{
    CLocalMoranResult result;
    result.noIntensity = m_zones.noIntensity;
    result.drawError = m_drawError;
    if (!result.noIntensity) {
        // A computation cut short gives no statistic.
        const bool allRows
            = std::all_of(m_rowSeen.begin(), m_rowSeen.end(), [](unsigned char seen) { return seen != 0; });
        result.complete = allRows && m_drawError.empty() && (m_runs < 1 || m_summary.runs == m_runs);
    }
    const auto n = static_cast<std::size_t>(m_n);
    result.variance.assign(n, 0.0);
    if (result.complete && m_varianceAsked) {
        for (std::size_t at = 0; at < n; ++at)
            result.variance[at] = LocalMoranVariance(m_n, m_b2, m_w[at], m_v2[at]);
    }
    result.mean = m_mean;
    result.m2 = m_m2;
    result.b2 = m_b2;
    result.zones = std::move(m_zones);
    result.values = std::move(m_values);
    result.expected = std::move(m_expected);
    // Runs cut short give no envelope.
    if (result.complete)
        result.summary = std::move(m_summary);
    result.replay = std::move(m_replay);
    return result;
}

double CLocalMoranResult::I(int i) const
{
    const auto at = static_cast<std::size_t>(i);
    return i >= 0 && at < values.size() ? values[at] : 0.0;
}

const CEnvelope& CLocalMoranResult::Envelope(int i) const
{
    return LocalEnvelope(summary, i);
}

std::vector<double> CLocalMoranResult::RunIntensities(int run) const
{
    CLocalReplay runs = replay;
    return RunIntensities(runs, run);
}

std::vector<double> CLocalMoranResult::RunIntensities(CLocalReplay& runs, int run) const
{
    // The runs are drawn as deviations from the mean.
    std::vector<double> values = runs.Run(run);
    for (double& v : values)
        v += mean;
    return values;
}

namespace {
using State = CLocalMoranState;
using Result = CLocalMoranResult;
using Settings = CHotSpotZonesSettings;

State Prepare(const CRowRoutineInputs& inputs, const Settings& settings)
{
    State state;
    state.pass = std::make_unique<CLocalMoranPass>(inputs, settings);
    return state;
}

// The weight rows are read by the main step, once for the data and every
// run: no row comes through the row workers.
void MainStep(State& state, const CRowRoutineInputs&, const Settings&, CExecutor& executor, CProgress& progress)
{
    state.pass->Compute(executor, progress);
}

Result Finish(State& state, const CRowRoutineInputs&, const Settings&, CProgress&)
{
    return state.pass->Finish();
}

// The dumps of the runs and the table; the page tells of a dump that failed.
std::vector<std::string> Outputs(
    CRunOutputs& outputs, const CRowRoutineInputs&, const Settings& settings, const Result& result)
{
    if (!result.complete)
        return {};
    const bool envelope = result.zones.runs >= 1;
    const bool variance = settings.localMoranVariance;
    std::vector<const char*> fields = {"I", "Expected I"};
    if (envelope)
        fields.insert(fields.end(), {"I(B)0.5", "I(B)2.5", "I(B)97.5", "I(B)99.5"});
    if (variance)
        fields.insert(fields.end(), {"STDERROR_I", "ZTEST"});
    const auto zoneValues = [&](int i) {
        const auto at = static_cast<std::size_t>(i);
        std::vector<double> values = {result.I(i), result.expected[at]};
        if (envelope) {
            const CEnvelope& e = result.Envelope(i);
            values.insert(values.end(), {e.p005, e.p025, e.p975, e.p995});
        }
        if (variance) {
            const double se = std::sqrt(result.variance[at]);
            values.push_back(se);
            values.push_back((result.I(i) - result.expected[at]) / se);
        }
        return values;
    };
    // The runs' intensities drawn again, run after run, for the dumps.
    return WriteLocalZoneOutputs(outputs, kLocalMoran, result.zones, settings.lmoranOut, fields, zoneValues,
        [&result, runs = result.replay](int run) mutable { return result.RunIntensities(runs, run); });
}

// --- the report -------------------------------------------------------------------

// The heading of the window's columns and its rule.
std::vector<std::string> Columns(const Settings& settings, const Result& result)
{
    const char* field = settings.localMoranIds.field.c_str();
    std::string heading, rule;
    if (result.zones.runs == 0) {
        heading = Format("    Observation %12s         X              Y            I            Expected I  ", field);
        rule = ColumnRuleText("    ", {11, 12, 14, 14, 16, 12}) + " ";
    } else if (result.complete) {
        heading
            = Format("    Observation %12s         X              Y            I            Expected I   I(B)0.5      "
                     "I(B)2.5      I(B)97.5     I(B)99.5",
                field);
        rule = ColumnRuleText("    ", {11, 12, 14, 14, 16, 12, 12, 12, 12, 11});
    }
    if (settings.localMoranVariance) {
        heading += " Standard Error I   Z-test";
        rule += ColumnRuleText("  ", {15, 15}, "  ");
    }
    return {heading, rule};
}

std::string Row(const Settings& settings, const Result& result, int row)
{
    if (row < 0 || row >= result.zones.n || !result.complete)
        return std::string();
    const auto at = static_cast<std::size_t>(row);
    const std::string trimmed = TrimmedZoneId(result.zones, row);
    const char* id = trimmed.c_str();
    const double I = result.I(row), E = result.expected[at];
    const double x = result.zones.xs[at], y = result.zones.ys[at];
    std::string text;
    if (result.zones.runs == 0) {
        text = Format("         %06d  %12s  %-15.6f %-15.6f%12.6f   %12.6f", row + 1, id, x, y, I, E);
    } else {
        const CEnvelope& e = result.Envelope(row);
        text = Format("         %06d %12s  %-15.6f %-15.6f %12.6f %12.6f %12.6f %12.6f %12.6f %12.6f ", row + 1, id, x,
            y, I, E, e.p005, e.p025, e.p975, e.p995);
    }
    if (settings.localMoranVariance) {
        const double se = std::sqrt(result.variance[at]);
        text += Format(" %12.6f", se);
        text += Format("    %12.6f", (I - E) / se);
    }
    return text;
}

CRowView View(const CRowRoutineInputs& inputs, const Settings& settings, const Result* result)
{
    return LocalZoneView(
        kLocalMoran, inputs.data, settings.localMoranRuns, settings.localMoranIds, settings.primaryFileCount,
        settings.primaryFile, result, [&] { return Columns(settings, *result); },
        [&settings, result](int row) { return Row(settings, *result, row); });
}
} // namespace

const CRowRoutineDefinition<CHotSpotZonesSettings, CLocalMoranState, CLocalMoranResult> kLocalMoranRoutine {
    .shortName = "LMoran",
    .longName = "Local Moran",
    .prepare = Prepare,
    .mainStep = MainStep,
    .finish = Finish,
    .outputs = Outputs,
    .view = View,
};
