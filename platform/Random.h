#pragma once
// The per-thread pseudo-random generator with the 15-bit range (0..32767) that
// the program's simulations assume. Each thread has its own state (seeded 1
// until the thread seeds it), so threads never disturb each other's streams.
constexpr int THREAD_RAND_MAX = 32767;

void ThreadSeedRandom(unsigned seed);
int ThreadRandom();

// The clock part of the program's seeds: the current time, or, when the
// environment variable ZENTRAFEL_SEED holds a whole number, that number, so
// that a run (its routines' simulations and permutations) draws the same
// numbers every time. Tests and reproducible sessions set it.
unsigned SeedClock();
