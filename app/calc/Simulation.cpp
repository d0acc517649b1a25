#include "app/calc/Simulation.h"

#include <algorithm>
#include <cmath>

#include "data/SpatialException.h"
#include "data/StringUtil.h"
#include "platform/System.h"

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
    if (q1 < q2)
        std::nth_element(b, at(q1), at(q2));
    if (q0 < q1)
        std::nth_element(b, at(q0), at(q1));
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
    if (runs <= 0 || !(limit > 0.0) || bytes(runs) <= limit)
        return std::string();
    // The most runs within the limit (their memory rises with their count).
    int most = 0, above = runs;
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
    m_room = m_all ? asked : std::min(asked, ends + std::max(static_cast<std::size_t>(m_batch), ends));
}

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

void CRunValues::Start(std::size_t count)
{
    if (m_started)
        return;
    const std::string refusal = RunsMemoryRefusal(
        m_routine, m_asked, m_limit, [&](int runs) { return Bytes(count, runs, m_rule, m_keep, m_batch); });
    if (!refusal.empty())
        throw CInputRefusal(refusal);
    m_started = true;
    m_values.resize(count);
    for (std::vector<double>& values : m_values)
        values.reserve(m_room);
}

void CRunValues::Compact(std::vector<double>& values) const
{
    const std::size_t low = m_ends.low, high = m_ends.high;
    if (values.size() <= low + high)
        return;
    // The least `low` first, the largest `high` last, then beside them.
    const auto b = values.begin(), e = values.end();
    std::nth_element(b, b + static_cast<std::ptrdiff_t>(low), e);
    std::nth_element(b + static_cast<std::ptrdiff_t>(low), e - static_cast<std::ptrdiff_t>(high), e);
    std::copy(e - static_cast<std::ptrdiff_t>(high), e, b + static_cast<std::ptrdiff_t>(low));
    values.resize(low + high);
}

void CRunValues::Add(std::span<const double> run)
{
    Start(run.size());
    for (std::size_t v = 0; v < m_values.size(); ++v) {
        std::vector<double>& values = m_values[v];
        if (!m_all && values.size() >= m_room)
            Compact(values);
        values.push_back(v < run.size() ? run[v] : 0.0);
    }
    ++m_runs;
}

void CRunValues::Add(const CBatchValues& batch, CExecutor& executor)
{
    const auto width = static_cast<std::size_t>(std::max(batch.runs, 0));
    if (width == 0 || batch.values.size() < batch.count * width)
        return;
    Start(batch.count);
    // A block of values a task.
    constexpr std::size_t kBlock = 64;
    const std::size_t count = m_values.size();
    executor.For(static_cast<int>((count + kBlock - 1) / kBlock), [&](int block) {
        const std::size_t end = std::min(count, (static_cast<std::size_t>(block) + 1) * kBlock);
        for (std::size_t v = static_cast<std::size_t>(block) * kBlock; v < end; ++v) {
            std::vector<double>& values = m_values[v];
            if (!m_all && values.size() + width > m_room)
                Compact(values);
            if (v < batch.count) {
                const double* from = batch.values.data() + v * width;
                values.insert(values.end(), from, from + width);
            } else {
                values.insert(values.end(), width, 0.0);
            }
        }
    });
    m_runs += static_cast<int>(width);
}

CSimulationSummary CRunValues::Summary(CExecutor* executor)
{
    CSimulationSummary summary;
    summary.runs = m_runs;
    if (m_runs == 0)
        return summary;
    const std::size_t count = m_values.size();
    const auto runs = static_cast<std::size_t>(m_runs);
    summary.envelopes.assign(count, CEnvelope());
    const auto envelope = [&](std::size_t v) {
        std::vector<double>& values = m_values[v];
        if (m_keep) {
            // The values stay in run order: a copy is ranked.
            std::vector<double> ranked = values;
            summary.envelopes[v] = EnvelopeOf(ranked, m_rule);
        } else if (values.size() == runs) {
            summary.envelopes[v] = EnvelopeOf(values, m_rule);
        } else {
            Compact(values);
            const std::span<double> kept(values);
            summary.envelopes[v] = EnvelopeOfEnds(kept.first(m_ends.low), kept.subspan(m_ends.low), runs, m_rule);
        }
    };
    constexpr std::size_t kBlock = 64;
    const int blocks = static_cast<int>((count + kBlock - 1) / kBlock);
    const auto block = [&](int b) {
        const std::size_t end = std::min(count, (static_cast<std::size_t>(b) + 1) * kBlock);
        for (std::size_t v = static_cast<std::size_t>(b) * kBlock; v < end; ++v)
            envelope(v);
    };
    if (executor)
        executor->For(blocks, block);
    else
        for (int b = 0; b < blocks; ++b)
            block(b);
    if (m_keep)
        summary.values = std::move(m_values);
    m_values.clear();
    return summary;
}

CSimulationSummary SummaryOf(std::vector<std::vector<double>> runValues, CRankRule rule, bool keepValues)
{
    // No limit: the values are at hand already.
    CRunValues kept(static_cast<int>(runValues.size()), rule, keepValues, 1, std::string(), 0.0);
    for (const std::vector<double>& run : runValues)
        kept.Add(run);
    return kept.Summary();
}
