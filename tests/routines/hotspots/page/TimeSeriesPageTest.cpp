// The Time Series Forecasting page inside the main dialog: its input choices
// with and without a secondary file, the column combos filled from the chosen
// dBase table ("Browse" for "Other"), the Trigg sliders, the enabling rules
// and the round trip of a parameter file; and a picture of the page.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "app/shell/MainDlg.h"
#include "data/formats/DbfFile.h"
#include "routines/hotspots/page/TimeSeriesDlg.h"
#include "tests/support/PageTest.h"
#include "tests/support/UiTestHelpers.h"

namespace {
// Drives the page as a user would, by setting a control and sending its notification, then reads
// the result back from the controls, the getters or the saved file. The tests get their primary
// and secondary files from small parameter files built by FilePage, because the page takes its
// input choices and paths from the data-setup pages. The round trip test works through two
// sessions: the first fills the page and saves it, the second loads that file into a new dialog
// and compares control by control. The start box has to be on before the other controls become
// usable, so the tests click it first.
const std::string kRoot = std::string(ZENTRAFEL_TEST_DATA) + "/../../../..";
// examples/forecast.dbf: AREA, YEAR, MONTH, CRIMES; examples/incidents.dbf:
// ID, X, Y, WEIGHT, INTENSITY, DAY.
const std::string kForecast = kRoot + "/examples/forecast.dbf";
const std::string kIncidents = kRoot + "/examples/incidents.dbf";

// Every control of the page but the start box.
const unsigned kControls[] = {IDC_TS_INPUT_FILE, IDC_TS_FILE_NAME, IDC_TS_BROWSE, IDC_TS_AREA, IDC_TS_COUNT,
                              IDC_TS_SEASON, IDC_TS_YEAR, IDC_TS_WEEK, IDC_TS_MONTH, IDC_TS_JURISDICTION,
                              IDC_TS_DISTRICT, IDC_TS_SIMPLE, IDC_TS_HOLT, IDC_TS_TRIGG, IDC_TS_ALPHA,
                              IDC_TS_ALPHA_SLIDER, IDC_TS_BETA, IDC_TS_BETA_SLIDER, IDC_TS_THRESHOLD,
                              IDC_TS_OUTPUT_CURRENT, IDC_TS_OUTPUT_FULL, IDC_TS_SAVE_FULL, IDC_TS_SAVE_NEXT,
                              IDC_TS_SAVE_STATISTICS};

// Builds one data-setup section with a single file. Of the seven variables the first takes xColumn
// and the second yColumn; the rest get -1 for both file and column. With columns 1 and 2 the text
// holds var0file=0, var0col=1, var1file=0, var1col=2, then var2file=-1, var2col=-1 and so on up to
// var6. The closing blank line lets another section be written straight after it.
std::string FilePage(const char* section, const std::string& file, int xColumn, int yColumn)
{
    // The line ends are spelled out as CR LF, so the callers open their streams in binary mode.
    // The text file test searches for the run from filetype0 to filehdrs0 exactly as it stands
    // here, so a change of order or value has to be made there too.
    std::string text = std::string("[") + section + "]\r\nfilecount=1\r\nfilename0=" + file +
                       "\r\nfiletype0=1\r\nfilecols0=4\r\nfilehdrs0=0\r\nfilesep0=,\r\nfiletab0=\r\n";
    for (int v = 0; v < 7; ++v) {
        // A negative column also turns the file entry into -1, so an unused variable points
        // neither to a file nor to a column.
        const int column = v == 0 ? xColumn : v == 1 ? yColumn : -1;
        text += "var" + std::to_string(v) + "file=" + (column >= 0 ? "0" : "-1") + "\r\nvar" + std::to_string(v) +
                "col=" + std::to_string(column) + "\r\n";
    }
    return text + "coordtype=1\r\ndataunit=1\r\ntimeunit=1\r\n\r\n";
}

// A table of other columns, chosen with "Browse".
std::string WriteOtherTable(const TestFolder& folder)
{
    // The field names differ from those of both example tables, so a combo still showing the old
    // columns after "Browse" cannot pass for the new ones.
    const std::string path = folder / "beats.dbf";
    CDbfFile table;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(table.Create(path));
    table.AddField("BEAT", CDbfFile::FIELD_TEXT, 10, 0);
    table.AddField("WEEK", CDbfFile::FIELD_INTEGER, 4, 0);
    table.AddField("CALLS", CDbfFile::FIELD_INTEGER, 6, 0);
    table.AddField("YR", CDbfFile::FIELD_INTEGER, 4, 0);
    table.AddField("NOTE", CDbfFile::FIELD_TEXT, 10, 0);
    // One record is enough, because the tests look at the field names and not at the data.
    table.WriteText(0, 0, "B1");
    table.WriteInt(0, 1, 1);
    table.WriteInt(0, 2, 4);
    table.WriteInt(0, 3, 2004);
    table.WriteText(0, 4, "-");
    // The table is closed before its path is handed out, so the page opens a finished file.
    table.Close();
    return path;
}

// Each control helper pairs a setter with the notification that a user's action would raise, so
// that the page's handler runs as well. ShowAgain and LoadFiles bring the page up to date with the
// data-setup pages.
class TimeSeriesPageTest : public MainDialogPageTest {
protected:
    // The data-setup pages as the parameter file gives them (the primary
    // file, and the secondary file when asked), with the page shown again.
    void LoadFiles(CMainDlg& dlg, bool secondary)
    {
        // The same name is used at each call, so a later call in one test replaces the earlier
        // file.
        const std::string file = folder / "files.param";
        {
            // The stream lives in its own block: it must be closed, and with it flushed, before
            // LoadParameters reads the file.
            std::ofstream out(file, std::ios::binary);
            out << FilePage("Primary File", kForecast, 1, 2);
            if (secondary)
                out << FilePage("Secondary File", kIncidents, 1, 2);
        }
        // A failed ASSERT leaves this helper but not the calling test, which then goes on with
        // whatever the page holds.
        ASSERT_TRUE(dlg.LoadParameters(file));
        ShowAgain(dlg);
    }
    // Goes to the first page and back, so that the page passes through being hidden and shown.
    // Each switch is followed by a short pump to let pending events run before anything is
    // checked.
    static void ShowAgain(CMainDlg& dlg)
    {
        dlg.ShowPage(0);
        Pump(10);
        // The page is looked up by its caption, so the tests do not depend on its position among
        // the pages.
        dlg.ShowPage(dlg.FindPageIndex(CTimeSeriesDlg::kCaption));
        Pump(10);
    }
    // Reads the entries in list order, so a comparison checks the order as well as the names. An
    // empty combo gives an empty vector.
    static std::vector<std::string> ComboTexts(CTimeSeriesDlg& page, unsigned id)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < page.ComboGetCount(static_cast<int>(id)); ++i)
            texts.push_back(page.ComboGetLBText(static_cast<int>(id), i));
        return texts;
    }
    // The index counts from 0 in the current list. That of "Other" moves with the list: 1 with a
    // primary file alone, 2 when there is a secondary file too.
    static void Choose(CTimeSeriesDlg& page, unsigned id, int index)
    {
        page.ComboSetCurSel(static_cast<int>(id), index);
        page.NotifyCommand(id, CBN_SELCHANGE);
    }
    // Sets the wanted state instead of toggling, so a second call with the same value leaves the
    // box as it is.
    static void Click(CTimeSeriesDlg& page, unsigned id, bool checked = true)
    {
        page.CheckDlgButton(static_cast<int>(id), checked ? BST_CHECKED : BST_UNCHECKED);
        page.NotifyCommand(id, BN_CLICKED);
    }
    // first and last bound the group, in which id becomes the checked button; the notification is
    // sent for id alone.
    static void Radio(CTimeSeriesDlg& page, unsigned first, unsigned last, unsigned id)
    {
        page.CheckRadioButton(static_cast<int>(first), static_cast<int>(last), static_cast<int>(id));
        page.NotifyCommand(id, BN_CLICKED);
    }
    // Positions are hundredths of the value: position 45 stands for 0.45.
    static void Drag(CTimeSeriesDlg& page, unsigned slider, int position)
    {
        page.SliderSetPos(static_cast<int>(slider), position);
        page.NotifyCommand(slider, SLN_CHANGE);
    }
};

