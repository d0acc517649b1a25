// The File Characteristics dialog: column counts and the OK rule for each
// file type, the database table list, Browse and the descriptions it makes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/ControlClicks.h"
#include "tests/support/DataSetupHelpers.h"
#include "tests/support/JetVariants.h"
#include "tests/support/UiTestHelpers.h"
#include "app/setup/FileCharacteristicsDlg.h"
#include "data/formats/DataFileInfo.h"
#include "platform/HostServices.h"
#include "platform/ui/CommonDialogs.h"

namespace {
// The dialog with its ODBC pick answered by the test.
class CScriptedFileDlg : public CFileCharacteristicsDlg {
public:
    // Takes the place of the data source picker: it counts the call and returns the prepared
    // string, so Browse goes on as if the user had picked that source.
    std::string PickOdbcSource() override
    {
        ++picks;
        return pickAnswer;
    }
    // Must be set before Browse is clicked, since the click asks for it at once.
    std::string pickAnswer;
    int picks = 0;
};

// The OK button is the dialog's verdict on type, name and column count together, so most tests end
// in this check.
bool OkEnabled(const CDialog& dialog)
{
    return dialog.IsItemEnabled(IDOK);
}

// Takes a file type code, not a list position: code 3, for instance, is entry 2. Selecting an
// entry from code sends no change notice, so the notice is sent by hand; without it the dialog
// would go on with the old type.
void ChooseType(CDialog& dialog, int code)
{
    dialog.ComboSetCurSel(IDC_FILE_TYPE, FileTypeEntryOfCode(code));
    dialog.NotifyCommand(IDC_FILE_TYPE, CBN_SELCHANGE);
}

// Sets type and name only. The column names stay empty, so a right count in the dialog proves that
// it read the file itself.
CDataFileInfo Described(int type, const std::string& name)
{
    CDataFileInfo info;
    info.m_fileType = type;
    info.m_fileName = name;
    return info;
}

// Gives each test a new SQLite database with one table named like a system table, a one-column
// table AAA and a three-column table burglaries. The different column counts show which table the
// dialog has read.
class SqliteDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string driver = FindSqliteOdbcDriver();
        // A fatal failure in SetUp keeps the test body from running, so a machine without the
        // driver reports this line and not a chain of later errors.
        ASSERT_FALSE(driver.empty()) << "the SQLite ODBC driver (Debian package libsqliteodbc) is not installed";
        // The slash binds tighter than the plus, so the folder and the file name are joined first
        // and the result is then appended to the connect string.
        m_source = "ODBC;Driver=" + driver + ";Database=" + m_folder / "crimes.db";
        // MakeDatabase gets the string without its first five characters, "ODBC;". The prefix
        // belongs to the form the dialog and CDataFileInfo use; the driver's own string starts at
        // "Driver=".
        ASSERT_TRUE(MakeDatabase(m_source.substr(5),
            {
                "CREATE TABLE MSysObjects (id INTEGER)",
                "CREATE TABLE AAA (a REAL)",
                "CREATE TABLE burglaries (x REAL, y REAL, hour INTEGER)",
                "INSERT INTO burglaries VALUES (1, 2, 3)",
            }));
    }
    ScratchFolder m_folder;
    // Kept with its "ODBC;" prefix, because this is the text the dialog is expected to show and
    // store as the file name.
    std::string m_source;
};
} // namespace

TEST(CFileCharacteristicsDlg, TypeEntriesAndSeparators)
{
    std::vector<std::string> labels;
    for (const CFileTypeEntry& entry : GetFileTypeEntries())
        labels.push_back(entry.label);
    EXPECT_EQ(labels,
        (std::vector<std::string> {"Ascii files", "dBase files (.dbf)", "Point shape files (.shp)", "Database tables",
            "ODBC data source", "Workbooks (.xlsx, .xls)"}));
    // File type codes and list positions are two different numberings. Codes 1 and 2 share the
    // dBase entry, 6 is the database tables entry at position 3, 7 is workbooks at position 5, and
    // 4 has no entry, which gives -1.
    EXPECT_EQ(FileTypeEntryOfCode(0), 0);
    EXPECT_EQ(FileTypeEntryOfCode(1), 1);
    EXPECT_EQ(FileTypeEntryOfCode(2), 1);
    EXPECT_EQ(FileTypeEntryOfCode(3), 2);
    EXPECT_EQ(FileTypeEntryOfCode(6), 3);
    EXPECT_EQ(FileTypeEntryOfCode(7), 5);
    EXPECT_EQ(FileTypeEntryOfCode(4), -1);
    // A filter is a row of label and pattern pairs divided by bars and closed by two bars. The
    // first pair is the one offered first, so for text files it has to cover all three extensions.
    EXPECT_STREQ(GetFileTypeEntries()[0].filter,
                 "ASCII Files (*.txt,*.dat,*.csv)|*.txt;*.dat;*.csv|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||");
    EXPECT_STREQ(GetFileTypeEntries()[1].filter, "xBase Files (*.dbf)|*.dbf|All Files (*.*)|*.*||");
    EXPECT_STREQ(GetFileTypeEntries()[2].filter, "Shape Files (*.shp)|*.shp|All Files (*.*)|*.*||");
    EXPECT_EQ(SeparatorIndexOf(","), 0);
    EXPECT_EQ(SeparatorIndexOf(";"), 1);
    EXPECT_EQ(SeparatorIndexOf(" "), 2);
    EXPECT_EQ(SeparatorIndexOf("\t"), 3);
    // The bar is not one of the four listed separators. It gets the position after them, which the
    // dialog uses for its "Other" entry.
    EXPECT_EQ(SeparatorIndexOf("|"), 4);
}

