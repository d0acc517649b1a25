#include "app/shell/FieldExchange.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/formats/TableSource.h"
#include "platform/ui/DataExchange.h"

namespace field_exchange_detail {

static_assert(kMaxListedNames == kMaxTableColumns, "a list of names holds as many names as a table has columns");

void Load(const CChildDlg& page, const std::string& file, const std::string& key, FieldValue& value)
{
    if (auto* b = std::get_if<bool>(&value))
        *b = page.ReadIntParam(file, key, *b ? 1 : 0) != 0;
    else if (auto* i = std::get_if<int>(&value))
        *i = page.ReadIntParam(file, key, *i);
    else if (auto* d = std::get_if<double>(&value))
        *d = page.ReadDoubleParam(file, key, *d);
    else if (auto* s = std::get_if<std::string>(&value))
        value = page.ReadParam(file, key, *s);
}

bool Save(const CChildDlg& page, const std::string& file, const std::string& key, const FieldValue& value)
{
    if (const auto* b = std::get_if<bool>(&value))
        return page.WriteIntParam(file, key, *b ? 1 : 0);
    if (const auto* i = std::get_if<int>(&value))
        return page.WriteIntParam(file, key, *i);
    if (const auto* d = std::get_if<double>(&value))
        return page.WriteDoubleParam(file, key, *d);
    if (const auto* s = std::get_if<std::string>(&value))
        return page.WriteParam(file, key, *s);
    return false;
}

bool SaveList(const CChildDlg& page, const std::string& file, const std::string& countKey, const std::string& nameKey,
    const std::vector<std::string>& names)
{
    bool ok = page.WriteIntParam(file, countKey, static_cast<int>(names.size()));
    for (std::size_t i = 0; ok && i < names.size(); ++i)
        ok = page.WriteParam(file, nameKey + std::to_string(i), names[i]);
    return ok;
}

int LoadList(const CChildDlg& page, const std::string& file, const std::string& countKey, const std::string& nameKey,
    bool zeroEmpties, bool keepsHeldNames, std::vector<std::string>& names)
{
    int count = page.ReadIntParam(file, countKey, static_cast<int>(names.size()));
    // A list names a table's fields: a count above what a table can hold is
    // no list (2000000000 names would be read one by one until memory ran
    // out). It is cut to that, and the load's summary says so.
    if (count > kMaxListedNames) {
        page.NoteValueCut(page.GetTitle() + ": " + countKey + "=" + std::to_string(count)
            + ": a list of a table's fields holds at most " + std::to_string(kMaxListedNames) + " names; "
            + std::to_string(kMaxListedNames) + " were read.");
        count = kMaxListedNames;
    }
    if (count > 0 || (count == 0 && zeroEmpties)) {
        const std::vector<std::string> held = std::move(names);
        names.clear();
        names.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            const std::string fallback = keepsHeldNames && at < held.size() ? held[at] : std::string();
            names.push_back(page.ReadParam(file, nameKey + std::to_string(i), fallback));
        }
    }
    return count;
}

void CutToRange(
    const CChildDlg& page, const std::string& key, const std::pair<double, double>& range, FieldValue& value)
{
    std::string read, taken;
    if (auto* i = std::get_if<int>(&value)) {
        // Compared as numbers: a range may reach beyond what an int holds.
        const double v = *i;
        if (v >= range.first && v <= range.second)
            return;
        read = std::to_string(*i);
        *i = static_cast<int>(v < range.first ? std::ceil(range.first) : std::floor(range.second));
        taken = std::to_string(*i);
    } else if (auto* d = std::get_if<double>(&value)) {
        if (*d >= range.first && *d <= range.second)
            return;
        read = FormatDoubleField(*d);
        *d = *d < range.first ? range.first : range.second;
        taken = FormatDoubleField(*d);
    } else {
        return;
    }
    page.NoteValueCut(page.GetTitle() + ": " + key + "=" + read + " lies outside " + FormatDoubleField(range.first)
        + " to " + FormatDoubleField(range.second) + "; " + taken + " was taken.");
}

void KeepToChoices(const CChildDlg& page, const std::string& key, const std::vector<int>& choices,
    const FieldValue& fallback, FieldValue& value)
{
    int* i = std::get_if<int>(&value);
    if (!i || std::find(choices.begin(), choices.end(), *i) != choices.end())
        return;
    std::string allowed;
    for (int choice : choices)
        allowed += (allowed.empty() ? "" : ", ") + std::to_string(choice);
    const std::string read = std::to_string(*i);
    value = fallback;
    page.NoteValueCut(page.GetTitle() + ": " + key + "=" + read + " is none of " + allowed + "; "
        + std::to_string(std::get<int>(value)) + " was taken.");
}

namespace {
[[noreturn]] void Mismatch(int control)
{
    throw std::logic_error(
        "settings field of control " + std::to_string(control) + ": the value's type does not suit its control");
}
} // namespace

void Exchange(CDataExchange* dx, int control, FieldControl how, const std::optional<std::pair<double, double>>& range,
    FieldValue& value, const std::vector<int>& choices)
{
    switch (how) {
    case FieldControl::None:
        return;
    case FieldControl::Check:
        if (auto* b = std::get_if<bool>(&value))
            return DDX_Check(dx, control, *b);
        if (auto* i = std::get_if<int>(&value))
            return DDX_Check(dx, control, *i);
        Mismatch(control);
    case FieldControl::Edit:
        if (auto* i = std::get_if<int>(&value)) {
            DDX_Text(dx, control, *i);
            if (range)
                DDV_MinMaxInt(dx, *i, static_cast<int>(range->first), static_cast<int>(range->second));
            return;
        }
        if (auto* d = std::get_if<double>(&value)) {
            DDX_Text(dx, control, *d);
            if (range)
                DDV_MinMaxDouble(dx, *d, range->first, range->second);
            return;
        }
        if (auto* s = std::get_if<std::string>(&value))
            return DDX_Text(dx, control, *s);
        Mismatch(control);
    case FieldControl::ComboText:
        if (auto* s = std::get_if<std::string>(&value))
            return DDX_CBString(dx, control, *s);
        Mismatch(control);
    case FieldControl::Combo:
    case FieldControl::List:
    case FieldControl::Radio:
    case FieldControl::Slider:
        if (auto* i = std::get_if<int>(&value)) {
            const int held = *i;
            if (how == FieldControl::Combo)
                DDX_CBIndex(dx, control, *i);
            else if (how == FieldControl::List)
                DDX_LBIndex(dx, control, *i);
            else if (how == FieldControl::Radio)
                DDX_Radio(dx, control, *i);
            else
                DDX_Slider(dx, control, *i);
            if (dx->m_bSaveAndValidate && !choices.empty()
                && std::find(choices.begin(), choices.end(), *i) == choices.end())
                *i = held;
            return;
        }
        Mismatch(control);
    }
}

} // namespace field_exchange_detail