// These lists are in field order, as the combos must show them. The cases index into them, so
// index 3 here means CRIMES.
const std::vector<std::string> kForecastColumns = {"AREA", "YEAR", "MONTH", "CRIMES"};
const std::vector<std::string> kIncidentColumns = {"ID", "X", "Y", "WEIGHT", "INTENSITY", "DAY"};
const std::vector<std::string> kOtherColumns = {"BEAT", "WEEK", "CALLS", "YR", "NOTE"};
} // namespace

TEST_F(TimeSeriesPageTest, InputChoicesAndColumnsRoundTripAParameterFile)
{
    // Written once before the loop, as both "Other" cases browse to the same table.
    const std::string other = WriteOtherTable(folder);
    // One row describes a whole session: the files loaded, what is chosen on the page and what
    // must come back.
    struct Case {
        const char* name;
        bool secondary;
        int choice; // the input combo's index
        bool browse; // "Other": a table chosen with "Browse"
        // Follows the files that are loaded, not the choice: "other of two" has choice 1 and
        // expects 1, "other of three" has choice 2 and expects 2.
        int fileNum;
        std::vector<std::string> choices;
        std::string path;
        std::vector<std::string> columns;
        // Positions in the columns of the same row. In the primary case 0, 3, 2, 1 select AREA,
        // CRIMES, MONTH and YEAR.
        int area, count, season, year; // combo indexes
        // The last case goes to the edges with 100 and 1, that is 1.0 and 0.01.
        int alpha, beta; // slider positions
    } cases[] = {
        {"primary", false, 0, false, 1, {"Primary", "Other"}, kForecast, kForecastColumns, 0, 3, 2, 1, 45, 30},
        {"secondary", true, 1, false, 2, {"Primary", "Secondary", "Other"}, kIncidents, kIncidentColumns, 0, 5, 4, 3,
         90, 15},
        {"other of two", false, 1, true, 1, {"Primary", "Other"}, other, kOtherColumns, 0, 2, 1, 3, 12, 77},
        {"other of three", true, 2, true, 2, {"Primary", "Secondary", "Other"}, other, kOtherColumns, 4, 2, 1, 3, 100,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder / (std::string(c.name) + ".param");
        {
            // The data-setup sections go into the file first and the page later saves its own
            // section to the same file. The second session needs both, because with "Primary" or
            // "Secondary" the path comes from the data-setup section.
            std::ofstream out(file, std::ios::binary);
            out << FilePage("Primary File", kForecast, 1, 2);
            if (c.secondary)
                out << FilePage("Secondary File", kIncidents, 1, 2);
        }
        {
            // The first dialog lives in this block, so it is gone before the second session
            // creates its own and nothing can be carried over in memory.
            CMainDlg dlg;
            auto* page = OpenPage<CTimeSeriesDlg>(dlg);
            ASSERT_NE(page, nullptr);
            LoadFiles(dlg, c.secondary);
            EXPECT_EQ(page->GetFileNum(), c.fileNum);
            EXPECT_EQ(ComboTexts(*page, IDC_TS_INPUT_FILE), c.choices);
            // The start box comes first, since the other controls are disabled while it is off.
            Click(*page, IDC_TS_START);
            Choose(*page, IDC_TS_INPUT_FILE, c.choice);
            if (c.browse) {
                // "Other" empties the input path until a table is browsed;
                // typing into the edit alone does not change it.
                EXPECT_EQ(page->GetInputPath(), "");
                EXPECT_TRUE(page->IsItemEnabled(IDC_TS_BROWSE));
                page->SetDlgItemText(IDC_TS_FILE_NAME, folder / "typed.dbf");
                EXPECT_EQ(page->GetInputPath(), "");
                // The answer is queued before the click, because the handler asks for the file
                // while the notification is being processed.
                dialogs.QueueFileAnswer(true, other);
                page->NotifyCommand(IDC_TS_BROWSE, BN_CLICKED);
                bool filtered = false;
                // Looks through all recorded requests for one "open" request with this exact
                // filter, so other requests do not disturb the check.
                for (const auto& request : dialogs.Requests())
                    filtered = filtered || (request.kind == "open" &&
                                            request.file.filter == "dBase Files (*.dbf)|*.dbf|Text Files (*.txt)|*.txt|"
                                                                   "Data Files (*.dat)|*.dat|All Files (*.*)|*.*||");
                EXPECT_TRUE(filtered);
            } else {
                EXPECT_FALSE(page->IsItemEnabled(IDC_TS_BROWSE));
            }
            EXPECT_EQ(page->GetInputPath(), c.path);
            // The four column combos must all offer the complete field list of the chosen table,
            // whatever column each one stands for.
            for (int column = 0; column < CTimeSeriesDlg::COLUMN_COUNT; ++column)
                EXPECT_EQ(ComboTexts(*page, CTimeSeriesDlg::ColumnComboId(column)), c.columns) << column;
            // The columns are chosen after the input, because the input's table is what fills
            // these lists.
            Choose(*page, IDC_TS_AREA, c.area);
            Choose(*page, IDC_TS_COUNT, c.count);
            Choose(*page, IDC_TS_SEASON, c.season);
            Choose(*page, IDC_TS_YEAR, c.year);
            // Each group is set to its last button; the saved file is then expected to hold 1 for
            // IDunitday, IDjurisdiction, IDchecksimple and IDoutputoption.
            Radio(*page, IDC_TS_WEEK, IDC_TS_MONTH, IDC_TS_MONTH);
            Radio(*page, IDC_TS_JURISDICTION, IDC_TS_DISTRICT, IDC_TS_DISTRICT);
            Radio(*page, IDC_TS_SIMPLE, IDC_TS_HOLT, IDC_TS_HOLT);
            Radio(*page, IDC_TS_OUTPUT_CURRENT, IDC_TS_OUTPUT_FULL, IDC_TS_OUTPUT_FULL);
            Click(*page, IDC_TS_TRIGG);
            Drag(*page, IDC_TS_ALPHA_SLIDER, c.alpha);
            Drag(*page, IDC_TS_BETA_SLIDER, c.beta);
            EXPECT_DOUBLE_EQ(page->GetTriggAlpha(), c.alpha * 0.01);
            EXPECT_DOUBLE_EQ(page->GetTriggBeta(), c.beta * 0.01);
            // The number is written to the file as 2.250000 and must come back in the edit as
            // 2.25, without the trailing zeros.
            page->SetDlgItemText(IDC_TS_THRESHOLD, "2.25");
            page->GetFullSelector().SetFileName(folder / "ts.dbf");
            page->GetStatisticsSelector().SetFileName(folder / "stats.txt");
            ASSERT_TRUE(page->SaveParameters(file));
            dlg.Cleanup();
        }
        const std::string text = ReadAll(file);
        EXPECT_NE(text.find("IDfilenum=" + std::to_string(c.fileNum)), std::string::npos);
        EXPECT_NE(text.find("IDinputfile=" + std::to_string(c.choice)), std::string::npos);
        EXPECT_NE(text.find("IDfilename=" + (c.browse ? other : std::string())), std::string::npos);
        // The key names do not tell which column they hold: IDtimeunit stores the area,
        // IDfrequency the count, IDtimeperiod the season and IDyear the year. The line end is part
        // of the search, so that 1 does not match the start of 12.
        EXPECT_NE(text.find("IDtimeunit=" + std::to_string(c.area) + "\r\n"), std::string::npos);
        EXPECT_NE(text.find("IDfrequency=" + std::to_string(c.count) + "\r\n"), std::string::npos);
        // The keys in the page's order, after the three selectors'.
        std::size_t at = 0;
        // Each search starts where the previous key was found, so a key that comes too early in
        // the file is not found and fails. No key in the list is the beginning of the next one, so
        // one place cannot serve for two.
        for (const char* key : {"[Time Series Forecasting]", "IDsaveoutput_filetype", "IDsaveoutputnext_filetype",
                                "IDsavestatistics_filetype", "IDincidentdection=1", "IDinputfile", "IDfilename",
                                "IDfrequency", "IDtimeunit", "IDtimeperiod", "IDyear", "IDunitday=1",
                                "IDjurisdiction=1", "IDchecksimple=1", "IDchktrigg=1", "IDfilenum", "IDoutputoption=1",
                                "IDtriggalpha", "IDtriggbeta", "IDtriggerthreshold=2.250000"}) {
            const std::size_t found = text.find(key, at);
            ASSERT_NE(found, std::string::npos) << key;
            at = found;
        }

        // A new session loads the whole file: the data-setup pages first,
        // then the page, which takes its table and restores its columns.
        CMainDlg dlg;
        auto* page = OpenPage<CTimeSeriesDlg>(dlg);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(dlg.LoadParameters(file));
        ShowAgain(dlg);
        EXPECT_TRUE(page->IsOn());
        EXPECT_EQ(page->GetInputChoice(), c.choice);
        EXPECT_EQ(page->GetFileNum(), c.fileNum);
        EXPECT_EQ(ComboTexts(*page, IDC_TS_INPUT_FILE), c.choices);
        EXPECT_EQ(page->ComboGetCurSel(IDC_TS_INPUT_FILE), c.choice);
        EXPECT_EQ(page->GetInputPath(), c.path);
        // The edit shows a path for a browsed table only; for a data-setup file it stays empty
        // while GetInputPath still gives the path.
        EXPECT_EQ(page->GetDlgItemText(IDC_TS_FILE_NAME), c.browse ? other : std::string());
        // The order has to match the page's column numbers, as the loop uses one counter for both.
        const int indexes[] = {c.area, c.count, c.season, c.year};
        for (int column = 0; column < CTimeSeriesDlg::COLUMN_COUNT; ++column) {
            EXPECT_EQ(page->GetColumnIndex(column), indexes[column]) << column;
            EXPECT_EQ(page->ComboGetCurSel(static_cast<int>(CTimeSeriesDlg::ColumnComboId(column))), indexes[column]);
            // The name is the saved index looked up in the table: index 4 of the other table gives
            // NOTE.
            EXPECT_EQ(page->GetColumnName(column), c.columns[static_cast<std::size_t>(indexes[column])]) << column;
        }
        EXPECT_EQ(page->GetCheckedRadioButton(IDC_TS_WEEK, IDC_TS_MONTH), static_cast<int>(IDC_TS_MONTH));
        EXPECT_EQ(page->GetCheckedRadioButton(IDC_TS_JURISDICTION, IDC_TS_DISTRICT), static_cast<int>(IDC_TS_DISTRICT));
        EXPECT_EQ(page->GetCheckedRadioButton(IDC_TS_SIMPLE, IDC_TS_HOLT), static_cast<int>(IDC_TS_HOLT));
        EXPECT_EQ(page->GetCheckedRadioButton(IDC_TS_OUTPUT_CURRENT, IDC_TS_OUTPUT_FULL),
                  static_cast<int>(IDC_TS_OUTPUT_FULL));
        EXPECT_EQ(page->IsDlgButtonChecked(IDC_TS_TRIGG), BST_CHECKED);
        EXPECT_EQ(page->SliderGetPos(IDC_TS_ALPHA_SLIDER), c.alpha);
        EXPECT_EQ(page->SliderGetPos(IDC_TS_BETA_SLIDER), c.beta);
        EXPECT_DOUBLE_EQ(page->GetTriggAlpha(), c.alpha * 0.01);
        EXPECT_DOUBLE_EQ(page->GetTriggBeta(), c.beta * 0.01);
        EXPECT_EQ(page->GetDlgItemText(IDC_TS_THRESHOLD), "2.25");
        EXPECT_EQ(page->GetFullSelector().GetSelection().fileName, folder / "ts.dbf");
        EXPECT_EQ(page->GetStatisticsSelector().GetSelection().fileName, folder / "stats.txt");
        EXPECT_TRUE(page->IsItemEnabled(IDC_TS_SAVE_FULL));
        // Full output was chosen, so the selector for the next period's output must be disabled.
        EXPECT_FALSE(page->IsItemEnabled(IDC_TS_SAVE_NEXT));
        EXPECT_EQ(page->IsItemEnabled(IDC_TS_BROWSE), c.browse);
        // The run takes what the page shows.
        auto settings = std::dynamic_pointer_cast<const CTimeSeriesSettings>(page->MakeRunSettings(dlg.MakeRunContext()));
        // The cast gives null when the settings are of another type, and the lines below read
        // through the pointer.
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->inputPath, c.path);
        EXPECT_EQ(settings->areaColumn, c.columns[static_cast<std::size_t>(c.area)]);
        EXPECT_EQ(settings->countColumn, c.columns[static_cast<std::size_t>(c.count)]);
        // The value 1 goes with the Holt button chosen in the first session.
        EXPECT_EQ(static_cast<int>(settings->method), 1);
        EXPECT_DOUBLE_EQ(settings->triggThreshold, 2.25);
        dlg.Cleanup();
    }
}