TEST(CFileCharacteristicsDlg, ConnectStringsOfTheKinds)
{
    // The nested folder and the upper-case extension show what each kind keeps: the folder kinds
    // cut the path to "/data/Crimes", the workbook kinds keep it whole and in its own case.
    const std::string file = "/data/Crimes/Burglary.DBF";
    struct Case {
        int kind;
        std::string expected;
    };
    // Kinds 0 to 5 and 11 to 13 attach a folder, 7 to 10 a single workbook. Kinds 6 and 14 have no
    // string to build, since there the file path or the picked ODBC source is the whole name. An
    // unknown kind such as 99 falls back to kind 0.
    const Case cases[] = {
        {0, "dBASE III;DATABASE=/data/Crimes"},
        {1, "dBASE IV;DATABASE=/data/Crimes"},
        {2, "dBASE 5;DATABASE=/data/Crimes"},
        {3, "FoxPro 2.0;DATABASE=/data/Crimes"},
        {4, "FoxPro 2.5;DATABASE=/data/Crimes"},
        {5, "FoxPro 2.6;DATABASE=/data/Crimes"},
        {6, ""},
        {7, "Excel 3.0;DATABASE=/data/Crimes/Burglary.DBF"},
        {8, "Excel 4.0;DATABASE=/data/Crimes/Burglary.DBF"},
        {9, "Excel 5.0;DATABASE=/data/Crimes/Burglary.DBF"},
        {10, "Excel 97;DATABASE=/data/Crimes/Burglary.DBF"},
        {11, "Paradox 3.x;DATABASE=/data/Crimes"},
        {12, "Paradox 4.x;DATABASE=/data/Crimes"},
        {13, "Paradox 5.x;DATABASE=/data/Crimes"},
        {14, ""},
        {99, "dBASE III;DATABASE=/data/Crimes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectStringOfKind(c.kind, file), c.expected) << c.kind;
}

TEST(CFileCharacteristicsDlg, PointShapefileCountsAttributesPlusTwo)
{
    CFileCharacteristicsDlg dialog;
    // The description is set before Create, so the dialog opens with the file already chosen and
    // has to count its columns without a Browse.
    dialog.SetFromFileInfo(Described(FILE_TYPE_SHAPE, DataFixture("incidents.shp")));
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(dialog.GetWindowText(), "File Characteristics");
    // Three attributes, KIND, INTENS and HOUR, plus the X and Y of the point: 3 + 2 = 5.
    EXPECT_EQ(dialog.m_nColumns, 5);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_COLUMNS), "5");
    EXPECT_TRUE(OkEnabled(dialog));
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_FILE_TYPE), 2);
    // Separator, columns and header rows belong to text files only.
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_FILE_COLUMNS));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_FILE_SEPARATOR));
    EXPECT_FALSE(dialog.IsItemEnabled(IDC_FILE_TABLE));
    dialog.GetItem<QPushButton>(IDOK)->click();
    std::unique_ptr<CDataFileInfo> info = dialog.CreateFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_fileType, FILE_TYPE_SHAPE);
    // The coordinates come first and the attributes follow in table order, so column 1 is X
    // whatever the attribute table holds.
    EXPECT_EQ(info->m_columnNames, (std::vector<std::string>{"X", "Y", "KIND", "INTENS", "HOUR"}));
}

TEST(CFileCharacteristicsDlg, PolygonShapefileLeavesOkDisabled)
{
    ScratchFolder folder;
    ASSERT_TRUE(WritePolygonShapefile(folder / "areas.shp"));
    // Answers file dialogs from a queue and records each request, messages included. It is
    // declared before the scope that installs it, so it is destroyed after that scope and stays
    // valid as long as it is installed.
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    CFileCharacteristicsDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    ChooseType(dialog, FILE_TYPE_SHAPE);
    // The answer has to be in the queue before the click, because the click runs the whole Browse
    // before it returns.
    dialogs.QueueFileAnswer(true, folder / "areas.shp");
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    ASSERT_EQ(dialogs.Count("open"), 1);
    EXPECT_EQ(dialogs.Requests().front().file.filter, "Shape Files (*.shp)|*.shp|All Files (*.*)|*.*||");
    // The refused name stays in the box for the user to see. The count of 0 is what goes with a
    // disabled OK.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_NAME), folder / "areas.shp");
    EXPECT_EQ(dialog.m_nColumns, 0);
    EXPECT_FALSE(OkEnabled(dialog));
    // Said at once, with the reason.
    ASSERT_EQ(dialogs.Count("message"), 1);
    EXPECT_NE(dialogs.Requests().back().text.find("holds polygons, not points"), std::string::npos)
        << dialogs.Requests().back().text;

    // The point layer next to it is accepted.
    dialogs.QueueFileAnswer(true, DataFixture("incidents.shp"));
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    // The earlier refusal leaves nothing behind: the same dialog counts the new file and enables
    // OK again.
    EXPECT_EQ(dialog.m_nColumns, 5);
    EXPECT_TRUE(OkEnabled(dialog));
}

TEST(CFileCharacteristicsDlg, DbaseTablesCountTheirFields)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    CFileCharacteristicsDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    // A new description starts as a dBase table with no name: no OK.
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_FILE_TYPE), 1);
    // The type alone is not enough; OK needs a name and a column count above zero as well.
    EXPECT_FALSE(OkEnabled(dialog));
    dialogs.QueueFileAnswer(true, DataFixture("offenders.dbf"));
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    EXPECT_EQ(dialogs.Requests().back().file.filter, "xBase Files (*.dbf)|*.dbf|All Files (*.*)|*.*||");
    EXPECT_EQ(dialog.m_nColumns, 3);
    EXPECT_TRUE(OkEnabled(dialog));
    dialog.GetItem<QPushButton>(IDOK)->click();
    auto info = dialog.CreateFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_fileType, FILE_TYPE_DBF);
    EXPECT_EQ(info->m_columnNames, (std::vector<std::string>{"WEIGHT", "NAME", "AGE"}));

    // A Visual FoxPro table's system field "_NullFlags" is no column.
    dialogs.QueueFileAnswer(
        true, std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/dbf/python3dbf_vfp_alltypes.dbf");
    // The dialog object goes on working after OK, so the same one is used for further files.
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    EXPECT_EQ(dialog.m_nColumns, 12);

    // A file that is no table counts 0 columns.
    ScratchFolder folder;
    // Eleven bytes are fewer than the 32 of a dBase file header, so no field can be read from it.
    dialogs.QueueFileAnswer(true, folder.Write("broken.dbf", "not a table"));
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    EXPECT_EQ(dialog.m_nColumns, 0);
    EXPECT_FALSE(OkEnabled(dialog));
    // Cancelling the file dialog changes nothing.
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    // No answer was queued for the last Browse, which counts as a cancel. The box must still show
    // the file chosen before it.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_NAME), folder / "broken.dbf");
}

