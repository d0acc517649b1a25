#pragma once
// Table readers: one per input format. Each delivers rows of numbers for the
// columns a variable is bound to ("selected" columns, those with a
// missing-value filter) and skips rows whose values a column's rule rejects.
// CMultiFileSource joins readers into one record source.
//
//   code  reader              columns
//   0     CTextTableSource    the declared count, split at the separator
//   1, 2  CDbfTableSource     the dBase fields in order
//   3     CShapeTableSource   0 = X, 1 = Y, then the attribute fields
//   6     CDaoTableSource     the database table's fields in order
//   7     CExcelTableSource   the used range's columns from its first column
//
// Every reader takes a field as a number by one rule (ReadNumberField): its
// whole text is a finite decimal number; a field that is none (a text, an
// empty cell, a null) is missing: every rule but "<None>" refuses it, and the
// row is skipped and counted; under "<None>" its value is NaN and the row is
// skipped and counted as one whose value is not finite.
//
// A reader that cannot open its file shows nothing: it delivers no rows, and
// GetOpenError tells its caller why, which shows it where it shows its errors. The end of a file is ReadRecord's 0; a
// record that cannot be read ends the data with CArchiveException (generic)
// whose text names the file, the record and the reason.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataPoint.h"
#include "data/MissingValueFilter.h"
#include "data/PointSource.h"

class CDataFileInfo;

// The most columns one input file may declare: more would only be a
// corrupt description or a file that is no table.
constexpr int kMaxTableColumns = 65536;

class CTableSource {
public:
    CTableSource() = default;
    virtual ~CTableSource();
    CTableSource(const CTableSource&) = delete;
    CTableSource& operator=(const CTableSource&) = delete;

    // Fills values[first + c] for the selected columns c < columnCount of
    // the next accepted row and returns 1; 0 when there is no further row.
    // values must hold at least first + columnCount entries.
    virtual int ReadRecord(double* values, int first, int columnCount, const std::string& separator);
    // The number of rows, or -1 when the reader cannot tell.
    virtual long GetRecordCount();
    // Gives the column a filter made from the rule text; the first call
    // makes room for columnCount columns. A column outside them is ignored.
    virtual void SetColumnFilter(int column, int columnCount, const std::string& ruleText);
    virtual bool IsColumnSelected(int column) const;
    // The column filter's tests (true for a column without a filter).
    virtual bool AcceptsValue(int column, double value) const;
    virtual bool AcceptsText(int column, const std::string& text) const;

    int GetFilterCount() const { return static_cast<int>(m_filters.size()); }
    // Why the reader could not open its file or table (empty when it could):
    // a message for the user that names the file and the reason.
    const std::string& GetOpenError() const { return m_openError; }
    // The line (record, row) number, from 1, of the row ReadRecord gave last
    // (0 before the first), as the skipped rows are numbered.
    virtual long GetRecordNumber() const { return 0; }

    // Rows the column rules rejected so far (a missing or non-numeric field)
    // and the first kMaxSkippedLinesKept of their line (record) numbers, from 1.
    long GetSkippedRecordCount() const { return m_skippedCount; }
    const std::vector<long>& GetSkippedRecordLines() const { return m_skippedLines; }
    static constexpr std::size_t kMaxSkippedLinesKept = 5;

protected:
    // Counts a row the rules rejected; line is its line (record) number.
    void NoteSkippedRecord(long line)
    {
        ++m_skippedCount;
        if (m_skippedLines.size() < kMaxSkippedLinesKept)
            m_skippedLines.push_back(line);
    }

    // How a column's rule tests a field of text:
    enum : char {
        TEST_NONE = 0, // "<None>": every field passes
        TEST_NUMBER = 1, // the blank, list and single-value rules: the field
                         // passes when it is a number (ReadNumberField) that
                         // the rule accepts
        TEST_TEXT = 2, // any other rule: its own text test
    };
    char GetTextTest(int column) const;
    // Whether the column's rule takes a field read as a number, NaN standing
    // for a missing field (no value, or a text that is no number): every rule
    // but "<None>" refuses it; "<None>" passes it on (the record is then
    // skipped as one whose value is not finite). True for a column without a
    // rule.
    bool AcceptsField(int column, double value) const;

    std::string m_openError; // see GetOpenError

