// Regression data files: conversion from text, blocks, dumps, missing checks,
// and the data loop. Reference bytes: tools/verify/mle_data_reference.py.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <type_traits>

#include "DataSupport.h"
#include "TestSupport.h"
#include "mle/DataLoop.h"
#include "mle/RegFile.h"
#include "mle/Stats.h"

using namespace MLE;
using namespace MLETest;

namespace {

// Checks how regression data sets are made, read and looped over. Text goes through
// ASCIItoRegFile, or values go through RegFile, RegFileWriter or a DataLoop, and the result is
// compared as bytes or exact floats on disk. A data set is an .rdt file of bare floats beside an
// .rhd header holding names and counts; MissCheck adds an .rms file of flags. Tests keep their
// files in their own TestFolder, but the captured stdout and the SetBufferRows setting are shared
// by the process and must be put back. Miss is the missing code narrowed to float, so it compares
// exactly with stored values.
const float Miss = static_cast<float>(MissingValue());

// Returns what f prints. GoogleTest allows one stdout capture at a time, so f must not start a
// capture itself, and the capture has to end on both ways out.
std::string StdoutOf(const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        // The text is dropped, but the call is needed: it ends the capture before the exception
        // travels on. Left open, the capture would make the next CaptureStdout abort the run.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

TEST(MleRegFile, FreeFormatConversion)
{
    TestFolder dir;
    WriteText(dir("t.txt"), "1 2 3\n4 5\n6 7");
    // The -1 selects blank-separated tokens without regard to line ends; 0 or a positive record
    // length selects fixed columns. The return value counts values, not observations, hence 7 and
    // not 2.
    EXPECT_EQ(ASCIItoRegFile(dir("t.txt"), dir("d"), "A,B,C", -1, 500), 7);
    EXPECT_EQ(HexOf(ReadBytes(dir("d.rdt"))), "0000803f0000004000004040000080400000a0400000c0400000e040");
    RegFile r(dir("d"), 10);
    EXPECT_EQ(r.GetVars(), 3);
    // Seven values over three names make two whole observations. The seventh value still stands in
    // the .rdt file, which holds 7 floats or 28 bytes, but the header does not count it.
    EXPECT_EQ(r.GetObs(), 2);
    EXPECT_EQ(r.GetNames(), "A,B,C");
    EXPECT_FALSE(r.GetMissCheckFlag());
    // No .rms file exists until MissCheck has run, in step with the false flag in the header.
    EXPECT_FALSE(std::filesystem::exists(dir("d.rms")));
    // Rows per write smaller than the data: the same file.
    ASCIItoRegFile(dir("t.txt"), dir("e"), "A,B,C", -1, 1);
    EXPECT_EQ(ReadBytes(dir("e.rdt")), ReadBytes(dir("d.rdt")));
    // The header of A,B with 5 observations: 24 bytes.
    WriteText(dir("ab.txt"), "1 2\n3 4\n5 6\n7 8\n9 10\n");
    ASCIItoRegFile(dir("ab.txt"), dir("ab"), "A,B", -1, 500);
    EXPECT_EQ(HexOf(ReadBytes(dir("ab.rhd"))), "0400000010000000412c4203000000020000000500000000");
    std::ostringstream os;
    os << RegFile(dir("ab"), 2);
    EXPECT_EQ(os.str(), "\nRegFile Name: " + dir("ab") +
                            "\nVariable Names: \nA,B\nNumber of Variables: 2\nNumber of Observations: 5\n\n");
}

TEST(MleRegFile, NumberTokens)
{
    // The two expectations are separate because they can disagree: a lone sign passes
    // IsNumberToken yet is stored as missing. Numbers out of range are not missing either: 1e50
    // becomes infinity and 1e-50 becomes 0.
    struct Case {
        const char* token;
        bool number;
        float stored;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {"-3", true, -3.0f},
        {".5", true, 0.5f},
        {"1e5", true, 100000.0f},
        {"+2", true, 2.0f},
        {"1e-5", true, 9.999999747378752e-06f},
        {"2E+3", true, 2000.0f},
        {"0.1", true, 0.10000000149011612f},
        {"1.", true, 1.0f},
        {"3.4028235e38", true, 3.4028234663852886e+38f},
        {"1e-50", true, 0.0f},
        {"1e50", true, inf},
        {"abc", false, Miss},
        {".", false, Miss},
        {"1.2.3", false, Miss},
        {"1e5e2", false, Miss},
        {"1-2", false, Miss},
        {"--1", false, Miss},
        {"-", true, Miss},
        {"+", true, Miss},
        {"NaN", false, Miss},
        {"0x10", false, Miss},
        {"12,5", false, Miss},
    };
    TestFolder dir;
    std::string text;
    for (const Case& c : cases) {
        EXPECT_EQ(IsNumberToken(c.token), c.number) << c.token;
        text += std::string(c.token) + "\n";
    }
    // A token over 79 characters is missing; one of 79 is read.
    text += std::string(80, '1') + "\n" + std::string(78, '0') + "7\n";
    WriteText(dir("t.txt"), text);
    // Three rows per write against 24 tokens, so the values have to survive the change from one
    // block to the next.
    ASCIItoRegFile(dir("t.txt"), dir("d"), "X", -1, 3);
    const std::vector<float> v = Floats(dir("d.rdt"));
    // An ASSERT, because the loop below indexes v by case number; a token dropped or split would
    // also shift each later value onto the wrong case.
    ASSERT_EQ(v.size(), cases.size() + 2);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(v[i], cases[i].stored) << cases[i].token;
    EXPECT_EQ(v[cases.size()], Miss);
    // Leading zeros count towards the length: 78 zeros and a 7 make 79 characters, which are still
    // read, as 7.
    EXPECT_EQ(v[cases.size() + 1], 7.0f);
}

// The conversion reads the common tokens itself: every value stored must be
// the float the library reads from the token, bit for bit. Hard cases:
// decimals of up to 16 digits whose nearest double lies exactly halfway
// between two floats (the float then depends on which side of halfway the
// decimal lies), values near 2^53 and 2^24, powers of ten at the ends of
// the exact range, and the numbers as the work files write them ("%.9g")
// over many magnitudes.
TEST(MleRegFile, CommonTokensReadAsTheLibraryReadsFloats)
{
    // 16777217 is 2^24 + 1. Floats are 2 apart there, so it lies halfway between 16777216 and
    // 16777218, and ties go to the even one, 16777216. No token starts with a plus sign, since
    // std::from_chars, the yardstick below, does not accept one.
    std::vector<std::string> tokens = {"1.000000536441803", "1.000001847743988", "-1.000002682209015",
        "1.000002920627594", "1.000000536441804", "1.000001847743987", "1.000000178813934326", "1.000000178813934327",
        "1.000000059604644775", "1.000000059604644776", "-1.000000178813934326", "16777217", "16777217.0", "16777219",
        "-16777219", "9007199254740993", "9007199254740992", "9007199254740991", "1e22", "1e23", "1e-22", "1e-23",
        "4.5e-30", "9.99e29", "1.0000001e30", "1.0000001e-30", "0.1", "0.3", "-0.0", "0", "0e5", "123456789e-17",
        "1234567890123456789", "12345678901234567890", "3.40282347e38", "1.17549435e-38", "7.038531e-26", "8.589973e9",
        "2.2250738585072014e-308", "33554431", "33554433", "1.5e+05", "1.5E-05", "1e", "2.e3", "5.", "-5."};
    // A fixed seed keeps the tokens the same from run to run, so a failure can be repeated.
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    for (int k = 0; k < 20000; ++k) {
        // Odd k gives negative values, and the exponent runs from -30 to 30. The remainder is cast
        // to int before 30 is taken off; in the generator's unsigned type a small remainder would
        // wrap to a huge number.
        const double x = (k % 2 ? -1.0 : 1.0) * mantissa(rng) * std::pow(10.0, static_cast<int>(rng() % 61) - 30);
        char text[64];
        // std::to_chars writes no terminating null, so the string is built from the start of the
        // buffer and the returned end pointer.
        tokens.emplace_back(text, std::to_chars(text, text + sizeof text, x, std::chars_format::general, 9).ptr);
        // Every fourth value is added again with 17 digits, enough to identify a double exactly,
        // so long decimals are read as well as the nine-digit form.
        if (k % 4 == 0)
            tokens.emplace_back(text, std::to_chars(text, text + sizeof text, x, std::chars_format::general, 17).ptr);
    }
    TestFolder dir;
    std::string text;
    for (const std::string& t : tokens)
        text += t + "\n";
    WriteText(dir("t.txt"), text);
    ASCIItoRegFile(dir("t.txt"), dir("d"), "X", -1, 500);
    const std::vector<float> v = Floats(dir("d.rdt"));
    ASSERT_EQ(v.size(), tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        float expected = 0.0f;
        // from_chars stops at the first character it cannot use and still succeeds: for "1e" it
        // yields 1, so the conversion must store 1 for that token too.
        const auto res = std::from_chars(t.data(), t.data() + t.size(), expected, std::chars_format::general);
        if (res.ec != std::errc())
            continue; // beyond a float's range: NumberTokens has those
        // The bits are compared because == would let -0.0 pass for 0.0.
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, &v[i], sizeof a);
        std::memcpy(&b, &expected, sizeof b);
        ASSERT_EQ(a, b) << "'" << t << "' stored as " << v[i] << ", the library reads " << expected;
    }
}

// Values written as "%.9g" work text and converted, against the float the
// work data set stores for them without the text: the same bits, for values
// beside the points halfway between floats, at powers of ten, at the ends
// of the range the text's reading takes without the library, and a sweep.
TEST(MleRegFile, WorkTextFloatIsTheTextsFloat)
{
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 1e-30, 1e30, -1e30, 9.99999999e29, 1.00000001e30,
        1.0000000000000002e30, 9.999999999999999e-31, 1e-31, 1e31, 1e-38, 1.17549435e-38, 1e-45, 1e-50, 3.4028234e38,
        3.4028236e38, 1e39, -1e300, 5e-324, 9.9999999995, 9.99999999949, 999999999.5, 0.99999999995, 1e22, 1e23,
        123456.789, 4503599627370497.0, 16777217.0, 16777217.000000002, 33554433.0, std::nan(""),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    std::mt19937_64 rng(79);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    for (int k = 0; k < 60000; ++k) {
        // A float, the points halfway to its neighbours, and values a few
        // units of the ninth digit (or of the double) beside them.
        const double x = (k % 2 ? -1.0 : 1.0) * mantissa(rng) * std::pow(10.0, static_cast<int>(rng() % 71) - 35);
        // The nearest float to |x|. Magnitudes lie between 1e-35 and 1e36, so f is a normal float
        // and its upper neighbour is finite.
        const auto f = static_cast<float>(std::fabs(x));
        // A float has 24 significant bits and a midpoint between neighbours needs one more, so a
        // double holds both midpoints exactly.
        const double halves[] = {0.5 * (double(f) + double(std::nextafter(f, 0.0f))),
            0.5 * (double(f) + double(std::nextafter(f, std::numeric_limits<float>::infinity())))};
        // k settles sign and side together: even k gives positive values around the lower
        // midpoint, odd k negative values around the upper one.
        const double h = halves[k % 2];
        const double sign = x < 0 ? -1.0 : 1.0;
        values.push_back(x);
        values.push_back(sign * h);
        // One double step towards zero and, on the next line, one away from it. These differ from
        // the midpoint far below the ninth digit, so the text form rounds them where the double
        // itself does not.
        values.push_back(sign * std::nextafter(h, 0.0));
        values.push_back(sign * std::nextafter(h, 1e300));
        // Moves the value by about the ninth significant digit. For h = 1.5 the step is 1.5e-9 to
        // 1.35e-8, while the ninth digit of the text is worth 1e-8, so the printed decimal may or
        // may not change.
        const double digit = h * 1e-9 * static_cast<double>(1 + rng() % 9);
        values.push_back(sign * (h + digit));
        values.push_back(sign * (h - digit));
    }
    TestFolder dir;
    std::string text;
    for (const double v : values) {
        char t[64];
        // The general format with precision 9 is specified to give what "%.9g" gives in the C
        // locale, so this is the work text without the cost of printf.
        text.append(t, std::to_chars(t, t + sizeof t, v, std::chars_format::general, 9).ptr);
        text += '\n';
    }
    WriteText(dir("t.txt"), text);
    ASCIItoRegFile(dir("t.txt"), dir("d"), "X", -1, 500);
    const std::vector<float> stored = Floats(dir("d.rdt"));
    ASSERT_EQ(stored.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // The shortcut has to round twice as the text does, first to nine digits and then to
        // float. A plain cast from double rounds once and can land on the other neighbour near a
        // midpoint.
        const float direct = WorkTextFloat(values[i]);
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, &stored[i], sizeof a);
        std::memcpy(&b, &direct, sizeof b);
        ASSERT_EQ(a, b) << i << ": " << values[i] << " stored through the text as " << stored[i] << ", directly "
                        << direct;
    }
    // A writer left unfinished leaves nothing; a finished one the same files as the conversion.
    {
        // The braces matter: the writer has to be destroyed before the checks below, as its end
        // without Finish is what must leave neither u.rdt.part nor u.rdt.
        RegFileWriter unfinished(dir("u"));
        unfinished.Write(stored.data(), 3);
    }
    EXPECT_FALSE(std::filesystem::exists(dir("u.rdt.part")));
    EXPECT_FALSE(std::filesystem::exists(dir("u.rdt")));
    RegFileWriter writer(dir("w"));
    writer.Write(stored.data(), stored.size());
    // Finish takes the variable names and returns the number of values. With the single name X,
    // that equals the number of observations.
    EXPECT_EQ(writer.Finish("X"), static_cast<long>(stored.size()));
    EXPECT_EQ(ReadBytes(dir("w.rdt")), ReadBytes(dir("d.rdt")));
    EXPECT_EQ(ReadBytes(dir("w.rhd")).size(), ReadBytes(dir("d.rhd")).size());
    EXPECT_EQ(RegFile(dir("w"), 10).GetObs(), RegFile(dir("d"), 10).GetObs());
}

