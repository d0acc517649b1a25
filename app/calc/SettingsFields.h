#pragma once
// The field table of a settings record: every option of a page stands once,
// as one row that names the record's member, its parameter-file key, the
// control that shows it and how that control exchanges it. A page's load,
// save and data exchange walk the table (app/shell/FieldExchange.h), so one
// option has one name from control to routine:
//
//     const CFieldTable<CMySettings>& CMySettings::Fields()
//     {
//         static const CFieldTable<CMySettings> table{
//             Field("CalcSapd", IDC_SAPD_CALC_MORAN, &CMySettings::moranOn),
//             Field("MoranIntervalNum", IDC_SAPD_MORAN_CORR_INTERVALS, &CMySettings::moranIntervals).Range(0, 99999999),
//             Field("MoranCorrelogramUnit", IDC_SAPD_MORAN_CORR_UNIT, &CMySettings::moranUnit), // an enum: a combo index
//         };
//         return table;
//     }
//
// Rows are walked in the table's order: it is the order in which the keys are
// written to a parameter file. A key block that two records share is one
// sub-record with a table of its own, put into each record's table by Nested.
//
// Values are bool (a check box; written 0 or 1), int (an edit box, or with
// .Combo()/.Radio()/.List() an index), a named enum of int (a combo index by
// default; written as its number), double (an edit box; "%lf" as parameter
// files hold), text (an edit box, or .ComboText()) and a list of names
// (NameList: a count key, then one key per name, the name key followed by
// the name's index; shown by a picker, not by the table).
//
// A choice (a radio group, a combo box or list box with fixed entries, a
// named enum) knows the values it takes, named once: an enum's beside the
// enum, by its first and last name (found by argument-dependent lookup),
//
//     enum class ODConstraint : int { Origins = 0, Destinations = 1, Both = 2 };
//     constexpr std::pair<ODConstraint, ODConstraint> ChoicesOf(ODConstraint)
//     {
//         return {ODConstraint::Origins, ODConstraint::Both};
//     }
//
// an index's by its row (.Radio(3): the three buttons of the group, .Combo(5),
// .Choices(0, 1); .OrNone() adds -1, "none chosen"). A combo whose entries come from
// the data (a table's fields) says so (.EntriesFromData()): its index is
// judged once the entries are known (KeepToEntries, app/shell/FieldExchange.h).
// A value a file holds outside its field's list is read as the field's
// default, a number outside its range (.Range(), .Count()) is cut to it,
// and a number beyond what the key holds (an int) or text that is no number
// keeps the value held; the load's summary says each.
//
// No Qt here: records live beside their routines.
#include <climits>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// How a field's control exchanges its value.
enum class FieldControl {
    None,      // not on a page (saved and loaded only)
    Check,     // a check box (bool)
    Edit,      // an edit box (int, double or text)
    Combo,     // the index of a combo box's selection (int or enum)
    ComboText, // the text of a combo box (text)
    List,      // the index of a list box's selection (int or enum)
    Radio,     // the index of the checked button of a radio group (int or enum)
    Slider,    // a slider's position (int)
};

using FieldValue = std::variant<bool, int, double, std::string, std::vector<std::string>>;

template <class Record>
struct CSettingsField {
    // The parameter-file key (empty: the field is not saved); for a list of
    // names, the key of its count.
    std::string key;
    // A list's names: this key followed by each name's index (empty for a
    // single value).
    std::string itemKey;
    // The control (0: not on the page) and how it exchanges the value.
    int control = 0;
    FieldControl how = FieldControl::None;
    // The value's accessors.
    std::function<FieldValue(const Record&)> get;
    std::function<void(Record&, const FieldValue&)> set;
    // The range a value typed into the control must lie in (checked when the
    // page takes its controls' values).
    std::optional<std::pair<double, double>> range;
    // A choice's values, in order (empty: the field is no choice, or its
    // entries come from the data).
    std::vector<int> choices;
    // A combo's entries are the data's (a table's fields): no fixed list.
    bool entriesFromData = false;
    // Not read from parameter files (written only: a key files keep but this
    // version ignores).
    bool writeOnly = false;
    // How a list is read: a count of 0 empties it (otherwise it keeps the
    // names held), and a name the file lacks keeps the one held at its place
    // (otherwise it reads as empty).
    bool listZeroEmpties = false;
    bool listKeepsHeldNames = false;

