#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/TableTestUtil.h"
#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"
#include "platform/HostServices.h"

namespace {
// Reads every accepted row of a text file whose columns all carry the rule;
// returns the rows, and whether the data ended with an exception.
struct ReadResult {
    std::vector<std::vector<double>> rows;
    bool threw = false;
    CArchiveException::Cause cause = CArchiveException::none;
    std::string text;
};

ReadResult ReadAll(const std::string& path, int columns, const std::string& separator, const std::string& rule,
                   int headerRows = 0, std::vector<int> selected = {})
{
    CTextTableSource source(path, headerRows, 1);
    if (selected.empty())
        for (int c = 0; c < columns; ++c)
            selected.push_back(c);
    for (int c : selected)
        source.SetColumnFilter(c, columns, rule);
    ReadResult result;
    for (int guard = 0; guard < 1000; ++guard) {
        std::vector<double> values(static_cast<std::size_t>(columns + 2), -777.0);
        try {
            if (!source.ReadRecord(values.data(), 2, columns, separator))
                break;
        } catch (const CArchiveException& e) {
            result.threw = true;
            result.cause = e.m_cause;
            result.text = e.what();
            break;
        }
        result.rows.push_back(WithMissingRead(std::vector<double>(values.begin() + 2, values.end())));
    }
    return result;
}

using Rows = std::vector<std::vector<double>>;
const double U = -777.0; // a column the reader left alone
const double M = kMissingRead; // a missing field (no number)
} // namespace

