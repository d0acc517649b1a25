/*
 * Scans a row of doubles for values at most a limit or equal to a value, giving counts, the first
 * position or a list of positions. Each public function asks Current for a table of function
 * pointers and calls its entry there. The baseline table wraps the plain loop bodies; on x86-64
 * with GNU extensions, two more tables work on 32 values at a time through compare masks and
 * finish the remainder singly. The tables must agree in their results, so a change to one scan has
 * to be made in its other form too.
 */
#include "data/distance/RowScan.h"

#include "data/distance/DistanceRow.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
// Values are looked at in blocks: a block is first summed without branches,
// and only a block that holds what is looked for is gone through one value
// at a time.
constexpr std::size_t kBlock = 64;

// Adds 0 or 1 per value instead of branching, which leaves the loop open to vectorization. The
// limit itself counts, and a NaN does not, since its comparison is false: 3, 1, NaN, 1 with limit
// 1 gives 2. Being forced inline, the body is compiled with the instruction set of the function
// that calls it.
[[gnu::always_inline]] inline std::size_t CountAtMostBody(const double* __restrict v, std::size_t n, double limit)
{
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k)
        count += v[k] <= limit ? 1 : 0;
    return count;
}

// Exact comparison without a tolerance: 0.0 and -0.0 are equal, while a NaN equals nothing, so
// looking for NaN counts 0.
[[gnu::always_inline]] inline std::size_t CountEqualBody(const double* __restrict v, std::size_t n, double value)
{
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k)
        count += v[k] == value ? 1 : 0;
    return count;
}

// Returns the first position that matches, or n when there is none; callers must compare the
// result with n before using it as an index. An empty row gives 0, which is its n.
[[gnu::always_inline]] inline std::size_t FindEqualBody(const double* __restrict v, std::size_t n, double value)
{
    for (std::size_t from = 0; from < n; from += kBlock) {
        // Comparing what is left with kBlock avoids adding beyond n. With n = 150 the blocks are 0
        // to 63, 64 to 127 and 128 to 149.
        const std::size_t to = n - from < kBlock ? n : from + kBlock;
        if (CountEqualBody(v + from, to - from, value) == 0)
            continue;
        // The block is known to hold a match, so this loop returns from within, and going upward
        // makes it the first one.
        for (std::size_t k = from; k < to; ++k)
            if (v[k] == value)
                return k;
    }
    return n;
}

// Writes the matching positions in ascending order and returns how many there are. The caller
// provides room for up to n entries, because every value may match, and out must not overlap v.
// Positions are stored in 32 bits, so n may not go beyond 2^32.
[[gnu::always_inline]] inline std::size_t PositionsAtMostBody(const double* __restrict v, std::size_t n, double limit,
                                                              std::uint32_t* __restrict out)
{
    std::size_t found = 0;
    for (std::size_t from = 0; from < n; from += kBlock) {
        const std::size_t to = n - from < kBlock ? n : from + kBlock;
        if (CountAtMostBody(v + from, to - from, limit) == 0)
            continue;
        // Positions are counted from the start of the row, not of the block, so k is stored as it
        // is.
        for (std::size_t k = from; k < to; ++k)
            if (v[k] <= limit)
                out[found++] = static_cast<std::uint32_t>(k);
    }
    // Entries of out from this index on have not been written.
    return found;
}

// One set of the four scans for one instruction set. Current returns a reference to such a table,
// so a single choice covers all four. The order of the members matters, since the macros fill them
// by position.
struct Scans {
    std::size_t (*countAtMost)(const double*, std::size_t, double);
    std::size_t (*countEqual)(const double*, std::size_t, double);
    std::size_t (*findEqual)(const double*, std::size_t, double);
    std::size_t (*positionsAtMost)(const double*, std::size_t, double, std::uint32_t*);
};

