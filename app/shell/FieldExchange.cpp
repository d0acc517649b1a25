/*
 * Carries the values of settings fields between a parameter file, a variant and the dialog's
 * controls. The header's templates take a value out of the record, pass it here by reference and
 * put it back, so nothing here sees the record itself. The type the variant holds decides how text
 * is read, written or exchanged, and that type stays the same. Numbers from a file that do not fit
 * are cut, replaced or ignored, and the page notes a line about it. Writers report failure by
 * returning false; a control that does not suit its value's type throws.
 */
#include "app/shell/FieldExchange.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "data/formats/TableSource.h"
#include "platform/NumberText.h"
#include "platform/ui/DataExchange.h"

namespace field_exchange_detail {

// The limit is written out a second time in the header, so a change to one of the two constants
// alone stops the build here.
static_assert(kMaxListedNames == kMaxTableColumns, "a list of names holds as many names as a table has columns");

namespace {
// A key's text without the blanks around it.
std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    // Blank text must leave here: substr with a start of npos throws.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Values as a line lists them: "0, 1, 2".
std::string Listed(const std::vector<int>& values)
{
    std::string text;
    for (int v : values)
        text += (text.empty() ? "" : ", ") + std::to_string(v);
    return text;
}

// An integer read as the line shows it: a number beyond a long long as the
// file holds it.
std::string ShownInteger(const std::string& text, long long read)
{
    // A result at either end of long long may stand for a number beyond it, so the file's own text
    // is shown instead of the limit.
    const bool beyond = read == std::numeric_limits<long long>::max() || read == std::numeric_limits<long long>::min();
    return beyond ? Trimmed(text) : std::to_string(read);
}

// A number read outside the range; the line says what was read and the
// value that was taken instead (or kept: held).
void NoteOutside(const CChildDlg& page, const std::string& key, const std::pair<double, double>& range,
    const std::string& read, const std::string& value, const char* how)
{
    // For a key Runs with the range 1 to 1000 the line ends "Runs=3000000000 lies outside 1 to
    // 1000; 99 was kept."
    page.NoteValueCut(page.GetTitle() + ": " + key + "=" + read + " lies outside " + FormatDoubleField(range.first)
        + " to " + FormatDoubleField(range.second) + "; " + value + " was " + how + ".");
}

// A number cut to the range.
template <class Number>
void NoteCut(const CChildDlg& page, const std::string& key, const std::pair<double, double>& range,
    const std::string& read, Number taken)
{
    NoteOutside(page, key, range, read,
        std::is_integral_v<Number> ? std::to_string(taken) : FormatDoubleField(static_cast<double>(taken)), "taken");
}
} // namespace

void NoteNoNumber(const CChildDlg& page, const std::string& key, const std::string& text, const std::string& kept)
{
    page.NoteValueCut(page.GetTitle() + ": " + key + "=" + Trimmed(text) + " is no number; " + kept + " was kept.");
}

void NoteOutsideEntries(
    const CChildDlg& page, const std::string& key, const std::string& read, int first, int last, int taken)
{
    // A short list is named value by value, as a choice's is; a table's
    // columns by their first and last.
    constexpr int kNamedValues = 8;
    std::vector<int> entries;
    // Up to eight entries are named: -1 to 6 is listed in full, while -1 to 7 leaves the list
    // empty and is described by its two ends.
    for (int v = first; v <= last && last - first < kNamedValues; ++v)
        entries.push_back(v);
    const std::string where = entries.empty() ? "lies outside " + std::to_string(first) + " to " + std::to_string(last)
                                              : "is none of " + Listed(entries);
    page.NoteValueCut(
        page.GetTitle() + ": " + key + "=" + read + " " + where + "; " + std::to_string(taken) + " was taken.");
}

// Rounds the ends inwards, so 0.5 to 9.7 becomes 1 to 9, and clamps them to what an int holds, so
// that callers can cast them to int.
std::pair<double, double> IntRange(const std::optional<std::pair<double, double>>& range)
{
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    if (!range)
        return {lowest, highest};
    return {
        std::clamp(std::ceil(range->first), lowest, highest), std::clamp(std::floor(range->second), lowest, highest)};
}

void Load(const CChildDlg& page, const std::string& file, const std::string& key,
    const std::optional<std::pair<double, double>>& range, FieldValue& value)
{
    // Text has no range and no number to check: the value held is handed over as the default and
    // the result taken as it is.
    if (auto* s = std::get_if<std::string>(&value)) {
        value = page.ReadParam(file, key, *s);
        return;
    }
    // The empty default makes a missing key look like a blank one, and both leave the number held.
    const std::string text = page.ReadParam(file, key, std::string());
    if (auto* d = std::get_if<double>(&value)) {
        double read = 0.0;
        // Tested before the scan, or a blank key would be noted as no number.
        if (Trimmed(text).empty())
            return;
        if (!ScanDouble(text, read))
            return NoteNoNumber(page, key, text, FormatDoubleField(*d));
        *d = read;
        // Written as a negation so that a NaN, which fails both comparisons, is cut as well; the
        // next test is false for it too, so it takes the upper end.
        if (range && !(*d >= range->first && *d <= range->second)) {
            // Formatted before the value is overwritten, as the note shows both.
            const std::string shown = FormatDoubleField(*d);
            *d = *d < range->first ? range->first : range->second;
            NoteCut(page, key, *range, shown, *d);
        }
        return;
    }
    long long read = 0;
    const IntegerText kind = ReadIntegerText(text, read);
    if (kind == IntegerText::Missing)
        return;
    if (auto* b = std::get_if<bool>(&value)) {
        if (kind == IntegerText::NoNumber)
            return NoteNoNumber(page, key, text, *b ? "1" : "0");
        *b = read != 0;
    } else if (auto* i = std::get_if<int>(&value)) {
        if (kind == IntegerText::NoNumber)
            return NoteNoNumber(page, key, text, std::to_string(*i));
        // Compared as numbers: a file may hold more than an int does. A
        // number the key cannot hold is no value of it (3000000000 runs are
        // not the most runs an int holds): the value held stays. One it can
        // hold outside its range is cut to it.
        const std::pair<double, double> within = IntRange(range);
        // A large long long may be rounded here, but the ends of an int are exact in a double and
        // rounding cannot bring a number from beyond them back inside.
        const double v = static_cast<double>(read);
        if (v >= within.first && v <= within.second) {
            *i = static_cast<int>(read);
            return;
        }
        // With a range of 1 to 1000, 5000 fits an int and goes on to be cut to 1000, whereas
        // 3000000000 returns here with the old value. Without a range the limits are those of an
        // int, so the cut below is not reached.
        if (read < std::numeric_limits<int>::min() || read > std::numeric_limits<int>::max())
            return NoteOutside(page, key, within, ShownInteger(text, read), std::to_string(*i), "kept");
        *i = static_cast<int>(v < within.first ? within.first : within.second);
        NoteCut(page, key, within, ShownInteger(text, read), *i);
    }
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
    // A list of names ends here, and SaveFields would take the false for a failed write; lists go
    // through SaveList.
    return false;
}

// Writes the count first, then the names under numbered keys from 0: three names with the name key
// "Col" go to Col0, Col1 and Col2. The first failure ends the loop, with the count possibly
// written already.
bool SaveList(const CChildDlg& page, const std::string& file, const std::string& countKey, const std::string& nameKey,
    const std::vector<std::string>& names)
{
    bool ok = page.WriteIntParam(file, countKey, static_cast<int>(names.size()));
    for (std::size_t i = 0; ok && i < names.size(); ++i)
        ok = page.WriteParam(file, nameKey + std::to_string(i), names[i]);
    return ok;
}

// Returns the count read after cutting, or the number of names held when the file gives no usable
// count. This can differ from the size of the list: a count of 0 without zeroEmpties returns 0 but
// leaves the names in place.
int LoadList(const CChildDlg& page, const std::string& file, const std::string& countKey, const std::string& nameKey,
    bool zeroEmpties, bool keepsHeldNames, std::vector<std::string>& names)
{
    // No count keeps the names held; nor does a count that is no number (the
    // load's summary says so).
    const std::string text = page.ReadParam(file, countKey, std::string());
    long long read = 0;
    const IntegerText kind = ReadIntegerText(text, read);
    const int held = static_cast<int>(names.size());
    if (kind == IntegerText::Missing)
        return held;
    if (kind == IntegerText::NoNumber) {
        NoteNoNumber(page, countKey, text, std::to_string(held));
        return held;
    }
    // Clamped while still a long long, so the cast to int cannot overflow; a negative count
    // becomes 0 and is then treated like a 0 in the file.
    int count = static_cast<int>(std::clamp<long long>(read, 0, kMaxListedNames));
    if (read < 0)
        NoteCut(page, countKey, {0.0, double(kMaxListedNames)}, ShownInteger(text, read), count);
    // A list names a table's fields: a count above what a table can hold is
    // no list (2000000000 names would be read one by one until memory ran
    // out). It is cut to that, and the load's summary says so.
    if (read > kMaxListedNames)
        page.NoteValueCut(page.GetTitle() + ": " + countKey + "=" + ShownInteger(text, read)
            + ": a list of a table's fields holds at most " + std::to_string(kMaxListedNames) + " names; "
            + std::to_string(kMaxListedNames) + " were read.");
    if (count > 0 || (count == 0 && zeroEmpties)) {
        // The old names are set aside because they may serve as defaults while the list is
        // rebuilt.
        const std::vector<std::string> held = std::move(names);
        names.clear();
        names.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            // Defaults go by position: with A and B held and a count of 3, a missing second name
            // becomes B if held names are kept, and a missing third one is empty.
            const std::string fallback = keepsHeldNames && at < held.size() ? held[at] : std::string();
            names.push_back(page.ReadParam(file, nameKey + std::to_string(i), fallback));
        }
    }
    return count;
}

