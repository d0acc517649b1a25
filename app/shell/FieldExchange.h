#pragma once
// A page's load, save and data exchange over its record's field table
// (app/calc/SettingsFields.h): parameter-file keys in the page's section,
// controls by their ids.
#include <string>
#include <vector>

#include "app/calc/SettingsFields.h"
#include "app/shell/ChildDlg.h"

class CDataExchange;

namespace field_exchange_detail {
// One value: read from the file (the current value is the default when the
// key is missing or unreadable), written, or exchanged with its control.
void Load(const CChildDlg& page, const std::string& file, const std::string& key, FieldValue& value);
bool Save(const CChildDlg& page, const std::string& file, const std::string& key, const FieldValue& value);
// A list of names (its count key, then its name key with each index).
bool SaveList(const CChildDlg& page, const std::string& file, const std::string& countKey, const std::string& nameKey,
              const std::vector<std::string>& names);
int LoadList(const CChildDlg& page, const std::string& file, const std::string& countKey, const std::string& nameKey,
             bool zeroEmpties, bool keepsHeldNames, std::vector<std::string>& names);
void Exchange(CDataExchange* dx, int control, FieldControl how, const std::optional<std::pair<double, double>>& range,
              FieldValue& value);
// A number read outside the range is cut to it and the page notes the line
// for the load's summary.
void CutToRange(
    const CChildDlg& page, const std::string& key, const std::pair<double, double>& range, FieldValue& value);
} // namespace field_exchange_detail

// Reads one field (a list: its count read, see NameList; otherwise 0).
template <class Record>
int LoadField(const CChildDlg& page, const std::string& file, const CSettingsField<Record>& f, Record& record)
{
    FieldValue value = f.get(record);
    int count = 0;
    if (auto* names = std::get_if<std::vector<std::string>>(&value))
        count = field_exchange_detail::LoadList(page, file, f.key, f.itemKey, f.listZeroEmpties, f.listKeepsHeldNames,
                                                *names);
    else {
        field_exchange_detail::Load(page, file, f.key, value);
        if (f.range)
            field_exchange_detail::CutToRange(page, f.key, *f.range, value);
    }
    f.set(record, value);
    return count;
}

// Reads every field the file holds; a missing key keeps the record's value.
template <class Record>
void LoadFields(const CChildDlg& page, const std::string& file, const CFieldTable<Record>& table, Record& record)
{
    for (const CSettingsField<Record>& f : table) {
        if (f.key.empty() || f.writeOnly)
            continue;
        LoadField(page, file, f, record);
    }
}

// Writes every field with a key, in the table's order; false at the first
// write that fails.
template <class Record>
bool SaveFields(const CChildDlg& page, const std::string& file, const CFieldTable<Record>& table, const Record& record)
{
    for (const CSettingsField<Record>& f : table) {
        if (f.key.empty())
            continue;
        const FieldValue value = f.get(record);
        const auto* names = std::get_if<std::vector<std::string>>(&value);
        if (names ? !field_exchange_detail::SaveList(page, file, f.key, f.itemKey, *names)
                  : !field_exchange_detail::Save(page, file, f.key, value))
            return false;
    }
    return true;
}

// Exchanges every field that has a control, in the table's order.
template <class Record>
void ExchangeFields(CDataExchange* dx, const CFieldTable<Record>& table, Record& record)
{
    for (const CSettingsField<Record>& f : table) {
        if (f.how == FieldControl::None)
            continue;
        FieldValue value = f.get(record);
        field_exchange_detail::Exchange(dx, f.control, f.how, f.range, value);
        f.set(record, value);
    }
}
