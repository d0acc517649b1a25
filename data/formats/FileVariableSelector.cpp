/*
 * Keeps a list of described data files and, per variable, a file position and a column position
 * into it, and mirrors both in list and combo boxes. Positions count from 1 with 0 for no choice,
 * so they equal the entry index in a box, while callers and parameter files use indices from 0
 * with -1. A change to the list goes through FillLists, which repairs positions, refills the
 * boxes, has FillColumns refresh the cached names, and tells the host last. LoadParameters and
 * SetVariable leave the boxes alone, so a refresh must follow before the user sees their result.
 */
#include "data/formats/FileVariableSelector.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include <sys/stat.h>
#include <cstdlib>
#include <strings.h>

#include "data/StringUtil.h"
#include "platform/NumberText.h"
#include "platform/StringTrim.h"

namespace {
// Entry 0 of each box the selector fills. It shifts the real entries up by one, which is why file
// 0 sits at position 1; the code tests the index, not this text.
const char* const kNone = "<None>";

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return ::strcasecmp(a.c_str(), b.c_str()) == 0;
}
} // namespace

// The selection is dropped together with the entries, so no index into the old contents survives a
// refill.
void CListModel::ResetContent()
{
    m_items.clear();
    m_selection = -1;
}

int CListModel::AddString(const std::string& text)
{
    m_items.push_back(text);
    return GetCount() - 1;
}

// The index is checked against the entries present now, so a box has to be filled before its
// selection is set; selecting entry 2 of a still empty list gives -1.
void CListModel::SetCurSel(int index)
{
    m_selection = (index >= 0 && index < GetCount()) ? index : -1;
}

std::string CListModel::GetText(int index) const
{
    if (index < 0 || index >= GetCount())
        return std::string();
    return m_items[static_cast<std::size_t>(index)];
}

std::string CParameterSection::ReadString(const std::string& key, const std::string& defaultValue) const
{
    std::string value;
    return Read(key, value) ? value : defaultValue;
}

// The number is read as a long long and clamped rather than cut down, so 3000000000 comes back as
// 2147483647 instead of wrapping to a negative value.
int CParameterSection::ReadInt(const std::string& key, int defaultValue) const
{
    std::string value;
    long long number = 0;
    if (!Read(key, value) || ReadIntegerText(value, number) != IntegerText::Number)
        return defaultValue;
    return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

// On a missing key the caller's value is left untouched.
bool CMemoryParameterSection::Read(const std::string& key, std::string& value) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return false;
    value = it->second;
    return true;
}

// After FailWritesAfter(2) two writes succeed and the third returns false without storing
// anything. A negative counter passes both tests and is not counted down, so writes go on without
// limit.
bool CMemoryParameterSection::Write(const std::string& key, const std::string& value)
{
    if (m_writesLeft == 0)
        return false;
    if (m_writesLeft > 0)
        --m_writesLeft;
    m_values[key] = value;
    return true;
}

// A negative variable count becomes 0 before it sizes the per-variable vectors, since the cast to
// size_t would turn it into a huge length. The boxes are not filled here; that waits for the first
// FillLists.
CFileVariableSelector::CFileVariableSelector(CFileVariableHost* host, int variableCount, CListControl* fileList,
                                             std::vector<CListControl*> fileCombos, std::vector<CListControl*> columnCombos)
    : m_host(host), m_variableCount(std::max(variableCount, 0)), m_fileList(fileList), m_fileCombos(std::move(fileCombos)),
      m_columnCombos(std::move(columnCombos))
{
    std::size_t n = static_cast<std::size_t>(m_variableCount);
    m_filePosition.assign(n, 0);
    m_columnPosition.assign(n, 0);
    m_fileText.assign(n, std::string());
    m_columnText.assign(n, std::string());
}

CFileVariableSelector::~CFileVariableSelector() = default;

