/*
 * Formats, trims, splits and compares strings. Both printf-style functions hand their arguments to
 * one shared formatter; FormatString then passes the result through TrimTrailingZeros, so only
 * zeros at the very end of the whole text can go.
 */
#include "data/StringUtil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "platform/NumberText.h"

namespace {
// Formats into a stack buffer first, and again into a string of the right size when n shows that
// the text did not fit: 255 characters still fit beside the terminator, 256 do not. A formatting
// error gives an empty string.
std::string VFormat(const char* format, va_list args)
{
    const CNumbersInCLocale numbers;
    va_list copy;
    // The first pass uses up the copy, leaving args unread for the second.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}
} // namespace

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = VFormat(format, args);
    va_end(args);
    return out;
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = VFormat(format, args);
    va_end(args);
    return TrimTrailingZeros(out);
}

std::string TrimTrailingZeros(const std::string& text)
{
    std::size_t end = text.size();
    std::size_t digits = end;
    while (digits > 0 && text[digits - 1] == '0')
        --digits;
    if (digits == end)
        return text;
    // Only zeros that follow a decimal point inside the same number go.
    std::size_t k = digits;
    // For "12.500", digits stops after the 5 and k moves back to just after the point, so "12.5"
    // is returned; for "100", k reaches 0 and nothing is cut.
    while (k > 0 && text[k - 1] >= '0' && text[k - 1] <= '9')
        --k;
    bool afterPoint = (k > 0 && text[k - 1] == '.') || (digits > 0 && text[digits - 1] == '.');
    if (!afterPoint)
        return text;
    return text.substr(0, digits);
}

int SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces)
{
    // An empty separator would match at start without moving it, and the loop would not end.
    if (separator.empty())
        return 0;
    int count = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find(separator, start);
        if (pos == std::string::npos)
            break;
        ++count;
        if (pos > start)
            pieces.push_back(text.substr(start, pos - start));
        start = pos + separator.size();
    }
    if (count > 0 && start < text.size())
        pieces.push_back(text.substr(start));
    return count;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
