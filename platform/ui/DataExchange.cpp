/*
 * Moves values between a dialog's controls and variables, in the direction given by
 * m_bSaveAndValidate. Each DDX_ function first calls PrepareCtrl, which records the control that
 * later checks, messages and the focus refer to, so a DDV_ check must directly follow the DDX_
 * call of its own field. A refused value shows a message and ends the exchange by throwing
 * CUserException. An integer beyond its type's range is instead held in m_outOfRange until
 * DDV_MinMaxInt takes it or the next PrepareCtrl raises it; after the last control,
 * CheckPendingRange must be called for it.
 */
#include "platform/ui/DataExchange.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSlider>

#include "platform/NumberText.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"

namespace {
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Tells what was typed and what is expected.
std::string NumberMessage(const std::string& typed, const char* expected)
{
    std::string message = std::string("Please enter ") + expected + ".";
    std::string trimmed = typed;
    while (!trimmed.empty() && IsBlank(trimmed.back()))
        trimmed.pop_back();
    // A blank field gets only the first sentence. The rfind from position 0 tests how the text
    // begins, so "an integer of 0 or more" also counts as an integer.
    if (!trimmed.empty())
        message += "\n" + Quoted(trimmed) + " is not " + (std::string(expected).rfind("an integer", 0) == 0 ? "an integer." : "a number.");
    // The hint is for fields that take decimals: "1,5" gets it where "a number" is expected, not
    // where "an integer" is.
    if (typed.find(',') != std::string::npos && std::string(expected).find("number") != std::string::npos)
        message += "\nUse a point as the decimal separator (for example 0.5).";
    return message;
}

// The words that name a control on its dialog: the label whose buddy it is,
// else the label before it in its row (or its grid row), else the title of
// its group box; empty when nothing names it.
std::string ControlLabel(const CDialog* dialog, int id)
{
    QWidget* control = dialog ? dialog->GetDlgItem(id) : nullptr;
    if (!control)
        return std::string();
    // Drops Qt's shortcut marks and closing colons, so "&Width:" becomes "Width".
    auto clean = [](QString text) {
        text.remove('&');
        text = text.trimmed();
        while (text.endsWith(':'))
            text.chop(1);
        return text.trimmed().toStdString();
    };
    // A buddy is an explicit link, so it is tried before any guess from position, and across the
    // whole window.
    if (QWidget* window = control->window())
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->buddy() == control && !label->text().trimmed().isEmpty())
                return clean(label->text());
    QWidget* parent = control->parentWidget();
    QLayout* layout = nullptr;
    // The layout that holds the control itself.
    std::function<QLayout*(QLayout*)> holder = [&](QLayout* in) -> QLayout* {
        if (!in)
            return nullptr;
        // indexOf sees only a layout's own items, not those of nested layouts; hence the descent
        // below.
        if (in->indexOf(control) >= 0)
            return in;
        for (int i = 0; i < in->count(); ++i)
            if (QLayout* found = holder(in->itemAt(i)->layout()))
                return found;
        return nullptr;
    };
    if (parent)
        layout = holder(parent->layout());
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(control), &row, &column, &rowSpan, &columnSpan);
        // Goes left from the control and skips empty cells, other widgets and blank labels. With a
        // label in column 0 and edit fields in columns 1 and 2, both fields get that label.
        for (int c = column - 1; c >= 0; --c)
            if (QLayoutItem* item = grid->itemAtPosition(row, c))
                if (auto* label = qobject_cast<QLabel*>(item->widget()); label && !label->text().trimmed().isEmpty())
                    return clean(label->text());
    } else if (layout) {
        for (int i = layout->indexOf(control) - 1; i >= 0; --i)
            if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget());
                label && !label->text().trimmed().isEmpty())
                return clean(label->text());
    }
    // The nearest enclosing group box with a title wins; untitled ones are passed over.
    for (QWidget* up = parent; up; up = up->parentWidget())
        if (auto* group = qobject_cast<QGroupBox*>(up); group && !group->title().trimmed().isEmpty())
            return clean(group->title());
    return std::string();
}