TEST(CFileCharacteristicsDlg, TextFilesNeedAPositiveColumnCount)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    CFileCharacteristicsDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    ChooseType(dialog, FILE_TYPE_TEXT);
    // These three boxes describe a text layout, so they open with the text type; for a shapefile
    // they are disabled.
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_FILE_COLUMNS));
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_FILE_SEPARATOR));
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_FILE_HEADER_ROWS));
    ScratchFolder folder;
    const std::string burglary = folder.Write("Burglary.TXT", "1 2\n3 4\n");
    dialogs.QueueFileAnswer(true, burglary);
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    EXPECT_EQ(dialogs.Requests().back().file.filter,
              "ASCII Files (*.txt,*.dat,*.csv)|*.txt;*.dat;*.csv|Text Files (*.txt)|*.txt|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||");
    EXPECT_EQ(dialogs.Count("message"), 0);
    // Browse reads nothing: the default count stays.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_COLUMNS), "2");
    EXPECT_TRUE(OkEnabled(dialog));
    struct Case {
        const char* columns;
        bool ok;
    };
    // Each row overwrites the box and looks at OK straight away: an empty, zero or negative count
    // turns it off, a positive one on. The order matters, because the last row leaves 4 in the
    // box, and the description made at the end is checked for 4 columns.
    for (const Case& c : {Case{"", false}, Case{"0", false}, Case{"-3", false}, Case{"4", true}}) {
        dialog.SetDlgItemText(IDC_FILE_COLUMNS, c.columns);
        EXPECT_EQ(OkEnabled(dialog), c.ok) << "'" << c.columns << "'";
    }
    // No name, no OK.
    dialog.SetDlgItemText(IDC_FILE_NAME, "");
    EXPECT_FALSE(OkEnabled(dialog));
    // With the same name put back, OK returns. The count of 4 was not lost while the name was
    // empty.
    dialog.SetDlgItemText(IDC_FILE_NAME, burglary);
    EXPECT_TRUE(OkEnabled(dialog));
    // Position 1 is the semicolon, which must come out as ";" in the description.
    dialog.ComboSetCurSel(IDC_FILE_SEPARATOR, 1);
    dialog.SetDlgItemText(IDC_FILE_HEADER_ROWS, "1");
    dialog.GetItem<QPushButton>(IDOK)->click();
    auto info = dialog.CreateFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_fileType, FILE_TYPE_TEXT);
    EXPECT_EQ(info->m_fileName, burglary);
    EXPECT_EQ(info->m_separator, ";");
    EXPECT_EQ(info->m_headerRows, 1);
    // The file has two values in a row, yet the description says 4: for text files the count is
    // the user's statement and is not taken from the contents.
    EXPECT_EQ(info->GetColumnCount(), 4);
}

TEST(CFileCharacteristicsDlg, EditingTextDescriptionsKeepsTheirSeparator)
{
    struct Case {
        const char* separator;
        std::string shown;
    };
    // Three separators have a list entry of their own. The bar has none, so the dialog must show
    // it as an "Other" entry with the character in it, or an edit would silently replace it.
    const Case cases[] = {{",", "Comma"}, {"\t", "Tab"}, {" ", "Space"}, {"|", "Other: \"|\""}};
    for (const Case& c : cases) {
        CDataFileInfo original;
        // Three columns and two header rows, both different from each other and the count
        // different from the default of 2, so a box that was not filled from the description is
        // noticed.
        original.DescribeText("/data/pipe.txt", c.separator, 3, 2);
        CFileCharacteristicsDlg dialog;
        dialog.SetFromFileInfo(original);
        ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        EXPECT_EQ(dialog.ComboGetLBText(IDC_FILE_SEPARATOR, dialog.ComboGetCurSel(IDC_FILE_SEPARATOR)), c.shown);
        EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_COLUMNS), "3");
        EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_HEADER_ROWS), "2");
        dialog.GetItem<QPushButton>(IDOK)->click();
        auto info = dialog.CreateFileInfo();
        ASSERT_TRUE(info);
        // Opening a description and pressing OK without a change must give an equal one back,
        // compared as a whole and not only by its separator.
        EXPECT_EQ(*info, original) << c.shown;
    }
}

TEST(CFileCharacteristicsDlg, WorkbooksCountTheirColumns)
{
    // Two recorders are used here: this one catches messages sent through the host services,
    // ScriptedDialogs further down those of the dialog. Together they show which of the two has
    // spoken.
    RecordingHostServices host;
    ScopedHostServices hostScope(&host);
    CFileCharacteristicsDlg dialog;
    dialog.SetFromFileInfo(Described(FILE_TYPE_EXCEL, DataFixture("points.xlsx")));
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(dialog.m_nColumns, 3);
    EXPECT_TRUE(OkEnabled(dialog));
    EXPECT_EQ(dialog.ComboGetLBText(IDC_FILE_TYPE, dialog.ComboGetCurSel(IDC_FILE_TYPE)), "Workbooks (.xlsx, .xls)");
    dialog.GetItem<QPushButton>(IDOK)->click();
    auto info = dialog.CreateFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_fileType, FILE_TYPE_EXCEL);
    // The names are the workbook's heading cells as written, spaces included: "X coord" is not
    // turned into an identifier.
    EXPECT_EQ(info->m_columnNames, (std::vector<std::string>{"X coord", "Y", "When"}));
    EXPECT_EQ(host.Count("message"), 0);

    // A damaged ".xls" workbook is refused: the dialog (not the reader)
    // shows a message that says why.
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ScratchFolder folder;
    CFileCharacteristicsDlg old;
    // Four bytes are far too few for a workbook, so reading it must fail. The length is passed
    // along so the string is built from exactly these bytes.
    old.SetFromFileInfo(Described(FILE_TYPE_EXCEL, folder.Write("old.xls", std::string("\xD0\xCF\x11\xE0", 4))));
    ASSERT_TRUE(old.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    EXPECT_EQ(old.m_nColumns, 0);
    EXPECT_FALSE(OkEnabled(old));
    // Nothing through the host services and one message through the dialogs: the reader stays
    // silent and the dialog reports, so the user is not told twice.
    EXPECT_EQ(host.Count("message"), 0);
    ASSERT_EQ(dialogs.Count("message"), 1);
    EXPECT_NE(dialogs.Requests().back().text.find(".xls"), std::string::npos) << dialogs.Requests().back().text;
}

TEST_F(SqliteDatabase, TableListSkipsSystemTablesAndPreselectsTheRemembered)
{
    CDataFileInfo original;
    // Describes the second table of the list. If the dialog ignored the remembered name and took
    // the first entry, the position checked below would be 0 and not 1.
    ASSERT_TRUE(original.DescribeDaoTable(m_source, "burglaries"));
    CFileCharacteristicsDlg dialog;
    dialog.SetFromFileInfo(original);
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    EXPECT_TRUE(dialog.HasOpenDatabase());
    // MSysObjects exists in the database but is not offered.
    EXPECT_EQ(dialog.GetTableEntries(), (std::vector<std::string>{"AAA", "burglaries"}));
    EXPECT_EQ(dialog.ComboGetCurSel(IDC_FILE_TABLE), 1);
    EXPECT_EQ(dialog.m_nColumns, 3);
    EXPECT_TRUE(OkEnabled(dialog));
    EXPECT_TRUE(dialog.IsItemEnabled(IDC_FILE_TABLE));
    EXPECT_EQ(dialog.ComboGetLBText(IDC_FILE_TYPE, dialog.ComboGetCurSel(IDC_FILE_TYPE)), "Database tables");

    dialog.ComboSetCurSel(IDC_FILE_TABLE, 0);
    // The notice makes the dialog read the chosen table. Name and count must then change together,
    // from burglaries with 3 columns to AAA with 1, since both go into the description.
    dialog.NotifyCommand(IDC_FILE_TABLE, CBN_SELCHANGE);
    EXPECT_EQ(dialog.m_strTableName, "AAA");
    EXPECT_EQ(dialog.m_nColumns, 1);
    dialog.GetItem<QPushButton>(IDOK)->click();
    auto info = dialog.CreateFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_fileType, FILE_TYPE_DAO);
    // For a database table the file name field holds the complete connect string, and the table
    // name is kept apart from it.
    EXPECT_EQ(info->m_fileName, m_source);
    EXPECT_EQ(info->m_tableName, "AAA");
    EXPECT_EQ(info->m_columnNames, (std::vector<std::string>{"a"}));
}

