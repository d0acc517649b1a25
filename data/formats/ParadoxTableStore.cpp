// Paradox databases: the ".db" tables of a folder (or one table file), each
// named by its file's base name, read through pxlib.
//
// pxlib trusts the header and the data blocks' links; a damaged table could
// make it read out of bounds or loop. So the header, the field list and the
// chain of data blocks are checked here first, and a table pxlib is handed
// holds exactly the records its header counts.
// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "data/MissingValueFilter.h"
#include "data/formats/DayNumber.h"
#include "data/formats/FolderTables.h"
#include "data/formats/TableStore.h"

namespace {
unsigned Read16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<unsigned>(b[at]) | static_cast<unsigned>(b[at + 1]) << 8;
}

std::uint32_t Read32(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(Read16(b, at)) | static_cast<std::uint32_t>(Read16(b, at + 2)) << 16;
}

// The byte size a field of the type must have (0: any size from 1 to 255).
int FixedSize(int type)
{
    switch (type) {
    case pxfShort:
        return 2;
    case pxfLong:
    case pxfDate:
    case pxfTime:
    case pxfAutoInc:
        return 4;
    case pxfNumber:
    case pxfCurrency:
    case pxfTimestamp:
        return 8;
    case pxfLogical:
        return 1;
    case pxfBCD:
        return 17;
    default:
        return 0;
    }
}

bool KnownType(int type)
{
    switch (type) {
    case pxfAlpha:
    case pxfDate:
    case pxfShort:
    case pxfLong:
    case pxfCurrency:
    case pxfNumber:
    case pxfLogical:
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
    case pxfTime:
    case pxfTimestamp:
    case pxfAutoInc:
    case pxfBCD:
    case pxfBytes:
        return true;
    default:
        return false;
    }
}

// The kinds of field read as numbers: short, long and autoincrement
// integers, numbers, currency and logical fields, dates and timestamps (as
// their day numbers), and alpha (text) fields by the readers' one rule
// (their whole text).
bool IsNumericType(int type)
{
    return type == pxfShort || type == pxfLong || type == pxfAutoInc || type == pxfNumber || type == pxfCurrency
        || type == pxfLogical || type == pxfAlpha || type == pxfDate || type == pxfTimestamp;
}

// Paradox counts days from 0001-01-01 (day 1): the Julian day number less
// this.
constexpr long kParadoxDayOffset = 1721425;

struct CParadoxField {
    int type = 0;
    int size = 0;
    int offset = 0;
};

class CFileCloser {
public:
    explicit CFileCloser(std::FILE* f) : m_file(f) { }
    ~CFileCloser()
    {
        if (m_file)
            std::fclose(m_file);
    }
    CFileCloser(const CFileCloser&) = delete;
    CFileCloser& operator=(const CFileCloser&) = delete;
    std::FILE* get() const { return m_file; }

private:
    std::FILE* m_file;
};