// A range refusal names the field it is about (its label, when it has one)
// on a line after the range.
std::string NamedRangeMessage(const CDataExchange* dx, const std::string& message)
{
    const std::string label = ControlLabel(dx->m_pDlgWnd, dx->m_idLastControl);
    return label.empty() ? message : message + "\nField: \"" + label + "\"";
}

// The two failures are kept apart because NotInteger is refused at once, while OutOfRange may wait
// for a range check that knows narrower limits.
enum class IntText { Valid, NotInteger, OutOfRange };

// Writes value only when the result is Valid.
IntText ReadIntText(const std::string& text, long long minimum, long long maximum, long long& value)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    std::size_t end = text.size();
    while (end > i && IsBlank(text[end - 1]))
        --end;
    if (i == end)
        return IntText::NotInteger;
    std::string core = text.substr(i, end - i);
    // Index of the first digit, past an optional sign; a sign alone is no number.
    std::size_t digits = (core[0] == '+' || core[0] == '-') ? 1 : 0;
    if (digits == core.size())
        return IntText::NotInteger;
    // Checked by hand because strtoll stops quietly at the first foreign character: "12abc" would
    // read as 12 and "1.5" as 1.
    for (std::size_t k = digits; k < core.size(); ++k)
        if (core[k] < '0' || core[k] > '9')
            return IntText::NotInteger;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    long long parsed = std::strtoll(core.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < minimum || parsed > maximum)
        return IntText::OutOfRange;
    value = parsed;
    return IntText::Valid;
}

template <class Int>
void ExchangeInt(CDataExchange* dx, int id, Int& value, long long minimum, long long maximum, const char* expected)
{
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        std::string text = dx->m_pDlgWnd->GetDlgItemText(id);
        long long parsed = 0;
        switch (ReadIntText(text, minimum, maximum, parsed)) {
        case IntText::NotInteger:
            // FailWith does not return, so control never runs on into the next case.
            dx->FailWith(NumberMessage(text, expected));
        case IntText::OutOfRange:
            // The member keeps its value; a range check that follows tells its own range.
            dx->FailOutOfRange(NamedRangeMessage(dx,
                "Please enter a number between " + std::to_string(minimum) + " and " + std::to_string(maximum) + "."));
            // Returns without throwing, so the DDV_MinMaxInt that follows gets its turn to report.
            return;
        case IntText::Valid:
            break;
        }
        // The cast loses nothing, since callers pass bounds that fit Int.
        value = static_cast<Int>(parsed);
    } else {
        dx->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
    }
}

void ExchangeDouble(CDataExchange* dx, int id, double& value, int digits)
{
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        std::string text = dx->m_pDlgWnd->GetDlgItemText(id);
        double parsed = 0.0;
        // Text such as "inf" must not reach the member, so the result has to be finite as well as
        // readable.
        if (!ParseDouble(text, parsed) || !std::isfinite(parsed))
            dx->FailWith(NumberMessage(text, "a number"));
        value = parsed;
    } else {
        dx->m_pDlgWnd->SetDlgItemText(id, FormatDoubleField(value, digits));
    }
}
} // namespace

bool ParseIntField(const std::string& text, long long minimum, long long maximum, long long& value)
{
    return ReadIntText(text, minimum, maximum, value) == IntText::Valid;
}

std::string FormatDoubleField(double value, int digits)
{
    char buffer[64];
    // The precision counts significant digits, and %g drops trailing zeros: 0.1 shows as "0.1"
    // with 15 digits, where 17 would show 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return buffer;
}

void CDataExchange::PrepareCtrl(int id)
{
    // Must run before the id changes: the pending message belongs to the previous control, and
    // Fail puts the focus on m_idLastControl.
    CheckPendingRange();
    m_idLastControl = id;
}

void CDataExchange::FailOutOfRange(const std::string& message)
{
    // Only stores the message. An empty string means nothing is pending, so the message must not
    // be empty.
    m_outOfRange = message;
}