// The combo vector may be shorter than the variable count; a variable past its end has no control,
// and callers test for nullptr before use.
CListControl* CFileVariableSelector::FileCombo(int variable) const
{
    std::size_t v = static_cast<std::size_t>(variable);
    return v < m_fileCombos.size() ? m_fileCombos[v] : nullptr;
}

CListControl* CFileVariableSelector::ColumnCombo(int variable) const
{
    std::size_t v = static_cast<std::size_t>(variable);
    return v < m_columnCombos.size() ? m_columnCombos[v] : nullptr;
}

// Callers pass a position minus 1, so an unbound variable asks for index -1 and gets nullptr. The
// pointer belongs to the list and dies when that file is removed or the list is replaced.
const CDataFileInfo* CFileVariableSelector::GetFile(int index) const
{
    if (index < 0 || index >= GetFileCount())
        return nullptr;
    return m_files[static_cast<std::size_t>(index)].get();
}

// Recomputes the cached names that GetVariableNames returns, so it has to run after a variable's
// positions change. The variable is not range-checked here; callers pass a valid one. Position 0
// yields index -1 and therefore empty names.
void CFileVariableSelector::UpdateTexts(int variable)
{
    std::size_t v = static_cast<std::size_t>(variable);
    const CDataFileInfo* file = GetFile(m_filePosition[v] - 1);
    m_fileText[v] = file ? file->m_fileName : std::string();
    int column = m_columnPosition[v] - 1;
    m_columnText[v] = (file && column >= 0 && column < file->GetColumnCount()) ? file->m_columnNames[static_cast<std::size_t>(column)] : std::string();
}

int CFileVariableSelector::AddFile()
{
    if (!m_host)
        return 0;
    CDataFileInfo empty;
    // A null result means the dialog was cancelled, and the list stays as it was.
    std::unique_ptr<CDataFileInfo> description = m_host->EditFileDescription(empty);
    if (!description)
        return 0;
    InsertFile(*description);
    return 1;
}

int CFileVariableSelector::InsertFile(const CDataFileInfo& description)
{
    // m_adopt is raised just for the FillLists call below, which then moves variables at position
    // 0 to position 1. They get the file but no column. For later files the flag stays 0 and
    // unbound variables remain unbound.
    if (m_files.empty())
        m_adopt = 1;
    m_files.push_back(std::make_unique<CDataFileInfo>(description));
    FillLists(true);
    m_adopt = 0;
    return GetFileCount() - 1;
}

int CFileVariableSelector::EditFile()
{
    if (!m_fileList || !m_host)
        return 0;
    int selection = m_fileList->GetCurSel();
    // Entry 0 is "<None>" and -1 is no selection, so both fail here; a valid selection s stands
    // for m_files[s - 1].
    if (selection < 1 || selection > GetFileCount())
        return 0;
    std::unique_ptr<CDataFileInfo> description = m_host->EditFileDescription(*m_files[static_cast<std::size_t>(selection - 1)]);
    if (!description)
        return 0;
    // The description is overwritten in place, so the file keeps its index and the variables stay
    // bound to it.
    m_files[static_cast<std::size_t>(selection - 1)]->CopyFrom(*description);
    // An old column position could point at a different column of the new description, so it is
    // reset rather than clipped.
    for (int v = 0; v < m_variableCount; ++v)
        if (m_filePosition[static_cast<std::size_t>(v)] == selection)
            m_columnPosition[static_cast<std::size_t>(v)] = 0;
    FillLists(true);
    return 1;
}

int CFileVariableSelector::RemoveFile()
{
    if (!m_fileList)
        return 0;
    int selection = m_fileList->GetCurSel();
    if (selection < 1 || selection > GetFileCount())
        return 0;
    m_files.erase(m_files.begin() + (selection - 1));
    // Positions after the removed file shift down to follow their files. Removing entry 2 of 3
    // turns position 2 into 0 with no column, turns 3 into 2 with its column kept, and leaves 1
    // alone.
    for (int v = 0; v < m_variableCount; ++v) {
        std::size_t i = static_cast<std::size_t>(v);
        if (m_filePosition[i] == selection) {
            m_filePosition[i] = 0;
            m_columnPosition[i] = 0;
        } else if (m_filePosition[i] > selection) {
            --m_filePosition[i];
        }
    }
    FillLists(true);
    return 1;
}