// Uses a hand-written section without IDfilename, so the path can only come from the primary file.
// The page is checked straight after loading, without being shown again.
TEST_F(TimeSeriesPageTest, AFileWithThePrimaryChoiceTakesThePathAtLoadingTime)
{
    const std::string file = folder / "primary.param";
    {
        std::ofstream out(file, std::ios::binary);
        // The indexes count in the incidents table, whose fields are ID, X, Y, WEIGHT, INTENSITY
        // and DAY. Area 1 is therefore X, count 5 is DAY, season 3 is WEIGHT and year 2 is Y.
        out << FilePage("Primary File", kIncidents, 1, 2)
            << "[Time Series Forecasting]\r\nIDincidentdection=1\r\nIDinputfile=0\r\nIDfilenum=1\r\nIDtimeunit=1\r\n"
               "IDfrequency=5\r\nIDtimeperiod=3\r\nIDyear=2\r\nIDtriggalpha=0.45\r\n";
    }
    CMainDlg dlg;
    auto* page = OpenPage<CTimeSeriesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(dlg.LoadParameters(file));
    EXPECT_EQ(page->GetInputPath(), kIncidents);
    EXPECT_EQ(page->GetColumnName(CTimeSeriesDlg::AREA), "X");
    EXPECT_EQ(page->GetColumnName(CTimeSeriesDlg::COUNT), "DAY");
    EXPECT_EQ(page->GetColumnName(CTimeSeriesDlg::SEASON), "WEIGHT");
    EXPECT_EQ(page->GetColumnName(CTimeSeriesDlg::YEAR), "Y");
    EXPECT_EQ(page->SliderGetPos(IDC_TS_ALPHA_SLIDER), 45);
    // A missing key keeps its default.
    EXPECT_DOUBLE_EQ(page->GetTriggBeta(), 0.15);
    // The slider follows the default too: 0.15 stands at position 15.
    EXPECT_EQ(page->SliderGetPos(IDC_TS_BETA_SLIDER), 15);
    dlg.Cleanup();
}

