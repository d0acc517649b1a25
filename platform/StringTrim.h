#pragma once
// Trimming a text: the characters of a set taken off both ends; comparing
// names without regard to case.
#include <string>

// The text without the characters of `set` at its start and its end.
std::string TrimChars(const std::string& text, const char* set);
// The text without blanks, tabs, carriage returns and line feeds at its ends.
inline std::string TrimWhitespace(const std::string& text)
{
    return TrimChars(text, " \t\r\n");
}
// The text without blanks and tabs at its ends.
inline std::string TrimSpaces(const std::string& text)
{
    return TrimChars(text, " \t");
}
// An ASCII letter in upper case; any other byte as it is (whatever the locale).
inline unsigned char AsciiUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
// Two names equal but for the case of their letters A-Z.
bool EqualIgnoringCase(const std::string& a, const std::string& b);
// Whether the text ends with the tail, but for the case of its letters A-Z.
bool EndsWithIgnoringCase(const std::string& text, const std::string& tail);
