#pragma once
// The tables of a file-per-table database: the files of one extension in a
// folder (or one such file), each named by its file's base name.
#include <string>
#include <utility>
#include <vector>

class CFolderTables {
public:
    // Lists the files of the extension (".dbf", ".db"; any case) in the
    // folder, or takes the one file. Throws CTableStoreException, naming the
    // kind of database ("dBase"), when the folder cannot be read or the
    // file does not exist.
    CFolderTables(const std::string& folderOrFile, const char* extension, const char* kind);

    // The names in the order of their files' names.
    std::vector<std::string> GetNames() const;
    // The file of a table: its name exactly, else without regard to case.
    // Throws CTableStoreException when there is no such table.
    const std::string& PathOf(const std::string& table) const;

private:
    std::vector<std::pair<std::string, std::string>> m_tables; // name, file
};
