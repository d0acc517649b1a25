#include "platform/NumberText.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {
locale_t CLocale()
{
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

bool ParseDouble(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    double v = ::strtod_l(begin, &end, CLocale());
    if (end == begin)
        return false;
    while (*end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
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
