#pragma once
// The missing-value rule of a column, chosen by its rule text:
//   "<None>"            accepts everything;
//   "<Blank>"           rejects fields that are empty, "." or not a number
//                       (ReadNumberField);
//   a text with commas  rejects the listed numbers (and blank fields);
//   any other text      rejects that one value (and blank fields). When the
//                       text is not a number (such as "NA"), fields holding
//                       that text are rejected and numbers are accepted.
// The comparisons with "<None>" and "<Blank>" ignore letter case.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one rule by which every reader (text files, dBase fields, workbook
// cells, database fields) and every missing-value rule takes a field of text
// as a number: its whole text, blanks around it aside, is a decimal number
// (an optional sign, digits with an optional point and fraction or a point
// and a fraction, and an optional exponent) whose value is finite. Anything
// else is no number, and the field is missing: "12 Main St", "0x1A",
// "1e3 feet", "12.3456.789", "1,5", "inf", "nan", "1e999", "." and an empty
// field. Sets value only when it returns true.
bool ReadNumberField(std::string_view text, double& value);

// The white space around a field's text (blank, tab, the line breaks).
inline bool IsFieldBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The field's text without the white space around it.
inline std::string_view TrimField(std::string_view text)
{
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && IsFieldBlank(*b))
        ++b;
    while (e > b && IsFieldBlank(e[-1]))
        --e;
    return std::string_view(b, static_cast<std::size_t>(e - b));
}

class CMissingRule {
public:
    virtual ~CMissingRule() = default;
    virtual bool AcceptsValue(double value) const = 0;
    virtual bool AcceptsText(const std::string& text) const = 0;
};

class CMissingRuleNone : public CMissingRule {
public:
    bool AcceptsValue(double) const override { return true; }
    bool AcceptsText(const std::string&) const override { return true; }
};

class CMissingRuleBlank : public CMissingRule {
public:
    bool AcceptsValue(double) const override { return true; }
    bool AcceptsText(const std::string& text) const override;
    // The blank test shared by every rule that tests text: false for a field
    // that is no number by ReadNumberField (empty, ".", text, not finite).
    static bool ParsesAsValue(const std::string& text, double& value);
};

class CMissingRuleList : public CMissingRule {
public:
    explicit CMissingRuleList(const std::string& ruleText);
    bool AcceptsValue(double value) const override;
    bool AcceptsText(const std::string& text) const override;
    const std::vector<double>& Values() const { return m_values; }

private:
    std::vector<double> m_values;
};

class CMissingRuleSingle : public CMissingRule {
public:
    explicit CMissingRuleSingle(const std::string& ruleText);
    bool AcceptsValue(double value) const override;
    bool AcceptsText(const std::string& text) const override;

private:
    std::string m_text;            // trimmed rule text
    std::optional<double> m_value; // the rule's number, when the text is one
};

class CMissingValueFilter {
public:
    explicit CMissingValueFilter(const std::string& ruleText = "<None>");

    bool AcceptsValue(double value) const { return m_rule->AcceptsValue(value); }
    bool AcceptsText(const std::string& text) const { return m_rule->AcceptsText(text); }
    const std::string& GetRuleText() const { return m_ruleText; }
    const CMissingRule& GetRule() const { return *m_rule; }

private:
    std::string m_ruleText;
    std::shared_ptr<const CMissingRule> m_rule;
};
