// dBase tables and point shapefiles as input: fixtures written by another
// writer (tools/fixtures/make_input_layers.py, pyshp), whose values dbfread
// and pyshp read back as the tests expect.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/TableTestUtil.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/FileVariableSelector.h"
#include "data/formats/InputFileSet.h"
#include "data/PointSet.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "platform/HostServices.h"

namespace {
using Rows = std::vector<std::vector<double>>;

std::string Fixture(const std::string& name)
{
    // The folder comes from a compile-time definition, so the tests do not depend on the folder
    // they are run from.
    return std::string(ZENTRAFEL_TEST_DATA) + "/fixtures/" + name;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes as they are, white space included, which binary
    // tables need. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Rows Records(const CPointSet& set)
{
    Rows rows;
    // The column order is x, y, intensity, weight, time; expected rows must be written in the same
    // order.
    for (const CDataPoint& p : set.Points())
        rows.push_back({p.x, p.y, p.intensity, p.weight, p.time});
    return rows;
}
} // namespace

TEST(CDbfTableSource, ReadsTheTable)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> rules;
        Rows rows;
    };
    const double M = kMissingRead;
    // A rule pairs a column with what to skip. A column without a rule comes back as -1, whatever
    // the table holds. "22,57" drops the two records with those ages, and "<Blank>" on NAME drops
    // all four because no name reads as a number.
    const Case cases[] = {
        // A blank numeric field (a null) and a text that is no number are
        // missing without a rule too.
        {"no rules", {{0, "<None>"}, {1, "<None>"}, {2, "<None>"}},
            {{1.25, M, 31}, {M, M, 40}, {2.5, M, 22}, {4, M, 57}}},
        {"blank rule skips the blank weight", {{0, "<Blank>"}, {2, "<None>"}},
            {{1.25, -1, 31}, {2.5, -1, 22}, {4, -1, 57}}},
        {"value rule", {{2, "22,57"}}, {{-1, -1, 31}, {-1, -1, 40}}},
        {"blank rule on a text field skips every row", {{1, "<Blank>"}}, {}},
    };
    for (const Case& c : cases) {
        // Each case opens its own source, so nothing that an earlier case read or skipped carries
        // over.
        CDbfTableSource source(Fixture("offenders.dbf"));
        ASSERT_TRUE(source.IsOpen());
        // The count is that of the table before any rule applies: it is 4 even for the case that
        // returns no rows.
        EXPECT_EQ(source.GetRecordCount(), 4);
        EXPECT_EQ(ReadTableRows(source, 3, c.rules), c.rows) << c.name;
    }
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeDbf(Fixture("offenders.dbf")), 1);
    EXPECT_EQ(info.m_fileType, FILE_TYPE_DBF);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"WEIGHT", "NAME", "AGE"}));
}

TEST(CDbfTableSource, SkipsDeletedRecords)
{
    TempDir dir;
    std::string bytes = ReadBytes(Fixture("offenders.dbf"));
    // Bytes 8-9 and 10-11 hold the header and record lengths, low byte first. The casts to
    // unsigned char keep a byte of 128 or more from turning negative before the two are joined.
    const unsigned headerLength = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const unsigned recordLength = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    // The first byte of a record is its deletion flag, and two whole records precede the third
    // one.
    bytes[headerLength + 2 * recordLength] = '*'; // record 3 (Cy) deleted
    std::string path = dir.Write("deleted.dbf", bytes);
    CDbfTableSource source(path);
    EXPECT_EQ(ReadTableRows(source, 3, {{2, "<None>"}}), (Rows{{-1, -1, 31}, {-1, -1, 40}, {-1, -1, 57}}));
}

