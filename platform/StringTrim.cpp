/*
 * Trims and compares texts byte by byte, folding only ASCII letters, so results do not depend on
 * the locale.
 */
#include "platform/StringTrim.h"

#include <algorithm>

std::string TrimChars(const std::string& text, const char* set)
{
    const std::size_t first = text.find_first_not_of(set);
    if (first == std::string::npos)
        return std::string();
    // Some character outside the set exists here, so this search cannot fail.
    const std::size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return AsciiUpper(static_cast<unsigned char>(x)) == AsciiUpper(static_cast<unsigned char>(y));
    });
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& tail)
{
    // The size test must come first, or the subtraction would wrap.
    return text.size() >= tail.size() && EqualIgnoringCase(text.substr(text.size() - tail.size()), tail);
}