TEST(MleRegFile, LongTokenAcrossChunks)
{
    // A file larger than the reader's chunk, with a long token at the boundary.
    TestFolder dir;
    // The token starts at byte 1048570, so its first six digits end exactly at byte 2^20 and the
    // other six follow it. Cut there, it would be stored as 123456 and 789012, giving three values
    // instead of two.
    std::string text(1048570, ' ');
    text += "123456789012 5\n";
    WriteText(dir("t.txt"), text);
    ASCIItoRegFile(dir("t.txt"), dir("d"), "X", -1, 500);
    const std::vector<float> v = Floats(dir("d.rdt"));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], 123456789012.0f);
    EXPECT_EQ(v[1], 5.0f);
}

TEST(MleRegFile, FixedColumns)
{
    TestFolder dir;
    // Record length 0: the first line's 10 characters; the 15-character line
    // is read as two records; a blank field is missing.
    WriteText(dir("f.txt"), "  1  2    \n  3       \n  4  5    67890\n");
    // Four records of two fields make 8 values. The last line is cut after ten characters, so its
    // second record is "67890": A takes columns 1 to 3, 678, and B what is left of 4 to 6, 90.
    EXPECT_EQ(ASCIItoRegFile(dir("f.txt"), dir("f"), "A 1-3, B 4 6", 0, 500), 8);
    EXPECT_EQ(Floats(dir("f.rdt")), (std::vector<float>{1, 2, 3, Miss, 4, 5, 678, 90}));
    RegFile r(dir("f"), 4);
    EXPECT_EQ(r.GetNames(), "A,B");
    EXPECT_EQ(r.GetObs(), 4);
    // A record length given includes the line end; a start column alone is width 1;
    // a field beyond the end of its line is missing; a field over 63 wide is missing.
    WriteText(dir("g.txt"), "12345\n9\n");
    ASCIItoRegFile(dir("g.txt"), dir("g"), "A 2 B 4-5 C 5 70 D 3-3", 6, 2);
    // Record one is "12345" and its line end, 6 characters. A is column 2, B columns 4 and 5, and
    // C, columns 5 to 70, is 66 wide and so missing. D goes back to column 3, so fields may
    // overlap and come in any order.
    EXPECT_EQ(Floats(dir("g.rdt")), (std::vector<float>{2, 45, Miss, 3, Miss, Miss, Miss, Miss}));
    CheckErrorTable({
        {"begins with number", [&] { return ReportOf<RegFileError>([&] { ASCIItoRegFile(dir("f.txt"), dir("x"), "1 A 2", 0, 5); }); },
         "\nRegFileError: ASCIItoRegFile: std::string must begin with variable name\n"},
        {"name after name", [&] { return ReportOf<RegFileError>([&] { ASCIItoRegFile(dir("f.txt"), dir("x"), "A B 1 2", 0, 5); }); },
         "\nRegFileError: ASCIItoRegFile: need variable position\n"},
        {"name at end", [&] { return ReportOf<RegFileError>([&] { ASCIItoRegFile(dir("f.txt"), dir("x"), "A 1 2 B", 0, 5); }); },
         "\nRegFileError: ASCIItoRegFile: need variable position\n"},
        {"start col", [&] { return ReportOf<RegFileError>([&] { ASCIItoRegFile(dir("f.txt"), dir("x"), "A *1 2", 0, 5); }); },
         "\nRegFileError: ASCIItoRegFile: cannot read start col\n"},
        {"end col", [&] { return ReportOf<RegFileError>([&] { ASCIItoRegFile(dir("f.txt"), dir("x"), "A 1 *2", 0, 5); }); },
         "\nRegFileError: ASCIItoRegFile: cannot read end col\n"},
        {"end before start", [&] { return ReportOf<RegFileError>([&] { ASCIItoRegFile(dir("f.txt"), dir("x"), "A 3 2", 0, 5); }); },
         "\nRegFileError: ASCIItoRegFile: endcol must follow start\n"},
        {"third number", [&] { return ReportOf<RegFileError>([&] { ASCIItoRegFile(dir("f.txt"), dir("x"), "A 1 2 3", 0, 5); }); },
         "\nRegFileError: ASCIItoRegFile: TokenCount overwritten\n"},
        {"no infile", [&] { return ReportOf<RegFileError>([&] { ASCIItoRegFile(dir("none.txt"), dir("x"), "A", -1, 5); }); },
         "\nRegFileError: cannot open infile\n"},
        {"no outfile", [&] { return ReportOf<RegFileError>([&] { ASCIItoRegFile(dir("f.txt"), dir("no/x"), "A", -1, 5); }); },
         "\nRegFileError: cannot open outfile\n"},
    });
    // A failed conversion leaves no files behind.
    EXPECT_FALSE(std::filesystem::exists(dir("x.rdt")));
    // The failed calls above share the name x, so a file left by one of them would show here.
    EXPECT_FALSE(std::filesystem::exists(dir("x.rhd")));
    EXPECT_FALSE(std::filesystem::exists(dir("x.rdt.part")));
}

