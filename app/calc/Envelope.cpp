/*
 * Draws a null model's runs one after another and lays them out location by location for a
 * statistic to sum. CLocalDraws::Next collects runs in a block of eight, WriteBlock turns full
 * blocks into a CLocalRuns, and TakeRuns completes the layout and hands it over. SimulateLocal
 * joins this to the engine, whose draws call Next and whose batch statistic takes the layout. Each
 * run starts from the values the one before left, so the order of calls decides the values.
 */
#include "app/calc/Envelope.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "platform/Random.h"

CLocalRuns::CLocalRuns(std::size_t n, int runs, std::size_t stride)
    : m_n(static_cast<int>(n)), m_runs(std::max(runs, 0) + 1)
{
    // A stride below R + 1 would let one location's runs spill into the next.
    m_stride = std::max(stride, static_cast<std::size_t>(m_runs));
    m_values = CLargeDoubles(n * m_stride);
}

// Value j of the block's run q goes to place first + q of location j. With n = 3, stride 16 and
// first 8, run 2 at location 1 moves from block[7] to values[26]. The caller keeps first + width
// within the stride.
void CLocalRuns::Write(std::size_t first, std::size_t width, const double* block)
{
    const auto n = static_cast<std::size_t>(m_n);
    double* values = m_values.data();
    for (std::size_t j = 0; j < n; ++j) {
        double* location = values + j * m_stride + first;
        for (std::size_t q = 0; q < width; ++q)
            location[q] = block[q * n + j];
    }
}

std::vector<double> CLocalRuns::Run(int run) const
{
    std::vector<double> values(static_cast<std::size_t>(m_n));
    for (int j = 0; j < m_n; ++j)
        values[static_cast<std::size_t>(j)] = Value(run, j);
    return values;
}

void CLocalRuns::SetRunCount(int runs)
{
    // Stride 8 has room for seven runs beside the data, so asking for 10 gives a count of 8.
    m_runs = std::clamp(runs, 0, static_cast<int>(std::max<std::size_t>(m_stride, 1) - 1)) + 1;
}

CLocalReplay::CLocalReplay(CLocalNullModel model, std::vector<double> data, const CPermutationRandom& start)
    : m_model(model), m_data(std::move(data)), m_start(start), m_random(start), m_values(m_data)
{
}

const std::vector<double>& CLocalReplay::Run(int run)
{
    // The generator cannot go back: run 3 after run 5 is drawn again from the start, while run 7
    // after run 5 takes two more draws.
    if (run < m_run) {
        m_random = m_start;
        m_values = m_data;
        m_run = 0;
    }
    for (; m_run < run && m_model; ++m_run)
        m_model(m_values, m_random);
    // The working values themselves, which the next call may overwrite.
    return m_values;
}

CLocalDraws::CLocalDraws(CLocalNullModel model, std::span<const double> data, std::function<unsigned()> seed,
    double shift, int runs, std::size_t stride)
    : m_model(model), m_data(data.begin(), data.end()), m_seed(std::move(seed)), m_planned(std::max(runs, 0)),
      m_stride(stride)
{
    for (double& v : m_data)
        v -= shift;
}

void CLocalDraws::Prepare()
{
    if (m_prepared)
        return;
    // Run 0, the data, is the first place of the first block.
    const std::size_t n = m_data.size();
    m_runs = CLocalRuns(n, m_planned, m_stride);
    // The data take place 0, so the first block holds them and seven runs, and later blocks eight
    // runs each.
    m_block.assign(kGroup * n, 0.0);
    std::copy(m_data.begin(), m_data.end(), m_block.begin());
    m_placed = 0;
    m_written = 0;
    m_prepared = true;
}

CLocalRun CLocalDraws::Next()
{
    try {
        Prepare();
        const std::size_t n = m_data.size();
        // Seeded once for all layouts, so a second batch carries on the same sequence. The start
        // is kept before the first draw, or Replay would miss it.
        if (!m_seeded) {
            m_random.Seed(static_cast<std::uint64_t>(SeedClock()) + (m_seed ? m_seed() : 0u));
            m_start = m_random;
            m_current = m_data;
            m_seeded = true;
        }
        m_model(std::span<double>(m_current), m_random);
        // The first counts over all layouts, the second within this one: with seven runs a layout,
        // run 9 has place 2.
        ++m_drawn;
        ++m_placed;
        const std::size_t place = static_cast<std::size_t>(m_placed) % kGroup;
        std::copy(m_current.begin(), m_current.end(), m_block.begin() + static_cast<std::ptrdiff_t>(place * n));
        if (place + 1 == kGroup)
            WriteBlock();
        return CLocalRun {m_drawn, m_placed};
    } catch (const std::exception& e) {
        // SimulateLocal tells a failed draw from any other exception by this text.
        m_error = e.what();
        throw;
    }
}

