// Arrays on large pages: where they lie, what they hold and how they grow.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/LargePages.h"

TEST(LargeArray, LargeOnesStartOnALargePageAndKeepTheirValues)
{
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    struct Case {
        std::size_t count;
        bool onLargePage;
    };
    // Below 1 MiB the ordinary heap; from 1 MiB whole blocks of 2 MiB, also
    // for sizes that are not a whole number of them.
    for (const Case c : {Case{0, false}, Case{1, false}, Case{1000, false}, Case{(std::size_t(1) << 17) - 1, false},
                         Case{std::size_t(1) << 17, true}, Case{300000, true}, Case{(std::size_t(5) << 18) + 3, true}}) {
        LargeArray<double> values(c.count, 1.5);
        ASSERT_EQ(values.size(), c.count);
        if (c.onLargePage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kLargePage, 0u) << c.count;
        }
        for (std::size_t k = 0; k < c.count; ++k)
            values[k] = static_cast<double>(k);
        if (c.count > 0) {
            EXPECT_EQ(values.back(), static_cast<double>(c.count - 1));
        }
        EXPECT_EQ(std::accumulate(values.begin(), values.end(), 0.0),
                  static_cast<double>(c.count) * (static_cast<double>(c.count) - 1.0) / 2.0);
    }
}

TEST(LargeArray, GrowsFromSmallToLargeKeepingItsValues)
{
    LargeArray<std::uint32_t> values;
    for (std::uint32_t k = 0; k < 600000; ++k)
        values.push_back(k * 3u);
    for (std::uint32_t k = 0; k < 600000; k += 997)
        ASSERT_EQ(values[k], k * 3u);
    values.clear();
    values.shrink_to_fit();
    EXPECT_EQ(values.capacity(), 0u);
}

TEST(LargeArray, RefusesACountNoMemoryHolds)
{
    LargeArrayAllocator<double> allocator;
    EXPECT_THROW((void)allocator.allocate(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
    EXPECT_THROW(AllocateLargeArray(static_cast<std::size_t>(-1) - 100), std::bad_alloc);
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(LargeArray, AFreedArrayIsGivenToTheNextOfItsSizeWithinTheBound)
{
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    ReleaseKeptLargeArrays();
    // Sizes within the same whole large pages share the kept array.
    void* first = AllocateLargeArray(3 * kMiB);
    FreeLargeArray(first, 3 * kMiB);
    EXPECT_EQ(KeptLargeArrayBytes(), 4 * kMiB);
    void* again = AllocateLargeArray(4 * kMiB - 8);
    EXPECT_EQ(again, first);
    EXPECT_EQ(KeptLargeArrayBytes(), 0u);
    // Another size gets memory of its own; the kept array stays kept.
    FreeLargeArray(again, 4 * kMiB - 8);
    void* other = AllocateLargeArray(6 * kMiB);
    EXPECT_NE(other, first);
    EXPECT_EQ(KeptLargeArrayBytes(), 4 * kMiB);
    FreeLargeArray(other, 6 * kMiB);
    EXPECT_EQ(KeptLargeArrayBytes(), 10 * kMiB);
    // Arrays above 16 MiB go back to the system at once.
    void* large = AllocateLargeArray(20 * kMiB);
    FreeLargeArray(large, 20 * kMiB);
    EXPECT_EQ(KeptLargeArrayBytes(), 10 * kMiB);
    // At most 64 MiB are kept: the oldest go first.
    std::vector<void*> arrays;
    for (int k = 0; k < 5; ++k)
        arrays.push_back(AllocateLargeArray(16 * kMiB));
    for (void* array : arrays)
        FreeLargeArray(array, 16 * kMiB);
    EXPECT_EQ(KeptLargeArrayBytes(), 64 * kMiB);
    void* newest = AllocateLargeArray(16 * kMiB);
    EXPECT_EQ(newest, arrays.back());
    FreeLargeArray(newest, 16 * kMiB);
    // The 4 and 6 MiB arrays were the oldest: none is taken for this one.
    void* small = AllocateLargeArray(4 * kMiB);
    EXPECT_EQ(KeptLargeArrayBytes(), 64 * kMiB);
    FreeLargeArray(small, 4 * kMiB);
    EXPECT_EQ(KeptLargeArrayBytes(), 52 * kMiB); // an older 16 MiB one made room
    ReleaseKeptLargeArrays();
    EXPECT_EQ(KeptLargeArrayBytes(), 0u);
}
#endif