// Loads a comma-separated primary file with the page switched on and checks the silent, explained
// empty lists, then the way back to a usable table.
TEST_F(TimeSeriesPageTest, ATextPrimaryFileListsNoFieldsAndSaysWhyWithoutABox)
{
    // A text primary file is no dBase table: loading a file that sets the
    // page must not read it as one (no damaged-header box), and the page
    // says under its lists why they are empty.
    const std::string csv = folder / "points.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        // The header has the same names as the dBase example, so the empty combos are due to the
        // kind of file and not to missing columns.
        out << "AREA,YEAR,MONTH,CRIMES\r\n";
        for (int i = 0; i < 200; ++i)
            out << "A" << i % 7 << ",2004," << i % 12 + 1 << "," << i << "\r\n";
    }
    const std::string file = folder / "text.param";
    {
        std::ofstream out(file, std::ios::binary);
        std::string primary = FilePage("Primary File", csv, 1, 2);
        // Turns the section from a dBase file into a text file with one header line. This piece
        // must match the text of FilePage exactly: if it is not found, replace gets npos as its
        // position and throws std::out_of_range.
        const std::string dbase = "filetype0=1\r\nfilecols0=4\r\nfilehdrs0=0";
        primary.replace(primary.find(dbase), dbase.size(), "filetype0=0\r\nfilecols0=4\r\nfilehdrs0=1");
        out << primary << "[Time Series Forecasting]\r\nIDincidentdection=1\r\nIDinputfile=0\r\nIDfilenum=1\r\n";
    }
    CMainDlg dlg;
    auto* page = OpenPage<CTimeSeriesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(dlg.LoadParameters(file));
    ShowAgain(dlg);
    // Any message box raised during loading or showing would be recorded here; its text is printed
    // on failure.
    for (const auto& request : dialogs.Requests())
        EXPECT_NE(request.kind, "message") << request.text;
    EXPECT_EQ(page->ComboGetCount(IDC_TS_AREA), 0);
    const std::string note = page->GetDlgItemText(IDC_TS_FIELDS_NOTE);
    // rfind with position 0 can match at the very start only, so this tests how the note begins.
    EXPECT_EQ(note.rfind("No fields listed: ", 0), 0u) << note;
    EXPECT_NE(note.find(csv), std::string::npos) << note;
    // A dBase table chosen with "Browse" lists its fields and clears the note.
    const std::string other = WriteOtherTable(folder);
    // Index 1 is "Other" here, as there is no secondary file.
    Choose(*page, IDC_TS_INPUT_FILE, 1);
    dialogs.QueueFileAnswer(true, other);
    page->NotifyCommand(IDC_TS_BROWSE, BN_CLICKED);
    EXPECT_EQ(ComboTexts(*page, IDC_TS_AREA), kOtherColumns);
    EXPECT_EQ(page->GetDlgItemText(IDC_TS_FIELDS_NOTE), "");
    dlg.Cleanup();
}

