/*
 * Turns calendar dates, Julian days and date texts into day numbers on one scale. The two text
 * functions cut out the digits and pass them to DayNumberOfDate, which checks the calendar and
 * goes through the Julian day; DayNumberOfJulianDay checks its own range. Both paths end in Days,
 * which adds the time of day. Input that fails a check comes back as NaN, so callers test the
 * result and catch nothing.
 */
#include "data/formats/DayNumber.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
constexpr double kDayMilliseconds = 86400000.0;
// 1899-12-30, the scale's day 0, as a Julian day number.
constexpr long long kJulianDayOfZero = 2415019;
// 0001-01-01 and 9999-12-31 as Julian day numbers.
constexpr long long kFirstJulianDay = 1721426;
constexpr long long kLastJulianDay = 5373484;

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; DayNumberOfDate tests it earlier in the same
// condition.
int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// The Julian day number of a valid Gregorian date.
long long JulianDayOf(int year, int month, int day)
{
    // Days from 0000-03-01, with the year starting in March so that the
    // leap day is the year's last.
    const long long y = month <= 2 ? year - 1 : year;
    // The calendar repeats every 400 years, which hold 146097 days.
    const long long era = y / 400; // y >= 0
    const long long yearOfEra = y - era * 400;
    // Months count from March = 0, and (153 * m + 2) / 5 gives the days before month m: 0 for
    // March, 31 for April, 61 for May, 306 for January.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 2011-01-02: y = 2010, era 5, yearOfEra 10, dayOfYear 307, dayOfEra 3650 + 2 - 0 + 307 =
    // 3959. The sum 730485 + 3959 + 1721120 is 2455564, and less kJulianDayOfZero it is 40545.
    return era * 146097 + dayOfEra + 1721120; // 0000-03-01 is Julian day 1721120
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number of `count` digits at text[at]; -1 when they are not all digits.
int Digits(std::string_view text, std::size_t at, std::size_t count)
{
    // A text that is too short gives -1 like a wrong character, so callers need no length check of
    // their own before asking for digits.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Whole days and the milliseconds of the day in one division: a moment of
// whole milliseconds gives the double nearest its day number.
double Days(double days, double milliseconds)
{
    // Day 40545 with 21600000 milliseconds (06:00) gives 40545.25.
    return milliseconds == 0.0 ? days : (days * kDayMilliseconds + milliseconds) / kDayMilliseconds;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\0'))
        text.remove_suffix(1);
    return text;
}
} // namespace

double DayNumberOfDate(int year, int month, int day, double millisecondsOfDay)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return kMissing;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(millisecondsOfDay >= 0.0 && millisecondsOfDay < kDayMilliseconds))
        return kMissing;
    return Days(static_cast<double>(JulianDayOf(year, month, day) - kJulianDayOfZero), millisecondsOfDay);
}

double DayNumberOfJulianDay(double julianDay, double millisecondsOfDay)
{
    // The day must be whole, since the time of day comes in separately.
    if (!(julianDay >= static_cast<double>(kFirstJulianDay) && julianDay <= static_cast<double>(kLastJulianDay))
        || julianDay != std::floor(julianDay))
        return kMissing;
    if (!(millisecondsOfDay >= 0.0 && millisecondsOfDay < kDayMilliseconds))
        return kMissing;
    return Days(julianDay - static_cast<double>(kJulianDayOfZero), millisecondsOfDay);
}

double DayNumberOfDateText(std::string_view text)
{
    text = Trimmed(text);
    if (text.size() != 8)
        return kMissing;
    const int year = Digits(text, 0, 4), month = Digits(text, 4, 2), day = Digits(text, 6, 2);
    // "00000000" passes here, as its digits are valid; DayNumberOfDate then refuses month 0 and
    // year 0.
    if (year < 0 || month < 0 || day < 0)
        return kMissing;
    return DayNumberOfDate(year, month, day);
}

double DayNumberOfIsoText(std::string_view text)
{
    text = Trimmed(text);
    // The length is tested first, so the fixed positions 4 and 7 exist.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return kMissing;
    const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return kMissing;
    if (text.size() == 10)
        return DayNumberOfDate(year, month, day);
    // The time of day: hh:mm[:ss[.fff]].
    if ((text[10] != 'T' && text[10] != ' ') || text.size() < 16 || text[13] != ':')
        return kMissing;
    const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return kMissing;
    double seconds = 0.0;
    std::size_t at = 16;
    if (at < text.size()) {
        // After hh:mm nothing but seconds may follow; a zone suffix such as "Z" gives NaN.
        if (text[at] != ':')
            return kMissing;
        const int whole = Digits(text, at + 1, 2);
        if (whole < 0 || whole > 59)
            return kMissing;
        seconds = whole;
        at += 3;
        if (at < text.size()) {
            // A point needs at least one digit after it: "06:00:05." is refused.
            if (text[at] != '.' || at + 1 == text.size())
                return kMissing;
            double scale = 0.1;
            for (++at; at < text.size(); ++at) {
                if (!IsDigit(text[at]))
                    return kMissing;
                seconds += (text[at] - '0') * scale;
                scale /= 10.0;
            }
        }
    }
    return DayNumberOfDate(year, month, day, ((hour * 60.0 + minute) * 60.0 + seconds) * 1000.0);
}