TEST(MleRegFile, OpeningErrors)
{
    TestFolder dir;
    WriteText(dir("t.txt"), "1 2\n");
    ASCIItoRegFile(dir("t.txt"), dir("d"), "A,B", -1, 5);
    // A saved Vector under a header's name: the file opens, so loading gets as far as the type
    // check and fails there instead of at opening.
    Vec({1}).Save(dir("v.rhd"));
    // Copies the header alone, so that it loads and the missing .rdt file is the first thing to go
    // wrong.
    std::filesystem::copy_file(dir("d.rhd"), dir("nodata.rhd"));
    CheckErrorTable({
        {"no header", [&] { return ReportOf<PersistError>([&] { RegFile r(dir("none"), 5); }); },
         "\nPersistError: Load: cannot open the input file\n"},
        {"wrong header", [&] { return ReportOf<DepotError>([&] { RegFile r(dir("v"), 5); }); },
         "\nDepotError: Read: attempt to read wrong object type\n"},
        {"no data", [&] { return ReportOf<RegFileError>([&] { RegFile r(dir("nodata"), 5); }); },
         "\nRegFileError: RegFile: cannot open the data file\n"},
        {"buffer rows 0", [&] { return ReportOf<RangeError>([&] { RegFile r(dir("d"), 0); }); },
         "\nRangeError: Value 0, Bound 1 : FltMatrix(size_t aRows, size_t aCols),(aRows < 1)\n"},
        {"write mode", [&] { return ReportOf<RegFileError>([&] { RegFile r(dir("no/w"), "wb", "A", 0); }); },
         "\nRegFileError: RegFile: cannot open the data file\n"},
        {"change mode", [&] { return ReportOf<RegFileError>([&] { RegFile r(dir("no/w"), "NoDataAccess", "A", 0); r.ChangeMode("rb"); }); },
         "\nRegFileError: ChangeMode: cannot reopen data file (mode?)\n"},
        {"WriteToFile", [&] { return ReportOf<RegFileError>([&] {
             RegFile w(dir("w"), "wb", "A,B", 3);
             // The buffer has two rows, so asking WriteToFile for three must be refused before
             // anything reaches the disk.
             w.SetBuffer(2, 2);
             w.WriteToFile(3);
         }); },
         "\nRegFileError: WriteToFile: exceeded number of buffer rows\n"},
        {"ToASCIIfile describing", [&] { return ReportOf<RegFileError>([&] { RegFile w(dir("q"), "x", "A", 0); w.ToASCIIfile(dir("q.txt"), -1, 5, 3); }); },
         "\nRegFileError: ToASCIIfile: Construct RegFile from a disk file.\n"},
        {"ViewFile describing", [&] { return ReportOf<RegFileError>([&] { RegFile w(dir("q"), "x", "A", 0); w.ViewFile(-1, 5, 3); }); },
         "\nRegFileError: ViewFile: Construct RegFile from a disk file.\n"},
        {"rms missing", [&] { return ReportOf<RegFileError>([&] {
             RegFile h(dir("d"), 5);
             h.MissCheck("A");
             // MissCheck has recorded its flag in the header, so opening d again now demands
             // d.rms. Removing that file makes d unusable, which is why this case stands last in
             // the table.
             std::filesystem::remove(dir("d.rms"));
             RegFile again(dir("d"), 5);
         }); },
         "\nRegFileError: RegFile: cannot open the missing check file\n"},
    });
    // The failed WriteToFile wrote nothing, and a data file whose header was
    // never saved is not left behind.
    EXPECT_FALSE(std::filesystem::exists(dir("w.rdt")));
    // The describing constructor: counts of the list.
    RegFile empty(dir("e"), "NoDataAccess", "", 4);
    // An empty name list counts as no variables, not as one variable with an empty name.
    EXPECT_EQ(empty.GetVars(), 0);
    EXPECT_EQ(empty.GetObs(), 4);
    EXPECT_EQ(RegFile(dir("e"), "NoDataAccess", "A,B,C", 0).GetVars(), 3);
}

