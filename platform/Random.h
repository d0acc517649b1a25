#pragma once
// The program's pseudo-random streams: a linear congruential generator with
// the 15-bit range (0..32767) that the simulations assume.
//
// A routine draws from its run's stream, which reaches it explicitly: the
// executor a statistic is given carries it (CExecutor::Random), and whatever
// draws for the routine (a simulated data set, a permutation generator
// seeded from it) is handed that stream. A routine's stream is seeded when
// its thread starts, from the clock part of the seeds (SeedClock) plus the
// routine's seed, so a run with ZENTRAFEL_SEED set draws the same numbers
// every time, on any number of workers: draws are made on the routine's
// thread, before or between parallel steps, and handed to the workers. A
// computation that must draw on its workers gives each block of work a
// stream of its own seeded from BlockSeed(block), never one per thread, so
// the numbers do not depend on which worker runs which block.
//
// Every thread has a stream of its own (ThreadStream, seeded 1 until the
// thread seeds it): a routine thread's stream is its run stream.
#include <cstdint>

constexpr int THREAD_RAND_MAX = 32767;

class CRandomStream {
public:
    explicit CRandomStream(unsigned seed = 1) : m_seed(seed), m_state(seed) { }

    void Seed(unsigned seed)
    {
        m_seed = seed;
        m_state = seed;
    }
    // The seed the stream started from.
    unsigned GetSeed() const { return m_seed; }
    // The next draw, 0..THREAD_RAND_MAX.
    int Next()
    {
        // Linear congruential step; the 15 bits above the lowest 16 are the result.
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }
    // The seed of block `block`'s own stream (for draws made on workers):
    // the stream's seed and the block's number mixed, the same whatever was
    // drawn from this stream before.
    std::uint64_t BlockSeed(std::uint64_t block) const;

private:
    unsigned m_seed;
    std::uint32_t m_state;
};

// The calling thread's stream.
CRandomStream& ThreadStream();
// ThreadStream().Seed(seed) / ThreadStream().Next(), for code that runs on
// the thread whose stream it means (the user-interface thread, tests).
void ThreadSeedRandom(unsigned seed);
int ThreadRandom();

// The clock part of the program's seeds: the current time, or, when the
// environment variable ZENTRAFEL_SEED holds a whole number, that number, so
// that a run (its routines' simulations and permutations) draws the same
// numbers every time. Tests and reproducible sessions set it.
unsigned SeedClock();