// Reads the header and the block chain; throws with the reason when the
// table is damaged or no Paradox data table.
std::vector<CParadoxField> CheckTable(std::FILE* f, long fileSize, unsigned& records)
{
    constexpr std::size_t kBaseHeader = 0x58;
    auto fail = [](const std::string& reason) -> void { throw CTableStoreException(reason); };
    if (fileSize < static_cast<long>(kBaseHeader))
        fail("it is too short to hold a Paradox table's header (" + std::to_string(fileSize) + " bytes)");
    std::vector<unsigned char> h(kBaseHeader);
    if (std::fread(h.data(), 1, h.size(), f) != h.size())
        fail("its header cannot be read");
    const unsigned recordSize = Read16(h, 0x00);
    const unsigned headerSize = Read16(h, 0x02);
    const unsigned fileType = h[0x04];
    const unsigned blockKb = h[0x05];
    records = Read32(h, 0x06);
    const unsigned fileBlocks = Read16(h, 0x0C);
    const unsigned firstBlock = Read16(h, 0x0E);
    const unsigned fieldCount = Read16(h, 0x21);
    const unsigned version = h[0x39];
    if (fileType != 0 && fileType != 2)
        fail("it is not a Paradox data table (its header gives the file type " + std::to_string(fileType) + ")");
    if (version < 3 || version > 12)
        fail("its header gives a Paradox version code (" + std::to_string(version) + ") that is not known");
    if (blockKb != 1 && blockKb != 2 && blockKb != 3 && blockKb != 4 && blockKb != 8 && blockKb != 16 && blockKb != 32)
        fail("its header gives a block size (" + std::to_string(blockKb) + " KB) that is not a Paradox one");
    if (fieldCount == 0 || fieldCount > 255)
        fail("its header gives " + std::to_string(fieldCount) + " fields");
    // From version code 5 on the header has a second part, with the field
    // list after it.
    const std::size_t fieldInfo = version >= 5 ? 0x78 : 0x58;
    if (headerSize < fieldInfo + 2 * fieldCount)
        fail("its header (" + std::to_string(headerSize) + " bytes) is too short for its " + std::to_string(fieldCount)
            + " fields");
    if (static_cast<long>(headerSize) > fileSize)
        fail("it is cut short: its header alone takes " + std::to_string(headerSize) + " bytes, the file has "
            + std::to_string(fileSize));
    h.resize(headerSize);
    if (std::fread(h.data() + kBaseHeader, 1, headerSize - kBaseHeader, f) != headerSize - kBaseHeader)
        fail("its header cannot be read");
    // The first encryption word is 0 or 0xFF00FF00 in a table without a
    // password; a later version's table keeps its key in the second.
    const std::uint32_t key = Read32(h, 0x25);
    if ((key != 0 && key != 0xFF00FF00u) || (version >= 5 && Read32(h, 0x5C) != 0))
        fail("it is protected by a password (encrypted), which this program does not take; remove the password in "
             "the program that made it, or export the table to a dBase or text file");
    std::vector<CParadoxField> fields(fieldCount);
    int offset = 0;
    for (unsigned i = 0; i < fieldCount; ++i) {
        CParadoxField& field = fields[i];
        field.type = h[fieldInfo + 2 * i];
        field.size = h[fieldInfo + 2 * i + 1];
        field.offset = offset;
        offset += field.size;
        const int fixed = FixedSize(field.type);
        if (!KnownType(field.type) || field.size == 0 || (fixed != 0 && field.size != fixed))
            fail("field " + std::to_string(i + 1) + " has a type (" + std::to_string(field.type) + ") or size ("
                + std::to_string(field.size) + ") that is not a Paradox one");
    }
    const unsigned blockSize = blockKb * 1024;
    if (recordSize == 0 || static_cast<unsigned>(offset) != recordSize || recordSize > blockSize - 6)
        fail("its record size (" + std::to_string(recordSize) + " bytes) does not match its fields ("
            + std::to_string(offset) + " bytes)");
    // The data blocks form a chain from the first block; every block of it
    // must appear once and hold whole records, and its records must lie in
    // the file. The unused end of a block need not: a table whose last
    // block was not stored whole holds every record its header counts.
    std::vector<char> seen(fileBlocks + 1, 0);
    unsigned long long found = 0;
    unsigned block = records == 0 && fileBlocks == 0 ? 0 : firstBlock;
    while (block != 0) {
        if (block > fileBlocks || seen[block])
            fail("its chain of data blocks is broken (block " + std::to_string(block) + ")");
        seen[block] = 1;
        const long long start = static_cast<long long>(headerSize) + static_cast<long long>(block - 1) * blockSize;
        auto cutShort = [&](long long end) {
            fail("it is cut short: its data block " + std::to_string(block) + " reaches byte " + std::to_string(end)
                + ", the file has " + std::to_string(fileSize));
        };
        if (start + 6 > fileSize)
            cutShort(start + 6);
        unsigned char link[6];
        if (std::fseek(f, static_cast<long>(start), SEEK_SET) != 0
            || std::fread(link, 1, sizeof link, f) != sizeof link)
            fail("data block " + std::to_string(block) + " cannot be read");
        const int used = static_cast<std::int16_t>(link[4] | link[5] << 8);
        if (used < -static_cast<int>(recordSize) || used % static_cast<int>(recordSize) != 0
            || used + 2 * static_cast<long>(recordSize)
                > static_cast<long>(blockSize) - 6 + static_cast<long>(recordSize))
            fail("data block " + std::to_string(block) + " gives a fill (" + std::to_string(used)
                + ") that is not whole records within the block");
        if (start + 6 + used + recordSize > fileSize)
            cutShort(start + 6 + used + recordSize);
        found += static_cast<unsigned>(used / static_cast<int>(recordSize) + 1);
        block = static_cast<unsigned>(link[0] | link[1] << 8);
    }
    if (found != records)
        fail("its data blocks hold " + std::to_string(found) + " records while its header counts "
            + std::to_string(records));
    std::rewind(f);
    return fields;
}

