#pragma once
// Numbers read from and printed to text in the "C" locale, whatever the
// user's locale.
#include <string>

// Reads a double the way "%lf" does: leading blanks are skipped and the longest
// number at the start is taken (trailing text is ignored). False when no number
// starts the text.
bool ScanDouble(const char* text, double& value);
inline bool ScanDouble(const std::string& text, double& value) { return ScanDouble(text.c_str(), value); }

// Reads an integer the way "%lld" does: leading blanks, a sign and digits;
// what follows is ignored. A number beyond what a long long holds reads as
// the nearer of its ends (it lies outside any range a caller checks). False
// when no number starts the text.
bool ScanInteger(const std::string& text, long long& value);

// What a parameter's text holds when an integer is read from it: nothing (no
// text, or blanks only), text that starts with no number, or a number
// (ScanInteger's).
enum class IntegerText { Missing, NoNumber, Number };
IntegerText ReadIntegerText(const std::string& text, long long& value);

// Reads a whole field as a double: blanks around the number are allowed, any
// other trailing text makes it fail.
bool ParseDouble(const std::string& text, double& value);

// While it lives, the calling thread formats and reads numbers in the "C"
// locale (printf's "%f" gives a decimal point even where the process runs
// under a decimal-comma locale); the thread's previous locale comes back at
// the end of the scope. Other threads are not affected.
class CNumbersInCLocale {
public:
    CNumbersInCLocale();
    ~CNumbersInCLocale();
    CNumbersInCLocale(const CNumbersInCLocale&) = delete;
    CNumbersInCLocale& operator=(const CNumbersInCLocale&) = delete;

private:
    void* m_previous; // the thread's locale_t before the scope
};
