/*
 * Decides whether a field or a number of a column counts as missing. CMissingValueFilter picks one
 * rule object from the rule text at construction and passes its questions on to it.
 * ReadNumberField is the number test beneath the rules that read text: the list and single rules
 * go through CMissingRuleBlank::ParsesAsValue first and then compare the number with their own.
 */
#include "data/MissingValueFilter.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <strings.h>

#include "platform/NumberText.h"

namespace {
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string Trim(const std::string& text)
{
    std::size_t b = 0, e = text.size();
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}
} // namespace

// The form is checked by hand before the conversion, because from_chars would also take "inf" and
// "nan" and would stop quietly at the first character it cannot use.
bool ReadNumberField(std::string_view text, double& value)
{
    const std::string_view field = TrimField(text);
    const char* b = field.data();
    const char* e = b + field.size();
    // The form: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits].
    const char* p = b;
    if (p < e && (*p == '+' || *p == '-'))
        ++p;
    const char* number = (b < e && *b == '+') ? b + 1 : b; // from_chars takes no '+'
    // Digits on both sides of the point are counted together, so "5." and ".5" pass with one digit
    // each and "." fails with none.
    std::size_t digits = 0;
    while (p < e && IsDigit(*p))
        ++p, ++digits;
    if (p < e && *p == '.') {
        ++p;
        while (p < e && IsDigit(*p))
            ++p, ++digits;
    }
    if (digits == 0)
        return false;
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < e && (*p == '+' || *p == '-'))
            ++p;
        const char* exponent = p;
        while (p < e && IsDigit(*p))
            ++p;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (p == exponent)
            return false;
    }
    // Anything left over refuses the field: "1,5" stops at the comma after one digit.
    if (p != e)
        return false;
    double v = 0.0;
    const std::from_chars_result read = std::from_chars(number, e, v, std::chars_format::general);
    // from_chars leaves v unchanged when the number is out of range, so ScanDouble reads it again
    // to tell the two cases apart.
    if (read.ec == std::errc::result_out_of_range) {
        // Too large (not finite: missing) or too small (0 or a subnormal, a number).
        if (!ScanDouble(std::string(number, e), v))
            return false;
    } else if (read.ec != std::errc() || read.ptr != e) {
        return false;
    }
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool CMissingRuleBlank::ParsesAsValue(const std::string& text, double& value)
{
    return ReadNumberField(text, value);
}

bool CMissingRuleBlank::AcceptsText(const std::string& text) const
{
    double value;
    return ParsesAsValue(text, value);
}

// Pieces that are no numbers are skipped: "-9,,NA,-99" keeps -9 and -99.
CMissingRuleList::CMissingRuleList(const std::string& ruleText)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = ruleText.find(',', start);
        std::string piece = ruleText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double value;
        if (ReadNumberField(piece, value))
            m_values.push_back(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

// The comparison is exact, with no tolerance.
bool CMissingRuleList::AcceptsValue(double value) const
{
    for (double v : m_values)
        if (v == value)
            return false;
    return true;
}

bool CMissingRuleList::AcceptsText(const std::string& text) const
{
    double value;
    return CMissingRuleBlank::ParsesAsValue(text, value) && AcceptsValue(value);
}

CMissingRuleSingle::CMissingRuleSingle(const std::string& ruleText) : m_text(Trim(ruleText))
{
    double value;
    if (ReadNumberField(m_text, value))
        m_value = value;
}

bool CMissingRuleSingle::AcceptsValue(double value) const
{
    return !(m_value && *m_value == value);
}

// An empty rule text has neither a number nor a text to match, so just the number test is left.
bool CMissingRuleSingle::AcceptsText(const std::string& text) const
{
    if (!m_value && !m_text.empty() && ::strcasecmp(Trim(text).c_str(), m_text.c_str()) == 0)
        return false;
    double value;
    return CMissingRuleBlank::ParsesAsValue(text, value) && AcceptsValue(value);
}

// The two names are compared trimmed and come before the comma test, while m_ruleText keeps the
// text as it was given.
CMissingValueFilter::CMissingValueFilter(const std::string& ruleText) : m_ruleText(ruleText)
{
    std::string trimmed = Trim(ruleText);
    if (EqualsNoCase(trimmed, "<None>"))
        m_rule = std::make_shared<CMissingRuleNone>();
    else if (EqualsNoCase(trimmed, "<Blank>"))
        m_rule = std::make_shared<CMissingRuleBlank>();
    else if (ruleText.find(',') != std::string::npos)
        m_rule = std::make_shared<CMissingRuleList>(ruleText);
    else
        m_rule = std::make_shared<CMissingRuleSingle>(ruleText);
}
