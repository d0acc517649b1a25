#pragma once
// Random permutations of values among fixed locations, for the routines that
// test a statistic against data sets in which the intensities are shuffled
// (the global and local autocorrelation statistics and their correlograms).
//
// The generator has a 64-bit state and draws whole numbers below any bound
// without bias, so every permutation of any number of values is equally
// likely. Each routine thread owns its generator; it is seeded like the
// thread's own generator (the clock part SeedClock() plus the routine's
// seed), so a run with ZENTRAFEL_SEED set draws the same permutations every
// time.
#include <cstdint>
#include <span>

class CPermutationRandom {
public:
    explicit CPermutationRandom(std::uint64_t seed = 1) { Seed(seed); }

    // Any seed gives a usable stream (the state is spread by SplitMix64).
    void Seed(std::uint64_t seed);
    // 64 random bits.
    std::uint64_t Next();
    // A whole number in 0 .. bound - 1, every one equally likely; 0 when the
    // bound is 0.
    std::uint64_t Below(std::uint64_t bound);

private:
    std::uint64_t m_state[4] = {};
};

// Shuffles the values in place (Fisher-Yates): position k receives one of the
// values not yet placed, each with the same chance.
void PermuteValues(std::span<double> values, CPermutationRandom& random);
