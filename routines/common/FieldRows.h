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
    using namespace settings_fields_detail;
    CSettingsField<Record> field;
    field.key = std::move(key);
    field.control = control;
    field.how = control ? DefaultControl<T>() : FieldControl::None;
    field.get = [array, index](const Record& record) { return ToValue((record.*array)[index]); };
    field.set = [array, index](Record& record, const FieldValue& value) { FromValue((record.*array)[index], value); };
    return field;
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
    using namespace settings_fields_detail;
    CSettingsField<Record> field;
    field.key = std::move(key);
    field.control = control;
    field.how = control ? DefaultControl<T>() : FieldControl::None;
    field.get = [array, index, member](const Record& record) { return ToValue((record.*array)[index].*member); };
    field.set = [array, index, member](Record& record, const FieldValue& value) {
        FromValue((record.*array)[index].*member, value);
    };
    return field;
}