TEST(CTextTableSource, SplitsAndParsesRows)
{
    struct Case {
        const char* name;
        std::string text;
        int columns;
        std::string separator;
        std::string rule;
        Rows expected;
        bool threw;
    };
    const Case cases[] = {
        // A separator other than the blank ends exactly one field: two in a
        // row hold an empty field (missing), a line that begins with one an
        // empty first field, and one at the line's end an empty last field.
        {"two separators in a row hold an empty field", "1,,2\n", 3, ",", "<None>", {{1, M, 2}}, false},
        {"the fields after an empty one keep their columns", "0.708,,2004-04-04 04:04:04,38081.17\n", 4, ",", "<None>",
            {{0.708, M, M, 38081.17}}, false},
        {"a line that begins with a separator has an empty first field", ",3,4\n,,5\n", 3, ",", "<None>",
            {{M, 3, 4}, {M, M, 5}}, false},
        {"a separator at the line's end opens an empty last field", "1,2,\n", 3, ",", "<None>", {{1, 2, M}}, false},
        {"an empty last field past the declared columns is not read", "1,2,\n", 2, ",", "<None>", {{1, 2}}, false},
        {"a line of separators is all empty fields", ",,\n", 3, ",", "<None>", {{M, M, M}}, false},
        {"semicolon separator", "1;;2\n;3;4\n", 3, ";", "<None>", {{1, M, 2}, {M, 3, 4}}, false},
        {"tab separator", "1\t2\n1\t\t2\n\t3\t4\n", 3, "\t", "<None>", {{1, 2, M}, {1, M, 2}, {M, 3, 4}}, false},
        {"multi-character separator", "1::2::::3\n::4\n", 4, "::", "<None>", {{1, 2, M, 3}, {M, 4, M, M}}, false},
        {"empty fields with CR LF line ends", "1,,2\r\n,3,4\r\n", 3, ",", "<None>", {{1, M, 2}, {M, 3, 4}}, false},
        // The blank separator takes a run of blanks as one, and blanks before
        // the first field are no field (column-aligned text).
        {"blank separator", "  5   6  \n7 8\n", 2, " ", "<None>", {{5, 6}, {7, 8}}, false},
        {"blank separator: trailing blanks are no field", "5 6   \n", 3, " ", "<None>", {{5, 6, M}}, false},
        // A quoted field holds the separators up to its closing quote; it
        // keeps its quotes (a text).
        {"a quoted field holds separators", "\"Smith, J\",1.5,,2\n", 4, ",", "<None>", {{M, 1.5, M, 2}}, false},
        {"doubled quotes inside a quoted field", "\"say \"\"a,b\"\"\",5,6\n", 3, ",", "<None>", {{M, 5, 6}}, false},
        {"blanks around a quoted field", "1, \"a;b,c\" ,7\n", 3, ",", "<None>", {{1, M, 7}}, false},
        {"text after the closing quote runs to the separator", "\"a,b\"c,d,8\n", 3, ",", "<None>", {{M, M, 8}}, false},
        {"a quote that none closes quotes nothing", "\"a,1,2\n", 3, ",", "<None>", {{M, 1, 2}}, false},
        {"a quote inside a field quotes nothing", "5\" pipe,1,2\n", 3, ",", "<None>", {{M, 1, 2}}, false},
        {"a quoted field under the blank separator", "\"New  York\"  1 2\n", 3, " ", "<None>", {{M, 1, 2}}, false},
        {"a quoted field under a tab", "\"a\tb\"\t\t3\n", 3, "\t", "<None>", {{M, M, 3}}, false},
        {"a quoted field under a multi-character separator", "\"a::b\"::::3\n", 3, "::", "<None>", {{M, M, 3}}, false},
        {"a separator of a quote quotes nothing", "1\"\"2\n", 3, "\"", "<None>", {{1, M, 2}}, false},
        {"empty separator reads as a blank", "1 2\n", 2, "", "<None>", {{1, 2}}, false},
        {"CR LF line ends", "1,2\r\n3,4\r\n", 2, ",", "<None>", {{1, 2}, {3, 4}}, false},
        {"CR line ends", "1,2\r3,4\r", 2, ",", "<None>", {{1, 2}, {3, 4}}, false},
        {"empty lines vanish", "\n\n1,2\n\n\r\n3,4", 2, ",", "<None>", {{1, 2}, {3, 4}}, false},
        {"a file of blank lines yields nothing", "\n\r\n\n\n", 2, ",", "<None>", {}, false},
        {"an empty file yields nothing", "", 2, ",", "<None>", {}, false},
        {"last line without a line break", "1,2\n3,4", 2, ",", "<None>", {{1, 2}, {3, 4}}, false},
        {"extra columns are ignored", "1,2,3,4\n", 2, ",", "<None>", {{1, 2}}, false},
        {"a number followed by text is no number", "12abc,3.5e2x\n", 2, ",", "<None>", {{M, M}}, false},
        {"signs and blanks; hexadecimal and too large are no number", "+1.5, -2\n 0x10,1e400\n", 2, ",", "<None>",
            {{1.5, -2}, {M, M}}, false},
        {"a field that is no number is missing", "1,2\nNA,3\n4,5\n", 2, ",", "<None>", {{1, 2}, {M, 3}, {4, 5}}, false},
        {"a missing field is missing", "1,2\n3\n4,5\n", 2, ",", "<None>", {{1, 2}, {3, M}, {4, 5}}, false},
        {"blank rule skips the row", "1,2\nNA,3\n.,4\n,5\n6,7\n", 2, ",", "<Blank>", {{1, 2}, {6, 7}}, false},
        {"blank rule skips a short row", "1,2\n3\n4,5\n", 2, ",", "<Blank>", {{1, 2}, {4, 5}}, false},
        {"single value rule", "1,2\n-99,3\n4,-99\n5,6\n", 2, ",", "-99", {{1, 2}, {5, 6}}, false},
        {"list rule", "7,1\n9,2\n8,3\n", 2, ",", "7,9", {{8, 3}}, false},
        {"quoted numbers are no number", "\"1\",2\n", 2, ",", "<None>", {{M, 2}}, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        std::string path = dir.Write("t.txt", c.text);
        ReadResult result = ReadAll(path, c.columns, c.separator, c.rule);
        EXPECT_EQ(result.rows, c.expected) << c.name;
        EXPECT_EQ(result.threw, c.threw) << c.name;
        if (c.threw) {
            EXPECT_EQ(result.cause, CArchiveException::generic) << c.name;
        }
        // The reader shows nothing itself: whoever reads the data tells the user.
        EXPECT_EQ(host.Events().size(), 0u) << c.name;
    }
}

TEST(CTextTableSource, UnselectedColumnsAreNotParsed)
{
    TempDir dir;
    std::string path = dir.Write("t.txt", "id1,1.5,x\nid2,2.5,y\n");
    ReadResult result = ReadAll(path, 3, ",", "<None>", 0, {1});
    EXPECT_EQ(result.rows, (Rows{{U, 1.5, U}, {U, 2.5, U}}));
    EXPECT_FALSE(result.threw);
}

TEST(CTextTableSource, SkipsHeaderRows)
{
    TempDir dir;
    std::string path = dir.Write("t.txt", "X,Y\n\nunits,feet\n1,2\n3,4\n");
    EXPECT_EQ(ReadAll(path, 2, ",", "<None>", 2).rows, (Rows{{1, 2}, {3, 4}}));
    // More header rows than lines: nothing.
    EXPECT_TRUE(ReadAll(path, 2, ",", "<None>", 9).rows.empty());
}

TEST(CTextTableSource, AFieldThatIsNoNumberIsMissingAndReadingGoesOn)
{
    TempDir dir;
    std::string path = dir.Write("crimes.txt", "X Y\r\n1 2\r\n\r\n3 oops\r\n5 6\r\n");
    ReadResult result = ReadAll(path, 2, " ", "<None>", 1);
    EXPECT_EQ(result.rows, (Rows {{1, 2}, {3, M}, {5, 6}}));
    EXPECT_FALSE(result.threw);
    // Under a rule the row is skipped and counted.
    CTextTableSource source(path, 1, 1);
    source.SetColumnFilter(0, 2, "<Blank>");
    source.SetColumnFilter(1, 2, "<Blank>");
    double v[2];
    while (source.ReadRecord(v, 0, 2, " ")) { }
    EXPECT_EQ(source.GetSkippedRecordCount(), 1);
    EXPECT_EQ(source.GetSkippedRecordLines(), (std::vector<long> {4}));
}

TEST(CTextTableSource, ReadLineSemantics)
{
    TempDir dir;
    CTextTableSource source(dir.Write("t.txt", "\r\n\nab\rcd\r\n\n"), 0, 1);
    std::string line;
    EXPECT_TRUE(source.ReadLine(line));
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(source.GetLineNumber(), 3);
    EXPECT_TRUE(source.ReadLine(line));
    EXPECT_EQ(line, "cd");
    EXPECT_EQ(source.GetLineNumber(), 4);
    // Only line breaks are left: nothing gathered.
    EXPECT_FALSE(source.ReadLine(line));
    EXPECT_EQ(line, "");
    // Not a single byte is left: the end-of-file exception.
    try {
        source.ReadLine(line);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
}

TEST(CTextTableSource, LinesLongerThanABlock)
{
    TempDir dir;
    std::string longField(3 << 20, ' ');
    std::string text = "1," + longField + "2\n3,4\n" + std::string(100, '\n') + "5,6";
    ReadResult result = ReadAll(dir.Write("t.txt", text), 2, ",", "<None>");
    EXPECT_EQ(result.rows, (Rows{{1, 2}, {3, 4}, {5, 6}}));
}

TEST(CTextTableSource, AMissingFileYieldsNoRowsAndTellsItsCallerWhy)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CTextTableSource source("/nonexistent/folder/points.txt", 0, 1);
    EXPECT_FALSE(source.IsOpen());
    source.SetColumnFilter(0, 1, "<None>");
    double value = 0;
    EXPECT_EQ(source.ReadRecord(&value, 0, 1, " "), 0);
    // The reader shows nothing: its caller hears why.
    EXPECT_EQ(host.Events().size(), 0u);
    EXPECT_NE(source.GetOpenError().find("/nonexistent/folder/points.txt"), std::string::npos) << source.GetOpenError();
}

TEST(CTextTableSource, NeverCreatesOrTruncatesAFile)
{
    TempDir dir;
    std::string path = dir.Write("t.txt", "1 2\n");
    {
        CTextTableSource source(path, 0, 0);
        EXPECT_FALSE(source.IsOpen());
    }
    EXPECT_EQ(ReadAll(path, 2, " ", "<None>").rows, (Rows{{1, 2}}));
}

TEST(CTableSource, FiltersAndTheBase)
{
    CTableSource base;
    double v = 0;
    EXPECT_EQ(base.ReadRecord(&v, 0, 1, " "), 0);
    EXPECT_EQ(base.GetRecordCount(), -1);
    EXPECT_FALSE(base.IsColumnSelected(0));
    EXPECT_TRUE(base.AcceptsValue(0, -99));
    base.SetColumnFilter(1, 3, "-99");
    EXPECT_EQ(base.GetFilterCount(), 3);
    EXPECT_FALSE(base.IsColumnSelected(0));
    EXPECT_TRUE(base.IsColumnSelected(1));
    EXPECT_FALSE(base.AcceptsValue(1, -99));
    EXPECT_TRUE(base.AcceptsValue(1, 5));
    EXPECT_FALSE(base.AcceptsText(1, "."));
    EXPECT_TRUE(base.AcceptsText(0, "."));
    // A later call keeps the first size; columns outside it are ignored.
    base.SetColumnFilter(5, 9, "<Blank>");
    EXPECT_EQ(base.GetFilterCount(), 3);
    EXPECT_FALSE(base.IsColumnSelected(5));
    // A filter replaced by another rule.
    base.SetColumnFilter(1, 3, "<None>");
    EXPECT_TRUE(base.AcceptsValue(1, -99));
}

TEST(CTextTableSource, RowTestsAgreeWithTheRules)
{
    // The reader tests fields against a column's rule without copying them;
    // what it accepts must be what the rule's own text test accepts.
    const char* const rules[] = {"<Blank>", "-99", "7,9", "NA", "0", ",", "<None>"};
    const char* const fields[] = {"",    " ",   ".",    " . ", "1",   "-99", " -99 ", "7",     "9.0",  "NA",  "na",
                                  "abc", "12abc", "+5", "0x10", "1e400", "inf", "nan",  "-",     "+",    "1e-400", "\t3\t"};
    TempDir dir;
    for (const char* rule : rules) {
        for (const char* field : fields) {
            RecordingHostServices host;
            ScopedHostServices scope(&host);
            CTextTableSource source(dir.Write("f.txt", "1," + std::string(field) + "\n"), 0, 1);
            source.SetColumnFilter(1, 2, rule);
            double values[2];
            bool accepted = false;
            try {
                accepted = source.ReadRecord(values, 0, 2, ",") == 1;
            } catch (const CArchiveException&) {
                accepted = true; // accepted by the rule, then not a number
            }
            EXPECT_EQ(accepted, CMissingValueFilter(rule).AcceptsText(field)) << "rule '" << rule << "' field '" << field << "'";
        }
    }
}

TEST(CTextTableSource, RecordCountIsTheNonEmptyLinesAfterTheHeaders)
{
    struct Case {
        std::string text;
        int headers;
        long count;
    };
    const Case cases[] = {
        {"", 0, 0},           {"\n\r\n", 0, 0},      {"1\n2\n3", 0, 3},        {"1\r\n2\r\n", 0, 2}, {"1\r2\r3\r", 0, 3},
        {"h\n1\n\n\n2\n", 1, 2}, {"h\n1\n", 5, 0}, {"a b\n \n", 0, 2}, // a line of blanks is a line
    };
    TempDir dir;
    for (const Case& c : cases) {
        CTextTableSource source(dir.Write("n.txt", c.text), c.headers, 1);
        EXPECT_EQ(source.GetRecordCount(), c.count) << c.text;
    }
    std::string big;
    for (int i = 0; i < 300000; ++i)
        big += "12345,67890\n"; // several blocks
    CTextTableSource source(dir.Write("big.txt", big), 0, 1);
    EXPECT_EQ(source.GetRecordCount(), 300000);
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CTextTableSource missing(dir.Path("missing.txt"), 0, 1);
    EXPECT_EQ(missing.GetRecordCount(), -1);
}

TEST(CTextTableSource, CountsTheRowsItSkipsWithTheirLineNumbers)
{
    struct Case {
        const char* name;
        std::string text;
        std::string rule;
        int headerRows;
        long skipped;
        std::vector<long> lines;
    };
    const Case cases[] = {
        {"clean data skip nothing", "1,2\n3,4\n", "<Blank>", 0, 0, {}},
        {"header and blank lines count in the line numbers", "X,Y\n1,2\n\nNA,3\n,4\n5,6\n", "<Blank>", 1, 2, {4, 5}},
        {"CR LF line ends", "1,2\r\n.,3\r\n4,5\r\n6\r\n", "<Blank>", 0, 2, {2, 4}},
        {"a rule value", "-99,1\n2,3\n4,-99\n", "-99", 0, 2, {1, 3}},
        {"only the first five numbers are kept", "a,1\nb,2\nc,3\n4,5\nd,6\ne,7\nf,8\n", "<Blank>", 0, 6, {1, 2, 3, 5, 6}},
        {"every row skipped", "NA,NA\n.,.\n", "<Blank>", 0, 2, {1, 2}},
        {"an empty field is missing: its row skipped", "1,,2\n3,4\n,5,6\n", "<Blank>", 0, 2, {1, 3}},
        {"<None> skips nothing", "1,2\n3,4\n", "<None>", 0, 0, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.Write("t.txt", c.text);
        CTextTableSource source(path, c.headerRows, 1);
        source.SetColumnFilter(0, 2, c.rule);
        source.SetColumnFilter(1, 2, c.rule);
        std::vector<double> values(2);
        while (source.ReadRecord(values.data(), 0, 2, ","))
            ;
        EXPECT_EQ(source.GetSkippedRecordCount(), c.skipped) << c.name;
        EXPECT_EQ(source.GetSkippedRecordLines(), c.lines) << c.name;
    }
}

namespace {
std::string RealText(const char* name)
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/text/" + name;
}

// The fields of the given columns of every record a real file gives under
// the blank rule (its first line the titles), and the lines it skips.
struct RealRead {
    Rows rows;
    long skipped = 0;
    std::vector<long> skippedLines;
};

RealRead ReadReal(const char* name, int columns, const std::vector<int>& read)
{
    CTextTableSource source(RealText(name), 1, 1);
    EXPECT_TRUE(source.IsOpen()) << name;
    for (const int c : read)
        source.SetColumnFilter(c, columns, "<Blank>");
    RealRead result;
    std::vector<double> values(static_cast<std::size_t>(columns));
    while (source.ReadRecord(values.data(), 0, columns, ",")) {
        std::vector<double> row;
        for (const int c : read)
            row.push_back(values[static_cast<std::size_t>(c)]);
        result.rows.push_back(row);
    }
    result.skipped = source.GetSkippedRecordCount();
    result.skippedLines = source.GetSkippedRecordLines();
    return result;
}
} // namespace

// Comma-separated files that other programs wrote, with empty fields between
// values, at a line's start and at its end, and quoted texts that hold
// commas: every record keeps its columns, and one with an empty field read
// is skipped and counted. The values are those Python's csv module reads
// (tools/verify/text_reference.py).
TEST(CTextTableSource, RealFilesWithEmptyFieldsKeepTheirColumns)
{
    // A sheet saved as CSV by LibreOffice and by Gnumeric
    // (tools/fixtures/make_office_csv.py): x, y, days and weight of
    // x,y,area,when,days,weight, e.g. "0.708,2.25,,2004-04-04 04:04:04,38081.17,1".
    const Rows office = {{0.708, 2.25, 38081.17, 1}, {1.25, -0.5, 38083, 3}, {-1.5, 6, 38087, 4}, {5.5, 2, 38087.25, 5},
        {6.25, 7.5, 38088.78, 1}};
    for (const char* name : {"office_empty_cells_libreoffice.csv", "office_empty_cells_gnumeric.csv"}) {
        const RealRead got = ReadReal(name, 6, {0, 1, 4, 5});
        EXPECT_EQ(got.rows, office) << name;
        EXPECT_EQ(got.skipped, 5) << name;
        EXPECT_EQ(got.skippedLines, (std::vector<long> {3, 5, 6, 8, 10})) << name;
    }
    // Two tables of Debian's gdal-data (3.6.2): the state plane zones, some
    // with an empty zone name; the datum shifts, whose names are quoted and
    // hold commas, two of them with empty fields between the shifts, and a
    // damaged line (201).
    struct Large {
        const char* name;
        int columns;
        std::vector<int> read;
        std::size_t count;
        std::vector<double> sums;
        std::vector<long> skippedLines;
    };
    const Large large[] = {
        {"stateplane.csv", 7, {3, 5, 6}, 255, {403, 721098, 7153757}, {41, 165, 259}},
        {"gt_datum.csv", 17, {3, 5, 7}, 227, {-8203, 10265, 2709}, {201}},
    };
    for (const Large& file : large) {
        const RealRead got = ReadReal(file.name, file.columns, file.read);
        ASSERT_EQ(got.rows.size(), file.count) << file.name;
        std::vector<double> sums(file.read.size(), 0.0);
        for (const auto& row : got.rows)
            for (std::size_t c = 0; c < row.size(); ++c)
                sums[c] += row[c];
        EXPECT_EQ(sums, file.sums) << file.name;
        EXPECT_EQ(got.skippedLines, file.skippedLines) << file.name;
    }
    // The 7-parameter shift of ED50: its DELTAY and DELTAZ after empty fields.
    const RealRead datum = ReadReal("gt_datum.csv", 17, {3, 5, 7});
    EXPECT_NE(
        std::find(datum.rows.begin(), datum.rows.end(), std::vector<double> {-102, -102, -129}), datum.rows.end());
}
