/*
 * Turns text into numbers through strtod_l and strtoll; a failed read leaves the caller's value
 * untouched. The double readers and the scope class share one "C" numeric locale, so a decimal
 * comma ends a number.
 */
#include "platform/NumberText.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {
locale_t CLocale()
{
    // Made once, at first use, and never freed, since a scope on any thread may have it installed.
    static locale_t c = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return c;
}
} // namespace

bool ScanDouble(const char* text, double& value)
{
    if (!text)
        return false;
    char* end = nullptr;
    double v = ::strtod_l(text, &end, CLocale());
    if (end == text)
        return false;
    value = v;
    return true;
}

bool ScanInteger(const std::string& text, long long& value)
{
    const char* start = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*start)))
        ++start;
    char* end = nullptr;
    // strtoll gives LLONG_MAX or LLONG_MIN for a number it cannot hold.
    const long long parsed = std::strtoll(start, &end, 10);
    if (end == start)
        return false;
    value = parsed;
    return true;
}

IntegerText ReadIntegerText(const std::string& text, long long& value)
{
    // Checked first because ScanInteger fails alike on blanks and on letters.
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        return IntegerText::Missing;
    return ScanInteger(text, value) ? IntegerText::Number : IntegerText::NoNumber;
}

bool ParseDouble(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    double v = ::strtod_l(begin, &end, CLocale());
    if (end == begin)
        return false;
    while (*end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    // Anything left after the blanks fails the read: "1.5 " gives 1.5, while "1,5" stops at the
    // comma.
    if (*end)
        return false;
    value = v;
    return true;
}

CNumbersInCLocale::CNumbersInCLocale() : m_previous(::uselocale(CLocale()))
{
}

CNumbersInCLocale::~CNumbersInCLocale()
{
    ::uselocale(static_cast<locale_t>(m_previous));
}