void CLocalDraws::WriteBlock()
{
    // The block's places up to the last run laid out; those after it 0.
    const std::size_t n = m_data.size();
    const std::size_t stride = m_runs.GetStride();
    // Also keeps the unsigned subtraction below from wrapping.
    if (m_written >= stride)
        return;
    const std::size_t width = std::min(kGroup, stride - m_written);
    const auto last = static_cast<std::size_t>(m_placed);
    // The block is reused, so places after the last run still hold older values. With 8 places
    // written and 10 runs placed, q = 0 to 2 are runs 8 to 10 and q = 3 to 7 are cleared.
    for (std::size_t q = 0; q < width; ++q)
        if (m_written + q > last)
            std::fill(m_block.begin() + static_cast<std::ptrdiff_t>(q * n),
                m_block.begin() + static_cast<std::ptrdiff_t>((q + 1) * n), 0.0);
    m_runs.Write(m_written, width, m_block.data());
    m_written += width;
}

// Fills the layout to its stride, so runs drawn after this call enter no layout until TakeRuns has
// started a new one.
const CLocalRuns& CLocalDraws::Runs()
{
    try {
        Prepare();
    } catch (const std::exception& e) {
        m_error = e.what();
        throw;
    }
    // The runs drawn since the last block was written, then zeros.
    while (m_written < m_runs.GetStride())
        WriteBlock();
    return m_runs;
}

CLocalRuns CLocalDraws::TakeRuns()
{
    Runs();
    // A layout of fewer runs than it has room for has only those.
    if (m_placed < m_planned)
        m_runs.SetRunCount(m_placed);
    // Makes the next draw build a new layout; the current values and the generator stay, so the
    // runs go on from the last one.
    m_prepared = false;
    return std::move(m_runs);
}

CLocalReplay CLocalDraws::Replay() const
{
    // Without a model the replay gives the data for every run number.
    return m_seeded ? CLocalReplay(m_model, m_data, m_start) : CLocalReplay(nullptr, m_data, m_random);
}

CSimulation<CLocalRun> LocalSimulation(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    bool keepValues, std::function<CBatchValues(std::span<CLocalRun>, int, CExecutor&, CProgress&)> statistic)
{
    CSimulation<CLocalRun> simulation;
    simulation.runs = std::max(runs, 0);
    simulation.rule = definition.rule;
    simulation.keepValues = keepValues;
    simulation.batch = std::max(draws.RunsAtOnce(), 1);
    // Held by reference: the draws must outlive the simulation. The engine's own random stream is
    // not used.
    simulation.draw = [&draws](int, CRandomStream&, CSimulationRecord&) { return draws.Next(); };
    simulation.batchStatistic = std::move(statistic);
    return simulation;
}

int LocalRunsAtOnce(std::size_t n, int runs)
{
    const auto asked = static_cast<std::size_t>(std::max(runs, 1));
    // The bytes of one whole run. For n = 1000 that is 8000, so 9999 runs do not fit in 32 MiB;
    // 4194 places do, cut to 4192, which gives 4191 runs at once. Very large n still gets eight
    // places, even above the limit.
    const std::size_t location = std::max<std::size_t>(n, 1) * sizeof(double);
    if ((asked + 1) * location <= kLocalLayoutBytes)
        return static_cast<int>(asked);
    // Whole blocks of eight places, the data's among them.
    const std::size_t places = std::max<std::size_t>(kLocalLayoutBytes / location / 8 * 8, 8);
    return static_cast<int>(std::min(asked, places - 1));
}

double LocalRunsBytes(std::size_t n, int runs, CRankRule rule, std::size_t stride)
{
    const int atOnce = LocalRunsAtOnce(n, runs);
    const std::size_t places = std::max(stride, static_cast<std::size_t>(atOnce) + 1);
    return static_cast<double>(n) * static_cast<double>(places) * sizeof(double)
        + CRunValues::Bytes(n, runs, rule, false, atOnce);
}

std::string LocalRunsRefusal(
    const std::string& routine, std::size_t n, int runs, CRankRule rule, std::size_t stride, double limit)
{
    return RunsMemoryRefusal(routine, runs, limit, [&](int r) { return LocalRunsBytes(n, r, rule, stride); });
}

const CEnvelope& LocalEnvelope(const CSimulationSummary& summary, int i)
{
    static const CEnvelope none;
    const auto at = static_cast<std::size_t>(i);
    return i >= 0 && at < summary.envelopes.size() ? summary.envelopes[at] : none;
}

CSimulationSummary SimulateLocal(const CLocalRunsDefinition& definition, int runs, CLocalDraws& draws,
    CLocalRuns& laidOut, const std::function<CBatchValues(const CLocalRuns&, CExecutor&, CProgress&)>& sums,
    CExecutor& executor, CProgress& progress, std::string& error)
{
    // A batch at a time: each row, made once for the batch, serves the data
    // and all of its runs.
    const CSimulation<CLocalRun> simulation = LocalSimulation(
        definition, runs, draws, false, [&](std::span<CLocalRun>, int, CExecutor& workers, CProgress& stop) {
            laidOut = draws.TakeRuns();
            return sums(laidOut, workers, stop);
        });
    // The runs tell the bars nothing: the routine's page stays as it is.
    CRunProgress stop(progress);
    try {
        if (runs >= 1)
            return Simulate(simulation, executor, stop);
        // Without runs the layout holds the data alone, and what the statistic returns is dropped.
        laidOut = draws.TakeRuns();
        sums(laidOut, executor, progress);
    } catch (...) {
        if (draws.Error().empty())
            throw;
        error = draws.Error();
    }
    return {};
}
