// Inputs kept from fuzzing the input readers (tools/fuzz/), replayed the way
// the fuzz targets read them: each must end in rows, a clear refusal or a
// CArchiveException, never a crash. tests/data/fuzz_regressions/<target>/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/CompoundFile.h"
#include "tests/support/TableTestUtil.h"
#include "data/formats/DataFileInfo.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"
#include "data/formats/Workbook.h"
#include "data/formats/XlsxWorkbook.h"
#include "platform/Exceptions.h"
#include "platform/HostServices.h"

namespace {
namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const char* target)
{
    std::vector<fs::path> out;
    fs::path dir = fs::path(ZENTRAFEL_TEST_DATA) / "fuzz_regressions" / target;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file())
            out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Reads a table reader to its end; the number of rows, -1 when the data
// ended with a CArchiveException.
int Drain(CTableSource& source, int columns)
{
    std::vector<double> values(static_cast<std::size_t>(columns));
    int rows = 0;
    try {
        while (rows < 100000 && source.ReadRecord(values.data(), 0, columns, " "))
            ++rows;
    } catch (const CArchiveException& e) {
        EXPECT_NE(std::string(e.what()), "");
        return -1;
    }
    return rows;
}
// A workbook through the table reader as the fuzz targets read it: rows, or
// a reader that did not open and tells why (showing nothing).
int DrainWorkbook(const std::string& path, const RecordingHostServices& host, const fs::path& input)
{
    CExcelTableSource source(path);
    source.SetColumnFilter(0, 4, "<Blank>");
    source.SetColumnFilter(2, 4, "<None>");
    const int rows = Drain(source, 4);
    EXPECT_TRUE(source.IsOpen() || (rows == 0 && !source.GetOpenError().empty())) << input;
    EXPECT_EQ(host.Count("message"), 0) << input;
    return rows;
}
} // namespace

TEST(FuzzRegressions, Workbooks)
{
    const std::string rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    TempDir dir;
    for (const fs::path& input : Inputs("xlsx")) {
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        const std::string bytes = FileBytes(input);
        ASSERT_FALSE(bytes.empty());
        std::string path = dir.Path("w.xlsx");
        if (bytes[0] & 1) {
            dir.Write("w.xlsx", bytes.substr(1));
        } else {
            std::vector<std::string> pieces(3);
            std::size_t piece = 0;
            for (char c : bytes.substr(1)) {
                if (static_cast<unsigned char>(c) == 0xFF && piece < 2)
                    ++piece;
                else
                    pieces[piece] += c;
            }
            std::string workbook = pieces[2].empty()
                                       ? "<workbook xmlns:r=\"" + rns + "\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"
                                       : pieces[2];
            ASSERT_TRUE(WriteZip(path, {
                {"_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                {"xl/workbook.xml", workbook},
                {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"" + rns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                               "<Relationship Id=\"rId2\" Type=\"" + rns + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
                {"xl/worksheets/sheet1.xml", pieces[0]},
                {"xl/sharedStrings.xml", pieces[1]},
            }));
        }
        const int rows = DrainWorkbook(path, host, input);
        // These inputs stopped the first fuzz target: a cell whose number
        // cannot be read ends the data with an exception that names it.
        if (input.filename().string().rfind("invalid-number-", 0) == 0) {
            EXPECT_EQ(rows, -1) << input;
        }
        CDataFileInfo info;
        info.DescribeExcel(path);
    }
}

TEST(FuzzRegressions, OldWorkbooks)
{
    // Byte 0: odd, the rest is the file; even, the rest is a BIFF stream in a
    // sound compound file. Bits 1-2: the sheet (-1 the active one).
    TempDir dir;
    for (const fs::path& input : Inputs("xls")) {
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        const std::string bytes = FileBytes(input);
        ASSERT_FALSE(bytes.empty());
        const std::string path = dir.Write("w.xls", bytes[0] & 1 ? bytes.substr(1) : PackCompoundFile(bytes.substr(1)));
        const int sheet = (static_cast<unsigned char>(bytes[0]) >> 1 & 3) - 1;
        try {
            auto book = CWorkbook::Load(path, sheet);
            (void)book->GetTitles();
        } catch (const CWorkbookError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        DrainWorkbook(path, host, input);
        try {
            auto store = CTableStore::Open("Excel 97;DATABASE=" + path);
            for (const std::string& table : store->GetTableNames()) {
                auto cursor = store->OpenCursor(table);
                while (cursor->Fetch())
                    (void)cursor->GetDouble(0);
            }
        } catch (const CTableStoreException&) {
        }
    }
}

TEST(FuzzRegressions, TextAndDbaseTables)
{
    TempDir dir;
    for (const fs::path& input : Inputs("text")) {
        const std::string bytes = FileBytes(input);
        ASSERT_GE(bytes.size(), 3u);
        static const char* const separators[] = {",", " ", "\t", ";", "::", ""};
        const int columns = 1 + static_cast<unsigned char>(bytes[0]) % 12;
        CTextTableSource source(dir.Write("t.txt", bytes.substr(3)), static_cast<unsigned char>(bytes[2]) % 4, 1);
        for (int c = 0; c < columns; ++c)
            source.SetColumnFilter(c, columns, "<None>");
        std::vector<double> values(static_cast<std::size_t>(columns));
        try {
            while (source.ReadRecord(values.data(), 0, columns, separators[static_cast<unsigned char>(bytes[1]) % 6])) {
            }
        } catch (const CArchiveException&) {
        }
    }
    for (const fs::path& input : Inputs("dbf")) {
        RecordingHostServices host;
        ScopedHostServices scope(&host);
        std::string path = dir.Write("t.dbf", FileBytes(input));
        CDataFileInfo info;
        const int columns = info.DescribeDbf(path) ? std::max(info.GetColumnCount(), 1) : 3;
        CDbfTableSource source(path);
        for (int c = 0; c < columns; ++c)
            source.SetColumnFilter(c, columns, c % 2 ? "<Blank>" : "<None>");
        Drain(source, columns);
    }
}
