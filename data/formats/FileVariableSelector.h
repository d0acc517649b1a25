#pragma once
// The piece of every data-selection page and dialog that edits a data-set
// declaration: a list of input files and, per variable, the file and the
// column that carry it. It drives a file list box and, per variable, a file
// combo box and a column combo box through CListControl, which the user
// interface implements over its widgets (CListModel keeps the contents in
// memory), and it loads and saves the declaration in parameter files.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/formats/DataFileInfo.h"

// A list box or combo box as the selector fills and reads it.
class CListControl {
public:
    virtual ~CListControl() = default;
    virtual void ResetContent() = 0;
    // Appends an entry; returns its index.
    virtual int AddString(const std::string& text) = 0;
    virtual int GetCount() const = 0;
    // The selected entry, -1 for none.
    virtual int GetCurSel() const = 0;
    // Selects an entry (-1 or an index outside the entries: none).
    virtual void SetCurSel(int index) = 0;
    virtual std::string GetText(int index) const = 0;
};

// A list kept in memory.
class CListModel : public CListControl {
public:
    void ResetContent() override;
    int AddString(const std::string& text) override;
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    int GetCurSel() const override { return m_selection; }
    void SetCurSel(int index) override;
    std::string GetText(int index) const override;
    const std::vector<std::string>& GetItems() const { return m_items; }

private:
    std::vector<std::string> m_items;
    int m_selection = -1;
};

// What the selector asks of the dialog that embeds it.
class CFileVariableHost {
public:
    virtual ~CFileVariableHost() = default;
    // Runs the File Characteristics dialog on the description (empty for a
    // new file); the new description on OK, none on Cancel.
    virtual std::unique_ptr<CDataFileInfo> EditFileDescription(const CDataFileInfo& description) = 0;
    // The selector changed what the dialog shows.
    virtual void OnSelectorDataChanged() {}
};

// One section of a parameter file: keys and their texts.
class CParameterSection {
public:
    virtual ~CParameterSection() = default;
    // The key's text; false when the key is missing.
    virtual bool Read(const std::string& key, std::string& value) const = 0;
    // False when the key cannot be written.
    virtual bool Write(const std::string& key, const std::string& value) = 0;

    // The text, or the default when the key is missing.
    std::string ReadString(const std::string& key, const std::string& defaultValue) const;
    // Read as "%d" reads: the default when the key is missing or holds no number.
    int ReadInt(const std::string& key, int defaultValue) const;
};

// A section kept in memory.
class CMemoryParameterSection : public CParameterSection {
public:
    bool Read(const std::string& key, std::string& value) const override;
    bool Write(const std::string& key, const std::string& value) override;
    const std::map<std::string, std::string>& GetValues() const { return m_values; }
    // Writes fail from the given number of writes on (-1: never), to test failures.
    void FailWritesAfter(int count) { m_writesLeft = count; }
    void Erase(const std::string& key) { m_values.erase(key); }

private:
    std::map<std::string, std::string> m_values;
    int m_writesLeft = -1;
};

class CFileVariableSelector {
public:
    // The controls are the dialog's (not owned); fileCombos and columnCombos
    // hold one entry per variable. Any control may be none.
    CFileVariableSelector(CFileVariableHost* host, int variableCount, CListControl* fileList,
                          std::vector<CListControl*> fileCombos, std::vector<CListControl*> columnCombos);
    ~CFileVariableSelector();
    CFileVariableSelector(const CFileVariableSelector&) = delete;
    CFileVariableSelector& operator=(const CFileVariableSelector&) = delete;

    // "Select Files": describes a new file in the File Characteristics
    // dialog and appends it. 1 when a file was added.
    int AddFile();
    // "Edit": the selected file of the list (entry 0 is "<None>") is
    // described anew; the variables bound to it lose their columns. 0 for
    // a bad selection or Cancel.
    int EditFile();
    // "Remove": the selected file goes; variables bound to it become
    // unbound, variables bound to later files move down. 0 for a bad selection.
    int RemoveFile();
    void RemoveAllFiles(bool refresh);
    // Appends a description; when it is the first file, every variable
    // without a file takes it. Returns its index.
    int InsertFile(const CDataFileInfo& description);

