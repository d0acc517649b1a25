#include "app/setup/FileCharacteristicsDlg.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "data/formats/DataFileInfo.h"
#include "data/formats/DbfFile.h"
#include "data/PathUtil.h"
#include "data/formats/TableStore.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/System.h"
#include "platform/ui/DataExchange.h"
#include "platform/StringTrim.h"

namespace {
const char* const kOdbcTemplate = "ODBC_SOURCE";

// Kinds of table source for database tables; the file dialog of the
// database entry lists one filter per kind, in this order.
constexpr int kOdbcKind = 14;
constexpr int kFileItselfKind = 6;

const char* const kDatabaseFilter =
    "dBase III tables (*.dbf)|*.dbf|dBase IV tables (*.dbf)|*.dbf|dBase 5 tables (*.dbf)|*.dbf|"
    "FoxPro 2.0 tables (*.dbf)|*.dbf|FoxPro 2.5 tables (*.dbf)|*.dbf|FoxPro 2.6 tables (*.dbf)|*.dbf|"
    "Jet databases (*.mdb;*.accdb)|*.mdb;*.accdb|Excel 3.0 workbooks (*.xls)|*.xls|Excel 4.0 workbooks (*.xls)|*.xls|"
    "Excel 5.0 workbooks (*.xls)|*.xls|Excel 97 workbooks (*.xls)|*.xls|Paradox 3.x tables (*.db)|*.db|"
    "Paradox 4.x tables (*.db)|*.db|Paradox 5.x tables (*.db)|*.db|ODBC data sources (*.*)|*.*||";

bool StartsWith(const std::string& text, const char* start)
{
    return text.rfind(start, 0) == 0;
}

// The Columns and Name texts as the OK rule reads them: no message for a
// text that is no number (the rule runs while the user types).
bool ReadPositiveCount(const std::string& text)
{
    long long value = 0;
    return ParseIntField(text, INT32_MIN, INT32_MAX, value) && value > 0;
}

void ReportDatabaseError(const std::string& text)
{
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// Why the named file cannot be taken as a file of the type (empty: it can),
// in the words a parameter file's load uses. Database tables are checked as
// their tables are listed (BuildTableList); a text file only needs to be
// readable (its columns are declared, not read).
std::string FileRefusal(const std::string& name, int type)
{
    if (name.empty() || (type != FILE_TYPE_TEXT && type != FILE_TYPE_DBF && type != FILE_TYPE_DBF2
                            && type != FILE_TYPE_SHAPE && type != FILE_TYPE_EXCEL))
        return std::string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error))
        return MissingDataFileText(name, "");
    CDataFileInfo info;
    int described = 1;
    switch (type) {
    case FILE_TYPE_TEXT:
        if (!IsReadableFile(name))
            return "The data file '" + name + "' cannot be read.";
        break;
    case FILE_TYPE_SHAPE: described = info.DescribeShapefile(name); break;
    case FILE_TYPE_EXCEL: described = info.DescribeExcel(name); break;
    default: described = info.DescribeDbf(name); break;
    }
    return described ? std::string() : DescribeFailureText(name, info, "");
}

} // namespace

const std::vector<CFileTypeEntry>& GetFileTypeEntries()
{
    static const std::vector<CFileTypeEntry> entries = {
        {"Ascii files", 0, "ASCII Files (*.txt,*.dat,*.csv)|*.txt;*.dat;*.csv|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||"},
        {"dBase files (.dbf)", 1, "xBase Files (*.dbf)|*.dbf|All Files (*.*)|*.*||"},
        {"Point shape files (.shp)", 3, "Shape Files (*.shp)|*.shp|All Files (*.*)|*.*||"},
        {"Database tables", 6, kDatabaseFilter},
        {"ODBC data source", 5, ""},
        {"Workbooks (.xlsx, .xls)", 7, "Workbooks (*.xls;*.xlsx)|*.xls;*.xlsx|All Files (*.*)|*.*||"},
    };
    return entries;
}

int FileTypeEntryOfCode(int code)
{
    if (code == 2)
        code = 1;
    const std::vector<CFileTypeEntry>& entries = GetFileTypeEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].code == code)
            return static_cast<int>(i);
    return -1;
}

const std::vector<std::string>& GetSeparatorStrings()
{
    static const std::vector<std::string> separators = {",", ";", " ", "\t"};
    return separators;
}

