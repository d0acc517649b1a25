/*
 * Adapts dialog boxes and a parameter file section to the interfaces through which the
 * file/variable selector reads and writes, and carries its results onward. The control methods
 * choose the list box or combo box call by kind, and the index-taking ones check against GetCount
 * first. MakeFileVariableSelector wires controls to a selector; once that is filled,
 * FillInputFileSet copies its bindings into a file set and NoteSelectorLoad passes on its load
 * notes.
 */
#include "app/setup/DialogListControl.h"

#include "app/shell/ChildDlg.h"
#include "app/shell/FieldExchange.h"
#include "platform/IniFile.h"

void CDialogListControl::ResetContent()
{
    if (m_kind == ListBox)
        m_dialog->ListResetContent(m_id);
    else
        m_dialog->ComboResetContent(m_id);
}

int CDialogListControl::AddString(const std::string& text)
{
    return m_kind == ListBox ? m_dialog->ListAddString(m_id, text) : m_dialog->ComboAddString(m_id, text);
}

int CDialogListControl::GetCount() const
{
    const int count = m_kind == ListBox ? m_dialog->ListGetCount(m_id) : m_dialog->ComboGetCount(m_id);
    // A negative count is taken as empty, so the range checks in SetCurSel and GetText then reject
    // every index.
    return count < 0 ? 0 : count;
}

int CDialogListControl::GetCurSel() const
{
    return m_kind == ListBox ? m_dialog->ListGetCurSel(m_id) : m_dialog->ComboGetCurSel(m_id);
}

void CDialogListControl::SetCurSel(int index)
{
    // With three entries, 0 to 2 pass; 3 or a negative index becomes -1, meaning no selection.
    if (index < 0 || index >= GetCount())
        index = -1;
    if (m_kind == ListBox)
        m_dialog->ListSetCurSel(m_id, index);
    else
        m_dialog->ComboSetCurSel(m_id, index);
}

std::string CDialogListControl::GetText(int index) const
{
    if (index < 0 || index >= GetCount())
        return std::string();
    return m_kind == ListBox ? m_dialog->ListGetText(m_id, index) : m_dialog->ComboGetLBText(m_id, index);
}

bool CProfileSection::Read(const std::string& key, std::string& value) const
{
    return LookupProfileString(m_section, key, m_file, value);
}

bool CProfileSection::Write(const std::string& key, const std::string& value)
{
    return WriteProfileString(m_section, key, value, m_file);
}

void FillInputFileSet(const CFileVariableSelector& selector, const std::vector<std::string>& rules, CInputFileSet& set)
{
    set.RemoveAllFiles();
    // Maps each selector file index to its index in the set. For files A, B, A, where the second A
    // is refused as a duplicate, it holds 0, 1, 0, so a variable bound to file 2 reads set file 0.
    std::vector<int> position;
    for (int f = 0; f < selector.GetFileCount(); ++f) {
        const CDataFileInfo* file = selector.GetFile(f);
        if (set.AddFile(file)) {
            position.push_back(set.GetFileCount() - 1);
            continue;
        }
        int found = -1;
        for (int s = 0; s < set.GetFileCount() && found < 0; ++s) {
            const CDataFileInfo* kept = set.GetFile(s);
            if (kept->m_fileName == file->m_fileName && kept->m_tableIndex == file->m_tableIndex)
                found = s;
        }
        // Pushed even when no match was found (-1), since skipping an entry would shift the
        // indexes of all later files.
        position.push_back(found);
    }
    for (int slot = 0; slot < selector.GetVariableCount() && slot < VAR_COUNT; ++slot) {
        int file = -1, column = -1;
        selector.GetVariable(slot, file, column);
        file = (file >= 0 && file < static_cast<int>(position.size())) ? position[static_cast<std::size_t>(file)] : -1;
        const std::string rule = static_cast<std::size_t>(slot) < rules.size() ? rules[static_cast<std::size_t>(slot)] : std::string("<Blank>");
        // A binding that is incomplete or that the set refuses is replaced by an unbound slot,
        // which is still given its rule text.
        if (file < 0 || column < 0 || !set.SetVariable(slot, file, column, rule))
            set.SetVariable(slot, -1, -1, rule);
    }
}

std::unique_ptr<CFileVariableSelector> MakeFileVariableSelector(CDialog* dialog, CFileVariableHost* host, int fileListId,
                                                                const std::vector<CVariableBoxIds>& boxes,
                                                                std::vector<std::unique_ptr<CDialogListControl>>& controls)
{
    controls.push_back(std::make_unique<CDialogListControl>(dialog, fileListId, CDialogListControl::ListBox));
    // The raw pointers stay valid as controls grows, because the vector moves only the
    // unique_ptrs, not the controls they own.
    CListControl* fileList = controls.back().get();
    std::vector<CListControl*> fileBoxes, columnBoxes;
    // Both vectors gain one entry per pass, so index k in each belongs to variable k.
    for (const CVariableBoxIds& ids : boxes) {
        controls.push_back(std::make_unique<CDialogListControl>(dialog, ids.fileBox, CDialogListControl::ComboBox));
        fileBoxes.push_back(controls.back().get());
        controls.push_back(std::make_unique<CDialogListControl>(dialog, ids.columnBox, CDialogListControl::ComboBox));
        columnBoxes.push_back(controls.back().get());
    }
    return std::make_unique<CFileVariableSelector>(host, static_cast<int>(boxes.size()), fileList, std::move(fileBoxes),
                                                   std::move(columnBoxes));
}

void NoteSelectorLoad(const CChildDlg& page, const CFileVariableSelector& selector)
{
    for (const CFileVariableSelector::CLoadNote& note : selector.GetLoadNotes()) {
        if (note.noNumber)
            field_exchange_detail::NoteNoNumber(page, note.key, note.text, std::to_string(note.taken));
        else
            field_exchange_detail::NoteOutsideEntries(page, note.key, note.text, note.first, note.last, note.taken);
    }
}