    CSettingsField Range(double minimum, double maximum) &&
    {
        range = std::make_pair(minimum, maximum);
        return std::move(*this);
    }
    // A count (of simulation runs, of points): 0 or more, as many as an int
    // holds. A bound the count's use sets (the memory its runs take, a
    // routine's own limit) is the routine's to say.
    CSettingsField Count() && { return std::move(*this).Range(0, INT_MAX); }
    // An enum's control (its values are the enum's).
    CSettingsField Combo() && { return std::move(*this).As(FieldControl::Combo); }
    CSettingsField ComboText() && { return std::move(*this).As(FieldControl::ComboText); }
    CSettingsField List() && { return std::move(*this).As(FieldControl::List); }
    CSettingsField Radio() && { return std::move(*this).As(FieldControl::Radio); }
    // An index's control and its count of entries (values 0 to count - 1).
    CSettingsField Combo(int count) && { return std::move(*this).Combo().Choices(0, count - 1); }
    CSettingsField List(int count) && { return std::move(*this).List().Choices(0, count - 1); }
    CSettingsField Radio(int count) && { return std::move(*this).Radio().Choices(0, count - 1); }
    // The values first to last.
    CSettingsField Choices(int first, int last) &&
    {
        choices.clear();
        for (int v = first; v <= last; ++v)
            choices.push_back(v);
        return std::move(*this);
    }
    // The choice may be none as well (-1: no button checked, no entry
    // chosen), as a record that starts with none chosen keeps it.
    CSettingsField OrNone() &&
    {
        if (choices.empty() || choices.front() != -1)
            choices.insert(choices.begin(), -1);
        return std::move(*this);
    }
    // A combo's entries come from the data (see above).
    CSettingsField EntriesFromData() &&
    {
        entriesFromData = true;
        return std::move(*this).Combo();
    }
    CSettingsField Slider() && { return std::move(*this).As(FieldControl::Slider); }
    CSettingsField Edit() && { return std::move(*this).As(FieldControl::Edit); }
    CSettingsField ZeroEmpties() &&
    {
        listZeroEmpties = true;
        return std::move(*this);
    }
    CSettingsField KeepsHeldNames() &&
    {
        listKeepsHeldNames = true;
        return std::move(*this);
    }
    CSettingsField WriteOnly() &&
    {
        writeOnly = true;
        return std::move(*this);
    }
    CSettingsField As(FieldControl control_) &&
    {
        how = control ? control_ : FieldControl::None;
        return std::move(*this);
    }
};

template <class Record>
using CFieldTable = std::vector<CSettingsField<Record>>;

namespace settings_fields_detail {
template <class T>
FieldControl DefaultControl()
{
    if constexpr (std::is_same_v<T, bool>)
        return FieldControl::Check;
    else if constexpr (std::is_enum_v<T>)
        return FieldControl::Combo;
    else
        return FieldControl::Edit;
}

// An enum's values, first to last (ChoicesOf beside the enum).
template <class E> std::vector<int> EnumChoices()
{
    static_assert(requires { ChoicesOf(E {}); },
        "a named choice of a field table names its values: constexpr std::pair<E, E> ChoicesOf(E), its first and last,"
        " beside the enum");
    constexpr auto range = ChoicesOf(E {});
    std::vector<int> values;
    for (int v = static_cast<int>(range.first); v <= static_cast<int>(range.second); ++v)
        values.push_back(v);
    return values;
}

template <class T> std::vector<int> ChoicesOfType()
{
    if constexpr (std::is_enum_v<T>)
        return EnumChoices<T>();
    else
        return {};
}

template <class T>
FieldValue ToValue(const T& value)
{
    if constexpr (std::is_enum_v<T>)
        return FieldValue(static_cast<int>(value));
    else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, double> ||
                       std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::string>>)
        return FieldValue(value);
    else
        static_assert(sizeof(T) == 0, "a settings field is bool, int, an enum of int, double, text or a list of names");
}

template <class T>
void FromValue(T& target, const FieldValue& value)
{
    if constexpr (std::is_enum_v<T>)
        target = static_cast<T>(std::get<int>(value));
    else
        target = std::get<T>(value);
}
} // namespace settings_fields_detail

// One option reached through access (a callable that gives the option's
// T& of a record, const or not): its key, its control (0: none), its
// default control and, for a named enum, its values.
template <class T, class Record, class Access>
CSettingsField<Record> AccessorField(std::string key, int control, Access access)
{
    using namespace settings_fields_detail;
    CSettingsField<Record> field;
    field.key = std::move(key);
    field.control = control;
    field.how = control ? DefaultControl<T>() : FieldControl::None;
    field.choices = ChoicesOfType<T>();
    field.get = [access](const Record& record) { return ToValue<T>(access(record)); };
    field.set = [access](Record& record, const FieldValue& value) { FromValue<T>(access(record), value); };
    return field;
}

