// Declarations read into point sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/TableTestUtil.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/TableSource.h"
#include "data/formats/PointListSource.h"
#include "data/PointSet.h"
#include "platform/HostServices.h"

namespace {
using Rows = std::vector<std::vector<double>>;

Rows Records(const CPointSet& set)
{
    Rows rows;
    for (const CDataPoint& p : set.Points())
        rows.push_back({p.x, p.y, p.intensity, p.weight, p.time});
    return rows;
}

CDataFileInfo Text(const std::string& name, int columns, const std::string& separator, int headers)
{
    CDataFileInfo info;
    info.DescribeText(name, separator, columns, headers);
    return info;
}

// The columns id, x, y, w, t of a file: x and y under the blank rule, the
// weight and the time under the rules given.
CInputFileSet PointColumns(CDataFileInfo& file, const std::string& weightRule, const std::string& timeRule)
{
    CInputFileSet files;
    files.AddFile(&file);
    files.SetVariable(VAR_X, 0, 1, "<Blank>");
    files.SetVariable(VAR_Y, 0, 2, "<Blank>");
    files.SetVariable(VAR_WEIGHT, 0, 3, weightRule);
    files.SetVariable(VAR_TIME, 0, 4, timeRule);
    return files;
}
} // namespace

TEST(InputPointSet, TextDeclarationReadsQuietlyToTheEnd)
{
    TempDir dir;
    CDataFileInfo a = Text(dir.Write("a.csv", "id,x,y,w,t\n1,10,20,2,5\n2,.,21,1,6\n3,12,22,NA,7\n4,13,23,4,8\n"), 5, ",", 1);
    const CInputFileSet files = PointColumns(a, "<Blank>", "<None>");
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CMultiFileSource source(files, 0, 0, 1, 1);
    CPointSet set(source);
    EXPECT_EQ(Records(set), (Rows{{10, 20, 1, 2, 5}, {13, 23, 1, 4, 8}}));
    EXPECT_EQ(host.Count("warning"), 0);
}

TEST(InputPointSet, ARecordThatCannotBeReadIsReportedOnce)
{
    // A workbook cell that the file does not write correctly cannot be read
    // (a field that is no number is missing instead, and skipped).
    TempDir dir;
    XlsxSpec spec;
    spec.sheets = {{"S",
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>X</t></is></c><c r=\"B1\" "
        "t=\"inlineStr\"><is><t>Y</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>4</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"><v>5</v></c><c r=\"B4\"><v>six</v></c></row>"
        "<row r=\"5\"><c r=\"A5\"><v>7</v></c><c r=\"B5\"><v>8</v></c></row>"}};
    const std::string path = dir.Path("crimes.xlsx");
    ASSERT_TRUE(WriteXlsx(path, spec));
    CDataFileInfo a;
    ASSERT_EQ(a.DescribeExcel(path), 1);
    CInputFileSet files;
    files.AddFile(&a);
    files.SetVariable(VAR_X, 0, 0, "<None>");
    files.SetVariable(VAR_Y, 0, 1, "<None>");
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CMultiFileSource source(files, 0, 0, 1, 1);
    CPointSet set(source);
    EXPECT_EQ(Records(set), (Rows{{1, 2, 1, 1, 0}, {3, 4, 1, 1, 0}}));
    ASSERT_EQ(host.Count("warning"), 1);
    const std::string text = host.Events()[0].text;
    EXPECT_NE(text.find("crimes.xlsx"), std::string::npos) << text;
    EXPECT_NE(text.find("row 4"), std::string::npos) << text;
    EXPECT_NE(text.find("'six' is not valid"), std::string::npos) << text;
}

TEST(InputPointSet, ListSourceOfCapacityThree)
{
    CPointListSource source(3, 0, 0, 1, 1);
    source.Add(1, 2, 3, 4);
    source.Add(5, 6, 7, 8);
    source.Add(9, 10, 11, 12);
    source.Clear();
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CPointSet set(source);
    EXPECT_EQ(Records(set), (Rows{{1, 2, 3, 4, 0}, {5, 6, 7, 8, 0}, {9, 10, 11, 12, 0}}));
    EXPECT_EQ(host.Count("warning"), 0);
}