// With refresh false neither the boxes nor the host hear of the change; LoadParameters uses that
// form just before it installs a new list. The names can be cleared while the files still exist
// because position 0 looks up no file.
void CFileVariableSelector::RemoveAllFiles(bool refresh)
{
    for (int v = 0; v < m_variableCount; ++v) {
        m_filePosition[static_cast<std::size_t>(v)] = 0;
        m_columnPosition[static_cast<std::size_t>(v)] = 0;
        UpdateTexts(v);
    }
    m_files.clear();
    if (refresh)
        FillLists(true);
}

void CFileVariableSelector::FillLists(bool notify)
{
    if (m_fileList) {
        m_fileList->ResetContent();
        m_fileList->AddString(kNone);
        for (const auto& file : m_files)
            m_fileList->AddString(file->m_fileName);
        // "<None>" occupies entry 0, so the file count is the index of the last file; with no
        // files it selects "<None>".
        m_fileList->SetCurSel(GetFileCount());
    }
    for (int v = 0; v < m_variableCount; ++v) {
        std::size_t i = static_cast<std::size_t>(v);
        if (m_adopt && !m_files.empty() && m_filePosition[i] == 0)
            m_filePosition[i] = 1;
        // A position beyond the list would select nothing in the combo and find no file, so it is
        // reset with its column before either is used.
        if (m_filePosition[i] < 0 || m_filePosition[i] > GetFileCount()) {
            m_filePosition[i] = 0;
            m_columnPosition[i] = 0;
        }
        if (CListControl* combo = FileCombo(v)) {
            combo->ResetContent();
            combo->AddString(kNone);
            for (const auto& file : m_files)
                combo->AddString(file->m_fileName);
            combo->SetCurSel(m_filePosition[i]);
        }
        // Called without notification so that the host is told once, after the last variable is
        // done, and not once per variable.
        FillColumns(v, false);
    }
    if (notify && m_host)
        m_host->OnSelectorDataChanged();
}

void CFileVariableSelector::FillColumns(int variable, bool notify)
{
    if (!ValidVariable(variable))
        return;
    std::size_t i = static_cast<std::size_t>(variable);
    const CDataFileInfo* file = GetFile(m_filePosition[i] - 1);
    int count = file ? file->GetColumnCount() : 0;
    // Clipping keeps the ordinal when the file changes: position 7 with a 4-column file becomes 4,
    // its last column. Without a file the position is 0, so an unbound variable holds no column.
    m_columnPosition[i] = file ? std::clamp(m_columnPosition[i], 0, count) : 0;
    if (CListControl* combo = ColumnCombo(variable)) {
        combo->ResetContent();
        combo->AddString(kNone);
        if (file)
            for (const std::string& name : file->m_columnNames)
                combo->AddString(name);
        combo->SetCurSel(m_columnPosition[i]);
    }
    // Names are refreshed before the host is notified, so a host that calls GetVariableNames from
    // the callback gets the new ones.
    UpdateTexts(variable);
    if (notify && m_host)
        m_host->OnSelectorDataChanged();
}

// Takes the combo's entry index directly as the file position; no combo, no selection or an index
// past the list counts as "<None>". FillColumns then rebuilds the column combo for the new file
// and notifies the host.
void CFileVariableSelector::OnFileChanged(int variable)
{
    if (!ValidVariable(variable))
        return;
    CListControl* combo = FileCombo(variable);
    int selection = combo ? combo->GetCurSel() : 0;
    m_filePosition[static_cast<std::size_t>(variable)] = (selection >= 0 && selection <= GetFileCount()) ? selection : 0;
    FillColumns(variable, true);
}