    std::vector<std::unique_ptr<CMissingValueFilter>> m_filters; // one per column, none where unbound
    std::vector<char> m_textTests;                               // per column: TEST_NONE, TEST_NUMBER or TEST_TEXT

private:
    long m_skippedCount = 0;
    std::vector<long> m_skippedLines;
};

// How many threads read a text file in blocks (0: one per core; 1: the
// calling thread, block after block) and the least number of bytes left for
// which it is worth it (with less, record by record), and the size of the
// blocks (on one thread, of each read); for measuring and testing. The
// defaults are (0, 4 MiB, 256 KiB).
void SetTextReadingThreads(
    int threads, std::size_t minimumBytes = std::size_t(4) << 20, std::size_t blockBytes = std::size_t(256) << 10);

// Whether lines of plain decimals are read with byte permutes where the
// processor has them (the default), or as on processors without them; for
// testing.
void SetTextBytePermutes(bool use);

// Opens the reader for a file description by its file-type code; none for a
// code without a reader (8, the empty description, included).
std::unique_ptr<CTableSource> CreateTableSource(const CDataFileInfo& info);

// Delimited text: the declared number of columns split at a separator.
class CTextTableSource : public CTableSource {
public:
    // mode 1 opens the file for reading; a reader never creates or truncates
    // a file, so any other mode leaves it without a file.
    CTextTableSource(const std::string& fileName, int headerRows, int mode = 1);
    ~CTextTableSource() override;

    // Reads the next non-empty line (line breaks before it are skipped). At
    // the end of the file returns the text gathered so far (false when there
    // is none); throws CArchiveException (end of file) when the file ends
    // before a single byte is read.
    bool ReadLine(std::string& line);
    int ReadRecord(double* values, int first, int columnCount, const std::string& separator) override;
    // The number of non-empty lines after the header rows: no row lies
    // beyond it (rows the rules reject are among them). Counted once, on
    // the first call; -1 without a file.
    long GetRecordCount() override;

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFileName() const { return m_fileName; }
    long GetRecordNumber() const override { return m_lineNumber; }
    // The line number (from 1) of the line read last.
    long GetLineNumber() const { return m_lineNumber; }

    // Where a point's values lie among the values of a record (-1: not
    // read), as the multi-file source places them.
    struct PointLayout {
        int first = 0;
        int columnCount = 0;
        std::string separator;
        int x = -1, y = -1, intensity = -1, weight = -1, time = -1;
    };
    // Reads every remaining record at once into points (appended in file
    // order, made with the distance function), parsing blocks of the file
    // (split at line ends) on several threads, or one after the other on the
    // calling thread where one thread is all there is to use: the same
    // records, rules, skipped rows and line numbers as reading record by
    // record. A record that cannot be read is thrown as ReadRecord throws
    // it, after the records before it are appended. False (nothing read)
    // when the rest of the file is too small to be worth it: the caller then
    // reads record by record. Each record appended is added to summary
    // (where given).
    bool ReadRemainingPoints(const PointLayout& layout, DistanceFunc func, CPointList& points,
                             CPointSummary* summary = nullptr);

private:
    enum class LineResult { Accepted, Rejected, Failed };
    // Splits and tests one line, filling values[first + c] for the selected
    // columns; on a failure, the column and the field.
    LineResult ParseLine(std::string_view line, double* values, int first, int columnCount, std::string_view sep,
                         std::string& scratch, int& failColumn, std::string_view& failField) const;
    std::string FieldFailure(int column, std::string_view field, const char* reason) const;
    struct Piece;
    // Lines of plain decimals read 64 bytes at a time (see the reader's
    // source): which columns they give, for the layout, and the reading of
    // a run of them from p on (at most `most`), each line's columns 0..last
    // into out, last + 1 a line; p is left at the first line not read.
    struct PlainColumns;
    PlainColumns PlainColumnsOf(const PointLayout& layout) const;
    static std::size_t ReadPlainLinesWide(
        const char*& p, const char* e, const PlainColumns& plain, double* out, std::size_t most);
    // The records of [begin, end) into the piece's values, or, where points
    // is given, straight into points (and summary).
    void ParsePiece(const char* begin, const char* end, bool previousCR, const PointLayout& layout, Piece& piece,
        CPointList* points = nullptr, DistanceFunc func = DistanceFunc(), CPointSummary* summary = nullptr) const;
    // Notes a parsed block's skipped rows, numbered from base, the line
    // breaks before the block (and why values were missing).
    void NotePieceSkips(const Piece& piece, long base);
    // ReadRemainingPoints on the calling thread alone: one pass over the rest
    // of the file, block by block through the buffer, each block parsed where
    // it lies and the records made as their lines are read. True: the rest
    // of the file is read.
    bool ReadPointsInOnePass(
        const PointLayout& layout, DistanceFunc func, CPointList& points, CPointSummary* summary, long long fileSize);