TEST(InputPointSet, WorkbookDeclaration)
{
    TempDir dir;
    XlsxSpec spec;
    spec.sheets = {{"S", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>X</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Y</t></is></c></row>"
                         "<row r=\"2\"><c r=\"A2\"><v>1.25</v></c><c r=\"B2\"><v>2</v></c></row>"
                         "<row r=\"3\"><c r=\"B3\"><v>9</v></c></row>"
                         "<row r=\"4\"><c r=\"A4\"><v>3</v></c><c r=\"B4\"><v>4.5</v></c></row>"}};
    std::string path = dir.Path("points.xlsx");
    ASSERT_TRUE(WriteXlsx(path, spec));
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeExcel(path), 1);
    CInputFileSet files;
    files.AddFile(&info);
    files.SetVariable(VAR_X, 0, 0, "<Blank>");
    files.SetVariable(VAR_Y, 0, 1, "<Blank>");
    CMultiFileSource source(files, 0, 0, 1, 1);
    EXPECT_EQ(source.GetCount(), 4);
    CPointSet set(source);
    EXPECT_EQ(Records(set), (Rows{{1.25, 2, 1, 1, 0}, {3, 4.5, 1, 1, 0}}));
}

TEST(InputPointSet, TheSetCarriesTheRecordsTheReaderSkipped)
{
    struct Case {
        const char* name;
        std::string text;
        int records;
        long skipped;
        std::vector<long> lines;
        std::string lineText;
    };
    const Case cases[] = {
        {"clean data", "x,y\n1,2\n3,4\n", 2, 0, {}, ""},
        {"two rows without a coordinate", "x,y\n1,2\n,4\n5,NA\n7,8\n", 2, 2, {3, 4}, "3, 4"},
        {"more than five", "x,y\na,1\nb,2\nc,3\nd,4\ne,5\nf,6\n1,1\n", 1, 6, {2, 3, 4, 5, 6}, "2, 3, 4, 5, 6, ..."},
        {"nothing but skipped rows", "x,y\n.,.\n", 0, 1, {2}, "2"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        CDataFileInfo a = Text(dir.Write("a.csv", c.text), 2, ",", 1);
        CInputFileSet files;
        files.AddFile(&a);
        files.SetVariable(VAR_X, 0, 0, "<Blank>");
        files.SetVariable(VAR_Y, 0, 1, "<Blank>");
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CMultiFileSource source(files, 0, 0, 1, 1);
        CPointSet set(source);
        EXPECT_EQ(set.GetCount(), c.records) << c.name;
        EXPECT_EQ(set.GetSkippedRecordCount(), c.skipped) << c.name;
        EXPECT_EQ(set.GetSkippedRecordLines(), c.lines) << c.name;
        EXPECT_EQ(set.GetSkippedRecordLineText(), c.lineText) << c.name;
        EXPECT_EQ(host.Count("warning"), 0) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Reading a text file in blocks on several threads gives what reading it
// record by record gives: the same records, skipped rows and line numbers,
// and the same failure. Record by record (one thread) is the oracle; tiny
// blocks put block ends everywhere, next to every kind of line break.
namespace {
struct ReadOutcome {
    Rows records;
    long skipped = 0;
    std::vector<long> skippedLines;
    std::vector<std::string> warnings;
};

// Reading record by record: no rest of a file is large enough to be read at once.
constexpr std::size_t kRecordByRecord = static_cast<std::size_t>(-1);

ReadOutcome ReadWith(const CInputFileSet& files, int threads, std::size_t block, std::size_t minimum = 0)
{
    SetTextReadingThreads(threads, minimum, block);
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CMultiFileSource source(files, 0, 0, 1, 1);
    CPointSet set(source);
    ReadOutcome out;
    out.records = Records(set);
    out.skipped = set.GetSkippedRecordCount();
    out.skippedLines = set.GetSkippedRecordLines();
    for (const auto& e : host.Events())
        out.warnings.push_back(e.text);
    SetTextReadingThreads(0);
    return out;
}

// The same records (bit for bit), skipped rows and warnings as the oracle.
void ExpectSameReading(const ReadOutcome& got, const ReadOutcome& oracle, const std::string& what)
{
    ASSERT_EQ(got.records.size(), oracle.records.size()) << what;
    for (std::size_t k = 0; k < got.records.size(); ++k)
        for (std::size_t v = 0; v < 5; ++v)
            ASSERT_EQ(std::memcmp(&got.records[k][v], &oracle.records[k][v], sizeof(double)), 0)
                << what << ", record " << k << " value " << v;
    EXPECT_EQ(got.skipped, oracle.skipped) << what;
    EXPECT_EQ(got.skippedLines, oracle.skippedLines) << what;
    EXPECT_EQ(got.warnings, oracle.warnings) << what;
}

std::string RandomTable(std::mt19937& rng, int rows)
{
    const char* breaks[] = {"\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\n\r", "\r\r\n"};
    const char* fields[] = {"1.5", "-2", " 3e2", "4", ".", "NA", "", "  ", "7.25 ", "+8", "0x10", "1e400"};
    std::uniform_int_distribution<int> pickBreak(0, 6), pickField(0, 11), often(0, 9);
    std::string text = "id,x,y,w,t";
    text += breaks[pickBreak(rng)];
    for (int r = 0; r < rows; ++r) {
        text += std::to_string(r + 1);
        for (int c = 0; c < 4; ++c) {
            text += ',';
            // Mostly plain numbers; now and then a field the rules reject.
            text += often(rng) < 8 ? std::to_string(r * 4 + c) + ".25" : fields[pickField(rng)];
        }
        if (r + 1 < rows || often(rng) < 5)
            text += breaks[pickBreak(rng)];
    }
    return text;
}
} // namespace

TEST(InputPointSet, TextReadInBlocksIsTextReadRecordByRecord)
{
    TempDir dir;
    std::mt19937 rng(110);
    int compared = 0;
    for (int trial = 0; trial < 60; ++trial) {
        std::string text = RandomTable(rng, 5 + trial * 7);
        if (trial % 4 == 3) {
            // A field that is no number under the <None> rule of the time
            // column: reading stops there.
            const std::size_t at = text.find("\n", text.size() / 2);
            if (at != std::string::npos)
                text.insert(at, ",x,y,z,bad");
        }
        CDataFileInfo a = Text(dir.Write("t" + std::to_string(trial) + ".csv", text), 5, ",", 1);
        const CInputFileSet files = PointColumns(a, "NA", trial % 4 == 3 ? "<None>" : "<Blank>");
        const ReadOutcome oracle = ReadWith(files, 1, 1 << 20, kRecordByRecord);
        for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
            for (const int threads : {1, 2, 5}) {
                ExpectSameReading(ReadWith(files, threads, block), oracle,
                    "trial " + std::to_string(trial) + " block " + std::to_string(block));
                if (HasFatalFailure())
                    return;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 60 * 12);
}

// Lines of plain decimals are read 64 bytes at a time where the processor
// can: fields beside every limit of that reading (8 digits before and after
// the point, 2^53, 64-byte lines, empty fields, blanks, signs, carriage
// returns, a rule that rejects a value) give what reading record by record
// gives, bit for bit, on one thread and on four, with commas or blanks, with
// byte permutes (where the processor has them) and without.
TEST(InputPointSet, PlainLinesAreReadAsRecordByRecord)
{
    TempDir dir;
    std::mt19937 rng(79);
    const char* hard[] = {"5.", "-0.0", "0", "-0", "007.500", "99999999.99999999", "90071992.54740992",
        "90071992.54740993", "12345678.12345678", "-12345678.87654321", "123456789.5", "1.123456789", ".5", "-.5", "+5",
        "5-", "--5", "1e5", "1E-5", " 5", "5 ", "", "-", ".", "NA", "0x1A", "inf", "nan", "1.2.3", "\t7",
        "0.30000000000000004", "4503599627370497", "1.5\r", "2,5", "\"1,5\"", "\"a\"\"b,\"", "\"7"};
    std::uniform_int_distribution<int> percent(0, 99), digit(0, 9), wholeDigits(1, 10), fractionDigits(0, 10);
    std::uniform_int_distribution<std::size_t> pickHard(0, std::size(hard) - 1);
    auto plain = [&] {
        std::string f = percent(rng) < 20 ? "-" : "";
        for (int k = wholeDigits(rng); k > 0; --k)
            f += static_cast<char>('0' + digit(rng));
        if (percent(rng) < 85) {
            f += '.';
            for (int k = fractionDigits(rng); k > 0; --k)
                f += static_cast<char>('0' + digit(rng));
        }
        return f;
    };
    for (const char* separator : {",", " "}) {
        std::string text = std::string("id") + separator + "x" + separator + "y" + separator + "w" + separator + "t\n";
        for (int r = 0; r < 20000; ++r) {
            std::string line = std::to_string(r) + (percent(rng) < 5 ? "ab-c.d" : "");
            if (percent(rng) < 3) // a quoted name that holds the separator: still one field
                line = "\"" + line + separator + "x\"";
            const int fields = percent(rng) < 3 ? 2 : (percent(rng) < 10 ? 6 : 4);
            for (int c = 0; c < fields; ++c) {
                line += separator;
                if (percent(rng) < 2)
                    line += separator; // an empty field
                std::string f = percent(rng) < 8 ? std::string(hard[pickHard(rng)]) : plain();
                if (std::string(separator) == " ")
                    for (char& ch : f)
                        ch = ch == ',' || ch == ' ' ? ';' : ch;
                line += f;
            }
            if (percent(rng) < 3)
                line += std::string(static_cast<std::size_t>(percent(rng)), ' '); // a longer line
            text += line + (percent(rng) < 2 ? "\r\n" : "\n");
        }
        CDataFileInfo a = Text(dir.Write("plain.txt", text), 5, separator, 1);
        const CInputFileSet files = PointColumns(a, "0", "<Blank>");
        const ReadOutcome oracle = ReadWith(files, 1, 1 << 20, kRecordByRecord);
        ASSERT_GT(oracle.records.size(), 10000u);
        for (const bool permutes : {true, false}) {
            SetTextBytePermutes(permutes);
            for (const int threads : {1, 4})
                for (const std::size_t block : {std::size_t {4096}, std::size_t {1} << 20})
                    ExpectSameReading(ReadWith(files, threads, block), oracle,
                        "'" + std::string(separator) + "' " + std::to_string(threads) + " threads, block "
                            + std::to_string(block) + (permutes ? "" : ", without byte permutes"));
        }
        SetTextBytePermutes(true);
    }
}

// The same with five values a line (more than four are made together),
// columns passed over between them that hold anything (long runs of
// digits, minus signs and points, words), digit runs of every length up to
// 10 on both sides of the point, values beside 2^53, and rules that reject
// a value: again what reading record by record gives, bit for bit.
TEST(InputPointSet, PlainLinesOfFiveValuesAreReadAsRecordByRecord)
{
    TempDir dir;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> percent(0, 99), digit(0, 9), wholeDigits(1, 10), fractionDigits(0, 10);
    const char* passedOver[] = {"123456789012", "a-b.c", "-", "..", "7", "x y", "-1.5.6"};
    const char* nearLimit[] = {"90071992.54740991", "90071992.54740992", "90071992.54740993", "-90071992.5474099",
        "99999999.99999999", "9007199.254740993", "0.00000001", "-0.00000000", "10000000.00000000"};
    auto number = [&] {
        if (percent(rng) < 2)
            return std::string(nearLimit[static_cast<std::size_t>(percent(rng)) % std::size(nearLimit)]);
        // Mostly short numbers, so that most lines fit in 64 bytes.
        const bool longer = percent(rng) < 6;
        std::string f = percent(rng) < 30 ? "-" : "";
        for (int k = longer ? wholeDigits(rng) : 1 + wholeDigits(rng) % 3; k > 0; --k)
            f += static_cast<char>('0' + digit(rng));
        if (percent(rng) < 80) {
            f += '.';
            for (int k = longer ? fractionDigits(rng) : fractionDigits(rng) % 4; k > 0; --k)
                f += static_cast<char>('0' + digit(rng));
        }
        return f;
    };
    std::string text = "id;x;note;y;i;w;t;more\n";
    for (int r = 0; r < 20000; ++r) {
        std::string line = percent(rng) < 10 ? "id" + std::to_string(r) : std::to_string(r);
        for (int c = 1; c < 8; ++c) {
            line += ';';
            if (c == 2 || c == 7)
                line += passedOver[static_cast<std::size_t>(percent(rng)) % std::size(passedOver)];
            else
                line += percent(rng) < 1 ? "0" : number();
        }
        text += line + "\n";
    }
    CDataFileInfo a = Text(dir.Write("five.txt", text), 8, ";", 1);
    CInputFileSet files;
    files.AddFile(&a);
    files.SetVariable(VAR_X, 0, 1, "<Blank>");
    files.SetVariable(VAR_Y, 0, 3, "<Blank>");
    files.SetVariable(VAR_INTENSITY, 0, 4, "0");
    files.SetVariable(VAR_WEIGHT, 0, 5, "<None>");
    files.SetVariable(VAR_TIME, 0, 6, "0");
    const ReadOutcome oracle = ReadWith(files, 1, 1 << 20, kRecordByRecord);
    ASSERT_GT(oracle.records.size(), 15000u);
    ASSERT_GT(oracle.skipped, 50);
    for (const bool permutes : {true, false}) {
        SetTextBytePermutes(permutes);
        for (const int threads : {1, 4})
            for (const std::size_t block : {std::size_t {4096}, std::size_t {1} << 20})
                ExpectSameReading(ReadWith(files, threads, block), oracle,
                    std::to_string(threads) + " threads, block " + std::to_string(block)
                        + (permutes ? "" : ", without byte permutes"));
    }
    SetTextBytePermutes(true);
}

// Lines of plain decimals but for a quoted name that holds separators, in
// columns passed over: the name is one field however the lines are read,
// so x and y are the third and fourth fields.
TEST(InputPointSet, AQuotedFieldThatHoldsSeparatorsIsOneFieldInBlocksToo)
{
    TempDir dir;
    std::string text = "name;note;x;y\n";
    Rows expected;
    for (int r = 0; r < 3000; ++r) {
        text += "\"n;" + std::to_string(r) + "\";" + std::to_string(r % 7) + ";" + std::to_string(r) + ".5;-"
            + std::to_string(r) + "\n";
        expected.push_back({r + 0.5, -static_cast<double>(r), 1, 1, 0});
    }
    CDataFileInfo a = Text(dir.Write("quoted.txt", text), 4, ";", 1);
    CInputFileSet files;
    files.AddFile(&a);
    files.SetVariable(VAR_X, 0, 2, "<Blank>");
    files.SetVariable(VAR_Y, 0, 3, "<Blank>");
    for (const bool permutes : {true, false}) {
        SetTextBytePermutes(permutes);
        for (const int threads : {1, 4}) {
            const ReadOutcome got = ReadWith(files, threads, 4096);
            EXPECT_EQ(got.records, expected) << threads << " threads" << (permutes ? "" : ", without byte permutes");
            EXPECT_EQ(got.skipped, 0);
        }
    }
    SetTextBytePermutes(true);
    EXPECT_EQ(ReadWith(files, 1, 1 << 20, kRecordByRecord).records, expected);
}

TEST(InputPointSet, TextReadInBlocksSkipsAFieldThatIsNoNumberAsRecordByRecord)
{
    TempDir dir;
    std::string text = "x y\r\n";
    for (int r = 0; r < 500; ++r)
        text += std::to_string(r) + " " + std::to_string(2 * r) + (r % 3 ? "\n" : "\r\n\r\n");
    text += "7 seven\n1 1\n";
    CDataFileInfo a = Text(dir.Write("stop.txt", text), 2, " ", 1);
    CInputFileSet files;
    files.AddFile(&a);
    files.SetVariable(VAR_X, 0, 0, "<None>");
    files.SetVariable(VAR_Y, 0, 1, "<None>");
    // "seven" is no number: the line is skipped and counted, and reading goes on.
    const ReadOutcome oracle = ReadWith(files, 1, 1 << 20, kRecordByRecord);
    ASSERT_EQ(oracle.records.size(), 501u);
    EXPECT_EQ(oracle.skipped, 1);
    EXPECT_TRUE(oracle.warnings.empty());
    for (const int threads : {1, 4}) {
        const ReadOutcome got = ReadWith(files, threads, 50);
        EXPECT_EQ(got.records, oracle.records);
        EXPECT_EQ(got.skipped, oracle.skipped);
        EXPECT_EQ(got.warnings, oracle.warnings);
    }
}

// The room for the records is foretold from the first blocks (or taken from
// the lines counted, where they were): where the rest of the file holds more
// or fewer records per byte than they foretold, the records are still all
// there, in file order, as reading record by record gives them; and the
// set's bounds, time range and signature, gathered as the blocks' records
// are appended, are those it computes over records given one by one.
TEST(InputPointSet, TextReadInBlocksWhateverTheRoomForetold)
{
    TempDir dir;
    auto lines = [](int from, int count, bool padded) {
        std::string text;
        for (int r = from; r < from + count; ++r)
            text += std::to_string(r) + " " + std::to_string(r % 97) + ".5" +
                    (padded ? std::string(60, ' ') + "\n" : std::string("\n"));
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool countFirst; // the lines are counted before the records are read
    };
    const std::vector<Case> cases = {
        {"long lines, then short ones", "x y\n" + lines(0, 300, true) + lines(300, 3000, false), false},
        {"short lines, then long ones", "x y\n" + lines(0, 3000, false) + lines(3000, 300, true), false},
        {"rejected rows, then records", "x y\n" + std::string(2000, '\n') + "a b\n" + lines(0, 2000, false), false},
        {"lines counted first", "x y\n" + lines(0, 300, true) + lines(300, 3000, false), true},
        {"a coordinate too large", "x y\n" + lines(0, 2000, false) + "1e80 -3\n" + lines(2000, 100, true), false},
        // The least x and y are zeros of both signs in blocks far apart:
        // the first met is kept, whichever block took it.
        {"zeros, then zeros of the other sign", "x y\n0 -0.0\n" + lines(1, 2000, false) + "-0 0\n" + lines(1, 900, false),
            false},
        {"zeros of the other sign, then zeros", "x y\n-0.0 0\n" + lines(1, 2000, false) + "0 -0\n" + lines(1, 900, false),
            false},
    };
    for (const Case& c : cases) {
        CDataFileInfo a = Text(dir.Write("room.txt", c.text), 2, " ", 1);
        CInputFileSet files;
        files.AddFile(&a);
        files.SetVariable(VAR_X, 0, 0, "<Blank>");
        files.SetVariable(VAR_Y, 0, 1, "<Blank>");
        const ReadOutcome oracle = ReadWith(files, 1, 1 << 20, kRecordByRecord);
        ASSERT_GE(oracle.records.size(), 2000u) << c.name;
        // The bounds, time range and signature the set computes over the
        // records it is given one by one.
        std::vector<double> summary;
        bool tooLarge = false;
        auto summarise = [](const CPointSet& set) {
            std::vector<double> v(7);
            set.GetBounds(v[0], v[1], v[2], v[3]);
            set.GetTimeRange(v[4], v[5]);
            v[6] = set.GetSignature();
            return v;
        };
        {
            SetTextReadingThreads(1, kRecordByRecord);
            RecordingHostServices host;
            ScopedHostServices scope(&host);
            CMultiFileSource source(files, 0, 0, 1, 1);
            CPointSet set(source);
            SetTextReadingThreads(0);
            summary = summarise(set);
            tooLarge = set.HasCoordinatesTooLarge();
        }
        EXPECT_EQ(tooLarge, std::string(c.name) == "a coordinate too large");
        for (const int threads : {1, 2, 4}) {
            SetTextReadingThreads(threads, 0, 512);
            RecordingHostServices host;
            ScopedHostServices scope(&host);
            CMultiFileSource source(files, 0, 0, 1, 1);
            if (c.countFirst) {
                EXPECT_EQ(source.GetCount(), 3300) << c.name;
            }
            CPointSet set(source);
            SetTextReadingThreads(0);
            EXPECT_EQ(Records(set), oracle.records) << c.name << ", " << threads << " threads";
            EXPECT_EQ(set.GetSkippedRecordCount(), oracle.skipped) << c.name;
            EXPECT_EQ(set.GetSkippedRecordLines(), oracle.skippedLines) << c.name;
            EXPECT_EQ(host.Events().size(), oracle.warnings.size()) << c.name;
            const std::vector<double> got = summarise(set);
            for (std::size_t k = 0; k < got.size(); ++k)
                EXPECT_EQ(std::memcmp(&got[k], &summary[k], sizeof(double)), 0) << c.name << ", value " << k;
            EXPECT_EQ(set.HasCoordinatesTooLarge(), tooLarge) << c.name;
        }
    }
}

namespace {
// x and y, the two columns of a file of blank-separated numbers, taken as
// they are.
CTextTableSource::PointLayout TwoColumns(CTextTableSource& source)
{
    source.SetColumnFilter(0, 2, "<None>");
    source.SetColumnFilter(1, 2, "<None>");
    CTextTableSource::PointLayout layout;
    layout.columnCount = 2;
    layout.separator = " ";
    layout.x = 0;
    layout.y = 1;
    return layout;
}
} // namespace

TEST(InputPointSet, TextIsReadInBlocksOnlyWhenItIsWorthIt)
{
    TempDir dir;
    const std::string path = dir.Write("blocks.txt", "x y\n1 2\n3 4\n");
    auto read = [&](int threads, std::size_t minimum) {
        SetTextReadingThreads(threads, minimum, 4);
        CTextTableSource source(path, 1, 1);
        const CTextTableSource::PointLayout layout = TwoColumns(source);
        CPointList points;
        const bool atOnce = source.ReadRemainingPoints(layout, EuclideanDistance, points);
        double values[2];
        // Read at once, the reader is at its end; otherwise nothing was taken.
        EXPECT_EQ(source.ReadRecord(values, 0, 2, " "), atOnce ? 0 : 1);
        SetTextReadingThreads(0);
        return std::make_pair(atOnce, points.size());
    };
    EXPECT_EQ(read(3, 0), std::make_pair(true, std::size_t{2}));
    EXPECT_EQ(read(1, 0), std::make_pair(true, std::size_t{2}));    // one thread: one pass on the caller's
    EXPECT_EQ(read(1, 1000), std::make_pair(false, std::size_t{0})); // too little left
    EXPECT_EQ(read(3, 1000), std::make_pair(false, std::size_t{0})); // too little left
}

namespace {
// The flags the system keeps for the mapping that holds the address (the
// "VmFlags" line of /proc/self/smaps); empty where there is none.
std::string MappingFlags(const void* at)
{
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        // A mapping's first line: "from-to perms ..." in hexadecimal.
        const auto space = line.find(' ');
        const auto dash = line.find('-');
        if (dash != std::string::npos && dash < space) {
            const auto from = std::stoull(line.substr(0, dash), nullptr, 16);
            const auto to = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = from <= address && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8);
    }
    return std::string();
}
} // namespace

// A large list read at once takes ordinary pages for the room it fills, on
// one thread and on several, where their first writes are cheap: the first
// write of a large page costs far more on virtual machines than that of as
// many ordinary pages when the host has taken it back. Where the first
// writes of the list's first 2 MiB were dear (forced here), the rest takes
// large ones.
TEST(InputPointSet, RecordsReadAtOnceTakeOrdinaryPagesWhereTheirFirstWritesAreCheap)
{
    // A system built without large pages keeps no such flag for any mapping.
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the system has no large pages";
    TempDir dir;
    std::string text = "x y\n";
    constexpr int kRows = 300000; // 19 MB of records from 3.5 MB of text
    for (int i = 0; i < kRows; ++i)
        text += std::to_string(i) + " " + std::to_string(i % 977) + ".5\n";
    const std::string path = dir.Write("many.txt", text);
    for (const EPointListPages pages : {EPointListPages::Ordinary, EPointListPages::Large})
        for (int threads : {1, 3}) {
            const bool large = pages == EPointListPages::Large;
            SetPointListPages(pages);
            ReleaseKeptPointList();
            SetTextReadingThreads(threads, 0);
            CTextTableSource source(path, 1, 1);
            const CTextTableSource::PointLayout layout = TwoColumns(source);
            CPointList points;
            ASSERT_TRUE(source.ReadRemainingPoints(layout, EuclideanDistance, points)) << threads;
            SetTextReadingThreads(0);
            SetPointListPages(EPointListPages::Timed);
            ASSERT_EQ(points.size(), std::size_t {kRows}) << threads;
            EXPECT_EQ(points.back().x, kRows - 1.0) << threads;
            EXPECT_EQ(points.back().y, (kRows - 1) % 977 + 0.5) << threads;
            // Past the first 2 MiB of the list: ordinary pages asked for
            // ("nh"), or large ones ("hg").
            const std::string flags = MappingFlags(points.data() + points.size() / 2);
            ASSERT_FALSE(flags.empty()) << threads;
            EXPECT_EQ(flags.find(" nh") != std::string::npos, !large) << threads << " threads: " << flags;
            EXPECT_EQ(flags.find(" hg") != std::string::npos, large) << threads << " threads: " << flags;
            // The first 2 MiB on ordinary pages either way.
            const std::string first = MappingFlags(points.data());
            EXPECT_NE(first.find(" nh"), std::string::npos) << threads << " threads: " << first;
        }
    ReleaseKeptPointList();
}
