#pragma once
// Rows of field tables beyond the one-level ones of SettingsFields.h: one
// element of an array member (the four parameters of a decay function and
// their labels, each under a numbered key) and a row of a sub-record's
// sub-record (the kernel block of an estimate).
//
// No Qt here.
#include <cstddef>
#include <string>

#include "app/calc/SettingsFields.h"

// One element of an array member: its key, its control and the element.
template <class Record, class T, std::size_t N>
CSettingsField<Record> ElementField(std::string key, int control, T (Record::*array)[N], std::size_t index)
{
    return AccessorField<T, Record>(
        std::move(key), control, [array, index](auto& record) -> auto& { return (record.*array)[index]; });
}

// A row of a sub-record's table as a row of the record that holds it (the
// key as it stands).
template <class Record, class Sub>
CSettingsField<Record> In(Sub Record::*sub, CSettingsField<Sub> row)
{
    return Nested(sub, CFieldTable<Sub>{std::move(row)}).front();
}

// A member of one element of an array of sub-records (the two filters).
template <class Record, class Sub, std::size_t N, class T>
CSettingsField<Record> ElementField(std::string key, int control, Sub (Record::*array)[N], std::size_t index, T Sub::*member)
{
    return AccessorField<T, Record>(std::move(key), control,
        [array, index, member](auto& record) -> auto& { return (record.*array)[index].*member; });
}
