#pragma once
// A list box or combo box of a dialog, addressed by its id, as the
// file/variable selector fills and reads it. Without the dialog's window the
// control has no entries and no selection.
#include <memory>
#include <string>
#include <vector>

#include "data/formats/FileVariableSelector.h"
#include "data/formats/InputFileSet.h"
#include "platform/ui/Dialog.h"

class CDialogListControl : public CListControl {
public:
    enum Kind { ListBox, ComboBox };
    CDialogListControl(CDialog* dialog, int id, Kind kind) : m_dialog(dialog), m_id(id), m_kind(kind) {}

    void ResetContent() override;
    int AddString(const std::string& text) override;
    int GetCount() const override;
    int GetCurSel() const override;
    void SetCurSel(int index) override;
    std::string GetText(int index) const override;
    int GetId() const { return m_id; }

private:
    CDialog* m_dialog;
    int m_id;
    Kind m_kind;
};

// The section of a parameter file that belongs to a title (a page's), as
// the selector reads and writes it.
class CProfileSection : public CParameterSection {
public:
    CProfileSection(const std::string& file, const std::string& section) : m_file(file), m_section(section) {}
    bool Read(const std::string& key, std::string& value) const override;
    bool Write(const std::string& key, const std::string& value) override;

private:
    std::string m_file;
    std::string m_section;
};

class CChildDlg;

// Notes, for the page's load summary, what the selector's last load read but
// did not take as the file gave it (CFileVariableSelector::GetLoadNotes).
void NoteSelectorLoad(const CChildDlg& page, const CFileVariableSelector& selector);

// Rebuilds an input file set from a selector: every file of the selector in
// list order, then variable k into slot k with its file, column and rule
// text (rules[k]); a variable without file or column becomes "<None>". A
// file listed twice is one file of the set, read by the variables bound to
// either entry.
void FillInputFileSet(const CFileVariableSelector& selector, const std::vector<std::string>& rules, CInputFileSet& set);

// The file and column boxes of one variable of a data-file dialog.
struct CVariableBoxIds {
    int fileBox;
    int columnBox;
};

// Makes the dialog's file list and each variable's file and column boxes
// (kept in controls, which must outlive the selector) and the selector that
// drives them for the host.
std::unique_ptr<CFileVariableSelector> MakeFileVariableSelector(CDialog* dialog, CFileVariableHost* host, int fileListId,
                                                                const std::vector<CVariableBoxIds>& boxes,
                                                                std::vector<std::unique_ptr<CDialogListControl>>& controls);