TEST(MleRegFile, WritingAndBlocks)
{
    TestFolder dir;
    {
        RegFile w(dir("w"), "wb", "A,B", 5);
        w.SetBuffer(2, 2);
        for (int block = 0; block < 2; ++block) {
            w.SetRow(Vec({block * 4 + 1.0, block * 4 + 2.0}), 1);
            w.SetRow(Vec({block * 4 + 3.0, block * 4 + 4.0}), 2);
            // The return value counts floats, not rows: two rows of two variables give 4. The two
            // passes write 1 to 4 and then 5 to 8.
            EXPECT_EQ(w.WriteBuffer(), 4u);
        }
        w.SetRow(Vec({9, 10}), 1);
        // Only row 1 is written. Row 2 still holds 7 and 8 from the pass before, and WriteBuffer
        // would have put them in the file again.
        EXPECT_EQ(w.WriteToFile(1), 2u);
        // The header has to be saved explicitly here; a data file whose header was never saved is
        // not kept.
        w.Save(dir("w.rhd"));
    }
    RegFile r(dir("w"), 2);
    EXPECT_EQ(r.GetObs(), 5);
    std::vector<size_t> counts;
    // DataAtEnd turns true with the short last block: five observations through a two-row buffer
    // come as 4, 4 and 2 values, with no empty read after them.
    while (!r.DataAtEnd())
        counts.push_back(r.ReadBlock());
    EXPECT_EQ(counts, (std::vector<size_t>{4, 4, 2}));
    EXPECT_EQ(r.GetBuffer().val(1, 2), 10.0f);
    r.RewindData();
    EXPECT_EQ(r.ReadBlock(), 4u);
    EXPECT_EQ(r.GetBuffer().val(2, 1), 3.0f);
    // Like RewindData, reopening must start again at the first observation, here from the middle
    // of the file.
    r.ReopenRead();
    EXPECT_EQ(r.ReadBlock(), 4u);
    EXPECT_EQ(r.GetBuffer().val(1, 1), 1.0f);
}