int SeparatorIndexOf(const std::string& separator)
{
    const std::vector<std::string>& separators = GetSeparatorStrings();
    for (std::size_t i = 0; i < separators.size(); ++i)
        if (separators[i] == separator)
            return static_cast<int>(i);
    return static_cast<int>(separators.size());
}

int ConnectKindOfFile(int chosenKind, const std::string& fileName)
{
    if (chosenKind == kFileItselfKind || chosenKind == kOdbcKind)
        return chosenKind;
    std::ifstream in(fileName, std::ios::binary);
    char bytes[20] = {};
    if (!in || !in.read(bytes, sizeof bytes))
        return chosenKind;
    const std::string head(bytes, sizeof bytes);
    constexpr int kExcel97Kind = 10;
    // A Jet (.mdb) or ACE (.accdb) database names its engine after 4 bytes.
    if (head.compare(4, 15, "Standard Jet DB") == 0 || head.compare(4, 15, "Standard ACE DB") == 0)
        return kFileItselfKind;
    const bool workbook = head.compare(0, 4, "PK\x03\x04") == 0 || head.compare(0, 4, "PK\x05\x06") == 0
        || head.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") == 0
        || (head[0] == '\x09' && (head[1] == '\x00' || head[1] == '\x02' || head[1] == '\x04' || head[1] == '\x08'));
    if (workbook)
        return chosenKind >= 7 && chosenKind <= 10 ? chosenKind : kExcel97Kind;
    return chosenKind;
}

std::string ConnectStringOfKind(int kind, const std::string& fileName)
{
    std::string folder, name, extension;
    SplitPath(fileName, folder, name, extension);
    // The folder without its closing separator (unless it is the root).
    while (folder.size() > 1 && IsPathSeparator(folder.back()))
        folder.pop_back();
    const std::string file = JoinPath(folder, name + extension);
    switch (kind) {
    case 1: return "dBASE IV;DATABASE=" + folder;
    case 2: return "dBASE 5;DATABASE=" + folder;
    case 3: return "FoxPro 2.0;DATABASE=" + folder;
    case 4: return "FoxPro 2.5;DATABASE=" + folder;
    case 5: return "FoxPro 2.6;DATABASE=" + folder;
    case kFileItselfKind: return std::string();
    case 7: return "Excel 3.0;DATABASE=" + file;
    case 8: return "Excel 4.0;DATABASE=" + file;
    case 9: return "Excel 5.0;DATABASE=" + file;
    case 10: return "Excel 97;DATABASE=" + file;
    case 11: return "Paradox 3.x;DATABASE=" + folder;
    case 12: return "Paradox 4.x;DATABASE=" + folder;
    case 13: return "Paradox 5.x;DATABASE=" + folder;
    case kOdbcKind: return std::string();
    default: return "dBASE III;DATABASE=" + folder;
    }
}

void RegisterFileCharacteristicsTemplates()
{
    static const bool registered = [] {
        RegisterDialogTemplate(IDD_FILE_CHARACTERISTICS, {"File Characteristics", false, [](CTemplateBuilder& b) {
            b.BeginGrid(3);
            b.Label("Name:");
            b.Edit(IDC_FILE_NAME)->setMinimumWidth(320);
            b.Button(IDC_FILE_BROWSE, "Browse");
            b.Label("Type:");
            b.Combo(IDC_FILE_TYPE);
            b.Skip();
            b.Label("Table:");
            b.Combo(IDC_FILE_TABLE);
            b.Skip();
            b.End();
            b.BeginGroup(-1, "Delimited text");
            b.Grid(2,
                {ctl::Label("Separator:"), ctl::Combo(IDC_FILE_SEPARATOR), ctl::Label("Columns:"),
                    ctl::Edit(IDC_FILE_COLUMNS), ctl::Label("Header rows:"), ctl::Edit(IDC_FILE_HEADER_ROWS)});
            b.End();
            b.OkCancelRow();
        }});
        RegisterDialogTemplate(kOdbcTemplate, {"Select Data Source", false, [](CTemplateBuilder& b) {
            b.Label("ODBC data sources:");
            b.List(IDC_ODBC_SOURCES)->setMinimumSize(320, 120);
            b.Label("Connect string:");
            b.Edit(IDC_ODBC_CONNECT);
            b.OkCancelRow();
        }});
        return true;
    }();
    (void)registered;
}

