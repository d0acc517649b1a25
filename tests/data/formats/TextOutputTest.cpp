// What the text layer writers share: their files, quoted fields, XML text and
// numbers printed in the "C" locale.
#include <gtest/gtest.h>

#include <filesystem>

#include <clocale>
#include <cstdio>

#include "data/StringUtil.h"
#include "data/formats/TextOutput.h"
#include "platform/NumberText.h"
#include "tests/support/TestFolder.h"
#include "tests/support/DecimalCommaLocale.h"

TEST(QuoteField, DoublesEmbeddedQuotes)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"R1C1", "\"R1C1\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteField(c.in), c.out) << c.in;
}

TEST(EscapeXml, EscapesMarkupAndKeepsTheTextValidUtf8)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a<b & c>d", "a&lt;b &amp; c&gt;d"},
        {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
        {"tab\there", "tab\there"},
        {std::string("bell\x07" "end"), "bellend"},             // not allowed in XML 1.0
        {"\xc3\xa4rger", "\xc3\xa4rger"},                      // UTF-8 kept
        {"\xe4rger", "\xc3\xa4rger"},                          // a Latin-1 byte becomes its character
        {"\xc3", "\xc3\x83"},                                  // a cut sequence is Latin-1 too
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},          // an encoded surrogate is no UTF-8
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},              // four bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeXml(c.in), c.out) << c.in;
}

TEST(CreateTextOutput, ReplacesTheExtensionAndEndsLinesWithCrLf)
{
    TestFolder dir;
    {
        CFileReplacement group;
        CTextFile file;
        CFileException error;
        ASSERT_TRUE(CreateTextOutput(file, group, dir / "layer.txt", ".bna", &error));
        file.WriteString("a\nb\n");
        FinishReplacement(group, [&] { file.Finish(); });
    }
    EXPECT_EQ(ReadFileBytes(dir / "layer.bna"), "a\r\nb\r\n");
    {
        // An existing file is replaced once the new one is finished, not before.
        CFileReplacement group;
        CTextFile file;
        ASSERT_TRUE(CreateTextOutput(file, group, dir / "layer", ".bna", nullptr));
        file.WriteString("c");
        file.Flush();
        EXPECT_EQ(ReadFileBytes(dir / "layer.bna"), "a\r\nb\r\n");
        FinishReplacement(group, [&] { file.Finish(); });
    }
    EXPECT_EQ(ReadFileBytes(dir / "layer.bna"), "c");
    {
        // A file never finished replaces nothing and leaves no temporary behind.
        CFileReplacement group;
        CTextFile file;
        ASSERT_TRUE(CreateTextOutput(file, group, dir / "layer", ".bna", nullptr));
        file.WriteString("lost");
    }
    EXPECT_EQ(ReadFileBytes(dir / "layer.bna"), "c");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    CFileReplacement group;
    CTextFile file;
    CFileException error;
    EXPECT_FALSE(CreateTextOutput(file, group, dir / "missing/layer", ".bna", &error));
    EXPECT_EQ(error.m_fileName, dir / "missing/layer.bna");
    EXPECT_NE(error.m_osError, 0);
    EXPECT_FALSE(CreateTextOutput(file, group, dir.Path() + "/", ".bna", &error));
    EXPECT_EQ(error.m_fileName, dir.Path() + "/.bna");
}

TEST(Format, PrintsNumbersInTheCLocaleWhateverTheProcessLocale)
{
    if (!PrepareDecimalCommaLocale() || !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma can be had";
    char check[16];
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    const std::string formatted = Format("%.1f,%.3f", 1.5, -2.25);
    char inside[16];
    {
        const CNumbersInCLocale numbers;
        std::snprintf(inside, sizeof inside, "%.1f", 1.5);
    }
    char after[16];
    std::snprintf(after, sizeof after, "%.1f", 1.5);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(check, "1,5"); // the locale was in force
    EXPECT_EQ(formatted, "1.5,-2.250");
    EXPECT_STREQ(inside, "1.5");
    EXPECT_STREQ(after, "1,5"); // and is back after the scope
}
