#pragma once
// What the benchmark programs share without the routines' machinery: a
// reproducible stream of 64-bit words (SplitMix64), uniform numbers in
// (0, 1) and standard normal ones drawn from it, and the peak memory of the
// process, the clocks of the benchmarks that run as whole processes, and the
// Google Benchmark main of the programs that have modes of their own.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace bench {

// Runs the benchmarks the command line selects (the library's own flags).
inline int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline std::uint64_t SplitMix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The next word's top 53 bits, centred in their step: never 0 or 1.
inline double Uniform(std::uint64_t& state)
{
    return (static_cast<double>(SplitMix(state) >> 11) + 0.5) / 9007199254740992.0;
}

// Box-Muller from two uniforms (the cosine branch alone).
inline double Gaussian(std::uint64_t& state)
{
    const double radius = std::sqrt(-2.0 * std::log(Uniform(state)));
    return radius * std::cos(6.283185307179586 * Uniform(state));
}

// The resident peak of the process so far, in kilobytes.
inline long PeakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the process (all its threads), in milliseconds: on a
// shared machine the wall time includes the waits for a processor.
inline double ProcessorMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace bench