TEST(MleRegFile, TextDumpsKeepEveryValue)
{
    TestFolder dir;
    const std::vector<double> values = {0.0000004, 0.000012, 123456.789, -3.25e-20, 7.0, 1e30};
    std::string text;
    char buf[64];
    for (double v : values) {
        // Narrowed to float first, so the text shows the value the file can hold. Nine significant
        // digits are enough to get the same float back.
        std::snprintf(buf, sizeof buf, "%.9g ", static_cast<double>(static_cast<float>(v)));
        text += buf;
    }
    // A seventh, missing value and an eighth, so the eight values fill four observations of A and
    // B.
    text += "abc 5\n";
    WriteText(dir("t.txt"), text);
    ASCIItoRegFile(dir("t.txt"), dir("d"), "A,B", -1, 2);
    RegFile r(dir("d"), 2);
    // The arguments are the maximum number of observations, with -1 for no limit, then field width
    // and significant digits.
    std::string out = StdoutOf([&] { r.ToASCIIfile(dir("out.txt"), -1, 16, 9); });
    const std::string dump = ReadBytes(dir("out.txt"));
    EXPECT_EQ(dump.back(), '\x1a');
    EXPECT_EQ(out, "Created an ASCII file with " + std::to_string(dump.size()) + " bytes if under Windows/NT\n");
    // Reading the dump back gives the same floats, MISS where the value was missing.
    std::istringstream in(dump.substr(0, dump.size() - 1));
    std::string token;
    std::vector<float> back;
    while (in >> token)
        back.push_back(token == "MISS" ? Miss : std::stof(token));
    // Exact equality can be asked because the dump was made with 9 digits; the 3 digits used
    // further down would lose bits.
    EXPECT_EQ(back, Floats(dir("d.rdt")));
    EXPECT_NE(dump.find("            MISS "), std::string::npos);
    // A maximum of 0 observations writes only the final byte; 1 observation one line.
    StdoutOf([&] { r.ToASCIIfile(dir("zero.txt"), 0, 5, 3); });
    EXPECT_EQ(ReadBytes(dir("zero.txt")), "\x1a");
    // The width is a minimum, so 1.2e-05 overruns the 5 asked for. The line has 6 + 8 + 1 = 15
    // bytes and the final byte makes 16.
    StdoutOf([&] { EXPECT_EQ(r.ToASCIIfile(dir("one.txt"), 1, 5, 3), 16u); });
    EXPECT_EQ(ReadBytes(dir("one.txt")), "4e-07 1.2e-05 \n\x1a");
    // The lines take 15 and 18 bytes. The total is 33, as ViewFile adds no final byte, unlike
    // ToASCIIfile.
    const std::string view = StdoutOf([&] { EXPECT_EQ(r.ViewFile(2, 4, 2), 33u); });
    EXPECT_EQ(view, "4e-07 1.2e-05 \n1.2e+05 -3.3e-20 \nNumber of bytes written is 33 if under Windows/NT\n");
    // A data file whose size is not a multiple of the variables.
    WriteText(dir("odd.txt"), "1 2 3");
    // Three values cannot fill rows of two variables. Conversion accepts them, and the mismatch is
    // reported when the file is dumped.
    ASCIItoRegFile(dir("odd.txt"), dir("odd"), "A,B", -1, 2);
    RegFile odd(dir("odd"), 4);
    EXPECT_EQ(ReportOf<RegFileError>([&] { odd.ToASCIIfile(dir("odd.out"), -1, 5, 3); }),
              "\nRegFileError: ToASCIIfile: input file has wrong dimensions\n");
    EXPECT_FALSE(std::filesystem::exists(dir("odd.out")));
    EXPECT_EQ(ReportOf<RegFileError>([&] { odd.ViewFile(-1, 5, 3); }),
              "\nRegFileError: ViewFile: input file has wrong dimensions\n");
}

