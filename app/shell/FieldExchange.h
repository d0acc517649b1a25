#pragma once
// A page's load, save and data exchange over its record's field table
// (app/calc/SettingsFields.h): parameter-file keys in the page's section,
// controls by their ids.
#include <string>

#include "app/calc/SettingsFields.h"
#include "app/shell/ChildDlg.h"

class CDataExchange;

namespace field_exchange_detail {
// One value: read from the file (the current value is the default when the
// key is missing or unreadable), written, or exchanged with its control.
void Load(const CChildDlg& page, const std::string& file, const std::string& key, FieldValue& value);
bool Save(const CChildDlg& page, const std::string& file, const std::string& key, const FieldValue& value);
void Exchange(CDataExchange* dx, int control, FieldControl how, const std::optional<std::pair<double, double>>& range,
              FieldValue& value);
// A number read outside the range is cut to it and the page notes the line
// for the load's summary.
void CutToRange(
    const CChildDlg& page, const std::string& key, const std::pair<double, double>& range, FieldValue& value);
} // namespace field_exchange_detail

// Reads every field the file holds; a missing key keeps the record's value.
template <class Record>
void LoadFields(const CChildDlg& page, const std::string& file, const CFieldTable<Record>& table, Record& record)
{
    for (const CSettingsField<Record>& f : table) {
        if (f.key.empty() || f.writeOnly)
            continue;
        FieldValue value = f.get(record);
        field_exchange_detail::Load(page, file, f.key, value);
        if (f.range)
            field_exchange_detail::CutToRange(page, f.key, *f.range, value);
        f.set(record, value);
    }
}

// Writes every field with a key, in the table's order; false at the first
// write that fails.
template <class Record>
bool SaveFields(const CChildDlg& page, const std::string& file, const CFieldTable<Record>& table, const Record& record)
{
    for (const CSettingsField<Record>& f : table)
        if (!f.key.empty() && !field_exchange_detail::Save(page, file, f.key, f.get(record)))
            return false;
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