namespace {
// Registered when the program starts, before any page of another kind can
// take the template's id.
const bool kTemplatesRegistered = (RegisterFileCharacteristicsTemplates(), true);
} // namespace

// ---------------------------------------------------------------------------
// CFileCharacteristicsDlg

CFileCharacteristicsDlg::CFileCharacteristicsDlg(CWnd* parent) : CDialog(IDD_FILE_CHARACTERISTICS, parent)
{
    RegisterFileCharacteristicsTemplates();
    MapCommand(IDC_FILE_TYPE, CBN_SELCHANGE, [this] { OnTypeChosen(); });
    MapCommand(IDC_FILE_TABLE, CBN_SELCHANGE, [this] { OnTableChanged(); });
    MapCommand(IDC_FILE_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_FILE_NAME, EN_CHANGE, [this] { UpdateOkButton(); });
    MapCommand(IDC_FILE_NAME, EN_KILLFOCUS, [this] { OnNameEntered(); });
    MapCommand(IDC_FILE_COLUMNS, EN_CHANGE, [this] { UpdateOkButton(); });
}

CFileCharacteristicsDlg::~CFileCharacteristicsDlg()
{
    // The window goes while the open database is still there.
    DestroyWindow();
}

void CFileCharacteristicsDlg::SetFromFileInfo(const CDataFileInfo& info)
{
    m_nType = info.m_fileType;
    m_strFileName = info.m_fileName;
    m_nColumns = info.GetColumnCount();
    m_nHeaderRows = info.m_headerRows < 0 ? 0u : static_cast<unsigned>(info.m_headerRows);
    m_strOtherSeparator.clear();
    m_strTableName.clear();
    if (m_nType == FILE_TYPE_TEXT) {
        m_nSeparator = SeparatorIndexOf(info.m_separator);
        // A separator none of the entries stands for is kept as it is.
        if (m_nSeparator >= static_cast<int>(GetSeparatorStrings().size()))
            m_strOtherSeparator = info.m_separator;
    } else if (m_nType == FILE_TYPE_DAO) {
        m_strTableName = info.m_tableName;
    }
}

std::unique_ptr<CDataFileInfo> CFileCharacteristicsDlg::CreateFileInfo() const
{
    if (m_strFileName.empty())
        return nullptr;
    auto info = std::make_unique<CDataFileInfo>();
    switch (m_nType) {
    case FILE_TYPE_TEXT: {
        const std::vector<std::string>& separators = GetSeparatorStrings();
        std::string separator;
        if (m_nSeparator >= 0 && m_nSeparator < static_cast<int>(separators.size()))
            separator = separators[static_cast<std::size_t>(m_nSeparator)];
        else if (!m_strOtherSeparator.empty())
            separator = m_strOtherSeparator;
        else
            separator = " ";
        info->DescribeText(m_strFileName, separator, m_nColumns, static_cast<int>(m_nHeaderRows));
        break;
    }
    case FILE_TYPE_DBF:
    case FILE_TYPE_DBF2: info->DescribeDbf(m_strFileName); break;
    case FILE_TYPE_SHAPE: info->DescribeShapefile(m_strFileName); break;
    case FILE_TYPE_DAO: info->DescribeDaoTable(m_strFileName, m_strTableName); break;
    case FILE_TYPE_EXCEL: info->DescribeExcel(m_strFileName); break;
    default: break;
    }
    return info;
}

std::vector<std::string> CFileCharacteristicsDlg::GetTableEntries() const
{
    std::vector<std::string> entries;
    for (int i = 0; i < ComboGetCount(IDC_FILE_TABLE); ++i)
        entries.push_back(ComboGetLBText(IDC_FILE_TABLE, i));
    return entries;
}

void CFileCharacteristicsDlg::FillSeparatorBox()
{
    std::vector<std::string> labels = {"Comma", "Semicolon", "Space", "Tab"};
    if (!m_strOtherSeparator.empty())
        labels.push_back("Other: \"" + m_strOtherSeparator + "\"");
    FillCombo(IDC_FILE_SEPARATOR, labels, m_nSeparator);
}

void CFileCharacteristicsDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_FILE_NAME, m_strFileName);
    // The Type box shows the entry of the type code; a code without an
    // entry (4, 5 before a pick) stays while the box shows none.
    dx->PrepareCtrl(IDC_FILE_TYPE);
    if (dx->m_bSaveAndValidate) {
        const int entry = ComboGetCurSel(IDC_FILE_TYPE);
        const std::vector<CFileTypeEntry>& entries = GetFileTypeEntries();
        if (entry >= 0 && entry < static_cast<int>(entries.size())) {
            const int code = entries[static_cast<std::size_t>(entry)].code;
            if (code != FILE_TYPE_DBF || m_nType != FILE_TYPE_DBF2)
                m_nType = code;
        }
    } else {
        ComboSetCurSel(IDC_FILE_TYPE, FileTypeEntryOfCode(m_nType));
    }
    DDX_CBIndex(dx, IDC_FILE_SEPARATOR, m_nSeparator);
    DDX_Text(dx, IDC_FILE_COLUMNS, m_nColumns);
    DDX_Text(dx, IDC_FILE_HEADER_ROWS, m_nHeaderRows);
}

bool CFileCharacteristicsDlg::OnInitDialog()
{
    ComboResetContent(IDC_FILE_TYPE);
    for (const CFileTypeEntry& entry : GetFileTypeEntries())
        ComboAddString(IDC_FILE_TYPE, entry.label);
    FillSeparatorBox();
    CDialog::OnInitDialog();
    // A description given to the dialog was checked when it was made.
    m_checkedName = m_strFileName;
    m_checkedType = m_nType;
    CountColumns(false);
    OnTypeChanged();
    UpdateOkButton();
    return true;
}

void CFileCharacteristicsDlg::OnTypeChanged()
{
    UpdateData(true);
    EnableItem(IDC_FILE_TABLE, m_nType == FILE_TYPE_DAO);
    const bool text = m_nType == FILE_TYPE_TEXT;
    EnableItem(IDC_FILE_SEPARATOR, text);
    EnableItem(IDC_FILE_COLUMNS, text);
    EnableItem(IDC_FILE_HEADER_ROWS, text);
}

void CFileCharacteristicsDlg::OnTypeChosen()
{
    OnTypeChanged();
    // The name is checked again at once for the type now chosen (the type
    // that refused it may have been the fault, as its reason says).
    const std::string name = GetDlgItemText(IDC_FILE_NAME);
    if (!name.empty() && (name != m_checkedName || m_nType != m_checkedType)) {
        m_strFileName = name;
        TakeChosenName();
    }
    UpdateOkButton();
}

void CFileCharacteristicsDlg::UpdateOkButton()
{
    if (!IsWindow())
        return;
    const std::string columns = GetDlgItemText(IDC_FILE_COLUMNS);
    const std::string name = GetDlgItemText(IDC_FILE_NAME);
    // A name refused by the check for the type chosen waits for another
    // name or another type.
    const bool refused = !m_checkedGood && name == m_checkedName && m_nType == m_checkedType;
    const bool ok = !columns.empty() && ReadPositiveCount(columns) && !name.empty() && !refused;
    EnableItem(IDOK, ok);
}

bool CFileCharacteristicsDlg::CheckFile()
{
    const std::string refusal = FileRefusal(m_strFileName, m_nType);
    m_checkedGood = refusal.empty();
    if (!m_checkedGood) {
        m_checkedName = m_strFileName;
        m_checkedType = m_nType;
        // A file that cannot be read counts no columns (a text file's are
        // declared: they stay).
        if (m_nType != FILE_TYPE_TEXT) {
            m_nColumns = 0;
            SetDlgItemText(IDC_FILE_COLUMNS, "0");
        }
        UpdateOkButton();
        ReportDatabaseError(refusal);
        return false;
    }
    CountColumns(true);
    // The name as counting left it (a database's becomes its connect string).
    m_checkedName = m_strFileName;
    m_checkedType = m_nType;
    return true;
}

void CFileCharacteristicsDlg::TakeChosenName()
{
    // Comma-separated values are read with a comma.
    if (m_nType == FILE_TYPE_TEXT && EndsWithIgnoringCase(m_strFileName, ".csv")) {
        m_nSeparator = 0;
        ComboSetCurSel(IDC_FILE_SEPARATOR, m_nSeparator);
    }
    CheckFile();
}

