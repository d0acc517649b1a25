// The text reader reads the common decimal fields itself (without the
// library and its locale) and hands every other field to the readers' one
// rule: a field that is one whole decimal number must read as the library
// reads it, bit for bit, whichever way it goes; any other field (text after
// the number, a hexadecimal number, an infinity) is missing (NaN).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/formats/TableSource.h"
#include "tests/support/TableTestUtil.h"

namespace {
// What the library (strtod in the "C" locale) reads from the field when it
// reads all of it (blanks aside) as a finite decimal number; NaN otherwise.
double LibraryValue(const std::string& field)
{
    const char* begin = field.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    while (*end == ' ')
        ++end;
    const bool decimal = field.find_first_of("xXiInN") == std::string::npos;
    if (end == begin || *end != '\0' || !decimal || !std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

// The value read for the field is the library's, bit for bit.
void ExpectLibraryValue(const std::string& field, double read)
{
    const double expected = LibraryValue(field);
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, &read, sizeof a);
    std::memcpy(&b, &expected, sizeof b);
    EXPECT_EQ(a, b) << "'" << field << "' read as " << read << ", the library reads " << expected;
}

std::string Digits(std::mt19937_64& rng, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char>('0' + rng() % 10);
    return text;
}

// Fields of every length around the reader's limits (19 digits, 2^53, eight
// digits at a time), with and without a point, signs, exponents and text
// after the number.
std::vector<std::string> Fields(int count)
{
    std::mt19937_64 rng(65);
    std::vector<std::string> fields = {"0",        "-0",       "0.0",       "-0.000",   "1.",        "9007199254740992",
                                       "9007199254740993",     "9007199254740991.5",    "12345678.12345678",
                                       "1234567890123456789",  "12345678901234567890",  "0.1",      "0.30000000000000004",
                                       "99999999999999999.99", "123abc",   "7.25.3",    "5-3",      "1e5",       "1E-3",
                                       "2.5e",     "0x1p4",    "12345678x", "+8",       "-inf",      "inf",
                                       "00000000000000000001", "0000000012345678", "-12345678.9"};
    for (int i = 0; i < count; ++i) {
        const int whole = 1 + static_cast<int>(rng() % 18);
        const int fraction = static_cast<int>(rng() % 12);
        std::string text = (rng() % 4 == 0 ? "-" : "") + Digits(rng, whole);
        if (fraction > 0 || rng() % 3 == 0)
            text += "." + Digits(rng, fraction);
        switch (rng() % 8) {
        case 0: text += "e" + std::to_string(static_cast<int>(rng() % 40) - 20); break;
        case 1: text += "kg"; break;
        default: break;
        }
        fields.push_back(text);
    }
    return fields;
}
} // namespace

TEST(TextNumberReading, FieldsReadAsTheLibraryReadsThem)
{
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    const std::vector<std::string> fields = Fields(20000);
    // Two columns, the field under test in the second; comma-separated and
    // blank-separated (the field then ends at the line's end or a blank).
    for (const char* sep : {",", " ", ";;"}) {
        std::string text = "a" + std::string(sep) + "b\n";
        for (const std::string& f : fields)
            text += "1" + std::string(sep) + f + "\n";
        TempDir dir;
        const std::string path = dir.Write("numbers.txt", text);
        CTextTableSource source(path, 1, 1);
        source.SetColumnFilter(0, 2, "<None>");
        source.SetColumnFilter(1, 2, "<None>");
        double values[2] = {0, 0};
        for (const std::string& f : fields) {
            ASSERT_EQ(source.ReadRecord(values, 0, 2, sep), 1) << f;
            ExpectLibraryValue(f, values[1]);
        }
        EXPECT_EQ(source.ReadRecord(values, 0, 2, sep), 0);
    }
}

// Hard cases for the reader's own decimal reading, each with more of the
// line behind it (so that the reader looks at whole words of eight bytes):
// digit runs of every length up to 20 on both sides of the point, values
// next to 2^53 (above it the library reads), quotients that lie next to a
// halfway point between two doubles, and the bytes just below '0' and above
// '9' (and others no ASCII digit) right after a digit.
TEST(TextNumberReading, HardCasesFollowedByMoreFieldsReadAsTheLibraryReadsThem)
{
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::vector<std::string> fields = {"9007199254740991", "9007199254740992", "9007199254740993", "-9007199254740993",
        "900719925474099.3", "90071992547409.93", "4503599627370495.5", "4503599627370496.5", "0.000000000000000001",
        "1.000000000000000001", "0.1", "0.2", "0.3", "2.675", "1.005", "1.015", "0.035", "8.5899345920", "5e-324",
        "1.7976931348623157", "123456789012345678", "1234567890123456789", "12345678901234567890",
        "0.30000000000000004", "3.1415926535897932", "2.2250738585072014", "12:30", "7/8", "12345678:9", "1234567/",
        "123456789/1", "5\xC2\xB0", "3\xCA", "9\xFF", "00000000", "000000000", "0000000000000000000.5", "-0.0000001",
        "99999999.99999999", "1.2.3", "8.", "-8."};
    std::mt19937_64 rng(79);
    for (int whole = 1; whole <= 20; ++whole)
        for (int fraction = 0; fraction <= 20; fraction += 1 + fraction / 4)
            for (int k = 0; k < 3; ++k) {
                std::string text = (k == 1 ? "-" : "") + Digits(rng, whole);
                if (fraction > 0)
                    text += "." + Digits(rng, fraction);
                fields.push_back(text);
            }
    for (const char* sep : {",", " "}) {
        std::string text = "a" + std::string(sep) + "b" + std::string(sep) + "c\n";
        for (const std::string& f : fields)
            text += "1" + std::string(sep) + f + std::string(sep) + "12345678.25\n";
        TempDir dir;
        const std::string path = dir.Write("hard.txt", text);
        CTextTableSource source(path, 1, 1);
        for (int c = 0; c < 3; ++c)
            source.SetColumnFilter(c, 3, "<None>");
        double values[3] = {0, 0, 0};
        for (const std::string& f : fields) {
            ASSERT_EQ(source.ReadRecord(values, 0, 3, sep), 1) << f;
            ExpectLibraryValue(f, values[1]);
            ASSERT_EQ(values[2], 12345678.25) << f;
        }
    }
}

TEST(TextNumberReading, TheBlankRuleTestsTheNumberReadInPlace)
{
    // "<Blank>" skips a field that holds no number, whichever way it is read.
    TempDir dir;
    const std::string path = dir.Write("rule.csv", "x,y\n1,2\n,3\n4.5,6\n-,7\n8,9.25\n");
    CTextTableSource source(path, 1, 1);
    source.SetColumnFilter(0, 2, "<Blank>");
    source.SetColumnFilter(1, 2, "<Blank>");
    double v[2];
    std::vector<double> xs;
    while (source.ReadRecord(v, 0, 2, ","))
        xs.push_back(v[0]);
    EXPECT_EQ(xs, (std::vector<double>{1, 4.5, 8}));
    EXPECT_EQ(source.GetSkippedRecordCount(), 2);
    EXPECT_EQ(source.GetSkippedRecordLines(), (std::vector<long>{3, 5}));
}
