/*
 * Turns the values of simulation runs into envelopes of extremes and percentiles, with RankOf
 * deciding each position. CRunValues collects the runs: the first Add fixes the count of values
 * and takes the room, later ones append, and Compact drops middle values when the room runs short.
 * Summary then ranks each value's runs, from all of them or from the two ends alone. It reorders
 * the storage and moves kept values out, so it comes after the last Add.
 */
#include "app/calc/Simulation.h"

#include <algorithm>
#include <cmath>

#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "platform/System.h"

// With 99 values, FromEachEnd puts the 2.5 and 97.5 percentiles at ranks 2 and 98 - 2 = 96, two
// values outside each; Ceiling gives 3 and 97.
std::size_t RankOf(std::size_t m, int p, CRankRule rule)
{
    if (m == 0)
        return 0;
    const auto per = static_cast<std::uint64_t>(std::clamp(p, 0, 1000));
    const std::uint64_t n = m;
    std::uint64_t k = 0;
    switch (rule) {
    case CRankRule::FromEachEnd:
        k = per <= 500 ? n * per / 1000 : n - 1 - n * (1000 - per) / 1000;
        break;
    case CRankRule::Floor:
        k = n * per / 1000;
        break;
    case CRankRule::Ceiling:
        k = (n * per + 999) / 1000;
        break;
    }
    // Floor and Ceiling reach n at 1000 tenths of a percent, one past the last value, hence the
    // cap.
    return static_cast<std::size_t>(std::min<std::uint64_t>(k, n - 1));
}

CEnvelope EnvelopeOf(std::span<double> values, CRankRule rule)
{
    CEnvelope e;
    if (values.empty())
        return e;
    const std::size_t m = values.size();
    const std::size_t q0 = RankOf(m, kP005, rule), q1 = RankOf(m, kP025, rule), q2 = RankOf(m, kP975, rule),
                      q3 = RankOf(m, kP995, rule);
    const auto b = values.begin();
    const auto at = [&](std::size_t q) { return b + static_cast<std::ptrdiff_t>(q); };
    // Only the order statistics are needed: each is put in its place by a
    // selection within the part the one before left (the ranks ascend).
    std::nth_element(b, at(q2), values.end());
    // With few values neighbouring ranks coincide, and the earlier selection has already placed
    // that value.
    if (q1 < q2)
        std::nth_element(b, at(q1), at(q2));
    if (q0 < q1)
        std::nth_element(b, at(q0), at(q1));
    // Everything after q2 is already no smaller than the value there, so the search can start one
    // past it.
    if (q3 > q2)
        std::nth_element(at(q2) + 1, at(q3), values.end());
    e.p005 = values[q0];
    e.p025 = values[q1];
    e.p975 = values[q2];
    e.p995 = values[q3];
    // The least lies at or before the 0.5 percentile, the largest at or
    // after the 99.5 one.
    e.min = *std::min_element(b, at(q0) + 1);
    e.max = *std::max_element(at(q3), values.end());
    return e;
}

std::vector<double> ValuesAtRanks(std::span<double> values, std::span<const int> percentiles, CRankRule rule)
{
    std::vector<double> at;
    if (values.empty())
        return at;
    std::sort(values.begin(), values.end());
    for (const int p : percentiles)
        at.push_back(values[RankOf(values.size(), p, rule)]);
    return at;
}

// Ranks count from 0, so the low end holds rank + 1 values. For 999 runs under FromEachEnd the
// ranks are 24 and 974, which gives 25 values at each end. For very few runs the ends overlap: one
// run yields 1 and 1.
CEnvelopeEnds EnvelopeEnds(std::size_t m, CRankRule rule)
{
    if (m == 0)
        return {};
    // The ranks ascend with the percentile: the 0.5 percentile lies at or
    // before the 2.5 one, the 99.5 at or after the 97.5 one.
    return {RankOf(m, kP025, rule) + 1, m - RankOf(m, kP975, rule)};
}

