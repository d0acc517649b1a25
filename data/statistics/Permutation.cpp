/*
 * Spreads one seed over four state words, draws 64-bit numbers from them, reduces these to a bound
 * and shuffles with the results. Every draw advances the state, so a repeated permutation needs
 * the same seed and the same earlier calls.
 */
#include "data/statistics/Permutation.h"

#include <utility>

namespace {
std::uint64_t SplitMix(std::uint64_t& x)
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t Rotate(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}
} // namespace

void CPermutationRandom::Seed(std::uint64_t seed)
{
    std::uint64_t x = seed;
    // x moves on at each call and the mixing is one-to-one, so the four words differ and cannot
    // all be zero, a state Next() would never leave.
    for (std::uint64_t& s : m_state)
        s = SplitMix(x);
}

std::uint64_t CPermutationRandom::Next()
{
    // xoshiro256**
    const std::uint64_t result = Rotate(m_state[1] * 5, 7) * 9;
    // Taken before m_state[1] changes below.
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = Rotate(m_state[3], 45);
    return result;
}

std::uint64_t CPermutationRandom::Below(std::uint64_t bound)
{
    if (bound == 0)
        return 0;
    // Multiply-shift with rejection of the short first interval (Lemire):
    // every result has exactly floor(2^64 / bound) or that plus one of the
    // accepted products, and the rejection keeps only the equal shares.
    unsigned __int128 product = static_cast<unsigned __int128>(Next()) * bound;
    auto low = static_cast<std::uint64_t>(product);
    if (low < bound) {
        // The unsigned wrap makes this 2^64 mod bound; for bound 3 it is 1, so only low == 0 is
        // redrawn.
        const std::uint64_t threshold = (0 - bound) % bound;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(Next()) * bound;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}

void PermuteValues(std::span<double> values, CPermutationRandom& random)
{
    const std::size_t n = values.size();
    // k + 1 < n also holds off an empty span, where n - 1 would wrap.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const std::size_t r = k + static_cast<std::size_t>(random.Below(n - k));
        std::swap(values[k], values[r]);
    }
}