TEST(CDbfTableSource, DamagedAndMissingTables)
{
    TempDir dir;
    const std::string bytes = ReadBytes(Fixture("offenders.dbf"));
    struct Case {
        const char* name;
        std::string path;
    };
    // The cut table still states four records in its header while its last 40 bytes are gone. The
    // text is 37 bytes long, more than the 32 of a dBase header, so it cannot be refused for its
    // length alone.
    const Case cases[] = {
        {"missing", dir.Path("missing.dbf")},
        {"shorter than a header", dir.Write("short.dbf", bytes.substr(0, 20))},
        {"records cut off", dir.Write("cut.dbf", bytes.substr(0, bytes.size() - 40))},
        {"not a table", dir.Write("text.dbf", "X,Y\n1,2\n3,4\n5,6\n7,8\n9,10\n11,12\n13,14\n")},
    };
    for (const Case& c : cases) {
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        CDbfTableSource source(c.path);
        EXPECT_FALSE(source.IsOpen()) << c.name;
        // Reading a source that failed to open is allowed and yields no rows.
        EXPECT_TRUE(ReadTableRows(source, 3, {{0, "<None>"}}).empty()) << c.name;
        // Nothing is shown: the caller hears why, with the file's name.
        EXPECT_EQ(host.Events().size(), 0u) << c.name;
        EXPECT_NE(source.GetOpenError().find(c.path), std::string::npos) << c.name << ": " << source.GetOpenError();
        CDataFileInfo info;
        EXPECT_EQ(info.DescribeDbf(c.path), 0) << c.name;
    }
    CDataFileInfo info;
    EXPECT_EQ(info.DescribeDbf(""), 0);
}

TEST(CShapeTableSource, ReadsPointsAndAttributes)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CShapeTableSource source(Fixture("incidents.shp"));
    ASSERT_TRUE(source.IsOpen());
    // The count covers the null shape too, so five records give at most four rows.
    EXPECT_EQ(source.GetRecordCount(), 5);
    // The null shape (record 3) is skipped and reported once at the end; a
    // blank attribute is missing, as the dBase table reader reads it.
    const double M = kMissingRead;
    EXPECT_EQ(ReadTableRows(source, 5, {{0, "<None>"}, {1, "<None>"}, {3, "<None>"}, {4, "<None>"}}),
        (Rows {{100.5, 200.25, -1, 1.5, 3}, {101, 201, -1, 2, 4}, {103, 203.5, -1, M, 6}, {104.75, 204, -1, 3.25, 7}}));
    // This is an ASSERT because the next line reads the first event, which must exist.
    ASSERT_EQ(host.Count("warning"), 1);
    EXPECT_NE(host.Events()[0].text.find("record 3"), std::string::npos) << host.Events()[0].text;

    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> rules;
        std::vector<double> xs;
    };
    // Hours 3 and 7 belong to the points at 100.5 and 104.75, so the rule "3,7" leaves 101 and
    // 103. KIND holds text that reads as missing, so a blank rule on it rejects every point.
    const Case cases[] = {
        {"blank intensity skipped", {{0, "<None>"}, {3, "<Blank>"}}, {100.5, 101, 104.75}},
        {"value rule on X", {{0, "101"}}, {100.5, 103, 104.75}},
        {"value rule on an attribute", {{0, "<None>"}, {4, "3,7"}}, {101, 103}},
        {"text rule on a text attribute", {{0, "<None>"}, {2, "<Blank>"}}, {}},
    };
    for (const Case& c : cases) {
        CShapeTableSource s(Fixture("incidents.shp"));
        std::vector<double> xs;
        // One X per returned row is enough to tell which records got through the rules.
        for (const auto& row : ReadTableRows(s, 5, c.rules))
            xs.push_back(row[0]);
        EXPECT_EQ(xs, c.xs) << c.name;
    }

    CDataFileInfo info;
    ASSERT_EQ(info.DescribeShapefile(Fixture("incidents.shp")), 1);
    EXPECT_EQ(info.m_fileType, FILE_TYPE_SHAPE);
    // The coordinates take columns 0 and 1 and the attributes follow, so the first attribute is
    // column 2 in the rules above.
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"X", "Y", "KIND", "INTENS", "HOUR"}));
}

