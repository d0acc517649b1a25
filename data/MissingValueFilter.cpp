#include "data/MissingValueFilter.h"

#include <cctype>
#include <strings.h>

#include "platform/NumberText.h"

namespace {
std::string Trim(const std::string& text)
{
    std::size_t b = 0, e = text.size();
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

bool CMissingRuleBlank::ParsesAsValue(const std::string& text, double& value)
{
    std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed == ".")
        return false;
    return ScanDouble(trimmed, value);
}

bool CMissingRuleBlank::AcceptsText(const std::string& text) const
{
    double value;
    return ParsesAsValue(text, value);
}

CMissingRuleList::CMissingRuleList(const std::string& ruleText)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = ruleText.find(',', start);
        std::string piece = ruleText.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double value;
        if (ScanDouble(piece, value))
            m_values.push_back(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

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
    if (ScanDouble(m_text, value))
        m_value = value;
}

bool CMissingRuleSingle::AcceptsValue(double value) const
{
    return !(m_value && *m_value == value);
}

bool CMissingRuleSingle::AcceptsText(const std::string& text) const
{
    if (!m_value && !m_text.empty() && ::strcasecmp(Trim(text).c_str(), m_text.c_str()) == 0)
        return false;
    double value;
    return CMissingRuleBlank::ParsesAsValue(text, value) && AcceptsValue(value);
}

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
