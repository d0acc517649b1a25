#pragma once
// dBase III tables with character and numeric fields: the result tables of
// every routine, the attribute tables of the layer writers, and the tables the
// readers open. One record is held in a record buffer at a time; appending
// records writes each one once.
//
// Layout written: a 32-byte header (version 3, last-update date, record count,
// header length, record length, language byte 3 at offset 29), one 32-byte
// descriptor per field, the terminator 0x0D, the records (a blank deletion
// flag, then the fields in declaration order, each exactly its width), and
// 0x1A after the last record. Integers are little-endian.
//
// Numbers are written in the "C" locale. A number too wide for its field is
// never cut: it loses decimals first, then goes into exponent notation within
// the width, and only when even that cannot fit is the field filled with '*'
// (which readers take as null). NaN and infinities are written as a blank
// (null) field.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "data/BlockArray.h"
#include "platform/BinaryFile.h"
#include "platform/FileReplacement.h"
#include "platform/Exceptions.h"

class CPointSet;

// What ReadFieldValue gives: nothing (a record or field outside the table), a
// number (numeric fields) or the raw text (other fields).
using DbfFieldValue = std::variant<std::monostate, double, std::string>;

// The reason a table is refused when its folder does not exist.
inline constexpr const char* kOutputPathWrong = "Output path is wrong. Close output window and define correct path";

class CDbfFile {
public:
    // Modes: only the extension differs, the content is the same dBase table.
    enum : int { MODE_DBF = 128, MODE_DAT = 512 };
    // Field kinds as callers name them.
    enum : int { FIELD_TEXT = 0, FIELD_INTEGER = 1, FIELD_DECIMAL = 2 };
    // GetFieldInfo's answer for an index outside the fields.
    enum : int { FIELD_NONE = 3 };

    CDbfFile();
    virtual ~CDbfFile();
    CDbfFile(const CDbfFile&) = delete;
    CDbfFile& operator=(const CDbfFile&) = delete;

    // 128 (".dbf") or 512 (".dat"); any other mode is refused.
    bool SetMode(int mode);
    int GetMode() const { return m_mode; }

    // Creates folder + name + ".dbf" (".dat" in mode 512) from the path, whose
    // own extension is replaced. False, with the reason in error and in
    // GetErrorText, when the file cannot be made; a missing folder is refused
    // before the attempt with kOutputPathWrong.
    // The table is written under a temporary name beside it and replaces an
    // old file only when Close has completed it (a failed or abandoned table
    // leaves the old file as it was). With a group, the temporary belongs to
    // the group, whose owner completes the replacement with the group's other
    // files; without one, Close does.
    bool Create(const std::string& path, CFileException* error = nullptr, CFileReplacement* group = nullptr);
    // Closes a created table without replacing the old file (the temporary
    // one is removed); for a table whose writing went wrong.
    void Abandon();
    // Opens an existing table. The header is checked against the file: a
    // table whose header or records would reach past the end of the file, or
    // whose fields are wider than its records, is refused with a warning
    // (GetErrorText tells why). Descriptors end at the 0x0D terminator. A
    // dBase 7 table (its longer header and 48-byte descriptors) is opened
    // read-only; asked for writing, it is refused.
    bool Open(const std::string& path, bool readOnly);
    bool IsOpen() const { return m_file != nullptr; }
    bool IsReadOnly() const { return m_file && m_file->IsReadOnly(); }
    const std::string& GetFilePath() const { return m_path; }
    // The name the table reports in messages (a temporary file's target).
    void SetReportedName(const std::string& name);
    // Why the last Create or Open failed.
    const std::string& GetErrorText() const { return m_errorText; }

