#include "routines/hotspots/CalcLocalMoran.h"

#include <algorithm>
#include <cmath>

#include "data/PointSet.h"
#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "data/distance/SapdIterator.h"
#include "platform/System.h"
#include "routines/common/ReportLines.h"

namespace {
const CLocalZoneKind kLocalMoran {"Local Moran:", "Local Moran", "An exception has been thrown", "LMoran", false, 1};
} // namespace

CLocalMoranPass::CLocalMoranPass(const CRowRoutineInputs& inputs, const CHotSpotZonesSettings& settings)
    : m_zones(ReadLocalZones(
        inputs.data, settings.localMoranRuns, settings.localMoranIds, settings.primaryFileCount, settings.primaryFile)),
      m_n(m_zones.n), m_runs(m_zones.runs), m_adjusted(settings.adjLocalMoran),
      m_varianceAsked(settings.localMoranVariance), m_simulation(&PermuteValues, m_runs, kLocalMoranRanks, inputs.seed)
{
    // The moments of the intensities (the runs permute their deviations from
    // the mean, each zone's simulated values are divided by m2 for its
    // envelope).
    IntensityMoments();
    if (!m_zones.noIntensity)
        m_source = m_adjusted ? SapdAdjIterator::GetInstance(*inputs.data) : SapdIterator::GetInstance(*inputs.data);
    const auto n = static_cast<std::size_t>(m_n);
    const auto k = static_cast<std::size_t>(m_runs) + 1;
    m_rowSeen.assign(n, 0);
    // The values of the runs are made by the first group summed.
    m_expected.assign(n, 0.0);
    m_w.assign(n, 0.0);
    m_v2.assign(n, 0.0);
    m_envelope.assign(n, CEnvelope());
    // Rows are taken in groups of 4 to 16 (at most 2 MB of weights each
    // unless 4 rows need more), a whole number of the kernel's rows.
    m_batchRows
        = std::clamp<std::size_t>((std::size_t(1) << 21) / (8 * std::max<std::size_t>(n, 1)), kWeightedRowsStep, 16);
    m_batchRows -= m_batchRows % kWeightedRowsStep;
    m_stride = (k + kWeightedRunsStep - 1) / kWeightedRunsStep * kWeightedRunsStep;
    // Groups do not straddle the blocks the rows are cut into for the
    // workers, one block a worker (a group across two blocks would wait for
    // the end of the first block with its slot held): each block's rows
    // from its first, in groups of B, the last one shorter.
    m_blockCount = static_cast<std::size_t>(ClampProcessorCount(GetProcessorCount()));
    m_blockRows = std::max<std::size_t>(1, (n + m_blockCount - 1) / m_blockCount);
    m_groupsPerBlock = (m_blockRows + m_batchRows - 1) / m_batchRows;
    m_groupCount = (n + m_blockRows - 1) / m_blockRows * m_groupsPerBlock;
    // Fresh memory is dear: the groups waiting for the runs keep at most a
    // large page of weights.
    m_maxWaiting = std::max<std::size_t>(1, (std::size_t(2) << 20) / (8 * m_batchRows * std::max<std::size_t>(n, 1)));
    m_groups = std::make_unique<CRowGroup[]>(m_groupCount);
}

