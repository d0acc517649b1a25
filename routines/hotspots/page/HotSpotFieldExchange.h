#pragma once
// The hot-spot pages' and dialogs' walk over a record's field table. Edit
// boxes exchange the hot-spot way (HotSpotParamsDlgs.h: an int field whose
// range starts at 0 is a count, "Please enter a positive integer.", at
// most the range's end; other ints "Please enter an integer."; numbers
// "Please enter a number."), every other control as ExchangeFields does.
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
            DDX_HotSpotCount(dx, f.control, *i, static_cast<int>(field_exchange_detail::IntRange(f.range).second));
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