void CFileCharacteristicsDlg::OnNameEntered()
{
    if (!IsWindow())
        return;
    const std::string name = GetDlgItemText(IDC_FILE_NAME);
    // Leaving the name for Cancel checks nothing; an unchanged name was
    // checked already.
    QWidget* focus = QApplication::focusWidget();
    if (name.empty() || (name == m_checkedName && m_nType == m_checkedType) || (focus && focus == GetDlgItem(IDCANCEL)))
        return;
    m_strFileName = name;
    TakeChosenName();
    UpdateOkButton();
}

void CFileCharacteristicsDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // A name typed and confirmed at once gets the check it would have had
    // on leaving the box; a refused name stays refused (its reason was said).
    if (m_strFileName != m_checkedName || m_nType != m_checkedType) {
        if (!CheckFile())
            return;
        UpdateOkButton();
        if (!IsItemEnabled(IDOK))
            return;
    } else if (!m_checkedGood) {
        return;
    }
    CDialog::OnOK();
}

void CFileCharacteristicsDlg::CountColumns(bool refreshing)
{
    if (m_strFileName.empty())
        return;
    switch (m_nType) {
    case FILE_TYPE_DBF:
    case FILE_TYPE_DBF2: {
        CDbfFile table;
        m_nColumns = table.Open(m_strFileName, true) ? static_cast<int>(table.GetColumnFields().size()) : 0;
        break;
    }
    case FILE_TYPE_SHAPE: {
        // The columns of the description that refuses any but a point layer.
        CDataFileInfo layer;
        m_nColumns = layer.DescribeShapefile(m_strFileName) ? layer.GetColumnCount() : 0;
        break;
    }
    case FILE_TYPE_EXCEL: {
        // A file the workbook reader (".xlsx" or ".xls") cannot read: the
        // user hears its reason here.
        CDataFileInfo workbook;
        m_nColumns = workbook.DescribeExcel(m_strFileName) ? workbook.GetColumnCount() : 0;
        if (m_nColumns == 0 && !workbook.GetDescribeError().empty())
            ReportDatabaseError("Cannot read the workbook: " + workbook.GetDescribeError());
        break;
    }
    case FILE_TYPE_DAO: BuildTableList(refreshing); return;
    default: return;
    }
    UpdateData(false);
    UpdateOkButton();
}

void CFileCharacteristicsDlg::BuildTableList(bool refreshing)
{
    m_nColumns = 0;
    ComboResetContent(IDC_FILE_TABLE);
    m_pDatabase.reset();
    std::string wanted = m_strTableName;
    try {
        // The file, not the filter it was chosen under, tells what it is.
        m_nConnectKind = ConnectKindOfFile(m_nConnectKind, m_strFileName);
        if (m_nConnectKind == kFileItselfKind) {
            m_pDatabase = CTableStore::Open(m_strFileName);
        } else if (m_nConnectKind == kOdbcKind && StartsWith(m_strFileName, "ODBC;")) {
            m_pDatabase = CTableStore::Open(m_strFileName);
        } else {
            // The chosen file is reached through the connect string of its
            // kind; the table named after the file is the one meant.
            std::string folder, name;
            SplitPathNoExtension(m_strFileName, folder, name);
            const std::string source = m_nConnectKind == kOdbcKind ? std::string("ODBC;") : ConnectStringOfKind(m_nConnectKind, m_strFileName);
            m_strFileName = source;
            wanted = m_nConnectKind == kOdbcKind ? std::string() : name;
            refreshing = false;
            m_pDatabase = CTableStore::Open(source);
        }
        int count = 0;
        for (const std::string& table : m_pDatabase->GetTableNames()) {
            if (StartsWith(table, "MSys"))
                continue;
            ComboAddString(IDC_FILE_TABLE, table);
            ++count;
        }
        if (count > 0) {
            int selection = 0;
            if (!refreshing) {
                // The remembered table, matched with its exact case.
                for (int i = count - 1; i >= 0; --i)
                    if (ComboGetLBText(IDC_FILE_TABLE, i) == wanted)
                        selection = i;
            }
            ComboSetCurSel(IDC_FILE_TABLE, selection);
            OnTableChanged();
            return;
        }
        ReportDatabaseError("The database '" + m_strFileName + "' cannot be used: " + kHoldsNoTable + ".");
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        ReportDatabaseError(e.what());
    }
    UpdateData(false);
    UpdateOkButton();
}