void CLocalMoranPass::EnsureRunsDrawn()
{
    // The intensities are permuted as deviations from their mean, which a
    // permutation does not change.
    m_simulation.Draw(m_zones.real, m_stride, m_mean);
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

std::size_t CLocalMoranPass::SlotValues() const
{
    // Each part on whole cache lines.
    auto lines = [](std::size_t values) { return (values + 7) / 8 * 8; };
    return lines(m_batchRows * static_cast<std::size_t>(m_n)) + lines(m_batchRows * m_stride)
        + lines(static_cast<std::size_t>(std::max(m_runs, 1)));
}

void CLocalMoranPass::AddSlots(double* base, std::size_t count)
{
    // Under m_batchLock.
    const std::size_t weights = (m_batchRows * static_cast<std::size_t>(m_n) + 7) / 8 * 8;
    const std::size_t sums = (m_batchRows * m_stride + 7) / 8 * 8;
    const std::size_t each = SlotValues();
    for (std::size_t s = 0; s < count; ++s) {
        auto slot = std::make_unique<CRowSlot>();
        slot->weights = base + s * each;
        slot->sums = slot->weights + weights;
        slot->simulated = slot->sums + sums;
        m_freeSlots.push_back(slot.get());
        m_slots.push_back(std::move(slot));
    }
}

void CLocalMoranPass::EnsureWork()
{
    m_workMade.Ensure([this] {
        // One allocation for the values of the runs and the slots a pass
        // usually needs (one a worker's block, those that may wait for the
        // runs and two more): an array of its own for each would cost its
        // allocation, its first large page and its release.
        const std::size_t values = static_cast<std::size_t>(m_n) * (static_cast<std::size_t>(m_runs) + 1);
        const std::size_t count = std::max<std::size_t>(1, std::min(m_groupCount, m_blockCount + m_maxWaiting + 2));
        m_work = CLargeDoubles(values + count * SlotValues());
        m_l = m_work.data();
        std::lock_guard<std::mutex> slots(m_batchLock);
        AddSlots(m_work.data() + values, count);
    });
}

void CLocalMoranPass::AddRow(CDistanceRow& row)
{
    const int i = row.GetIndex();
    if (i < 0 || i >= m_n)
        throw CSpatialException("The row is not a zone of the data set");
    const auto at = static_cast<std::size_t>(i);
    const std::size_t group = GroupOf(at);
    const std::size_t first = GroupFirst(group);
    // The row's weights, summed here: two zones at the same place weigh 0
    // with each other under either weighting (the adjusted weight of a
    // distance 0 is a / a = 1, the inverse one is not finite and comes as 0).
    const bool adjusted = m_adjusted;
    const auto n = static_cast<std::size_t>(m_n);
    CRowSlot* slot = GroupSlot(group);
    double* kept = slot->weights + (at - first) * n;
    double sumW = 0.0, sumW2 = 0.0;
    const double* w = row.GetValues();
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(row.GetCount()), n);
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
    m_rowSeen[at] = 1;
    // The last row of the group to come sums the group (the count's
    // acquire-release hands it the other rows' weights), or leaves it
    // waiting for the runs.
    const int rows = static_cast<int>(GroupRows(group));
    if (m_groups[group].arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == rows) {
        bool waits = false;
        if (!m_simulation.Drawn()) {
            // At most m_maxWaiting groups wait: past them the worker waits
            // for the runs (the weights kept stay within a large page
            // however slow the drawing).
            std::lock_guard<std::mutex> guard(m_batchLock);
            if (m_waitingGroups.size() < m_maxWaiting) {
                m_waitingGroups.push_back(group);
                waits = true;
            }
        }
        if (!waits) {
            EnsureRunsDrawn();
            SumGroup(group, slot);
        }
    }
    // Counted after its group is summed or waiting: the pass's last row sees
    // every waiting group.
    if (m_rowsArrived.fetch_add(1, std::memory_order_acq_rel) + 1 == m_n)
        EnsureRunsDrawn();
    if (m_simulation.Drawn())
        SumWaitingGroups();
}

void CLocalMoranPass::SumGroup(std::size_t group, CRowSlot* slot)
{
    try {
        ProcessGroup(group, *slot);
    } catch (...) {
        ReleaseSlot(group, slot);
        throw;
    }
    ReleaseSlot(group, slot);
}

void CLocalMoranPass::SumWaitingGroups()
{
    for (;;) {
        std::size_t group = 0;
        CRowSlot* slot = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_batchLock);
            if (m_waitingGroups.empty())
                return;
            group = m_waitingGroups.back();
            m_waitingGroups.pop_back();
            slot = m_groups[group].slot;
        }
        SumGroup(group, slot);
    }
}

std::size_t CLocalMoranPass::GroupOf(std::size_t row) const
{
    return row / m_blockRows * m_groupsPerBlock + row % m_blockRows / m_batchRows;
}

std::size_t CLocalMoranPass::GroupFirst(std::size_t group) const
{
    return group / m_groupsPerBlock * m_blockRows + group % m_groupsPerBlock * m_batchRows;
}

std::size_t CLocalMoranPass::GroupRows(std::size_t group) const
{
    const auto n = static_cast<std::size_t>(m_n);
    const std::size_t first = GroupFirst(group);
    const std::size_t blockEnd = std::min(n, group / m_groupsPerBlock * m_blockRows + m_blockRows);
    return first < blockEnd ? std::min(m_batchRows, blockEnd - first) : 0;
}

CLocalMoranPass::CRowSlot* CLocalMoranPass::GroupSlot(std::size_t group)
{
    EnsureWork();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_batchLock);
            CRowGroup& g = m_groups[group];
            if (g.slot)
                return g.slot;
            if (!m_freeSlots.empty()) {
                g.slot = m_freeSlots.back();
                m_freeSlots.pop_back();
                return g.slot;
            }
        }
        // More groups at once than the slots made: a large page's worth
        // more (at least one), allocated outside the lock.
        const std::size_t count = std::max<std::size_t>(1, (std::size_t(1) << 21) / (8 * SlotValues()));
        CLargeDoubles slab(count * SlotValues());
        std::lock_guard<std::mutex> guard(m_batchLock);
        AddSlots(slab.data(), count);
        m_slabs.push_back(std::move(slab));
    }
}

void CLocalMoranPass::ReleaseSlot(std::size_t group, CRowSlot* slot)
{
    std::lock_guard<std::mutex> guard(m_batchLock);
    m_groups[group].slot = nullptr;
    m_freeSlots.push_back(slot);
}

