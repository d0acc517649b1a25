// The shared inverse-distance row sources: weights, sums and sharing.
#include <gtest/gtest.h>

#include <cmath>

#include "data/PointSet.h"
#include "data/distance/SapdIterator.h"
#include "tests/support/PointSources.h"

namespace {
std::unique_ptr<CPointSet> IntensitySet(const std::vector<TestRecord>& records, bool withIntensity = true,
                                        int dataUnit = DATA_FEET)
{
    TestSource source(records, COORD_PROJECTED, DISTANCE_DIRECT, dataUnit, TIME_DAYS);
    source.m_hasIntensity = withIntensity ? 1 : 0;
    return std::make_unique<CPointSet>(source);
}

const std::vector<TestRecord> kRecords = {
    {0, 0, 1, 2, 0}, {3, 4, 1, 5, 0}, {6, 8, 1, 1, 0}, {0, 8, 1, 4, 0}, {3, 4, 1, 3, 0}, // point 4 on point 1
};

// The sums of one group, by the definitions, pair by pair.
CSapdRow::Sums BruteSums(const CPointSet& set, int i, int from, int to, double (*weight)(double))
{
    const double mean = set.GetMeanIntensity();
    const double di = set.GetPoint(i)->intensity - mean;
    CSapdRow::Sums s;
    for (int j = from; j < to; ++j) {
        if (j == i)
            continue;
        double w = weight(set.GetPoint(i)->Distance(*set.GetPoint(j)));
        if (!std::isfinite(w))
            w = 0;
        const double zj = set.GetPoint(j)->intensity - mean;
        s.w += w;
        s.w2 += w * w;
        s.wz += zj * w;
        s.wd2 += (di - zj) * (di - zj) * w;
    }
    return s;
}

void ExpectSums(const CSapdRow::Sums& a, const CSapdRow::Sums& b, const std::string& what)
{
    EXPECT_NEAR(a.w, b.w, 1e-12) << what;
    EXPECT_NEAR(a.w2, b.w2, 1e-12) << what;
    EXPECT_NEAR(a.wz, b.wz, 1e-12) << what;
    EXPECT_NEAR(a.wd2, b.wd2, 1e-12) << what;
}
} // namespace

TEST(SapdIterator, RowsOfInverseDistancesWithTheirSums)
{
    auto set = IntensitySet(kRecords);
    SapdIterator source(*set);
    EXPECT_EQ(source.GetCaption(), "Processing data...");
    ASSERT_EQ(source.RowCount(), 5);
    EXPECT_EQ(source.MakeRow(5), nullptr);
    EXPECT_EQ(source.MakeRow(-1), nullptr);
    const auto inverse = [](double d) { return 1.0 / d; };
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<CDistanceRow> made = source.MakeRow(i);
        auto* row = dynamic_cast<CSapdRow*>(made.get());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetIndex(), i);
        ASSERT_EQ(row->GetCount(), 5);
        EXPECT_EQ(row->GetValue(i), 0.0);
        EXPECT_DOUBLE_EQ(row->deviation, set->GetPoint(i)->intensity - 3.0);
        for (int j = 0; j < 5; ++j) {
            if (j == i)
                continue;
            const double w = 1.0 / set->GetPoint(i)->Distance(*set->GetPoint(j));
            EXPECT_DOUBLE_EQ(row->GetValue(j), std::isfinite(w) ? w : 0.0) << i << "," << j;
        }
        ExpectSums(row->before, BruteSums(*set, i, 0, i, inverse), "before");
        ExpectSums(row->after, BruteSums(*set, i, i + 1, 5, inverse), "after");
        ExpectSums(row->all, BruteSums(*set, i, 0, 5, inverse), "all");
    }
    EXPECT_EQ(source.Weight(4.0), 0.25);
}

TEST(SapdIterator, CoincidentPointsWeighZero)
{
    auto set = IntensitySet(kRecords);
    SapdIterator source(*set);
    auto row = source.MakeRow(1);
    EXPECT_EQ(row->GetValue(4), 0.0); // 1 / 0 is not finite
    EXPECT_TRUE(std::isinf(source.Weight(0.0)));
}

