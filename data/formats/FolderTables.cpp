/*
 * Reads the folder once, in the constructor, into a list of name and path pairs; lookups then work
 * from that list alone, so files added later are not seen. A single file is taken whatever its
 * extension, since the extension filter applies to folders only.
 */
#include "data/formats/FolderTables.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>

#include "data/formats/TableStore.h"

namespace fs = std::filesystem;

CFolderTables::CFolderTables(const std::string& folderOrFile, const char* extension, const char* kind)
{
    std::error_code ec;
    if (fs::is_directory(folderOrFile, ec)) {
        for (const auto& entry : fs::directory_iterator(folderOrFile, ec))
            if (entry.is_regular_file(ec) && ::strcasecmp(entry.path().extension().string().c_str(), extension) == 0)
                m_tables.emplace_back(entry.path().stem().string(), entry.path().string());
        // A folder that cannot be opened gives an iterator already at its end, so ec alone tells
        // it from an empty folder.
        if (ec)
            throw CTableStoreException("The folder '" + folderOrFile + "' cannot be read: " + ec.message() + ".");
        std::sort(m_tables.begin(), m_tables.end());
    } else if (fs::is_regular_file(folderOrFile, ec)) {
        m_tables.emplace_back(fs::path(folderOrFile).stem().string(), folderOrFile);
    } else {
        throw CTableStoreException("The " + std::string(kind) + " database '" + folderOrFile + "' does not exist.");
    }
}

std::vector<std::string> CFolderTables::GetNames() const
{
    std::vector<std::string> names;
    for (const auto& table : m_tables)
        names.push_back(table.first);
    return names;
}

const std::string& CFolderTables::PathOf(const std::string& table) const
{
    for (const auto& t : m_tables)
        if (t.first == table)
            return t.second;
    // Reached only when the whole list has no exact match: with "Data" and "data" both present,
    // "DATA" gets "Data", which sorts first.
    for (const auto& t : m_tables)
        if (::strcasecmp(t.first.c_str(), table.c_str()) == 0)
            return t.second;
    throw CTableStoreException("the database has no table '" + table + "'"
        + (m_tables.empty() ? std::string(" (") + kHoldsNoTable + ")." : std::string(".")));
}
