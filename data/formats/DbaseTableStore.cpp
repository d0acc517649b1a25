// dBase and FoxPro databases: the dBase tables of a folder (or one table
// file), each named by its file's base name, read through CDbfFile.
#include <limits>

#include "data/formats/DbfFile.h"
#include "data/formats/FolderTables.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"

namespace {

// Walks the undeleted records of one table, opened read-only. Fetch must have returned true before
// GetDouble is called, because m_row stands before the first record until then.
class CDbaseCursor : public CTableCursor {
public:
    CDbaseCursor(const std::string& path, const std::string& table)
    {
        if (!m_table.Open(path, true))
            throw CTableStoreException("the dBase table '" + table + "' cannot be read: " + m_table.GetErrorText());
        // Worked out once per field at opening; IsNumeric and GetDouble both look up their field
        // here.
        m_readings = DbaseFieldReadings(m_table);
    }
    ~CDbaseCursor() override { m_table.Close(); }

    int GetFieldCount() const override { return m_table.GetFieldCount(); }
    bool IsNumeric(int field) const override
    {
        return field >= 0 && field < GetFieldCount()
            && m_readings[static_cast<std::size_t>(field)].kind != CDbaseFieldReading::Missing;
    }

    // Moves to the next record not marked deleted. With records 0, 1 (deleted) and 2 it stops at
    // 0, then at 2, then returns false.
    bool Fetch() override
    {
        try {
            while (++m_row < m_table.GetRecordCount())
                if (!m_table.IsDeleted(m_row))
                    return true;
        } catch (const std::exception& e) {
            // Read errors are passed on as CTableStoreException, the type the rest of this cursor
            // throws, with the reason kept.
            throw CTableStoreException(e.what());
        }
        return false;
    }

    // Fields as the dBase table reader takes them (DbaseFieldNumber): a
    // blank (null) field, a NULL and a text that is no number are missing.
    double GetDouble(int field) override
    {
        // IsNumeric also checks the range of the field number, so the index into m_readings below
        // is valid.
        if (!IsNumeric(field))
            return std::numeric_limits<double>::quiet_NaN();
        try {
            return DbaseFieldNumber(m_table, m_row, field, m_readings[static_cast<std::size_t>(field)]);
        } catch (const std::exception& e) {
            throw CTableStoreException(e.what());
        }
    }

private:
    CDbfFile m_table;
    std::vector<CDbaseFieldReading> m_readings; // per field: DbaseFieldReadings
    // The current record, counted from 0; -1 lets the first Fetch step to record 0.
    int m_row = -1;
};

// Keeps the list of table files but no open table: GetFieldNames and each cursor open the file for
// themselves.
class CDbaseTableStore : public CTableStore {
public:
    explicit CDbaseTableStore(const std::string& folderOrFile) : m_tables(folderOrFile, ".dbf", "dBase") {}

    std::vector<std::string> GetTableNames() override { return m_tables.GetNames(); }

    // Lists every field, including those CDbfFile::GetColumnNames leaves out, so position n in the
    // list is field n of a cursor on the same table.
    std::vector<std::string> GetFieldNames(const std::string& table) override
    {
        std::vector<std::string> names;
        CDbfFile file;
        if (!file.Open(m_tables.PathOf(table), true))
            throw CTableStoreException("the dBase table '" + table + "' cannot be read: " + file.GetErrorText());
        for (int f = 0; f < file.GetFieldCount(); ++f) {
            std::string name;
            int width = 0, decimals = 0;
            file.GetFieldInfo(f, name, width, decimals);
            names.push_back(name);
        }
        file.Close();
        return names;
    }

    std::unique_ptr<CTableCursor> OpenCursor(const std::string& table) override
    {
        return std::make_unique<CDbaseCursor>(m_tables.PathOf(table), table);
    }

private:
    CFolderTables m_tables;
};
} // namespace

std::unique_ptr<CTableStore> CTableStore::OpenDbase(const std::string& folderOrFile)
{
    return std::make_unique<CDbaseTableStore>(folderOrFile);
}