TEST_F(SqliteDatabase, OdbcPickTurnsTheTypeIntoADatabaseTable)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    CScriptedFileDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    // Code 5 is the "ODBC data source" entry. It only leads to the picker: once a source has been
    // picked, the type becomes a database table, as checked below.
    ChooseType(dialog, 5);
    dialog.pickAnswer = m_source;
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    EXPECT_EQ(dialog.picks, 1);
    // No file dialog: the data source is the pick.
    EXPECT_EQ(dialogs.Count("open"), 0);
    EXPECT_EQ(dialog.m_nType, FILE_TYPE_DAO);
    // Kind 14 is the one for ODBC sources. It has no connect string of its own, so the picked text
    // is used unchanged as the name.
    EXPECT_EQ(dialog.GetConnectKind(), 14);
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_NAME), m_source);
    // After a Browse the first table is chosen.
    EXPECT_EQ(dialog.GetTableEntries(), (std::vector<std::string>{"AAA", "burglaries"}));
    // The dialog started without a description, so there is no table to remember and the first
    // entry is taken.
    EXPECT_EQ(dialog.m_strTableName, "AAA");
    EXPECT_TRUE(OkEnabled(dialog));

    // A source that does not answer is reported and changes nothing.
    dialog.pickAnswer = "ODBC;Driver=/no/such/driver.so;Database=x";
    // The first pick has turned the type into a database table, so ODBC must be chosen again
    // before Browse calls the picker.
    ChooseType(dialog, 5);
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    // The count runs over the whole test: one message here also means that the first, successful
    // pick gave none.
    ASSERT_EQ(dialogs.Count("message"), 1);
    EXPECT_NE(dialogs.Requests().back().text.find("Cannot connect"), std::string::npos);
    // A failed connection keeps the earlier source in the box, so a wrong pick does not cost the
    // user the working one.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_NAME), m_source);
}

TEST(CFileCharacteristicsDlg, DatabaseFilterKindsReachTablesOrRefuseClearly)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ScratchFolder folder;
    const std::string table = folder / "Offenders.dbf";
    std::filesystem::copy_file(DataFixture("offenders.dbf"), table);
    // A second table in the folder gives the preselection something to choose between.
    std::filesystem::copy_file(DataFixture("incidents.dbf"), folder / "incidents.dbf");

    CFileCharacteristicsDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    ChooseType(dialog, FILE_TYPE_DAO);
    // "dBase IV tables": the folder's tables, the chosen file's preselected.
    dialogs.QueueFileAnswer(true, table, 1);
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    // The third argument of the queued answer is the filter picked in the file dialog. For this
    // dBase file filter 1 is also connect kind 1, "dBASE IV".
    EXPECT_EQ(dialog.GetConnectKind(), 1);
    // The chosen file is split in two: its folder goes into the connect string and its name
    // without the extension becomes the table, with the capital letter kept.
    EXPECT_EQ(dialog.m_strFileName, "dBASE IV;DATABASE=" + folder.Path());
    EXPECT_EQ(dialog.m_strTableName, "Offenders");
    EXPECT_EQ(dialog.m_nColumns, 3);
    EXPECT_TRUE(OkEnabled(dialog));
    dialog.GetItem<QPushButton>(IDOK)->click();
    auto info = dialog.CreateFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_fileType, FILE_TYPE_DAO);
    EXPECT_EQ(info->m_tableName, "Offenders");
    EXPECT_EQ(info->GetColumnCount(), 3);

    // A file that is no Jet database, and an old workbook, cannot be read:
    // the user is told, and OK stays off.
    struct Case {
        int kind;
        const char* file;
        const char* words;
    };
    // Both files hold the single character "x". Each kind must give its own reason, so the words
    // looked for differ: kind 6 speaks of a Jet or ACE database, kind 9 of workbooks.
    const Case cases[] = {{6, "crimes.mdb", "not a Jet or ACE database"}, {9, "crimes.xls", "workbooks"}};
    for (const Case& c : cases) {
        CFileCharacteristicsDlg refused;
        ASSERT_TRUE(refused.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        ChooseType(refused, FILE_TYPE_DAO);
        // The recorder is shared by all cases, so a case is judged by the growth of the count and
        // not by the count itself.
        const int before = dialogs.Count("message");
        dialogs.QueueFileAnswer(true, folder.Write(c.file, "x"), c.kind);
        refused.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
        ASSERT_EQ(dialogs.Count("message"), before + 1) << c.file;
        EXPECT_NE(dialogs.Requests().back().text.find(c.words), std::string::npos) << dialogs.Requests().back().text;
        // A refused file must leave no table to choose, or the user could still reach OK through
        // the list.
        EXPECT_TRUE(refused.GetTableEntries().empty());
        EXPECT_FALSE(OkEnabled(refused)) << c.file;
    }
}

TEST(CFileCharacteristicsDlg, JetDatabasesListTheirTables)
{
    // Connect kind 6: the file itself is the database, read-only.
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ScratchFolder folder;
    struct Case {
        const char* file;
        std::vector<std::string> tables;
        int columns;
    };
    // One sample for each of the two extensions. The table name with a space in it must come
    // through unchanged.
    const Case cases[] = {{"DateTest.mdb", {"DateTest"}, 6}, {"AssetItems.accdb", {"Asset Items"}, 13}};
    for (const Case& c : cases) {
        const std::string file = folder / c.file;
        // The sample is copied to the scratch folder, so the test works on its own copy.
        std::filesystem::copy_file(DataFixture(std::string("jet/") + c.file), file);
        CFileCharacteristicsDlg dialog;
        ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        ChooseType(dialog, FILE_TYPE_DAO);
        dialogs.QueueFileAnswer(true, file, 6);
        dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
        EXPECT_EQ(dialogs.Count("message"), 0) << c.file;
        EXPECT_EQ(dialog.GetConnectKind(), 6);
        // Unlike the folder and workbook kinds, the name is the bare path with no "DATABASE="
        // part, in line with the empty connect string of kind 6.
        EXPECT_EQ(dialog.m_strFileName, file);
        EXPECT_TRUE(dialog.HasOpenDatabase());
        EXPECT_EQ(dialog.GetTableEntries(), c.tables) << c.file;
        EXPECT_EQ(dialog.m_strTableName, c.tables[0]);
        EXPECT_EQ(dialog.m_nColumns, c.columns) << c.file;
        EXPECT_TRUE(OkEnabled(dialog));
        dialog.GetItem<QPushButton>(IDOK)->click();
        auto info = dialog.CreateFileInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->m_fileType, FILE_TYPE_DAO);
        EXPECT_EQ(info->m_fileName, file);
        EXPECT_EQ(info->m_tableName, c.tables[0]);
        EXPECT_EQ(info->GetColumnCount(), c.columns);

        // Editing the description opens the database again with its table.
        CFileCharacteristicsDlg edit;
        // Only the description is handed over. No Browse follows, so the table list and the count
        // must come from Create opening the database by the stored name.
        edit.SetFromFileInfo(*info);
        ASSERT_TRUE(edit.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        EXPECT_EQ(edit.GetTableEntries(), c.tables);
        EXPECT_EQ(edit.m_nColumns, c.columns);
        EXPECT_TRUE(OkEnabled(edit));
    }
}