    // Adds a field to a created table before its first record: kind 0 text
    // ('C'), 1 integer ('N', 0 decimals), 2 decimal ('N'). Refused for a kind
    // 0 or 1 with decimals, for widths a descriptor cannot hold (numbers
    // 1..255, text 1..65535), for decimals that leave no room for the point
    // and a digit, and once records or the header are written. The stored
    // name is upper case, A-Z and 0-9 kept, every other character '_', at
    // most 10 characters.
    bool AddField(const std::string& name, int kind, int width, int decimals);
    // Index of the last field whose name matches without regard to case; -1.
    int FindField(const std::string& name) const;
    int GetFieldCount() const { return static_cast<int>(m_widths.size()); }
    int GetRecordCount() const { return m_recordCount; }
    // Fills name (trailing blanks removed), width and decimals; returns 1 for
    // a numeric field ('N', 'F' or 'D') without decimals, 2 for one with
    // decimals, 0 for any other field, 3 (FIELD_NONE) for an index outside.
    int GetFieldInfo(int index, std::string& name, int& width, int& decimals) const;
    // The field names of the table at the path in field order, read with the
    // table opened read-only; none when it cannot be opened (no warning box:
    // why tells the reason when given). Pages list fields with it.
    static std::vector<std::string> ReadFieldNames(const std::string& path, std::string* why = nullptr);
    // A quiet table refuses a file without the warning box; GetErrorText
    // still tells why.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    char GetFieldType(int index) const;
    // The field's width in bytes (0 outside the fields).
    int GetFieldWidth(int index) const
    {
        return index >= 0 && index < GetFieldCount() ? m_widths[static_cast<std::size_t>(index)] : 0;
    }
    // The flags byte of the field's descriptor (0x02: the field may hold
    // NULL, which Visual FoxPro tables mark in their "_NullFlags" field); 0
    // for a dBase 7 table, whose descriptors have none, and outside the fields.
    int GetFieldFlags(int index) const;
    // The table's first header byte: its version (0x03 dBase III, 0x30 to
    // 0x32 Visual FoxPro, ... with the memo bits).
    unsigned char GetVersion() const { return m_header[0]; }
    // A dBase 7 table (opened read-only; see Open).
    bool IsLevel7() const { return m_level7; }

    // The field's raw text (width bytes and a terminating zero), or none for
    // a record or field outside the table.
    std::unique_ptr<char[]> ReadFieldText(int record, int field);
    // Numeric fields: the number (a whole number, truncated toward zero, for
    // fields without decimals; 0 for a null field); other fields: the raw text.
    DbfFieldValue ReadFieldValue(int record, int field);
    // The field as a number: 0.0 outside the table or when the text holds no
    // number (a null field included).
    double ReadDouble(int record, int field);
    // ReadDouble truncated toward zero (64-bit: long ids do not wrap).
    long long ReadValue(int record, int field);
    // The raw text (empty outside the table).
    std::string ReadText(int record, int field);
    // True for a blank field or one filled with '*' (no value), and outside the table.
    bool IsNull(int record, int field);
    // True for a record whose deletion flag is '*' (a deleted record, which
    // readers skip); false outside the table.
    bool IsDeleted(int record);

    // Writes one field of record r (0 <= r <= record count; r equal to the
    // count appends a record whose text fields are blank and numeric fields
    // 0). Numeric fields take numbers, text fields text; a number given to a
    // text field is written as its shortest text, text given to a numeric
    // field is read as a number (a null field when it is none). False, and
    // nothing changed, when refused (no open table, a read-only table, r or
    // the field outside, records detached and not reloaded).
    bool WriteField(int record, int field, double value);
    bool WriteField(int record, int field, const std::string& text);
    bool WriteInt(int record, int field, long long value) { return WriteField(record, field, static_cast<double>(value)); }
    bool WriteDouble(int record, int field, double value) { return WriteField(record, field, value); }
    bool WriteText(int record, int field, const std::string& text) { return WriteField(record, field, text); }
    // Appends a record of blank text fields and zero numeric fields; returns
    // its index, or -1 when refused.
    int AppendRecord();