TEST(CShapeTableSource, NoRowsWhenTheColumnsDoNotMatch)
{
    CShapeTableSource source(Fixture("incidents.shp"));
    // The shapefile has five columns; asking for four gives no rows instead of rows cut short.
    EXPECT_TRUE(ReadTableRows(source, 4, {{0, "<None>"}}).empty());
}

TEST(CShapeTableSource, MissingShapefile)
{
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    TempDir dir;
    CShapeTableSource source(dir.Path("none.shp"));
    EXPECT_FALSE(source.IsOpen());
    EXPECT_TRUE(ReadTableRows(source, 2, {{0, "<None>"}}).empty());
    // A shapefile that is not there raises no event; the reason is kept in the source's error text
    // for the caller.
    EXPECT_EQ(host.Events().size(), 0u);
    EXPECT_NE(source.GetOpenError().find("none.shp"), std::string::npos) << source.GetOpenError();
    CDataFileInfo info;
    EXPECT_EQ(info.DescribeShapefile(dir.Path("none.shp")), 0);
    EXPECT_EQ(info.DescribeShapefile(""), 0);
}

TEST(DbaseDatabase, TablesOfAFolderThroughTheDatabaseReader)
{
    const std::string folder = std::string(ZENTRAFEL_TEST_DATA) + "/fixtures";
    CDataFileInfo info;
    ASSERT_EQ(info.DescribeDaoTable("dBASE III;DATABASE=" + folder, "offenders"), 1);
    // The folder's dBase files are its tables, listed here in alphabetical order, so the
    // shapefile's attribute table comes before offenders, which gets index 1.
    EXPECT_EQ(info.m_tableNames, (std::vector<std::string>{"incidents", "offenders"}));
    EXPECT_EQ(info.m_tableIndex, 1);
    EXPECT_EQ(info.m_columnNames, (std::vector<std::string>{"WEIGHT", "NAME", "AGE"}));
    // The bare folder path works as well as the form with a type and "DATABASE=".
    ASSERT_EQ(info.DescribeDaoTable(folder, "incidents"), 1);
    EXPECT_EQ(info.m_tableIndex, 0);

    // Read as a database table: as the table reader reads it (a text that
    // is no number and a blank number are missing).
    const double M = kMissingRead;
    CDaoTableSource source("FoxPro 2.6;DATABASE=" + folder, "offenders");
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(ReadTableRows(source, 3, {{0, "<None>"}, {1, "<None>"}, {2, "<None>"}}),
        (Rows {{1.25, M, 31}, {M, M, 40}, {2.5, M, 22}, {4, M, 57}}));
    // The database may also be named by the path of one table file. The rule "0" drops the record
    // with the blank weight, though the other weights are 1.25, 2.5 and 4.
    CDaoTableSource single(Fixture("offenders.dbf"), "offenders");
    EXPECT_EQ(ReadTableRows(single, 3, {{0, "0"}}), (Rows{{1.25, -1, -1}, {2.5, -1, -1}, {4, -1, -1}}));
}