// A Jet database that lists no user table (the sample with its table renamed
// as a system table): the user is told why no table is listed, and OK stays
// off.
TEST(CFileCharacteristicsDlg, ADatabaseWithNoUserTableSaysSo)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ScratchFolder folder;
    // Opened as binary, so no line-end translation changes the bytes of the database.
    std::ifstream in(DataFixture("jet/DateTest.mdb"), std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function and not a string.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string file = folder.Write("empty.mdb", RenamedAsSystemTable(bytes, "DateTest"));
    CFileCharacteristicsDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    ChooseType(dialog, FILE_TYPE_DAO);
    dialogs.QueueFileAnswer(true, file, 6);
    dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
    ASSERT_EQ(dialogs.Count("message"), 1);
    // The whole sentence is compared: the user has to learn which database is meant and that it
    // holds no table, as the file itself opens without an error.
    EXPECT_EQ(dialogs.Requests().back().text, "The database '" + file + "' cannot be used: it holds no table.");
    EXPECT_TRUE(dialog.GetTableEntries().empty());
    EXPECT_FALSE(OkEnabled(dialog));
}

TEST(CFileCharacteristicsDlg, ParadoxKindsAttachTheFolder)
{
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ScratchFolder folder;
    // A Paradox database is a folder with one file per table, so all four samples go into the same
    // one. The last, secret, is the table that cannot be read.
    for (const char* name : {"incidents.db", "points.db", "names.db", "secret.db"})
        std::filesystem::copy_file(DataFixture(std::string("paradox/") + name), folder / name);
    struct Case {
        int kind;
        const char* prefix;
    };
    // The three kinds differ only in the version prefix of the connect string. Tables, counts and
    // descriptions must be the same for all of them.
    const Case cases[] = {{11, "Paradox 3.x;"}, {12, "Paradox 4.x;"}, {13, "Paradox 5.x;"}};
    for (const Case& c : cases) {
        CFileCharacteristicsDlg dialog;
        ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        ChooseType(dialog, FILE_TYPE_DAO);
        dialogs.QueueFileAnswer(true, folder / "points.db", c.kind);
        dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
        EXPECT_EQ(dialogs.Count("message"), 0) << c.kind;
        const std::string source = std::string(c.prefix) + "DATABASE=" + folder.Path();
        EXPECT_EQ(dialog.m_strFileName, source);
        // The folder's tables; the chosen file's table is chosen.
        EXPECT_EQ(dialog.GetTableEntries(), (std::vector<std::string>{"incidents", "names", "points", "secret"}));
        // points is third in the list, so this choice can only come from the file picked in Browse
        // and not from a default to the first entry.
        EXPECT_EQ(dialog.m_strTableName, "points");
        EXPECT_EQ(dialog.m_nColumns, 3);
        EXPECT_TRUE(OkEnabled(dialog));

        dialog.ComboSetCurSel(IDC_FILE_TABLE, 0);
        dialog.NotifyCommand(IDC_FILE_TABLE, CBN_SELCHANGE);
        EXPECT_EQ(dialog.m_strTableName, "incidents");
        // Nine columns, the same nine that are listed by name at the end of the loop.
        EXPECT_EQ(dialog.m_nColumns, 9);
        // A table that cannot be read counts no columns, silently.
        dialog.ComboSetCurSel(IDC_FILE_TABLE, 3);
        dialog.NotifyCommand(IDC_FILE_TABLE, CBN_SELCHANGE);
        // The count goes from 9 back to 0. Keeping the old count would leave OK enabled for a
        // table that cannot be read.
        EXPECT_EQ(dialog.m_nColumns, 0);
        EXPECT_FALSE(OkEnabled(dialog));
        EXPECT_EQ(dialogs.Count("message"), 0);

        // Returning to a readable table must enable OK again, otherwise the click below would have
        // no effect.
        dialog.ComboSetCurSel(IDC_FILE_TABLE, 0);
        dialog.NotifyCommand(IDC_FILE_TABLE, CBN_SELCHANGE);
        dialog.GetItem<QPushButton>(IDOK)->click();
        auto info = dialog.CreateFileInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->m_fileType, FILE_TYPE_DAO);
        EXPECT_EQ(info->m_fileName, source);
        EXPECT_EQ(info->m_tableName, "incidents");
        EXPECT_EQ(info->m_columnNames,
                  (std::vector<std::string>{"ID", "X", "Y", "COUNT", "COST", "OPEN", "KIND", "WHEN", "HOUR"}));
    }
}

