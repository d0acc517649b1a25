#pragma once
// Dialog-data exchange between a dialog's members and its controls. In the
// "save" direction a value that does not pass shows a message naming what is
// expected, puts the focus on the field (its text selected) and ends the
// exchange: UpdateData then returns false. Numbers are shown and read in the
// "C" locale (a decimal point), whatever the user's locale.
#include <string>

class CDialog;

#include "platform/Exceptions.h"

// An exchange that failed ends with CUserException (caught by UpdateData).

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    // Remembers the control the next checks are about. A number left out of
    // its type's range by the last control fails here, when no range check
    // of that control followed.
    void PrepareCtrl(int id);
    // A whole number too large or too small for its type: the range check of
    // the same control (DDV_MinMaxInt) tells its own range; without one the
    // type's limits are told (at the next control or the exchange's end).
    void FailOutOfRange(const std::string& message);
    // Fails with the message of a number left out of its type's range.
    void CheckPendingRange();
    // Takes the message of a number out of range (empty when none).
    std::string TakePendingRange();
    // Puts the focus on the last control and ends the exchange.
    [[noreturn]] void Fail();
    // Shows the message (about the last control), then Fail.
    [[noreturn]] void FailWith(const std::string& message);

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
    int m_idLastControl = 0;

private:
    std::string m_outOfRange;
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, unsigned& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
// 0 unchecked, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, bool& value);
// The index of the checked button in the radio group that starts with id
// (-1 when none is checked).
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& value);
// The text of a combo box: loading selects the first entry that starts with
// the text (or, for editable boxes, sets the text).
void DDX_CBString(CDataExchange* dx, int id, std::string& value);
// As DDX_CBString, but loading selects only an entry equal to the text.
void DDX_CBStringExact(CDataExchange* dx, int id, std::string& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& value);
void DDX_LBString(CDataExchange* dx, int id, std::string& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count);

// The strict readers used by the exchange (blanks around the number are
// allowed, anything else is not).
bool ParseIntField(const std::string& text, long long minimum, long long maximum, long long& value);
std::string FormatDoubleField(double value, int digits = 15);
