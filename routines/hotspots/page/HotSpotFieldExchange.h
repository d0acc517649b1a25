#pragma once
// The hot-spot pages' and dialogs' walk over a record's field table. Edit
// boxes exchange the hot-spot way (HotSpotParamsDlgs.h: an int field whose
// range starts at 0 is an unsigned count, "Please enter a positive
// integer."; other ints "Please enter an integer."; numbers "Please enter a
// number."), every other control as ExchangeFields does. A dialog saved under
// its page's key prefix loads and saves its table with the prefix.
#include <string>
#include <variant>

#include "app/calc/SettingsFields.h"
#include "app/shell/FieldExchange.h"
#include "routines/hotspots/page/HotSpotParamsDlgs.h"

template <class Record>
void ExchangeHotSpotFields(CDataExchange* dx, const CFieldTable<Record>& table, Record& record)
{
    for (const CSettingsField<Record>& f : table) {
        if (f.how == FieldControl::None)
            continue;
        FieldValue value = f.get(record);
        int* i = std::get_if<int>(&value);
        double* d = std::get_if<double>(&value);
        if (f.how == FieldControl::Edit && i && f.range && f.range->first >= 0) {
            // The count keeps the bits an unsigned value had.
            unsigned count = static_cast<unsigned>(*i);
            DDX_HotSpotUnsigned(dx, f.control, count);
            *i = static_cast<int>(count);
        } else if (f.how == FieldControl::Edit && i) {
            DDX_HotSpotInt(dx, f.control, *i);
        } else if (f.how == FieldControl::Edit && d) {
            DDX_HotSpotNumber(dx, f.control, *d);
        } else {
            field_exchange_detail::Exchange(dx, f.control, f.how, f.range, value, f.choices);
        }
        f.set(record, value);
    }
}

// LoadFields and SaveFields with every key after the prefix.
template <class Record>
void LoadPrefixedFields(const CChildDlg& page, const std::string& file, const std::string& prefix,
                        const CFieldTable<Record>& table, Record& record)
{
    for (const CSettingsField<Record>& f : table) {
        if (f.key.empty() || f.writeOnly)
            continue;
        FieldValue value = f.get(record);
        field_exchange_detail::Load(page, file, prefix + f.key, value);
        f.set(record, value);
    }
}

template <class Record>
bool SavePrefixedFields(const CChildDlg& page, const std::string& file, const std::string& prefix,
                        const CFieldTable<Record>& table, const Record& record)
{
    for (const CSettingsField<Record>& f : table)
        if (!f.key.empty() && !field_exchange_detail::Save(page, file, prefix + f.key, f.get(record)))
            return false;
    return true;
}