// Judges the value after Load has run, so one that was merely held because its key is missing is
// checked too. Values other than an int pass untouched. The fallback must hold an int, or the
// std::get below throws; it is not itself checked against the choices.
void KeepToChoices(const CChildDlg& page, const std::string& key, const std::vector<int>& choices,
    const FieldValue& fallback, FieldValue& value)
{
    int* i = std::get_if<int>(&value);
    if (!i || std::find(choices.begin(), choices.end(), *i) != choices.end())
        return;
    // Copied first, since the pointer looks into the value that the next line replaces.
    const std::string read = std::to_string(*i);
    value = fallback;
    page.NoteValueCut(page.GetTitle() + ": " + key + "=" + read + " is none of " + Listed(choices) + "; "
        + std::to_string(std::get<int>(value)) + " was taken.");
}

namespace {
// Signals a mistake in a field table, not bad user input. Being noreturn, it also ends the cases
// of the switch below that call it, so they cannot run on into the next one.
[[noreturn]] void Mismatch(int control)
{
    throw std::logic_error(
        "settings field of control " + std::to_string(control) + ": the value's type does not suit its control");
}
} // namespace

// The direction comes from the exchange object: with m_bSaveAndValidate set the control's state
// goes into the value, otherwise the value is shown in the control.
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
            if (range) {
                // The check follows the text exchange because it tests the number just
                // transferred. An int needs whole limits, hence IntRange; a double below is
                // checked against the field's range as given.
                const std::pair<double, double> within = IntRange(range);
                DDV_MinMaxInt(dx, *i, static_cast<int>(within.first), static_cast<int>(within.second));
            }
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
            // Remembered because the exchange may overwrite the value with an index that is none
            // of the choices.
            const int held = *i;
            if (how == FieldControl::Combo)
                DDX_CBIndex(dx, control, *i);
            else if (how == FieldControl::List)
                DDX_LBIndex(dx, control, *i);
            else if (how == FieldControl::Radio)
                DDX_Radio(dx, control, *i);
            else
                DDX_Slider(dx, control, *i);
            // Applies when reading from the control. With choices 0, 1 and 2 and a value of 1, an
            // index of -1 from the control is dropped and 1 stays. A field without choices keeps
            // whatever index the control gave.
            if (dx->m_bSaveAndValidate && !choices.empty()
                && std::find(choices.begin(), choices.end(), *i) == choices.end())
                *i = held;
            return;
        }
        Mismatch(control);
    }
}

} // namespace field_exchange_detail

// An index outside the list becomes the fallback, not the nearest end: for -1 to 4 with fallback
// -1, an index of 9 becomes -1 and the result is false. The fallback is taken unchecked, so the
// caller must pass a suitable one.
bool KeepToEntries(const CChildDlg& page, const std::string& key, int first, int last, int fallback, int& index)
{
    if (index >= first && index <= last)
        return true;
    // Noted before the assignment, while the index still holds the rejected number.
    field_exchange_detail::NoteOutsideEntries(page, key, std::to_string(index), first, last, fallback);
    index = fallback;
    return false;
}