    // Records made outside the table and appended in one write, for writers
    // that format many records at once (on several threads: NewRow, PutNumber
    // and PutText change nothing and may run side by side once BeginAppend
    // has returned true). A row is GetRecordLength() bytes; NewRow gives it
    // the fields of a new record; PutNumber and PutText write a field as
    // WriteField would. BeginAppend is false when no records can be added (no
    // open table, a read-only one, records detached, no fields). AppendRows
    // writes count rows after the last record; false, and nothing written,
    // when refused.
    bool BeginAppend();
    // The bytes of record r (0 <= r <= record count, the count appending a
    // new record) for PutNumber and PutText, as WriteField would change them;
    // none when WriteField would refuse. Valid until the next call on the table.
    unsigned char* RowForWrite(int record) { return RowForField(record, 0); }
    int GetRecordLength() const { return m_recordLength; }
    void NewRow(unsigned char* row) const;
    void PutNumber(unsigned char* row, int field, double value) const;
    void PutText(unsigned char* row, int field, const std::string& text) const;
    bool AppendRows(const unsigned char* rows, int count);
    // The records handed to the system so far on their way to the disk
    // (CBinaryFile::StartWriteBack).
    void StartWriteBack() const;

    // The header (version, date, count, lengths, descriptors, 0x0D) when it
    // has changed; the record buffer when it has.
    void WriteHeader();
    void FlushRecord();

    // Finishes and closes: header and record buffer written, and, when any
    // value was written, the date and record count stamped and 0x1A put after
    // the last record. Records still detached are reloaded first. Throws
    // CFileException when the file cannot be written.
    void Close();

    // Takes every record into memory and empties the table so that fields can
    // be added; ReloadRecords writes them back under the new layout (added
    // numeric fields 0, added text fields blank).
    bool DetachRecords();
    bool ReloadRecords();
    // Renames a field by the rule of AddField.
    bool SetFieldName(int index, const std::string& name);

    // The stored form of a field name.
    static std::string MakeFieldName(const std::string& name);
    // Writes the number into out[0..width) by the rule of the class comment,
    // right-aligned. decimals 0 truncates toward zero first.
    static void FormatNumber(double value, int width, int decimals, char* out);
    // Reads a numeric field's text; false for a null or unreadable field.
    static bool ParseNumber(const char* text, std::size_t length, double& value);

private:
    void Reset();
    bool Fail(const std::string& text, bool warn);
    void BuildTemplate();
    bool LoadRecord(int record);
    bool PrepareWrite(int record, int field);
    // The record's bytes, loaded or started, for a write of the field; none when refused.
    unsigned char* RowForField(int record, int field);
    void StartRecord(int record);
    void WriteRecordAt(int record, const unsigned char* bytes, int count = 1);
    bool IsNumericType(char type) const { return type == 'N' || type == 'F' || type == 'D'; }

    std::unique_ptr<CBlockArray> m_store;
    std::unique_ptr<CBinaryFile> m_file;
    int m_recordCount = 0;
    int m_recordLength = 1;
    int m_headerLength = 33;
    std::vector<int> m_offsets;
    std::vector<int> m_widths;
    std::vector<int> m_decimals;
    std::vector<char> m_types;
    std::vector<unsigned char> m_descriptors; // 32 bytes per field
    std::vector<std::string> m_longNames; // a dBase 7 table's field names (up to 31 characters)
    bool m_level7 = false;
    int m_cachedRecord = -1;
    bool m_recordDirty = false;
    std::vector<unsigned char> m_record;
    bool m_headerDirty = false;
    bool m_modified = false;
    int m_mode = MODE_DBF;

    unsigned char m_header[32] = {};     // header image: version, date and language bytes kept
    std::vector<unsigned char> m_template; // a new record: blanks, numeric fields 0
    bool m_detached = false;
    std::string m_path;
    std::string m_errorText;
    bool m_quiet = false;
    CFileReplacement m_replacement; // a created table's own, when it has no group
};

// Writes the point set to a dBase table (".dbf", the path's own extension
// replaced): the decimal fields "X", "Y", "I", "W", "T" (15 wide, 6
// decimals) and one record per point in set order with x, y, intensity,
// weight and time. False when the table cannot be made or written.
bool DumpPointSet(const CPointSet& set, const std::string& path);
