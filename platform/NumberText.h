#pragma once
// Numbers read from text in the "C" locale, whatever the user's locale.
#include <string>

// Reads a double the way "%lf" does: leading blanks are skipped and the longest
// number at the start is taken (trailing text is ignored). False when no number
// starts the text.
bool ScanDouble(const char* text, double& value);
inline bool ScanDouble(const std::string& text, double& value) { return ScanDouble(text.c_str(), value); }

// Reads a whole field as a double: blanks around the number are allowed, any
// other trailing text makes it fail.
bool ParseDouble(const std::string& text, double& value);