void CDataExchange::CheckPendingRange()
{
    // Taking the message clears it before the throw, so it cannot be raised a second time.
    if (!m_outOfRange.empty())
        FailWith(TakePendingRange());
}

std::string CDataExchange::TakePendingRange()
{
    std::string message;
    message.swap(m_outOfRange);
    return message;
}

void CDataExchange::Fail()
{
    // An id of 0 means no control was prepared yet. The focus moves only when saving, but the
    // exception is thrown in either direction.
    if (m_pDlgWnd && m_idLastControl != 0 && m_bSaveAndValidate)
        m_pDlgWnd->GotoDlgCtrl(m_idLastControl);
    throw CUserException{};
}

void CDataExchange::FailWith(const std::string& message)
{
    // The box has to come first, since Fail leaves by exception. Without a dialog it is shown with
    // no owner.
    ShowMessageBox(m_pDlgWnd ? m_pDlgWnd->GetSafeHwnd() : WindowHandle{}, message, GetApplicationTitle(), MB_OK | MB_ICONWARNING);
    Fail();
}

void DDX_Text(CDataExchange* dx, int id, std::string& value)
{
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = dx->m_pDlgWnd->GetDlgItemText(id);
    else
        dx->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    ExchangeInt(dx, id, value, -2147483647LL - 1, 2147483647LL, "an integer");
}

void DDX_Text(CDataExchange* dx, int id, long& value)
{
    // Uses the 32-bit limits even where long has 64 bits, so a field accepts the same numbers on
    // every platform.
    ExchangeInt(dx, id, value, -2147483647LL - 1, 2147483647LL, "an integer");
}

void DDX_Text(CDataExchange* dx, int id, unsigned& value)
{
    // "-1" is read as a signed number and found out of range; it does not wrap to 4294967295.
    ExchangeInt(dx, id, value, 0, 4294967295LL, "an integer of 0 or more");
}

void DDX_Text(CDataExchange* dx, int id, double& value)
{
    ExchangeDouble(dx, id, value, DBL_DIG);
}

void DDX_Text(CDataExchange* dx, int id, float& value)
{
    double wide = value;
    // Shown with FLT_DIG (6) digits: 0.1f widened to double is about 0.100000001490116, which 15
    // digits would reveal, while 6 give "0.1".
    ExchangeDouble(dx, id, wide, FLT_DIG);
    if (dx->m_bSaveAndValidate) {
        // Checked before narrowing: 1e39 is a fine double but exceeds FLT_MAX (about 3.4e38), and
        // casting it to float would be undefined.
        if (std::fabs(wide) > FLT_MAX)
            dx->FailWith(NumberMessage(dx->m_pDlgWnd->GetDlgItemText(id), "a number"));
        value = static_cast<float>(wide);
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = dx->m_pDlgWnd->IsDlgButtonChecked(id);
    else
        dx->m_pDlgWnd->CheckDlgButton(id, value);
}

void DDX_Check(CDataExchange* dx, int id, bool& value)
{
    int state = value ? BST_CHECKED : BST_UNCHECKED;
    DDX_Check(dx, id, state);
    // Only the checked state gives true; an indeterminate box is read as false.
    value = state == BST_CHECKED;
}

void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    dx->PrepareCtrl(id);
    auto* first = dx->m_pDlgWnd->GetItem<QAbstractButton>(id);
    if (!first)
        return;
    QButtonGroup* group = first->group();
    // The index exchanged is the position in this list, not a Qt button id. A button without a
    // group is treated as a group of one.
    QList<QAbstractButton*> buttons = group ? group->buttons() : QList<QAbstractButton*>{first};
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                value = i;
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so a value of -1 could not
    // clear it. Exclusivity is lifted for the loop and restored afterwards, only if it was on.
    const bool exclusive = group && group->exclusive();
    if (exclusive)
        group->setExclusive(false);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(i == value);
    if (exclusive)
        group->setExclusive(true);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value)
{
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = dx->m_pDlgWnd->ComboGetCurSel(id);
    else
        dx->m_pDlgWnd->ComboSetCurSel(id, value);
}