CEnvelope EnvelopeOfEnds(std::span<double> low, std::span<double> high, std::size_t m, CRankRule rule)
{
    CEnvelope e;
    if (m == 0 || low.empty() || high.empty())
        return e;
    // Rank q among the m values: in the low part, or as far from the end
    // of the high part as from the end of all m.
    const std::size_t highFrom = m - std::min(m, high.size());
    const auto at = [&](std::size_t q) {
        if (q < low.size()) {
            // A selection only reorders the part, so the next call can select another rank from it
            // in whatever order the last one left.
            std::nth_element(low.begin(), low.begin() + static_cast<std::ptrdiff_t>(q), low.end());
            return low[q];
        }
        const std::size_t h = std::min(q - std::min(q, highFrom), high.size() - 1);
        std::nth_element(high.begin(), high.begin() + static_cast<std::ptrdiff_t>(h), high.end());
        return high[h];
    };
    e.p005 = at(RankOf(m, kP005, rule));
    e.p025 = at(RankOf(m, kP025, rule));
    e.p975 = at(RankOf(m, kP975, rule));
    e.p995 = at(RankOf(m, kP995, rule));
    e.min = *std::min_element(low.begin(), low.end());
    e.max = *std::max_element(high.begin(), high.end());
    return e;
}

double SimulationMemoryLimit()
{
    return PhysicalMemoryBytes() / 2.0;
}

std::string RunsMemoryRefusal(
    const std::string& routine, int runs, double limit, const std::function<double(int runs)>& bytes)
{
    // A limit of zero or less means no limit; SummaryOf relies on this.
    if (runs <= 0 || !(limit > 0.0) || bytes(runs) <= limit)
        return std::string();
    // The most runs within the limit (their memory rises with their count).
    int most = 0, above = runs;
    // Bisection: `above` is always a count that does not fit, and `most` one that does, or 0 when
    // not even one run fits. They end up adjacent.
    while (above - most > 1) {
        const int middle = most + (above - most) / 2;
        (bytes(middle) <= limit ? most : above) = middle;
    }
    constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
    return Format("%s%d simulation runs would take %.1f GB of memory, more than the %.1f GB the runs may take (half "
                  "of the machine's memory); at most %d runs can be held.",
        routine.empty() ? "" : (routine + ": ").c_str(), runs, bytes(runs) / kGigabyte, limit / kGigabyte, most);
}

CRunValues::CRunValues(int runs, CRankRule rule, bool keepValues, int batch, std::string routine, double limit)
    : m_asked(std::max(runs, 0)), m_rule(rule), m_keep(keepValues), m_batch(std::max(batch, 1)),
      m_routine(std::move(routine)), m_limit(limit)
{
    const auto asked = static_cast<std::size_t>(m_asked);
    m_ends = EnvelopeEnds(asked, rule);
    const std::size_t ends = m_ends.low + m_ends.high;
    m_all = m_keep || ends >= asked;
    // For 999 runs in batches of 8 under FromEachEnd the ends are 50 and the room is 50 + 50 =
    // 100. Free space at least as large as the ends means a compaction is paid for by many added
    // runs, not repeated for each batch.
    m_room = m_all ? asked : std::min(asked, ends + std::max(static_cast<std::size_t>(m_batch), ends));
}

// The room is worked out as in the constructor, and the two must stay in step or the refusal would
// judge the wrong amount. For 999 runs in batches of 8 under FromEachEnd, a value not kept whole
// takes 100 + 8 doubles and one CEnvelope. The product is formed in double so that large counts
// cannot overflow.
double CRunValues::Bytes(std::size_t count, int runs, CRankRule rule, bool keepValues, int batch)
{
    const auto asked = static_cast<std::size_t>(std::max(runs, 0));
    const auto atOnce = std::min(static_cast<std::size_t>(std::max(batch, 1)), asked);
    const CEnvelopeEnds ends = EnvelopeEnds(asked, rule);
    const std::size_t both = ends.low + ends.high;
    const std::size_t room = keepValues || both >= asked ? asked : std::min(asked, both + std::max(atOnce, both));
    return static_cast<double>(count)
        * (static_cast<double>(sizeof(double)) * static_cast<double>(room + atOnce) + sizeof(CEnvelope));
}

