/*
 * Checks how a distance row holds its values, whether its own or attached from outside, and what
 * its base row source does by default. The row tests write through GetWritableValues and then read
 * back through the other accessors, because asking for writable values also affects the sorted
 * copy and the attachment. Time differences are a separate array, absent until requested.
 */
#include <gtest/gtest.h>

#include <vector>

#include "data/distance/RowSource.h"
#include "data/SpatialException.h"

TEST(DistanceRowValues, CountBelowCountsValuesNotGreaterThanX)
{
    struct Case {
        std::vector<double> values;
        double x;
        int expected;
    };
    // In the first case 2, 0, 2 and 1 are at most 2.0, giving 4; with x = 0.5 only the 0 counts,
    // giving 1.
    const Case cases[] = {
        {{5, 2, 0, 2, 1}, 2.0, 4},
        {{5, 2, 0, 2, 1}, 0.5, 1},
        {{5, 2, 0, 2, 1}, 5.0, 5},
        {{5, 2, 0, 2, 1}, 99.0, 5},
        {{5, 2, 0, 2, 1}, 0.0, 1},
        // Every value greater than x: none counts (the smallest value is not
        // taken as counted when it is greater than x).
        {{5, 2, 3, 2, 1}, 0.5, 0},
        {{1, 2}, 0.5, 0},
        {{3}, 1.0, 0},
        {{3}, 3.0, 1},
        {{}, 1.0, 0},
    };
    for (const Case& c : cases) {
        // The row is built with a null first argument, so these checks need no point set.
        CDistanceRow row(nullptr, 0, static_cast<int>(c.values.size()));
        double* v = row.GetWritableValues();
        for (std::size_t k = 0; k < c.values.size(); ++k)
            v[k] = c.values[k];
        EXPECT_EQ(row.CountBelow(c.x), c.expected) << "x = " << c.x << ", n = " << c.values.size();
    }
}

TEST(DistanceRowValues, SortedCopyLeavesTheValuesInPlace)
{
    CDistanceRow row(nullptr, 3, 4);
    EXPECT_EQ(row.GetIndex(), 3);
    EXPECT_EQ(row.GetCount(), 4);
    EXPECT_EQ(row.GetValue(2), 0.0);
    double* v = row.GetWritableValues();
    v[0] = 3, v[1] = -1, v[2] = 7, v[3] = 0;
    const double* sorted = row.GetSorted();
    EXPECT_EQ(std::vector<double>(sorted, sorted + 4), (std::vector<double>{-1, 0, 3, 7}));
    EXPECT_EQ(row.GetValue(0), 3.0);
    // Writing again drops the sorted copy, which is made anew.
    row.GetWritableValues()[1] = 10;
    // The pointer is fetched again because the earlier sorted copy was dropped by the write. The
    // values are now 3, 10, 7, 0.
    sorted = row.GetSorted();
    EXPECT_EQ(std::vector<double>(sorted, sorted + 4), (std::vector<double>{0, 3, 7, 10}));
}

TEST(DistanceRowValues, AttachedValuesAreReadInPlaceAndNeverWritten)
{
    const double outside[3] = {4, 1, 2};
    CDistanceRow row(nullptr, 0, 3);
    row.AttachValues(outside);
    EXPECT_TRUE(row.IsAttached());
    EXPECT_EQ(row.GetValues(), outside);
    EXPECT_EQ(row.CountBelow(2), 2);
    // Asking for writable values detaches the row: it gets its own array, filled from the attached
    // one, so element 2 still reads 2 after only element 0 is changed.
    double* own = row.GetWritableValues();
    EXPECT_NE(own, outside);
    own[0] = 0;
    EXPECT_FALSE(row.IsAttached());
    EXPECT_EQ(outside[0], 4.0);
    EXPECT_EQ(row.GetValue(0), 0.0);
    EXPECT_EQ(row.GetValue(2), 2.0);
}

TEST(DistanceRowValues, TimeDifferencesOnlyWhenMade)
{
    CDistanceRow row(nullptr, 0, 2);
    EXPECT_FALSE(row.HasTimeDifferences());
    EXPECT_EQ(row.GetTimeDifferences(), nullptr);
    double* t = row.MakeTimeDifferences();
    t[1] = 5;
    EXPECT_TRUE(row.HasTimeDifferences());
    // Element 0 was never written, so this expects a new array to start at zero.
    EXPECT_EQ(row.GetTimeDifferences()[0], 0.0);
    EXPECT_EQ(row.GetTimeDifferences()[1], 5.0);
}

TEST(RowIterator, RequiredOperationsOfTheBaseRaise)
{
    // Must be owned by a shared_ptr, or shared_from_this below would throw.
    auto source = std::make_shared<CRowIterator>("Processing data...");
    EXPECT_EQ(source->GetCaption(), "Processing data...");
    try {
        // Caught by hand because the message is checked too; EXPECT_THROW checks only the type.
        source->RowCount();
        FAIL() << "no exception";
    } catch (const CSpatialException& e) {
        EXPECT_STREQ(e.what(), kPureCallText);
    }
    EXPECT_THROW(source->MakeRow(0), CSpatialException);
    EXPECT_EQ(source->shared_from_this(), source);
}
