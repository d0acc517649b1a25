// Real files made by other programs (tests/fixtures/real; its MANIFEST names
// each file's package, version, path or the command that wrote it, and its
// licence), read as a data set's file is read: described as the File
// Characteristics dialog describes it, its X, Y and time bound under the
// "<Blank>" rule, and read into a point set. The column names, the records
// read and skipped and the means are those an independent reader gave
// (tools/verify/real_corpus_reference.py: xlrd, openpyxl, dbfread,
// python3-dbf, GDAL/OGR, Python's csv module), kept in
// RealFilesReference.inc; a shapefile of other shapes than points is refused
// with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/PointSet.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/InputFileSet.h"
#include "platform/HostServices.h"

namespace {
struct RealFileCase {
    const char* file; // under tests/fixtures/real
    std::string kind; // its folder: xls, xlsx, dbf, shapefile, text or paradox
    const char* separator; // delimited text
    int headerRows; // delimited text
    const char* table; // a Paradox table of the file's folder
    int columns; // delimited text: the count declared
    std::vector<std::string> names;
    int x, y, time; // columns (from 0; time -1: none)
    long read, skipped;
    double meanX, meanY, meanTime;
    std::string refusal; // a shapefile refused: what it holds
};

const RealFileCase kCases[] = {
#include "RealFilesReference.inc"
};

std::string RealFile(const std::string& name)
{
    return std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/" + name;
}

int Describe(const RealFileCase& c, CDataFileInfo& info)
{
    const std::string path = RealFile(c.file);
    if (c.kind == "text")
        return info.DescribeText(path, c.separator, c.columns, c.headerRows);
    if (c.kind == "dbf")
        return info.DescribeDbf(path);
    if (c.kind == "shapefile")
        return info.DescribeShapefile(path);
    if (c.kind == "paradox")
        return info.DescribeDaoTable("Paradox 5.x;DATABASE=" + RealFile("paradox"), c.table);
    return info.DescribeExcel(path);
}

// The mean agrees with the reference to the last few bits (the sums run in
// another order).
void ExpectMean(double got, double expected, const char* what)
{
    EXPECT_NEAR(got, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}
} // namespace

TEST(RealFiles, ReadAsTheIndependentReadersReadThem)
{
    ASSERT_GE(std::size(kCases), 40u);
    for (const RealFileCase& c : kCases) {
        SCOPED_TRACE(c.file);
        CDataFileInfo info;
        const int described = Describe(c, info);
        if (!c.refusal.empty()) {
            EXPECT_EQ(described, 0);
            EXPECT_EQ(info.GetDescribeError(),
                "'" + RealFile(c.file) + "' holds " + c.refusal
                    + ", not points: a data file of incidents is a point layer.");
            continue;
        }
        if (described != 1) {
            ADD_FAILURE() << "not described: " << info.GetDescribeError();
            continue;
        }
        EXPECT_EQ(info.m_columnNames, c.names);
        CInputFileSet files;
        files.AddFile(&info);
        if (!files.SetVariable(VAR_X, 0, c.x, "<Blank>") || !files.SetVariable(VAR_Y, 0, c.y, "<Blank>")
            || (c.time >= 0 && !files.SetVariable(VAR_TIME, 0, c.time, "<Blank>"))) {
            ADD_FAILURE() << "the columns cannot be bound: the file has " << info.GetColumnCount();
            continue;
        }
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        std::unique_ptr<CPointSet> set;
        try {
            CMultiFileSource source(files, 0, 0, 1, 1);
            set = std::make_unique<CPointSet>(source);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not read: " << e.what();
            continue;
        }
        EXPECT_EQ(set->GetCount(), c.read);
        EXPECT_EQ(set->GetSkippedRecordCount(), c.skipped);
        for (const auto& event : host.Events())
            if (event.kind == "warning" || event.kind == "message")
                ADD_FAILURE() << "told: " << event.text;
        if (set->GetCount() == 0)
            continue;
        double x = 0.0, y = 0.0, t = 0.0;
        for (const CDataPoint& p : set->Points()) {
            x += p.x;
            y += p.y;
            t += p.time;
        }
        const double n = set->GetCount();
        ExpectMean(x / n, c.meanX, "mean X");
        ExpectMean(y / n, c.meanY, "mean Y");
        if (c.time >= 0)
            ExpectMean(t / n, c.meanTime, "mean time");
    }
}
