#pragma once
// Numbers read from a file into an integer: checked before the conversion.
// A value that is not a number, not finite, or outside the field's range
// refuses the file (a conversion of such a value would be undefined).
#include <string>

// Why value cannot be an integer field in lo..hi: "is not a finite number",
// "is not a whole number" (only when whole is set) or "is out of range
// (lo to hi)"; empty when it can. Fractions are cut off otherwise, as the
// readers always have.
std::string IntegerFieldProblem(double value, long long lo, long long hi, bool whole = false);

// The value as an int in lo..hi (the fraction cut off) into out; false
// (out unchanged) when IntegerFieldProblem finds a problem.
bool ToIntegerField(double value, int lo, int hi, int& out);

// The value as an int in lo..hi (the fraction cut off); otherwise throws
// CArchiveException (generic) whose text names the file, the field and the
// reason: "'<file>': the <field> <value> is out of range (0 to 100)".
int ReadIntegerField(double value, const std::string& fileName, const std::string& field, int lo, int hi);
// As ReadIntegerField, for a field held as text: the text must read wholly
// as a number first ("is not a number" otherwise).
int ReadIntegerFieldText(const std::string& text, const std::string& fileName, const std::string& field, int lo, int hi);

// A value as the refusals show it: "nan", "inf", "-inf" or "%.15g".
std::string FieldValueText(double value);
