/*
 * Turns doubles and text from files into ints, testing before the cast. IntegerFieldProblem makes
 * the decision and words the reason; ToIntegerField reports it as false, ReadIntegerField as an
 * exception naming file and field. ReadIntegerFieldText parses first, then hands its number to
 * ReadIntegerField.
 */
#include "data/IntegerField.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Exceptions.h"

std::string IntegerFieldProblem(double value, long long lo, long long hi, bool whole)
{
    // NaN goes first to get its own wording; the finite test would also catch it.
    if (std::isnan(value))
        return "is not a number";
    if (!std::isfinite(value))
        return "is not a finite number";
    // The range applies to the truncated value: with 0 to 100, both -0.5 and 100.9 pass, as 0 and
    // 100.
    const double cut = std::trunc(value);
    if (whole && cut != value)
        return "is not a whole number";
    // Compared as doubles: lo and hi of an int are exact in a double.
    if (cut < static_cast<double>(lo) || cut > static_cast<double>(hi))
        return "is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
    return std::string();
}

std::string FieldValueText(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

namespace {

[[noreturn]] void Refuse(const std::string& fileName, const std::string& field, const std::string& shown,
                         const std::string& problem)
{
    throw CArchiveException(CArchiveException::generic,
                            "'" + fileName + "': the " + field + " " + shown + " " + problem);
}
} // namespace

bool ToIntegerField(double value, int lo, int hi, int& out)
{
    if (!IntegerFieldProblem(value, lo, hi).empty())
        return false;
    out = static_cast<int>(std::trunc(value));
    return true;
}

int ReadIntegerField(double value, const std::string& fileName, const std::string& field, int lo, int hi)
{
    const std::string problem = IntegerFieldProblem(value, lo, hi);
    if (!problem.empty())
        Refuse(fileName, field, FieldValueText(value), problem);
    return static_cast<int>(std::trunc(value));
}

int ReadIntegerFieldText(const std::string& text, const std::string& fileName, const std::string& field, int lo, int hi)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    // Trailing blanks and line ends are skipped, so "12 " passes, while "12 7" stops at the 7 and
    // is refused.
    while (end && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n'))
        ++end;
    if (end == begin || !end || *end != '\0')
        Refuse(fileName, field, "'" + text + "'", "is not a number");
    // strtod also accepts "nan", "inf" and overflowing numbers such as 1e999, which are refused
    // here.
    return ReadIntegerField(value, fileName, field, lo, hi);
}
