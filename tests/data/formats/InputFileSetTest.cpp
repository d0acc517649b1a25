/*
 * Follows table files from their description to finished data records. CDataFileInfo describes one
 * table, CInputFileSet holds the descriptions and binds each variable to a file, a column and a
 * missing value rule, and CMultiFileSource opens one reader per bound file and joins their rows
 * into points. The tests fill and bind a set first and build the source afterwards. Sources report
 * their end by throwing CArchiveException, which Drain turns into a list of rows and a cause;
 * CPointListSource, which serves points held in memory, is checked the same way.
 */
#include <gtest/gtest.h>

#include <array>

#include "tests/support/TableTestUtil.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/InputFileSet.h"
#include "data/formats/PointListSource.h"
#include "data/formats/TableSource.h"
#include "platform/Exceptions.h"
#include "platform/HostServices.h"

namespace {
using Rows = std::vector<std::vector<double>>;

// The description comes from the arguments alone, so the named file need not exist until a source
// reads it. Mind the order: here the column count comes before the separator, in DescribeText
// after it.
CDataFileInfo Text(const std::string& name, int columns, const std::string& separator = ",", int headers = 0)
{
    CDataFileInfo info;
    info.DescribeText(name, separator, columns, headers);
    return info;
}

// Fills the fields by hand, so no database is opened. An index past the end of the table list gets
// the table name "other", which lets a test describe an entry the list does not contain.
CDataFileInfo Database(const std::string& name, std::vector<std::string> tables, int index)
{
    CDataFileInfo info;
    info.m_fileName = name;
    info.m_fileType = FILE_TYPE_DAO;
    info.m_tableNames = std::move(tables);
    info.m_tableIndex = index;
    info.m_tableName = index < info.GetTableCount() ? info.m_tableNames[static_cast<std::size_t>(index)] : "other";
    info.m_columnNames = {"a", "b"};
    return info;
}

// Every record of a source as {x, y, intensity, weight, time}; how it ended.
Rows Drain(CPointSource& source, CArchiveException::Cause* cause = nullptr)
{
    Rows rows;
    double x, y, i, w, t;
    try {
        // The limit keeps a source that fails to end from hanging the test. In that case the
        // caller's cause stays as it was, which is why callers start it at none.
        while (rows.size() < 1000) {
            // At the end Next throws, so the push_back is skipped and no half-filled row gets into
            // the result.
            source.Next(x, y, i, w, t);
            rows.push_back({x, y, i, w, t});
        }
    } catch (const CArchiveException& e) {
        if (cause)
            *cause = e.m_cause;
    }
    return rows;
}
} // namespace

TEST(CDataFileInfo, DescriptionsAndCopies)
{
    CDataFileInfo empty;
    EXPECT_EQ(empty.m_fileType, FILE_TYPE_NONE);
    EXPECT_EQ(empty.m_separator, " ");
    EXPECT_EQ(empty.GetColumnCount(), 0);

    CDataFileInfo text;
    EXPECT_EQ(text.DescribeText("a.txt", ";", 3, 2), 1);
    EXPECT_EQ(text.m_fileType, FILE_TYPE_TEXT);
    EXPECT_EQ(text.m_separator, ";");
    EXPECT_EQ(text.m_headerRows, 2);
    // The names are numbered from 1 and do not come from the two header rows, as no file is read
    // here.
    EXPECT_EQ(text.m_columnNames, (std::vector<std::string>{"Column 1", "Column 2", "Column 3"}));

    CDataFileInfo copy;
    // Copying a database first gives the target table names, so the copy of the text description
    // after it has something to clear away.
    copy.CopyFrom(Database("db", {"t1", "t2"}, 1));
    EXPECT_EQ(copy.m_tableName, "t2");
    copy.CopyFrom(text);
    EXPECT_TRUE(copy == text);
    EXPECT_TRUE(copy.m_tableNames.empty());
    copy.Clear();
    EXPECT_TRUE(copy == empty);

    // A column count no table has is refused instead of describing it.
    EXPECT_EQ(text.DescribeText("huge.txt", ",", 2000000000, 0), 0);
    // The three columns of the earlier description are gone too: a refused call does not leave the
    // old ones in place.
    EXPECT_EQ(text.GetColumnCount(), 0);
}

