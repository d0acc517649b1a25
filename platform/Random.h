#pragma once
// The per-thread pseudo-random generator with the 15-bit range (0..32767) that
// the program's simulations assume. Each thread has its own state (seeded 1
// until the thread seeds it), so threads never disturb each other's streams.
constexpr int THREAD_RAND_MAX = 32767;

void ThreadSeedRandom(unsigned seed);
int ThreadRandom();
