#pragma once
// dBase tables written by the tests: the fields declared as a list, in order,
// and records written as text (rows read from a CSV fixture, for example).
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/formats/DbfFile.h"

struct DbfField {
    const char* name;
    int kind; // CDbfFile field kind
    int width;
    int decimals;
};

// Creates the table at `path` with the fields; false when it cannot be made
// or a field is refused.
template <class Fields> bool CreateTable(CDbfFile& table, const std::string& path, const Fields& fields)
{
    if (!table.Create(path))
        return false;
    bool added = true;
    for (const DbfField& f : fields)
        added = table.AddField(f.name, f.kind, f.width, f.decimals) && added;
    return added;
}

inline bool CreateTable(CDbfFile& table, const std::string& path, std::initializer_list<DbfField> fields)
{
    return CreateTable<std::initializer_list<DbfField>>(table, path, fields);
}

// A table of the fields whose records are written as text, row by row (each
// row a cell per field).
template <class Fields>
void WriteTextRows(const std::string& path, const Fields& fields, const std::vector<std::vector<std::string>>& rows)
{
    CDbfFile table;
    ASSERT_TRUE(CreateTable(table, path, fields));
    const size_t count = static_cast<size_t>(std::distance(std::begin(fields), std::end(fields)));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t f = 0; f < count; ++f)
            ASSERT_TRUE(table.WriteText(static_cast<int>(r), static_cast<int>(f), rows[r][f]));
    table.Close();
}

// The records of a CSV file below its header line, each as its cells.
inline std::vector<std::vector<std::string>> ReadCsvRows(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream text(line);
        std::string cell;
        while (std::getline(text, cell, ','))
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}