TEST(CFileCharacteristicsDlg, TheFileNotTheFilterTellsWhatItIs)
{
    // A Jet database and workbooks chosen under the first filter ("dBase III
    // tables") are read as what they are, not as the folder's dBase tables.
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ScratchFolder folder;
    // This table is the trap: if the filter decided, the dBase kinds would attach the folder and
    // list offenders. None of the expected table lists contains it.
    std::filesystem::copy_file(DataFixture("offenders.dbf"), folder / "offenders.dbf");
    const std::string jet = folder / "AssetItems.accdb";
    std::filesystem::copy_file(DataFixture("jet/AssetItems.accdb"), jet);
    const std::string xlsx = folder / "points.xlsx";
    std::filesystem::copy_file(DataFixture("points.xlsx"), xlsx);
    const std::string xls = folder / "points.xls";
    std::filesystem::copy_file(DataFixture("points.xls"), xls);
    struct Case {
        std::string file;
        int kind;
        std::string source;
        std::vector<std::string> tables;
    };
    // The database keeps its bare path and gets kind 6. Both workbook formats get kind 10 and the
    // "Excel 97" prefix, whether the extension is .xlsx or .xls.
    const Case cases[] = {
        {jet, 6, jet, {"Asset Items"}},
        {xlsx, 10, "Excel 97;DATABASE=" + xlsx, {"Notes", "Points"}},
        {xls, 10, "Excel 97;DATABASE=" + xls, {"Notes", "Points"}},
    };
    for (const Case& c : cases) {
        // All four filters stand for folder kinds: 0 and 1 are dBase, 5 is FoxPro and 11 is
        // Paradox. With three files this makes twelve dialogs, each a new one, so no choice
        // carries over.
        for (int filter : {0, 1, 5, 11}) {
            CFileCharacteristicsDlg dialog;
            ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
            ChooseType(dialog, FILE_TYPE_DAO);
            const int before = dialogs.Count("message");
            dialogs.QueueFileAnswer(true, c.file, filter);
            dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
            EXPECT_EQ(dialogs.Count("message"), before) << c.file << " under filter " << filter;
            EXPECT_EQ(dialog.GetConnectKind(), c.kind) << c.file << " under filter " << filter;
            EXPECT_EQ(dialog.m_strFileName, c.source) << c.file << " under filter " << filter;
            EXPECT_EQ(dialog.GetTableEntries(), c.tables) << c.file << " under filter " << filter;
            EXPECT_TRUE(OkEnabled(dialog)) << c.file;
        }
    }
    // A dBase table under its own filter stays a dBase database.
    EXPECT_EQ(ConnectKindOfFile(1, folder / "offenders.dbf"), 1);
    EXPECT_EQ(ConnectKindOfFile(8, xls), 8); // a workbook under a workbook filter keeps its version
    // There is no such file to look into, so the kind given by the filter is returned unchanged.
    EXPECT_EQ(ConnectKindOfFile(0, folder / "none.dbf"), 0);
}

TEST(CFileCharacteristicsDlg, WorkbookKindsOpenTheWorkbookAsADatabase)
{
    // Kinds 7 to 10 reach the chosen workbook through its connect string,
    // which the table store opens like any other database source.
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    ScratchFolder folder;
    // One file serves all four kinds. It has the right extension but no workbook inside, so the
    // connect string can be checked together with the refusal.
    const std::string file = folder.Write("crimes.xls", "not a workbook");
    const char* const prefixes[] = {"Excel 3.0;", "Excel 4.0;", "Excel 5.0;", "Excel 97;"};
    for (int kind = 7; kind <= 10; ++kind) {
        CFileCharacteristicsDlg dialog;
        ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        ChooseType(dialog, FILE_TYPE_DAO);
        const int before = dialogs.Count("message");
        dialogs.QueueFileAnswer(true, file, kind);
        dialog.GetItem<QPushButton>(IDC_FILE_BROWSE)->click();
        // The array starts at kind 7, so kind 7 takes entry 0, "Excel 3.0;", and kind 10 entry 3,
        // "Excel 97;". The name is set even though the workbook cannot be opened afterwards.
        EXPECT_EQ(dialog.m_strFileName, std::string(prefixes[kind - 7]) + "DATABASE=" + file);
        // This file is no workbook: the user is told why, no table is listed.
        EXPECT_EQ(dialogs.Count("message"), before + 1) << kind;
        // The message must name the file, so that the user knows which one was refused.
        EXPECT_NE(dialogs.Requests().back().text.find(file), std::string::npos) << dialogs.Requests().back().text;
        EXPECT_TRUE(dialog.GetTableEntries().empty());
        EXPECT_FALSE(OkEnabled(dialog));
    }
}