void CFileCharacteristicsDlg::OnTableChanged()
{
    if (m_pDatabase) {
        m_nColumns = 0;
        const int selection = ComboGetCurSel(IDC_FILE_TABLE);
        m_strTableName = selection >= 0 ? ComboGetLBText(IDC_FILE_TABLE, selection) : std::string();
        try {
            m_nColumns = static_cast<int>(m_pDatabase->GetFieldNames(m_strTableName).size());
        } catch (...) {
            // A table whose fields cannot be read counts no columns.
        }
    }
    UpdateData(false);
    UpdateOkButton();
}

std::string CFileCharacteristicsDlg::PickOdbcSource()
{
    COdbcSourceDlg dialog(this);
    dialog.m_sources = CTableStore::GetOdbcDataSourceNames();
    if (dialog.DoModal() != IDOK || dialog.m_strConnect.empty())
        return std::string();
    return StartsWith(dialog.m_strConnect, "ODBC;") ? dialog.m_strConnect : "ODBC;" + dialog.m_strConnect;
}

bool CFileCharacteristicsDlg::RunOdbcPick()
{
    const std::string connect = PickOdbcSource();
    if (connect.empty())
        return false;
    try {
        // The source must answer before it is taken; the connection is
        // closed again at once.
        CTableStore::Open(connect);
    } catch (const std::exception& e) {
        ReportDatabaseError(e.what());
        return false;
    }
    m_strFileName = connect;
    m_nType = FILE_TYPE_DAO;
    m_nConnectKind = kOdbcKind;
    return true;
}

void CFileCharacteristicsDlg::OnBrowse()
{
    if (!UpdateData(true))
        return;
    if (m_nType < 0 || m_nType > 7)
        m_nType = 0;
    bool picked = false;
    if (m_nType == 5) {
        if (!RunOdbcPick())
            return;
        picked = true;
    } else {
        const int entry = FileTypeEntryOfCode(m_nType);
        FileDialogRequest request;
        request.title = "Open";
        request.filter = entry >= 0 ? GetFileTypeEntries()[static_cast<std::size_t>(entry)].filter : "";
        request.initialName = m_strFileName;
        request.hideReadOnly = true;
        request.overwritePrompt = true;
        int filter = 0;
        request.chosenFilter = &filter;
        std::string path;
        if (!GetCommonDialogs().OpenFile(GetSafeHwnd(), request, path))
            return;
        m_nConnectKind = filter;
        m_strFileName = path;
        if (m_nType == FILE_TYPE_DAO && m_nConnectKind == kOdbcKind) {
            if (!RunOdbcPick())
                return;
            picked = true;
        }
    }
    UpdateData(false);
    if (picked)
        OnTypeChanged();
    ComboResetContent(IDC_FILE_TABLE);
    if (!m_strFileName.empty()) {
        if (m_nType == 4) {
            m_nType = FILE_TYPE_DAO;
            m_nConnectKind = kFileItselfKind;
            UpdateData(false);
            OnTypeChanged();
        }
        TakeChosenName();
    }
    UpdateOkButton();
}

// ---------------------------------------------------------------------------
// COdbcSourceDlg

COdbcSourceDlg::COdbcSourceDlg(CWnd* parent) : CDialog(kOdbcTemplate, parent)
{
    RegisterFileCharacteristicsTemplates();
    MapCommand(IDC_ODBC_SOURCES, LBN_SELCHANGE, [this] {
        const int selection = ListGetCurSel(IDC_ODBC_SOURCES);
        if (selection >= 0)
            SetDlgItemText(IDC_ODBC_CONNECT, "DSN=" + ListGetText(IDC_ODBC_SOURCES, selection));
    });
    MapCommand(IDC_ODBC_SOURCES, LBN_DBLCLK, [this] { OnOK(); });
}

bool COdbcSourceDlg::OnInitDialog()
{
    ListResetContent(IDC_ODBC_SOURCES);
    for (const std::string& source : m_sources)
        ListAddString(IDC_ODBC_SOURCES, source);
    return CDialog::OnInitDialog();
}

void COdbcSourceDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_ODBC_CONNECT, m_strConnect);
}
