#pragma once
// dBase tables written by the tests: the fields declared as a list, in order.
#include <initializer_list>
#include <string>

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