    // The next line as a view into the buffer (valid until the next call);
    // sets anyByte when at least one byte (a line break included) was read.
    bool NextLine(std::string_view& line, bool& anyByte);
    // Reads more bytes behind m_end (at most `most`); false at the end of the file.
    bool Fill(std::size_t most = static_cast<std::size_t>(-1));
    [[noreturn]] void FailField(int column, std::string_view field, const char* reason);
    [[noreturn]] void FailRead();

    std::string m_fileName;
    int m_fd = -1;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    long long m_bytesRead = 0; // bytes read from the file into the buffer so far
    bool m_atEnd = false;
    bool m_previousCR = false;
    long m_linesEnded = 0; // line breaks passed so far
    long m_lineNumber = 0;
    int m_headerRows = 0;
    long m_recordCount = -2; // -2: not counted yet
    std::string m_readError; // why the file could not be read on (empty: it could)
public:
    // What the parallel reading skipped for a value that is not finite
    // (bits of NonFiniteReason), for the multi-file source's reasons.
    unsigned GetNonFiniteReasons() const { return m_nonFiniteReasons; }
    long GetNonFiniteSkipped() const { return m_nonFiniteSkipped; }
private:
    unsigned m_nonFiniteReasons = 0;
    long m_nonFiniteSkipped = 0;
    long m_readErrorLine = 0;
    std::string m_text;      // scratch for the rule tests
};

class CDbfFile;
class CShapeFile;

// How the dBase readers (the table file and the database of tables) take a
// field. DbaseFieldReadings tells it for every field from the table's version
// and the field's type:
//   character (C)                       the number its whole text is by the
//                                       readers' one rule
//   numeric, float (N, F)               the same, truncated for a field
//                                       without decimals
//   date (D)                            the day number of its "YYYYMMDD"
//                                       (DayNumber.h)
//   logical (L)                         1 (T, t, Y, y), 0 (F, f, N, n),
//                                       missing (?, blank)
//   Visual FoxPro double (B), any       an 8-byte little-endian double
//   table's double (O; dBase 7 below)
//   integer (I), autoincrement (+)      a 4-byte little-endian integer
//   currency (Y)                        an 8-byte little-endian integer of
//                                       ten-thousandths
//   date-time (T)                       two 4-byte little-endian integers: the
//                                       Julian day and the milliseconds of
//                                       the day, both 0 for none
//   dBase 7: I, + and O                 big-endian with the sign bit flipped
//                                       (an integer, a double; negative
//                                       doubles have every bit flipped), all
//                                       zero bytes for none
//   dBase 7: timestamp (@)              a double as O of the milliseconds
//                                       since Julian day 0
// Memo, general, picture and binary fields, and dBase's B (a memo's block
// number), are missing, as is every other type. In a Visual FoxPro table a
// field whose bit is set in the "_NullFlags" field is missing (NULL); the
// bits go in field order to the fields that may hold NULL and, one more
// each, to the varying-length fields (V, Q). A binary field of blanks is
// missing. DbaseFieldNumber reads a record's field so (NaN: missing); it
// throws CFileException when the record cannot be read.
struct CDbaseFieldReading {
    enum Kind : char {
        Missing,
        Text,
        WholeText,
        Date,
        Logical,
        LeDouble,
        LeInteger,
        Currency,
        DateTime,
        Level7Integer,
        Level7Double,
        Level7Timestamp,
    };
    Kind kind = Missing;
    int nullField = -1; // the "_NullFlags" field that holds its null bit; -1: none
    int nullBit = 0;
};
std::vector<CDbaseFieldReading> DbaseFieldReadings(const CDbfFile& table);
double DbaseFieldNumber(CDbfFile& table, int record, int field, const CDbaseFieldReading& reading);

// A dBase table, read through CDbfFile.
class CDbfTableSource : public CTableSource {
public:
    explicit CDbfTableSource(const std::string& fileName);
    ~CDbfTableSource() override;

