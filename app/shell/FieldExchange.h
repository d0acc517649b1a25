#pragma once
// A page's load, save and data exchange over its record's field table
// (app/calc/SettingsFields.h): parameter-file keys in the page's section,
// controls by their ids.
#include <string>
#include <type_traits>
#include <vector>

#include "app/calc/SettingsFields.h"
#include "app/shell/ChildDlg.h"

class CDataExchange;

// A list of names names a table's fields, so it holds at most as many names
// as a table may have columns (kMaxTableColumns); a larger count read is cut
// to that, with a line in the load's summary that names the key and the limit.
constexpr int kMaxListedNames = 65536;

namespace field_exchange_detail {
// One value read from the file. A missing key (or one that holds blanks
// only) keeps the current value; so does a number's key whose text starts
// with no number, or a number beyond what an int holds for an int, and the
// page notes the line for the load's summary. A number outside its range is
// cut to it, with a line too.
void Load(const CChildDlg& page, const std::string& file, const std::string& key,
    const std::optional<std::pair<double, double>>& range, FieldValue& value);
// The load's summary lines (noted by the page) of a key whose text is no
// number (the value held was kept), and of an index read outside its list,
// first .. last, for which another was taken.
void NoteNoNumber(const CChildDlg& page, const std::string& key, const std::string& text, const std::string& kept);
void NoteOutsideEntries(
    const CChildDlg& page, const std::string& key, const std::string& read, int first, int last, int taken);
// The range an int takes: the field's own, within what an int holds (all of
// an int without one).
std::pair<double, double> IntRange(const std::optional<std::pair<double, double>>& range);
bool Save(const CChildDlg& page, const std::string& file, const std::string& key, const FieldValue& value);
// A list of names (its count key, then its name key with each index).
bool SaveList(const CChildDlg& page, const std::string& file, const std::string& countKey, const std::string& nameKey,
    const std::vector<std::string>& names);
int LoadList(const CChildDlg& page, const std::string& file, const std::string& countKey, const std::string& nameKey,
    bool zeroEmpties, bool keepsHeldNames, std::vector<std::string>& names);
// A choice's control that holds none of its values (no button of a radio
// group checked, no entry of a combo chosen) leaves the value as it was.
void Exchange(CDataExchange* dx, int control, FieldControl how, const std::optional<std::pair<double, double>>& range,
    FieldValue& value, const std::vector<int>& choices = {});
// A choice read outside its values is read as its default (the value of a
// fresh record) and the page notes the line for the load's summary.
void KeepToChoices(const CChildDlg& page, const std::string& key, const std::vector<int>& choices,
    const FieldValue& fallback, FieldValue& value);

// Makes the value differ from what it was.
template <class T> void Differ(T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        value = !value;
    else if constexpr (std::is_enum_v<T>)
        value = static_cast<T>(static_cast<std::underlying_type_t<T>>(value) == 1 ? 2 : 1);
    else if constexpr (std::is_arithmetic_v<T>)
        value = value == T(1) ? T(2) : T(1);
    else if constexpr (std::is_same_v<T, std::string>)
        value += '\x01';
    else if constexpr (std::is_same_v<T, std::vector<std::string>>)
        value.emplace_back();
    else
        static_assert(sizeof(T) == 0, "a member a field holds is bool, a number, an enum, text or a list of names");
}

// Marks the rows of the table whose value follows the member: those whose
// value changes when the member's does.
template <class Record, class Owner, class T>
void MarkRowsOfMember(const CFieldTable<Record>& table, T Owner::*member, std::vector<bool>& marked)
{
    static_assert(std::is_base_of_v<Owner, Record>, "the member is the record's");
    const Record plain {};
    Record probe {};
    Differ(static_cast<Owner&>(probe).*member);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].get(probe) != table[i].get(plain))
            marked[i] = true;
}

template <class Record, class... Members>
CFieldTable<Record> RowsOfMembers(const CFieldTable<Record>& table, bool among, Members... members)
{
    std::vector<bool> marked(table.size(), false);
    (MarkRowsOfMember(table, members, marked), ...);
    CFieldTable<Record> rows;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (marked[i] == among)
            rows.push_back(table[i]);
    return rows;
}
} // namespace field_exchange_detail

// The rows of a table that hold the given members of the record, in the
// table's order: a page that must read some options before others names them
// by the record's members, never by their keys again.
template <class Record, class... Members>
CFieldTable<Record> FieldsOfMembers(const CFieldTable<Record>& table, Members... members)
{
    return field_exchange_detail::RowsOfMembers(table, true, members...);
}
// The other rows, in the table's order.
template <class Record, class... Members>
CFieldTable<Record> FieldsExceptMembers(const CFieldTable<Record>& table, Members... members)
{
    return field_exchange_detail::RowsOfMembers(table, false, members...);
}
// The parameter-file key of the row that holds the member (empty for none).
template <class Record, class Member> std::string KeyOfMember(const CFieldTable<Record>& table, Member member)
{
    for (const CSettingsField<Record>& f : FieldsOfMembers(table, member))
        if (!f.key.empty())
            return f.key;
    return std::string();
}

// The control of the row that holds the member (0 for none): a page that
// wires a control's commands names it by the record's member, so the id
// stands once, in the record's table.
template <class Record, class Member> int ControlOfMember(const CFieldTable<Record>& table, Member member)
{
    for (const CSettingsField<Record>& f : FieldsOfMembers(table, member))
        if (f.control != 0)
            return f.control;
    return 0;
}

// An index into a list the page fills from the data (the columns of a
// table, the data files it offers), judged where a load learns the list: an
// index outside first .. last (first -1: none may be chosen) is read as the
// fallback, and the page notes the line for the load's summary under the
// index's key. False when it was.
bool KeepToEntries(const CChildDlg& page, const std::string& key, int first, int last, int fallback, int& index);

// KeepToEntries for the member's index into the names a page read from a
// table (its columns; -1: none), none or the page's own fallback taken;
// nothing while the page has no names (the table is not known).
template <class Record>
void KeepToNames(const CChildDlg& page, const CFieldTable<Record>& table, int Record::*member,
    const std::vector<std::string>& names, Record& record, int fallback = -1)
{
    if (!names.empty())
        KeepToEntries(
            page, KeyOfMember(table, member), -1, static_cast<int>(names.size()) - 1, fallback, record.*member);
}

// Reads one field (a list: its count read, see NameList; otherwise 0).
template <class Record>
int LoadField(const CChildDlg& page, const std::string& file, const CSettingsField<Record>& f, Record& record)
{
    FieldValue value = f.get(record);
    page.NoteKeyRead(f.key, CKeyRead {value, f.control, f.how, f.choices, f.entriesFromData});
    int count = 0;
    if (auto* names = std::get_if<std::vector<std::string>>(&value))
        count = field_exchange_detail::LoadList(
            page, file, f.key, f.itemKey, f.listZeroEmpties, f.listKeepsHeldNames, *names);
    else {
        field_exchange_detail::Load(page, file, f.key, f.range, value);
        if (!f.choices.empty())
            field_exchange_detail::KeepToChoices(page, f.key, f.choices, f.get(Record {}), value);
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
template <class Record> void ExchangeFields(CDataExchange* dx, const CFieldTable<Record>& table, Record& record)
{
    for (const CSettingsField<Record>& f : table) {
        if (f.how == FieldControl::None)
            continue;
        FieldValue value = f.get(record);
        field_exchange_detail::Exchange(dx, f.control, f.how, f.range, value, f.choices);
        f.set(record, value);
    }
}