void CLocalMoranPass::ProcessGroup(std::size_t group, CRowSlot& slot)
{
    const CLocalRuns& runs = m_simulation.Drawing();
    if (runs.GetLocationCount() != m_n || !m_l)
        return;
    // The sums over j of w_ij z_j(r) of every run r for the group's rows at
    // once, a block of rows and runs at a time in registers over a block of
    // zones at a time in the cache. Every sum is taken in the order of j,
    // whatever rows it is taken with, so the values do not depend on the
    // workers.
    const auto k = static_cast<std::size_t>(m_runs) + 1;
    const auto n = static_cast<std::size_t>(m_n);
    const std::size_t first = GroupFirst(group);
    const std::size_t rows = GroupRows(group);
    const std::size_t blocked = (rows + kWeightedRowsStep - 1) / kWeightedRowsStep * kWeightedRowsStep;
    // The rows a short last group lacks weigh nothing.
    std::fill(slot.weights + rows * n, slot.weights + blocked * n, 0.0);
    std::fill(slot.sums, slot.sums + blocked * m_stride, 0.0);
    AddWeightedRuns(slot.weights, blocked, n, runs.Values(), m_stride, slot.sums);
    for (std::size_t b = 0; b < rows; ++b) {
        const std::size_t at = first + b;
        const double* zi = runs.Location(static_cast<int>(at));
        double* l = m_l + at * k;
        const double* a = slot.sums + b * m_stride;
        for (std::size_t r = 0; r < k; ++r)
            l[r] = zi[r] * a[r];
        // The zone's envelope from its own runs.
        if (m_runs >= 1)
            m_envelope[at]
                = m_simulation.EnvelopeAt([&](int r) { return l[r] / m_m2; }, std::span<double>(slot.simulated, k - 1));
    }
    m_groups[group].summed.store(true, std::memory_order_release);
}

CLocalMoranResult CLocalMoranPass::Finish()
{
    CLocalMoranResult result;
    result.noIntensity = m_zones.noIntensity;
    if (!result.noIntensity) {
        // A pass cut short (its error is reported) gives no statistic.
        const bool allRows
            = std::all_of(m_rowSeen.begin(), m_rowSeen.end(), [](unsigned char seen) { return seen != 0; });
        if (allRows) {
            EnsureRunsDrawn();
            result.drawError = m_simulation.Error();
            result.complete = result.drawError.empty();
        }
    }
    const auto n = static_cast<std::size_t>(m_n);
    result.variance.assign(n, 0.0);
    if (!result.complete) {
        // Groups summed before the pass was cut short give no envelope.
        m_envelope.assign(n, CEnvelope());
    } else if (m_varianceAsked) {
        for (std::size_t at = 0; at < n; ++at)
            result.variance[at] = LocalMoranVariance(m_n, m_b2, m_w[at], m_v2[at]);
    }
    // Every group's values and envelopes were made by the worker that
    // brought its last row.
    result.summed.assign(n, 0);
    for (std::size_t at = 0; at < n; ++at) {
        const std::size_t group = GroupOf(at);
        result.summed[at]
            = group < m_groupCount && m_groups[group].summed.load(std::memory_order_acquire) && m_l ? 1 : 0;
    }
    result.mean = m_mean;
    result.m2 = m_m2;
    result.b2 = m_b2;
    result.zones = std::move(m_zones);
    result.expected = std::move(m_expected);
    result.envelope = std::move(m_envelope);
    result.work = std::move(m_work);
    m_l = nullptr;
    result.zoneRuns = m_simulation.TakeDrawing();
    return result;
}

double CLocalMoranResult::RunI(int run, int i) const
{
    const auto k = static_cast<std::size_t>(zones.runs) + 1;
    const std::size_t at = static_cast<std::size_t>(i) * k + static_cast<std::size_t>(run);
    // A zone whose group was not summed (no runs, a pass cut short) has 0.
    const bool done = i >= 0 && i < zones.n && summed[static_cast<std::size_t>(i)] && at < work.size();
    const double l = done ? work.data()[at] : 0.0;
    return l / m2;
}

std::vector<double> CLocalMoranResult::RunIntensities(int run) const
{
    // The copy holds intensities, not their deviations.
    std::vector<double> values = zoneRuns.Run(run);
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

std::vector<std::shared_ptr<CRowIterator>> Sources(const State& state)
{
    if (!state.pass->Source())
        return {};
    return {state.pass->Source()};
}

// The runs are drawn here while the row workers start and make their first
// rows (unless a worker needed them first).
void MainStep(State& state, const CRowRoutineInputs&, const Settings&, CExecutor&, CProgress&)
{
    if (state.pass->Source())
        state.pass->EnsureRunsDrawn();
}

void AddRow(State& state, CDistanceRow& row, int)
{
    state.pass->AddRow(row);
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
            const CEnvelope& e = result.envelope[at];
            values.insert(values.end(), {e.p005, e.p025, e.p975, e.p995});
        }
        if (variance) {
            const double se = std::sqrt(result.variance[at]);
            values.push_back(se);
            values.push_back((result.I(i) - result.expected[at]) / se);
        }
        return values;
    };
    return WriteLocalZoneOutputs(outputs, kLocalMoran, result.zones, settings.lmoranOut, fields, zoneValues,
        [&](int run) { return result.RunIntensities(run); });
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
        const CEnvelope& e = result.envelope[at];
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
    .rowSources = Sources,
    .mainStep = MainStep,
    .addRow = AddRow,
    .finish = Finish,
    .outputs = Outputs,
    .view = View,
};