TEST(CFileCharacteristicsDlg, PictureOfTheDialog)
{
    CFileCharacteristicsDlg dialog;
    CDataFileInfo original;
    original.DescribeText("/data/Crimes/Burglary 2024.txt", ",", 6, 1);
    dialog.SetFromFileInfo(original);
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    dialog.ShowWindow(SW_SHOW);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/file-characteristics.png";
    // An image left by an earlier run is removed first, or a failed save could pass by reading the
    // old one.
    std::filesystem::remove(path);
    ASSERT_TRUE(dialog.SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    // Only lower limits are checked: they catch an empty or collapsed window without tying the
    // test to one font or style.
    EXPECT_GE(image.width(), 300);
    EXPECT_GE(image.height(), 120);
}

namespace {
// The dialog shown and active, as the user meets it.
void ShowActive(CDialog& dialog)
{
    QWidget* window = dialog.GetWidget();
    window->show();
    window->activateWindow();
    // The window has to be active before keys are sent, because focus changes depend on it and
    // leaving the Name box is what starts the check. A failure here ends only this helper; the
    // calling test goes on with the failure recorded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Types the name into the Name box (emptied first) and leaves it with the
// key: Tab to the next control, or Return (OK at once).
void TypeName(CDialog& dialog, const std::string& name, Qt::Key leaveWith)
{
    // The box is emptied and filled with key presses and not by setting its text, so the dialog
    // gets the same edit and focus events as from a user.
    auto* edit = dialog.GetItem<QLineEdit>(IDC_FILE_NAME);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(name));
    QTest::keyClick(edit, leaveWith);
    // Lets events that are still queued run, so that messages and column count are in place when
    // the caller looks.
    Pump(5);
}
} // namespace

TEST(CFileCharacteristicsDlg, ATypedNameIsCheckedAtOnceAsBrowseChecksIt)
{
    ScratchFolder folder;
    const std::string text = folder.Write("incidents.txt", "1 2\n3 4\n");
    const std::string missing = folder / "nowhere.dbf";
    // What a parameter file's load says of the same file.
    CDataFileInfo asTable;
    // The call is expected to fail, as the file is plain text. The object is then passed on to get
    // the text for that failure.
    asTable.DescribeDbf(text);
    // The expected words come from the function that makes them, so the test demands the same
    // message in both places without holding a copy of its wording.
    const std::string notATable = DescribeFailureText(text, asTable, "");
    ASSERT_NE(notATable.find("cannot be described: "), std::string::npos) << notATable;
    struct Case {
        int type;
        std::string name;
        Qt::Key leaveWith;
        std::string message; // empty: taken without a word
        int columns;
    };
    // Tab and Return are paired for the same file, since both ways of leaving the box must give
    // the same verdict. The missing text file shows that existence is checked for text too,
    // although its contents are not read. The shapefile row has an empty message because the loop
    // handles that type by itself.
    const Case cases[] = {
        {FILE_TYPE_DBF, text, Qt::Key_Tab, notATable, 0},
        {FILE_TYPE_DBF, text, Qt::Key_Return, notATable, 0},
        {FILE_TYPE_DBF, missing, Qt::Key_Tab, "The data file '" + missing + "' does not exist.", 0},
        {FILE_TYPE_TEXT, missing, Qt::Key_Return, "The data file '" + missing + "' does not exist.", 0},
        {FILE_TYPE_SHAPE, text, Qt::Key_Tab, "", 0},
        {FILE_TYPE_DBF, DataFixture("offenders.dbf"), Qt::Key_Tab, "", 3},
        {FILE_TYPE_DBF, DataFixture("offenders.dbf"), Qt::Key_Return, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " as type " + std::to_string(c.type));
        // A new recorder for each case, so the counts below start at zero.
        ScriptedDialogs dialogs;
        ScopedCommonDialogs scope(&dialogs);
        CFileCharacteristicsDlg dialog;
        ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        ChooseType(dialog, c.type);
        ShowActive(dialog);
        TypeName(dialog, c.name, c.leaveWith);
        if (c.type == FILE_TYPE_SHAPE) {
            // A shapefile's reader gives its own reason.
            ASSERT_EQ(dialogs.Count("message"), 1);
            // A search backwards from position 0 can only match at the start, so this asks whether
            // the message begins with these words. The rest is the reader's own reason and is left
            // open.
            EXPECT_EQ(dialogs.Requests().back().text.rfind("The data file '" + text + "' cannot be described", 0), 0u)
                << dialogs.Requests().back().text;
            EXPECT_TRUE(dialog.GetWidget()->isVisible());
            continue;
        }
        if (c.message.empty()) {
            EXPECT_EQ(dialogs.Count("message"), 0);
            EXPECT_EQ(dialog.m_nColumns, c.columns);
            // Return has already pressed OK, and the dialog is closed by now. After Tab it is
            // still open and the button has to be clicked.
            if (c.leaveWith == Qt::Key_Tab) {
                EXPECT_TRUE(OkEnabled(dialog));
                QTest::mouseClick(dialog.GetItem<QPushButton>(IDOK), Qt::LeftButton);
            }
            EXPECT_FALSE(dialog.GetWidget()->isVisible()) << "OK took the file";
            auto info = dialog.CreateFileInfo();
            ASSERT_TRUE(info);
            EXPECT_EQ(info->GetColumnCount(), c.columns);
            continue;
        }
        // Said at once (once), in the load's words; OK waits for another name.
        ASSERT_EQ(dialogs.Count("message"), 1);
        EXPECT_EQ(dialogs.Requests().back().text, c.message);
        EXPECT_TRUE(dialog.GetWidget()->isVisible());
        EXPECT_FALSE(OkEnabled(dialog));
        // A second Return on the refused name must neither close the dialog nor repeat the
        // message, so the count stays at 1.
        QTest::keyClick(dialog.GetItem<QLineEdit>(IDC_FILE_NAME), Qt::Key_Return);
        EXPECT_TRUE(dialog.GetWidget()->isVisible());
        EXPECT_EQ(dialogs.Count("message"), 1);
        // Another name is taken.
        if (c.type == FILE_TYPE_DBF) {
            // Limited to the dBase cases, because the replacement is a dBase table. It must clear
            // the refusal without the dialog being opened again.
            TypeName(dialog, DataFixture("offenders.dbf"), Qt::Key_Tab);
            EXPECT_EQ(dialog.m_nColumns, 3);
            EXPECT_TRUE(OkEnabled(dialog));
        }
    }
}

TEST(CFileCharacteristicsDlg, AShapefileOfOtherShapesIsRefusedWhereItIsChosen)
{
    // Layers of the GIS converter (tests/fixtures/real/shapefile): polygons
    // are refused at once with the reason that names them; points with Z
    // are taken, their X and Y and attributes the columns.
    const std::string real = std::string(ZENTRAFEL_TEST_DATA) + "/../fixtures/real/shapefile/";
    const std::string polygons = real + "polygons.shp", points = real + "pointz.shp";
    ScriptedDialogs dialogs;
    ScopedCommonDialogs scope(&dialogs);
    CFileCharacteristicsDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
    ShowActive(dialog);
    // The type by the keyboard: two entries down from the first.
    auto* type = dialog.GetItem<QComboBox>(IDC_FILE_TYPE);
    // Home goes to the first entry and two steps down reach position 2. The keys make the box send
    // its own change notice, so none is sent by hand here.
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Home);
    QTest::keyClick(type, Qt::Key_Down);
    QTest::keyClick(type, Qt::Key_Down);
    ASSERT_EQ(type->currentText().toStdString(), "Point shape files (.shp)");

    TypeName(dialog, polygons, Qt::Key_Tab);
    ASSERT_EQ(dialogs.Count("message"), 1);
    // The sentence names the file twice: the dialog's opening words carry it once and the reader's
    // reason after the colon once more.
    EXPECT_EQ(dialogs.Requests().back().text,
        "The data file '" + polygons + "' cannot be described: '" + polygons
            + "' holds polygons, not points: a data file of incidents is a point layer.");
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_COLUMNS), "0");
    EXPECT_FALSE(OkEnabled(dialog));

    TypeName(dialog, points, Qt::Key_Tab);
    // Still one message in all: the point layer was accepted without a word.
    EXPECT_EQ(dialogs.Count("message"), 1);
    // X and Y plus KIND and HOUR make 4. The Z of the points is not counted as a column.
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_COLUMNS), "4");
    ASSERT_TRUE(OkEnabled(dialog));
    QTest::mouseClick(dialog.GetItem<QPushButton>(IDOK), Qt::LeftButton);
    EXPECT_FALSE(dialog.GetWidget()->isVisible());
    auto info = dialog.CreateFileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_columnNames, (std::vector<std::string> {"X", "Y", "KIND", "HOUR"}));
}

TEST(CFileCharacteristicsDlg, CommaSeparatedFilesAreOfferedAndReadWithAComma)
{
    ScratchFolder folder;
    // The extension is in capitals, so the comma must be chosen whatever the case of the letters.
    const std::string csv = folder.Write("points.CSV", "x,y\n1,2\n");
    // Browse and typing reach the name by different ways, and both must set the separator.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "browsed");
        ScriptedDialogs dialogs;
        ScopedCommonDialogs scope(&dialogs);
        CFileCharacteristicsDlg dialog;
        ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        ChooseType(dialog, FILE_TYPE_TEXT);
        ShowActive(dialog);
        // Space until a file is chosen.
        EXPECT_EQ(dialog.ComboGetLBText(IDC_FILE_SEPARATOR, dialog.ComboGetCurSel(IDC_FILE_SEPARATOR)), "Space");
        if (typed) {
            TypeName(dialog, csv, Qt::Key_Tab);
        } else {
            dialogs.QueueFileAnswer(true, csv);
            QTest::mouseClick(dialog.GetItem<QPushButton>(IDC_FILE_BROWSE), Qt::LeftButton);
            // The first entry of the filter offers comma-separated files.
            const std::string filter = dialogs.Requests().back().file.filter;
            // The inner search finds the first bar and the outer one the next, so the piece cut
            // out is exactly the first label with its pattern.
            EXPECT_EQ(filter.substr(0, filter.find('|', filter.find('|') + 1)), "ASCII Files (*.txt,*.dat,*.csv)|*.txt;*.dat;*.csv");
            // The converted form divides the patterns in the brackets by spaces instead of commas.
            EXPECT_EQ(ConvertFileFilter(filter).front(), "ASCII Files (*.txt *.dat *.csv)");
        }
        EXPECT_EQ(dialogs.Count("message"), 0);
        // Nobody touched the separator box: it went from Space to Comma because of the file's
        // extension.
        EXPECT_EQ(dialog.ComboGetLBText(IDC_FILE_SEPARATOR, dialog.ComboGetCurSel(IDC_FILE_SEPARATOR)), "Comma");
        QTest::mouseClick(dialog.GetItem<QPushButton>(IDOK), Qt::LeftButton);
        auto info = dialog.CreateFileInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->m_separator, ",");
    }
}