TEST(SapdAdjIterator, AdjustedWeightsAndTheScaleOfEachUnit)
{
    struct Case {
        int unit;
        double scale;
    };
    // One mile in every data unit (a weight a / (a + d) is never 0 for
    // lack of a scale).
    const Case cases[] = {{DATA_DEGREES, 1609.344},   {DATA_METRES, 1609.344},
                          {DATA_FEET, 5280.0},        {DATA_MILES, 1.0},
                          {DATA_KILOMETRES, 1.609344}, {DATA_NAUTICAL_MILES, 1.609344 / 1.852},
                          {99, 0.0}};
    for (const Case& c : cases)
        EXPECT_EQ(SapdAdjIterator::ScaleForUnit(c.unit), c.scale) << c.unit;
    // A mile in kilometres weighs 1/2.
    auto km = IntensitySet({{0, 0, 1, 1, 0}, {1.609344, 0, 1, 2, 0}}, true, DATA_KILOMETRES);
    SapdAdjIterator kmSource(*km);
    EXPECT_DOUBLE_EQ(kmSource.MakeRow(0)->GetValue(1), 0.5);

    auto feet = IntensitySet(kRecords, true, DATA_FEET);
    SapdAdjIterator source(*feet);
    EXPECT_EQ(source.GetScaleDistance(), 5280.0);
    EXPECT_DOUBLE_EQ(source.Weight(5.0), 5280.0 / 5285.0);
    const auto adjusted = [](double d) { return 5280.0 / (5280.0 + d); };
    auto made = source.MakeRow(0);
    auto* row = dynamic_cast<CSapdRow*>(made.get());
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(row->GetValue(1), 5280.0 / 5285.0);
    ExpectSums(row->all, BruteSums(*feet, 0, 0, 5, adjusted), "all");
    // Coincident points weigh 1 here.
    auto coincident = source.MakeRow(1);
    EXPECT_EQ(coincident->GetValue(4), 1.0);

    // Miles: a = 1, so a pair d miles apart weighs 1 / (1 + d) and a
    // coincident pair 1 (weights of these units were all 0 once).
    auto miles = IntensitySet(kRecords, true, DATA_MILES);
    SapdAdjIterator mileSource(*miles);
    auto mrow = mileSource.MakeRow(1);
    EXPECT_EQ(mrow->GetValue(1), 0.0);
    EXPECT_EQ(mrow->GetValue(4), 1.0);
    EXPECT_DOUBLE_EQ(mrow->GetValue(0), 1.0 / 6.0);
    for (int j : {0, 2, 3})
        EXPECT_GT(mrow->GetValue(j), 0.0) << j;
}

TEST(SapdIterator, OneSharedSourcePerComputation)
{
    auto set = IntensitySet(kRecords);
    auto other = IntensitySet({{1, 1, 1, 1, 0}, {2, 2, 1, 2, 0}});
    auto plain = IntensitySet(kRecords, false);
    {
        // No intensity variable: no shared source.
        EXPECT_EQ(SapdIterator::GetInstance(*plain), nullptr);
        std::shared_ptr<SapdIterator> a = SapdIterator::GetInstance(*set);
        ASSERT_NE(a, nullptr);
        // Every caller gets the live one, whatever set it passes.
        EXPECT_EQ(SapdIterator::GetInstance(*other), a);
        EXPECT_EQ(&SapdIterator::GetInstance(*plain)->GetSet(), set.get());
        // The adjusted kind has its own.
        std::shared_ptr<SapdAdjIterator> adj = SapdAdjIterator::GetInstance(*set);
        ASSERT_NE(adj, nullptr);
        EXPECT_NE(static_cast<SapdIterator*>(adj.get()), a.get());
        EXPECT_EQ(SapdAdjIterator::GetInstance(*other), adj);

        // A simulation run's new set: a new shared source, the old one lives on
        // with its holders.
        std::shared_ptr<SapdIterator> b = SapdIterator::Recreate(*other);
        EXPECT_NE(b, a);
        EXPECT_EQ(&b->GetSet(), other.get());
        EXPECT_EQ(SapdIterator::GetInstance(*set), b);
        EXPECT_EQ(a->RowCount(), 5);
    }
    // Once the holders let go, the next computation gets a new source.
    std::shared_ptr<SapdIterator> fresh = SapdIterator::GetInstance(*other);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(&fresh->GetSet(), other.get());
}