thread_local std::string* t_pxError = nullptr;

void OnPxError(pxdoc_t*, int, const char* message, void*)
{
    if (t_pxError && message)
        *t_pxError = message;
}

// One open table: the file, pxlib's document and the checked field list.
class CParadoxTable {
public:
    CParadoxTable(const std::string& path, const std::string& table)
    {
        static std::once_flag booted;
        std::call_once(booted, [] { PX_boot(); });
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            throw CTableStoreException("the Paradox table '" + table + "' (" + path + ") cannot be opened.");
        m_file = std::make_unique<CFileCloser>(f);
        try {
            if (std::fseek(f, 0, SEEK_END) != 0)
                throw CTableStoreException("it cannot be read");
            const long size = std::ftell(f);
            std::rewind(f);
            m_fields = CheckTable(f, size, m_records);
        } catch (const CTableStoreException& e) {
            throw CTableStoreException(
                "the Paradox table '" + table + "' (" + path + ") cannot be read: " + e.what() + ".");
        }
        std::string error;
        t_pxError = &error;
        m_doc.reset(PX_new2(OnPxError, nullptr, nullptr, nullptr));
        const bool opened = m_doc && PX_open_fp(m_doc.get(), f) == 0;
        t_pxError = nullptr;
        if (!opened)
            throw CTableStoreException("the Paradox table '" + table + "' (" + path
                + ") cannot be read: " + (error.empty() ? std::string("its header is damaged") : error) + ".");
        for (int i = 0; i < static_cast<int>(m_fields.size()); ++i) {
            pxfield_t* field = PX_get_field(m_doc.get(), i);
            m_names.emplace_back(field && field->px_fname ? field->px_fname : "");
        }
        m_record.resize(static_cast<std::size_t>(m_doc->px_head->px_recordsize));
    }
    CParadoxTable(const CParadoxTable&) = delete;
    CParadoxTable& operator=(const CParadoxTable&) = delete;

    const std::vector<std::string>& GetNames() const { return m_names; }
    const std::vector<CParadoxField>& GetFields() const { return m_fields; }
    unsigned GetRecordCount() const { return m_records; }

    // Reads record n (from 0) into the record buffer.
    bool ReadRecord(unsigned n)
    {
        std::string error;
        t_pxError = &error;
        const bool read = PX_get_record(m_doc.get(), static_cast<int>(n), m_record.data()) != nullptr;
        t_pxError = nullptr;
        return read;
    }