TEST(InputPointSet, ThreeFileDeclaration)
{
    // X, Y and the intensity from a point shapefile, the weight from a dBase
    // table, the time from a text file; each file skips its own rejected rows.
    TempDir dir;
    CDataFileInfo text, table, layer;
    text.DescribeText(dir.Write("times.txt", "id hour\n1 10\n2 11\n3 12\n4 13\n5 14\n"), " ", 2, 1);
    ASSERT_EQ(table.DescribeDbf(Fixture("offenders.dbf")), 1);
    ASSERT_EQ(layer.DescribeShapefile(Fixture("incidents.shp")), 1);
    CInputFileSet files;
    // The order of adding sets the file indexes used below: 0 is the text file, 1 the dBase table
    // and 2 the shapefile.
    ASSERT_EQ(files.AddFile(&text), 1);
    ASSERT_EQ(files.AddFile(&table), 1);
    ASSERT_EQ(files.AddFile(&layer), 1);
    // The arguments are the variable, the file's index, the column in that file and the skip rule.
    ASSERT_EQ(files.SetVariable(VAR_X, 2, 0, "<Blank>"), 1);
    ASSERT_EQ(files.SetVariable(VAR_Y, 2, 1, "<Blank>"), 1);
    ASSERT_EQ(files.SetVariable(VAR_INTENSITY, 2, 3, "<Blank>"), 1);
    ASSERT_EQ(files.SetVariable(VAR_WEIGHT, 1, 0, "<Blank>"), 1);
    ASSERT_EQ(files.SetVariable(VAR_TIME, 0, 1, "<None>"), 1);
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CMultiFileSource source(files, 0, 0, 1, 1);
    EXPECT_EQ(source.GetReaderCount(), 3);
    EXPECT_EQ(source.GetCount(), 4); // the dBase table's count
    CPointSet set(source);
    // Rows are joined by position after each file has dropped its own. The shapefile keeps three
    // of five records and the table three of four, so the third point joins the shapefile's fifth
    // record with the table's fourth weight and the text's third hour. Hours 13 and 14 find no
    // partner and are left out.
    EXPECT_EQ(Records(set), (Rows{{100.5, 200.25, 1.5, 1.25, 10}, {101, 201, 2, 2.5, 11}, {104.75, 204, 3.25, 4, 12}}));
    // The shapefile's null record was skipped and reported.
    EXPECT_EQ(host.Count("warning"), 1);
}

TEST(CFileVariableSelector, ParametersOfEveryKindOfFile)
{
    const std::string folder = std::string(ZENTRAFEL_TEST_DATA) + "/fixtures";
    CDataFileInfo text, table, layer, database;
    TempDir dir; // a file entry must name an existing file to load
    text.DescribeText(dir.Write("times.txt", "a;b\n1;2\n"), ";", 2, 1);
    ASSERT_EQ(table.DescribeDbf(Fixture("offenders.dbf")), 1);
    ASSERT_EQ(layer.DescribeShapefile(Fixture("incidents.shp")), 1);
    ASSERT_EQ(database.DescribeDaoTable("dBASE IV;DATABASE=" + folder, "offenders"), 1);
    CFileVariableSelector selector(nullptr, 7, nullptr, {}, {});
    // The position in this list is the file index that SetVariable takes below and that ends the
    // saved keys.
    for (const CDataFileInfo* f : {&text, &table, &layer, &database})
        selector.InsertFile(*f);
    selector.SetVariable(VAR_X, 2, 0);
    selector.SetVariable(VAR_Y, 2, 1);
    selector.SetVariable(VAR_WEIGHT, 3, 0);
    selector.SetVariable(VAR_TIME, 0, 1);
    CMemoryParameterSection section;
    ASSERT_TRUE(selector.SaveParameters(section, "p"));
    // The digit at the end of a key is the file's index: the shapefile is file 2 and the database
    // file 3, whose table name must be saved besides its path.
    EXPECT_EQ(section.GetValues().at("pfiletype2"), "3");
    EXPECT_EQ(section.GetValues().at("pfiletab3"), "offenders");

    CFileVariableSelector loaded(nullptr, 7, nullptr, {}, {});
    ASSERT_TRUE(loaded.LoadParameters(section, "p"));
    // The count is asserted first because the loop below dereferences the file at each index.
    ASSERT_EQ(loaded.GetFileCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(*loaded.GetFile(i) == *selector.GetFile(i)) << i;
    EXPECT_EQ(loaded.GetLastFileType(), FILE_TYPE_DAO);
    // The loop covers the variables that were not assigned too: they must load in the same state
    // as they were saved.
    for (int v = 0; v < 7; ++v) {
        int f1, c1, f2, c2;
        selector.GetVariable(v, f1, c1);
        loaded.GetVariable(v, f2, c2);
        EXPECT_EQ(std::make_pair(f1, c1), std::make_pair(f2, c2)) << v;
    }
}
