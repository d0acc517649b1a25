// Declarations read into point sets.
#include <gtest/gtest.h>

#include "tests/support/TableTestUtil.h"
#include "data/formats/InputFileSet.h"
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
} // namespace

TEST(InputPointSet, TextDeclarationReadsQuietlyToTheEnd)
{
    TempDir dir;
    CDataFileInfo a = Text(dir.Write("a.csv", "id,x,y,w,t\n1,10,20,2,5\n2,.,21,1,6\n3,12,22,NA,7\n4,13,23,4,8\n"), 5, ",", 1);
    CInputFileSet files;
    files.AddFile(&a);
    files.SetVariable(VAR_X, 0, 1, "<Blank>");
    files.SetVariable(VAR_Y, 0, 2, "<Blank>");
    files.SetVariable(VAR_WEIGHT, 0, 3, "<Blank>");
    files.SetVariable(VAR_TIME, 0, 4, "<None>");
    RecordingHostServices host;
    ScopedHostServices scope(&host);
    CMultiFileSource source(files, 0, 0, 1, 1);
    CPointSet set(source);
    EXPECT_EQ(Records(set), (Rows{{10, 20, 1, 2, 5}, {13, 23, 1, 4, 8}}));
    EXPECT_EQ(host.Count("warning"), 0);
}

TEST(InputPointSet, ARecordThatCannotBeReadIsReportedOnce)
{
    TempDir dir;
    CDataFileInfo a = Text(dir.Write("crimes.txt", "1 2\n3 4\n5 six\n7 8\n"), 2, " ", 0);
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
    EXPECT_NE(text.find("crimes.txt"), std::string::npos) << text;
    EXPECT_NE(text.find("line 3"), std::string::npos) << text;
    EXPECT_NE(text.find("'six' is not a number"), std::string::npos) << text;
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