    double GetDouble(int field)
    {
        const CParadoxField& f = m_fields[static_cast<std::size_t>(field)];
        char* data = m_record.data() + f.offset;
        constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
        // An empty cell is all zero bytes (pxlib takes an empty long field
        // for the smallest long): it has no value, and is missing.
        bool empty = true;
        for (int i = 0; i < f.size && empty; ++i)
            empty = data[i] == 0;
        if (empty)
            return kMissing;
        switch (f.type) {
        case pxfShort: {
            short value = 0;
            return PX_get_data_short(m_doc.get(), data, f.size, &value) > 0 ? value : kMissing;
        }
        case pxfLong:
        case pxfAutoInc: {
            long value = 0;
            return PX_get_data_long(m_doc.get(), data, f.size, &value) > 0 ? static_cast<double>(value) : kMissing;
        }
        case pxfNumber:
        case pxfCurrency: {
            double value = 0.0;
            return PX_get_data_double(m_doc.get(), data, f.size, &value) > 0 ? value : kMissing;
        }
        case pxfDate: {
            long value = 0;
            return PX_get_data_long(m_doc.get(), data, f.size, &value) > 0
                ? DayNumberOfJulianDay(static_cast<double>(value) + kParadoxDayOffset)
                : kMissing;
        }
        case pxfTimestamp: {
            // Milliseconds since the start of day 0 (0000-12-31).
            double value = 0.0;
            if (PX_get_data_double(m_doc.get(), data, f.size, &value) <= 0)
                return kMissing;
            const double day = std::floor(value / 86400000.0);
            return DayNumberOfJulianDay(day + kParadoxDayOffset, value - day * 86400000.0);
        }
        case pxfLogical: {
            char value = 0;
            return PX_get_data_byte(m_doc.get(), data, f.size, &value) > 0 ? (value != 0 ? 1.0 : 0.0) : kMissing;
        }
        case pxfAlpha: {
            // The text up to its first zero byte; digits, signs and points
            // are the same in every code page the field may be written in.
            std::size_t length = 0;
            while (length < static_cast<std::size_t>(f.size) && data[length] != 0)
                ++length;
            double value = 0.0;
            return ReadNumberField(std::string_view(data, length), value) ? value : kMissing;
        }
        default:
            return kMissing;
        }
    }

private:
    struct CDocCloser {
        void operator()(pxdoc_t* doc) const
        {
            PX_close(doc);
            PX_delete(doc);
        }
    };
    std::unique_ptr<CFileCloser> m_file; // closed after the document
    std::unique_ptr<pxdoc_t, CDocCloser> m_doc;
    std::vector<CParadoxField> m_fields;
    std::vector<std::string> m_names;
    std::vector<char> m_record;
    unsigned m_records = 0;
};

class CParadoxCursor : public CTableCursor {
public:
    CParadoxCursor(const std::string& path, const std::string& table) : m_table(path, table), m_name(table) { }

    int GetFieldCount() const override { return static_cast<int>(m_table.GetFields().size()); }
    bool IsNumeric(int field) const override
    {
        return field >= 0 && field < GetFieldCount()
            && IsNumericType(m_table.GetFields()[static_cast<std::size_t>(field)].type);
    }

    bool Fetch() override
    {
        if (m_next >= m_table.GetRecordCount())
            return false;
        if (!m_table.ReadRecord(m_next))
            throw CTableStoreException(
                "record " + std::to_string(m_next + 1) + " of the Paradox table '" + m_name + "' cannot be read.");
        ++m_next;
        return true;
    }

    double GetDouble(int field) override
    {
        if (m_next == 0 || !IsNumeric(field))
            return std::numeric_limits<double>::quiet_NaN();
        return m_table.GetDouble(field);
    }

private:
    CParadoxTable m_table;
    std::string m_name;
    unsigned m_next = 0; // the record Fetch reads next
};

class CParadoxTableStore : public CTableStore {
public:
    explicit CParadoxTableStore(const std::string& folderOrFile) : m_tables(folderOrFile, ".db", "Paradox") { }

    std::vector<std::string> GetTableNames() override { return m_tables.GetNames(); }

    std::vector<std::string> GetFieldNames(const std::string& table) override
    {
        return CParadoxTable(m_tables.PathOf(table), table).GetNames();
    }

    std::unique_ptr<CTableCursor> OpenCursor(const std::string& table) override
    {
        return std::make_unique<CParadoxCursor>(m_tables.PathOf(table), table);
    }

private:
    CFolderTables m_tables;
};
} // namespace

std::unique_ptr<CTableStore> CTableStore::OpenParadox(const std::string& folderOrFile)
{
    return std::make_unique<CParadoxTableStore>(folderOrFile);
}
