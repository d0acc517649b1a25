// Numbers read from files into integers are checked before the conversion.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "data/IntegerField.h"
#include "platform/Exceptions.h"

// An empty text means the value is accepted. The fraction is cut before the range is checked, so
// -0.5 passes a lower bound of 0 while -1.0 does not, and both bounds belong to the range.
// Infinity is reported as not finite, not as out of range.
TEST(IntegerField, ProblemsOfValuesAndTheirWords)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        long long lo, hi;
        bool whole;
        const char* problem;
    } cases[] = {
        {42.0, 0, 100, false, ""},
        {42.9, 0, 100, false, ""}, // the fraction is cut off
        {-0.5, 0, 100, false, ""},  // cut to 0
        {42.5, 0, 100, true, "is not a whole number"},
        {std::nan(""), 0, 100, false, "is not a number"},
        {inf, 0, 100, false, "is not a finite number"},
        {-inf, INT_MIN, INT_MAX, false, "is not a finite number"},
        {101.0, 0, 100, false, "is out of range (0 to 100)"},
        {-1.0, 0, 100, false, "is out of range (0 to 100)"},
        {2147483647.0, INT_MIN, INT_MAX, false, ""},
        {2147483648.0, INT_MIN, INT_MAX, false, "is out of range (-2147483648 to 2147483647)"},
        {-2147483649.0, INT_MIN, INT_MAX, false, "is out of range (-2147483648 to 2147483647)"},
        {1e300, INT_MIN, INT_MAX, false, "is out of range (-2147483648 to 2147483647)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntegerFieldProblem(c.value, c.lo, c.hi, c.whole), c.problem) << c.value;
}

TEST(IntegerField, ReadingRefusesWithTheFileTheFieldAndTheReason)
{
    EXPECT_EQ(ReadIntegerField(7.9, "a.dat", "count", 0, 10), 7);
    EXPECT_EQ(ReadIntegerFieldText(" 12 ", "a.dat", "count", 0, 100), 12);
    int out = -1;
    EXPECT_TRUE(ToIntegerField(-3.7, -10, 10, out));
    // The cut is towards zero: -3.7 becomes -3, not -4.
    EXPECT_EQ(out, -3);
    EXPECT_FALSE(ToIntegerField(std::numeric_limits<double>::infinity(), -10, 10, out));
    // A refused value leaves the output as it was, here the -3 of the call before.
    EXPECT_EQ(out, -3);
    struct Refusal {
        // Holds the call back until the loop runs it inside its try block.
        std::function<void()> read;
        const char* text;
    } refusals[] = {
        {[] { ReadIntegerField(std::numeric_limits<double>::infinity(), "cal.txt", "sample size", 0, INT_MAX); },
         "'cal.txt': the sample size inf is not a finite number"},
        {[] { ReadIntegerField(std::nan(""), "t.dbf", "year of record 3", INT_MIN, INT_MAX); },
         "'t.dbf': the year of record 3 nan is not a number"},
        {[] { ReadIntegerField(5e9, "t.dbf", "count", INT_MIN, INT_MAX); },
         "'t.dbf': the count 5000000000 is out of range (-2147483648 to 2147483647)"},
        {[] { ReadIntegerFieldText("12abc", "p.ini", "columns", 0, 100); }, "'p.ini': the columns '12abc' is not a number"},
        {[] { ReadIntegerFieldText("1e999", "p.ini", "columns", 0, 100); }, "'p.ini': the columns inf is not a finite number"},
    };
    for (const Refusal& r : refusals) {
        try {
            r.read();
            // Records the failure without leaving the test, so the remaining refusals are still
            // tried.
            ADD_FAILURE() << "no refusal: " << r.text;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::generic);
            EXPECT_STREQ(e.what(), r.text);
        }
    }
}