    // The list box: "<None>" and the file names, the last file selected;
    // each file combo: "<None>" and the file names; each column combo
    // through FillColumns.
    void FillLists(bool notify);
    // "<None>" and the column names of the variable's file; the previous
    // selection stays, clipped to the column count.
    void FillColumns(int variable, bool notify);
    // The user picked another entry in a variable's file or column combo.
    void OnFileChanged(int variable);
    void OnColumnChanged(int variable);

    // File and column indices of a variable (-1 = "<None>").
    void GetVariable(int variable, int& file, int& column) const;
    // Binds a variable by indices (-1 = "<None>"); a file outside the list
    // unbinds the variable, a column outside the file's columns leaves it
    // without a column.
    void SetVariable(int variable, int file, int column);
    // The names shown for a variable, empty for "<None>".
    void GetVariableNames(int variable, std::string& fileName, std::string& columnName) const;
    // The first file and column whose names match without regard to letter
    // case. -1, -1 and 1 when a name is empty or no file matches; -1, -1 and
    // 0 when the file is found but not the column.
    int FindColumn(const std::string& fileName, const std::string& columnName, int& file, int& column) const;

    int GetFileCount() const { return static_cast<int>(m_files.size()); }
    const CDataFileInfo* GetFile(int index) const;
    int GetVariableCount() const { return m_variableCount; }
    // The file-type code of the last file read by LoadParameters.
    int GetLastFileType() const { return m_lastFileType; }
    void Refresh() { FillLists(true); }
    void RefreshAll() { FillLists(true); }

    // Parameter keys, each with the caller's prefix: "filecount",
    // "filename%d", "filetype%d", "filecols%d", "filehdrs%d", "filesep%d",
    // "filetab%d" per file (from 0) and "var%dfile", "var%dcol" per variable.
    // Save stops at the first failed write (false).
    bool SaveParameters(CParameterSection& section, const std::string& prefix) const;
    // The key of the file count (present when a section lists files).
    static std::string FileCountKey(const std::string& prefix);
    // Rebuilds the files by their codes (0 text, 1 dBase, 3 shapefile, 6
    // database table), then binds each variable from its keys. A section
    // without a file count (or one that is no number) keeps the files, and a
    // variable its keys do not name keeps its file and column: loading
    // merges (a new list of files binds only the variables its keys name).
    // The lists are not refilled. All or nothing: a file count above
    // kMaxFiles, an unknown code, a file entry that names no existing file or
    // a description that fails refuses the load (false, GetLoadError tells
    // why) and the files and variables stay as they were.
    bool LoadParameters(const CParameterSection& section, const std::string& prefix);
    // Why the last LoadParameters failed (empty after a load that did not).
    const std::string& GetLoadError() const { return m_loadError; }
    // What the last LoadParameters read but did not take as the section gave
    // it, for the load's summary: a key whose text is no number (the value
    // held was kept: taken), or an index outside first .. last (text: the
    // index) read as taken.
    struct CLoadNote {
        std::string key;
        std::string text;
        bool noNumber = false;
        int first = 0;
        int last = 0;
        int taken = 0;
    };
    const std::vector<CLoadNote>& GetLoadNotes() const { return m_loadNotes; }
    // The most files a data-file list holds.
    static constexpr int kMaxFiles = 64;

private:
    bool ValidVariable(int variable) const { return variable >= 0 && variable < m_variableCount; }
    static CLoadNote NoNumberNote(const CParameterSection& section, const std::string& key, int kept);
    // An index from its key into a list of last + 1 entries (-1: none), the
    // held one when the key is missing or no number; outside, none (noted).
    void ReadIndex(const CParameterSection& section, const std::string& key, int last, int& index);
    void UpdateTexts(int variable);
    CListControl* FileCombo(int variable) const;
    CListControl* ColumnCombo(int variable) const;

    std::string m_loadError;
    std::vector<CLoadNote> m_loadNotes;
    CFileVariableHost* m_host;
    int m_variableCount;
    CListControl* m_fileList;
    std::vector<CListControl*> m_fileCombos;
    std::vector<CListControl*> m_columnCombos;
    std::vector<std::unique_ptr<CDataFileInfo>> m_files;
    std::vector<int> m_filePosition;   // per variable: 0 = "<None>", k = file k-1
    std::vector<int> m_columnPosition; // per variable: 0 = "<None>", k = column k-1
    std::vector<std::string> m_fileText;
    std::vector<std::string> m_columnText;
    int m_adopt = 0;
    int m_lastFileType = FILE_TYPE_DBF;
};