void CRunValues::Refuse(std::size_t count) const
{
    // The ends and the room are worked out afresh for each run count tried, as both depend on it.
    const std::string refusal = RunsMemoryRefusal(
        m_routine, m_asked, m_limit, [&](int runs) { return Bytes(count, runs, m_rule, m_keep, m_batch); });
    if (!refusal.empty())
        throw CInputRefusal(refusal);
}

bool CRunValues::Start(std::size_t count)
{
    if (m_started)
        return false;
    // Refusing comes before any change of state, so a throw leaves the object not started and
    // without storage.
    Refuse(count);
    m_started = true;
    m_count = count;
    if (m_keep) {
        m_kept.resize(count);
        for (std::vector<double>& values : m_kept)
            values.reserve(m_room);
    } else {
        // Value v owns the m_room places from v * m_room; m_sizes tells how many of them hold
        // runs.
        m_store = CLargeDoubles(count * m_room);
        m_sizes.assign(count, 0);
    }
    return true;
}

// A dropped value has at least `low` kept values no larger and `high` no smaller, so no later run
// can bring it back into either end. That is why dropping early leaves the envelope unchanged.
void CRunValues::Compact(double* values, std::size_t& size) const
{
    const std::size_t low = m_ends.low, high = m_ends.high;
    if (size <= low + high)
        return;
    // The least `low` first, the largest `high` last, then beside them.
    double* const end = values + size;
    std::nth_element(values, values + low, end);
    std::nth_element(values + low, end - high, end);
    // The ranges may overlap, but the target starts before the source, which a forward copy
    // allows.
    std::copy(end - high, end, values + low);
    size = low + high;
}

void CRunValues::Append(std::size_t v, const double* from, std::size_t width)
{
    if (m_keep) {
        std::vector<double>& values = m_kept[v];
        if (from)
            values.insert(values.end(), from, from + width);
        else
            values.insert(values.end(), width, 0.0);
        return;
    }
    double* values = m_store.data() + v * m_room;
    std::size_t& size = m_sizes[v];
    // Each pass stores something, because when not all runs are kept the room is larger than the
    // ends, and a compaction frees places. With room 100, ends 50 and 96 values held, a batch of 8
    // first compacts to 50 and then fills up to 58.
    while (width > 0) {
        if (size == m_room) {
            // No more than the runs asked for are kept whole.
            if (m_all)
                return;
            Compact(values, size);
        } else if (!m_all && size + width > m_room) {
            Compact(values, size);
        }
        const std::size_t taken = std::min(width, m_room - size);
        if (from) {
            std::copy(from, from + taken, values + size);
            from += taken;
        } else {
            std::fill(values + size, values + size + taken, 0.0);
        }
        size += taken;
        width -= taken;
    }
}

void CRunValues::Add(std::span<const double> run)
{
    Start(run.size());
    for (std::size_t v = 0; v < m_count; ++v) {
        // A zero stands in for a missing value so that every value counts the same number of runs,
        // which Summary compares with m_runs.
        const double value = v < run.size() ? run[v] : 0.0;
        Append(v, &value, 1);
    }
    ++m_runs;
}

