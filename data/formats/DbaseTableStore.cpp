// dBase and FoxPro databases: the dBase tables of a folder (or one table
// file), each named by its file's base name, read through CDbfFile.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <strings.h>

#include "data/formats/DbfFile.h"
#include "data/formats/TableStore.h"

namespace {
namespace fs = std::filesystem;

bool IsDbfName(const fs::path& path)
{
    return ::strcasecmp(path.extension().string().c_str(), ".dbf") == 0;
}

class CDbaseCursor : public CTableCursor {
public:
    CDbaseCursor(const std::string& path, const std::string& table)
    {
        if (!m_table.Open(path, true))
            throw CTableStoreException("the dBase table '" + table + "' cannot be read: " + m_table.GetErrorText());
        for (int f = 0; f < m_table.GetFieldCount(); ++f) {
            char type = m_table.GetFieldType(f);
            m_numeric.push_back(type == 'N' || type == 'F');
        }
    }
    ~CDbaseCursor() override { m_table.Close(); }

    int GetFieldCount() const override { return m_table.GetFieldCount(); }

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

    double GetDouble(int field) override
    {
        if (field < 0 || field >= GetFieldCount() || !m_numeric[static_cast<std::size_t>(field)])
            return 0.0;
        try {
            if (m_table.IsNull(m_row, field))
                return 0.0;
            return m_table.ReadDouble(m_row, field);
        } catch (const std::exception& e) {
            throw CTableStoreException(e.what());
        }
    }

private:
    CDbfFile m_table;
    std::vector<char> m_numeric;
    int m_row = -1;
};

class CDbaseTableStore : public CTableStore {
public:
    explicit CDbaseTableStore(const std::string& folderOrFile)
    {
        std::error_code ec;
        if (fs::is_directory(folderOrFile, ec)) {
            m_folder = folderOrFile;
            for (const auto& entry : fs::directory_iterator(folderOrFile, ec))
                if (entry.is_regular_file(ec) && IsDbfName(entry.path()))
                    m_tables.emplace_back(entry.path().stem().string(), entry.path().string());
            if (ec)
                throw CTableStoreException("The folder '" + folderOrFile + "' cannot be read: " + ec.message() + ".");
            std::sort(m_tables.begin(), m_tables.end());
        } else if (fs::is_regular_file(folderOrFile, ec)) {
            fs::path path(folderOrFile);
            m_tables.emplace_back(path.stem().string(), folderOrFile);
        } else {
            throw CTableStoreException("The dBase database '" + folderOrFile + "' does not exist.");
        }
    }

    std::vector<std::string> GetTableNames() override
    {
        std::vector<std::string> names;
        for (const auto& table : m_tables)
            names.push_back(table.first);
        return names;
    }

    std::vector<std::string> GetFieldNames(const std::string& table) override
    {
        std::vector<std::string> names;
        CDbfFile file;
        if (!file.Open(PathOf(table), true))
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
        return std::make_unique<CDbaseCursor>(PathOf(table), table);
    }

private:
    // The file of a table: its name exactly, else without regard to case.
    std::string PathOf(const std::string& table) const
    {
        for (const auto& t : m_tables)
            if (t.first == table)
                return t.second;
        for (const auto& t : m_tables)
            if (::strcasecmp(t.first.c_str(), table.c_str()) == 0)
                return t.second;
        throw CTableStoreException("the database has no table '" + table + "'.");
    }

    std::string m_folder;
    std::vector<std::pair<std::string, std::string>> m_tables; // name, file
};
} // namespace

std::unique_ptr<CTableStore> CTableStore::OpenDbase(const std::string& folderOrFile)
{
    return std::make_unique<CDbaseTableStore>(folderOrFile);
}