void CFileVariableSelector::OnColumnChanged(int variable)
{
    if (!ValidVariable(variable))
        return;
    CListControl* combo = ColumnCombo(variable);
    const CDataFileInfo* file = GetFile(m_filePosition[static_cast<std::size_t>(variable)] - 1);
    int selection = combo ? combo->GetCurSel() : 0;
    int count = file ? file->GetColumnCount() : 0;
    // The upper bound includes count because the combo holds count + 1 entries, "<None>" first. A
    // variable without a file has count 0 and can take position 0 alone.
    m_columnPosition[static_cast<std::size_t>(variable)] = (selection >= 0 && selection <= count) ? selection : 0;
    UpdateTexts(variable);
    if (m_host)
        m_host->OnSelectorDataChanged();
}

// Converts positions to indices by subtracting 1, so file position 2 and column position 3 give 1
// and 2. An invalid variable gives -1 for both, the same as an unbound one.
void CFileVariableSelector::GetVariable(int variable, int& file, int& column) const
{
    if (!ValidVariable(variable)) {
        file = column = -1;
        return;
    }
    file = m_filePosition[static_cast<std::size_t>(variable)] - 1;
    column = file >= 0 ? m_columnPosition[static_cast<std::size_t>(variable)] - 1 : -1;
}

// The inverse of GetVariable: indices are checked against the current list and stored plus 1.
// Neither the controls nor the host are touched, which lets LoadParameters bind variables one
// after another; call Refresh to show the result.
void CFileVariableSelector::SetVariable(int variable, int file, int column)
{
    if (!ValidVariable(variable))
        return;
    std::size_t i = static_cast<std::size_t>(variable);
    const CDataFileInfo* description = GetFile(file);
    if (!description) {
        m_filePosition[i] = 0;
        m_columnPosition[i] = 0;
    } else {
        m_filePosition[i] = file + 1;
        m_columnPosition[i] = (column >= 0 && column < description->GetColumnCount()) ? column + 1 : 0;
    }
    UpdateTexts(variable);
}

void CFileVariableSelector::GetVariableNames(int variable, std::string& fileName, std::string& columnName) const
{
    if (!ValidVariable(variable)) {
        fileName.clear();
        columnName.clear();
        return;
    }
    fileName = m_fileText[static_cast<std::size_t>(variable)];
    columnName = m_columnText[static_cast<std::size_t>(variable)];
}

int CFileVariableSelector::FindColumn(const std::string& fileName, const std::string& columnName, int& file, int& column) const
{
    // Both outputs are set first, so they hold -1 on each path that finds no column. A return of 1
    // alone therefore does not prove a match; check the file index too.
    file = column = -1;
    if (fileName.empty() || columnName.empty())
        return 1;
    for (int f = 0; f < GetFileCount(); ++f) {
        const CDataFileInfo& description = *m_files[static_cast<std::size_t>(f)];
        if (!EqualsNoCase(description.m_fileName, fileName))
            continue;
        for (int c = 0; c < description.GetColumnCount(); ++c) {
            if (EqualsNoCase(description.m_columnNames[static_cast<std::size_t>(c)], columnName)) {
                file = f;
                column = c;
                return 1;
            }
        }
        // The first file with a matching name settles the search; a later file of the same name is
        // not looked at, even if it has the column.
        return 0;
    }
    return 1;
}

std::string CFileVariableSelector::FileCountKey(const std::string& prefix)
{
    return prefix + "filecount";
}

