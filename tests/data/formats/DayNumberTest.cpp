// Day numbers on the spreadsheets' scale (days since 1899-12-30): the values
// a workbook holds for the same dates (a spreadsheet's own serial numbers,
// which agree with these from 1900-03-01 on).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data/formats/DayNumber.h"

namespace {
// NaN equals nothing, itself included, so the tables hold this finite number where NaN is
// expected; the largest day number here is only 2958465.
constexpr double M = 1e300; // missing (NaN)

double Shown(double value)
{
    return std::isnan(value) ? M : value;
}

// Equal to a millisecond's hundredth (the tables' values are written to a
// few digits); M for M.
::testing::AssertionResult Same(double got, double expected)
{
    // NaN passes only where M is expected, and a number where M is expected fails. The tolerance
    // of 1e-10 day is about 0.009 ms. Near 40545 neighbouring doubles lie about 7e-12 apart, so
    // rounding fits inside it; near 2958465 they lie further apart than the tolerance, so the
    // match must be exact.
    if (std::isnan(got) ? expected == M : expected != M && std::fabs(got - expected) < 1e-10)
        return ::testing::AssertionSuccess();
    // Shown turns NaN into 1e300, so both sides of the message mark a missing value in the same
    // way.
    return ::testing::AssertionFailure() << "got " << Shown(got) << ", expected " << expected;
}
} // namespace

TEST(DayNumber, CalendarDatesAndJulianDays)
{
    struct Case {
        int year, month, day;
        double milliseconds;
        double expected;
    };
    // Milliseconds run from 0 up to but not including 86400000: 86399000 is 23:59:59 and adds
    // 86399/86400 of a day to 36525. 1900 is no leap year, being divisible by 100 but not by 400,
    // so its 29 February is refused while that of 2012 counts.
    const Case cases[] = {
        {1899, 12, 30, 0, 0},
        {1899, 12, 29, 0, -1},
        {1900, 3, 1, 0, 61},
        {2011, 1, 2, 0, 40545},
        {2011, 1, 2, 21600000, 40545.25},
        {2012, 2, 29, 0, 40968},
        {1999, 12, 31, 86399000, 36525.99998842592},
        {1, 1, 1, 0, -693593},
        {9999, 12, 31, 0, 2958465},
        // Dates and times that do not exist.
        {2011, 2, 29, 0, M},
        {1900, 2, 29, 0, M},
        {2011, 13, 1, 0, M},
        {2011, 0, 1, 0, M},
        {2011, 4, 31, 0, M},
        {2011, 1, 0, 0, M},
        {0, 1, 1, 0, M},
        {10000, 1, 1, 0, M},
        {2011, 1, 2, 86400000, M},
        {2011, 1, 2, -1, M},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        EXPECT_TRUE(Same(DayNumberOfDate(c.year, c.month, c.day, c.milliseconds), c.expected));
    }
    // 2011-01-02 is Julian day 2455564.
    EXPECT_EQ(DayNumberOfJulianDay(2455564), 40545);
    // The milliseconds count from midnight of the calendar day, so 43200000 adds exactly half a
    // day.
    EXPECT_EQ(DayNumberOfJulianDay(2455564, 43200000), 40545.5);
    // Julian day 2415019 is the scale's zero, as 2455564 - 2415019 = 40545.
    EXPECT_EQ(DayNumberOfJulianDay(2415019), 0);
    // The accepted days are 1721426 (-693593, 0001-01-01) to 5373484 (2958465, 9999-12-31); the
    // list takes the neighbour just outside each end, and a day that is not whole.
    for (double bad : {0.0, 1721425.0, 5373485.0, 2455564.5, std::nan("")})
        EXPECT_TRUE(std::isnan(DayNumberOfJulianDay(bad))) << bad;
    EXPECT_TRUE(std::isnan(DayNumberOfJulianDay(2455564, 86400000)));
}

TEST(DayNumber, DatesAsText)
{
    struct Case {
        const char* text;
        double dbase; // DayNumberOfDateText
        double iso; // DayNumberOfIsoText
    };
    // The first reader wants eight digits and lets blanks stand around them; 1900-01-01 gives 2,
    // being two days after 1899-12-30. The second wants dashes and a four-digit year, and hours
    // together with minutes if there is a time.
    const Case cases[] = {
        {"20110102", 40545, M},
        {" 20110102 ", 40545, M},
        {"19000101", 2, M},
        {"        ", M, M},
        {"", M, M},
        {"00000000", M, M},
        {"20110230", M, M},
        {"2011012", M, M},
        {"2011O102", M, M},
        {"2011-01-02", M, 40545},
        {"2011-01-02T06:00", M, 40545.25},
        {"2011-01-02T06:00:00", M, 40545.25},
        {"2011-01-02 18:00:00.000", M, 40545.75},
        {"2011-01-02T00:00:00.5", M, 40545 + 0.5 / 86400},
        {"2011-01-02T24:00:00", M, M},
        {"2011-01-02T06:60", M, M},
        {"2011-01-02T06", M, M},
        {"2011-01-02T06:00:00.", M, M},
        {"2011-01-02T06:00:00Z", M, M},
        {"2011-02-29", M, M},
        {"11-01-02", M, M},
    };
    for (const Case& c : cases) {
        // Each text goes through both readers, and no text in the table is accepted by both.
        EXPECT_TRUE(Same(DayNumberOfDateText(c.text), c.dbase)) << c.text;
        EXPECT_TRUE(Same(DayNumberOfIsoText(c.text), c.iso)) << c.text;
    }
}