TEST(MleRegFile, MissCheckAndMissingObservations)
{
    TestFolder dir;
    WriteText(dir("t.txt"), "1 2 3\nx 5 6\n7 8 y\n10 11 12\n13 . 15\n");
    ASCIItoRegFile(dir("t.txt"), dir("d"), "A,B,C", -1, 500);
    {
        RegFile r(dir("d"), 2);
        // Only A and B are examined: observations 2 and 5 are flagged, while observation 3, which
        // lacks only C, stays valid. Two buffer rows spread the five observations over three
        // blocks.
        const std::string out = StdoutOf([&] { EXPECT_EQ(r.MissCheck("A,B"), 2); });
        EXPECT_EQ(out, "The file " + dir("d") + " has 2 missing and 3 valid observations.\n");
    }
    // One byte per observation, 1 for missing. The length 5 is given because the literal begins
    // with a null byte, which would otherwise end it at once.
    EXPECT_EQ(ReadBytes(dir("d.rms")), std::string("\0\1\0\0\1", 5));
    RegFile r(dir("d"), 2);
    EXPECT_TRUE(r.GetMissCheckFlag());
    // Statistics skip the flagged observations.
    SetBufferRows(2);
    // The flags decide which observations are used, not the variables asked for. Observations 1, 3
    // and 4 remain, so A averages 6, and the missing C of observation 3 gets into C's sum.
    Mean m(dir("d"), "A,C");
    StdoutOf([&] { m.CalcStat(); });
    EXPECT_EQ(m.GetMissing(), 2);
    EXPECT_EQ(m.GetObsUsed(), 3);
    EXPECT_NEAR(m.GetValue("A"), (1 + 7 + 10) / 3.0, 1e-12);
    EXPECT_TRUE(IsMissingValue(m.GetValue("C")) || m.GetValue("C") < -1e30);
    // Puts back 500 rows, as the setting outlives the test and would change the block size for
    // those that follow.
    SetBufferRows(500);
}