// Makes four functions with the given suffix and the table that points to them. TARGET stands on
// the wrappers, not on the bodies, so the same inlined source can be compiled for a different
// instruction set by another use of the macro.
#define ZENTRAFEL_ROW_SCANS(SUFFIX, TARGET)                                                                           \
    TARGET std::size_t CountAtMost##SUFFIX(const double* v, std::size_t n, double limit)                               \
    {                                                                                                                  \
        return CountAtMostBody(v, n, limit);                                                                           \
    }                                                                                                                  \
    TARGET std::size_t CountEqual##SUFFIX(const double* v, std::size_t n, double value)                                \
    {                                                                                                                  \
        return CountEqualBody(v, n, value);                                                                            \
    }                                                                                                                  \
    TARGET std::size_t FindEqual##SUFFIX(const double* v, std::size_t n, double value)                                 \
    {                                                                                                                  \
        return FindEqualBody(v, n, value);                                                                             \
    }                                                                                                                  \
    TARGET std::size_t PositionsAtMost##SUFFIX(const double* v, std::size_t n, double limit, std::uint32_t* out)       \
    {                                                                                                                  \
        return PositionsAtMostBody(v, n, limit, out);                                                                  \
    }                                                                                                                  \
    constexpr Scans kScans##SUFFIX{CountAtMost##SUFFIX, CountEqual##SUFFIX, FindEqual##SUFFIX, PositionsAtMost##SUFFIX};

// The empty second argument leaves the functions on the build's default target, so this table
// exists on every platform.
ZENTRAFEL_ROW_SCANS(Baseline, )
#undef ZENTRAFEL_ROW_SCANS

#if defined(__x86_64__) && defined(__GNUC__)
#define ZENTRAFEL_ROW_SCANS_X86 1
// AVX2 and AVX-512: 32 values give one mask of compares (ordered, so a NaN
// is never within a limit nor equal), whose bits are the positions; a mask
// of 0, the usual case, costs one test.
#define ZENTRAFEL_MASK_SCANS(SUFFIX, TARGET, MASK32)                                                                   \
    TARGET std::size_t CountAtMost##SUFFIX(const double* v, std::size_t n, double limit)                               \
    {                                                                                                                  \
        std::size_t count = 0, k = 0;                                                                                  \
        for (; k + 32 <= n; k += 32)                                                                                   \
            count += static_cast<std::size_t>(__builtin_popcount(MASK32(v + k, limit, _CMP_LE_OQ)));                   \
        return count + CountAtMostBody(v + k, n - k, limit);                                                           \
    }                                                                                                                  \
    TARGET std::size_t CountEqual##SUFFIX(const double* v, std::size_t n, double value)                                \
    {                                                                                                                  \
        std::size_t count = 0, k = 0;                                                                                  \
        for (; k + 32 <= n; k += 32)                                                                                   \
            count += static_cast<std::size_t>(__builtin_popcount(MASK32(v + k, value, _CMP_EQ_OQ)));                   \
        return count + CountEqualBody(v + k, n - k, value);                                                            \
    }                                                                                                                  \
    TARGET std::size_t FindEqual##SUFFIX(const double* v, std::size_t n, double value)                                 \
    {                                                                                                                  \
        std::size_t k = 0;                                                                                             \
        for (; k + 32 <= n; k += 32)                                                                                   \
            if (const unsigned mask = MASK32(v + k, value, _CMP_EQ_OQ))                                                \
                return k + static_cast<std::size_t>(__builtin_ctz(mask));                                             \
        for (; k < n; ++k)                                                                                             \
            if (v[k] == value)                                                                                         \
                return k;                                                                                              \
        return n;                                                                                                      \
    }                                                                                                                  \
    TARGET std::size_t PositionsAtMost##SUFFIX(const double* v, std::size_t n, double limit, std::uint32_t* out)       \
    {                                                                                                                  \
        std::size_t found = 0, k = 0;                                                                                  \
        for (; k + 32 <= n; k += 32)                                                                                   \
            for (unsigned mask = MASK32(v + k, limit, _CMP_LE_OQ); mask != 0; mask &= mask - 1)                        \
                out[found++] = static_cast<std::uint32_t>(k + static_cast<std::size_t>(__builtin_ctz(mask)));         \
        for (; k < n; ++k)                                                                                             \
            if (v[k] <= limit)                                                                                         \
                out[found++] = static_cast<std::uint32_t>(k);                                                          \
        return found;                                                                                                  \
    }                                                                                                                  \
    constexpr Scans kScans##SUFFIX{CountAtMost##SUFFIX, CountEqual##SUFFIX, FindEqual##SUFFIX, PositionsAtMost##SUFFIX};

