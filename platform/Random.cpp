/*
 * Gives each thread its own random stream, so seeding or drawing on one thread leaves the
 * sequences of the others as they were.
 */
#include "platform/Random.h"

#include <cstdlib>
#include <ctime>

#include <cstdint>

namespace {
thread_local CRandomStream t_stream;
} // namespace

std::uint64_t CRandomStream::BlockSeed(std::uint64_t block) const
{
    // SplitMix64 of the seed and the block number.
    std::uint64_t z = (static_cast<std::uint64_t>(m_seed) << 32 ^ block) + 0x9E3779B97F4A7C15ull;
    // Each mixing step can be undone, so two different sums never end in the same seed.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

CRandomStream& ThreadStream()
{
    return t_stream;
}

void ThreadSeedRandom(unsigned seed)
{
    t_stream.Seed(seed);
}

int ThreadRandom()
{
    return t_stream.Next();
}

unsigned SeedClock()
{
    if (const char* fixed = std::getenv("ZENTRAFEL_SEED")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(fixed, &end, 10);
        // The number must be the entire text: "12" is used, "12x" or an empty text falls back to
        // the clock.
        if (end != fixed && *end == '\0')
            return static_cast<unsigned>(value);
    }
    return static_cast<unsigned>(std::time(nullptr));
}
