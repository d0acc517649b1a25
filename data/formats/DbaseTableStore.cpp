// dBase and FoxPro databases: the dBase tables of a folder (or one table
// file), each named by its file's base name, read through CDbfFile.
#include <limits>

#include "data/formats/DbfFile.h"
#include "data/formats/FolderTables.h"
#include "data/formats/TableSource.h"
#include "data/formats/TableStore.h"

namespace {

class CDbaseCursor : public CTableCursor {
public:
    CDbaseCursor(const std::string& path, const std::string& table)
    {
        if (!m_table.Open(path, true))
            throw CTableStoreException("the dBase table '" + table + "' cannot be read: " + m_table.GetErrorText());
        m_readings = DbaseFieldReadings(m_table);
    }
    ~CDbaseCursor() override { m_table.Close(); }

    // The table's columns (its system fields are none).
    int GetFieldCount() const override { return static_cast<int>(m_readings.size()); }
    bool IsNumeric(int field) const override
    {
        return field >= 0 && field < GetFieldCount()
            && m_readings[static_cast<std::size_t>(field)].kind != CDbaseFieldReading::Missing;
    }

    bool Fetch() override
    {
        try {
            while (++m_row < m_table.GetRecordCount())
                if (!m_table.IsDeleted(m_row))
                    return true;
        } catch (const std::exception& e) {
            throw CTableStoreException(e.what());
        }
        return false;
    }

    // Fields as the dBase table reader takes them (DbaseFieldNumber): a
    // blank (null) field, a NULL and a text that is no number are missing.
    double GetDouble(int field) override
    {
        if (!IsNumeric(field))
            return std::numeric_limits<double>::quiet_NaN();
        try {
            return DbaseFieldNumber(m_table, m_row, m_readings[static_cast<std::size_t>(field)]);
        } catch (const std::exception& e) {
            throw CTableStoreException(e.what());
        }
    }

private:
    CDbfFile m_table;
    std::vector<CDbaseFieldReading> m_readings; // per column: DbaseFieldReadings
    int m_row = -1;
};

class CDbaseTableStore : public CTableStore {
public:
    explicit CDbaseTableStore(const std::string& folderOrFile) : m_tables(folderOrFile, ".dbf", "dBase") {}

    std::vector<std::string> GetTableNames() override { return m_tables.GetNames(); }

    std::vector<std::string> GetFieldNames(const std::string& table) override
    {
        std::vector<std::string> names;
        CDbfFile file;
        if (!file.Open(m_tables.PathOf(table), true))
            throw CTableStoreException("the dBase table '" + table + "' cannot be read: " + file.GetErrorText());
        names = file.GetColumnNames();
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