void CRunValues::Add(const CBatchValues& batch, CExecutor& executor)
{
    const auto width = static_cast<std::size_t>(std::max(batch.runs, 0));
    // A batch cut short, with fewer numbers than its count and runs call for, is left out whole
    // and does not raise m_runs.
    if (width == 0 || batch.values.size() < batch.count * width)
        return;
    Start(batch.count);
    // A block of values a task; a batch of few values on the calling thread.
    constexpr std::size_t kBlock = 64, kAlone = std::size_t(1) << 18;
    // Tasks need no lock: a block touches only the room and sizes of its own values. 1000 values
    // make 16 blocks, the last covering 960 to 999.
    const auto block = [&](int b) {
        const std::size_t end = std::min(m_count, (static_cast<std::size_t>(b) + 1) * kBlock);
        for (std::size_t v = static_cast<std::size_t>(b) * kBlock; v < end; ++v)
            Append(v, v < batch.count ? batch.values.data() + v * width : nullptr, width);
    };
    const int blocks = static_cast<int>((m_count + kBlock - 1) / kBlock);
    // 1000 values of 8 runs are 8000 numbers, far below the 262144 from which the executor is
    // used.
    if (m_count * width < kAlone)
        for (int b = 0; b < blocks; ++b)
            block(b);
    else
        executor.For(blocks, block);
    m_runs += static_cast<int>(width);
}

void CRunValues::Add(CBatchValues&& batch, CExecutor& executor)
{
    const auto width = static_cast<std::size_t>(std::max(batch.runs, 0));
    // The first batch in the layout of the room: its values are the room.
    if (!m_started && !m_keep && width > 0 && width == m_room && batch.values.size() >= batch.count * width) {
        // Start is bypassed here, so the memory check has to be made separately.
        Refuse(batch.count);
        m_started = true;
        m_count = batch.count;
        m_store = std::move(batch.values);
        m_sizes.assign(m_count, width);
        m_runs += static_cast<int>(width);
        return;
    }
    Add(static_cast<const CBatchValues&>(batch), executor);
}

CSimulationSummary CRunValues::Summary(CExecutor* executor)
{
    CSimulationSummary summary;
    summary.runs = m_runs;
    if (m_runs == 0)
        return summary;
    const auto runs = static_cast<std::size_t>(m_runs);
    summary.envelopes.assign(m_count, CEnvelope());
    const auto envelope = [&](std::size_t v) {
        if (m_keep) {
            // The values stay in run order: a copy is ranked.
            std::vector<double> ranked = m_kept[v];
            summary.envelopes[v] = EnvelopeOf(ranked, m_rule);
            return;
        }
        double* values = m_store.data() + v * m_room;
        std::size_t& size = m_sizes[v];
        // Nothing was dropped for this value, so all its runs are at hand and can be ranked
        // directly.
        if (size == runs) {
            summary.envelopes[v] = EnvelopeOf(std::span<double>(values, size), m_rule);
            return;
        }
        // Leaves the least values in front and the largest right behind them, as the two spans
        // below expect. If 400 of 999 runs came, the ranks under FromEachEnd are 10 and 389; the
        // 25 values at each end still cover both.
        Compact(values, size);
        summary.envelopes[v] = EnvelopeOfEnds(
            std::span<double>(values, m_ends.low), std::span<double>(values + m_ends.low, m_ends.high), runs, m_rule);
    };
    constexpr std::size_t kBlock = 64;
    const int blocks = static_cast<int>((m_count + kBlock - 1) / kBlock);
    const auto block = [&](int b) {
        const std::size_t end = std::min(m_count, (static_cast<std::size_t>(b) + 1) * kBlock);
        for (std::size_t v = static_cast<std::size_t>(b) * kBlock; v < end; ++v)
            envelope(v);
    };
    // Each task writes only the envelopes and rooms of its own block, so the order in which blocks
    // finish does not matter.
    if (executor)
        executor->For(blocks, block);
    else
        for (int b = 0; b < blocks; ++b)
            block(b);
    if (m_keep)
        summary.values = std::move(m_kept);
    m_kept.clear();
    return summary;
}

CSimulationSummary SummaryOf(std::vector<std::vector<double>> runValues, CRankRule rule, bool keepValues)
{
    // No limit: the values are at hand already.
    CRunValues kept(static_cast<int>(runValues.size()), rule, keepValues, 1, std::string(), 0.0);
    for (const std::vector<double>& run : runValues)
        kept.Add(run);
    // An empty list of runs gives a summary with 0 runs and no envelopes, since the count of
    // values was never learned.
    return kept.Summary();
}
