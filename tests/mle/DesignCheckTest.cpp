// The design check made before every regression estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mle/DesignCheck.h"

namespace {
// Columns of a small data set of 30 records: a, b, c vary independently.
std::vector<double> Column(int which)
{
    // The three columns differ widely in size: the first lies between 4900 and 5100, the second
    // takes steps of 0.25 from 0 to 2.5 (record 2 gives 14 % 11 = 3, so 0.75), and the third stays
    // near 0.001. A rank check with one absolute threshold for all columns would misjudge the
    // small one.
    std::vector<double> v(30);
    for (int r = 0; r < 30; ++r) {
        switch (which) {
        case 0: v[r] = std::sin(r * 1.3) * 100.0 + 5000.0; break;
        case 1: v[r] = (r * 7 % 11) * 0.25; break;
        default: v[r] = std::cos(r * 0.7) * 1e-3 + r * 1e-5; break;
        }
    }
    return v;
}

// One call of CheckDesign and the exact text it must return; names[i] belongs to columns[i].
struct DesignCase {
    const char* label;
    std::vector<std::vector<double>> columns;
    std::vector<std::string> names;
    bool intercept;
    std::string expected; // empty: full rank
};
} // namespace

TEST(DesignCheck, RefusesSingularDesignsByNameAndKeepsFullRankOnes)
{
    const auto a = Column(0), b = Column(1), c = Column(2);
    // 0.1 has no exact binary form, so sums over the constant column carry rounding and its
    // dependence on the intercept does not show as an exact zero.
    std::vector<double> twiceA(a.size()), constant(a.size(), 0.1), zeros(a.size(), 0.0), sum(a.size()),
        almost(a.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
        twiceA[r] = 2.0 * a[r];
        // The 7.0 can only be made up by the intercept, so the message for this column has to name
        // the intercept as well as B and C.
        sum[r] = 3.0 * b[r] - 0.5 * c[r] + 7.0;
        almost[r] = a[r] + (r % 2 ? 5.0 : -5.0); // nearly, but truly not, a copy
    }
    // The messages name only the columns that take part in the dependence, in column order with
    // the intercept last: A and B are absent from the VACANT case. The same constant column passes
    // once there is no intercept to double it.
    const std::vector<DesignCase> cases = {
        {"independent columns with an intercept", {a, b, c}, {"A", "B", "C"}, true, ""},
        {"independent columns without an intercept", {a, b, c}, {"A", "B", "C"}, false, ""},
        {"a near copy is still a column of its own", {a, almost}, {"A", "NEAR"}, true, ""},
        {"one column twice another", {a, b, twiceA}, {"POPDEN", "B", "POP2"}, true,
         " The independent variables POPDEN and POP2 are collinear; remove one."},
        {"a constant beside the intercept", {a, constant, b}, {"A", "VACANT", "B"}, true,
         " The independent variables VACANT and the intercept are collinear; remove one."},
        {"a constant without an intercept is a column", {a, constant}, {"A", "VACANT"}, false, ""},
        {"a combination of two columns and the intercept", {b, c, sum}, {"B", "C", "S"}, true,
         " The independent variables B, C, S and the intercept are collinear; remove one."},
        {"a column of zeros", {a, zeros}, {"A", "Z"}, false,
         " The independent variables Z are collinear; remove one."},
    };
    for (const DesignCase& test : cases)
        EXPECT_EQ(MLE::CheckDesign(test.columns, test.names, test.intercept), test.expected) << test.label;
}

TEST(DesignCheck, CrossProductsFindTheDependentColumnLast)
{
    // x1 = (1,0,0...), x2 = (0,1,...), x3 = x1 + x2: X'X of three columns.
    const std::vector<double> xx = {1, 0, 1, 0, 1, 1, 1, 1, 2};
    // The third row is the sum of the first two, (1,0,1) + (0,1,1) = (1,1,2), so the matrix has
    // rank 2. The result holds zero-based indexes and includes the columns that the last one
    // depends on, not just the last.
    EXPECT_EQ(MLE::FindCollinearColumns(xx, 3), (std::vector<std::size_t>{0, 1, 2}));
    const std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_TRUE(MLE::FindCollinearColumns(identity, 3).empty());
    // Scaling a column changes nothing.
    const std::vector<double> scaled = {1e12, 0, 0, 0, 1e-12, 0, 0, 0, 1};
    // The diagonal runs from 1e12 down to 1e-12, yet the columns are orthogonal. A pivot must
    // therefore be judged against its own column's size; a fixed limit such as 1e-10 would drop
    // the second column.
    EXPECT_TRUE(MLE::FindCollinearColumns(scaled, 3).empty());
}

TEST(DesignCheck, RefusesADependentWithoutAnEstimateByName)
{
    using MLE::DependentNeed;
    const std::string noVariation = " The dependent variable Y does not vary (3 in every record); choose another.";
    // The same data can pass under one need and fail under another: a constant 3 is refused for
    // Variation but serves for SomeCount, which only asks for a value above 0. BothOutcomes wants
    // a 0 and a 1 to be present.
    const struct {
        const char* label;
        std::vector<double> y;
        DependentNeed need;
        std::string expected; // empty: it serves
    } cases[] = {
        {"a varying outcome", {1.5, 2.0, 3.0}, DependentNeed::Variation, ""},
        {"a constant outcome", {3, 3, 3}, DependentNeed::Variation, noVariation},
        {"a single record", {3}, DependentNeed::Variation, noVariation},
        {"no record (the readers refuse that)", {}, DependentNeed::Variation, ""},
        {"a fraction in every record", {0.25, 0.25}, DependentNeed::Variation,
            " The dependent variable Y does not vary (0.25 in every record); choose another."},
        {"counts with one above 0", {0, 0, 4, 0}, DependentNeed::SomeCount, ""},
        {"a constant count above 0", {3, 3, 3}, DependentNeed::SomeCount, ""},
        {"counts of 0", {0, 0, 0}, DependentNeed::SomeCount,
            " The dependent variable Y is 0 in every record: the estimate does not exist; choose another."},
        {"both outcomes", {0, 1, 1}, DependentNeed::BothOutcomes, ""},
        {"ones alone", {1, 1, 1}, DependentNeed::BothOutcomes,
            " The dependent variable Y is 1 in every record: the estimate does not exist; choose another."},
        {"zeros alone", {0, 0}, DependentNeed::BothOutcomes,
            " The dependent variable Y is 0 in every record: the estimate does not exist; choose another."},
    };
    for (const auto& test : cases)
        EXPECT_EQ(MLE::CheckDependent(test.y, "Y", test.need), test.expected) << test.label;
}
