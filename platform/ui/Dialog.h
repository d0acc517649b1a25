#pragma once
// Dialogs and property pages built from templates, with their controls
// addressed by numeric ids.
#include <memory>
#include <string>
#include <vector>

#include "platform/HostServices.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

class CDataExchange;
class QScrollArea;

// Check states.
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };
// Combo and list results.
enum : int { CB_ERR = -1, LB_ERR = -1 };

// A font for a control: family, height in pixels (as the system gives it,
// a negative height is the character height), weight and slant.
struct CFontSpec {
    std::string family = "Arial";
    int height = -15;
    bool bold = false;
    bool italic = false;
};

class CDialog : public CWnd {
public:
    explicit CDialog(unsigned templateId = 0, CWnd* parent = nullptr);
    CDialog(const std::string& templateName, CWnd* parent);
    ~CDialog() override;

    unsigned GetTemplateId() const { return m_templateId; }

    // Makes the window from the template (modeless; a child window for child
    // templates). OnInitDialog runs before it returns.
    virtual bool Create(unsigned templateId, QWidget* parent);
    bool Create(unsigned templateId, CWnd* parent) { return Create(templateId, parent ? parent->GetWidget() : nullptr); }
    bool Create(const std::string& templateName, QWidget* parent);
    // Runs the dialog modally and returns the code given to EndDialog
    // (-1 when the window cannot be made). The window is destroyed afterwards.
    virtual int DoModal();
    void EndDialog(int result);
    bool IsModal() const { return m_modal; }

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void OnClose() override;
    bool OnCommand(unsigned id, unsigned code) override;

    // Exchanges the members with the controls: true takes the controls'
    // values (and validates them), false shows the members in the controls.
    // False when a value does not pass (the user has been told, and the
    // field has the focus).
    bool UpdateData(bool saveAndValidate = true);
    virtual void DoDataExchange(CDataExchange* dx);

    // --- controls ---
    QWidget* GetDlgItem(int id) const;
    template <class T>
    T* GetItem(int id) const
    {
        return dynamic_cast<T*>(GetDlgItem(id));
    }
    // All control ids, ascending.
    std::vector<int> GetControlIds() const;
    void EnableItem(int id, bool enable);
    bool IsItemEnabled(int id) const;
    void ShowItem(int id, bool show);
    void GotoDlgCtrl(int id);
    void SetItemFont(int id, const CFontSpec& font);
    void SetItemTextColor(int id, COLORREF colour);

    // Buttons.
    void CheckDlgButton(int id, int state);
    int IsDlgButtonChecked(int id) const;
    // Checks `check` and clears every other radio button of first..last.
    void CheckRadioButton(int first, int last, int check);
    // The id of the checked radio button of first..last, 0 when none.
    int GetCheckedRadioButton(int first, int last) const;

    // Text of any control (edits, labels, buttons, group boxes, combos).
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int value);
    int GetDlgItemInt(int id, bool* ok = nullptr) const;

    // Combo boxes.
    void FillCombo(int id, const char* const* list, int selection); // list ends with a null pointer
    void FillComboN(int id, const char* const* list, int count, int selection);
    void FillCombo(int id, const std::vector<std::string>& list, int selection);
    int ComboAddString(int id, const std::string& text);
    void ComboResetContent(int id);
    int ComboGetCount(int id) const;
    int ComboGetCurSel(int id) const;
    bool ComboSetCurSel(int id, int index);
    std::string ComboGetLBText(int id, int index) const;
    int ComboFindStringExact(int id, const std::string& text) const;

    // List boxes.
    int ListAddString(int id, const std::string& text);
    int ListInsertString(int id, int index, const std::string& text);
    bool ListDeleteString(int id, int index);
    void ListResetContent(int id);
    // Empties the list and adds the items; the entry `selection` chosen
    // (none for -1 or one outside the list).
    void FillList(int id, const std::vector<std::string>& items, int selection = -1);
    int ListGetCount(int id) const;
    int ListGetCurSel(int id) const;
    bool ListSetCurSel(int id, int index);
    std::string ListGetText(int id, int index) const;

    // Sliders (no notification when the program moves them).
    void SliderSetRange(int id, int minimum, int maximum);
    void SliderSetPos(int id, int position);
    int SliderGetPos(int id) const;
    int SliderGetRangeMin(int id) const;
    int SliderGetRangeMax(int id) const;
    void SliderSetTicFreq(int id, int frequency);
    int SliderGetTicFreq(int id) const;

    // Progress bars.
    void ProgressSetRange(int id, int minimum, int maximum);
    void ProgressSetPos(int id, int position);
    int ProgressGetPos(int id) const;

    // The button that Enter presses (IDOK unless the template sets another).
    void SetDefID(int id) { m_defId = id; }
    int GetDefID() const { return m_defId; }

    // --- for templates and controls ---
    void RegisterControl(int id, QWidget* widget);
    // A control's command or notification (delivered at once).
    void NotifyCommand(unsigned id, unsigned code);
    std::weak_ptr<CDialog*> AliveToken() const { return m_alive; }

    // The widget that holds the controls (inside the scroll area of a
    // scrolling page).
    QWidget* GetContentWidget() const;
    QScrollArea* GetScrollArea() const;
    CRect GetClientRect() const override;
    bool DestroyWindow() override;

protected:
    // A child window (pages) instead of a top-level dialog, whatever the
    // template says; and a window whose controls scroll when it is smaller
    // than they are. Both are set before Create.
    void SetChildWindow(bool child) { m_forceChild = child; }
    void EnableScrolling(bool scroll) { m_scrolling = scroll; }
    // A modal loop that blocks only the dialog's own parent windows (none
    // for a dialog without a parent), not every other window of the program:
    // the main window's loop, under which other top-level windows (the
    // results window) stay usable.
    void SetModalToParentOnly(bool parentOnly) { m_parentModal = parentOnly; }
    bool PreWidgetEvent(QEvent* event) override;

    CWnd* m_pParentWnd;

private:
    bool CreateFromTemplate(const CDialogTemplate* dialogTemplate, QWidget* parent);

    unsigned m_templateId;
    std::string m_templateName;
    std::map<int, QPointer<QWidget>> m_controls;
    std::shared_ptr<CDialog*> m_alive;
    QPointer<QWidget> m_content;
    QPointer<QScrollArea> m_scroll;
    int m_defId = IDOK;
    int m_result = IDCANCEL;
    bool m_modal = false;
    bool m_forceChild = false;
    bool m_scrolling = false;
    bool m_parentModal = false;
};

// A page of a tab control or property sheet: a child dialog with a title.
class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(unsigned templateId, const std::string& title = std::string());
    const std::string& GetPageTitle() const { return m_pageTitle; }
    void SetPageTitle(const std::string& title) { m_pageTitle = title; }
    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return UpdateData(true); }

private:
    std::string m_pageTitle;
};