// A name refused for the type chosen, as its reason advises another type:
// choosing that type (with the mouse, in the Type box's list) checks the
// name again at once, and the dialog takes it without the name being
// touched; a ".csv" then takes a comma. A type that refuses a name taken
// before says so at once, and OK waits.
TEST(CFileCharacteristicsDlg, ChoosingAnotherTypeChecksTheNameAgainAtOnce)
{
    ScratchFolder folder;
    const std::string csv = folder.Write("burglary.csv", "X,Y,DATE\n1,2,3\n4,5,6\n");
    const std::string text = folder.Write("points.txt", "1 2\n3 4\n");
    // One object serves both files, so the text for the first failure is taken before the second
    // file is described.
    CDataFileInfo asTable;
    asTable.DescribeDbf(csv);
    const std::string csvNotATable = DescribeFailureText(csv, asTable, "");
    asTable.DescribeDbf(text);
    const std::string textNotATable = DescribeFailureText(text, asTable, "");
    struct Case {
        const char* what;
        int firstType;
        std::string name;
        std::string firstMessage; // said on leaving the name (empty: none)
        int chosenType;
        std::string secondMessage; // said at once on choosing the type
        const char* separator; // shown after the choice
        bool okAfterColumns; // OK once Columns and Header rows are typed
    };
    // The first two rows go from a refusal to an accepted name, the third from an accepted name to
    // a refusal. The .csv changes the separator to Comma, while the .txt keeps Space. In the third
    // row no typing can enable OK, since the name itself is refused.
    const Case cases[] = {
        {"a .csv typed as dBase, then Ascii", FILE_TYPE_DBF, csv, csvNotATable, FILE_TYPE_TEXT, "", "Comma", true},
        {"a .txt typed as dBase, then Ascii", FILE_TYPE_DBF, text, textNotATable, FILE_TYPE_TEXT, "", "Space", true},
        {"a .txt typed as Ascii, then dBase", FILE_TYPE_TEXT, text, "", FILE_TYPE_DBF, textNotATable, "Space", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogs dialogs;
        ScopedCommonDialogs scope(&dialogs);
        CFileCharacteristicsDlg dialog;
        ASSERT_TRUE(dialog.Create(IDD_FILE_CHARACTERISTICS, static_cast<QWidget*>(nullptr)));
        ShowActive(dialog);
        auto* type = dialog.GetItem<QComboBox>(IDC_FILE_TYPE);
        // A real click in the list makes the control send its own change notice, so the test
        // covers the whole way from the mouse to the check of the name.
        ASSERT_TRUE(ClickComboItem(type, FileTypeEntryOfCode(c.firstType)));
        TypeName(dialog, c.name, Qt::Key_Tab);
        ASSERT_EQ(dialogs.Count("message"), c.firstMessage.empty() ? 0 : 1);
        if (!c.firstMessage.empty()) {
            EXPECT_EQ(dialogs.Requests().back().text, c.firstMessage);
            // The reason advises the type the file is of.
            EXPECT_NE(c.firstMessage.find("Ascii files"), std::string::npos) << c.firstMessage;
        }
        ASSERT_TRUE(ClickComboItem(type, FileTypeEntryOfCode(c.chosenType)));
        // Each refusal counts once: the first row gives 1 + 0, the third 0 + 1. A second message
        // for the same check would show as a higher total.
        const int messages = (c.firstMessage.empty() ? 0 : 1) + (c.secondMessage.empty() ? 0 : 1);
        ASSERT_EQ(dialogs.Count("message"), messages);
        if (!c.secondMessage.empty()) {
            EXPECT_EQ(dialogs.Requests().back().text, c.secondMessage);
        }
        EXPECT_EQ(dialog.ComboGetLBText(IDC_FILE_SEPARATOR, dialog.ComboGetCurSel(IDC_FILE_SEPARATOR)), c.separator);
        // The name is left as typed; Columns and Header rows are typed.
        EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_NAME), c.name);
        if (c.chosenType == FILE_TYPE_TEXT) {
            // The layout boxes are filled only after the type is text. Each old value is selected
            // and deleted first, since typed keys would otherwise be added to it.
            for (const auto& [id, value] : {std::pair {IDC_FILE_COLUMNS, "3"}, std::pair {IDC_FILE_HEADER_ROWS, "1"}}) {
                auto* edit = dialog.GetItem<QLineEdit>(id);
                QTest::mouseClick(edit, Qt::LeftButton);
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, value);
            }
            Pump(5);
        }
        // For the text rows the typed count of 3 allows OK. For the dBase row it must stay off, as
        // the file is not a table.
        EXPECT_EQ(OkEnabled(dialog), c.okAfterColumns);
        if (!c.okAfterColumns) {
            EXPECT_TRUE(dialog.GetWidget()->isVisible());
            continue;
        }
        QTest::mouseClick(dialog.GetItem<QPushButton>(IDOK), Qt::LeftButton);
        EXPECT_FALSE(dialog.GetWidget()->isVisible()) << "OK took the file";
        // Pressing OK on an accepted name adds no further message to the total counted before.
        EXPECT_EQ(dialogs.Count("message"), messages);
        auto info = dialog.CreateFileInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->m_fileType, FILE_TYPE_TEXT);
        EXPECT_EQ(info->m_fileName, c.name);
        // Turns the label shown in the box back into the character stored. Only Comma and Space
        // get this far, because the dBase row has left the loop body above.
        EXPECT_EQ(info->m_separator, std::string(c.separator) == "Comma" ? "," : " ");
        EXPECT_EQ(info->GetColumnCount(), 3);
        EXPECT_EQ(info->m_headerRows, 1);
    }
}
