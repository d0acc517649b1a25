#include "platform/Random.h"

#include <cstdlib>
#include <ctime>

#include <cstdint>

namespace {
thread_local std::uint32_t t_state = 1;
}

void ThreadSeedRandom(unsigned seed)
{
    t_state = seed;
}

int ThreadRandom()
{
    // Linear congruential step; the 15 bits above the lowest 16 are the result.
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFFu);
}

unsigned SeedClock()
{
    if (const char* fixed = std::getenv("ZENTRAFEL_SEED")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(fixed, &end, 10);
        if (end != fixed && *end == '\0')
            return static_cast<unsigned>(value);
    }
    return static_cast<unsigned>(std::time(nullptr));
}