// Starts with an empty session, then loads both files and goes through combinations of the four
// choices that decide which controls are enabled.
TEST_F(TimeSeriesPageTest, EnablingRules)
{
    CMainDlg dlg;
    auto* page = OpenPage<CTimeSeriesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    // Without a primary file nothing but the start box can be used.
    for (unsigned id : kControls)
        EXPECT_FALSE(page->IsItemEnabled(static_cast<int>(id))) << id;
    EXPECT_TRUE(page->IsItemEnabled(IDC_TS_START));
    // With the secondary file loaded the input list has three entries, which makes "Other" index 2
    // in the loop below.
    LoadFiles(dlg, true);

    // Seven of the sixteen combinations. The rows with start off still vary the other choices, to
    // show that none of them enables a control against the start box.
    struct Case {
        bool start, trigg, full, other;
    } cases[] = {
        {false, false, false, false}, {false, true, true, true}, {false, true, false, true},
        {true, false, false, false},  {true, true, false, false}, {true, false, true, true},
        {true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << c.trigg << c.full << c.other);
        // The box is switched on first in every case, so the other choices are made on an active
        // page; the state under test is set last.
        Click(*page, IDC_TS_START, true);
        Choose(*page, IDC_TS_INPUT_FILE, c.other ? 2 : 0);
        Click(*page, IDC_TS_TRIGG, c.trigg);
        Radio(*page, IDC_TS_OUTPUT_CURRENT, IDC_TS_OUTPUT_FULL, c.full ? IDC_TS_OUTPUT_FULL : IDC_TS_OUTPUT_CURRENT);
        Click(*page, IDC_TS_START, c.start);
        if (!c.start) {
            for (unsigned id : kControls)
                EXPECT_FALSE(page->IsItemEnabled(static_cast<int>(id))) << id;
            // Showing the page again keeps them so.
            ShowAgain(dlg);
            for (unsigned id : kControls)
                EXPECT_FALSE(page->IsItemEnabled(static_cast<int>(id))) << id;
            // The finer rules below hold with the start box on only.
            continue;
        }
        // These depend on the start box alone and must be enabled in each remaining case.
        for (unsigned id : {IDC_TS_INPUT_FILE, IDC_TS_AREA, IDC_TS_COUNT, IDC_TS_SEASON, IDC_TS_YEAR, IDC_TS_WEEK,
                            IDC_TS_MONTH, IDC_TS_JURISDICTION, IDC_TS_DISTRICT, IDC_TS_SIMPLE, IDC_TS_HOLT, IDC_TS_TRIGG,
                            IDC_TS_OUTPUT_CURRENT, IDC_TS_OUTPUT_FULL, IDC_TS_SAVE_STATISTICS})
            EXPECT_TRUE(page->IsItemEnabled(static_cast<int>(id))) << id;
        for (unsigned id : {IDC_TS_ALPHA, IDC_TS_ALPHA_SLIDER, IDC_TS_BETA, IDC_TS_BETA_SLIDER, IDC_TS_THRESHOLD})
            EXPECT_EQ(page->IsItemEnabled(static_cast<int>(id)), c.trigg) << id;
        // The two output selectors exclude each other: full output enables the one, current output
        // the other.
        EXPECT_EQ(page->IsItemEnabled(IDC_TS_SAVE_FULL), c.full);
        EXPECT_EQ(page->IsItemEnabled(IDC_TS_SAVE_NEXT), !c.full);
        EXPECT_EQ(page->IsItemEnabled(IDC_TS_FILE_NAME), c.other);
        EXPECT_EQ(page->IsItemEnabled(IDC_TS_BROWSE), c.other);
    }
    dlg.Cleanup();
}

