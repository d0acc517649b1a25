#include "data/distance/RowScan.h"

#include "data/distance/DistanceRow.h"

namespace {
// Values are looked at in blocks: a block is first summed without branches,
// and only a block that holds what is looked for is gone through one value
// at a time.
constexpr std::size_t kBlock = 64;

[[gnu::always_inline]] inline std::size_t CountAtMostBody(const double* __restrict v, std::size_t n, double limit)
{
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k)
        count += v[k] <= limit ? 1 : 0;
    return count;
}

[[gnu::always_inline]] inline std::size_t CountEqualBody(const double* __restrict v, std::size_t n, double value)
{
    std::size_t count = 0;
    for (std::size_t k = 0; k < n; ++k)
        count += v[k] == value ? 1 : 0;
    return count;
}

[[gnu::always_inline]] inline std::size_t FindEqualBody(const double* __restrict v, std::size_t n, double value)
{
    for (std::size_t from = 0; from < n; from += kBlock) {
        const std::size_t to = n - from < kBlock ? n : from + kBlock;
        if (CountEqualBody(v + from, to - from, value) == 0)
            continue;
        for (std::size_t k = from; k < to; ++k)
            if (v[k] == value)
                return k;
    }
    return n;
}

[[gnu::always_inline]] inline std::size_t PositionsAtMostBody(const double* __restrict v, std::size_t n, double limit,
                                                              std::uint32_t* __restrict out)
{
    std::size_t found = 0;
    for (std::size_t from = 0; from < n; from += kBlock) {
        const std::size_t to = n - from < kBlock ? n : from + kBlock;
        if (CountAtMostBody(v + from, to - from, limit) == 0)
            continue;
        for (std::size_t k = from; k < to; ++k)
            if (v[k] <= limit)
                out[found++] = static_cast<std::uint32_t>(k);
    }
    return found;
}

struct Scans {
    std::size_t (*countAtMost)(const double*, std::size_t, double);
    std::size_t (*countEqual)(const double*, std::size_t, double);
    std::size_t (*findEqual)(const double*, std::size_t, double);
    std::size_t (*positionsAtMost)(const double*, std::size_t, double, std::uint32_t*);
};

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

ZENTRAFEL_ROW_SCANS(Baseline, )
#if defined(__x86_64__) && defined(__GNUC__)
#define ZENTRAFEL_ROW_SCANS_X86 1
ZENTRAFEL_ROW_SCANS(Avx2, [[gnu::target("avx2")]])
ZENTRAFEL_ROW_SCANS(Avx512, [[gnu::target("avx512f,avx512vl,avx512dq,prefer-vector-width=512")]])
#endif
#undef ZENTRAFEL_ROW_SCANS

const Scans& Current()
{
#ifdef ZENTRAFEL_ROW_SCANS_X86
    switch (CurrentRowKernelLevel()) {
    case RowKernelLevel::Avx512: return kScansAvx512;
    case RowKernelLevel::Avx2: return kScansAvx2;
    case RowKernelLevel::Baseline: break;
    }
#endif
    return kScansBaseline;
}
} // namespace

std::size_t CountAtMost(const double* v, std::size_t n, double limit)
{
    return Current().countAtMost(v, n, limit);
}

std::size_t CountEqual(const double* v, std::size_t n, double value)
{
    return Current().countEqual(v, n, value);
}

std::size_t FindEqual(const double* v, std::size_t n, double value)
{
    return Current().findEqual(v, n, value);
}

std::size_t PositionsAtMost(const double* v, std::size_t n, double limit, std::uint32_t* out)
{
    return Current().positionsAtMost(v, n, limit, out);
}