TEST(CInputFileSet, AddFileRefusesDuplicates)
{
    struct Case {
        const char* name;
        std::vector<CDataFileInfo> files;
        std::vector<int> results;
    };
    // A text file is known by its name alone, so another column count does not make it a new file;
    // a database entry also counts its table. In the case with one table, the entries with index 1
    // and 2 both carry the name "other", and the second of them is refused.
    const Case cases[] = {
        {"distinct files", {Text("a.txt", 2), Text("b.txt", 2)}, {1, 1}},
        {"the same file twice", {Text("a.txt", 2), Text("a.txt", 3)}, {1, 0}},
        {"names differing in case are two files", {Text("Data.TXT", 2), Text("data.txt", 2)}, {1, 1}},
        {"one database, two tables", {Database("db", {"t1", "t2"}, 0), Database("db", {"t1", "t2"}, 1)}, {1, 1}},
        {"one database, the same table", {Database("db", {"t1", "t2"}, 1), Database("db", {"t1", "t2"}, 1)}, {1, 0}},
        {"more entries than the database has tables", {Database("db", {"t1"}, 0), Database("db", {"t1"}, 1), Database("db", {"t1"}, 2)}, {1, 1, 0}},
        {"three tables of three", {Database("db", {"a", "b", "c"}, 0), Database("db", {"a", "b", "c"}, 2), Database("db", {"a", "b", "c"}, 1)}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        CInputFileSet set;
        std::vector<int> results;
        for (const CDataFileInfo& file : c.files)
            results.push_back(set.AddFile(&file));
        EXPECT_EQ(results, c.results) << c.name;
    }
    CInputFileSet set;
    EXPECT_EQ(set.AddFile(nullptr), 0);
}

TEST(CInputFileSet, FilesAndVariables)
{
    CInputFileSet set;
    // The 9 is no expected result, so the -1 of an unbound slot must have been written by
    // GetVariable.
    int file = 9, column = 9;
    std::string rule;
    for (int slot = 0; slot < VAR_COUNT; ++slot) {
        EXPECT_EQ(set.GetVariable(slot, file, column, rule), 1);
        EXPECT_EQ(file, -1);
        EXPECT_EQ(column, -1);
        EXPECT_EQ(rule, "<None>");
    }
    CDataFileInfo a = Text("a.txt", 2), b = Text("b.txt", 4);
    set.AddFile(&a);
    set.AddFile(&b);

    struct Case {
        int slot, file, column;
        const char* rule;
        int result;
        int wantFile, wantColumn;
        const char* wantRule;
    };
    // The cases run in order on one set. Slots 0 and 1 are bound by the first two and freed again
    // by the last two, where a file or column of -1 resets file, column and rule together and
    // still counts as success. Refused bindings leave slots 2 and 3 unbound.
    const Case cases[] = {
        {0, 0, 1, "<Blank>", 1, 0, 1, "<Blank>"},
        {1, 1, 3, "-99", 1, 1, 3, "-99"},
        {2, 0, 2, "x", 0, -1, -1, "<None>"}, // column beyond file 0
        {3, 2, 0, "x", 0, -1, -1, "<None>"}, // file beyond the list
        {7, 0, 0, "x", 0, -1, -1, "<None>"}, // no such slot
        {-1, 0, 0, "x", 0, -1, -1, "<None>"},
        {0, -1, 1, "<Blank>", 1, -1, -1, "<None>"}, // unbinds
        {1, 1, -1, "-99", 1, -1, -1, "<None>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.SetVariable(c.slot, c.file, c.column, c.rule), c.result) << c.slot << " " << c.file << " " << c.column;
        EXPECT_EQ(set.GetVariable(c.slot, file, column, rule), c.slot >= 0 && c.slot < VAR_COUNT ? 1 : 0);
        EXPECT_EQ(file, c.wantFile) << c.slot;
        EXPECT_EQ(column, c.wantColumn) << c.slot;
        EXPECT_EQ(rule, c.wantRule) << c.slot;
    }

    CDataFileInfo copy;
    EXPECT_EQ(set.GetFileCopy(1, &copy), 1);
    EXPECT_EQ(copy.m_fileName, "b.txt");
    EXPECT_EQ(set.GetFileCopy(2, &copy), 0);
    EXPECT_EQ(set.GetFileCopy(0, nullptr), 0);
    CDataFileInfo c3 = Text("c.txt", 1);
    EXPECT_EQ(set.ReplaceFile(0, &c3), 1);
    EXPECT_EQ(set.GetFile(0)->m_fileName, "c.txt");
    EXPECT_EQ(set.ReplaceFile(5, &c3), 0);
    EXPECT_EQ(set.ReplaceFile(0, nullptr), 0);
    // Removing a file moves the later ones down: b.txt goes from index 1 to 0, so index 1 is out
    // of range for the next removal.
    EXPECT_EQ(set.RemoveFile(0), 1);
    EXPECT_EQ(set.GetFileCount(), 1);
    EXPECT_EQ(set.GetFile(0)->m_fileName, "b.txt");
    EXPECT_EQ(set.RemoveFile(1), 0);
    EXPECT_EQ(set.RemoveFile(-1), 0);
}

// The framework builds a new fixture object for each test, so each has a folder of its own and
// names such as a.txt can be used again.
class MultiFileTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(MultiFileTest, TwoVariablesOfOneFileShareOneReader)
{
    CInputFileSet set;
    CDataFileInfo a = Text(dir.Write("a.txt", "X,Y,W,T\n1,2,3,4\n5,6,7,8\n"), 4, ",", 1);
    set.AddFile(&a);
    set.SetVariable(VAR_X, 0, 0, "<None>");
    set.SetVariable(VAR_Y, 0, 1, "<None>");
    set.SetVariable(VAR_WEIGHT, 0, 2, "<None>");
    set.SetVariable(VAR_TIME, 0, 3, "<None>");
    // The second argument is the coordinate code; the tests below use 0 and 1 for data with X and
    // Y and 2 for directions.
    CMultiFileSource source(set, 0, 0, 1, 1);
    EXPECT_EQ(source.GetReaderCount(), 1);
    EXPECT_EQ(source.m_hasXY, 1);
    EXPECT_EQ(source.m_hasWeight, 1);
    EXPECT_EQ(source.m_hasIntensity, 0);
    EXPECT_EQ(source.m_hasTime, 1);
    EXPECT_EQ(source.m_hasDirection, 0);
    CArchiveException::Cause cause = CArchiveException::none;
    // The row 1,2,3,4 becomes {1, 2, 1, 3, 4}: the unbound intensity is filled with 1 and stands
    // before the weight.
    EXPECT_EQ(Drain(source, &cause), (Rows{{1, 2, 1, 3, 4}, {5, 6, 1, 7, 8}}));
    EXPECT_EQ(cause, CArchiveException::endOfFile); // a plain end
}

TEST_F(MultiFileTest, FilesAdvanceIndependentlyAndTheShortestEnds)
{
    CInputFileSet set;
    CDataFileInfo xs = Text(dir.Write("x.txt", "1\n-99\n2\n3\n4\n"), 1);
    CDataFileInfo ys = Text(dir.Write("y.txt", "10 100\n20 .\n30 300\n"), 2, " ");
    set.AddFile(&xs);
    set.AddFile(&ys);
    set.SetVariable(VAR_X, 0, 0, "-99");
    set.SetVariable(VAR_Y, 1, 0, "<None>");
    set.SetVariable(VAR_INTENSITY, 1, 1, "<Blank>");
    CMultiFileSource source(set, 0, 0, 1, 1);
    // One reader per file, although Y and intensity both come from the second.
    EXPECT_EQ(source.GetReaderCount(), 2);
    // x skips -99; y skips its row with "."; y ends after two accepted rows.
    EXPECT_EQ(Drain(source), (Rows{{1, 10, 100, 1, 0}, {2, 30, 300, 1, 0}}));
}

TEST_F(MultiFileTest, DirectionsData)
{
    CDataFileInfo a = Text(dir.Write("d.txt", "45 2\n90 3\n"), 2, " ");
    {
        CInputFileSet set;
        set.AddFile(&a);
        set.SetVariable(VAR_X, 0, 1, "<None>"); // ignored for directions
        set.SetVariable(VAR_DIRECTION, 0, 0, "<None>");
        // With code 2 the direction is returned in place of x and the distance in place of y.
        // Column 1 holds 2 and 3, so an X binding that was not ignored would show up in the rows.
        CMultiFileSource source(set, 2, 0, 0, 1);
        EXPECT_EQ(source.m_hasDirection, 1);
        EXPECT_EQ(source.m_hasDistance, 0);
        EXPECT_EQ(source.m_hasXY, 0);
        // Without a Distance variable every distance is 1.0.
        EXPECT_EQ(Drain(source), (Rows{{45, 1, 1, 1, 0}, {90, 1, 1, 1, 0}}));
    }
    {
        CInputFileSet set;
        set.AddFile(&a);
        set.SetVariable(VAR_DIRECTION, 0, 0, "<None>");
        set.SetVariable(VAR_DISTANCE, 0, 1, "<None>");
        CMultiFileSource source(set, 2, 0, 0, 1);
        EXPECT_EQ(source.m_hasDistance, 1);
        EXPECT_EQ(Drain(source), (Rows{{45, 2, 1, 1, 0}, {90, 3, 1, 1, 0}}));
    }
}

TEST_F(MultiFileTest, DeclarationsWithoutADataSet)
{
    CDataFileInfo a = Text(dir.Write("a.txt", "1 2\n"), 2, " ");
    CDataFileInfo none;
    // The file type stays FILE_TYPE_NONE, for which there is no reader. The one column name is
    // needed because SetVariable refuses a column the description does not have.
    none.m_fileName = "nothing";
    none.m_columnNames = {"c"};
    struct Case {
        const char* name;
        int coordinateCode;
        std::vector<std::array<int, 3>> bindings; // slot, file, column
    };
    const Case cases[] = {
        {"no X", 0, {{VAR_Y, 0, 1}}},
        {"no Y", 1, {{VAR_X, 0, 0}}},
        {"no direction", 2, {{VAR_X, 0, 0}, {VAR_Y, 0, 1}, {VAR_DISTANCE, 0, 1}}},
        {"coordinate code 3", 3, {{VAR_X, 0, 0}, {VAR_Y, 0, 1}}},
        {"a file type without a reader", 0, {{VAR_X, 0, 0}, {VAR_Y, 1, 0}}},
    };
    for (const Case& c : cases) {
        CInputFileSet set;
        set.AddFile(&a);
        set.AddFile(&none);
        for (const auto& b : c.bindings)
            ASSERT_EQ(set.SetVariable(b[0], b[1], b[2], "<None>"), 1) << c.name;
        // The bindings themselves are accepted; it is the constructor that refuses them. The
        // generic cause keeps this apart from endOfFile, the ordinary end of data.
        try {
            CMultiFileSource source(set, c.coordinateCode, 0, 1, 1);
            ADD_FAILURE() << c.name << ": a data set was made";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::generic) << c.name;
        }
    }
    // A binding left behind by a removed file.
    CInputFileSet set;
    set.AddFile(&a);
    CDataFileInfo b = Text("b.txt", 2);
    set.AddFile(&b);
    set.SetVariable(VAR_X, 0, 0, "<None>");
    set.SetVariable(VAR_Y, 1, 1, "<None>");
    // RemoveFile does not clear the Y binding, which now points to file 1 of a set that holds only
    // file 0. The constructor has to notice that instead of using the index.
    set.RemoveFile(1);
    EXPECT_THROW(CMultiFileSource(set, 0, 0, 1, 1), CArchiveException);
}

TEST_F(MultiFileTest, MoreThanFourFilesAreRefusedWithAMessage)
{
    CInputFileSet set;
    std::vector<CDataFileInfo> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(Text(dir.Write("f" + std::to_string(i) + ".txt", "1\n2\n"), 1));
    for (const CDataFileInfo& f : files)
        ASSERT_EQ(set.AddFile(&f), 1);
    set.SetVariable(VAR_X, 0, 0, "<None>");
    set.SetVariable(VAR_Y, 1, 0, "<None>");
    set.SetVariable(VAR_WEIGHT, 2, 0, "<None>");
    set.SetVariable(VAR_INTENSITY, 3, 0, "<None>");
    {
        // All five files are in the set, but just four are bound. The limit counts the files that
        // variables use, not the files in the list.
        CMultiFileSource four(set, 0, 0, 1, 1);
        EXPECT_EQ(four.GetReaderCount(), 4);
        EXPECT_EQ(Drain(four), (Rows{{1, 1, 1, 1, 0}, {2, 2, 2, 2, 0}}));
    }
    // Time is the fifth variable with a file of its own, which takes the set over the limit.
    set.SetVariable(VAR_TIME, 4, 0, "<None>");
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    // The refusal's text is thrown for the caller to show: no window here.
    try {
        CMultiFileSource five(set, 0, 0, 1, 1);
        ADD_FAILURE() << "five files were read together";
    } catch (const CArchiveException& e) {
        EXPECT_NE(std::string(e.what()).find("The variables of this data set are spread over more than 4 files; at "
                                             "most 4 files can be read together."),
                  std::string::npos)
            << e.what();
    }
    // The recording host counts message windows, and the refusal must not have opened one.
    EXPECT_EQ(host.Count("message"), 0);
}

TEST_F(MultiFileTest, RecordCountIsTheSmallestPositive)
{
    CInputFileSet set;
    // The header and the empty line do not count, which leaves three records.
    CDataFileInfo a = Text(dir.Write("a.txt", "X Y\n1 2\n\n3 4\n5 6\n"), 2, " ", 1);
    CDataFileInfo b = Text(dir.Write("b.txt", "7\r\n8\r\n"), 1, " ");
    CDataFileInfo empty = Text(dir.Write("c.txt", "\n\n"), 1, " ");
    set.AddFile(&a);
    set.AddFile(&b);
    set.AddFile(&empty);
    set.SetVariable(VAR_X, 0, 0, "<None>");
    set.SetVariable(VAR_Y, 0, 1, "<None>");
    {
        CMultiFileSource source(set, 0, 0, 1, 1);
        EXPECT_EQ(source.GetCount(), 3);
        EXPECT_EQ(source.GetRecordCount(), 3);
    }
    set.SetVariable(VAR_WEIGHT, 1, 0, "<None>");
    {
        CMultiFileSource source(set, 0, 0, 1, 1);
        // The smaller of 3 and 2 counts, since the joined data end with the shortest file.
        EXPECT_EQ(source.GetCount(), 2);
    }
    // A reader without rows counts for nothing.
    set.SetVariable(VAR_WEIGHT, 2, 0, "<None>");
    {
        CMultiFileSource source(set, 0, 0, 1, 1);
        // The third file has only empty lines, so its count is 0. Taken into the minimum it would
        // make the whole set look empty; left out, the 3 of the first file remains.
        EXPECT_EQ(source.GetCount(), 3);
    }
}

TEST_F(MultiFileTest, AFieldThatIsNoNumberIsMissingEvenWithoutARule)
{
    CInputFileSet set;
    CDataFileInfo a = Text(dir.Write("a.txt", "1 2\n3 x\n5 6\n"), 2, " ");
    set.AddFile(&a);
    set.SetVariable(VAR_X, 0, 0, "<None>");
    set.SetVariable(VAR_Y, 0, 1, "<None>");
    CMultiFileSource source(set, 0, 0, 1, 1);
    CArchiveException::Cause cause = CArchiveException::none;
    // The whole second row is dropped because of the "x", its good X value 3 included, and reading
    // goes on behind it.
    EXPECT_EQ(Drain(source, &cause), (Rows {{1, 2, 1, 1, 0}, {5, 6, 1, 1, 0}}));
    EXPECT_EQ(cause, CArchiveException::endOfFile);
    EXPECT_EQ(source.GetSkippedRecordCount(), 1);
    EXPECT_EQ(source.GetSkippedRecordLines(), (std::vector<long> {2}));
}

TEST(CPointListSource, ReadsWhatWasAdded)
{
    CPointListSource source(3, 1, 0, 0, 1);
    EXPECT_EQ(source.m_coordinateCode, 1);
    EXPECT_EQ(source.m_hasXY, 1);
    EXPECT_EQ(source.m_hasWeight, 1);
    EXPECT_EQ(source.m_hasIntensity, 1);
    EXPECT_EQ(source.m_hasTime, 0);
    // Add returns the index of the new point. Its third argument comes back as intensity and its
    // fourth as weight, as the rows below show.
    EXPECT_EQ(source.Add(1, 2, 3, 4), 0);
    EXPECT_EQ(source.Add(5, 6, 7, 8), 1);
    EXPECT_EQ(source.Add(9, 10, 11, 12), 2);
    // Clear sets the reading position back to the first point and keeps the points, so the count
    // is still 3.
    source.Clear();
    EXPECT_EQ(source.GetRecordCount(), 3);
    CArchiveException::Cause cause = CArchiveException::none;
    EXPECT_EQ(Drain(source, &cause), (Rows{{1, 2, 3, 4, 0}, {5, 6, 7, 8, 0}, {9, 10, 11, 12, 0}}));
    EXPECT_EQ(cause, CArchiveException::endOfFile);

    // A smaller size reads fewer; a size beyond the points stored ends at them.
    source.SetSize(2);
    // Drain has read to the end, so without this call the next one would not start at the first
    // point.
    source.Clear();
    EXPECT_EQ(Drain(source).size(), 2u);
    source.SetSize(10);
    source.Clear();
    // The size only limits the reading. Asking for 10 makes no points up: reading stops after the
    // three stored ones.
    EXPECT_EQ(Drain(source).size(), 3u);
}

TEST(CPointListSource, AddingPastTheCapacityGrowsIt)
{
    CPointListSource source(1, 0, 0, 1, 1);
    source.Add(1, 1, 1, 1);
    // The source was made for one point. The second gets index 1, and the rows below show that the
    // first one survives the growth.
    EXPECT_EQ(source.Add(2, 2, 2, 2), 1);
    EXPECT_EQ(source.GetRecordCount(), 2);
    source.Clear();
    EXPECT_EQ(Drain(source), (Rows{{1, 1, 1, 1, 0}, {2, 2, 2, 2, 0}}));
}