TEST(MleDataLoop, TransformModeBlocksAndMissing)
{
    TestFolder dir;
    std::vector<std::vector<double>> a, b;
    for (int i = 1; i <= 500; ++i)
        a.push_back({static_cast<double>(i), 2.0 * i});
    for (int i = 1; i <= 320; ++i)
        b.push_back({i == 7 ? -7.7777e34 : 10.0 * i});
    // The data sets differ in length, 500 and 320 observations; the loop must stop with the
    // shorter one.
    MakeDataSet(dir("a"), "X,Y", a);
    MakeDataSet(dir("b"), "Z", b);
    // The missing code written as text converts to the float code.
    RegFile ina(dir("a"), 500), inb(dir("b"), 500);
    {
        // No names and no count are given: the loop supplies both from its variables and the
        // observations it passes.
        RegFile out(dir("o"), "wb", "", 0);
        DataLoop loop(out);
        // Names the input for the variables declared after it: X and Y are looked up in a, and Z,
        // after the next call, in b.
        loop.SetInFile(ina);
        // The first flag marks a new variable, the second sends an input variable to the output. Y
        // has neither and is only read; S and D are new and are written without the second flag.
        RegVar x(loop, "X", false, true);
        RegVar y(loop, "Y", false, false);
        loop.SetInFile(inb);
        RegVar z(loop, "Z", false, true);
        RegVar s(loop, "S", true, false);
        RegVar d(loop, "D", true, false);
        EXPECT_EQ(ReportOf<RegFileError>([&] { (void)static_cast<double>(s); }),
                  "\nRegFileError: operator double(): new variable not initialized.\n");
        int n = 0;
        while (loop.Next()) {
            s = static_cast<double>(x) + static_cast<double>(y);
            d = 2.0 * static_cast<double>(z);
            ++n;
        }
        EXPECT_EQ(n, 320);
    }
    RegFile o(dir("o"), 1000);
    EXPECT_EQ(o.GetNames(), "X,Z,S,D");
    EXPECT_EQ(o.GetObs(), 320);
    const std::vector<float> v = Floats(dir("o.rdt"));
    // Values stand observation by observation, four to each, so observation i and variable j are
    // at (i - 1) * 4 + j - 1. D of observation 8 is v[31], which is 2 * 80 = 160.
    ASSERT_EQ(v.size(), 320u * 4);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 10.0f);
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_EQ(v[3], 20.0f);
    // Observation 7: Z missing, so D gets the missing code; S is unaffected.
    EXPECT_EQ(v[6 * 4 + 1], Miss);
    EXPECT_EQ(v[6 * 4 + 2], 21.0f);
    EXPECT_EQ(v[6 * 4 + 3], Miss);
    EXPECT_EQ(v[7 * 4 + 3], 160.0f);
    EXPECT_EQ(v[319 * 4 + 3], 6400.0f);
}