// Saves an image of the filled page for looking at, and checks the layout by measures that need no
// reference picture.
TEST_F(TimeSeriesPageTest, PictureOfThePage)
{
    CMainDlg dlg;
    auto* page = OpenPage<CTimeSeriesDlg>(dlg);
    ASSERT_NE(page, nullptr);
    LoadFiles(dlg, false);
    Click(*page, IDC_TS_START);
    Choose(*page, IDC_TS_INPUT_FILE, 0);
    Choose(*page, IDC_TS_AREA, 0);
    Choose(*page, IDC_TS_COUNT, 3);
    Choose(*page, IDC_TS_SEASON, 2);
    Choose(*page, IDC_TS_YEAR, 1);
    Radio(*page, IDC_TS_WEEK, IDC_TS_MONTH, IDC_TS_MONTH);
    Radio(*page, IDC_TS_JURISDICTION, IDC_TS_DISTRICT, IDC_TS_DISTRICT);
    Radio(*page, IDC_TS_SIMPLE, IDC_TS_HOLT, IDC_TS_HOLT);
    Click(*page, IDC_TS_TRIGG);
    // Lets the pending layout and paint events run before the window is captured.
    Pump(20);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/time-series-page.png";
    ASSERT_TRUE(dlg.SaveWindowImage(path));
    QImage image(QString::fromStdString(path));
    // Reading the file back shows that it holds a decodable image, which the return value of the
    // save does not prove by itself.
    ASSERT_FALSE(image.isNull());
    // A horizontal bar would mean that the page is wider than the room it has.
    EXPECT_FALSE(page->IsHorizontalBarShown());
    // Every control of the page lies inside the page and is not squeezed.
    for (unsigned id : kControls) {
        QWidget* w = page->GetDlgItem(static_cast<int>(id));
        ASSERT_NE(w, nullptr) << id;
        EXPECT_TRUE(w->isVisible()) << id;
        // A widget without a size hint of its own reports -1 and passes; the others must have at
        // least the width they ask for.
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << id;
    }
    dlg.Cleanup();
}