// Writes the count, six keys per file and two per variable. With prefix "in_" file 0 gets
// "in_filename0" and variable 0 gets "in_var0file". Keys written before a failure are not taken
// back, so a false result can leave the section partly updated.
bool CFileVariableSelector::SaveParameters(CParameterSection& section, const std::string& prefix) const
{
    const char* p = prefix.c_str();
    if (!section.Write(FileCountKey(prefix), std::to_string(GetFileCount())))
        return false;
    for (int i = 0; i < GetFileCount(); ++i) {
        const CDataFileInfo& file = *m_files[static_cast<std::size_t>(i)];
        if (!section.Write(Format("%sfilename%d", p, i), file.m_fileName) ||
            !section.Write(Format("%sfiletype%d", p, i), std::to_string(file.m_fileType)) ||
            !section.Write(Format("%sfilecols%d", p, i), std::to_string(file.GetColumnCount())) ||
            !section.Write(Format("%sfilehdrs%d", p, i), std::to_string(file.m_headerRows)) ||
            !section.Write(Format("%sfilesep%d", p, i), file.m_separator) ||
            !section.Write(Format("%sfiletab%d", p, i), file.m_tableName))
            return false;
    }
    for (int v = 0; v < m_variableCount; ++v) {
        int file, column;
        // Indices are stored from 0 with -1 for none, the form ReadIndex accepts on loading, not
        // the internal positions.
        GetVariable(v, file, column);
        if (!section.Write(Format("%svar%dfile", p, v), std::to_string(file)) ||
            !section.Write(Format("%svar%dcol", p, v), std::to_string(column)))
            return false;
    }
    return true;
}

// Works in two stages: files are described into a local list where any failure refuses the load,
// then the list is swapped in and variables are bound, a stage that only adds notes. Keep new
// refusals in the first stage, or a failed load would leave the selector half changed.
bool CFileVariableSelector::LoadParameters(const CParameterSection& section, const std::string& prefix)
{
    const char* p = prefix.c_str();
    m_loadError.clear();
    m_loadNotes.clear();
    auto refuse = [this](const std::string& why) {
        m_loadError = why;
        return false;
    };
    // No count keeps the files listed, as does a count that is no number
    // (noted); a count outside the list's size refuses the load.
    const std::string countKey = FileCountKey(prefix);
    long long read = 0;
    int count = 0;
    switch (ReadIntegerText(section.ReadString(countKey, std::string()), read)) {
    case IntegerText::Missing:
        break;
    case IntegerText::NoNumber:
        m_loadNotes.push_back(NoNumberNote(section, countKey, GetFileCount()));
        break;
    case IntegerText::Number:
        // The range is tested on the long long before the cast, so a count too large for an int is
        // refused and not wrapped into range.
        if (read < 0 || read > kMaxFiles)
            return refuse(
                Format("%s=%lld: a data-file list holds at most %d files.", countKey.c_str(), read, kMaxFiles));
        count = static_cast<int>(read);
        break;
    }
    // The files are described first; the list changes only when all are.
    std::vector<std::unique_ptr<CDataFileInfo>> files;
    int lastType = m_lastFileType;
    for (int i = 0; i < count; ++i) {
        std::string name = section.ReadString(Format("%sfilename%d", p, i), std::string());
        const std::string typeKey = Format("%sfiletype%d", p, i);
        long long code = 0;
        // A missing type key counts as 0, a text file, whereas a key whose text is no number
        // refuses the load.
        if (ReadIntegerText(section.ReadString(typeKey, "0"), code) != IntegerText::Number)
            return refuse(typeKey + "=" + section.ReadString(typeKey, std::string()) + " is no data-file type.");
        // Clamping keeps a huge code from wrapping onto a valid one: 4294967297 could narrow to 1,
        // a dBase file, but becomes 2147483647 and ends in the default case.
        const int type = static_cast<int>(std::clamp<long long>(code, INT_MIN, INT_MAX));
        lastType = type;
        // Database tables skip this check and leave the name to DescribeDaoTable. For the other
        // codes the name must be a regular file, so a directory is refused. This runs before the
        // type switch, so an unknown code with a missing file is reported as the missing file.
        if (type != FILE_TYPE_DAO) {
            struct stat st {};
            if (name.empty())
                return refuse(Format("%sfilename%d names no data file.", p, i));
            if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return refuse(MissingDataFileText(name, Format(" (%sfilename%d)", p, i)));
        }
        auto description = std::make_unique<CDataFileInfo>();
        int described = 0;
        switch (type) {
        case FILE_TYPE_TEXT:
            described = description->DescribeText(name, section.ReadString(Format("%sfilesep%d", p, i), " "),
                                                   section.ReadInt(Format("%sfilecols%d", p, i), 0),
                                                   section.ReadInt(Format("%sfilehdrs%d", p, i), 0));
            break;
        case FILE_TYPE_DBF: described = description->DescribeDbf(name); break;
        case FILE_TYPE_SHAPE: described = description->DescribeShapefile(name); break;
        case FILE_TYPE_DAO:
            described = description->DescribeDaoTable(name, section.ReadString(Format("%sfiletab%d", p, i), std::string()));
            break;
        case FILE_TYPE_EXCEL: described = description->DescribeExcel(name); break;
        default:
            return refuse(Format("%s=%d is no data-file type.", typeKey.c_str(), type));
        }
        // The reader's own reason, when it gave one.
        if (!described)
            return refuse(DescribeFailureText(name, *description, Format(" (%sfilename%d)", p, i)));
        files.push_back(std::move(description));
    }
    // From here on nothing refuses. The old list has to be cleared before the new one is moved in,
    // since RemoveAllFiles would otherwise empty the new one. With a count of 0 the files and the
    // last type stay.
    if (count > 0) {
        RemoveAllFiles(false);
        m_files = std::move(files);
        m_lastFileType = lastType;
    }
    // Each variable's file and column: a key the section lacks keeps what the
    // variable had (loading merges; a new list of files has unbound every
    // variable), as does one that is no number; a file outside the list
    // unbinds the variable, a column outside its file's leaves it without one
    // (both noted).
    for (int v = 0; v < m_variableCount; ++v) {
        int file = -1, column = -1;
        // The current binding is the starting value, which ReadIndex leaves in place when the key
        // is missing and the index still fits.
        GetVariable(v, file, column);
        ReadIndex(section, Format("%svar%dfile", p, v), GetFileCount() - 1, file);
        // Without a file there are no columns to check against, so the column key is not read and
        // adds no note. Otherwise the index lies within the list and GetFile returns a
        // description.
        if (file < 0)
            column = -1;
        else
            ReadIndex(section, Format("%svar%dcol", p, v), GetFile(file)->GetColumnCount() - 1, column);
        SetVariable(v, file, column);
    }
    return true;
}