#define ZENTRAFEL_AVX2 [[gnu::target("avx2")]]
#define ZENTRAFEL_AVX512 [[gnu::target("avx512f,avx512vl,avx512dq")]]

// The compare's bit k is value k of the 32.
template <int Predicate>
ZENTRAFEL_AVX2 inline unsigned Mask32Avx2(const double* v, double x)
{
    // Copies x into all four lanes, so that one compare tests four values.
    const __m256d bound = _mm256_set1_pd(x);
    unsigned mask = 0;
    // Eight compares of four values, each giving four bits that are shifted to their place: value
    // 13 is lane 1 of q = 3 and lands on bit 12 + 1. The loads need no alignment but read 32
    // doubles in full, hence the k + 32 <= n in the callers. The cast to unsigned comes before the
    // shift because the last group reaches bit 31.
    for (int q = 0; q < 8; ++q)
        mask |= static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(v + 4 * q), bound, Predicate)))
                << (4 * q);
    return mask;
}
// The same mask from four compares of eight values. The predicate is a template argument because
// the intrinsic needs it as a compile-time constant.
template <int Predicate>
ZENTRAFEL_AVX512 inline unsigned Mask32Avx512(const double* v, double x)
{
    const __m512d bound = _mm512_set1_pd(x);
    unsigned mask = 0;
    // The compare yields its eight bits directly, without a movemask step. Value 13 is now lane 5
    // of q = 1 and lands on bit 8 + 5, the same bit as in the AVX2 form.
    for (int q = 0; q < 4; ++q)
        mask |= static_cast<unsigned>(_mm512_cmp_pd_mask(_mm512_loadu_pd(v + 8 * q), bound, Predicate)) << (8 * q);
    return mask;
}
// The scan macro passes the predicate as an ordinary argument; these two adapters move it into the
// template argument list.
#define ZENTRAFEL_MASK32_AVX2(v, x, PREDICATE) Mask32Avx2<PREDICATE>(v, x)
#define ZENTRAFEL_MASK32_AVX512(v, x, PREDICATE) Mask32Avx512<PREDICATE>(v, x)

// Must follow the mask functions, which the expanded code calls. With n = 70, two masks cover 0 to
// 63 and the last 6 values are tested singly. A mask with bits 2 and 4 set at k = 32 gives
// positions 34 and 36: the lowest set bit is read, then cleared by mask & (mask - 1).
ZENTRAFEL_MASK_SCANS(Avx2, ZENTRAFEL_AVX2, ZENTRAFEL_MASK32_AVX2)
ZENTRAFEL_MASK_SCANS(Avx512, ZENTRAFEL_AVX512, ZENTRAFEL_MASK32_AVX512)
#undef ZENTRAFEL_MASK_SCANS
#endif

const Scans& Current()
{
#ifdef ZENTRAFEL_ROW_SCANS_X86
    // The level is asked for on each call and decides which code may run: a table above what the
    // processor supports would end in an illegal instruction.
    switch (CurrentRowKernelLevel()) {
    case RowKernelLevel::Avx512: return kScansAvx512;
    case RowKernelLevel::Avx2: return kScansAvx2;
    // Leaves the switch to share the return below with builds that have no x86 tables.
    case RowKernelLevel::Baseline: break;
    }
#endif
    return kScansBaseline;
}
} // namespace

// The table is looked up once per call and not per value, so the indirect call weighs little on a
// long row.
std::size_t CountAtMost(const double* v, std::size_t n, double limit)
{
    return Current().countAtMost(v, n, limit);
}

std::size_t CountEqual(const double* v, std::size_t n, double value)
{
    return Current().countEqual(v, n, value);
}

// The vector forms keep the first-match rule by taking the lowest set bit of the first mask that
// is not 0.
std::size_t FindEqual(const double* v, std::size_t n, double value)
{
    return Current().findEqual(v, n, value);
}

// For 3, 1, NaN, 1 and limit 1 this writes 1 and 3 and returns 2.
std::size_t PositionsAtMost(const double* v, std::size_t n, double limit, std::uint32_t* out)
{
    return Current().positionsAtMost(v, n, limit, out);
}