namespace {
void ExchangeComboString(CDataExchange* dx, int id, std::string& value, bool exact)
{
    dx->PrepareCtrl(id);
    auto* combo = dx->m_pDlgWnd->GetItem<QComboBox>(id);
    if (!combo)
        return;
    if (dx->m_bSaveAndValidate) {
        value = ToStd(combo->currentText());
        return;
    }
    // Keeps the combo box's change handlers from running as if the user had made the choice.
    QSignalBlocker block(combo);
    const QString text = ToQt(value);
    // Both kinds of match ignore case, as Qt does unless Qt::MatchCaseSensitive is added.
    int index = exact ? combo->findText(text, Qt::MatchFixedString) : combo->findText(text, Qt::MatchStartsWith);
    if (combo->isEditable()) {
        // In an editable box a mere prefix selects nothing: "Ar" is shown as typed text even if
        // "Arial" is listed. The text is set last, so the value's own spelling replaces that of an
        // entry differing only in case.
        if (index >= 0 && combo->itemText(index).compare(text, Qt::CaseInsensitive) == 0)
            combo->setCurrentIndex(index);
        combo->setEditText(text);
    } else {
        // Without a match the index is -1, which clears the selection rather than leaving the old
        // one.
        combo->setCurrentIndex(index);
    }
}
} // namespace

void DDX_CBString(CDataExchange* dx, int id, std::string& value)
{
    ExchangeComboString(dx, id, value, false);
}

void DDX_CBStringExact(CDataExchange* dx, int id, std::string& value)
{
    ExchangeComboString(dx, id, value, true);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& value)
{
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = dx->m_pDlgWnd->ListGetCurSel(id);
    else
        dx->m_pDlgWnd->ListSetCurSel(id, value);
}

void DDX_LBString(CDataExchange* dx, int id, std::string& value)
{
    dx->PrepareCtrl(id);
    auto* list = dx->m_pDlgWnd->GetItem<QListWidget>(id);
    if (!list)
        return;
    if (dx->m_bSaveAndValidate) {
        const int index = dx->m_pDlgWnd->ListGetCurSel(id);
        value = index >= 0 ? ToStd(list->item(index)->text()) : std::string();
        return;
    }
    int found = -1;
    // Stops at the first row that begins with the value, ignoring case; found stays -1 when there
    // is none.
    for (int i = 0; i < list->count() && found < 0; ++i)
        if (list->item(i)->text().startsWith(ToQt(value), Qt::CaseInsensitive))
            found = i;
    dx->m_pDlgWnd->ListSetCurSel(id, found);
}

void DDX_Slider(CDataExchange* dx, int id, int& value)
{
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = dx->m_pDlgWnd->SliderGetPos(id);
    else
        dx->m_pDlgWnd->SliderSetPos(id, value);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum)
{
    // A number beyond the type's range lies beyond this one too.
    const bool outOfRange = !dx->TakePendingRange().empty();
    // The pending message decides alongside the value, since the member kept its old number. If
    // 3000000000 was typed over 5 with limits 1 to 100, the 5 alone would pass; the message makes
    // the check fail and name 1 to 100.
    if (!dx->m_bSaveAndValidate || (!outOfRange && value >= minimum && value <= maximum))
        return;
    char text[128];
    std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", minimum, maximum);
    dx->FailWith(NamedRangeMessage(dx, text));
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum)
{
    // Written as "inside the limits" so that a NaN, which fails both comparisons, is refused. The
    // DDX_ call has already stored the number, so the member holds the refused value when the
    // exchange ends.
    if (!dx->m_bSaveAndValidate || (value >= minimum && value <= maximum))
        return;
    std::string text = "Please enter a number between " + FormatDoubleField(minimum) + " and " + FormatDoubleField(maximum) + ".";
    dx->FailWith(NamedRangeMessage(dx, text));
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count)
{
    if (!dx->m_bSaveAndValidate || static_cast<int>(value.size()) <= count)
        return;
    dx->FailWith("Enter no more than " + std::to_string(count) + " characters.");
}
