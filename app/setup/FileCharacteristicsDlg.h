#pragma once
// The "File Characteristics" dialog: the user describes one input file (its
// name, its type and, for delimited text, separator, column count and header
// rows); the dialog reads the file far enough to count its columns and
// refuses OK until a name is given and the count is positive. On OK it
// yields the file's description (CreateFileInfo).
//
// Type codes are those of CDataFileInfo: 0 delimited text, 1 (and 2) dBase
// table, 3 point shapefile, 6 database table, 7 ".xlsx" or ".xls" workbook; the dialog
// also knows 4 (a database file, which becomes 6) and 5 (an ODBC data
// source, which becomes 6 once picked).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class CDataFileInfo;
class CTableStore;

enum : unsigned {
    IDD_FILE_CHARACTERISTICS = 144,
    IDC_FILE_NAME = 1015,
    IDC_FILE_TYPE = 1070,
    IDC_FILE_BROWSE = 1071,
    IDC_FILE_HEADER_ROWS = 1073,
    IDC_FILE_COLUMNS = 1074,
    IDC_FILE_SEPARATOR = 1076,
    IDC_FILE_TABLE = 1077,
    IDC_ODBC_SOURCES = 1080,
    IDC_ODBC_CONNECT = 1081,
};

// An entry of the Type box: its label, the type code it stands for and the
// filter of its file dialog (empty: no filter).
struct CFileTypeEntry {
    const char* label;
    int code;
    const char* filter;
};
const std::vector<CFileTypeEntry>& GetFileTypeEntries();
// The entry that shows a type code (-1 when none does).
int FileTypeEntryOfCode(int code);

// The separator strings of the Separator box: ",", ";", " " and a tab.
const std::vector<std::string>& GetSeparatorStrings();
// The box position of a separator string: "," 0, ";" 1, " " 2, a tab 3;
// anything else 4 (the box then lists that separator as a fifth entry).
int SeparatorIndexOf(const std::string& separator);

// The connect string that reaches a file through a table source of the kind
// (see the table in the .cpp); empty for kinds 6 and 14, which open the name
// itself.
std::string ConnectStringOfKind(int kind, const std::string& fileName);
// The kind a chosen file is reached by: the file's first bytes tell what it
// is, not the filter it was chosen under. A Jet or ACE database is the file
// itself (6) and a workbook (an .xlsx zip archive, an .xls compound file or
// BIFF stream) "Excel 97" (10) whatever the filter; a file whose bytes tell
// nothing keeps the filter's kind.
int ConnectKindOfFile(int chosenKind, const std::string& fileName);

class CFileCharacteristicsDlg : public CDialog {
public:
    explicit CFileCharacteristicsDlg(CWnd* parent = nullptr);
    ~CFileCharacteristicsDlg() override;

    // Takes type code, name, column count and header rows from the
    // description; the separator of a text file, the table of a database.
    void SetFromFileInfo(const CDataFileInfo& info);
    // A new description after OK; none when the file name is empty.
    std::unique_ptr<CDataFileInfo> CreateFileInfo() const;

    // How a chosen database is reached (see ConnectStringOfKind); 6 by default.
    void SetConnectKind(int kind) { m_nConnectKind = kind; }
    int GetConnectKind() const { return m_nConnectKind; }
    bool HasOpenDatabase() const { return m_pDatabase != nullptr; }
    std::vector<std::string> GetTableEntries() const;

    // Runs the ODBC data-source pick: a full "ODBC;..." connect string, or
    // empty when the user cancels. Tests replace it.
    virtual std::string PickOdbcSource();

    // Dialog state.
    std::string m_strFileName;
    int m_nType = 1; // type code
    int m_nSeparator = 2;
    int m_nColumns = 2;
    unsigned m_nHeaderRows = 0;
    std::string m_strTableName;
    std::string m_strOtherSeparator; // a separator none of the four entries stands for

    // Operations of the dialog (public for the tests that drive it).
    // The controls that the type chosen uses are enabled.
    void OnTypeChanged();
    // A type chosen in the Type box: OnTypeChanged, then the name is checked
    // again for that type at once (a ".csv" file of delimited text takes a
    // comma as its separator).
    void OnTypeChosen();
    void UpdateOkButton();
    void CountColumns(bool refreshing);
    void BuildTableList(bool refreshing);
    void OnTableChanged();
    void OnBrowse();
    // The name typed in the Name box, taken when the box is left (not for
    // Cancel): checked as a file chosen with Browse is.
    void OnNameEntered();
    // The file named now, for the type chosen: one that does not exist or
    // that the type's reader cannot describe is refused at once with the
    // reason (a message box; a parameter file's load says the same), else
    // its columns are counted. False when refused.
    bool CheckFile();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Checks a name not checked yet (typed and confirmed at once) and
    // refuses a refused one again.
    void OnOK() override;

private:
    void FillSeparatorBox();
    // A name just chosen (Browse) or typed: a ".csv" text file gets a comma
    // as its separator; then the file is checked (CheckFile).
    void TakeChosenName();
    // The ODBC pick of Browse: false ends the operation.
    bool RunOdbcPick();

    std::unique_ptr<CTableStore> m_pDatabase;
    int m_nConnectKind = 6;
    // The name and type CheckFile last looked at, and whether it took them.
    std::string m_checkedName;
    int m_checkedType = -1;
    bool m_checkedGood = true;
};

// The dialog in which the user picks an ODBC data source by name or types a
// connect string.
class COdbcSourceDlg : public CDialog {
public:
    explicit COdbcSourceDlg(CWnd* parent = nullptr);
    // What the user chose: "DSN=<name>" or the typed connect string.
    std::string m_strConnect;
    std::vector<std::string> m_sources;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
};

void RegisterFileCharacteristicsTemplates();
