#include "app/calc/Simulation.h"

#include <algorithm>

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

CSimulationSummary SummaryOf(std::vector<std::vector<double>> runValues, CRankRule rule, bool keepValues)
{
    CSimulationSummary summary;
    summary.runs = static_cast<int>(runValues.size());
    const std::size_t count = runValues.empty() ? 0 : runValues.front().size();
    summary.envelopes.assign(count, CEnvelope());
    summary.values.assign(keepValues ? count : 0, {});
    std::vector<double> column(runValues.size());
    for (std::size_t v = 0; v < count; ++v) {
        for (std::size_t r = 0; r < runValues.size(); ++r)
            column[r] = v < runValues[r].size() ? runValues[r][v] : 0.0;
        if (keepValues)
            summary.values[v] = column;
        summary.envelopes[v] = EnvelopeOf(column, rule);
    }
    return summary;
}

CSimulationSummary SummaryOfValues(CBatchValues byValue, CRankRule rule, bool keepValues, CExecutor& executor)
{
    CSimulationSummary summary;
    const auto runs = static_cast<std::size_t>(std::max(byValue.runs, 0));
    const std::size_t count = byValue.count;
    if (runs == 0 || byValue.values.size() < count * runs)
        return summary;
    summary.runs = byValue.runs;
    summary.envelopes.assign(count, CEnvelope());
    if (keepValues) {
        summary.values.resize(count);
        for (std::size_t v = 0; v < count; ++v) {
            const double* at = byValue.values.data() + v * runs;
            summary.values[v].assign(at, at + runs);
        }
    }
    // A block of values a task, each ranked in place.
    constexpr std::size_t kBlock = 64;
    double* values = byValue.values.data();
    executor.For(static_cast<int>((count + kBlock - 1) / kBlock), [&](int block) {
        const std::size_t end = std::min(count, (static_cast<std::size_t>(block) + 1) * kBlock);
        for (std::size_t v = static_cast<std::size_t>(block) * kBlock; v < end; ++v)
            summary.envelopes[v] = EnvelopeOf(std::span<double>(values + v * runs, runs), rule);
    });
    return summary;
}

CBatchValues JoinedBatches(std::vector<CBatchValues> batches)
{
    if (batches.size() == 1)
        return std::move(batches.front());
    CBatchValues all;
    if (batches.empty())
        return all;
    all.count = batches.front().count;
    for (const CBatchValues& batch : batches)
        all.runs += batch.runs;
    const auto runs = static_cast<std::size_t>(all.runs);
    all.values = CLargeDoubles(all.count * runs);
    std::size_t first = 0;
    for (const CBatchValues& batch : batches) {
        const auto width = static_cast<std::size_t>(batch.runs);
        for (std::size_t v = 0; v < all.count; ++v) {
            const double* from = batch.values.data() + v * width;
            std::copy(from, from + width, all.values.data() + v * runs + first);
        }
        first += width;
    }
    return all;
}
