#pragma once
// Small string helpers used by reports and path handling.
#include <string>
#include <vector>

#include "platform/StringTrim.h"

// printf-style formatting ("C" numbers), with the trailing zeros of the
// decimals removed (TrimTrailingZeros).
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Plain printf-style formatting into a std::string, numbers in the "C"
// locale whatever the locale of the process.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Removes the zeros that end the decimals of a number at the end of the text:
// "0.500000" gives "0.5", "0.000000" gives "0." (the point stays), while text
// without a decimal point, such as "100", is left as it is.
std::string TrimTrailingZeros(const std::string& text);

// Whether the texts are equal but for the case of ASCII letters.
bool EqualsIgnoringCase(const std::string& a, const std::string& b);

// Appends the non-empty pieces of the text between occurrences of the
// separator and returns the number of separators found ("a,,b" at "," gives
// 2 and appends "a" and "b"; a text without the separator returns 0 and
// appends nothing).
int SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces);