// One option: its key, its control (0: none) and the record's member.
template <class Record, class T> CSettingsField<Record> Field(std::string key, int control, T Record::*member)
{
    return AccessorField<T, Record>(
        std::move(key), control, [member](auto& record) -> auto& { return record.*member; });
}

// One option of a sub-record the record holds (a block whose keys do not
// follow one prefix).
template <class Record, class Sub, class T>
CSettingsField<Record> Field(std::string key, int control, Sub Record::*sub, T Sub::*member)
{
    return AccessorField<T, Record>(
        std::move(key), control, [sub, member](auto& record) -> auto& { return record.*sub.*member; });
}

// A list of names: its count under countKey, then each name under nameKey
// followed by its index (0, 1, ...). On reading, a count above 0 replaces the
// names held (a missing name reads as empty); a count of 0 or none keeps them
// (.ZeroEmpties() and .KeepsHeldNames() change that).
// Shown by a picker (platform/ui/ListPicker.h), so it has no control here.
// (Base: a record's base part the list belongs to, the record itself by default.)
template <class Record, class Base = Record>
CSettingsField<Record> NameList(std::string countKey, std::string nameKey, std::vector<std::string> Base::*member)
{
    static_assert(std::is_base_of_v<Base, Record>, "the list is the record's");
    CSettingsField<Record> field = Field(std::move(countKey), 0, static_cast<std::vector<std::string> Record::*>(member));
    field.itemKey = std::move(nameKey);
    return field;
}

// A value shown by a control but kept in no parameter file.
template <class Record, class T>
CSettingsField<Record> Control(int control, T Record::*member)
{
    return Field(std::string(), control, member);
}

// The rows of a sub-record's table as rows of the record that holds it; each
// key gets the prefix (a block that two pages save under their own prefixes).
template <class Record, class Sub>
CFieldTable<Record> Nested(Sub Record::*sub, const CFieldTable<Sub>& fields, const std::string& keyPrefix = std::string())
{
    CFieldTable<Record> rows;
    rows.reserve(fields.size());
    for (const CSettingsField<Sub>& f : fields) {
        CSettingsField<Record> row;
        row.key = f.key.empty() ? std::string() : keyPrefix + f.key;
        row.itemKey = f.itemKey.empty() ? std::string() : keyPrefix + f.itemKey;
        row.control = f.control;
        row.how = f.how;
        row.range = f.range;
        row.choices = f.choices;
        row.entriesFromData = f.entriesFromData;
        row.writeOnly = f.writeOnly;
        row.listZeroEmpties = f.listZeroEmpties;
        row.listKeepsHeldNames = f.listKeepsHeldNames;
        row.get = [sub, get = f.get](const Record& record) { return get(record.*sub); };
        row.set = [sub, set = f.set](Record& record, const FieldValue& value) { set(record.*sub, value); };
        rows.push_back(std::move(row));
    }
    return rows;
}

// The table with every key after the prefix (a dialog's block that its
// owner page saves in its section under a prefix of its own).
template <class Record> CFieldTable<Record> PrefixedFields(const CFieldTable<Record>& table, const std::string& prefix)
{
    CFieldTable<Record> fields = table;
    for (CSettingsField<Record>& f : fields)
        if (!f.key.empty())
            f.key = prefix + f.key;
    return fields;
}

// A table put together from rows and whole tables, in order.
template <class Record>
CFieldTable<Record> JoinFields(std::initializer_list<CFieldTable<Record>> parts)
{
    CFieldTable<Record> table;
    for (const CFieldTable<Record>& part : parts)
        table.insert(table.end(), part.begin(), part.end());
    return table;
}

// The options of a table copied from one record to another (a page that
// fills its part of a record another page holds); the rest stays.
template <class Record>
void CopyFields(const CFieldTable<Record>& table, const Record& from, Record& to)
{
    for (const CSettingsField<Record>& f : table)
        f.set(to, f.get(from));
}

// The row of a key (nullptr when the table has none).
template <class Record>
const CSettingsField<Record>* FindField(const CFieldTable<Record>& table, const std::string& key)
{
    for (const CSettingsField<Record>& f : table)
        if (f.key == key)
            return &f;
    return nullptr;
}
