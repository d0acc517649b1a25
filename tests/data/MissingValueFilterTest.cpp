/*
 * Checks how a rule text decides which field texts and numbers count as missing, and how a bare
 * point source behaves. A CMissingValueFilter turns its rule text into one of several rule
 * objects, and AcceptsText and AcceptsValue then answer true for data to keep. The last test reads
 * from a plain CPointSource, which signals its end by an exception and not by a return value.
 */
#include <gtest/gtest.h>

#include "data/MissingValueFilter.h"
#include "data/PointSource.h"

// Listed numbers are compared as values, so "9.0" is refused by "7,9". Entries that are no numbers
// drop out of a list, and "," leaves an empty list that still accepts 5.
TEST(CMissingValueFilter, RulesOnTextAndNumbers)
{
    struct Case {
        const char* rule;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"<None>", "", true},      {"<none>", ".", true},     {"<NONE>", "abc", true},
        {"<Blank>", "", false},    {"<blank>", "  ", false},  {"<Blank>", ".", false},
        {"<Blank>", "x1", false},  {"<Blank>", "0", true},    {"<Blank>", " 12.5 ", true},
        {"7,9", "7", false},       {"7,9", "9.0", false},     {"7,9", "8", true},
        {"7,9", ".", false},       {"7,9", "", false},        {"7, x, 9", "9", false},
        {",", "5", true},          {"-99", "-99", false},     {"-99", "-98", true},
        {"-99", ".", false},       {"-99", "0", true},        {"NA", "NA", false},
        {"NA", "na", false},       {"NA", " NA ", false},     {"NA", "0", true},
        {"NA", "12", true},        {"NA", "", false},         {"0", "0", false},
        {"0", "1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMissingValueFilter(c.rule).AcceptsText(c.text), c.accepted) << "rule '" << c.rule << "' text '" << c.text << "'";
}

// "NA" is not taken for the number 0: the value 0 passes under it but not under the rule "0".
TEST(CMissingValueFilter, RulesOnValues)
{
    struct Case {
        const char* rule;
        double value;
        bool accepted;
    };
    const Case cases[] = {
        {"<None>", 0, true}, {"<Blank>", 0, true}, {"7,9", 7, false}, {"7,9", 9, false}, {"7,9", 7.5, true},
        {"-99", -99, false}, {"-99", 99, true},    {"NA", 0, true},   {"NA", -99, true}, {"0", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMissingValueFilter(c.rule).AcceptsValue(c.value), c.accepted) << c.rule << " " << c.value;
}

TEST(CMissingValueFilter, ChoosesTheRuleKind)
{
    EXPECT_NE(dynamic_cast<const CMissingRuleNone*>(&CMissingValueFilter("<None>").GetRule()), nullptr);
    EXPECT_NE(dynamic_cast<const CMissingRuleBlank*>(&CMissingValueFilter("<BLANK>").GetRule()), nullptr);
    // A named filter, because the rule pointer taken from it is used in later statements; a
    // temporary would be gone by then.
    const CMissingValueFilter list("1, 2,abc,3");
    auto* rule = dynamic_cast<const CMissingRuleList*>(&list.GetRule());
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->Values(), (std::vector<double>{1, 2, 3}));
    EXPECT_NE(dynamic_cast<const CMissingRuleSingle*>(&CMissingValueFilter("-1").GetRule()), nullptr);
}

TEST(CPointSource, APlainSourceIsEmpty)
{
    CPointSource source(1, 0, 2, 3);
    double x, y, i, w, t;
    try {
        source.Next(x, y, i, w, t);
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    EXPECT_EQ(source.m_coordinateCode, 1);
    EXPECT_EQ(source.m_timeUnit, 3);
    EXPECT_EQ(source.m_hasXY + source.m_hasWeight + source.m_hasTime, 0);
}
