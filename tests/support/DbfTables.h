#pragma once
// dBase tables written by the tests: the fields declared as a list, in order,
// and records written as text (rows read from a CSV fixture, for example).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <strings.h>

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

// Puts bytes into a field of a record as another program may have left them
// (padded with blanks to the field's width), past the table writer.
inline void PutFieldBytes(const std::string& path, int record, const std::string& field, const std::string& bytes)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[32];
    file.read(reinterpret_cast<char*>(header), 32);
    const int headerLength = header[8] | header[9] << 8;
    const int recordLength = header[10] | header[11] << 8;
    int offset = 1;
    for (int at = 32; at + 32 <= headerLength; at += 32) {
        char descriptor[32];
        file.seekg(at);
        file.read(descriptor, 32);
        ASSERT_NE(descriptor[0], '\r') << field;
        const int width = static_cast<unsigned char>(descriptor[16]);
        // Field names are kept in capitals.
        if (strncasecmp(descriptor, field.c_str(), 11) == 0 && field.size() == strnlen(descriptor, 11)) {
            ASSERT_LE(bytes.size(), static_cast<std::size_t>(width));
            file.seekp(headerLength + record * recordLength + offset);
            const std::string padded = bytes + std::string(static_cast<std::size_t>(width) - bytes.size(), ' ');
            file.write(padded.data(), static_cast<std::streamsize>(padded.size()));
            return;
        }
        offset += width;
    }
    FAIL() << "no field " << field;
}
