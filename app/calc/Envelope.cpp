#include "app/calc/Envelope.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "platform/Random.h"

CLocalRuns::CLocalRuns(std::span<const double> data, int runs, CLocalNullModel model, CPermutationRandom& random,
    std::size_t stride, double shift)
    : m_n(static_cast<int>(data.size())), m_runs(std::max(runs, 0) + 1)
{
    const auto n = data.size();
    const auto k = static_cast<std::size_t>(m_runs);
    m_stride = std::max(stride, k);
    // Eight places of every location at a time: the runs among them drawn
    // one after another (each from the values the run before left) into a
    // block of eight runs, then each location's eight values written
    // together. The block and the values being drawn lie after the
    // locations' values, in the same allocation (fresh pages of their own
    // would cost more than the draws).
    constexpr std::size_t kGroup = 8;
    const std::size_t locations = n * m_stride;
    m_values = CLargeDoubles(locations + kGroup * n + n);
    double* values = m_values.data();
    double* block = values + locations;
    double* current = block + kGroup * n;
    for (std::size_t j = 0; j < n; ++j)
        current[j] = data[j] - shift;
    const std::span<double> drawn(current, n);
    for (std::size_t first = 0; first < m_stride; first += kGroup) {
        const std::size_t width = std::min(kGroup, m_stride - first);
        for (std::size_t q = 0; q < width; ++q) {
            const std::size_t run = first + q;
            double* to = block + q * n;
            if (run >= k) {
                std::fill(to, to + n, 0.0);
                continue;
            }
            if (run > 0)
                model(drawn, random);
            std::copy(current, current + n, to);
        }
        for (std::size_t j = 0; j < n; ++j) {
            double* location = values + j * m_stride + first;
            for (std::size_t q = 0; q < width; ++q)
                location[q] = block[q * n + j];
        }
    }
}

std::vector<double> CLocalRuns::Run(int run) const
{
    std::vector<double> values(static_cast<std::size_t>(m_n));
    for (int j = 0; j < m_n; ++j)
        values[static_cast<std::size_t>(j)] = Value(run, j);
    return values;
}

void CLocalSimulation::Draw(std::span<const double> data, std::size_t stride, double shift)
{
    m_drawn.Ensure([&] {
        // The seed is known by now (it is given before the routine's thread
        // and its rows start).
        try {
            m_random.Seed(static_cast<std::uint64_t>(SeedClock()) + (m_seed ? m_seed() : 0u));
            m_runs = CLocalRuns(data, Runs(), m_model, m_random, stride, shift);
        } catch (const std::exception& e) {
            m_error = e.what();
            m_runs = CLocalRuns();
        }
    });
}