// The kept value is the file count for the count key and the held index for a variable's key. The
// range fields stay 0, as they have no meaning when noNumber is set.
CFileVariableSelector::CLoadNote CFileVariableSelector::NoNumberNote(
    const CParameterSection& section, const std::string& key, int kept)
{
    CLoadNote note;
    note.key = key;
    note.text = TrimWhitespace(section.ReadString(key, std::string()));
    note.noNumber = true;
    note.taken = kept;
    return note;
}

void CFileVariableSelector::ReadIndex(const CParameterSection& section, const std::string& key, int last, int& index)
{
    long long read = 0;
    switch (ReadIntegerText(section.ReadString(key, std::string()), read)) {
    case IntegerText::Missing:
        break;
    case IntegerText::NoNumber:
        m_loadNotes.push_back(NoNumberNote(section, key, index));
        return;
    case IntegerText::Number:
        // An explicit -1 is a valid "none" and adds no note. With two files last is 1, so "5" is
        // noted with the range -1 to 1 and becomes -1. With an empty list last is -1 and no other
        // value passes.
        if (read >= -1 && read <= last) {
            index = static_cast<int>(read);
            return;
        }
        m_loadNotes.push_back(CLoadNote {key, std::to_string(read), false, -1, last, -1});
        index = -1;
        return;
    }
    // A kept index its list no longer holds is none as well.
    if (index < -1 || index > last) {
        m_loadNotes.push_back(CLoadNote {key, std::to_string(index), false, -1, last, -1});
        index = -1;
    }
}