TEST(MleDataLoop, DeclarationErrors)
{
    TestFolder dir;
    MakeDataSet(dir("a"), "X", {{1}, {2}});
    RegFile in(dir("a"), 10);
    {
        RegFile out(dir("o"), "wb", "", 0);
        DataLoop loop(out);
        EXPECT_EQ(ReportOf<RegFileError>([&] { RegVar v(loop, "X", false, false); }),
            "\nRegFileError: RegVar: must call DataLoop::SetInFile first\n");
        // Holding the variables by pointer keeps all twenty alive and in place on the loop while
        // the vector grows.
        std::vector<std::unique_ptr<RegVar>> vars;
        for (int i = 1; i <= 20; ++i)
            vars.push_back(std::make_unique<RegVar>(loop, "N" + std::to_string(i), true, false));
        EXPECT_EQ(ReportOf<RegFileError>([&] { RegVar v(loop, "N21", true, false); }),
            "\nRegFileError: RegVar: too many new variables\n");
        // The same RegFile may be named repeatedly, and each call takes up one of the five places.
        for (int i = 0; i < 5; ++i)
            loop.SetInFile(in);
        EXPECT_EQ(
            ReportOf<RegFileError>([&] { loop.SetInFile(in); }), "\nRegFileError: SetInFile: too many input files\n");
        EXPECT_EQ(ReportOf<DStringError>([&] { RegVar v(loop, "Q", false, false); }),
            "\nDStringError: VarPos: variable name not found\n");
    }
    // A variable is declared on its loop: there is no loop to miss.
    static_assert(!std::is_constructible_v<RegVar, const std::string&, bool, bool>);
}

// Two loops declared side by side keep their own inputs and variables: a
// variable reads the input its own loop named last, whatever was declared
// on the other loop since.
TEST(MleDataLoop, LoopsKeepTheirOwnInputs)
{
    TestFolder dir;
    MakeDataSet(dir("a"), "X", {{1}, {2}, {3}});
    MakeDataSet(dir("b"), "Y", {{10}, {20}, {30}});
    RegFile ina(dir("a"), 10), inb(dir("b"), 10);
    RegFile outa(dir("oa"), "wb", "", 0), outb(dir("ob"), "wb", "", 0);
    DataLoop first(outa);
    DataLoop second(outb);
    // The order is the point: y is declared on second after first has named its own input. With
    // one current input shared by the loops, Y would be looked up in a, which has only X.
    second.SetInFile(inb);
    first.SetInFile(ina);
    RegVar y(second, "Y", false, false);
    RegVar twiceY(second, "T", true, false);
    RegVar x(first, "X", false, false);
    RegVar halfX(first, "H", true, false);
    while (second.Next())
        twiceY = 2.0 * static_cast<double>(y);
    while (first.Next())
        halfX = 0.5 * static_cast<double>(x);
    // Read while both loops and outputs are still alive, so the data must be on disk by the time
    // Next returns false.
    EXPECT_EQ(Floats(dir("ob.rdt")), (std::vector<float> {20.0f, 40.0f, 60.0f}));
    EXPECT_EQ(Floats(dir("oa.rdt")), (std::vector<float> {0.5f, 1.0f, 1.5f}));
}

TEST(MleDataLoop, GeneratingModeAndScaleWeights)
{
    TestFolder dir;
    {
        // Without an input file the count given here decides how often Next returns true, 1203
        // times.
        RegFile out(dir("g"), "wb", "", 1203);
        DataLoop loop(out);
        RegVar i(loop, "I", true, false);
        double k = 0;
        while (loop.Next())
            i = ++k;
        EXPECT_EQ(k, 1203);
    }
    RegFile g(dir("g"), 10);
    EXPECT_EQ(g.GetObs(), 1203);
    const std::vector<float> v = Floats(dir("g.rdt"));
    ASSERT_EQ(v.size(), 1203u);
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], static_cast<float>(i + 1));
    // ScaleWeights: weight x observations / sum of weights.
    MakeDataSet(dir("w"), "X,W", {{1, 1}, {2, 3}, {3, 4}});
    testing::internal::CaptureStdout();
    ScaleWeights(dir("w"), dir("s"), "W", "SW");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("beginning scaling -- please wait -- scaling finished"), std::string::npos);
    RegFile s(dir("s"), 10);
    EXPECT_EQ(s.GetNames(), "SW");
    EXPECT_EQ(s.GetObs(), 3);
    // The weights 1, 3 and 4 add up to 8 over three observations, so each is multiplied by 3/8.
    // The results are exact in binary, which allows an exact comparison.
    EXPECT_EQ(Floats(dir("s.rdt")), (std::vector<float>{0.375f, 1.125f, 1.5f}));
}

} // namespace
