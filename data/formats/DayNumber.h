#pragma once
// Dates and times as the readers give them: the day number on the
// spreadsheets' scale, the days since 1899-12-30 with the time of day as the
// fraction (2011-01-02 is 40545, 2011-01-02 06:00 is 40545.25), so that the
// same moment gives the same time value whether it comes from a workbook, a
// dBase or FoxPro table or a database. Dates are of the proleptic Gregorian
// calendar, years 1 to 9999. Every function gives NaN (missing) for a date or
// time that does not exist (month 13, February 30, hour 24, ...).
#include <string_view>

// The day number of a calendar date and the milliseconds since its midnight.
double DayNumberOfDate(int year, int month, int day, double millisecondsOfDay = 0.0);
// The day number of a Julian day number (the count of days since 1 January
// 4713 BC of the Julian calendar, 2455564 for 2011-01-02) and the
// milliseconds since that day's midnight.
double DayNumberOfJulianDay(double julianDay, double millisecondsOfDay = 0.0);
// The day number of a date written as dBase writes it: eight digits
// "YYYYMMDD"; blanks around it aside; NaN for anything else (a blank field,
// "00000000").
double DayNumberOfDateText(std::string_view text);
// The day number of an ISO 8601 date or date-time as workbooks write it:
// "YYYY-MM-DD", optionally followed by "T" (or a blank) and "hh:mm",
// "hh:mm:ss" or "hh:mm:ss.fff" (any number of fraction digits).
double DayNumberOfIsoText(std::string_view text);
