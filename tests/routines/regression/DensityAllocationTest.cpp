// The chains evaluate their densities thousands of times per block: once a
// block is set, an evaluation (on one or several threads) allocates nothing.
// This program's operator new counts every allocation to show it.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "data/statistics/Random.h"
#include "platform/Executor.h"
#include "routines/regression/DensityPool.h"
#include "routines/regression/ComPoissonModel.h"
#include "routines/regression/LogitModel.h"
#include "routines/regression/LognormalModel.h"
#include "routines/regression/OverdispersedLogitModel.h"
#include "routines/regression/NormalModel.h"
#include "routines/regression/PoissonGammaModel.h"

// operator new below is malloc, so the compiler's pairing check does not apply.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// The count is atomic because the pool's worker threads may call operator new at the same time as
// the test thread. It covers the whole program, so an allocation on any thread shows up in a
// measurement.
std::atomic<long long> g_allocations{0};
} // namespace

// Every form of operator new and delete is replaced, so that memory from one
// form is never released by another's runtime (address-sanitizer builds
// check the pairing).
namespace {
// Shared by the throwing and the nothrow forms, so failure comes back as null rather than as an
// exception. An alignment of 0 means the default one.
void* Allocate(std::size_t size, std::size_t alignment = 0) noexcept
{
    // The call is counted before the memory is requested, so a failed request counts too. Relaxed
    // order is enough for a plain tally that guards no other data.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // operator new must return a non-null pointer even for zero bytes, while malloc(0) may return
    // null, which AllocateOrThrow would take for exhausted memory.
    if (size == 0)
        size = 1;
    // malloc already aligns for max_align_t, so just the stricter requests need aligned_alloc.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc asks: 100 bytes at
    // alignment 64 become (100 + 63) / 64 * 64 = 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0)
{
    // The ordinary forms of operator new must not return null, so a null from Allocate becomes
    // std::bad_alloc here.
    if (void* p = Allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(a));
}
// Memory from malloc and from aligned_alloc is both released by free, so each form of delete can
// ignore its size and alignment arguments. A null pointer is a no-op for free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {
// 20,000 records: five chunks, so every worker of the pool takes part.
CMcmcBlock LargeBlock()
{
    CMcmcBlock block;
    block.n = 20000;
    // Three columns, to match the three coefficients each model is given below. Column 0 stays at
    // 1.0 and so acts as a constant term; the loop overwrites the other two.
    block.columns.assign(3, std::vector<double>(20000, 1.0));
    block.y.resize(20000);
    block.exposure.assign(20000, 1.0);
    for (int i = 0; i < 20000; ++i) {
        block.columns[1][static_cast<std::size_t>(i)] = std::sin(0.37 * i);
        block.columns[2][static_cast<std::size_t>(i)] = std::cos(0.11 * i) * 2.0;
        // Counts from 0 to 6 in turn, for example 3 for record 10.
        block.y[static_cast<std::size_t>(i)] = static_cast<double>(i % 7);
    }
    return block;
}

// Allocations made by `evaluate` after one warm-up call.
template <class F>
long long AllocationsOf(F evaluate)
{
    // This call is outside the count, so buffers that are sized on first use do not show.
    evaluate();
    const long long before = g_allocations.load();
    // The result is the total over 50 calls, not a figure per call, so an allocation made on just
    // some of the calls still makes it non-zero.
    for (int repeat = 0; repeat < 50; ++repeat)
        evaluate();
    return g_allocations.load() - before;
}
} // namespace

TEST(DensityEvaluations, AllocateNothingOnceTheBlockIsSet)
{
    CRandomGenerator rates(3949293);
    CExecutor poolWorkers(4);
    CDensityPool pool(poolWorkers);
    const CMcmcBlock block = LargeBlock();
    CPoissonGammaModel counts(rates, pool);
    // Set-up may allocate and therefore stays outside the measured lambdas.
    counts.SetBlock(block);
    counts.ResetParameters();
    counts.SetCoefficients({0.3, -0.2, 0.1});
    counts.SetDispersion(1.4);
    // Adding each result to a variable that is read at the end keeps the evaluations from being
    // optimised away.
    double sink = 0.0;
    EXPECT_EQ(AllocationsOf([&] { sink += counts.LogCondDensity(1, 0.25); }), 0);
    EXPECT_EQ(AllocationsOf([&] { sink += counts.LogLikelihood(); }), 0);
    // The preparation is measured together with the density, so neither step may allocate.
    EXPECT_EQ(AllocationsOf([&] {
                  counts.PrepareDispersion();
                  sink += counts.LogDispersionDensity(1.3);
              }),
              0);
    EXPECT_EQ(AllocationsOf([&] { counts.DrawLatent(); }), 0);

    // The one model here that is built without the pool.
    CNormalModel normal;
    normal.SetBlock(block);
    normal.ResetParameters();
    normal.SetCoefficients({0.3, -0.2, 0.1});
    normal.SetDispersion(2.0);
    EXPECT_EQ(AllocationsOf([&] { sink += normal.LogCondDensity(2, -0.1); }), 0);
    EXPECT_EQ(AllocationsOf([&] { sink += normal.LogLikelihood(); }), 0);

    // Binary dependent values for the logit chain.
    CMcmcBlock binary = block;
    // Values 0 to 3 become 0 and values 4 to 6 become 1, so both outcomes occur.
    for (double& y : binary.y)
        y = y > 3.0 ? 1.0 : 0.0;
    CLogitModel logit(pool);
    logit.SetBlock(binary);
    logit.ResetParameters();
    logit.SetCoefficients({0.3, -0.2, 0.1});
    EXPECT_EQ(AllocationsOf([&] { sink += logit.LogCondDensity(1, 0.4); }), 0);
    EXPECT_EQ(AllocationsOf([&] { sink += logit.LogLikelihood(); }), 0);

    // Back to the block of counts; the 0/1 copy serves the two logit models.
    CComPoissonModel com(pool);
    com.SetBlock(block);
    com.ResetParameters();
    com.SetCoefficients({0.3, -0.2, 0.1});
    com.SetDispersion(1.3);
    EXPECT_EQ(AllocationsOf([&] { sink += com.LogCondDensity(2, 0.05); }), 0);
    EXPECT_EQ(AllocationsOf([&] { sink += com.LogLikelihood(); }), 0);
    EXPECT_EQ(AllocationsOf([&] {
                  com.PrepareDispersion();
                  sink += com.LogDispersionDensity(0.9);
              }),
              0);

    // The record-effect models: their densities, the effect sweeps (a slice
    // draw per record) and the Gibbs draw of tau.
    CSliceUniformStream uniform;
    CLognormalModel lognormal(rates, pool);
    lognormal.SetBlock(block);
    lognormal.ResetParameters();
    lognormal.ResetEffects();
    lognormal.SetCoefficients({0.3, -0.2, 0.1});
    EXPECT_EQ(AllocationsOf([&] { sink += lognormal.LogCondDensity(1, 0.25); }), 0);
    EXPECT_EQ(AllocationsOf([&] { sink += lognormal.LogCondDensityEffect(7, 0.5); }), 0);
    EXPECT_EQ(AllocationsOf([&] { sink += lognormal.LogLikelihood(); }), 0);
    EXPECT_EQ(AllocationsOf([&] { lognormal.TuneEffectSweep(3, uniform); }), 0);
    EXPECT_EQ(AllocationsOf([&] { lognormal.DrawPrecision(); }), 0);
    // Built on the 0/1 values like the plain logit. Its sweep is measured through
    // UpdateEffectSweep, the lognormal one through TuneEffectSweep.
    COverdispersedLogitModel overdispersed(rates, pool);
    overdispersed.SetBlock(binary);
    overdispersed.ResetParameters();
    overdispersed.ResetEffects();
    overdispersed.SetCoefficients({0.3, -0.2, 0.1});
    EXPECT_EQ(AllocationsOf([&] { sink += overdispersed.LogCondDensity(1, 0.4); }), 0);
    EXPECT_EQ(AllocationsOf([&] { sink += overdispersed.LogCondDensityEffect(9, -0.2); }), 0);
    EXPECT_EQ(AllocationsOf([&] { overdispersed.UpdateEffectSweep(uniform); }), 0);
    // One NaN or infinite result would leave the sum non-finite, so this checks all the densities
    // added above at once.
    EXPECT_TRUE(std::isfinite(sink));
    // The counter sees allocations: setting a block copies its records.
    EXPECT_GT(AllocationsOf([&] { counts.SetBlock(block); }), 0);
}