    int ReadRecord(double* values, int first, int columnCount, const std::string& separator) override;
    long GetRecordCount() override;
    bool IsOpen() const { return m_table != nullptr; }
    long GetRecordNumber() const override { return m_position; }

private:
    std::string m_fileName;
    std::unique_ptr<CDbfFile> m_table;
    // Per field, how it is read (DbaseFieldReadings).
    std::vector<CDbaseFieldReading> m_fieldReadings;
    int m_position = 0;
};

// A point shapefile (points with or without Z or M, or multipoints of one
// point a record): X, Y, then the attribute fields. A shapefile of other
// shapes is refused at the open, with the description's reason
// (CDataFileInfo::DescribeShapefile).
class CShapeTableSource : public CTableSource {
public:
    explicit CShapeTableSource(const std::string& fileName);
    ~CShapeTableSource() override;

    int ReadRecord(double* values, int first, int columnCount, const std::string& separator) override;
    long GetRecordCount() override;
    bool IsOpen() const { return m_shape != nullptr; }
    long GetRecordNumber() const override { return m_position; }

private:
    std::string m_fileName;
    std::unique_ptr<CShapeFile> m_shape;
    int m_recordCount = 0;
    int m_shapeType = 0;
    int m_position = 0;
    int m_skipped = 0;      // records without a point
    int m_firstSkipped = 0; // the first of them (from 1)
    bool m_skipReported = false;
};

class CTableStore;
class CTableCursor;

// A table of a database: "ODBC;<connect string>" or a dBase database (see
// CTableStore::Open), with the table's name.
class CDaoTableSource : public CTableSource {
public:
    CDaoTableSource(const std::string& source, const std::string& tableName);
    ~CDaoTableSource() override;

    int ReadRecord(double* values, int first, int columnCount, const std::string& separator) override;
    bool IsOpen() const { return m_cursor != nullptr; }
    long GetRecordNumber() const override { return m_row - 1; }

private:
    std::string m_source;
    std::string m_tableName;
    std::unique_ptr<CTableStore> m_store;
    std::unique_ptr<CTableCursor> m_cursor;
    bool m_atEnd = true;
    long m_row = 0; // rows fetched so far
    std::string m_fetchError; // the first row could not be read: why
};

class CWorkbook;

// The active sheet of an ".xlsx" or ".xls" workbook: row 1 of the used range holds the
// column titles, the rows below it the data.
class CExcelTableSource : public CTableSource {
public:
    explicit CExcelTableSource(const std::string& fileName);
    ~CExcelTableSource() override;

    int ReadRecord(double* values, int first, int columnCount, const std::string& separator) override;
    // The used range's row count, the title row included.
    long GetRecordCount() override;
    bool IsOpen() const { return m_book != nullptr; }
    // The worksheet's row number.
    long GetRecordNumber() const override;

private:
    std::string m_fileName;
    std::unique_ptr<CWorkbook> m_book;
    long m_row = 1; // the next data row, counted from the used range's first row (0)
};

// The column titles of a workbook's active sheet (the used range's first row).
class CExcelColumnReader {
public:
    CExcelColumnReader() = default;
    // Reads the titles: text cells as they are, empty cells empty, numbers
    // with "%f"; any other cell leaves the title empty. False (GetError
    // tells why) when the workbook cannot be read.
    bool Read(const std::string& fileName);
    int GetCount() const { return static_cast<int>(m_names.size()); }
    std::string GetName(int index) const;
    void FreeNames() { m_names.clear(); }
    void Release() {}

    // Why the last Read failed (empty when it did not).
    const std::string& GetError() const { return m_error; }

private:
    std::vector<std::string> m_names;
    std::string m_error;
};

// Why a record's point values are missing: bits of the value kinds that are
// not finite numbers (infinite, or not a number), and their words.
enum NonFiniteReason : unsigned {
    NONFINITE_COORDINATE = 1,
    NONFINITE_WEIGHT = 2,
    NONFINITE_INTENSITY = 4,
    NONFINITE_TIME = 8,
};
// The reason bits of a record's point values (0: all finite).
unsigned NonFinitePointValues(double x, double y, double weight, double intensity, double time);
// The words of each bit set, in the order above ("coordinate is not a finite number", ...).
std::vector<std::string> NonFiniteReasonTexts(unsigned reasons);

// Ends the data at a record that cannot be read: CArchiveException (generic)
// whose text names the file, the record and the reason. The point set that
// reads the data shows it to the user.
[[noreturn]] void ThrowRecordError(const std::string& fileName, const char* recordKind, long record, const std::string& reason);
