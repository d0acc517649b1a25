#include "app/calc/Envelope.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "platform/Random.h"

CLocalDraws::CLocalDraws(
    CLocalNullModel model, std::span<const double> data, std::function<unsigned()> seed, double shift)
    : m_model(model), m_data(data.begin(), data.end()), m_seed(std::move(seed))
{
    for (double& v : m_data)
        v -= shift;
}

CLocalRun CLocalDraws::Next()
{
    try {
        if (!m_seeded) {
            m_random.Seed(static_cast<std::uint64_t>(SeedClock()) + (m_seed ? m_seed() : 0u));
            m_current = m_data;
            m_seeded = true;
        }
        m_model(m_current, m_random);
        return m_current;
    } catch (const std::exception& e) {
        m_error = e.what();
        throw;
    }
}

CSimulation<CLocalRun> LocalSimulation(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    bool keepValues,
    std::function<std::vector<std::vector<double>>(std::span<CLocalRun>, int, CExecutor&, CProgress&)> statistic)
{
    CSimulation<CLocalRun> simulation;
    simulation.runs = std::max(runs, 0);
    simulation.rule = definition.rule;
    simulation.keepValues = keepValues;
    simulation.batch = std::max(runs, 1);
    simulation.draw = [&draws](int, CRandomStream&, CSimulationRecord&) { return draws.Next(); };
    simulation.batchStatistic = std::move(statistic);
    return simulation;
}

CSimulationSummary SimulateLocal(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    std::size_t stride, CLocalRuns& laidOut,
    const std::function<std::vector<std::vector<double>>(const CLocalRuns&, CExecutor&, CProgress&)>& sums,
    CExecutor& executor, CProgress& progress, std::string& error)
{
    if (runs < 1) {
        laidOut = CLocalRuns(draws.Data(), {}, stride);
        sums(laidOut, executor, progress);
        return {};
    }
    // Every run in one batch: each row, made once, serves the data and all
    // the runs.
    const CSimulation<CLocalRun> simulation = LocalSimulation(
        definition, runs, draws, true, [&](std::span<CLocalRun> drawn, int, CExecutor& workers, CProgress& stop) {
            try {
                laidOut = CLocalRuns(draws.Data(), drawn, stride);
            } catch (const std::exception& e) {
                error = e.what();
                return std::vector<std::vector<double>>();
            }
            return sums(laidOut, workers, stop);
        });
    // The runs tell the bars nothing: the routine's page stays as it is.
    CRunProgress stop(progress);
    try {
        return Simulate(simulation, executor, stop);
    } catch (...) {
        if (draws.Error().empty())
            throw;
        error = draws.Error();
    }
    return {};
}

CLocalRuns::CLocalRuns(std::span<const double> data, std::span<CLocalRun> runs, std::size_t stride)
    : m_n(static_cast<int>(data.size())), m_runs(static_cast<int>(runs.size()) + 1)
{
    const auto n = data.size();
    const auto k = static_cast<std::size_t>(m_runs);
    m_stride = std::max(stride, k);
    m_values = CLargeDoubles(n * m_stride);
    double* values = m_values.data();
    // Eight places of every location at a time: each location's eight values
    // written together, read from the eight runs' arrays side by side.
    constexpr std::size_t kGroup = 8;
    const double* from[kGroup] = {};
    for (std::size_t first = 0; first < m_stride; first += kGroup) {
        const std::size_t width = std::min(kGroup, m_stride - first);
        for (std::size_t q = 0; q < width; ++q) {
            const std::size_t run = first + q;
            from[q] = run == 0 ? data.data() : run < k && runs[run - 1].size() >= n ? runs[run - 1].data() : nullptr;
        }
        for (std::size_t j = 0; j < n; ++j) {
            double* location = values + j * m_stride + first;
            for (std::size_t q = 0; q < width; ++q)
                location[q] = from[q] ? from[q][j] : 0.0;
        }
        // Laid out: the runs are not kept twice.
        for (std::size_t q = 0; q < width; ++q)
            if (const std::size_t run = first + q; run > 0 && run < k)
                CLocalRun().swap(runs[run - 1]);
    }
}

std::vector<double> CLocalRuns::Run(int run) const
{
    std::vector<double> values(static_cast<std::size_t>(m_n));
    for (int j = 0; j < m_n; ++j)
        values[static_cast<std::size_t>(j)] = Value(run, j);
    return values;
}
